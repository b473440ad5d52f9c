// The media worker: probes movies and cuts their thumbnail strips for
// Reelshelf, one request after another, read from standard input. It is
// started once per job slot and lives as long as its parent lets it.
//
//   MediaWorker [--parent PID] [--memory MIB]
//
// --parent: end when that process ends (and at once if it already has).
// --memory: the address space the worker may take; a file that needs more
// fails, and the worker then ends so that a fresh one takes its place.

#include "MediaInput.h"
#include "WorkerProtocol.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mediaworker;

namespace
{
bool g_outOfMemory = false;

bool WriteLine(const std::string& line)
{
    std::string bytes = line;
    bytes += '\n';
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::write(1, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads one line of at most kMaxRequestLine bytes. A longer one is read to
// its end and reported as too long. False at the end of the input.
class LineReader
{
public:
    bool Read(std::string& line, bool& tooLong)
    {
        line.clear();
        tooLong = false;
        while (true)
        {
            const size_t nl = m_buffer.find('\n');
            if (nl != std::string::npos)
            {
                if (!m_skipping)
                {
                    line = m_buffer.substr(0, nl);
                    tooLong = line.size() > kMaxRequestLine;
                }
                else
                    tooLong = true;
                m_buffer.erase(0, nl + 1);
                m_skipping = false;
                if (tooLong)
                    line.clear();
                return true;
            }
            if (m_buffer.size() > kMaxRequestLine)
            {
                m_buffer.clear();
                m_skipping = true;
            }
            char chunk[65536];
            const ssize_t n = ::read(0, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }

private:
    std::string m_buffer;
    bool m_skipping = false;
};

bool ToLong(const std::string& text, long& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || !end || *end != '\0')
        return false;
    value = v;
    return true;
}

// The worker's own limit: a little before the client's, so that it can
// still say it ran out of time.
long OwnLimit(long limitMs)
{
    if (limitMs <= 0)
        return 0;
    return std::max(1L, limitMs - std::min(limitMs / 5, 2000L));
}

bool ParseStrip(const std::vector<std::string>& f, size_t at, StripTarget& target, std::string& why)
{
    long count = 0, width = 0, height = 0;
    if (!ToLong(f[at], count) || !ToLong(f[at + 1], width) || !ToLong(f[at + 2], height))
    {
        why = "count, width and height must be numbers";
        return false;
    }
    if (count < 1 || count > kMaxCount || width < 0 || height < 0 || width > kMaxSide || height > kMaxSide ||
        (width == 0) != (height == 0))
    {
        why = "count, width or height out of range";
        return false;
    }
    target.count = static_cast<int>(count);
    target.width = static_cast<int>(width);
    target.height = static_cast<int>(height);
    target.folder = f[at + 3];
    target.id = f[at + 4];
    struct stat st;
    if (target.folder.empty() || target.folder.size() > kMaxPath || target.folder[0] != '/' ||
        ::stat(target.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    {
        why = "the folder must be an existing absolute folder";
        return false;
    }
    if (!IsPlainId(target.id) || target.id.size() > 255)
    {
        why = "the id must be a plain name";
        return false;
    }
    while (target.folder.size() > 1 && target.folder.back() == '/')
        target.folder.pop_back();
    return true;
}

bool PathOk(const std::string& path, std::string& why)
{
    if (path.empty() || path.size() > kMaxPath || path[0] != '/')
    {
        why = "the path must be absolute";
        return false;
    }
    return true;
}

// Every thumbnail 1..count is there and not empty.
bool SetIsWhole(const StripTarget& target)
{
    for (int n = 1; n <= target.count; ++n)
    {
        struct stat st;
        const std::string path = target.folder + "/" + ThumbnailName(target.id, n);
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
            return false;
    }
    return true;
}

std::string JoinNumbers(const std::vector<int>& numbers)
{
    std::string text;
    for (int n : numbers)
    {
        if (!text.empty())
            text += ',';
        text += std::to_string(n);
    }
    return text;
}

bool StripReply(Status status, const std::string& message, const std::vector<int>& written)
{
    if (MemoryRanOut() && status != Status::Ok)
        status = Status::OutOfMemory;
    return WriteLine(JoinFields({"strip", StatusWord(status), message, JoinNumbers(written)}));
}

bool ProbeReply(Status status, const std::string& message, long long lengthUs, const std::string& container,
                const std::string& report, const char* strip)
{
    if (MemoryRanOut() && status != Status::Ok)
        status = Status::OutOfMemory;
    return WriteLine(JoinFields({"probe", StatusWord(status), message, std::to_string(lengthUs), container, report,
                                 strip}));
}

bool Cut(MediaInput& input, const StripTarget& target, long duration, long limitMs)
{
    Deadline::Set(OwnLimit(limitMs));
    std::vector<int> written;
    std::string message;
    const Status status = input.CutStrip(target, duration, written, message);
    return StripReply(status, message, written);
}

bool HandleProbe(const std::vector<std::string>& f, long limitMs)
{
    // probe <limit> <path> [<strip limit> <count> <width> <height> <folder> <id>]
    std::string why;
    StripTarget target;
    long stripLimit = 0;
    const bool withStrip = f.size() == 9;
    if ((f.size() != 3 && !withStrip) || !PathOk(f[2], why) ||
        (withStrip && (!ToLong(f[3], stripLimit) || !ParseStrip(f, 4, target, why))))
        return ProbeReply(Status::BadRequest, why.empty() ? "malformed probe request" : why, -1, "", "", "none");

    Deadline::Set(OwnLimit(limitMs));
    MediaInput input;
    std::string message;
    const Status status = input.Open(f[2], message);
    if (status != Status::Ok)
        return ProbeReply(status, message, -1, "", "", "none");
    const std::string report = input.Report();
    if (Deadline::Passed())
        return ProbeReply(Status::TimedOut, "time is up", -1, "", "", "none");
    const long long length = input.LengthUs();
    const char* strip = "none";
    if (withStrip)
        strip = !input.HasVideo() ? "novideo" : SetIsWhole(target) ? "present" : "cut";
    if (!ProbeReply(Status::Ok, "", length, input.Container(), report, strip))
        return false;
    if (std::strcmp(strip, "cut") == 0)
        return Cut(input, target, -1, stripLimit);
    return true;
}

bool HandleStrip(const std::vector<std::string>& f, long limitMs)
{
    // strip <limit> <path> <duration> <count> <width> <height> <folder> <id>
    std::string why;
    StripTarget target;
    long duration = -1;
    if (f.size() != 9 || !PathOk(f[2], why) || !ToLong(f[3], duration) || !ParseStrip(f, 4, target, why))
        return StripReply(Status::BadRequest, why.empty() ? "malformed strip request" : why, {});

    Deadline::Set(OwnLimit(limitMs));
    MediaInput input;
    std::string message;
    const Status status = input.Open(f[2], message);
    if (status != Status::Ok)
        return StripReply(status, message, {});
    return Cut(input, target, duration, limitMs);
}

bool Handle(const std::string& line)
{
    std::vector<std::string> f;
    if (!SplitFields(line, f) || f.empty())
        return WriteLine(JoinFields({"bad", StatusWord(Status::BadRequest), "broken escapes"}));
    if (f[0] == "quit")
        return false;
    long limitMs = 0;
    if (f.size() < 2 || !ToLong(f[1], limitMs) || limitMs < 0)
        return WriteLine(JoinFields({f[0], StatusWord(Status::BadRequest), "a time limit in ms must follow"}));
    if (f[0] == "probe")
        return HandleProbe(f, limitMs);
    if (f[0] == "strip")
        return HandleStrip(f, limitMs);
    return WriteLine(JoinFields({f[0], StatusWord(Status::BadRequest), "unknown request"}));
}

void OnNoMemory()
{
    // Reported by the caller of the failed allocation, if it can; the worker
    // then ends, as its heap may be in pieces.
    g_outOfMemory = true;
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}
}

int main(int argc, char** argv)
{
    long parent = 0;
    long memoryMiB = 0;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp(argv[i], "--parent") == 0)
            ToLong(argv[i + 1], parent);
        else if (std::strcmp(argv[i], "--memory") == 0)
            ToLong(argv[i + 1], memoryMiB);
    }
    if (parent > 0)
    {
        // Dies with the parent (the thread that started it, in fact), and at
        // once if the parent is gone already.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != static_cast<pid_t>(parent))
            return 0;
    }
    if (memoryMiB > 0)
    {
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(memoryMiB) * 1024 * 1024;
        ::setrlimit(RLIMIT_AS, &limit);
    }
    std::signal(SIGPIPE, SIG_DFL);
    std::set_new_handler(OnNoMemory);
    // Every file allocates and frees the same frame buffers: kept in the heap
    // rather than mapped and zeroed by the kernel anew each time.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);

    if (!WriteLine(JoinFields({"ready", std::to_string(kProtocolVersion)})))
        return 0;
    LineReader reader;
    std::string line;
    bool tooLong = false;
    while (reader.Read(line, tooLong))
    {
        if (tooLong)
        {
            if (!WriteLine(JoinFields({"bad", StatusWord(Status::BadRequest), "request line too long"})))
                return 0;
            continue;
        }
        try
        {
            if (!Handle(line))
                return 0;
        }
        catch (const std::bad_alloc&)
        {
            WriteLine(JoinFields({"bad", StatusWord(Status::OutOfMemory), "out of memory"}));
            return 3;
        }
        if (g_outOfMemory || MemoryRanOut())
            return 3;
    }
    return 0;
}
