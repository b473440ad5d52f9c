/*
 * Cuts evenly spaced still pictures out of video clips and stores them as JPEG files.
 * BaselineStrips lets its threads claim clip indexes from one atomic counter and hands each clip
 * to OneClip. There the data goes from packet to decoded frame to a scaled RGB buffer, which
 * WriteJpeg compresses. Each OneClip call has its own demuxer, decoder, scaler and buffer, so the
 * threads share only the two counters and the read-only arguments. A clip that cannot be opened or
 * a moment without a frame just lowers the returned count.
 */
#include "Baseline.h"

// The FFmpeg headers are plain C; without this the linker would look for C++-mangled names.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <jpeglib.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
// rgb must hold width * height * 3 bytes, rows packed without padding.
bool WriteJpeg(const std::string& path, const std::vector<unsigned char>& rgb, int width, int height)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, f);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 75, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        // jpeg_write_scanlines advances next_scanline, which ends the loop. At width 160, row 2
        // starts at byte 960.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + static_cast<size_t>(info.next_scanline) * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Closing flushes the buffered data, so a write error that shows up only here still makes the
    // result false.
    return std::fclose(f) == 0;
}

int OneClip(const std::string& clip, const std::string& folder, int index, int count, int width, int height)
{
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, clip.c_str(), nullptr, nullptr) < 0)
        return 0;
    int written = 0;
    const AVCodec* codec = nullptr;
    const int vs = avformat_find_stream_info(ic, nullptr) >= 0
                       ? av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0)
                       : -1;
    // Without a usable video stream dec stays null, the block is skipped and the clean-up below
    // still runs.
    AVCodecContext* dec = vs >= 0 ? avcodec_alloc_context3(codec) : nullptr;
    // The comma expression sets one decoding thread after the parameters are copied but before the
    // codec opens, since the setting has no effect later.
    if (dec && avcodec_parameters_to_context(dec, ic->streams[vs]->codecpar) >= 0 &&
        (dec->thread_count = 1, avcodec_open2(dec, codec, nullptr) >= 0))
    {
        AVStream* st = ic->streams[vs];
        // Microseconds plus 5 ms, cut to whole seconds: 2,996,000 becomes 3, while 2,500,000
        // becomes 2. An unknown duration gives 0, which puts every moment at 0.
        const long duration = ic->duration > 0 ? static_cast<long>((ic->duration + 5000) / AV_TIME_BASE) : 0;
        // For 70 s and 7 pictures this is 10, so the moments are 4, 10, 20 and so on to 60. For 2
        // s it is about 0.29, giving 0 four times and then 1 three times.
        const double interval = static_cast<double>(duration) / count;
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        SwsContext* sws = nullptr;
        std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
        for (int n = 1; n <= count; ++n)
        {
            // The snapper's moments.
            const double t = n == 1 ? (interval > 4 ? 4.0 : 0.0) : std::floor((n - 1) * interval);
            // Seconds become ticks of the stream: 4 s at a time base of 1/25 is 100, plus the
            // stream's start time if it is known.
            const int64_t target = static_cast<int64_t>(std::llround(t / av_q2d(st->time_base))) +
                                   (st->start_time != AV_NOPTS_VALUE ? st->start_time : 0);
            av_seek_frame(ic, vs, target, AVSEEK_FLAG_BACKWARD);
            // Drops frames still held from before the seek, which could otherwise pass the
            // timestamp test.
            avcodec_flush_buffers(dec);
            bool got = false;
            while (!got && av_read_frame(ic, pkt) >= 0)
            {
                if (pkt->stream_index == vs && avcodec_send_packet(dec, pkt) >= 0)
                    while (!got && avcodec_receive_frame(dec, frame) >= 0)
                        got = frame->best_effort_timestamp >= target;
                av_packet_unref(pkt);
            }
            if (!got)
                continue;
            // The scaler is reused while frame size and format stay the same and rebuilt when they
            // change.
            sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                       width, height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
            uint8_t* dst[4] = {rgb.data(), nullptr, nullptr, nullptr};
            int stride[4] = {width * 3, 0, 0, 0};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
            char name[64];
            // Clip index 3, picture 2 gives "/base0003_02.jpg"; the index keeps threads from
            // writing to the same file.
            std::snprintf(name, sizeof name, "/base%04d_%02d.jpg", index, n);
            written += WriteJpeg(folder + name, rgb, width, height) ? 1 : 0;
            av_frame_unref(frame);
        }
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&pkt);
    }
    avcodec_free_context(&dec);
    avformat_close_input(&ic);
    return written;
}
}

int BaselineStrips(const std::vector<std::string>& clips, const std::string& folder, int count, int width,
                   int height, int threads)
{
    av_log_set_level(AV_LOG_QUIET);
    std::atomic<int> written{0};
    std::atomic<size_t> next{0};
    auto work = [&] {
        // next++ hands each index to one thread only.
        for (size_t i = next++; i < clips.size(); i = next++)
            written += OneClip(clips[i], folder, static_cast<int>(i), count, width, height);
    };
    std::vector<std::thread> more;
    // Starts at 1 because the calling thread works too; 2 threads means one extra.
    for (int t = 1; t < threads; ++t)
        more.emplace_back(work);
    work();
    // The threads use locals of this function by reference, so they must end before it returns.
    for (std::thread& t : more)
        t.join();
    return written;
}
