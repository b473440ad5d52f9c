// Thumbforge end to end: the real program, real ffmpeg and mplayer, clips made
// by ffmpeg, HOME pointing at the test's own folder (and so its data folder).
#include "Thumbforge.h"

#include "DataFolder.h"
#include "Exec.h"
#include "TestSupport.h"
#include "TextFile.h"
#include "Tools.h"
#include "Util.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/utils.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

extern char** environ;

namespace
{
const char* const kId = "0123456789abcdef0123456789abcdef";
const int kStampBits = 11, kStampBlock = 29; // of a 320-pixel wide picture

struct Result
{
    int rc = 0;
    wxArrayString out;
    wxArrayString err;
};

const int kTimedOut = -2000;

// Starts the program with its output in files and the signals it may be
// ended by at their defaults (whatever the test runner ignores). Returns its
// pid, or 0.
pid_t StartProgram(const wxArrayString& argv, const wxString& cwd = wxString())
{
    std::vector<std::string> keep;
    for (const wxString& a : argv)
        keep.push_back(a.utf8_string());
    std::vector<char*> args;
    for (std::string& a : keep)
        args.push_back(a.data());
    args.push_back(nullptr);
    const std::string outFile = (testsupport::Home() + "/run.out").utf8_string();
    const std::string errFile = (testsupport::Home() + "/run.err").utf8_string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string dir = cwd.utf8_string();
    if (!dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
    {
        struct sigaction now;
        // A signal the test itself ignores on purpose stays ignored.
        if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
            sigaddset(&defaults, sig);
    }
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int err = posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return err == 0 ? pid : 0;
}

// Waits for the program up to limitMs; a program still running then is
// killed and reported as kTimedOut. status receives the raw wait status.
int WaitProgram(pid_t pid, int limitMs, int* status = nullptr)
{
    int st = 0;
    for (int waited = 0;; waited += 10)
    {
        const pid_t done = waitpid(pid, &st, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return -1000;
        if (waited >= limitMs)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            return kTimedOut;
        }
        usleep(10000);
    }
    if (status)
        *status = st;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1000;
}

// Runs the program with its output in files, for the real exit status
// (wxExecute reports 255 as -1, like a failed start).
Result RunProgram(const wxArrayString& argv, const wxString& cwd = wxString(), int limitMs = 300000)
{
    Result r;
    const pid_t pid = StartProgram(argv, cwd);
    if (pid == 0)
    {
        r.rc = -1000;
        return r;
    }
    r.rc = WaitProgram(pid, limitMs);
    const std::string out = testsupport::ReadFile(testsupport::Home() + "/run.out");
    const std::string errText = testsupport::ReadFile(testsupport::Home() + "/run.err");
    SplitLines(wxString::FromUTF8(out.data(), out.size()), r.out);
    SplitLines(wxString::FromUTF8(errText.data(), errText.size()), r.err);
    return r;
}

class ThumbforgeRun : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
            wxImage::AddHandler(new wxJPEGHandler);
        PrepareDataFolder();
        work = testsupport::MakeTempFolder("work");
        outDir = work + "/thum/160x120x6";
        ASSERT_TRUE(wxFileName::Mkdir(outDir, 0777, wxPATH_MKDIR_FULL));
    }

    // The folders Reelshelf makes before it starts a job.
    void PrepareDataFolder()
    {
        DataFolder::Set(DataFolder::Resolve());
        tempDir = TempDir();
        wxFileName::Mkdir(tempDir, 0777, wxPATH_MKDIR_FULL);
    }

    void TearDown() override { wxUnsetEnv(Thumbforge::TempVariable); }

    static Result Run(const std::vector<wxString>& args, const wxString& cwd = wxString(), int limitMs = 300000)
    {
        wxArrayString argv;
        argv.Add(testsupport::ProgramDir() + "/cores/Thumbforge");
        for (const wxString& a : args)
            argv.Add(a);
        return RunProgram(argv, cwd, limitMs);
    }

    // Reelshelf's own command line for a job.
    Result Job(const wxString& movie, long method, long duration, long count, const wxString& size = "160x120",
               const wxString& out = wxString())
    {
        return Run({"-a", "Reelshelf.app", "-m", wxString::Format("%ld", method), "-d",
                    wxString::Format("%ld", duration), "-c", wxString::Format("%ld", count), "-s", size, "-o",
                    out.empty() ? outDir : out, "-i", kId, movie});
    }

    wxString Clip(const wxString& name, double seconds = 6.0, const wxString& extra = wxString())
    {
        const wxString path = work + "/" + name;
        EXPECT_TRUE(testsupport::MakeClip(path, seconds, 320, 240, false, extra)) << path;
        return path;
    }

    wxString Thumb(long n, const wxString& folder = wxString()) const
    {
        return Thumbforge::ThumbnailPath(folder.empty() ? outDir : folder, kId, n);
    }

    // The thumbnail numbers present in a folder for kId.
    std::vector<long> Present(const wxString& folder = wxString(), long upTo = 12) const
    {
        std::vector<long> present;
        for (long n = 1; n <= upTo; ++n)
            if (wxFileName::FileExists(Thumb(n, folder)))
                present.push_back(n);
        return present;
    }

    static wxSize JpegSize(const wxString& path)
    {
        const std::string bytes = testsupport::ReadFile(path);
        if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
            static_cast<unsigned char>(bytes[1]) != 0xD8)
            return wxSize(-1, -1);
        wxImage image;
        if (!image.LoadFile(path, wxBITMAP_TYPE_JPEG))
            return wxSize(-1, -1);
        return image.GetSize();
    }

    // A clip that shows its own frame number (25 frames a second, up to 81 s):
    // the top sixth of the picture holds eleven blocks, block b white when bit
    // b is set.
    // filter is added after the stamp; codec holds the encoder's arguments.
    wxString StampedClip(const wxString& name, double seconds, const wxString& codec, bool audio = false,
                         const wxString& filter = wxString())
    {
        wxString stamp = "drawbox=x=0:y=0:w=320:h=40:c=black:t=fill";
        for (int b = 0; b < kStampBits; ++b)
            stamp += wxString::Format(",drawbox=x=%d:y=0:w=%d:h=40:c=white:t=fill:enable='mod(floor(n/%d),2)'",
                                      kStampBlock * b, kStampBlock, 1 << b);
        if (!filter.empty())
            stamp += "," + filter;
        const wxString path = work + "/" + name;
        EXPECT_TRUE(testsupport::MakeClip(path, seconds, 320, 240, audio, "-vf " + stamp + " " + codec)) << path;
        return path;
    }

    // The moment a stamped thumbnail shows, in seconds; -1 when it cannot be read.
    static double StampTime(const wxString& jpg)
    {
        wxImage image;
        if (!image.LoadFile(jpg, wxBITMAP_TYPE_JPEG))
            return -1;
        const int y = image.GetHeight() / 12;
        long frame = 0;
        for (int b = 0; b < kStampBits; ++b)
        {
            const int x = (kStampBlock * b + kStampBlock / 2) * image.GetWidth() / 320;
            if (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) > 3 * 128)
                frame |= 1L << b;
        }
        return frame / 25.0;
    }

    // The files a job left in the temporary folder, the hand-off file aside.
    wxArrayString TempLeftovers() const
    {
        wxArrayString files, left;
        wxDir::GetAllFiles(tempDir, &files, wxEmptyString, wxDIR_FILES);
        for (const wxString& f : files)
            if (wxFileName(f).GetFullName() != Thumbforge::InfoFileName)
                left.Add(wxFileName(f).GetFullName());
        return left;
    }

    void WriteInfoFile(const wxArrayString& lines)
    {
        ASSERT_TRUE(WriteTextFileCrlf(tempDir + Thumbforge::InfoFileName, lines));
    }

    // A copy of the program in a folder of its own, beside stand-ins for its
    // tools (name and shell script body), which it finds before any on PATH.
    wxString ProgramCopy(const std::vector<std::pair<wxString, std::string>>& tools)
    {
        const wxString cores = testsupport::MakeTempFolder("prog") + "/cores";
        EXPECT_TRUE(wxFileName::Mkdir(cores));
        EXPECT_TRUE(wxCopyFile(testsupport::ProgramDir() + "/cores/Thumbforge", cores + "/Thumbforge"));
        EXPECT_TRUE(wxCopyFile(testsupport::ProgramDir() + "/cores/" + Thumbforge::ImageModuleName,
                               cores + "/" + Thumbforge::ImageModuleName));
        ::chmod((cores + "/Thumbforge").fn_str(), 0755);
        for (const auto& tool : tools)
        {
            EXPECT_TRUE(testsupport::WriteFile(cores + "/" + tool.first, "#!/bin/sh\n" + tool.second));
            ::chmod((cores + "/" + tool.first).fn_str(), 0755);
        }
        return cores;
    }
    static wxArrayString CopyArgv(const wxString& cores, const std::vector<wxString>& args)
    {
        wxArrayString argv;
        argv.Add(cores + "/Thumbforge");
        for (const wxString& a : args)
            argv.Add(a);
        return argv;
    }
    static Result RunCopy(const wxString& cores, const std::vector<wxString>& args)
    {
        return RunProgram(CopyArgv(cores, args));
    }

    wxString work, outDir, tempDir;
};

std::vector<long> Range(long from, long to)
{
    std::vector<long> v;
    for (long n = from; n <= to; ++n)
        v.push_back(n);
    return v;
}
}

TEST_F(ThumbforgeRun, ReportLinesAndExitStatus)
{
    const wxString movie = Clip("clip.avi");

    Result r = Job(movie, 1, 6, 3);
    EXPECT_EQ(r.rc, 0);
    const wxString expected[] = {
        "app name: Reelshelf.app",
        "Input files: " + movie,
        "input movie duration(sec):\t6",
        "output dir:\t" + outDir,
        wxString("output image id:\t") + kId,
        "output image size (WxH):\t160x120",
        "output image counts:\t3",
        "snapshot method:\t1",
        "overwrite exist file:\tno",
    };
    ASSERT_EQ(r.out.size(), 9u) << wxJoin(r.out, '\n');
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(r.out[i], expected[i]);
    EXPECT_EQ(Present(), Range(1, 3));

    // Failures: -1, which is 255, and no report.
    struct Case
    {
        const char* name;
        std::vector<wxString> args;
    };
    const Case failures[] = {
        {"help", {"-h"}},
        {"help with movie", {"--help", movie}},
        {"bad option", {"--bogus", movie}},
        {"no movie", {"-d", "6"}},
        {"bad number", {"-c", "x", movie}},
        {"negative duration", {"-d", "-5", "-o", outDir, movie}},
    };
    for (const Case& c : failures)
    {
        Result f = Run(c.args);
        EXPECT_EQ(f.rc, 255) << c.name;
        EXPECT_TRUE(f.out.empty()) << c.name << ": " << wxJoin(f.out, '\n');
    }
    EXPECT_NE(wxJoin(Run({"-h"}).err, '\n').find("Help was given, terminating."), wxString::npos);
    EXPECT_NE(wxJoin(Run({"--bogus", movie}).err, '\n').find("Syntax error detected, aborting."), wxString::npos);

    // The switch y and the defaults: no app name, no size, thumbnails in the working folder.
    const wxString cwd = testsupport::MakeTempFolder("cwd");
    r = Run({"-y", "-d", "6", "-c", "2", "-i", kId, movie}, cwd);
    EXPECT_EQ(r.rc, 0);
    ASSERT_EQ(r.out.size(), 9u);
    EXPECT_EQ(r.out[0], "app name: ");
    EXPECT_EQ(r.out[3], "output dir:\t.");
    EXPECT_EQ(r.out[5], "output image size (WxH):\t");
    EXPECT_EQ(r.out[8], "overwrite exist file:\tyes");
    EXPECT_EQ(Present(cwd), Range(1, 2));
}

TEST_F(ThumbforgeRun, WholeSetSkipsTheJob)
{
    const wxString movie = Clip("clip.avi");
    wxImage kept(32, 24);
    kept.SetRGB(wxRect(0, 0, 16, 24), 250, 250, 250);
    for (long n = 1; n <= 6; ++n)
        ASSERT_TRUE(kept.SaveFile(Thumb(n), wxBITMAP_TYPE_JPEG));
    const std::string keptBytes = testsupport::ReadFile(Thumb(6));

    const Result r = Job(movie, 0, 6, 6);
    EXPECT_EQ(r.rc, 0);
    ASSERT_EQ(r.out.size(), 10u);
    EXPECT_EQ(r.out[9], Thumb(6) + " is already exist.");
    for (long n = 1; n <= 6; ++n)
        EXPECT_EQ(testsupport::ReadFile(Thumb(n)), keptBytes) << n;

    // Frame mode off makes a set of thumbnail 1 alone.
    for (long n = 2; n <= 6; ++n)
        wxRemoveFile(Thumb(n));
    const Result single = Job(movie, 0, 0, 6);
    ASSERT_EQ(single.out.size(), 10u);
    EXPECT_EQ(single.out[9], Thumb(1) + " is already exist.");
    EXPECT_EQ(testsupport::ReadFile(Thumb(1)), keptBytes);
}

TEST_F(ThumbforgeRun, SetWithAGapIsMadeAgain)
{
    // The job queue wants every thumbnail: a set with one missing or broken
    // (a full disk, a crash, a file removed) is cut again as a whole, not
    // skipped for its last file.
    const wxString movie = Clip("clip.avi");
    wxImage kept(32, 24);
    kept.SetRGB(wxRect(0, 0, 16, 24), 250, 250, 250);
    ASSERT_TRUE(kept.SaveFile(work + "/kept.jpg", wxBITMAP_TYPE_JPEG));
    const std::string bytes = testsupport::ReadFile(work + "/kept.jpg");
    struct Case
    {
        const char* name;
        long spoilt;     // the thumbnail that is missing or broken
        bool missing;    // else it holds content
        std::string content;
        long duration;
        bool onlySpoilt; // no other thumbnail there
    };
    const Case cases[] = {
        {"middle missing", 2, true, "", 6, false},
        {"middle empty", 2, false, "", 6, false},
        {"middle cut short", 2, false, bytes.substr(0, bytes.size() / 2), 6, false},
        {"first missing", 1, true, "", 6, false},
        {"last empty", 3, false, "", 6, false},
        {"last cut short", 3, false, bytes.substr(0, bytes.size() / 2), 6, false},
        {"last not a picture", 3, false, "kept", 6, false},
        {"only the last there", 1, true, "", 6, true},
        {"single frame empty", 1, false, "", 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const long last = c.duration == 0 ? 1 : 3;
        for (long n = 1; n <= 3; ++n)
        {
            wxRemoveFile(Thumb(n));
            if (!c.onlySpoilt || n == last)
            {
                ASSERT_TRUE(testsupport::WriteFile(Thumb(n), bytes));
            }
        }
        if (c.missing)
            ::unlink(Thumb(c.spoilt).fn_str());
        else
            ASSERT_TRUE(testsupport::WriteFile(Thumb(c.spoilt), c.content));
        const Result r = Job(movie, 0, c.duration, 3);
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.out.size(), 9u) << wxJoin(r.out, '\n');
        EXPECT_EQ(Present(), Range(1, last));
        for (long n = 1; n <= last; ++n)
        {
            EXPECT_TRUE(IsReadableJpeg(Thumb(n))) << n;
            EXPECT_EQ(JpegSize(Thumb(n)), wxSize(160, 120)) << n << ": cut again with the others";
        }
        wxArrayString files;
        wxDir::GetAllFiles(outDir, &files);
        EXPECT_EQ(files.size(), static_cast<size_t>(last)) << wxJoin(files, '\n'); // no temporary names left
    }
}

TEST_F(ThumbforgeRun, DurationZeroCutsOnlyThumbnailOne)
{
    const wxString movie = Clip("clip.avi");
    const Result r = Job(movie, 0, 0, 8);
    EXPECT_EQ(r.rc, 0);
    ASSERT_EQ(r.out.size(), 9u);
    EXPECT_EQ(r.out[2], "input movie duration(sec):\t0");
    EXPECT_EQ(r.out[6], "output image counts:\t1");
    EXPECT_EQ(Present(), std::vector<long>{1});
    EXPECT_EQ(JpegSize(Thumb(1)), wxSize(160, 120));
}

TEST_F(ThumbforgeRun, DurationProbe)
{
    // ffmpeg ends the probe with status 1; its report still gives the length.
    const wxString movie = Clip("clip.avi", 7.0);
    Result r = Job(movie, 0, -1, 4);
    EXPECT_EQ(r.rc, 0);
    ASSERT_EQ(r.out.size(), 9u);
    EXPECT_EQ(r.out[2], "input movie duration(sec):\t7");
    EXPECT_EQ(r.out[6], "output image counts:\t4");
    EXPECT_EQ(Present(), Range(1, 4));

    // A movie ffmpeg cannot read: length 0, one frame attempted, none made.
    const wxString junk = work + "/junk.avi";
    ASSERT_TRUE(testsupport::WriteFile(junk, std::string(4096, 'j')));
    const wxString other = work + "/other";
    wxFileName::Mkdir(other);
    r = Job(junk, 0, -1, 4, "160x120", other);
    EXPECT_EQ(r.rc, 0);
    ASSERT_EQ(r.out.size(), 9u);
    EXPECT_EQ(r.out[2], "input movie duration(sec):\t0");
    EXPECT_EQ(r.out[6], "output image counts:\t1");
    EXPECT_TRUE(Present(other).empty());

    // No id given: the snapper's own id names the files.
    r = Run({"-d", "6", "-c", "2", "-o", other, movie});
    ASSERT_EQ(r.out.size(), 9u);
    const wxString id = Thumbforge::CreateID(movie);
    EXPECT_EQ(r.out[4], "output image id:\t" + id);
    EXPECT_TRUE(wxFileName::FileExists(Thumbforge::ThumbnailPath(other, id, 2)));
}

TEST_F(ThumbforgeRun, EveryBackEndWritesJpegsOfTheRequestedSize)
{
    const wxString movie = Clip("clip.avi", 12.0);
    struct Case
    {
        long method;
        long duration;
        long count;
        const char* size;
        wxSize expected;
    };
    const Case cases[] = {
        {0, 12, 6, "160x120", wxSize(160, 120)},  // player
        {1, 12, 3, "96x72", wxSize(96, 72)},      // player, later end position
        {10, 12, 6, "160x120", wxSize(160, 120)}, // ffmpeg frame sequence
        {0, 0, 6, "128x96", wxSize(128, 96)},     // ffmpeg single frame
        {0, 12, 2, "", wxSize(320, 240)},         // no size: the movie's own
        {10, 12, 2, "", wxSize(320, 240)},
        {0, 0, 1, "", wxSize(320, 240)},
    };
    int i = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "method " << c.method << " duration " << c.duration << " size '"
                                        << c.size << "'");
        const wxString folder = work + wxString::Format("/out%d", ++i);
        ASSERT_TRUE(wxFileName::Mkdir(folder));
        const Result r = Job(movie, c.method, c.duration, c.count, c.size, folder);
        EXPECT_EQ(r.rc, 0);
        const long made = c.duration == 0 ? 1 : c.count;
        EXPECT_EQ(Present(folder), Range(1, made));
        for (long n = 1; n <= made; ++n)
            EXPECT_EQ(JpegSize(Thumb(n, folder)), c.expected) << n;
        // Only thumbnails land in the output folder.
        wxArrayString files;
        wxDir::GetAllFiles(folder, &files);
        EXPECT_EQ(files.size(), static_cast<size_t>(made));
    }
}

TEST_F(ThumbforgeRun, StripsShowDistinctFramesAtTheirMoments)
{
    // Seven thumbnails, each a frame of its own, none blank, each showing the
    // moment it stands for: the player's starts for methods 0 and 1 (where
    // mplayer's keyframe snap fails, ffmpeg cuts the frame at the start), the
    // frame sequence's moments for method 10.
    const wxString h264 = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p";
    const wxString oneKeyframe = h264 + " -g 100000 -keyint_min 100000 -sc_threshold 0";
    struct Case
    {
        const char* name;
        double seconds;
        wxString codec;
        bool audio;
        const char* filter;
        long method;
        double tolerance; // seconds either side of the moment
        // Thumbnails that replace a blank frame: number, and the span their picture lies in.
        std::vector<std::tuple<long, double, double>> replaced;
    };
    const Case cases[] = {
        // mplayer gives the only keyframe seven times.
        {"one keyframe.mp4", 20, oneKeyframe, false, "", 0, 0.05, {}},
        // mplayer writes 4 of 7 frames (its later seeks fail).
        {"program stream.mpg", 15, "-c:v mpeg2video -c:a mp2 -f vob", true, "", 0, 0.05, {}},
        // The first 8 seconds are black: thumbnail 1 (at 4 s) looks forward.
        {"black opening.mp4", 70, h264 + " -g 25", false, "drawbox=x=0:y=0:w=320:h=240:c=black:t=fill:enable='lt(t,8)'",
         1, 1.0, {{1, 8.0, 10.0}}},
        // Two black stretches: each blank thumbnail finds its own picture.
        {"black twice.mp4", 20, h264 + " -g 25", false,
         "drawbox=x=0:y=0:w=320:h=240:c=black:t=fill:enable='lt(t,1.5)+between(t,5,6.5)'", 0, 1.0,
         {{1, 1.5, 2.0}, {3, 6.5, 8.0}}},
        // Transport streams: method 10 whatever was asked, by seeking.
        {"stamped.m2ts", 20, h264 + " -g 25 -f mpegts", false, "", 0, 0.05, {}},
        // A stream seeking cannot cut: the frame sequence takes over.
        {"one keyframe.mts", 20, oneKeyframe + " -f mpegts", false, "", 1, 0.05, {}},
    };
    const long count = 7;
    int i = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const wxString movie = StampedClip(c.name, c.seconds, c.codec, c.audio, c.filter);
        const wxString folder = work + wxString::Format("/strip%d", ++i);
        ASSERT_TRUE(wxFileName::Mkdir(folder));
        const long duration = static_cast<long>(c.seconds);
        const Result r = Job(movie, c.method, duration, count, "160x120", folder);
        EXPECT_EQ(r.rc, 0) << wxJoin(r.err, '\n');
        ASSERT_EQ(r.out.size(), 9u);
        EXPECT_EQ(r.out[7], wxString::Format("snapshot method:\t%ld", c.method)); // as asked, also where 10 is used
        ASSERT_EQ(Present(folder), Range(1, count));
        const double interval = static_cast<double>(duration) / count;
        const bool seeking = wxString(c.name).EndsWith("ts");
        Thumbforge::GreyFrame previous;
        for (long n = 1; n <= count; ++n)
        {
            SCOPED_TRACE(n);
            Thumbforge::GreyFrame frame;
            ASSERT_TRUE(Thumbforge::DecodeJpegGrey(Thumb(n, folder), frame));
            EXPECT_FALSE(Thumbforge::IsNearlyUniform(frame));
            EXPECT_FALSE(Thumbforge::SameFrame(frame, previous));
            previous = frame;
            const double moment = seeking ? Thumbforge::SequenceMoment(n, interval)
                                          : static_cast<double>(Thumbforge::PlayerStart(n - 1, interval));
            const double shown = StampTime(Thumb(n, folder));
            const auto replaced = std::find_if(c.replaced.begin(), c.replaced.end(),
                                               [n](const auto& r) { return std::get<0>(r) == n; });
            if (replaced != c.replaced.end())
            {
                // The first picture after the black, before the next thumbnail's moment.
                EXPECT_GE(shown, std::get<1>(*replaced));
                EXPECT_LT(shown, std::get<2>(*replaced));
            }
            else
                EXPECT_NEAR(shown, moment, c.tolerance);
        }
        EXPECT_TRUE(TempLeftovers().empty()) << wxJoin(TempLeftovers(), ' ');
    }
}

TEST_F(ThumbforgeRun, BlankFramesStayWhenNothingFollowsInTime)
{
    // 8 s of black in a 20-s clip: the first thumbnails (0, 2 and 5 s) find
    // no picture before the next thumbnail's moment and keep their frame.
    const wxString movie = StampedClip("black.mp4", 20, "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25",
                                       false, "drawbox=x=0:y=0:w=320:h=240:c=black:t=fill:enable='lt(t,8)'");
    const Result r = Job(movie, 0, 20, 7);
    EXPECT_EQ(r.rc, 0);
    ASSERT_EQ(Present(), Range(1, 7));
    for (long n = 1; n <= 7; ++n)
    {
        Thumbforge::GreyFrame frame;
        ASSERT_TRUE(Thumbforge::DecodeJpegGrey(Thumb(n), frame));
        EXPECT_EQ(Thumbforge::IsNearlyUniform(frame), n <= 3) << n;
    }
}

TEST_F(ThumbforgeRun, RefusedJobsFailWithAMessageAndLeaveNothingBehind)
{
    const wxString movie = Clip("clip.avi", 12.0);

    // An id is a plain name: no way out of the output folder.
    for (const char* id : {"../escaped", "a/b", ".."})
    {
        SCOPED_TRACE(id);
        const Result r = Run({"-d", "12", "-c", "3", "-o", outDir, "-i", id, movie});
        EXPECT_EQ(r.rc, 255);
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(wxJoin(r.err, '\n').find("plain name"), wxString::npos) << wxJoin(r.err, '\n');
    }
    EXPECT_FALSE(wxFileName::FileExists(work + "/thum/escaped_01.jpg"));
    EXPECT_FALSE(wxFileName::FileExists(work + "/thum/escaped_03.jpg"));

    // A folder nobody can write in: a read-only one for a plain user, a
    // sysfs folder for root (who may write in any read-only folder).
    wxString readOnly = work + "/read-only";
    ASSERT_TRUE(wxFileName::Mkdir(readOnly));
    if (::geteuid() == 0)
        readOnly = "/sys/kernel";
    else
        ASSERT_TRUE(wxFileName(readOnly).SetPermissions(wxPOSIX_USER_READ | wxPOSIX_USER_EXECUTE));
    struct Case
    {
        const char* name;
        wxString folder;
        long method;
        long duration;
        long count;
        const char* message;
    };
    const Case cases[] = {
        {"missing folder", work + "/missing", 0, 12, 3, "output folder"},
        {"missing folder, method 10", work + "/missing", 10, 12, 3, "output folder"},
        {"missing folder, single frame", work + "/missing", 0, 0, 3, "output folder"},
        {"read-only folder", readOnly, 0, 12, 3, "cannot write"},
        {"read-only folder, method 10", readOnly, 10, 12, 3, "cannot write"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Result r = Job(movie, c.method, c.duration, c.count, "160x120", c.folder);
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.out.size(), 9u); // the report itself is as always
        EXPECT_NE(wxJoin(r.err, '\n').find(c.message), wxString::npos) << wxJoin(r.err, '\n');
        EXPECT_TRUE(Present(c.folder).empty());
        EXPECT_TRUE(TempLeftovers().empty()) << wxJoin(TempLeftovers(), ' ');
    }
    wxFileName(work + "/read-only").SetPermissions(wxPOSIX_USER_READ | wxPOSIX_USER_WRITE | wxPOSIX_USER_EXECUTE);

    // No tool anywhere: the one each back end needs cannot be started.
    const wxString alone = ProgramCopy({});
    const wxString empty = testsupport::MakeTempFolder("nothing");
    wxString path;
    wxGetEnv("PATH", &path);
    wxSetEnv("PATH", empty);
    for (long method : {0L, 10L})
    {
        SCOPED_TRACE(method);
        const Result r = RunCopy(alone, {"-m", wxString::Format("%ld", method), "-d", "12", "-c", "3", "-o", outDir,
                                         "-i", kId, movie});
        EXPECT_EQ(r.rc, 1);
        const wxString err = wxJoin(r.err, '\n');
        EXPECT_NE(err.find(wxString("cannot start ") + (method == 0 ? "mplayer" : "ffmpeg")), wxString::npos) << err;
        EXPECT_NE(err.find(wxString::FromUTF8(std::strerror(ENOENT))), wxString::npos) << err;
        EXPECT_TRUE(Present().empty());
    }
    wxSetEnv("PATH", path);
}

TEST_F(ThumbforgeRun, MisuseIsRefusedWithAMessage)
{
    // Bad values and inputs that are no movie file: refused at once with a
    // message and status -1 (255), as a bad id is; no report, no file, no
    // tool left waiting on a pipe or reading a device for ever.
    const wxString movie = Clip("clip.avi");
    const wxString fifo = work + "/pipe.avi";
    ASSERT_EQ(::mkfifo(fifo.fn_str(), 0600), 0);
    const wxString zero = work + "/zero.avi";
    ASSERT_EQ(::symlink("/dev/zero", zero.fn_str()), 0);
    const wxString dangling = work + "/dangling.avi";
    ASSERT_EQ(::symlink((work + "/nowhere.avi").fn_str(), dangling.fn_str()), 0);
    const std::string noSuchFile = std::strerror(ENOENT);
    struct Case
    {
        const char* name;
        std::vector<wxString> args; // before the movie
        wxString input;
        std::string message;
    };
    const Case cases[] = {
        {"negative count", {"-c", "-5"}, movie, "image count"},
        {"no count", {"-c", "0"}, movie, "image count"},
        {"too many", {"-c", "1000"}, movie, "image count"},
        {"negative size", {"-s", "-80x-60"}, movie, "image size"},
        {"size with a command", {"-s", "abc;rm -rf /"}, movie, "image size"},
        {"huge size", {"-s", "100000x100000"}, movie, "image size"},
        {"half a size", {"-s", "160x"}, movie, "image size"},
        {"negative duration", {"-d", "-5"}, movie, "duration"},
        {"a folder", {}, work, "not a regular file"},
        {"a pipe", {}, fifo, "not a regular file"},
        {"a link to a device", {}, zero, "not a regular file"},
        {"a missing movie", {}, work + "/missing.avi", noSuchFile},
        {"a dangling link", {}, dangling, noSuchFile},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<wxString> args = {"-o", outDir, "-i", kId, "-d", "6", "-c", "3"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(c.input);
        const Result r = Run(args, wxString(), 20000);
        ASSERT_NE(r.rc, kTimedOut) << "still running after 20 s";
        EXPECT_EQ(r.rc, 255);
        EXPECT_TRUE(r.out.empty()) << wxJoin(r.out, '\n');
        const std::string err = wxJoin(r.err, '\n').utf8_string();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_TRUE(Present().empty());
    }

    // The bounds themselves are fine.
    const Result r = Run({"-o", outDir, "-i", kId, "-d", "6", "-c", "1", "-s", "8x6", movie});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(Present(), std::vector<long>{1});
    EXPECT_EQ(JpegSize(Thumb(1)), wxSize(8, 6));
}

TEST_F(ThumbforgeRun, ToolsEndWithIt)
{
    // Stand-ins that note their pid and then take for ever, as a tool
    // reading a device or a stalled network file does.
    const std::string script = "echo $$ > \"$0.pid\"\nexec sleep 300\n";
    const wxString cores = ProgramCopy({{"ffmpeg", script}, {"mplayer", script}});
    const wxString movie = work + "/movie.avi";
    ASSERT_TRUE(testsupport::WriteFile(movie, std::string(4096, 'm')));
    struct Case
    {
        int sig;
        const char* tool;
        bool ignoredAtStart; // as nohup starts it
    };
    const Case cases[] = {
        {SIGTERM, "mplayer", false}, {SIGINT, "mplayer", false}, {SIGHUP, "mplayer", false},
        {SIGQUIT, "mplayer", false}, {SIGKILL, "mplayer", false}, {SIGTERM, "ffmpeg", false},
        {SIGKILL, "ffmpeg", false},  {SIGHUP, "mplayer", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << strsignal(c.sig) << ", " << c.tool
                                        << (c.ignoredAtStart ? ", ignored at start" : ""));
        const wxString pidFile = cores + "/" + c.tool + ".pid";
        ::unlink(pidFile.fn_str());
        // mplayer cuts a strip of a known length; ffmpeg probes an unknown one.
        const wxString duration = wxString(c.tool) == "mplayer" ? "12" : "-1";
        if (c.ignoredAtStart)
            ::signal(c.sig, SIG_IGN);
        const pid_t pid = StartProgram(CopyArgv(cores, {"-d", duration, "-c", "3", "-o", outDir, "-i", kId, movie}));
        if (c.ignoredAtStart)
            ::signal(c.sig, SIG_DFL);
        ASSERT_GT(pid, 0);
        long tool = 0;
        for (int waited = 0; waited < 10000 && tool <= 0; waited += 20)
        {
            usleep(20000);
            if (wxFileName::FileExists(pidFile))
                wxString::FromUTF8(testsupport::ReadFile(pidFile)).Trim().ToLong(&tool);
        }
        ASSERT_GT(tool, 0) << "the stand-in never started";
        ASSERT_EQ(::kill(pid, c.sig), 0);
        int status = 0;
        int ending = c.sig;
        if (c.ignoredAtStart)
        {
            // Both keep going; a terminate ends them.
            usleep(500000);
            EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "Thumbforge ended";
            EXPECT_TRUE(testsupport::PidAlive(tool)) << "the tool ended";
            ending = SIGTERM;
            ASSERT_EQ(::kill(pid, ending), 0);
        }
        ASSERT_NE(WaitProgram(pid, 10000, &status), kTimedOut);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == ending) << "ended by the signal itself";
        // Gone with it; a stand-in reparented elsewhere may take a moment.
        for (int waited = 0; waited < 3000 && testsupport::PidAlive(tool); waited += 20)
            usleep(20000);
        const bool survived = testsupport::PidAlive(tool);
        if (survived)
            ::kill(static_cast<pid_t>(tool), SIGKILL);
        EXPECT_FALSE(survived) << "the tool outlived Thumbforge";
    }
}

TEST_F(ThumbforgeRun, NoFrameOfAnEarlierRunIsHandedOn)
{
    // Frames left in the temporary folder by an earlier job must not become
    // this job's thumbnails when this job's tool makes nothing.
    const wxString junk = work + "/junk.avi";
    ASSERT_TRUE(testsupport::WriteFile(junk, std::string(4096, 'j')));
    wxImage stale(160, 120);
    struct Case
    {
        long method;
        long duration;
        std::vector<const char*> leftovers;
    };
    const Case cases[] = {
        {0, 0, {"thumb.bmp", "thumb.jpg"}},
        {10, 30, {"thumb03.bmp", "thumb04.bmp", "thumb05.jpg"}},
        {0, 30, {"00000001.jpg", "00000002.jpg", "00000003.jpg"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        for (const char* name : c.leftovers)
        {
            const wxString path = tempDir + name;
            ASSERT_TRUE(stale.SaveFile(path, wxString(name).EndsWith(".bmp") ? wxBITMAP_TYPE_BMP
                                                                               : wxBITMAP_TYPE_JPEG));
        }
        const Result r = Job(junk, c.method, c.duration, 3);
        EXPECT_EQ(r.rc, 0);
        EXPECT_TRUE(Present().empty());
    }

    // And a real job after a failed one replaces the single frame without asking.
    const wxString movie = Clip("clip.avi");
    ASSERT_TRUE(stale.SaveFile(tempDir + "thumb.bmp", wxBITMAP_TYPE_BMP));
    Job(movie, 0, 0, 1, "96x72");
    EXPECT_EQ(JpegSize(Thumb(1)), wxSize(96, 72));
}

TEST_F(ThumbforgeRun, HandOffFile)
{
    const wxString movie = Clip("clip.avi");
    const wxString decoy = work + "/decoy";
    ASSERT_TRUE(wxFileName::Mkdir(decoy));
    wxArrayString other;
    other.Add(decoy);
    other.Add(Clip("other.avi"));

    // A hand-off file left in the data folder's temporary folder (by an
    // earlier update) names another movie and folder: a run whose caller
    // names no hand-off folder never reads it.
    WriteInfoFile(other);
    Result r = Job(movie, 0, 6, 2);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(Present(), Range(1, 2));
    EXPECT_TRUE(Present(decoy).empty());

    // The caller names the folder (Reelshelf gives each job its own): the
    // file there is read, the one left in the data folder's is not.
    const wxString jobDir = testsupport::MakeTempFolder("job") + "/";
    ASSERT_TRUE(wxSetEnv(Thumbforge::TempVariable, jobDir));
    wxRemoveFile(Thumb(1));
    wxRemoveFile(Thumb(2));
    r = Job(movie, 0, 6, 2);
    EXPECT_EQ(Present(), Range(1, 2)) << "none in the named folder: the command line counts";
    EXPECT_TRUE(Present(decoy).empty());

    // Three lines: ignored; the command line's folder and movie are used.
    {
        wxArrayString three = other;
        three.Add("");
        ASSERT_TRUE(WriteTextFileCrlf(jobDir + Thumbforge::InfoFileName, three));
    }
    wxRemoveFile(Thumb(1));
    wxRemoveFile(Thumb(2));
    r = Job(movie, 0, 6, 2);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(Present(), Range(1, 2));
    EXPECT_TRUE(Present(decoy).empty());

    // A movie whose path only the hand-off file carries, with a byte-order mark.
    const wxString unicodeDir = work + wxString::FromUTF8("/Fïlme 映画 \"x\"");
    const wxString unicodeOut = work + wxString::FromUTF8("/Ausgabe ö");
    ASSERT_TRUE(wxFileName::Mkdir(unicodeDir));
    ASSERT_TRUE(wxFileName::Mkdir(unicodeOut));
    const wxString unicodeMovie = unicodeDir + wxString::FromUTF8("/clip ü.avi");
    ASSERT_TRUE(wxRenameFile(Clip("u.avi"), unicodeMovie));
    const std::string handOff = "\xEF\xBB\xBF" + unicodeOut.utf8_string() + "\r\n" + unicodeMovie.utf8_string() + "\r\n";
    ASSERT_TRUE(testsupport::WriteFile(jobDir + Thumbforge::InfoFileName, handOff));
    r = Job(work + "/lost in the code page.avi", 0, 6, 3);
    EXPECT_EQ(r.rc, 0);
    ASSERT_EQ(r.out.size(), 9u);
    EXPECT_EQ(r.out[3], "output dir:\t" + outDir); // the report shows the command line
    EXPECT_EQ(Present(unicodeOut), Range(1, 3));
    EXPECT_EQ(JpegSize(Thumb(3, unicodeOut)), wxSize(160, 120));

    // Without a byte-order mark, single frame: also taken.
    wxArrayString two;
    two.Add(unicodeOut);
    two.Add(unicodeMovie);
    ASSERT_TRUE(WriteTextFileCrlf(jobDir + Thumbforge::InfoFileName, two));
    for (long n = 1; n <= 3; ++n)
        wxRemoveFile(Thumb(n, unicodeOut));
    r = Job(work + "/lost.avi", 0, 0, 3);
    EXPECT_EQ(Present(unicodeOut), std::vector<long>{1});
}

TEST_F(ThumbforgeRun, PathsWithBlanksQuotesAndCommas)
{
    // The data folder, and so the temporary folder mplayer writes to, below a
    // home whose name holds blanks, quotes, a colon and a comma.
    const wxString home = testsupport::MakeTempFolder("h o:m\"e 'q',x ");
    ASSERT_TRUE(wxSetEnv("HOME", home));
    PrepareDataFolder();
    ASSERT_TRUE(tempDir.StartsWith(home));

    const wxString folder = work + "/my \"movies\", it's";
    ASSERT_TRUE(wxFileName::Mkdir(folder));
    const wxString movie = folder + "/a -b 'c' \"d\".avi";
    ASSERT_TRUE(wxRenameFile(Clip("plain.avi", 12.0), movie));
    const wxString out = work + "/out put's \"x\"";
    ASSERT_TRUE(wxFileName::Mkdir(out));

    for (long method : {0L, 1L, 10L})
    {
        SCOPED_TRACE(method);
        for (long n = 1; n <= 3; ++n)
            wxRemoveFile(Thumb(n, out));
        const Result r = Job(movie, method, 12, 3, "160x120", out);
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(Present(out), Range(1, 3));
    }
    for (long n = 1; n <= 3; ++n)
        wxRemoveFile(Thumb(n, out));
    Job(movie, 0, 0, 3, "160x120", out);
    EXPECT_EQ(Present(out), std::vector<long>{1});
}

TEST_F(ThumbforgeRun, RunsWithoutDisplayAndDataFolderIsMade)
{
    // No temporary folder yet: Thumbforge makes the data folder but leaves
    // the temporary folder to Reelshelf (ffmpeg's single frame does not make it).
    const wxString home = testsupport::MakeTempFolder("fresh");
    ASSERT_TRUE(wxSetEnv("HOME", home));
    wxUnsetEnv("DISPLAY");
    wxUnsetEnv("WAYLAND_DISPLAY");
    const wxString movie = Clip("clip.avi");
    Result r = Job(movie, 0, 0, 2);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out.size(), 9u);
    DataFolder::Set(DataFolder::Resolve());
    EXPECT_TRUE(wxDirExists(DataFolder::Get()));
    EXPECT_TRUE(DataFolder::Get().StartsWith(home));
    EXPECT_FALSE(wxDirExists(TempDir()));

    // With the temporary folder every back end, and the JPEG conversion, works
    // without a display.
    PrepareDataFolder();
    for (long method : {0L, 10L})
    {
        const wxString folder = work + wxString::Format("/nodisplay%ld", method);
        ASSERT_TRUE(wxFileName::Mkdir(folder));
        r = Job(movie, method, 6, 2, "160x120", folder);
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(Present(folder), Range(1, 2)) << method;
        for (const wxString& line : r.err)
            EXPECT_EQ(line.Lower().find("display"), wxString::npos) << line;
    }
    r = Job(movie, 0, 0, 2);
    EXPECT_EQ(Present(), std::vector<long>{1});
    for (const wxString& line : r.err)
        EXPECT_EQ(line.Lower().find("display"), wxString::npos) << line;
}

TEST_F(ThumbforgeRun, ToolsInItsOwnFolderComeFirst)
{
    // A copy of the program whose folder holds wrappers that note their
    // arguments, one a line, and hand over to the real tools on PATH.
    const wxString cores = testsupport::MakeTempFolder("prog") + "/cores";
    ASSERT_TRUE(wxFileName::Mkdir(cores));
    ASSERT_TRUE(wxCopyFile(testsupport::ProgramDir() + "/cores/Thumbforge", cores + "/Thumbforge"));
    ASSERT_TRUE(wxCopyFile(testsupport::ProgramDir() + "/cores/" + Thumbforge::ImageModuleName,
                           cores + "/" + Thumbforge::ImageModuleName));
    ASSERT_TRUE(wxFileName(cores + "/Thumbforge").SetPermissions(wxPOSIX_USER_READ | wxPOSIX_USER_WRITE |
                                                                 wxPOSIX_USER_EXECUTE));
    for (const char* tool : {"ffmpeg", "mplayer"})
    {
        const wxString real = FindTool(tool, wxString());
        ASSERT_FALSE(real.empty()) << tool;
        const wxString wrapper = cores + "/" + tool;
        ASSERT_TRUE(testsupport::WriteFile(wrapper, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nexec '" +
                                                        real.utf8_string() + "' \"$@\"\n"));
        ASSERT_TRUE(wxFileName(wrapper).SetPermissions(wxPOSIX_USER_READ | wxPOSIX_USER_WRITE |
                                                       wxPOSIX_USER_EXECUTE));
    }
    const wxString movie = Clip("clip.avi", 12.0);
    auto run = [&](long method, long duration) {
        wxArrayString argv;
        argv.Add(cores + "/Thumbforge");
        for (const wxString& a : {wxString("-m"), wxString::Format("%ld", method), wxString("-d"),
                                  wxString::Format("%ld", duration), wxString("-c"), wxString("3"), wxString("-s"),
                                  wxString("160x120"), wxString("-o"), outDir, wxString("-i"), wxString(kId), movie})
            argv.Add(a);
        return RunProgram(argv);
    };
    auto argsOf = [&](const char* tool) {
        wxArrayString lines;
        SplitLines(wxString::FromUTF8(testsupport::ReadFile(cores + "/" + tool + ".args")), lines);
        return lines;
    };

    EXPECT_EQ(run(0, 12).rc, 0);
    EXPECT_EQ(Present(), Range(1, 3));
    wxArrayString expected;
    expected.Add("-endpos");
    expected.Add("12");
    expected.Add("-vo");
    expected.Add("jpeg:quality=75:outdir=\"" + tempDir.substr(0, tempDir.length() - 1) + "\"");
    for (const char* a : {"-vf", "framestep=I", "-frames", "1", "-ao", "null", "-vf", "scale=160:120"})
        expected.Add(a);
    for (const char* start : {"0", "4", "8"}) // an interval of 4 s is not above 4: the first starts at 0
    {
        expected.Add(movie);
        expected.Add("-ss");
        expected.Add(start);
    }
    EXPECT_EQ(wxJoin(argsOf("mplayer"), '\n'), wxJoin(expected, '\n'));

    for (long n = 1; n <= 3; ++n)
        wxRemoveFile(Thumb(n));
    EXPECT_EQ(run(10, -1).rc, 0); // the probe and the sequence both go to our ffmpeg
    EXPECT_EQ(Present(), Range(1, 3));
    const wxArrayString ffmpeg = argsOf("ffmpeg");
    ASSERT_FALSE(ffmpeg.empty());
    // 12 s probed, 3 frames: the moments 3.6, 7.6 and 11.6 s, each sought from 1.5 s before.
    EXPECT_EQ(ffmpeg.Last(), tempDir + "seek0003.bmp");
    for (const char* start : {"2.100", "6.100", "10.100"})
        EXPECT_NE(ffmpeg.Index(start), wxNOT_FOUND) << start;
}
