#include "CreateThumbProcess.h"
#include "MediaTestUtil.h"
#include "SyncExecute.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

#include <pthread.h>

// The same cases run under the console loop and, in test_media_gui, under the GUI loop.
#ifdef RS_GUI_LOOP
#define SUITE(name) name##UnderGui
#else
// The suffix keeps the two runs apart by name: SyncExecute here, SyncExecuteUnderGui in the GUI
// build.
#define SUITE(name) name
#endif

using mediatest::RunLoopUntil;
using mediatest::WriteScript;

namespace
{
using testsupport::Argv;

// Stands in for the main window: records end-of-process events.
struct EndRecorder : wxEvtHandler
{
    struct End
    {
        int pid;
        int status;
        int id;
        // The list's own count taken inside the handler, which shows whether the child was removed
        // before its event was handled; also 0 when no list is set.
        size_t runningWhenSeen;
    };
    std::vector<End> ends;
    ThumbProcessList* list = nullptr;
    EndRecorder()
    {
        Bind(wxEVT_END_PROCESS, [this](wxProcessEvent& e) {
            ends.push_back({e.GetPid(), e.GetExitCode(), e.GetId(), list ? list->Count() : 0});
        });
    }
};
}

TEST(SUITE(SyncExecute), CapturesBothStreamsWhateverTheStatus)
{
    const wxString dir = testsupport::MakeTempFolder();
    const wxString script =
        WriteScript(dir + "/two-errors.sh", "echo out1\nprintf 'err one\\r\\nerr two\\n' >&2\nexit 1\n");
    // The old text shows that the call replaces both outputs and does not append to them.
    wxString out = "stale", err = "stale";
    EXPECT_EQ(SyncExecute(Argv({script}), out, err, true), 1);
    // The script ends the first line with CR LF; the capture hands on a bare line feed.
    EXPECT_EQ(err, "err one\nerr two\n");
    EXPECT_EQ(out, "out1\n");
}

TEST(SUITE(SyncExecute), ArgumentsArriveIntact)
{
    const wxString dir = testsupport::MakeTempFolder();
    // Prints one bracketed line per argument, so an argument that was split, joined or expanded on
    // the way changes the output.
    const wxString script = WriteScript(dir + "/args.sh", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
    const wxString tricky[] = {"a b", "\"q\"", "it's", "-dash", "$HOME", "`id`", "; rm -rf x", L"\u65e5\u672c"};
    wxArrayString argv = Argv({script});
    for (const wxString& t : tricky)
        argv.Add(t);
    wxString out, err;
    ASSERT_EQ(SyncExecute(argv, out, err, true), 0);
    wxString expected;
    for (const wxString& t : tricky)
        expected += "[" + t + "]\n";
    EXPECT_EQ(out, expected);
}

TEST(SUITE(SyncExecute), ProgramThatCannotStart)
{
    wxString out = "x", err = "y";
    EXPECT_EQ(SyncExecute(Argv({"/nonexistent/ffmpeg", "-i", "a"}), out, err, true), -1);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(err.empty());
    // Without capture the result is a pid, so a failed start is 0. With capture it is an exit
    // status, where 0 means success, hence the -1 above.
    EXPECT_EQ(SyncExecute(Argv({"no-such-program-here"}), out, err, false), 0);
    EXPECT_EQ(SyncExecute(wxArrayString(), out, err, true), -1);
}

TEST(SUITE(SyncExecute), LargeOutputDoesNotBlock)
{
    const wxString dir = testsupport::MakeTempFolder();
    // Far more than a pipe holds, on both streams, stderr first.
    const wxString script = WriteScript(
        dir + "/chatty.sh", "i=0; while [ $i -lt 20000 ]; do echo \"error line $i\" >&2; echo \"out line $i\"; "
                            "i=$((i+1)); done\n");
    // Each stream carries about 300 KB against the 64 KB of a default Linux pipe, so reading one
    // stream to its end before the other would leave the child stuck in a write.
    wxString out, err;
    EXPECT_EQ(SyncExecute(Argv({script}), out, err, true), 0);
    EXPECT_EQ(out.Freq('\n'), 20000u);
    EXPECT_EQ(err.Freq('\n'), 20000u);
    EXPECT_TRUE(err.EndsWith("error line 19999\n"));
}

TEST(SUITE(SyncExecute), WaitKeepsDispatchingEvents)
{
    // The child only succeeds when a timer of ours fires while we wait for it.
    const wxString dir = testsupport::MakeTempFolder();
    const wxString go = dir + "/go";
    // The script gives up with status 7 after 500 sleeps of 0.02 s, about 10 s, so a wait that
    // dispatches nothing fails the test instead of hanging it.
    const wxString script = WriteScript(
        dir + "/needs-timer.sh", "i=0; while [ ! -e \"$1\" ]; do i=$((i+1)); [ $i -gt 500 ] && exit 7; sleep 0.02; done\n");
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { testsupport::WriteFile(go, ""); });
    timer.Start(20);
    wxString out, err;
    EXPECT_EQ(SyncExecute(Argv({script, go}), out, err, true), 0);
    timer.Stop();
}

TEST(SUITE(SyncExecute), WithoutCaptureStartsAndReturnsAtOnce)
{
    // The child waits for a file that is only made after the call returned.
    const wxString dir = testsupport::MakeTempFolder();
    const wxString go = dir + "/go";
    const wxString marker = dir + "/done";
    const wxString script =
        WriteScript(dir + "/late.sh", "while [ ! -e \"$1\" ]; do sleep 0.02; done; echo x > \"$2\"\n");
    wxString out = "x", err = "y";
    const int pid = SyncExecute(Argv({script, go, marker}), out, err, false);
    EXPECT_GT(pid, 0);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(err.empty());
    testsupport::WriteFile(go, "");
    // The marker shows that the child went on by itself after the call had returned.
    EXPECT_TRUE(RunLoopUntil([&] { return wxFileExists(marker); }, 10000));
}

TEST(SUITE(ThumbProcessList), EndReachesHandlerAfterTheListForgotTheChild)
{
    const wxString dir = testsupport::MakeTempFolder();
    const wxString script = WriteScript(dir + "/quick.sh", "echo working\necho warn >&2\nexit 3\n");
    EndRecorder rec;
    ThumbProcessList list(&rec);
    rec.list = &list;
    std::vector<bool> changes;
    list.SetRunningChangedCallback([&](bool r) { changes.push_back(r); });

    wxString command;
    const long pid = list.Start(Argv({script, "a b"}), &command);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(list.LastPid(), pid);
    EXPECT_TRUE(list.IsRunning(pid));
    // Only the argument with a space is quoted in the display line.
    EXPECT_EQ(command, script + " \"a b\"");
    ASSERT_TRUE(RunLoopUntil([&] { return !rec.ends.empty(); }, 10000, [&] { list.DrainAll(); }));
    ASSERT_EQ(rec.ends.size(), 1u);
    EXPECT_EQ(rec.ends[0].pid, pid);
    EXPECT_EQ(rec.ends[0].status, 3);
    EXPECT_EQ(rec.ends[0].id, wxID_ANY);
    // The child is off the list before the handler runs, so a handler can ask the list whether
    // work is left and gets 0 after the last child.
    EXPECT_EQ(rec.ends[0].runningWhenSeen, 0u);
    EXPECT_FALSE(list.Running());
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST(SUITE(ThumbProcessList), TimerStateFollowsFirstStartAndLastEnd)
{
    const wxString dir = testsupport::MakeTempFolder();
    // A go-file for each child lets the test end the first while the second still runs.
    const wxString go1 = dir + "/go1";
    const wxString go2 = dir + "/go2";
    // Each child runs until its go-file appears.
    const wxString script = WriteScript(dir + "/wait.sh", "while [ ! -e \"$1\" ]; do sleep 0.02; done\n");
    EndRecorder rec;
    ThumbProcessList list(&rec);
    std::vector<bool> changes;
    list.SetRunningChangedCallback([&](bool r) { changes.push_back(r); });

    const long p1 = list.Start(Argv({script, go1}));
    const long p2 = list.Start(Argv({script, go2}));
    ASSERT_GT(p1, 0);
    ASSERT_GT(p2, 0);
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(changes, (std::vector<bool>{true})); // the second start does not restart the timer

    testsupport::WriteFile(go1, "");
    ASSERT_TRUE(RunLoopUntil([&] { return rec.ends.size() == 1; }, 10000, [&] { list.DrainAll(); }));
    EXPECT_EQ(rec.ends[0].pid, p1);
    EXPECT_EQ(changes, (std::vector<bool>{true})); // still running for the second
    EXPECT_TRUE(list.Running());

    testsupport::WriteFile(go2, "");
    ASSERT_TRUE(RunLoopUntil([&] { return rec.ends.size() == 2; }, 10000, [&] { list.DrainAll(); }));
    // The callback fires only when the count leaves 0 or returns to it: two starts and two ends
    // give one true and one false.
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST(SUITE(ThumbProcessList), ChattyChildIsDrainedAndEnds)
{
    const wxString dir = testsupport::MakeTempFolder();
    const wxString marker = dir + "/finished";
    // 2 MB on each stream, partial last lines, then a marker: it only gets
    // there when the pipes are drained while it runs.
    const wxString script = WriteScript(dir + "/chatty.sh",
                                        "head -c 2000000 /dev/zero | tr '\\0' 'x'\n"
                                        "head -c 2000000 /dev/zero | tr '\\0' 'y' >&2\n"
                                        "printf 'no line end' ; touch \"$1\"\n");
    EndRecorder rec;
    ThumbProcessList list(&rec);
    ASSERT_GT(list.Start(Argv({script, marker})), 0);
    EXPECT_TRUE(RunLoopUntil([&] { return !rec.ends.empty(); }, 20000, [&] { list.DrainAll(); }));
    EXPECT_TRUE(wxFileExists(marker));
    ASSERT_EQ(rec.ends.size(), 1u);
    // The status is that of touch, the script's last command, so the child ran to its end and was
    // not stopped by a signal.
    EXPECT_EQ(rec.ends[0].status, 0);
}

// Another child's end (a signal) during the look at a pipe made the toolkit
// log "Impossible to get child process input": an error box in the window,
// three in a re-scan of 10,000 files by the tools.
TEST(SUITE(ThumbProcessList), SignalsWhileThePipesAreReadAreNoError)
{
    struct Errors : wxLog
    {
        int count = 0;
        void DoLogRecord(wxLogLevel level, const wxString&, const wxLogRecordInfo&) override
        {
            count += level <= wxLOG_Error;
        }
    };
    Errors errors;
    wxLog* before = wxLog::SetActiveTarget(&errors);
    struct sigaction quiet = {}, old = {};
    quiet.sa_handler = [](int) {};
    sigaction(SIGUSR1, &quiet, &old);
    const pthread_t self = pthread_self();
    std::atomic<bool> flooding{true};
    std::thread flood([&] {
        while (flooding)
            pthread_kill(self, SIGUSR1);
    });

    const wxString dir = testsupport::MakeTempFolder();
    const wxString script = WriteScript(dir + "/slow.sh", "for i in 1 2 3 4 5; do echo line $i; sleep 0.1; done\n");
    EndRecorder rec;
    ThumbProcessList list(&rec);
    ASSERT_GT(list.Start(Argv({script})), 0);
    const bool ended = RunLoopUntil([&] { return !rec.ends.empty(); }, 10000, [&] {
        for (int i = 0; i < 200; ++i)
            list.DrainAll();
    });
    flooding = false;
    flood.join();
    sigaction(SIGUSR1, &old, nullptr);
    wxLog::SetActiveTarget(before);
    ASSERT_TRUE(ended);
    EXPECT_EQ(rec.ends[0].status, 0);
    EXPECT_EQ(errors.count, 0);
}

TEST(SUITE(ThumbProcessList), KillTakesTheChildsOwnChildren)
{
    const wxString dir = testsupport::MakeTempFolder();
    const wxString pidFile = dir + "/grandchild.pid";
    // The pid is written under a temporary name and then moved, since the test reads the file as
    // soon as it exists and could otherwise catch it empty. The final wait keeps the child alive,
    // so there are two generations to kill.
    const wxString script =
        WriteScript(dir + "/forks.sh", "sleep 60 &\necho $! > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"\nwait\n");
    EndRecorder rec;
    ThumbProcessList list(&rec);
    std::vector<bool> changes;
    list.SetRunningChangedCallback([&](bool r) { changes.push_back(r); });
    const long pid = list.Start(Argv({script, pidFile}));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(RunLoopUntil([&] { return wxFileExists(pidFile); }, 10000));
    long grandchild = 0;
    // Trim drops the line feed that echo adds; ToLong fails when any other character is left over.
    ASSERT_TRUE(wxString::FromUTF8(testsupport::ReadFile(pidFile)).Trim().ToLong(&grandchild));
    EXPECT_TRUE(mediatest::PidAlive(grandchild));

    EXPECT_FALSE(list.Kill(pid + 100000)); // not ours: nothing killed
    EXPECT_TRUE(list.Kill(pid));
    ASSERT_TRUE(RunLoopUntil([&] { return !rec.ends.empty(); }, 10000, [&] { list.DrainAll(); }));
    EXPECT_EQ(rec.ends[0].pid, pid);
    EXPECT_EQ(rec.ends[0].status, -9); // the toolkit reports a signal as its negative number
    EXPECT_FALSE(list.Running());
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    // The grandchild raises no event of its own, so its pid is polled. Its sleep lasts 60 s, so
    // being gone within 5 s means that the kill reached it.
    EXPECT_TRUE(RunLoopUntil([&] { return !mediatest::PidAlive(grandchild); }, 5000));
    EXPECT_EQ(list.KillAll(), 0); // nothing left to stop
}

TEST(SUITE(ThumbProcessList), ProgramThatCannotStartIsNotRegistered)
{
    EndRecorder rec;
    ThumbProcessList list(&rec);
    int changes = 0;
    list.SetRunningChangedCallback([&](bool) { ++changes; });
    wxString command;
    EXPECT_EQ(list.Start(Argv({"/nonexistent/Thumbforge", "-i", "x y"}), &command), 0);
    // The display line is filled in even when the start fails, so a caller can still show what it
    // tried to run.
    EXPECT_EQ(command, "/nonexistent/Thumbforge -i \"x y\"");
    EXPECT_FALSE(list.Running());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(list.LastPid(), 0);
}

TEST(SUITE(ThumbProcessList), ChildOutlivingTheListEndsQuietly)
{
    const wxString dir = testsupport::MakeTempFolder();
    const wxString script = WriteScript(dir + "/short.sh", "sleep 0.2\n");
    EndRecorder rec;
    long pid = 0;
    {
        // The list dies at the end of this block while the child still sleeps; pid is declared
        // outside because the test follows the child beyond it.
        ThumbProcessList list(&rec);
        pid = list.Start(Argv({script}));
        ASSERT_GT(pid, 0);
    }
    // The child ends after its list is gone: no event, no crash.
    RunLoopUntil([&] { return !mediatest::PidAlive(pid); }, 5000);
    // The condition is never true, so the loop runs its full 200 ms and gives a late event time to
    // show up.
    RunLoopUntil([] { return false; }, 200);
    EXPECT_TRUE(rec.ends.empty());
}

TEST(SUITE(ThumbProcessList), EndEventIsPostedToTheCurrentHandler)
{
    const wxString dir = testsupport::MakeTempFolder();
    const wxString go = dir + "/go";
    const wxString script = WriteScript(dir + "/wait.sh", "while [ ! -e \"$1\" ]; do sleep 0.02; done\n");
    EndRecorder first, second;
    ThumbProcessList list(&first);
    const long pid = list.Start(Argv({script, go}));
    ASSERT_GT(pid, 0);
    // Swapped while the child still waits for its go-file: the handler set when the child ends
    // gets the event, not the one set when it started.
    list.SetEndHandler(&second);
    testsupport::WriteFile(go, "");
    ASSERT_TRUE(RunLoopUntil([&] { return !second.ends.empty(); }, 10000, [&] { list.DrainAll(); }));
    EXPECT_TRUE(first.ends.empty());
    EXPECT_EQ(second.ends[0].pid, pid);
}

TEST(SUITE(ThumbProcessList), ChildEndingWhileItIsBeingStarted)
{
    // /bin/true is often gone before the start has returned: its end is then
    // handled inside the start itself.
    EndRecorder rec;
    ThumbProcessList list(&rec);
    int running = 0;
    // Keeps a balance instead of a list of changes, because how many children overlap differs from
    // run to run.
    list.SetRunningChangedCallback([&](bool r) { running += r ? 1 : -1; });
    const int n = 60;
    std::vector<long> pids;
    for (int i = 0; i < n; ++i)
    {
        const long pid = list.Start(Argv({"/bin/true"}));
        // The pid comes back even when the child's end was already handled, so such a child is not
        // mistaken for a failed start.
        ASSERT_GT(pid, 0);
        pids.push_back(pid);
    }
    ASSERT_TRUE(RunLoopUntil([&] { return rec.ends.size() == static_cast<size_t>(n); }, 20000,
                             [&] { list.DrainAll(); }));
    EXPECT_FALSE(list.Running());
    EXPECT_EQ(running, 0); // every timer start matched by a stop
    for (const auto& e : rec.ends)
        EXPECT_EQ(e.status, 0);
}
