#include "ThumbSet.h"

#include "FilePath.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>

#include <fcntl.h>
#include <jpeglib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A thumbnail is small; anything huge is not one of ours.
constexpr off_t kMaxBytes = 64 * 1024 * 1024;

// The whole file when it is a regular one of a sane size. Opened without
// blocking, so a pipe named like a thumbnail cannot hold the caller up.
bool ReadRegularFile(const wxString& path, std::vector<unsigned char>& bytes)
{
    const wxCharBuffer fn = path.fn_str();
    if (!fn.data())
        return false;
    const int fd = ::open(fn.data(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= kMaxBytes;
    if (ok)
    {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < bytes.size())
        {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        ok = done == bytes.size();
    }
    ::close(fd);
    return ok;
}

// libjpeg reports fatal errors through a jump and counts its warnings.
struct JpegErrors
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int warnings;
};

void JpegFatal(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void JpegMessage(j_common_ptr info, int level)
{
    if (level < 0)
        ++reinterpret_cast<JpegErrors*>(info->err)->warnings;
}

// No C++ object is made in this frame after the jump point is set.
bool DecodeGreyBytes(const unsigned char* data, size_t size, int minWidth, JpegGrey& out)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = JpegFatal;
    errors.pub.emit_message = JpegMessage;
    errors.warnings = 0;
    if (setjmp(errors.jump))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_GRAYSCALE;
    info.scale_num = 1;
    info.scale_denom = 1;
    for (unsigned denom : {8u, 4u, 2u})
        if (info.image_width / denom >= static_cast<unsigned>(minWidth))
        {
            info.scale_denom = denom;
            break;
        }
    jpeg_start_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = out.pixels.data() + static_cast<size_t>(info.output_scanline) * out.width;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return errors.warnings == 0;
}
}

bool DecodeJpegGrey(const wxString& path, int minWidth, JpegGrey& out)
{
    out = JpegGrey();
    std::vector<unsigned char> bytes;
    if (!ReadRegularFile(path, bytes) || !DecodeGreyBytes(bytes.data(), bytes.size(), minWidth, out) ||
        out.pixels.empty())
    {
        out = JpegGrey();
        return false;
    }
    return true;
}

bool IsReadableJpeg(const wxString& path)
{
    JpegGrey grey;
    return DecodeJpegGrey(path, 1, grey);
}

wxString ThumbSetFile(const wxString& folder, const wxString& id, long n)
{
    // The folder and id are appended, never used as a format.
    return FilePath::AddPathSeparator(folder) + id + wxString::Format("_%02ld.jpg", n);
}

bool ThumbSetIsPresent(const wxString& folder, const wxString& id, long count)
{
    for (long n = 1; n <= count; ++n)
    {
        struct stat st;
        if (::stat(ThumbSetFile(folder, id, n).fn_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
            return false;
    }
    return true;
}

bool ThumbSetIsWhole(const wxString& folder, const wxString& id, long count)
{
    for (long n = 1; n <= count; ++n)
        if (!IsReadableJpeg(ThumbSetFile(folder, id, n)))
            return false;
    return true;
}
