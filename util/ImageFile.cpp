/*
 * Tells whether a picture file is complete by reading at most its first 8 bytes and, for a JPEG,
 * its last 64. The start picks the rule: JPEG bytes lead to a search for the end marker, while
 * PNG, BMP and GIF pass on their signature alone. A failed open, stat or read gives false.
 */
#include "ImageFile.h"

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The JPEG end marker lies at the very end; a few bytes of padding after it
// are tolerated.
constexpr off_t kTailBytes = 64;

// The length test comes first, so memcmp never looks at bytes of head that a short read left
// unset.
bool StartsWith(const unsigned char* head, size_t n, const char* sig, size_t len)
{
    return n >= len && std::memcmp(head, sig, len) == 0;
}
}

bool IsWholeImageFile(const wxString& path)
{
    const wxCharBuffer fn = path.fn_str();
    if (!fn.data())
        return false;
    const int fd = open(fn.data(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool whole = false;
    struct stat st;
    unsigned char head[8];
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    {
        const ssize_t n = pread(fd, head, sizeof head, 0);
        const size_t got = n > 0 ? static_cast<size_t>(n) : 0;
        if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
        {
            unsigned char tail[kTailBytes];
            const off_t at = st.st_size > kTailBytes ? st.st_size - kTailBytes : 0;
            const ssize_t t = pread(fd, tail, sizeof tail, at);
            // Searches backwards for FF D9. In a 1000-byte file the tail starts at 936, t is 64
            // and i runs from 62 down. A failed read gives t = -1, so the loop is skipped and
            // whole stays false.
            for (ssize_t i = t - 2; i >= 0 && !whole; --i)
                whole = tail[i] == 0xFF && tail[i + 1] == 0xD9;
        }
        else
        {
            whole = StartsWith(head, got, "\x89PNG\r\n\x1a\n", 8) || StartsWith(head, got, "BM", 2) ||
                    StartsWith(head, got, "GIF8", 4);
        }
    }
    close(fd);
    return whole;
}
