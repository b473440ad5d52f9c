/*
 * Runs a media worker as a child process, exchanges tab-separated lines with it over a socket pair
 * and turns the replies into results. A request checks its arguments, has EnsureStarted find or
 * spawn a worker, sends one line and waits in ReadLine; a late or broken reply goes to
 * EndAfterFailure, which reaps the process and names the cause. The socket and input buffer belong
 * to the calling thread, while the process id sits under a mutex so that Interrupt can kill from
 * another thread. WorkerPool gives each of its threads one client, feeds them from a shared queue
 * and has each thread shut its worker down.
 */
#include "WorkerClient.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace mediaworker
{
namespace
{
using Clock = std::chrono::steady_clock;

// The worker's exit status after it ran out of memory.
constexpr int kOutOfMemoryExit = 3;

// Writes value only on success, so a caller that needs a fallback sets it itself, as Probe does
// with the length.
bool ToLongLong(const std::string& text, long long& value)
{
    // On an empty text strtoll stops at the terminator at once, which the test below would take
    // for a valid 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtoll reports overflow through errno and does not reset it on success, so an older error
    // would reject a good number.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || !end || *end != '\0')
        return false;
    value = v;
    return true;
}

// Parts that are not a number from 1 to kMaxCount are dropped without failing the rest: "1,2,,7"
// gives 1, 2 and 7, and an empty text gives an empty list.
std::vector<int> ParseNumbers(const std::string& text)
{
    std::vector<int> numbers;
    size_t start = 0;
    while (start < text.size())
    {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        long long n = 0;
        if (ToLongLong(text.substr(start, comma - start), n) && n > 0 && n <= kMaxCount)
            numbers.push_back(static_cast<int>(n));
        start = comma + 1;
    }
    return numbers;
}

bool StripFieldsOk(const std::string& path, const StripTarget& target)
{
    return !path.empty() && path.size() <= kMaxPath && !target.folder.empty() && target.folder.size() <= kMaxPath &&
           IsPlainId(target.id) && target.count >= 1 && target.count <= kMaxCount;
}

// These five fields, in this order, end both the probe and the strip request; the worker knows
// them by position only.
std::vector<std::string> StripFields(const StripTarget& target)
{
    return {std::to_string(target.count), std::to_string(target.width), std::to_string(target.height), target.folder,
            target.id};
}

// A strip reply's fields into result.
void ReadStripReply(const std::vector<std::string>& f, StripResult& result)
{
    // The size is tested first because f[0] to f[3] are read from here on. The asked and present
    // flags stay as the caller set them.
    if (f.size() < 4 || f[0] != "strip")
    {
        result.status = Status::Failed;
        result.message = "unexpected reply from the media worker";
        return;
    }
    result.status = StatusFromWord(f[1]);
    result.message = f[2];
    result.written = ParseNumbers(f[3]);
}
}

WorkerClient::WorkerClient(Options options) : m_options(std::move(options))
{
}

WorkerClient::~WorkerClient()
{
    Shutdown();
}

long WorkerClient::Pid() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pid;
}

long WorkerClient::ResidentKiB() const
{
    // Pid takes the lock and drops it again, so the file is read without holding it. A process
    // that has gone by then shows up as a failed open and gives -1.
    const long pid = Pid();
    if (pid <= 0)
        return -1;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/statm", pid);
    FILE* f = std::fopen(path, "r");
    if (!f)
        return -1;
    long size = 0, resident = 0;
    const int n = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    if (n != 2)
        return -1;
    // The second number in statm counts pages: with pages of 4096 bytes, 1000 resident pages give
    // 1000 x 4 = 4000 KiB.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

bool WorkerClient::EnsureStarted()
{
    if (m_fd >= 0)
    {
        // A worker speaks only when asked: anything to read now means it
        // ended while it waited (killed, or a Stop between runs). It is
        // replaced, not blamed on the next file.
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 0) == 0)
            return true;
        Reap(true);
    }
    m_startFailure.clear();
    int sv[2];
    // Close-on-exec keeps both ends out of other child processes. A stray copy of the worker's end
    // would hold the connection open after the worker died, and ReadLine would not see the end of
    // file.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
    {
        m_startFailure = std::strerror(errno);
        return false;
    }
    std::vector<std::string> words = {m_options.program, "--parent", std::to_string(::getpid())};
    if (m_options.memoryMiB > 0)
    {
        words.push_back("--memory");
        words.push_back(std::to_string(m_options.memoryMiB));
    }
    std::vector<char*> argv;
    // argv points into the strings of words, so words must not grow or change between here and the
    // spawn.
    for (std::string& w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // One socket end serves as both standard input and standard output. The copies made by dup2 do
    // not carry close-on-exec, so they outlive the exec while the original is closed by it.
    posix_spawn_file_actions_adddup2(&actions, sv[1], 0);
    posix_spawn_file_actions_adddup2(&actions, sv[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A child inherits the signal mask and any ignored signals. Pool threads block every signal,
    // so without an empty mask and these defaults the worker would start deaf to SIGTERM and the
    // like.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGCHLD})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, which is why the message below is built from
    // err and not from errno.
    const int err = ::posix_spawn(&pid, m_options.program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(sv[1]);
    if (err != 0)
    {
        ::close(sv[0]);
        m_startFailure = "cannot start " + m_options.program + ": " + std::strerror(err);
        return false;
    }
    {
        // The id is published before the ready line is awaited, so Interrupt can also end a worker
        // that is still starting.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pid = pid;
    }
    m_fd = sv[0];
    m_in.clear();
    // Counted before the handshake, so a process that starts but never gets ready is included.
    ++m_starts;
    std::string line;
    std::vector<std::string> f;
    // The order of these tests matters: f is filled by SplitFields and indexed only once its size
    // is known. The first line has to be "ready" with exactly our protocol version; anything else
    // ends the process.
    if (ReadLine(m_options.startLimitMs, line) != Status::Ok || !SplitFields(line, f) || f.size() != 2 ||
        f[0] != "ready" || f[1] != std::to_string(kProtocolVersion))
    {
        m_startFailure = m_options.program + " did not start as a media worker";
        Reap(true);
        return false;
    }
    return true;
}

// Closes the socket, collects the process and leaves the client as if none had been started.
// Without kill it waits for as long as the process takes to exit, so pass false only for a worker
// known to be ending. With no process left it does nothing more, so a second call is harmless.
void WorkerClient::Reap(bool kill)
{
    if (m_fd >= 0)
    {
        ::close(m_fd);
        m_fd = -1;
    }
    m_in.clear();
    // Held across the kill and the wait: once waitpid has collected the process, the system may
    // give its id to another one, and Interrupt must not signal that. Interrupt sees either the
    // live id or 0.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pid <= 0)
        return;
    if (kill)
        ::kill(static_cast<pid_t>(m_pid), SIGKILL);
    int status = 0;
    while (::waitpid(static_cast<pid_t>(m_pid), &status, 0) < 0 && errno == EINTR)
    {
    }
    // Kept for EndAfterFailure, which reads the cause of death from it.
    m_exitStatus = status;
    m_pid = 0;
}

bool WorkerClient::Send(const std::string& line)
{
    const std::string bytes = line + "\n";
    size_t done = 0;
    while (done < bytes.size())
    {
        // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a dead worker
        // show up as an error here rather than as a SIGPIPE that could end the whole program.
        const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A limit of 0 or less means no deadline. Crashed stands for a closed or failing socket, Failed
// for an overlong line; the process itself is not touched here, that is left to the caller.
Status WorkerClient::ReadLine(long limitMs, std::string& line)
{
    const Clock::time_point until =
        limitMs > 0 ? Clock::now() + std::chrono::milliseconds(limitMs) : Clock::time_point::max();
    while (true)
    {
        // The buffer is searched before the socket is waited on, because one read can bring two
        // lines: a strip reply that came along with its probe reply stays in m_in for the next
        // call.
        const size_t nl = m_in.find('\n');
        if (nl != std::string::npos)
        {
            line = m_in.substr(0, nl);
            m_in.erase(0, nl + 1);
            return Status::Ok;
        }
        // Only a line still without its end gets here, so this bounds how much a worker can make
        // the client store.
        if (m_in.size() > kMaxReplyLine)
            return Status::Failed;
        int wait = -1;
        if (until != Clock::time_point::max())
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0)
                return Status::TimedOut;
            // The remaining time was cut down to whole milliseconds, so one is added to keep poll
            // from waking just before the deadline. Waits are capped at a minute: with 150000 ms
            // left, poll returns after 60000 and the loop works out the rest anew.
            wait = static_cast<int>(std::min<long long>(left + 1, 60000));
        }
        pollfd p{m_fd, POLLIN, 0};
        const int r = ::poll(&p, 1, wait);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return Status::Crashed;
        if (r == 0)
            continue; // the loop looks at the time
        char chunk[65536];
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return Status::Crashed;
        m_in.append(chunk, static_cast<size_t>(n));
    }
}

Status WorkerClient::EndAfterFailure(Status what)
{
    // A worker that did not answer as it should is ended in every case.
    Reap(true);
    // Tested first, since a worker killed by Interrupt looks just like one that crashed.
    if (m_interrupted)
        return Status::Stopped;
    if (what == Status::TimedOut)
        return Status::TimedOut;
    // A worker that had already exited keeps its own status despite the SIGKILL sent by Reap, so
    // running out of memory can still be told from a crash.
    if (WIFEXITED(m_exitStatus) && WEXITSTATUS(m_exitStatus) == kOutOfMemoryExit)
        return Status::OutOfMemory;
    return what == Status::Failed ? Status::Failed : Status::Crashed;
}

ProbeResult WorkerClient::Probe(const std::string& path, long limitMs, const StripTarget* strip, long stripLimitMs)
{
    ProbeResult result;
    if (path.empty() || path.size() > kMaxPath || (strip && !StripFieldsOk(path, *strip)))
    {
        result.status = Status::BadRequest;
        result.message = "path, folder, id or count out of bounds";
        return result;
    }
    // An interrupt before the worker's id was known did not reach it: looked at again.
    if (m_interrupted || !EnsureStarted() || m_interrupted)
    {
        result.status = m_interrupted ? Status::Stopped : Status::Unavailable;
        result.message = m_interrupted ? std::string() : m_startFailure;
        return result;
    }
    std::vector<std::string> fields = {"probe", std::to_string(limitMs), path};
    if (strip)
    {
        fields.push_back(std::to_string(stripLimitMs));
        for (const std::string& f : StripFields(*strip))
            fields.push_back(f);
    }
    std::string line;
    // A failed send means the worker has gone, so it counts as a crash and its exit status decides
    // the rest.
    Status got = Send(JoinFields(fields)) ? ReadLine(limitMs, line) : Status::Crashed;
    std::vector<std::string> f;
    if (got == Status::Ok && (!SplitFields(line, f) || f.size() != 7 || f[0] != "probe"))
        got = Status::Failed;
    if (got != Status::Ok)
    {
        result.status = EndAfterFailure(got);
        result.message = got == Status::Failed ? "unexpected reply from the media worker" : "";
        return result;
    }
    result.status = StatusFromWord(f[1]);
    result.message = f[2];
    if (!ToLongLong(f[3], result.lengthUs))
        result.lengthUs = -1;
    result.container = f[4];
    result.report = f[5];
    // This refers into f, which the "cut" branch fills again with the strip reply, so it must not
    // be used after that.
    const std::string& stripWord = f[6];
    result.strip.asked = strip != nullptr;
    if (stripWord == "present")
        result.strip.present = true;
    else if (stripWord == "novideo")
        result.strip.status = Status::NoVideo;
    else if (stripWord == "cut")
    {
        // The second reply has a time limit of its own. If it fails, only the strip is marked as
        // failed and the probe's results above stay valid.
        got = ReadLine(stripLimitMs, line);
        if (got == Status::Ok && !SplitFields(line, f))
            got = Status::Failed;
        if (got != Status::Ok)
            result.strip.status = EndAfterFailure(got);
        else
            ReadStripReply(f, result.strip);
    }
    else if (strip)
        result.strip.status = result.status; // the probe failed: no strip either
    // If the strip failed above, the worker is already reaped: Reap then finds nothing to do, and
    // ResidentKiB gives -1, which is under any limit.
    if (result.status == Status::OutOfMemory || result.strip.status == Status::OutOfMemory)
        Reap(false); // it ends by itself after such a reply
    else if (m_options.residentLimitMiB > 0 && ResidentKiB() > m_options.residentLimitMiB * 1024)
        Shutdown();
    return result;
}

StripResult WorkerClient::Strip(const std::string& path, long duration, const StripTarget& target, long limitMs)
{
    StripResult result;
    result.asked = true;
    if (!StripFieldsOk(path, target))
    {
        result.status = Status::BadRequest;
        result.message = "path, folder, id or count out of bounds";
        return result;
    }
    // An interrupt before the worker's id was known did not reach it: looked at again.
    if (m_interrupted || !EnsureStarted() || m_interrupted)
    {
        result.status = m_interrupted ? Status::Stopped : Status::Unavailable;
        result.message = m_interrupted ? std::string() : m_startFailure;
        return result;
    }
    std::vector<std::string> fields = {"strip", std::to_string(limitMs), path, std::to_string(duration)};
    for (const std::string& f : StripFields(target))
        fields.push_back(f);
    std::string line;
    Status got = Send(JoinFields(fields)) ? ReadLine(limitMs, line) : Status::Crashed;
    std::vector<std::string> f;
    if (got == Status::Ok && !SplitFields(line, f))
        got = Status::Failed;
    if (got != Status::Ok)
    {
        result.status = EndAfterFailure(got);
        return result;
    }
    ReadStripReply(f, result);
    if (result.status == Status::OutOfMemory)
        Reap(false);
    else if (m_options.residentLimitMiB > 0 && ResidentKiB() > m_options.residentLimitMiB * 1024)
        Shutdown();
    return result;
}

void WorkerClient::Interrupt()
{
    // Set before the kill, so that the calling thread, woken by the closed socket, finds the flag
    // in EndAfterFailure. The process is only signalled here; the calling thread collects it.
    m_interrupted = true;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pid > 0)
        ::kill(static_cast<pid_t>(m_pid), SIGKILL);
}

void WorkerClient::Shutdown()
{
    if (m_fd < 0)
    {
        Reap(true);
        return;
    }
    // Asked to quit, it ends at once between requests; one that does not is killed.
    bool ended = false;
    if (Send("quit"))
    {
        pollfd p{m_fd, POLLIN, 0};
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(500);
        // Waits in steps of 50 ms for the end of file that shows the worker has closed its side;
        // whatever it still sends is read and thrown away.
        while (!ended && Clock::now() < until)
        {
            if (::poll(&p, 1, 50) > 0)
            {
                char chunk[4096];
                const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
                ended = n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
            }
        }
    }
    // After an end of file the exit is simply awaited; otherwise the process is killed first.
    Reap(!ended);
}

// ---- Pool -------------------------------------------------------------------

WorkerPool::WorkerPool(const WorkerClient::Options& options, int slots)
{
    slots = std::max(1, slots);
    m_warm.assign(static_cast<size_t>(slots), false);
    // All clients exist before the first thread starts, because Run looks its client up in
    // m_clients without a lock.
    for (int i = 0; i < slots; ++i)
        m_clients.push_back(std::make_unique<WorkerClient>(options));
    for (int i = 0; i < slots; ++i)
        m_threads.emplace_back([this, i] { Run(static_cast<size_t>(i)); });
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock, so that a thread which has just tested its wait condition cannot
        // miss the wake-up that follows.
        m_quit = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    // Ends the jobs that are running; their clients stay interrupted, so further requests from
    // them return at once and the joins below need not wait for whole files.
    for (auto& c : m_clients)
        c->Interrupt();
    for (std::thread& t : m_threads)
        t.join();
}

void WorkerPool::Submit(Job job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void WorkerPool::Interrupt()
{
    for (auto& c : m_clients)
        c->Interrupt();
}

void WorkerPool::Resume()
{
    for (auto& c : m_clients)
        c->Resume();
}

void WorkerPool::Warm()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_warm.assign(m_warm.size(), true);
    }
    // Every slot has a flag of its own, so all threads must wake, unlike in Submit, where one
    // thread is enough for one job.
    m_wake.notify_all();
}

std::vector<long> WorkerPool::Pids() const
{
    std::vector<long> pids;
    for (const auto& c : m_clients)
        if (const long pid = c->Pid())
            pids.push_back(pid);
    return pids;
}

void WorkerPool::Run(size_t slot)
{
    // Signals are the main thread's business (a toolkit waiting for its own
    // children learns of their end through SIGCHLD, a command line of Ctrl+C).
    sigset_t all;
    sigfillset(&all);
    // Workers spawned from this thread would inherit the full block, which EnsureStarted undoes
    // for them.
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    WorkerClient& client = *m_clients[slot];
    while (true)
    {
        Job job;
        bool warm = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this, slot] { return m_quit || !m_queue.empty() || m_warm[slot]; });
            if (m_quit)
                break;
            // The worker is started by this thread: it ends with it.
            warm = m_warm[slot];
            m_warm[slot] = false;
            // Warming goes first and leaves the queue alone; the next round picks up a waiting
            // job. Without the flag, the wait can only have ended because the queue holds
            // something, so front is valid.
            if (!warm)
            {
                job = std::move(m_queue.front());
                m_queue.pop_front();
            }
        }
        // Runs outside the lock, so that other slots can take jobs and Submit does not block
        // meanwhile.
        if (warm)
            client.Start();
        else
            job(client);
    }
    // The worker was started by this thread and must end before it.
    client.Shutdown();
}
}
