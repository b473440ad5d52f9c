// Files that crash, stall or swell a decoder, and workers that die: only the
// file a worker was on fails, and the next one is read by a fresh worker.
#include "WorkerClips.h"

#include "TestSupport.h"
#include "WorkerClient.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <chrono>
#include <cstring>
#include <future>
#include <random>
#include <thread>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mediaworker;
using workertest::Bytes;
using workertest::Clip;

namespace
{
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

StripTarget Target(const wxString& folder, int count = 5)
{
    StripTarget target;
    target.count = count;
    target.width = 160;
    target.height = 120;
    target.folder = Bytes(folder);
    target.id = "feed";
    return target;
}

std::string Head(const wxString& path, double part)
{
    const std::string bytes = testsupport::ReadFile(path);
    return bytes.substr(0, static_cast<size_t>(bytes.size() * part));
}

// The 8-byte float of the first Matroska Duration element (ID 0x4489) set to `value`.
bool PatchMatroskaDuration(const wxString& path, double value)
{
    std::string bytes = testsupport::ReadFile(path);
    const size_t at = bytes.find("\x44\x89\x88");
    if (at == std::string::npos)
        return false;
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i)
        bytes[at + 3 + i] = static_cast<char>((bits >> (56 - 8 * i)) & 0xFF);
    return testsupport::WriteFile(path, bytes);
}

// What the client may say of a hostile file: anything but a hang or a lie.
bool Acceptable(Status s)
{
    return s != Status::Stopped && s != Status::Unavailable && s != Status::BadRequest;
}

// A good clip read right after: the worker (or its successor) goes on.
void ExpectGoesOn(WorkerClient& client)
{
    const ProbeResult r = client.Probe(Bytes(Clip("plain.avi")), 20000);
    EXPECT_EQ(r.status, Status::Ok) << r.message;
    EXPECT_NE(r.report.find("Video: mpeg4"), std::string::npos);
}
}

TEST(WorkerHostile, BadFilesFailAloneWithinTheirTimeLimit)
{
    const wxString work = testsupport::MakeTempFolder("hostile");
    const wxString good = Clip("h264.mp4");
    std::mt19937 random(25);
    std::string noise(256 * 1024, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());

    ASSERT_TRUE(testsupport::WriteFile(work + "/truncated.mp4", Head(good, 0.5)));
    // The index at the front, half the frames gone.
    const wxString fast = work + "/fast start.mp4";
    ASSERT_EQ(testsupport::Run(testsupport::Argv({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", good, "-c",
                                                  "copy", "-movflags", "+faststart", fast})),
              0);
    ASSERT_TRUE(testsupport::WriteFile(work + "/truncated fast start.mp4", Head(fast, 0.4)));
    ASSERT_TRUE(testsupport::WriteFile(work + "/random.avi", noise));
    ASSERT_TRUE(testsupport::WriteFile(work + "/random after header.mkv",
                                       Head(Clip("two tracks.mkv"), 0.1) + noise));
    // A frame of 16,000 x 16,000 that is not there.
    ASSERT_TRUE(testsupport::WriteFile(work + "/absurd.y4m",
                                       "YUV4MPEG2 W16000 H16000 F25:1 Ip A1:1 C420jpeg\nFRAME\n" + noise));
    // A header that says the movie lasts thirty thousand years.
    ASSERT_TRUE(wxCopyFile(Clip("two tracks.mkv"), work + "/huge duration.mkv"));
    ASSERT_TRUE(PatchMatroskaDuration(work + "/huge duration.mkv", 1e15));
    // A playlist naming a pipe that nobody writes to: opening it blocks.
    ASSERT_EQ(mkfifo((work + "/fifo.mkv").fn_str(), 0600), 0);
    ASSERT_TRUE(testsupport::WriteFile(work + "/playlist.mkv", "ffconcat version 1.0\nfile fifo.mkv\n"));

    WorkerClient client(workertest::WorkerOptions());
    const wxString out = testsupport::MakeTempFolder("out");
    const long limitMs = 3000;
    for (const char* name : {"truncated.mp4", "truncated fast start.mp4", "random.avi", "random after header.mkv",
                             "absurd.y4m", "huge duration.mkv", "playlist.mkv"})
    {
        SCOPED_TRACE(name);
        const std::string path = Bytes(work + "/" + name);
        const StripTarget target = Target(out);
        Clock::time_point t0 = Clock::now();
        const ProbeResult p = client.Probe(path, limitMs, &target, limitMs);
        EXPECT_TRUE(Acceptable(p.status)) << StatusWord(p.status);
        EXPECT_TRUE(Acceptable(p.strip.status)) << StatusWord(p.strip.status);
        t0 = Clock::now();
        const StripResult s = client.Strip(path, 60, target, limitMs);
        EXPECT_TRUE(Acceptable(s.status)) << StatusWord(s.status);
        // The limit holds (with room for a slow machine), and the next file is read.
        EXPECT_LT(Since(t0), limitMs / 1000.0 + 3.0);
        ExpectGoesOn(client);
    }
    // The playlist is the one that needed its worker ended.
    const ProbeResult p = client.Probe(Bytes(work + "/playlist.mkv"), 1000);
    EXPECT_EQ(p.status, Status::TimedOut);
    ExpectGoesOn(client);
}

TEST(WorkerHostile, AVanishedFileFailsAloneAndTheNextIsRead)
{
    const wxString path = testsupport::MakeTempFolder("gone") + "/gone.avi";
    ASSERT_TRUE(wxCopyFile(Clip("plain.avi"), path));
    WorkerClient client(workertest::WorkerOptions());
    ExpectGoesOn(client);
    ASSERT_TRUE(wxRemoveFile(path));
    const ProbeResult r = client.Probe(Bytes(path), 5000);
    EXPECT_EQ(r.status, Status::Unreadable);
    ExpectGoesOn(client);
    EXPECT_EQ(client.Starts(), 1);
}

TEST(WorkerHostile, AKilledWorkerFailsOnlyItsFileAndIsStartedAgain)
{
    // The worker is killed while it waits on a pipe nobody writes to.
    const wxString work = testsupport::MakeTempFolder("killed");
    ASSERT_EQ(mkfifo((work + "/fifo.mkv").fn_str(), 0600), 0);
    ASSERT_TRUE(testsupport::WriteFile(work + "/playlist.mkv", "ffconcat version 1.0\nfile fifo.mkv\n"));
    WorkerClient client(workertest::WorkerOptions());
    ExpectGoesOn(client);
    const long first = client.Pid();
    ASSERT_GT(first, 0);
    std::thread killer([first] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(static_cast<pid_t>(first), SIGKILL);
    });
    const ProbeResult r = client.Probe(Bytes(work + "/playlist.mkv"), 60000);
    killer.join();
    EXPECT_EQ(r.status, Status::Crashed);
    ExpectGoesOn(client);
    EXPECT_NE(client.Pid(), first);
    EXPECT_EQ(client.Starts(), 2);

    // Killed while it waits between files: the next file is not blamed.
    const long second = client.Pid();
    kill(static_cast<pid_t>(second), SIGKILL);
    while (testsupport::PidAlive(second))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ExpectGoesOn(client);
    EXPECT_EQ(client.Starts(), 3);
}

TEST(WorkerHostile, InterruptEndsTheRequestAsStopped)
{
    const wxString work = testsupport::MakeTempFolder("stop");
    ASSERT_EQ(mkfifo((work + "/fifo.mkv").fn_str(), 0600), 0);
    ASSERT_TRUE(testsupport::WriteFile(work + "/playlist.mkv", "ffconcat version 1.0\nfile fifo.mkv\n"));
    WorkerPool pool(workertest::WorkerOptions(), 2);
    std::promise<ProbeResult> done;
    pool.Submit([&](WorkerClient& c) { done.set_value(c.Probe(Bytes(work + "/playlist.mkv"), 60000)); });
    const Clock::time_point t0 = Clock::now();
    while (pool.Pids().empty() && Since(t0) < 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pool.Interrupt();
    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(future.get().status, Status::Stopped);
    // What comes after is stopped too, without a worker. The clip is made
    // here: a child run from a pool thread, whose signals are blocked, is
    // never seen to end.
    const std::string plain = Bytes(Clip("plain.avi"));
    std::promise<ProbeResult> after;
    pool.Submit([&](WorkerClient& c) { after.set_value(c.Probe(plain, 20000)); });
    EXPECT_EQ(after.get_future().get().status, Status::Stopped);
    EXPECT_TRUE(pool.Pids().empty());

    // Resumed (a pool kept for the next run), both slots read again.
    pool.Resume();
    std::promise<ProbeResult> again[2];
    for (std::promise<ProbeResult>& p : again)
        pool.Submit([&](WorkerClient& c) { p.set_value(c.Probe(plain, 20000)); });
    for (std::promise<ProbeResult>& p : again)
        EXPECT_EQ(p.get_future().get().status, Status::Ok);
}

TEST(WorkerHostile, AWorkerPastItsMemoryLimitFailsItsFileAndIsReplaced)
{
    // 8,000 x 8,000 pixels need about 200 MiB more than the worker may take.
    const wxString big = testsupport::MakeTempFolder("big") + "/big.png";
    ASSERT_EQ(testsupport::Run(testsupport::Argv({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                                  "-i", "color=c=red:s=8000x8000", "-frames:v", "1", big})),
              0);
    WorkerClient::Options options = workertest::WorkerOptions();
    options.memoryMiB = 320;
    WorkerClient client(options);
    ExpectGoesOn(client);
    const StripResult r = client.Strip(Bytes(big), 0, Target(testsupport::MakeTempFolder("out")), 20000);
    EXPECT_EQ(r.status, Status::OutOfMemory) << r.message;
    EXPECT_EQ(client.Pid(), 0); // it ended after saying so
    ExpectGoesOn(client);
    EXPECT_EQ(client.Starts(), 2);
}

TEST(WorkerHostile, AWorkerDiesWithItsParent)
{
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    const pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0)
    {
        // The parent-to-be starts a worker and ends without a word to it.
        close(pipefd[0]);
        auto* client = new WorkerClient(workertest::WorkerOptions());
        client->Probe(Bytes(Clip("plain.avi")), 20000);
        const long pid = client->Pid();
        if (write(pipefd[1], &pid, sizeof pid) != sizeof pid)
            _exit(1);
        _exit(0);
    }
    close(pipefd[1]);
    long worker = 0;
    ASSERT_EQ(read(pipefd[0], &worker, sizeof worker), static_cast<ssize_t>(sizeof worker));
    close(pipefd[0]);
    waitpid(parent, nullptr, 0);
    ASSERT_GT(worker, 0);
    const Clock::time_point t0 = Clock::now();
    while (testsupport::PidAlive(worker) && Since(t0) < 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(testsupport::PidAlive(worker));
}

TEST(WorkerHostile, AMissingWorkerProgramIsUnavailable)
{
    WorkerClient::Options options = workertest::WorkerOptions();
    options.program = Bytes(testsupport::MakeTempFolder("none") + "/MediaWorker");
    WorkerClient client(options);
    EXPECT_EQ(client.Probe(Bytes(Clip("plain.avi")), 5000).status, Status::Unavailable);
    EXPECT_FALSE(client.StartFailure().empty());
    // A program that is no worker (it never says it is ready) is as good as missing.
    options.program = "/bin/cat";
    options.startLimitMs = 500;
    WorkerClient cat(options);
    EXPECT_EQ(cat.Probe(Bytes(Clip("plain.avi")), 5000).status, Status::Unavailable);
    EXPECT_EQ(cat.Pid(), 0);
}
