#pragma once

#include <wx/string.h>

#include <cstdint>

// The thumbnail id of a movie: bytes sampled at fixed points inside the file,
// so that a moved or copied file keeps its thumbnails.
class CreateID128
{
public:
    enum { kSamples = 16 };

    // Samples `n` bytes into `bytes` and returns them as 2n lowercase hex
    // digits; `size` receives the file size. Empty text when the file is
    // missing, unreadable or too short to sample (size <= n).
    static wxString CreateID(const wxString& path, unsigned char* bytes, int n, std::uint64_t& size);

    // The usual 16-sample id.
    static wxString CreateID(const wxString& path);
};
