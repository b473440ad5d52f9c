#include "CreateID128.h"

#include <wx/ffile.h>
#include <wx/filename.h>

#include <vector>

wxString CreateID128::CreateID(const wxString& path, unsigned char* bytes, int n, std::uint64_t& size)
{
    if (n <= 0 || !bytes)
        return wxString();
    wxFileName fn(path);
    if (!fn.FileExists())
        return wxString();
    const wxULongLong s64 = fn.GetSize();
    if (s64 == wxInvalidSize)
        return wxString();
    size = s64.GetValue();

    const std::uint64_t step = size / static_cast<std::uint64_t>(n + 1);
    if (step == 0)
        return wxString();
    // Only the low 32 bits of the step are used for seeking: ids already
    // stored for very large files depend on it.
    const std::uint32_t s = static_cast<std::uint32_t>(step);

    wxFFile file(path, "rb");
    if (!file.IsOpened())
        return wxString();
    wxFileOffset pos = s / 2;
    wxString id;
    for (int i = 0; i < n; ++i)
    {
        pos += s;
        unsigned char b = 0;
        // A byte past the end would be undefined: no id rather than a random one.
        if (!file.Seek(pos) || file.Read(&b, 1) != 1)
            return wxString();
        bytes[i] = b;
        id += wxString::Format("%02x", b);
        pos += 1;
    }
    return id;
}

wxString CreateID128::CreateID(const wxString& path)
{
    unsigned char bytes[kSamples];
    std::uint64_t size = 0;
    return CreateID(path, bytes, kSamples, size);
}
