#pragma once

#include <wx/string.h>

// A small tmpfs of its own, for a full disk or a read-only folder. Needs the
// right to mount (tests run as root here); Mounted() is false otherwise and
// the test skips.
class ScratchMount
{
public:
    explicit ScratchMount(const wxString& folder, const char* size = "256k");
    ~ScratchMount();
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool Mounted() const { return m_mounted; }
    const wxString& Folder() const { return m_folder; }
    bool RemountReadOnly(bool readOnly);
    // Fills the free space with a file; returns false when nothing was written.
    bool Fill();

private:
    wxString m_folder;
    bool m_mounted = false;
};
