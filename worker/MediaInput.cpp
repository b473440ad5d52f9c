#include "MediaInput.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <jpeglib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mediaworker
{
namespace
{
using Clock = std::chrono::steady_clock;
Clock::time_point g_deadline = Clock::time_point::max();

int Interrupt(void*)
{
    return Clock::now() > g_deadline ? 1 : 0;
}

// What libav logs while the report is written; everything else is dropped
// (the worker's standard error goes nowhere anyway).
std::string* g_capture = nullptr;

bool g_logToStderr = false;

void LogToCapture(void* avcl, int level, const char* fmt, va_list args)
{
    if (g_logToStderr)
    {
        va_list copy;
        va_copy(copy, args);
        av_log_default_callback(avcl, level, fmt, copy);
        va_end(copy);
    }
    // ffmpeg prints its report at the information level, with no context.
    if (!g_capture || avcl || level > AV_LOG_INFO)
        return;
    char buf[4096];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, copy);
    va_end(copy);
    if (n < 0)
        return;
    if (static_cast<size_t>(n) < sizeof buf)
    {
        g_capture->append(buf, static_cast<size_t>(n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    va_copy(copy, args);
    std::vsnprintf(&big[0], big.size(), fmt, copy);
    va_end(copy);
    big.resize(static_cast<size_t>(n));
    g_capture->append(big);
}

bool g_memoryRanOut = false;

SwsContext* g_sws = nullptr;
int g_swsSpace = -1;
int g_swsRange = -1;

// Notes a failed allocation; returns err.
int Noted(int err)
{
    if (err == AVERROR(ENOMEM))
        g_memoryRanOut = true;
    return err;
}

std::string ErrorText(int err)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

bool IsRegularFile(const std::string& path, std::string& message)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
    {
        message = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode))
    {
        message = "not a regular file";
        return false;
    }
    return true;
}

struct FrameFree
{
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct CodecFree
{
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;

// A thumbnail picture: RGB, upright, at the asked size.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    std::vector<unsigned char> grey;
    bool Empty() const { return rgb.empty(); }
    bool Blank() const { return IsNearlyUniform(grey.data(), width, height); }
};

// libjpeg reports fatal errors through a jump.
struct JpegErrors
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void JpegFatal(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void JpegQuiet(j_common_ptr, int)
{
}

// A baseline JPEG at quality 75, as the snapper writes them. No C++ object
// lives in this frame across the jump.
bool EncodeJpeg(const Picture& pic, unsigned char** out, unsigned long* size)
{
    jpeg_compress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = JpegFatal;
    errors.pub.emit_message = JpegQuiet;
    *out = nullptr;
    *size = 0;
    if (setjmp(errors.jump))
    {
        jpeg_destroy_compress(&info);
        std::free(*out);
        *out = nullptr;
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, size);
    info.image_width = static_cast<JDIMENSION>(pic.width);
    info.image_height = static_cast<JDIMENSION>(pic.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 75, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW row = const_cast<JSAMPROW>(pic.rgb.data() + static_cast<size_t>(info.next_scanline) * pic.width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

bool WriteAll(int fd, const unsigned char* data, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// A picture as the JPEG bytes of a thumbnail; empty when it cannot be encoded.
std::vector<unsigned char> JpegBytes(const Picture& pic)
{
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    std::vector<unsigned char> jpeg;
    if (EncodeJpeg(pic, &bytes, &size))
        jpeg.assign(bytes, bytes + size);
    std::free(bytes);
    return jpeg;
}

// Writes the file under part and renames it to target when whole; errno says
// why not.
bool WriteThrough(const std::string& part, const std::string& target, const std::vector<unsigned char>& jpeg)
{
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, jpeg.data(), jpeg.size());
    int err = ok ? 0 : errno;
    if (::close(fd) != 0 && ok)
    {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(part.c_str(), target.c_str()) != 0)
    {
        ok = false;
        err = errno;
    }
    if (!ok)
    {
        ::unlink(part.c_str());
        errno = err;
    }
    return ok;
}

// A new thumbnail written as a file without a name and linked in when whole.
// False when it was not placed so (the name is taken, the file system has no
// such files): nothing is left behind then.
bool LinkUnnamed(const std::string& folder, const std::string& target, const std::vector<unsigned char>& jpeg)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, jpeg.data(), jpeg.size());
    if (ok)
    {
        // Without CAP_DAC_READ_SEARCH a file is linked by its /proc name.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        ok = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    ::close(fd);
    return ok;
}

// A thumbnail appears under its name only when whole, so a full disk or a
// crash never leaves a partial file there. A new one is linked in unnamed:
// two workers renaming into one folder wait on each other, linking does not
// (700 files took 23 ms by renames and 14 ms by links on two cores). One
// that replaces another goes under <name>.part and is renamed over it.
bool PlaceJpeg(const std::string& folder, const std::string& name, const std::vector<unsigned char>& jpeg,
               std::string& message)
{
    if (jpeg.empty())
    {
        message = "cannot encode " + name;
        return false;
    }
    const std::string target = folder + "/" + name;
    if (LinkUnnamed(folder, target, jpeg) || WriteThrough(target + ".part", target, jpeg))
        return true;
    message = "cannot write " + target + ": " + std::strerror(errno);
    return false;
}

// The turn the display matrix asks for, clockwise, in quarter turns.
int QuarterTurns(const AVStream* st)
{
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t))
        return 0;
    const double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(data));
    if (std::isnan(angle))
        return 0;
    // The matrix turns counter-clockwise; the picture is turned back.
    double theta = -std::round(angle);
    theta -= 360.0 * std::floor(theta / 360.0 + 0.9 / 360.0);
    return static_cast<int>(std::lround(theta / 90.0)) & 3;
}

// Reads frames of one video stream: seeks, decodes forward, turns a frame
// into the thumbnail's picture.
class FrameReader
{
public:
    // fresh: nothing was read yet beyond the stream information, so reading
    // on starts at the beginning.
    FrameReader(AVFormatContext* ic, int stream, bool fresh)
        : m_ic(ic), m_index(stream), m_st(ic->streams[stream]), m_fresh(fresh)
    {
    }
    ~FrameReader() = default;

    bool Open(std::string& message)
    {
        const AVCodec* codec = avcodec_find_decoder(m_st->codecpar->codec_id);
        if (!codec)
        {
            message = std::string("no decoder for ") + avcodec_get_name(m_st->codecpar->codec_id);
            return false;
        }
        m_dec.reset(avcodec_alloc_context3(codec));
        m_pkt.reset(av_packet_alloc());
        m_frame.reset(av_frame_alloc());
        m_kept.reset(av_frame_alloc());
        if (!m_dec || !m_pkt || !m_frame || !m_kept)
        {
            message = "out of memory";
            return false;
        }
        int err = avcodec_parameters_to_context(m_dec.get(), m_st->codecpar);
        if (err >= 0)
        {
            m_dec->pkt_timebase = m_st->time_base;
            // One job slot, one core: parallel slots scale, and memory stays small.
            m_dec->thread_count = 1;
            err = Noted(avcodec_open2(m_dec.get(), codec, nullptr));
        }
        if (err < 0)
        {
            message = "cannot open the decoder: " + ErrorText(err);
            return false;
        }
        for (unsigned i = 0; i < m_ic->nb_streams; ++i)
            if (static_cast<int>(i) != m_index)
                m_ic->streams[i]->discard = AVDISCARD_ALL;
        m_turns = QuarterTurns(m_st);
        m_start = m_st->start_time != AV_NOPTS_VALUE ? m_st->start_time : 0;
        if (m_fresh)
        {
            m_positioned = true;
            m_last = m_start - 1; // before the first frame
        }
        return true;
    }

    void SetSize(int width, int height)
    {
        m_width = width;
        m_height = height;
    }

    bool TimedOut() const { return m_timedOut; }
    bool DecodedAny() const { return m_decodedAny; }

    // The picture a player shows started at `seconds`: the first frame at or
    // after the moment (the last one when the movie ends before it).
    bool FrameAt(double seconds, Picture& pic, double& shownAt)
    {
        const int64_t target = m_start + ToTicks(seconds);
        // Well under a frame, whatever the time base.
        const int64_t slack = ToTicks(0.001);
        av_frame_unref(m_kept.get());
        if (!CanGoOn(target))
        {
            int back = 0;
            bool fromByteZero = false;
            int64_t seekTo = target;
            while (true)
            {
                if (!(fromByteZero ? SeekToFirstByte() : Seek(seekTo)))
                    return false;
                // The first frame after a seek comes after the moment: a stream
                // seeked by bytes, or one whose keyframe index is coarse. Seek
                // further back, doubling, as far as the start, and at last to
                // the file's first byte.
                int64_t first = AV_NOPTS_VALUE;
                if (!Next(first))
                    break;
                if (first > target + slack && !fromByteZero && back < 10)
                {
                    if (seekTo > m_start)
                        seekTo = std::max(m_start, target - ToTicks(static_cast<double>(1 << back)));
                    else
                        fromByteZero = true;
                    ++back;
                    continue;
                }
                av_frame_move_ref(m_kept.get(), m_frame.get());
                if (first >= target - slack)
                    return Finish(m_kept.get(), pic, shownAt);
                break;
            }
        }
        int64_t pts = AV_NOPTS_VALUE;
        while (Next(pts))
        {
            av_frame_unref(m_kept.get());
            av_frame_move_ref(m_kept.get(), m_frame.get());
            if (pts >= target - slack)
                break;
        }
        if (m_timedOut || !m_kept->data[0])
            return false;
        return Finish(m_kept.get(), pic, shownAt);
    }

    // The nearest picture that is not blank after the frame shown at `from`,
    // up to `until` seconds. Decodes every frame for a few seconds, then only
    // keyframes; a picture found among keyframes is traced back to the first
    // frame that shows something.
    bool LookForward(double from, double until, Picture& pic, double& shownAt)
    {
        const double dense = std::min(until, from + kDenseSeconds);
        int64_t pts = AV_NOPTS_VALUE;
        int64_t lastChecked = m_start + ToTicks(from);
        while (Next(pts))
        {
            if (pts <= lastChecked)
                continue;
            if (pts > m_start + ToTicks(dense))
                break;
            lastChecked = pts;
            Picture candidate;
            if (Convert(m_frame.get(), candidate) && !candidate.Blank())
            {
                pic = std::move(candidate);
                shownAt = Seconds(pts);
                return true;
            }
        }
        if (m_timedOut || until <= dense || m_ended)
        {
            m_positioned = false;
            return false;
        }
        // Keyframes only, from where the dense part stopped.
        m_keysOnly = true;
        int64_t before = lastChecked;
        bool found = false;
        int64_t keyPts = AV_NOPTS_VALUE;
        Picture keyPicture;
        while (Next(keyPts))
        {
            if (keyPts <= lastChecked)
                continue;
            if (keyPts > m_start + ToTicks(until))
                break;
            Picture candidate;
            if (Convert(m_frame.get(), candidate) && !candidate.Blank())
            {
                keyPicture = std::move(candidate);
                found = true;
                break;
            }
            before = keyPts;
        }
        m_keysOnly = false;
        m_positioned = false;
        if (!found)
            return false;
        // Every frame from the blank keyframe before it.
        if (Seek(before))
        {
            int64_t p = AV_NOPTS_VALUE;
            while (Next(p) && p < keyPts)
            {
                if (p <= before)
                    continue;
                Picture candidate;
                if (Convert(m_frame.get(), candidate) && !candidate.Blank())
                {
                    pic = std::move(candidate);
                    shownAt = Seconds(p);
                    m_positioned = false;
                    return true;
                }
            }
            m_positioned = false;
        }
        if (m_timedOut)
            return false;
        pic = std::move(keyPicture);
        shownAt = Seconds(keyPts);
        return true;
    }

private:
    static constexpr double kDenseSeconds = 8.0;

    int64_t ToTicks(double seconds) const
    {
        return static_cast<int64_t>(std::llround(seconds * m_st->time_base.den / m_st->time_base.num));
    }
    double Seconds(int64_t pts) const { return static_cast<double>(pts - m_start) * av_q2d(m_st->time_base); }

    // Decoding on from where the decoder stands reaches the moment sooner
    // than a seek: no keyframe the index knows lies between; without an
    // index, when the moment is close.
    bool CanGoOn(int64_t target) const
    {
        if (!m_positioned || m_ended || m_last == AV_NOPTS_VALUE || m_last >= target)
            return false;
        // A keyframe after where the decoder stands is a frame or two from
        // the moment; decoding on would go through every frame up to it.
        const AVIndexEntry* key = avformat_index_get_entry_from_timestamp(m_st, target, AVSEEK_FLAG_BACKWARD);
        if (key && key->timestamp > m_last)
            return false;
        return key || target - m_last <= ToTicks(2.0);
    }

    bool Seek(int64_t ts)
    {
        if (Deadline::Passed())
        {
            m_timedOut = true;
            return false;
        }
        int err = av_seek_frame(m_ic, m_index, ts, AVSEEK_FLAG_BACKWARD);
        if (err < 0)
            err = av_seek_frame(m_ic, m_index, ts, 0);
        if (err < 0)
            err = avformat_seek_file(m_ic, m_index, INT64_MIN, ts, INT64_MAX, 0);
        if (err < 0 && !m_positioned && m_last == AV_NOPTS_VALUE && !m_ended)
            err = 0; // never read yet: the reading starts at the beginning anyway
        if (err < 0)
            return false;
        avcodec_flush_buffers(m_dec.get());
        m_positioned = true;
        m_ended = false;
        m_draining = false;
        m_last = AV_NOPTS_VALUE;
        return true;
    }

    // For streams whose timestamp seek cannot reach their start.
    bool SeekToFirstByte()
    {
        if ((m_ic->iformat->flags & AVFMT_NO_BYTE_SEEK) || av_seek_frame(m_ic, -1, 0, AVSEEK_FLAG_BYTE) < 0)
            return Seek(m_start);
        avcodec_flush_buffers(m_dec.get());
        m_positioned = true;
        m_ended = false;
        m_draining = false;
        m_last = AV_NOPTS_VALUE;
        return true;
    }

    // The next decoded frame into m_frame, with its time. False at the end of
    // the stream, on an error that ends reading, or when time is up.
    bool Next(int64_t& pts)
    {
        m_positioned = true;
        while (true)
        {
            if (Deadline::Passed())
            {
                m_timedOut = true;
                return false;
            }
            int err = avcodec_receive_frame(m_dec.get(), m_frame.get());
            Noted(err);
            if (err == 0)
            {
                m_decodedAny = true;
                pts = m_frame->best_effort_timestamp;
                if (pts == AV_NOPTS_VALUE)
                    pts = m_last == AV_NOPTS_VALUE ? m_start : m_last + std::max<int64_t>(1, m_frame->pkt_duration);
                m_last = pts;
                return true;
            }
            if (err == AVERROR_EOF)
            {
                m_ended = true;
                return false;
            }
            if (err != AVERROR(EAGAIN))
            {
                m_ended = true;
                return false;
            }
            if (m_draining)
            {
                m_ended = true;
                return false;
            }
            err = av_read_frame(m_ic, m_pkt.get());
            if (err < 0)
            {
                if (err == AVERROR_EXIT || Deadline::Passed())
                {
                    m_timedOut = true;
                    return false;
                }
                // The end (or a broken tail): what the decoder holds still comes out.
                m_draining = true;
                avcodec_send_packet(m_dec.get(), nullptr);
                continue;
            }
            if (m_pkt->stream_index == m_index && (!m_keysOnly || (m_pkt->flags & AV_PKT_FLAG_KEY)))
                Noted(avcodec_send_packet(m_dec.get(), m_pkt.get())); // a broken packet is skipped
            av_packet_unref(m_pkt.get());
        }
    }

    bool Finish(AVFrame* frame, Picture& pic, double& shownAt)
    {
        int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            pts = m_last;
        shownAt = pts == AV_NOPTS_VALUE ? 0.0 : Seconds(pts);
        return Convert(frame, pic);
    }

    // Scales a frame to the asked size (turned as the display matrix says)
    // as RGB, and keeps its grey levels for judging it.
    bool Convert(const AVFrame* frame, Picture& pic)
    {
        if (frame->width <= 0 || frame->height <= 0)
            return false;
        const bool sideways = (m_turns & 1) != 0;
        int outW = m_width > 0 ? m_width : (sideways ? frame->height : frame->width);
        int outH = m_height > 0 ? m_height : (sideways ? frame->width : frame->height);
        const int scaleW = sideways ? outH : outW;
        const int scaleH = sideways ? outW : outH;
        // One scaler for the worker's life: the next file most often has the same size.
        SwsContext* sws = sws_getCachedContext(g_sws, frame->width, frame->height,
                                               static_cast<AVPixelFormat>(frame->format), scaleW, scaleH,
                                               AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!sws)
        {
            g_sws = nullptr;
            return false;
        }
        // The frame's own colours; set only when they change, as it rebuilds the tables.
        const int space = frame->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : frame->colorspace;
        const int range = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
        if (sws != g_sws || space != g_swsSpace || range != g_swsRange)
        {
            int* invTable = nullptr;
            int* table = nullptr;
            int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
            if (sws_getColorspaceDetails(sws, &invTable, &srcRange, &table, &dstRange, &brightness, &contrast,
                                         &saturation) >= 0)
                sws_setColorspaceDetails(sws, sws_getCoefficients(space), range ? 1 : srcRange, table, dstRange,
                                         brightness, contrast, saturation);
            g_swsSpace = space;
            g_swsRange = range;
        }
        g_sws = sws;
        std::vector<unsigned char> scaled(static_cast<size_t>(scaleW) * scaleH * 3);
        uint8_t* dst[4] = {scaled.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {scaleW * 3, 0, 0, 0};
        if (sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride) <= 0)
            return false;
        pic.width = outW;
        pic.height = outH;
        if (m_turns == 0)
            pic.rgb = std::move(scaled);
        else
        {
            pic.rgb.assign(static_cast<size_t>(outW) * outH * 3, 0);
            for (int y = 0; y < scaleH; ++y)
                for (int x = 0; x < scaleW; ++x)
                {
                    int nx = x, ny = y;
                    switch (m_turns)
                    {
                    case 1: // clockwise
                        nx = scaleH - 1 - y;
                        ny = x;
                        break;
                    case 2:
                        nx = scaleW - 1 - x;
                        ny = scaleH - 1 - y;
                        break;
                    case 3: // counter-clockwise
                        nx = y;
                        ny = scaleW - 1 - x;
                        break;
                    }
                    std::memcpy(&pic.rgb[(static_cast<size_t>(ny) * outW + nx) * 3],
                                &scaled[(static_cast<size_t>(y) * scaleW + x) * 3], 3);
                }
        }
        pic.grey.resize(static_cast<size_t>(outW) * outH);
        for (size_t i = 0; i < pic.grey.size(); ++i)
        {
            const unsigned char* p = &pic.rgb[i * 3];
            // JPEG's own RGB to luma weights.
            pic.grey[i] = static_cast<unsigned char>((19595u * p[0] + 38470u * p[1] + 7471u * p[2] + 32768u) >> 16);
        }
        return true;
    }

    AVFormatContext* m_ic;
    int m_index;
    AVStream* m_st;
    CodecPtr m_dec;
    PacketPtr m_pkt;
    FramePtr m_frame;
    FramePtr m_kept;
    int m_turns = 0;
    int m_width = 0;
    int m_height = 0;
    int64_t m_start = 0;
    int64_t m_last = AV_NOPTS_VALUE; // time of the latest frame decoded since the last seek
    bool m_fresh;
    bool m_positioned = false;       // the decoder goes on from a seek (or the start)
    bool m_ended = false;
    bool m_draining = false;
    bool m_keysOnly = false;
    bool m_timedOut = false;
    bool m_decodedAny = false;
};
}

void Deadline::Set(long limitMs)
{
    g_deadline = limitMs > 0 ? Clock::now() + std::chrono::milliseconds(limitMs) : Clock::time_point::max();
}

bool Deadline::Passed()
{
    return Clock::now() > g_deadline;
}

bool MemoryRanOut()
{
    return g_memoryRanOut;
}

MediaInput::~MediaInput()
{
    if (m_ic)
        avformat_close_input(&m_ic);
}

Status MediaInput::Open(const std::string& path, std::string& message)
{
    static bool once = [] {
        // MEDIAWORKER_LOG=1: libav's messages on standard error, for looking into a file.
        const char* log = std::getenv("MEDIAWORKER_LOG");
        g_logToStderr = log && *log && std::strcmp(log, "0") != 0;
        av_log_set_callback(LogToCapture);
        return true;
    }();
    (void)once;
    m_path = path;
    if (!IsRegularFile(path, message))
        return Status::Unreadable;
    m_ic = avformat_alloc_context();
    if (!m_ic)
    {
        message = "out of memory";
        return Status::Failed;
    }
    m_ic->interrupt_callback.callback = Interrupt;
    m_ic->interrupt_callback.opaque = nullptr;
    AVDictionary* options = nullptr;
    // As ffmpeg opens its inputs; and never anything but local files, even
    // where a playlist names other sources.
    av_dict_set(&options, "scan_all_pmts", "1", 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int err = Noted(avformat_open_input(&m_ic, path.c_str(), nullptr, &options));
    av_dict_free(&options);
    if (err < 0)
    {
        // avformat_open_input frees the context on failure.
        m_ic = nullptr;
        message = ErrorText(err);
        return Deadline::Passed() ? Status::TimedOut : Status::Unreadable;
    }
    err = Noted(avformat_find_stream_info(m_ic, nullptr));
    if (Deadline::Passed())
    {
        message = "time is up";
        return Status::TimedOut;
    }
    // ffmpeg goes on with what it found; only an input without streams ends it.
    if (err < 0 && m_ic->nb_streams == 0)
    {
        message = ErrorText(err);
        return Status::Unreadable;
    }
    // ffmpeg guesses the layout of audio that gives only its channel count.
    for (unsigned i = 0; i < m_ic->nb_streams; ++i)
    {
        AVCodecParameters* par = m_ic->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC &&
            par->ch_layout.nb_channels > 0)
            av_channel_layout_default(&par->ch_layout, par->ch_layout.nb_channels);
    }
    return Status::Ok;
}

long long MediaInput::EndFromTimestamps()
{
    // The end of the last packet of any stream, from the file's tail first
    // (its last few MiB), else from the whole file.
    const int64_t size = avio_size(m_ic->pb);
    int64_t end = AV_NOPTS_VALUE;
    int64_t first = AV_NOPTS_VALUE;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return -1;
    m_readPackets = true;
    auto readAll = [&] {
        while (!Deadline::Passed() && av_read_frame(m_ic, pkt) >= 0)
        {
            const AVStream* st = m_ic->streams[pkt->stream_index];
            int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
            if (ts != AV_NOPTS_VALUE)
            {
                const int64_t at = av_rescale_q(ts, st->time_base, AV_TIME_BASE_Q);
                const int64_t until = av_rescale_q(ts + std::max<int64_t>(0, pkt->duration), st->time_base,
                                                   AV_TIME_BASE_Q);
                if (first == AV_NOPTS_VALUE || at < first)
                    first = at;
                if (end == AV_NOPTS_VALUE || until > end)
                    end = until;
            }
            av_packet_unref(pkt);
        }
    };
    const int64_t tail = 4 * 1024 * 1024;
    if (size > 2 * tail && av_seek_frame(m_ic, -1, size - tail, AVSEEK_FLAG_BYTE) >= 0)
        readAll();
    if (end == AV_NOPTS_VALUE && !Deadline::Passed() && av_seek_frame(m_ic, -1, 0, AVSEEK_FLAG_BYTE) >= 0)
        readAll();
    av_packet_free(&pkt);
    if (end == AV_NOPTS_VALUE)
        return -1;
    const int64_t start = m_ic->start_time != AV_NOPTS_VALUE ? m_ic->start_time : first;
    return end > start ? end - start : -1;
}

long long MediaInput::LengthUs()
{
    if (!m_ic)
        return -1;
    if (!m_lengthKnown)
    {
        m_lengthKnown = true;
        if (m_ic->duration == AV_NOPTS_VALUE)
        {
            const long long end = EndFromTimestamps();
            if (end > 0)
                m_ic->duration = end;
        }
    }
    return m_ic->duration == AV_NOPTS_VALUE ? -1 : m_ic->duration;
}

long MediaInput::WholeSeconds()
{
    const long long us = LengthUs();
    if (us < 0)
        return -1;
    // The report shows hundredths, rounded; the catalogue cuts them off.
    return static_cast<long>((us + 5000) / AV_TIME_BASE);
}

std::string MediaInput::Report()
{
    if (!m_ic)
        return std::string();
    LengthUs();
    std::string report;
    g_capture = &report;
    av_dump_format(m_ic, 0, m_path.c_str(), 0);
    g_capture = nullptr;
    return report;
}

std::string MediaInput::Container() const
{
    return m_ic && m_ic->iformat ? m_ic->iformat->name : std::string();
}

int MediaInput::VideoStreamIndex() const
{
    if (!m_ic)
        return -1;
    const int best = av_find_best_stream(m_ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (best >= 0 && !(m_ic->streams[best]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        return best;
    for (unsigned i = 0; i < m_ic->nb_streams; ++i)
    {
        const AVStream* st = m_ic->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return static_cast<int>(i);
    }
    return -1;
}

bool MediaInput::HasVideo() const
{
    return VideoStreamIndex() >= 0;
}

Status MediaInput::CutStrip(const StripTarget& target, long duration, std::vector<int>& written, std::string& message)
{
    written.clear();
    const int index = VideoStreamIndex();
    if (index < 0)
        return Status::NoVideo;
    if (duration < 0)
        duration = WholeSeconds();
    if (duration < 0)
        duration = 0; // as the snapper: no length, one frame
    const std::vector<double> moments = StripMoments(duration, target.count);

    FrameReader reader(m_ic, index, !m_readPackets);
    if (!reader.Open(message))
        return Status::Unreadable;
    reader.SetSize(target.width, target.height);

    bool writeFailed = false;
    // A short movie gives several thumbnails one moment: its picture is cut once.
    double lastMoment = -1;
    std::vector<unsigned char> lastJpeg;
    for (size_t k = 0; k < moments.size(); ++k)
    {
        if (moments[k] != lastMoment || lastJpeg.empty())
        {
            lastMoment = moments[k];
            lastJpeg.clear();
            Picture pic;
            double shown = 0;
            if (!reader.FrameAt(moments[k], pic, shown))
            {
                if (reader.TimedOut())
                    break;
                continue;
            }
            if (pic.Blank())
            {
                // As far as the next thumbnail's moment, or a few seconds, whichever is more.
                size_t next = k + 1;
                while (next < moments.size() && moments[next] == moments[k])
                    ++next;
                const double limit = next < moments.size() ? moments[next] : static_cast<double>(duration);
                const double until = std::max(limit, moments[k] + 6.0);
                Picture better;
                double at = 0;
                if (reader.LookForward(shown, until, better, at))
                    pic = std::move(better);
            }
            lastJpeg = JpegBytes(pic);
        }
        std::string why;
        if (PlaceJpeg(target.folder, ThumbnailName(target.id, static_cast<int>(k + 1)), lastJpeg, why))
            written.push_back(static_cast<int>(k + 1));
        else
        {
            message = why;
            writeFailed = true;
            break;
        }
    }
    if (writeFailed)
        return Status::Failed;
    if (reader.TimedOut())
    {
        message = "time is up";
        return Status::TimedOut;
    }
    if (written.empty() && !reader.DecodedAny())
    {
        message = "no frame could be decoded";
        return Status::Unreadable;
    }
    return Status::Ok;
}
}
