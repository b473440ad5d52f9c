#pragma once

#include "WorkerProtocol.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mediaworker
{
// One media worker process and the requests sent to it, one at a time. The
// calls block until the reply comes or the time limit has passed. A worker
// that crashes, hangs past the limit or runs out of memory is ended; only
// that request fails, and the next one starts a fresh worker.
//
// The worker ends with the thread that started it (it is started on the
// first request, by the calling thread): keep the calling thread alive as
// long as the client.
class WorkerClient
{
public:
    struct Options
    {
        std::string program;          // the worker's executable
        long memoryMiB = 2048;        // its address-space limit (0: none)
        long residentLimitMiB = 512;  // a worker larger than this after a request is replaced (0: never)
        long startLimitMs = 10000;    // how long it may take to say it is ready
    };

    explicit WorkerClient(Options options);
    ~WorkerClient();
    WorkerClient(const WorkerClient&) = delete;
    WorkerClient& operator=(const WorkerClient&) = delete;

    // Probes path. With strip, the worker also cuts the strip when the set
    // is not whole (result.strip; asked is set then).
    ProbeResult Probe(const std::string& path, long limitMs, const StripTarget* strip = nullptr,
                      long stripLimitMs = 0);
    // Cuts the strip of path; duration in whole seconds, -1 for the file's own.
    StripResult Strip(const std::string& path, long duration, const StripTarget& target, long limitMs);

    // From any thread: ends the request running now and the worker with it;
    // it and every request after it say Stopped until Resume.
    void Interrupt();
    void Resume() { m_interrupted = false; }
    // Starts the worker now, so that the first request finds it ready. True
    // when one runs.
    bool Start() { return !m_interrupted && EnsureStarted(); }
    // Ends the worker (politely, then not); the next request starts another.
    void Shutdown();

    // The worker's process id, 0 while none runs.
    long Pid() const;
    // Its resident size in KiB, -1 when none runs.
    long ResidentKiB() const;
    // How many workers were started for this client.
    int Starts() const { return m_starts; }
    // Why the last start failed, empty when it did not.
    const std::string& StartFailure() const { return m_startFailure; }

private:
    bool EnsureStarted();
    bool Send(const std::string& line);
    // One reply line; the status says why there is none.
    Status ReadLine(long limitMs, std::string& line);
    // Ends the worker after a failed request and says what happened to it.
    Status EndAfterFailure(Status what);
    void Reap(bool kill);

    Options m_options;
    mutable std::mutex m_mutex; // guards m_pid against signalling a reaped id
    long m_pid = 0;
    int m_fd = -1;
    std::string m_in;
    std::atomic<bool> m_interrupted{false};
    int m_starts = 0;
    std::string m_startFailure;
    int m_exitStatus = 0;
};

// Workers on threads of their own, one per job slot: a job handed to
// Submit runs on the first free slot with that slot's client.
class WorkerPool
{
public:
    using Job = std::function<void(WorkerClient& client)>;

    WorkerPool(const WorkerClient::Options& options, int slots);
    // Interrupts what runs, drops what waits, ends the workers.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void Submit(Job job);
    // Interrupts every client: what runs and what is still to run says Stopped.
    void Interrupt();
    // After Interrupt: what is submitted from now on runs again.
    void Resume();
    // Each slot starts its worker now rather than at its first job.
    void Warm();
    int Slots() const { return static_cast<int>(m_threads.size()); }
    // Process ids of the workers running now.
    std::vector<long> Pids() const;

private:
    void Run(size_t slot);

    std::vector<std::unique_ptr<WorkerClient>> m_clients;
    std::vector<std::thread> m_threads;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    std::vector<bool> m_warm; // by slot: start the worker before any job
    bool m_quit = false;
};
}
