/*
 * Mounts a tmpfs over a folder, switches it between read-only and writable or fills it to the last
 * byte, and detaches it when the object dies. The result of the first mount is kept in m_mounted,
 * which decides whether the destructor has anything to undo.
 */
#include "ScratchMount.h"

#include <wx/filename.h>

#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

ScratchMount::ScratchMount(const wxString& folder, const char* size) : m_folder(folder)
{
    wxFileName::Mkdir(folder, 0777, wxPATH_MKDIR_FULL);
    const std::string options = std::string("size=") + size + ",mode=0777";
    m_mounted = mount("tmpfs", folder.fn_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

ScratchMount::~ScratchMount()
{
    if (m_mounted)
        umount2(m_folder.fn_str(), MNT_DETACH);
}

bool ScratchMount::RemountReadOnly(bool readOnly)
{
    // A remount sets the mount's flags anew, so nosuid and nodev are given again; left out, they
    // would be dropped.
    const unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
    return mount("tmpfs", m_folder.fn_str(), "tmpfs", flags, nullptr) == 0;
}

bool ScratchMount::Fill()
{
    const wxString path = m_folder + "/filler";
    const int fd = open(path.fn_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return false;
    char block[4096];
    std::memset(block, 'x', sizeof block);
    size_t written = 0;
    for (;;)
    {
        const ssize_t n = write(fd, block, sizeof block);
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    // The last partial block, byte by byte.
    while (write(fd, block, 1) == 1)
        ++written;
    close(fd);
    return written > 0;
}
