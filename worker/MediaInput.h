#pragma once

// The media worker's reading of one movie with libavformat and libavcodec:
// the input report as ffmpeg -i prints it, and the frames of a strip.

#include "WorkerProtocol.h"

#include <chrono>
#include <string>
#include <vector>

struct AVFormatContext;

namespace mediaworker
{
// The time a request may still take. libav's reads are interrupted once it
// has passed, and every decoding loop looks at it.
class Deadline
{
public:
    static void Set(long limitMs);
    static bool Passed();
};

// Whether libav ran out of memory since the worker started: its heap may be
// in pieces, so the worker ends after its reply.
bool MemoryRanOut();

class MediaInput
{
public:
    MediaInput() = default;
    ~MediaInput();
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    // Opens a regular file and reads its stream parameters as ffmpeg does
    // before it prints its report. Ok, Unreadable or TimedOut; message says why.
    Status Open(const std::string& path, std::string& message);

    // The report ffmpeg -i prints about this input. A file whose header
    // gives no length gets the one its last timestamps give.
    std::string Report();
    // The length in µs as the report gives it, -1 when none.
    long long LengthUs();
    std::string Container() const;

    // Whole seconds of the length as the catalogue reads them from the report
    // (hundredths rounded, then cut); -1 unknown.
    long WholeSeconds();

    // Whether there is a video stream to cut frames from (cover pictures
    // attached to music do not count).
    bool HasVideo() const;

    // Cuts the strip into target.folder: the frame at each moment, a blank one
    // replaced by the nearest picture after it. duration in whole seconds
    // (-1: the file's own). written gets the numbers of the files written.
    Status CutStrip(const StripTarget& target, long duration, std::vector<int>& written, std::string& message);

private:
    int VideoStreamIndex() const;
    long long EndFromTimestamps();

    AVFormatContext* m_ic = nullptr;
    std::string m_path;
    bool m_lengthKnown = false;
    bool m_readPackets = false; // read beyond the stream information
};
}
