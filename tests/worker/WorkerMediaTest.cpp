// The media worker on real clips: its probe against ffmpeg's own report, and
// the strips it cuts.
#include "WorkerClips.h"

#include "Exec.h"
#include "TestSupport.h"
#include "Thumbforge.h"
#include "VideoInfoProcess.h"
#include "WorkerClient.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include <sys/stat.h>

using namespace mediaworker;
using workertest::Bytes;
using workertest::Clip;

namespace
{
// A report's fields as the catalogue takes them.
MovieRec RowFrom(const std::string& report)
{
    wxArrayString lines;
    DecodeOutputLines(report, lines);
    wxString text;
    for (const wxString& l : lines)
        text += l + "\n";
    MovieRec rec;
    VideoInfoProcess::ApplyReport(text, rec);
    return rec;
}

MovieRec RowFromFfmpeg(const wxString& path)
{
    wxArrayString out, err;
    ExecArgv(VideoInfoProcess::ProbeArgv(VideoInfoProcess::FindFfmpeg(testsupport::ProgramDir()), path), &out, &err);
    wxString text;
    for (const wxString& l : err)
        text += l + "\n";
    MovieRec rec;
    VideoInfoProcess::ApplyReport(text, rec);
    return rec;
}

StripTarget Target(const wxString& folder, int count, const std::string& id = "0123abcd")
{
    StripTarget target;
    target.count = count;
    target.width = 160;
    target.height = 120;
    target.folder = Bytes(folder);
    target.id = id;
    return target;
}

wxString Thumb(const wxString& folder, int n, const std::string& id = "0123abcd")
{
    return folder + "/" + wxString::FromUTF8(ThumbnailName(id, n).c_str());
}

std::vector<int> Range(int from, int to)
{
    std::vector<int> v;
    for (int n = from; n <= to; ++n)
        v.push_back(n);
    return v;
}

// Files left in a folder other than the thumbnails.
wxArrayString Leftovers(const wxString& folder)
{
    wxArrayString files, left;
    wxDir::GetAllFiles(folder, &files, wxEmptyString, wxDIR_FILES);
    for (const wxString& f : files)
        if (!f.EndsWith(".jpg"))
            left.Add(wxFileName(f).GetFullName());
    return left;
}
}

TEST(WorkerProbe, RowsEqualThoseOfFfmpegOnEveryClip)
{
    WorkerClient client(workertest::WorkerOptions());
    for (const std::string& name : workertest::ClipNames())
    {
        SCOPED_TRACE(name);
        const wxString path = Clip(name);
        ASSERT_FALSE(path.empty());
        const ProbeResult r = client.Probe(Bytes(path), 20000);
        ASSERT_EQ(r.status, Status::Ok) << r.message;
        const MovieRec mine = RowFrom(r.report);
        const MovieRec theirs = RowFromFfmpeg(path);
        if (name == "browser.webm")
        {
            // ffmpeg finds no length in the header; the worker reads it from the last timestamps.
            EXPECT_EQ(theirs.MOVIE_LENGTH, "-1");
            EXPECT_EQ(mine.MOVIE_LENGTH, "12");
        }
        else
            EXPECT_EQ(mine.MOVIE_LENGTH, theirs.MOVIE_LENGTH);
        EXPECT_EQ(mine.VIDEO, theirs.VIDEO);
        EXPECT_EQ(mine.AUDIO, theirs.AUDIO);
        EXPECT_EQ(r.lengthUs < 0, mine.MOVIE_LENGTH == "-1");
    }
}

TEST(WorkerStrip, ThumbnailsShowTheirOwnMoments)
{
    // Each thumbnail is the frame at its moment (the snapper's moments):
    // exact to the frame, whatever the keyframes, the container or the muxer.
    struct Case
    {
        const char* clip;
        long duration; // given to the worker; -1: its own
        int count;
    };
    const Case cases[] = {
        {"keyframes 10 s.mp4", 30, 5},
        {"stream.m2ts", 20, 7},
        {"mkvmerge.mkv", 10, 5},
        {"program.mpg", 6, 4},
        {"browser.webm", -1, 7},
    };
    WorkerClient client(workertest::WorkerOptions());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.clip);
        const wxString folder = testsupport::MakeTempFolder("strip");
        const StripResult r = client.Strip(Bytes(Clip(c.clip)), c.duration, Target(folder, c.count), 20000);
        ASSERT_EQ(r.status, Status::Ok) << r.message;
        EXPECT_EQ(r.written, Range(1, c.count));
        EXPECT_TRUE(Leftovers(folder).empty()) << wxJoin(Leftovers(folder), ' ');
        const long duration = c.duration >= 0 ? c.duration : static_cast<long>(workertest::ClipSeconds(c.clip));
        const double interval = static_cast<double>(duration) / c.count;
        for (int n = 1; n <= c.count; ++n)
        {
            SCOPED_TRACE(n);
            int w = 0, h = 0;
            workertest::JpegSize(Thumb(folder, n), w, h);
            EXPECT_EQ(w, 160);
            EXPECT_EQ(h, 120);
            EXPECT_NEAR(workertest::StampTime(Thumb(folder, n)),
                        static_cast<double>(Thumbforge::PlayerStart(n - 1, interval)), 0.001);
        }
    }
}

TEST(WorkerStrip, BlankFramesGiveWayToTheNextPicture)
{
    // A blank frame is replaced by the first picture after it, searched for
    // as far as the next thumbnail's moment or a few seconds, whichever is
    // more: 5 s of black reach past thumbnail 1's next moment (2 s), and a
    // picture 37 s after its moment lies between two keyframes.
    struct Case
    {
        const char* clip;
        long duration;
        int count;
        std::vector<double> shown; // the moment each thumbnail shows
    };
    const Case cases[] = {
        {"black opening.mp4", 20, 7, {5.0, 5.0, 5.0, 8, 11, 14, 17}},
        {"long black.mp4", 120, 2, {41.32, 60}},
    };
    WorkerClient client(workertest::WorkerOptions());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.clip);
        const wxString folder = testsupport::MakeTempFolder("blank");
        const StripResult r = client.Strip(Bytes(Clip(c.clip)), c.duration, Target(folder, c.count), 20000);
        ASSERT_EQ(r.status, Status::Ok) << r.message;
        ASSERT_EQ(r.written, Range(1, c.count));
        for (int n = 1; n <= c.count; ++n)
        {
            SCOPED_TRACE(n);
            EXPECT_FALSE(workertest::LooksBlank(Thumb(folder, n)));
            EXPECT_NEAR(workertest::StampTime(Thumb(folder, n)), c.shown[n - 1], 0.001);
        }
    }
}

TEST(WorkerStrip, RotatedClipsComeOutUpright)
{
    // As ffmpeg's command line shows them: the display matrix turns the
    // picture, then it is scaled to the thumbnail's size.
    WorkerClient client(workertest::WorkerOptions());
    for (const char* name : {"rotated 90.mp4", "rotated 180.mp4", "rotated 270.mp4"})
    {
        SCOPED_TRACE(name);
        const wxString folder = testsupport::MakeTempFolder("turn");
        const wxString clip = Clip(name);
        const StripResult r = client.Strip(Bytes(clip), 3, Target(folder, 1), 20000);
        ASSERT_EQ(r.status, Status::Ok) << r.message;
        const wxString reference = folder + "/ffmpeg.jpg";
        ASSERT_EQ(testsupport::Run(testsupport::Argv({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", clip,
                                                      "-frames:v", "1", "-s", "160x120", reference})),
                  0);
        const std::vector<int> mine = workertest::QuarterLevels(Thumb(folder, 1));
        const std::vector<int> theirs = workertest::QuarterLevels(reference);
        ASSERT_EQ(mine.size(), 4u);
        ASSERT_EQ(theirs.size(), 4u);
        // The white quarter has left the top left, to where ffmpeg shows it.
        EXPECT_LT(mine[0], 64);
        for (int q = 0; q < 4; ++q)
            EXPECT_NEAR(mine[q], theirs[q], 24) << "quarter " << q;
    }
}

TEST(WorkerStrip, WithoutVideoItSaysSoAtOnceAndWritesNothing)
{
    // Sound only, and sound with a cover picture: the caller makes the placeholders.
    WorkerClient client(workertest::WorkerOptions());
    for (const char* name : {"audio only.mp4", "cover.mp3"})
    {
        SCOPED_TRACE(name);
        const wxString folder = testsupport::MakeTempFolder("novideo");
        const StripResult r = client.Strip(Bytes(Clip(name)), 6, Target(folder, 7), 20000);
        EXPECT_EQ(r.status, Status::NoVideo);
        const StripTarget target = Target(folder, 7);
        const ProbeResult p = client.Probe(Bytes(Clip(name)), 20000, &target, 20000);
        EXPECT_EQ(p.status, Status::Ok);
        EXPECT_EQ(p.strip.status, Status::NoVideo);
        wxArrayString files;
        wxDir::GetAllFiles(folder, &files);
        EXPECT_TRUE(files.empty());
    }
}

TEST(WorkerStrip, NoLengthCutsOneFrame)
{
    // As the snapper: duration 0 (a picture, or nothing known) gives thumbnail 1 only.
    WorkerClient client(workertest::WorkerOptions());
    const wxString folder = testsupport::MakeTempFolder("one");
    StripResult r = client.Strip(Bytes(Clip("picture.jpg")), -1, Target(folder, 7), 20000);
    EXPECT_EQ(r.status, Status::Ok) << r.message;
    EXPECT_EQ(r.written, std::vector<int>{1});
    r = client.Strip(Bytes(Clip("h264.mp4")), 0, Target(folder, 7, "other"), 20000);
    EXPECT_EQ(r.written, std::vector<int>{1});
    EXPECT_NEAR(workertest::StampTime(Thumb(folder, 1, "other")), 0.0, 0.001);
}

TEST(WorkerStrip, ProbeCutsTheStripOnlyWhenTheSetIsNotWhole)
{
    WorkerClient client(workertest::WorkerOptions());
    const wxString folder = testsupport::MakeTempFolder("set");
    const std::string clip = Bytes(Clip("h264.mp4"));
    const StripTarget target = Target(folder, 5);

    ProbeResult r = client.Probe(clip, 20000, &target, 20000);
    ASSERT_EQ(r.status, Status::Ok);
    EXPECT_TRUE(r.strip.asked);
    EXPECT_FALSE(r.strip.present);
    EXPECT_EQ(r.strip.status, Status::Ok);
    EXPECT_EQ(r.strip.written, Range(1, 5));
    // The probe's own length (5 s) set the moments.
    for (int n = 1; n <= 5; ++n)
        EXPECT_NEAR(workertest::StampTime(Thumb(folder, n)), n - 1.0, 0.001);

    r = client.Probe(clip, 20000, &target, 20000);
    EXPECT_TRUE(r.strip.present);
    EXPECT_TRUE(r.strip.written.empty());

    // An empty file (a full disk) counts as missing: the set is cut again.
    ASSERT_TRUE(testsupport::WriteFile(Thumb(folder, 3), ""));
    r = client.Probe(clip, 20000, &target, 20000);
    EXPECT_FALSE(r.strip.present);
    EXPECT_EQ(r.strip.written, Range(1, 5));
    EXPECT_GT(wxFileName::GetSize(Thumb(folder, 3)), 0u);
}

TEST(WorkerStrip, AThumbnailThatCannotBeWrittenFailsTheStripAndLeavesNoPart)
{
    WorkerClient client(workertest::WorkerOptions());
    const wxString folder = testsupport::MakeTempFolder("unwritable");
    // A folder under thumbnail 2's name: the rename onto it fails.
    ASSERT_TRUE(wxFileName::Mkdir(Thumb(folder, 2)));
    const StripResult r = client.Strip(Bytes(Clip("h264.mp4")), 5, Target(folder, 5), 20000);
    EXPECT_EQ(r.status, Status::Failed);
    EXPECT_EQ(r.written, std::vector<int>{1});
    EXPECT_NE(r.message.find("_02.jpg"), std::string::npos) << r.message;
    EXPECT_TRUE(Leftovers(folder).empty()) << wxJoin(Leftovers(folder), ' ');
}

TEST(WorkerStrip, AThumbnailTakesThePlaceOfALinkUnderItsNameAndLeavesItsTargetAlone)
{
    WorkerClient client(workertest::WorkerOptions());
    const wxString folder = testsupport::MakeTempFolder("linked");
    const wxString outside = testsupport::MakeTempFolder("outside") + "/keep.txt";
    ASSERT_TRUE(testsupport::WriteFile(outside, "mine"));
    // A new name, a name held by a link to someone's file, a stale part.
    ASSERT_EQ(::symlink(outside.fn_str(), Thumb(folder, 2).fn_str()), 0);
    ASSERT_TRUE(testsupport::WriteFile(Thumb(folder, 3) + ".part", "stale"));
    ASSERT_TRUE(testsupport::WriteFile(Thumb(folder, 3), ""));
    const StripResult r = client.Strip(Bytes(Clip("h264.mp4")), 5, Target(folder, 3), 20000);
    ASSERT_EQ(r.status, Status::Ok) << r.message;
    EXPECT_EQ(r.written, Range(1, 3));
    const double moments[] = {0, 1, 3};
    for (int n = 1; n <= 3; ++n)
    {
        EXPECT_FALSE(wxFileName::Exists(Thumb(folder, n), wxFILE_EXISTS_SYMLINK | wxFILE_EXISTS_NO_FOLLOW)) << n;
        EXPECT_NEAR(workertest::StampTime(Thumb(folder, n)), moments[n - 1], 0.001) << n;
    }
    EXPECT_EQ(testsupport::ReadFile(outside), "mine");
    EXPECT_TRUE(Leftovers(folder).empty()) << wxJoin(Leftovers(folder), ' ');
}
