/*
 * Tests VideoInfoProcess on three kinds of input: hand-written ffmpeg reports, real files made on
 * the spot with ffmpeg, and files or programs that are absent or hold no media. The probing tests
 * make a temporary folder, put a file in it, call GetVideoInfoFromFile and compare the text fields
 * of a MovieRec. Unreadable media is expected to give a true result with "-1", "No Video" and "No
 * Audio", while a false result goes with a record left as it was. Two tests change the working
 * directory or PATH, which belong to the whole process, so later tests rely on the old value being
 * put back.
 */
#include "MediaTestUtil.h"
#include "SyncExecute.h"
#include "TestSupport.h"
#include "VideoInfoProcess.h"

#include <gtest/gtest.h>
#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/utils.h>

namespace
{
using testsupport::Argv;

bool Ffmpeg(std::initializer_list<wxString> args)
{
    // With -nostdin and -y ffmpeg neither reads the terminal nor asks before overwriting, so a run
    // cannot hang on a question.
    wxArrayString argv = Argv({"ffmpeg", "-nostdin", "-loglevel", "error", "-y"});
    for (const wxString& a : args)
        argv.Add(a);
    return testsupport::Run(argv) == 0;
}

// A program folder without a cores/ffmpeg: ffmpeg comes from PATH.
wxString PlainProgramFolder()
{
    return testsupport::MakeTempFolder("program");
}

bool IsTimeText(const wxString& t)
{
    wxDateTime dt;
    wxString::const_iterator end;
    // ParseFormat may stop before trailing text and takes one-digit fields, so parsing alone is
    // not enough: the length must be 10 + 1 + 8 = 19 and the parse must reach the end.
    return t.length() == 19 && dt.ParseFormat(t, "%Y-%m-%d %H:%M:%S", &end) && end == t.end();
}
}

TEST(VideoInfo, HhmmssToSec)
{
    EXPECT_EQ(VideoInfoProcess::hhmmssToSec("00:00:59"), "59");
    EXPECT_EQ(VideoInfoProcess::hhmmssToSec("10:00:00"), "36000");
    // 1 * 3600 + 23 * 60 + 45 = 5025; the .67 is cut off, as rounding would give 5026.
    EXPECT_EQ(VideoInfoProcess::hhmmssToSec("01:23:45.67"), "5025");
    // 99 * 3600 + 59 * 60 + 59 = 359999, so hours may go past 23.
    EXPECT_EQ(VideoInfoProcess::hhmmssToSec("99-59-59"), "359999"); // separators are not checked
}

TEST(VideoInfo, ApplyReportTakesFirstStreamsAndDuration)
{
    // The same record takes three reports in a row, so a value left over from an earlier report
    // would show up in the later checks.
    MovieRec r;
    // Two audio streams are listed and the first has to win: AUDIO must hold the mp3 text, not the
    // pcm one.
    VideoInfoProcess::ApplyReport(
        L"Input #0, avi, from '/m/\u65e5\u672c.avi':\n"
        L"  Duration: 01:23:45.67, start: 0.000000, bitrate: 1411 kb/s\n"
        L"  Stream #0.0: Video: mpeg4, yuv420p, 640x480, 25 tbr\n"
        L"  Stream #0.1: Audio: mp3, 48000 Hz, stereo, s16, 128 kb/s\n"
        L"  Stream #0.2: Audio: pcm \u97f3\u58f0\n",
        r);
    EXPECT_EQ(r.MOVIE_LENGTH, "5025");
    EXPECT_EQ(r.VIDEO, "mpeg4, yuv420p, 640x480, 25 tbr");
    EXPECT_EQ(r.AUDIO, "mp3, 48000 Hz, stereo, s16, 128 kb/s");

    VideoInfoProcess::ApplyReport("Input #0, h264, from 'x':\n  Duration: N/A, bitrate: N/A\n", r);
    // N/A is no time, so the length must turn into -1 instead of keeping 5025.
    EXPECT_EQ(r.MOVIE_LENGTH, "-1");
    EXPECT_EQ(r.VIDEO, "No Video");
    EXPECT_EQ(r.AUDIO, "No Audio");

    // The stream number has a colon here and a dot in the first report; both spellings must be
    // recognised.
    VideoInfoProcess::ApplyReport(L"Input #0, x, from 'y':\n  Stream #0:0: Audio: \u97f3\u58f0 z\n", r);
    EXPECT_EQ(r.AUDIO, L"\u97f3\u58f0 z");
}

TEST(VideoInfo, ProbesRealMovies)
{
    const wxString dir = testsupport::MakeTempFolder();
    // One clip to make and what its probe must report. The video and audioDesc texts are only
    // prefixes, since ffmpeg adds further details after the codec name; a null audioDesc goes with
    // a clip without sound.
    struct Case
    {
        const char* name;
        double seconds;
        bool audio;
        const char* codecArgs;
        const char* video;
        const char* audioDesc;
    };
    const Case cases[] = {
        {"clip.avi", 3, true, "-c:v mpeg4 -c:a libmp3lame", "mpeg4", "mp3"},
        {"clip.mp4", 4, true, "-c:v libx264 -preset ultrafast -c:a aac", "h264", "aac"},
        {"clip.mkv", 2, false, "-c:v libx264 -preset ultrafast", "h264", nullptr},
    };
    for (const Case& c : cases)
    {
        const wxString path = dir + "/" + c.name;
        ASSERT_TRUE(testsupport::MakeClip(path, c.seconds, 320, 240, c.audio, c.codecArgs)) << c.name;
        MovieRec r;
        // MOVIE_NAME and CONTAINER are filled beforehand to show at the end of the loop that a
        // probe leaves them alone.
        r.MOVIE_NAME = "keep-me";
        r.MOVIE_PATH = path;
        r.CONTAINER = "kept";
        // Starts as true, so the false expected below proves that the call wrote to it.
        bool missing = true;
        ASSERT_TRUE(VideoInfoProcess::GetVideoInfoFromFile(path, r, PlainProgramFolder(), &missing)) << c.name;
        EXPECT_FALSE(missing);
        // %d needs an int, hence the cast; the lengths are whole numbers, so 3.0 becomes "3" with
        // nothing lost.
        EXPECT_EQ(r.MOVIE_LENGTH, wxString::Format("%d", static_cast<int>(c.seconds))) << c.name;
        EXPECT_TRUE(r.VIDEO.StartsWith(c.video)) << c.name << ": " << r.VIDEO;
        EXPECT_TRUE(r.VIDEO.Contains("320x240")) << r.VIDEO;
        if (c.audioDesc)
            EXPECT_TRUE(r.AUDIO.StartsWith(c.audioDesc)) << c.name << ": " << r.AUDIO;
        else
            EXPECT_EQ(r.AUDIO, "No Audio");
        // The description is one line of a longer report; a line break in it would mean that the
        // next line was taken along.
        EXPECT_FALSE(r.VIDEO.Contains("\n"));
        EXPECT_EQ(r.MOVIE_SIZE, wxFileName::GetSize(path).ToString());
        EXPECT_TRUE(IsTimeText(r.LAST_DATE)) << r.LAST_DATE;
        EXPECT_TRUE(IsTimeText(r.FILE_DATE)) << r.FILE_DATE;
        EXPECT_TRUE(IsTimeText(r.REGIST_DATE)) << r.REGIST_DATE;
        EXPECT_EQ(r.MOVIE_NAME, "keep-me");
        EXPECT_EQ(r.CONTAINER, "kept");
    }
}

TEST(VideoInfo, TimesAreLocalFileTimes)
{
    const wxString dir = testsupport::MakeTempFolder();
    const wxString path = dir + "/dated.avi";
    ASSERT_TRUE(testsupport::MakeClip(path, 1, 160, 120, false));
    const wxDateTime when(17, wxDateTime::May, 2009, 21, 4, 33);
    // Access and modification time get the same value and the creation time is not set. LAST_DATE
    // must then show the same local clock reading, so a conversion to UTC would fail wherever the
    // zone has an offset.
    ASSERT_TRUE(wxFileName(path).SetTimes(&when, &when, nullptr));
    MovieRec r;
    const wxDateTime before = wxDateTime::Now();
    ASSERT_TRUE(VideoInfoProcess::GetVideoInfoFromFile(path, r, PlainProgramFolder()));
    EXPECT_EQ(r.LAST_DATE, "2009-05-17 21:04:33");
    wxDateTime regist;
    ASSERT_TRUE(regist.ParseFormat(r.REGIST_DATE, "%Y-%m-%d %H:%M:%S"));
    // The text has no fractions, so it can lie just before the moment noted above: at 10:00:00.8
    // it reads 10:00:00. Hence the absolute difference, with 5 seconds allowed for the probe.
    EXPECT_LE(std::abs((regist - before).GetSeconds().ToLong()), 5);
}

TEST(VideoInfo, AudioOnlyAndTwoAudioStreams)
{
    const wxString dir = testsupport::MakeTempFolder();
    const wxString wav = dir + "/tone.wav";
    // The lavfi input computes a sine tone, so no sound file has to be kept with the tests.
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=2", wav}));
    MovieRec r;
    ASSERT_TRUE(VideoInfoProcess::GetVideoInfoFromFile(wav, r, PlainProgramFolder()));
    EXPECT_EQ(r.VIDEO, "No Video");
    EXPECT_TRUE(r.AUDIO.StartsWith("pcm_s16le")) << r.AUDIO;
    EXPECT_EQ(r.MOVIE_LENGTH, "2");

    const wxString two = dir + "/two-audio.mkv";
    // Without the -map options ffmpeg would choose a single audio stream. The two tones get
    // different codecs so that the prefix tells which one was reported; flac is the first.
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=duration=2:size=160x120:rate=25", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=2", "-f", "lavfi", "-i", "sine=frequency=880:duration=2",
                        "-map", "0", "-map", "1", "-map", "2", "-c:v", "libx264", "-preset", "ultrafast", "-c:a:0",
                        "flac", "-c:a:1", "pcm_s16le", two}));
    // The record still holds the results for the wav file, so VIDEO also has to change from "No
    // Video".
    ASSERT_TRUE(VideoInfoProcess::GetVideoInfoFromFile(two, r, PlainProgramFolder()));
    EXPECT_TRUE(r.AUDIO.StartsWith("flac")) << r.AUDIO;
    EXPECT_TRUE(r.VIDEO.StartsWith("h264")) << r.VIDEO;
}

TEST(VideoInfo, SizeFloorAndMissingFile)
{
    const wxString dir = testsupport::MakeTempFolder();
    MovieRec r;
    // A text no probe would produce, to show that none of the three refused inputs (absent path,
    // folder, 1023 bytes) touches the record.
    r.MOVIE_SIZE = "untouched";
    EXPECT_FALSE(VideoInfoProcess::GetVideoInfoFromFile(dir + "/absent.avi", r, PlainProgramFolder()));
    EXPECT_FALSE(VideoInfoProcess::GetVideoInfoFromFile(dir, r, PlainProgramFolder())); // a folder

    ASSERT_TRUE(testsupport::WriteFile(dir + "/1023.avi", std::string(1023, 'x')));
    EXPECT_FALSE(VideoInfoProcess::GetVideoInfoFromFile(dir + "/1023.avi", r, PlainProgramFolder()));
    EXPECT_EQ(r.MOVIE_SIZE, "untouched");
    EXPECT_TRUE(r.LAST_DATE.empty());
    EXPECT_TRUE(r.MOVIE_LENGTH.empty());

    // One byte more reaches the limit of 1024. The content is still no media, so the call succeeds
    // with the real size and the fallback texts.
    ASSERT_TRUE(testsupport::WriteFile(dir + "/1024.avi", std::string(1024, 'x')));
    EXPECT_TRUE(VideoInfoProcess::GetVideoInfoFromFile(dir + "/1024.avi", r, PlainProgramFolder()));
    EXPECT_EQ(r.MOVIE_SIZE, "1024");
    EXPECT_EQ(r.MOVIE_LENGTH, "-1");
    EXPECT_EQ(r.VIDEO, "No Video");
    EXPECT_EQ(r.AUDIO, "No Audio");
}

TEST(VideoInfo, SparseFileOver4GiBKeepsItsFullSize)
{
    const wxString dir = testsupport::MakeTempFolder();
    const wxString path = dir + "/huge.mkv";
    // 5 * 1073741824 + 7 = 5368709127, which needs more than 32 bits; cut to 32 bits it would read
    // 1073741831. The ULL suffix keeps the multiplication itself from overflowing an int.
    const std::uint64_t size = 5ULL * 1024 * 1024 * 1024 + 7;
    // A sparse file has its full length without its blocks being written, so this needs little
    // disk space.
    ASSERT_TRUE(mediatest::MakeSparseFile(path, size));
    MovieRec r;
    ASSERT_TRUE(VideoInfoProcess::GetVideoInfoFromFile(path, r, PlainProgramFolder()));
    EXPECT_EQ(r.MOVIE_SIZE, "5368709127");
    EXPECT_EQ(r.MOVIE_LENGTH, "-1");
}

TEST(VideoInfo, DurationNotAvailable)
{
    const wxString dir = testsupport::MakeTempFolder();
    const wxString path = dir + "/raw.h264";
    // Format h264 writes the bare video stream without a container, so no duration is stored
    // anywhere.
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=duration=2:size=160x120:rate=25", "-c:v", "libx264",
                        "-preset", "ultrafast", "-f", "h264", path}));
    // Check the premise: ffmpeg really prints N/A for this one.
    wxString out, err;
    // ffmpeg prints its report on the error stream, so the text to look at is in err.
    SyncExecute(VideoInfoProcess::ProbeArgv(VideoInfoProcess::FindFfmpeg(PlainProgramFolder()), path), out, err,
                true);
    ASSERT_TRUE(err.Contains("Duration: N/A")) << err;
    MovieRec r;
    ASSERT_TRUE(VideoInfoProcess::GetVideoInfoFromFile(path, r, PlainProgramFolder()));
    EXPECT_EQ(r.MOVIE_LENGTH, "-1");
    EXPECT_TRUE(r.VIDEO.StartsWith("h264")) << r.VIDEO;
}

TEST(VideoInfo, AwkwardNamesReachFfmpegIntact)
{
    const wxString dir = testsupport::MakeTempFolder();
    const wxString names[] = {
        L"\u65e5\u672c\u8a9e\u306e\u6620\u753b.avi", // Japanese
        "say \"cheese\" it's.avi",                    // quotes and blanks
        "-starts-with-dash.avi",                      // would read as an option
        "proto:colon.avi",                            // would read as a protocol
        "100%% $HOME `id`;.avi",                      // shell and format characters
        "-",                                          // stdin, if handed over as it is
    };
    // Made once under a plain name and then copied, so the cases differ in nothing but the name.
    const wxString clip = dir + "/source.avi";
    ASSERT_TRUE(testsupport::MakeClip(clip, 2, 160, 120, true));

    // A cores/ffmpeg wrapper records its arguments, NUL-separated, then runs the real one.
    const wxString program = testsupport::MakeTempFolder("program");
    // dir has no cores/ffmpeg, so this finds the one on PATH. The wrapper needs that path to hand
    // over to the real program.
    const wxString realFfmpeg = VideoInfoProcess::FindFfmpeg(dir);
    ASSERT_FALSE(realFfmpeg.empty());
    const wxString log = dir + "/args.log";
    // The quoted "$@" keeps each argument whole, and NUL cannot occur inside one, so the log is
    // unambiguous. The single > empties the log at each run, leaving only the latest call. With
    // exec the real ffmpeg takes the wrapper's place, so its output and exit status come through.
    mediatest::WriteScript(program + "/cores/ffmpeg",
                           "printf '%s\\0' \"$@\" > '" + std::string(log.utf8_str()) + "'\nexec '" +
                               std::string(realFfmpeg.utf8_str()) + "' \"$@\"\n");
    EXPECT_EQ(VideoInfoProcess::FindFfmpeg(program), program + "/cores/ffmpeg");

    const wxString oldCwd = wxGetCwd();
    // The bare names in the loop only resolve from inside this folder.
    wxSetWorkingDirectory(dir);
    for (const wxString& name : names)
    {
        const wxString path = dir + "/" + name;
        ASSERT_TRUE(wxCopyFile(clip, path)) << name;
        // Relative names too, for the dash and colon cases.
        for (const wxString& given : {path, name})
        {
            MovieRec r;
            ASSERT_TRUE(VideoInfoProcess::GetVideoInfoFromFile(given, r, program)) << given;
            EXPECT_EQ(r.MOVIE_LENGTH, "2") << given;
            EXPECT_TRUE(r.VIDEO.StartsWith("mpeg4")) << given << ": " << r.VIDEO;
            const std::string args = testsupport::ReadFile(log);
            // Whichever form was given, the full path must follow -i: for "-" that is dir + "/-",
            // which ffmpeg cannot take for stdin. The closing NUL rules out a longer argument. The
            // NULs are added as characters because a string literal would end at the first one.
            const std::string expected = std::string("-i") + '\0' + std::string(path.utf8_str()) + '\0';
            EXPECT_NE(args.find(expected), std::string::npos) << given;
        }
    }
    wxSetWorkingDirectory(oldCwd);

    // The Japanese name comes back intact inside ffmpeg's report, whatever the locale.
    wxString out, err;
    SyncExecute(VideoInfoProcess::ProbeArgv(realFfmpeg, dir + "/" + names[0]), out, err, true);
    EXPECT_TRUE(err.Contains(names[0])) << err;
}

TEST(VideoInfo, MissingFfmpegIsReported)
{
    const wxString dir = testsupport::MakeTempFolder();
    const wxString path = dir + "/clip.avi";
    // Made before PATH changes, while ffmpeg can still be found.
    ASSERT_TRUE(testsupport::MakeClip(path, 1, 160, 120, false));
    wxString oldPath;
    wxGetEnv("PATH", &oldPath);
    // Neither place is left to find ffmpeg in: this folder does not exist, and the program folder
    // has no cores/ffmpeg. Until PATH is restored the checks use EXPECT, since a failed ASSERT
    // would return and leave PATH changed.
    wxSetEnv("PATH", dir + "/nowhere");
    const wxString program = PlainProgramFolder();
    EXPECT_TRUE(VideoInfoProcess::FindFfmpeg(program).empty());
    MovieRec r;
    bool missing = false;
    EXPECT_TRUE(VideoInfoProcess::GetVideoInfoFromFile(path, r, program, &missing));
    wxSetEnv("PATH", oldPath);
    EXPECT_TRUE(missing);
    EXPECT_EQ(r.MOVIE_LENGTH, "-1");
    EXPECT_EQ(r.VIDEO, "No Video");
    EXPECT_EQ(r.AUDIO, "No Audio");
    // The size comes from the file itself, so it is filled in even without ffmpeg.
    EXPECT_FALSE(r.MOVIE_SIZE.empty());
    EXPECT_FALSE(VideoInfoProcess::FfmpegMissingText().empty());
}
