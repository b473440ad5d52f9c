// The pieces of Thumbforge that decide what the tools are asked for: argument
// vectors, the id, the file names, the command-line parser, and how frames
// are judged and put in place.
#include "Thumbforge.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/image.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Thumbforge;

namespace
{
// Turns the wide strings into UTF-8 std::strings, so a whole argument vector can be compared in
// one EXPECT_EQ that checks count, order and content together.
std::vector<std::string> ToStd(const wxArrayString& a)
{
    std::vector<std::string> v;
    for (const wxString& s : a)
        v.push_back(s.utf8_string());
    return v;
}

// The value that follows the first occurrence of option in argv, or "<none>".
std::string ValueAfter(const wxArrayString& argv, const char* option)
{
    for (size_t i = 0; i + 1 < argv.size(); ++i)
        if (argv[i] == option)
            return argv[i + 1].utf8_string();
    return "<none>";
}

// The -ss values of the player command, in order.
std::vector<long> Starts(const wxArrayString& argv)
{
    std::vector<long> starts;
    for (size_t i = 0; i + 1 < argv.size(); ++i)
        if (argv[i] == "-ss")
        {
            // Text that does not begin with a number leaves the -1 in place. No table below
            // expects that start, so such a value shows up as a mismatch and is not silently
            // dropped.
            long v = -1;
            argv[i + 1].ToLong(&v);
            starts.push_back(v);
        }
    return starts;
}
}

TEST(ThumbforgeFfmpegCommand, ProbeSingleFrameAndSequence)
{
    // Blanks and double quotes in the name show that the path travels as one unescaped element; no
    // shell takes the vector apart again.
    const wxString movie = "/m/a b \"c\".avi";

    // Probe: only the input, no output file, nothing to overwrite.
    EXPECT_EQ(ToStd(FFmpegArgv("ffmpeg", movie, "", 1, 0, "", ModeSequence, 1.0)),
              (std::vector<std::string>{"ffmpeg", "-nostdin", "-i", movie.utf8_string()}));

    // A single frame uses the fixed rate 1. The interval passed here is 0.0, so a rate worked out
    // as 1 / interval would have nothing valid to divide by.
    EXPECT_EQ(ToStd(FFmpegArgv("ffmpeg", movie, "160x120", 1, 0, "/t/thumb.bmp", ModeOneFrame, 0.0)),
              (std::vector<std::string>{"ffmpeg", "-nostdin", "-y", "-i", movie.utf8_string(), "-vframes", "1", "-f",
                                        "image2", "-r", "1", "-s", "160x120", "/t/thumb.bmp"}));

    struct Case
    {
        long count;
        double interval;
        const char* size;
        const char* vframes;
        const char* rate;
        const char* s;
    };
    // The sequence asks for two frames more than the count (6 gives 8, 1 gives 3) and for a rate
    // of 1 / interval with six decimals: 1 / 100 is 0.010000, 1 / 120 is 0.008333, and 1 / (600 /
    // 7) = 7 / 600 is 0.011667.
    const Case cases[] = {
        {6, 100.0, "160x120", "8", "0.010000", "160x120"},
        {1, 120.0, "", "3", "0.008333", "<none>"},
        {7, 600.0 / 7, "320x180", "9", "0.011667", "320x180"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        const wxArrayString argv = FFmpegArgv("ffmpeg", movie, c.size, c.count, 0, "/t/thumb%02d.bmp", ModeSequence,
                                              c.interval);
        EXPECT_EQ(ValueAfter(argv, "-vframes"), c.vframes);
        EXPECT_EQ(ValueAfter(argv, "-r"), c.rate);
        EXPECT_EQ(ValueAfter(argv, "-f"), "image2");
        EXPECT_EQ(ValueAfter(argv, "-s"), c.s);
        // The pattern has to arrive with its %02d intact, because ffmpeg itself fills in the
        // number of each image. It comes last since ffmpeg applies output options to the file name
        // that follows them.
        EXPECT_EQ(argv.Last(), "/t/thumb%02d.bmp");
    }

    // A start offset goes before the input.
    EXPECT_EQ(ValueAfter(FFmpegArgv("ffmpeg", movie, "", 1, 5, "/o.bmp", ModeOneFrame, 0), "-ss"), "5");
}

TEST(ThumbforgePlayerCommand, EndPositionAndStarts)
{
    struct Case
    {
        long count;
        double interval;
        long method;
        const char* endpos;
        std::vector<long> starts;
    };
    // Frame k, counted from 0, starts at k * interval cut to whole seconds: with 600 / 7 = 85.71,
    // frame 2 is at 171.43 and becomes 171. The first frame starts at 4 instead of 0 when the
    // interval is above 4, so 4.5 gives 4, 4, 9. Method 1 has the end position 36; the other
    // methods tried here, negative and large ones included, have 12.
    const Case cases[] = {
        {4, 3.0, 0, "12", {0, 3, 6, 9}},
        {4, 10.0, 1, "36", {4, 10, 20, 30}},
        {6, 100.0, 0, "12", {4, 100, 200, 300, 400, 500}},
        {3, 4.0, 5, "12", {0, 4, 8}},    // 4 seconds is not above 4
        {3, 4.5, -2, "12", {4, 4, 9}},   // truncated toward zero
        {7, 600.0 / 7, 9, "12", {4, 85, 171, 257, 342, 428, 514}},
    };
    const wxString movie = "/m/my movie.avi";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.count << " x " << c.interval << " method " << c.method);
        const wxArrayString argv = PlayerArgv("mplayer", movie, "160x120", c.count, c.method, c.interval, "/t/");
        EXPECT_EQ(ValueAfter(argv, "-endpos"), c.endpos);
        EXPECT_EQ(Starts(argv), c.starts);
        // One copy of the movie per frame, each followed by its own start.
        size_t copies = 0;
        for (size_t i = 0; i < argv.size(); ++i)
            if (argv[i] == movie)
            {
                ++copies;
                // Guards the read of argv[i + 1] below. An ASSERT leaves the test body, so a movie
                // in last place ends the test here and does not index past the end.
                ASSERT_LT(i + 1, argv.size());
                EXPECT_EQ(argv[i + 1], "-ss");
            }
        EXPECT_EQ(copies, static_cast<size_t>(c.count));
    }

    // The complete vector fixes what the table above does not look at: the trailing slash of the
    // folder is dropped inside outdir, the x of the size becomes a colon for the scale filter, and
    // even a lone frame starts at 4 when the interval is above 4.
    EXPECT_EQ(ToStd(PlayerArgv("mplayer", movie, "160x120", 1, 0, 10.0, "/t/")),
              (std::vector<std::string>{"mplayer", "-endpos", "12", "-vo", "jpeg:quality=75:outdir=\"/t\"", "-vf",
                                        "framestep=I", "-frames", "1", "-ao", "null", "-vf", "scale=160:120",
                                        "/m/my movie.avi", "-ss", "4"}));
    // An empty size leaves scale= empty.
    EXPECT_EQ(ValueAfter(PlayerArgv("mplayer", movie, "", 2, 0, 10.0, "/t/"), "-vf"), "framestep=I");
    // -vf occurs twice and ValueAfter stops at the first, so the scale filter is looked up with
    // Index instead. Index compares whole elements, which means "scale=160:120" would not match
    // "scale=".
    const wxArrayString noSize = PlayerArgv("mplayer", movie, "", 2, 0, 10.0, "/t/");
    EXPECT_NE(noSize.Index("scale="), wxNOT_FOUND);
    // The size cannot add filters of its own.
    EXPECT_NE(PlayerArgv("mplayer", movie, "1x2,screenshot", 1, 0, 10.0, "/t/").Index("scale=1:2\\,screenshot"),
              wxNOT_FOUND);
}

TEST(ThumbforgePlayerCommand, OutputFolderQuoting)
{
    struct Case
    {
        const char* folder;
        const char* vo;
    };
    // A comma gets a backslash even inside the quotes, while blanks, colons and single quotes pass
    // unchanged. In the last row the prefix counts the UTF-8 bytes of the plain folder: seven
    // ASCII characters plus two bytes for ö make 9, and the backslash added before the comma is
    // not counted.
    const Case cases[] = {
        {"/h/Reelshelf/temp", "jpeg:quality=75:outdir=\"/h/Reelshelf/temp\""},
        {"/h/a b:c'd/temp", "jpeg:quality=75:outdir=\"/h/a b:c'd/temp\""},
        {"/h/x,y/temp", "jpeg:quality=75:outdir=\"/h/x\\,y/temp\""},
        // A double quote needs the length-prefixed form (bytes, before escaping).
        {"/h/q\"u,ö", "jpeg:quality=75:outdir=%9%/h/q\"u\\,ö"},
    };
    // FromUTF8 and utf8_string keep the ö independent of the locale the tests run in.
    for (const Case& c : cases)
        EXPECT_EQ(PlayerVideoOut(wxString::FromUTF8(c.folder)).utf8_string(), c.vo);
}

TEST(ThumbforgeDuration, FromFfmpegReport)
{
    struct Case
    {
        const char* report;
        long seconds;
    };
    // The fraction is dropped, not rounded: 01:00:05.99 is 3600 + 5 = 3605. A result of 0
    // therefore covers both a clip shorter than a second and a report without a usable length.
    const Case cases[] = {
        {"Input #0, avi, from 'a.avi':\n  Duration: 00:02:00.04, start: 0.000000, bitrate: 1 kb/s\n", 120},
        {"  Duration: 01:00:05.99, start: 0\n", 3605},
        {"  Duration: 00:00:00.40, start: 0\n", 0},
        {"  Duration: N/A, bitrate: N/A\n", 0},
        {"", 0},
        {"a.avi: Invalid data found when processing input\n", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DurationFromReport(c.report), c.seconds) << c.report;
}

TEST(ThumbforgeId, SamplesFromTheFirstStep)
{
    const wxString folder = testsupport::MakeTempFolder("id");
    std::string bytes(1000000, '\0');
    // Neighbouring bytes differ by 131 or 132 modulo 256, so a sample taken one byte too early or
    // too late cannot match by chance.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    const wxString path = folder + "/movie.bin";
    ASSERT_TRUE(testsupport::WriteFile(path, bytes));

    // step 58823: offsets k * s + (k - 1), starting at 58823, not at half a step further.
    std::string expected;
    // Dividing by 17 for 16 samples leaves room after the last one: s is 58823, the offsets run
    // 58823, 117647 and so on, and the sixteenth is 16 * 58823 + 15 = 941183, still inside the
    // million bytes.
    const size_t s = 1000000 / 17;
    for (size_t k = 1; k <= 16; ++k)
    {
        // Two hex digits and the terminating zero.
        char hex[3];
        // The cast to unsigned char matters where char is signed: a byte of 0x80 or more would
        // otherwise be widened to a negative int and print as ffffff.., of which the buffer keeps
        // the wrong two digits.
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(bytes[k * s + (k - 1)]));
        expected += hex;
    }
    unsigned char sampled[16] = {};
    wxULongLong size;
    EXPECT_EQ(CreateID(path, sampled, 16, &size).utf8_string(), expected);
    EXPECT_EQ(size, wxULongLong(1000000));
    EXPECT_EQ(sampled[0], static_cast<unsigned char>(bytes[58823]));

    // With 16 bytes the step 16 / 17 is 0, so there is nothing to space the samples by. The
    // expected id is empty, the same answer as for a file that does not exist.
    ASSERT_TRUE(testsupport::WriteFile(folder + "/tiny.bin", std::string(16, 'x')));
    EXPECT_EQ(CreateID(folder + "/tiny.bin"), "");
    EXPECT_EQ(CreateID(folder + "/missing.bin"), "");
    // Without the optional arguments the id has the same form: 16 samples at two digits each.
    EXPECT_EQ(CreateID(folder + "/movie.bin").length(), 32u);
}

TEST(ThumbforgeNames, ThumbnailFiles)
{
    EXPECT_EQ(ThumbnailPath("/t/160x120x6", "ab", 1), "/t/160x120x6/ab_01.jpg");
    EXPECT_EQ(ThumbnailPath("/t/160x120x6/", "ab", 6), "/t/160x120x6/ab_06.jpg");
    // Percent signs in the folder and the id must come through literally; joining them into a
    // format string would read %d and %s as conversions. The number is padded to at least two
    // digits and grows to three at 100.
    EXPECT_EQ(ThumbnailPath("/t/100%d", "a%s", 100), "/t/100%d/a%s_100.jpg");
    EXPECT_EQ(ThumbnailPath(".", "ab", 2), "./ab_02.jpg");
}

TEST(ThumbforgeCommandLine, Parse)
{
    struct Case
    {
        // The arguments without the program name, which the loop adds as element 0 because the
        // parser expects a vector laid out like main's.
        std::vector<const char*> args;
        ParseResult result;
    };
    const Case cases[] = {
        {{"-h"}, ParseResult::Help},
        {{"--help"}, ParseResult::Help},
        {{}, ParseResult::Error},                          // the movie is mandatory
        {{"a.avi", "b.avi"}, ParseResult::Error},           // and there is only one
        {{"-c", "six", "a.avi"}, ParseResult::Error},       // counts are numbers
        {{"-d", "1.5", "a.avi"}, ParseResult::Error},
        {{"--bogus", "a.avi"}, ParseResult::Error},
        {{"-x", "a.avi"}, ParseResult::Error},
        {{"a.avi"}, ParseResult::Ok},
        {{"-d", "5", "--", "-a.avi"}, ParseResult::Ok}, // a movie whose name starts with a dash
    };
    for (const Case& c : cases)
    {
        wxArrayString args;
        args.Add("Thumbforge");
        for (const char* a : c.args)
            args.Add(a);
        // Fresh settings for each case, so values stored by an earlier parse, even a failed one,
        // cannot influence the next.
        Settings s;
        EXPECT_EQ(ParseCommandLine(args, s), c.result) << wxJoin(args, ' ');
    }

    // The line Reelshelf writes, one argument each.
    wxArrayString args;
    // Two spots are easy to break here: the -1 after -d is a value although it looks like an
    // option, and the movie holds " -b" but remains one positional argument.
    for (const char* a : {"Thumbforge", "-a", "Reelshelf.app", "-m", "1", "-d", "-1", "-c", "6", "-s", "160x120",
                          "-o", "/d/thum/160x120x6", "-i", "0123456789abcdef0123456789abcdef", "/m/a -b.avi"})
        args.Add(a);
    Settings s;
    // An ASSERT, because the fields checked below mean nothing when parsing has failed.
    ASSERT_EQ(ParseCommandLine(args, s), ParseResult::Ok);
    EXPECT_EQ(s.appName, "Reelshelf.app");
    EXPECT_EQ(s.method, 1);
    EXPECT_EQ(s.duration, -1);
    EXPECT_EQ(s.count, 6);
    EXPECT_EQ(s.size, "160x120");
    EXPECT_EQ(s.outputDir, "/d/thum/160x120x6");
    EXPECT_EQ(s.imageId, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(s.input, "/m/a -b.avi");
    EXPECT_FALSE(s.overwrite);

    // Defaults, long forms and the switch.
    Settings d;
    wxArrayString longForm;
    // Long options take their value either after an equals sign or as the next argument; one of
    // each is used.
    for (const char* a : {"Thumbforge", "--duration=60", "--counts", "3", "--yes", "m.mts"})
        longForm.Add(a);
    ASSERT_EQ(ParseCommandLine(longForm, d), ParseResult::Ok);
    EXPECT_EQ(d.duration, 60);
    EXPECT_EQ(d.count, 3);
    EXPECT_TRUE(d.overwrite);
    EXPECT_EQ(d.outputDir, ".");
    EXPECT_EQ(d.method, 0);
    // The id stays empty when none is given. The end-to-end tests show that such a run names its
    // files with CreateID.
    EXPECT_EQ(d.imageId, "");
}

TEST(ThumbforgeCommandLine, SettingsWithinBounds)
{
    struct Case
    {
        long count;
        const char* size;
        long duration;
        const char* id;
        bool ok;
    };
    // Each bound is tried on both sides: MaxCount passes and MaxCount + 1 does not, 8192 passes
    // and 8193 does not, -1 as duration passes (the length is then probed) and -2 does not. A size
    // is two plain numbers joined by a small x, so signs, leading zeros, a capital X, a third
    // number and trailing text are refused.
    const Case cases[] = {
        {6, "160x120", -1, "ab", true},
        {1, "", 0, "", true}, // no size: the movie's own
        {MaxCount, "1x1", 7200, "ab", true},
        {3, "8192x8192", 60, "ab", true},
        {0, "160x120", 60, "ab", false},
        {-5, "160x120", 60, "ab", false},
        {MaxCount + 1, "160x120", 60, "ab", false},
        {3, "8193x120", 60, "ab", false},
        {3, "0x120", 60, "ab", false},
        {3, "0160x120", 60, "ab", false},
        {3, "-80x-60", 60, "ab", false},
        {3, "+80x60", 60, "ab", false},
        {3, "160X120", 60, "ab", false},
        {3, "160x120x6", 60, "ab", false},
        {3, "160x", 60, "ab", false},
        {3, "x", 60, "ab", false},
        {3, "160x120;rm", 60, "ab", false},
        {3, "160x120", -2, "ab", false},
        {3, "160x120", 60, "../x", false},
    };
    for (const Case& c : cases)
    {
        Settings s;
        s.count = c.count;
        s.size = c.size;
        s.duration = c.duration;
        s.imageId = c.id;
        // SettingsProblem returns the message for the user, and an empty string means the settings
        // can be used; the same text is printed when the expectation fails.
        EXPECT_EQ(SettingsProblem(s).empty(), c.ok)
            << c.count << " " << c.size << " " << c.duration << " " << c.id << ": " << SettingsProblem(s);
    }
}

TEST(ThumbforgeCommandLine, ArgumentsAreUtf8)
{
    char prog[] = "Thumbforge";
    char movie[] = "/m/\xc3\xbc \xe6\x98\xa0\xe7\x94\xbb.avi";
    char latin[] = "/m/\xfc.avi"; // not UTF-8: kept as Latin-1 rather than lost
    // Laid out as main receives it, with writable strings and a null pointer at the end that the
    // count of 3 leaves out.
    char* argv[] = {prog, movie, latin, nullptr};
    const wxArrayString args = ArgsFromNarrow(3, argv);
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[1], wxString::FromUTF8("/m/ü 映画.avi"));
    // The single byte 0xFC cannot be decoded as UTF-8, and in Latin-1 it is ü, so both spellings
    // of the letter end up as the same character.
    EXPECT_EQ(args[2], wxString::FromUTF8("/m/ü.avi"));
}

TEST(ThumbforgeBmp2Jpeg, ConvertsAndFailsQuietly)
{
    // Has to come before the first BMP2JPEG call: the conversion uses the image module, which lies
    // in the cores folder beside the program and not beside this test.
    SetImageModuleFolder(testsupport::ProgramDir() + "/cores");
    const wxString folder = testsupport::MakeTempFolder("bmp");
    wxImage image(40, 30);
    image.SetRGB(wxRect(0, 0, 40, 30), 200, 40, 40);
    ASSERT_TRUE(image.SaveFile(folder + "/f.bmp", wxBITMAP_TYPE_BMP));
    ASSERT_TRUE(BMP2JPEG(folder + "/f.bmp", folder + "/f.jpg"));
    const std::string jpg = testsupport::ReadFile(folder + "/f.jpg");
    ASSERT_GT(jpg.size(), 2u);
    // A JPEG file begins with the start-of-image marker FF D8; the size check above makes both
    // reads valid.
    EXPECT_EQ(static_cast<unsigned char>(jpg[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(jpg[1]), 0xD8);
    // wxImage registers its BMP handler by itself but not the JPEG one. It takes ownership of the
    // handler and keeps it for the whole process, so it is added just once however many tests ask
    // for it.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxImage::AddHandler(new wxJPEGHandler);
    wxImage back(folder + "/f.jpg", wxBITMAP_TYPE_JPEG);
    ASSERT_TRUE(back.IsOk());
    EXPECT_EQ(back.GetSize(), wxSize(40, 30));
    // JPEG is lossy, so the red value written as 200 may come back a few steps off.
    EXPECT_NEAR(back.GetRed(20, 15), 200, 8);

    EXPECT_FALSE(BMP2JPEG(folder + "/missing.bmp", folder + "/m.jpg"));
    EXPECT_FALSE(wxFileName::FileExists(folder + "/m.jpg"));
    // The junk carries the two-letter signature of a real bitmap, so a look at the first bytes is
    // not enough to refuse it. As with the missing file, a failure must leave no output file
    // behind.
    ASSERT_TRUE(testsupport::WriteFile(folder + "/junk.bmp", "BM not really"));
    EXPECT_FALSE(BMP2JPEG(folder + "/junk.bmp", folder + "/j.jpg"));
    EXPECT_FALSE(wxFileName::FileExists(folder + "/j.jpg"));
}

TEST(ThumbforgeSeekCommand, OneInputPerMomentEachToItsOwnOutput)
{
    wxArrayString outputs;
    outputs.Add("/t/seek0001.bmp");
    outputs.Add("/t/seek0002.bmp");
    outputs.Add("/t/seek0003.bmp");
    // The expected input seek is the moment less 1.5 s: 1.5 gives 0 and so no -ss, 3.0 gives
    // 1.500, and 100.25 gives 98.750. The output seek then covers the remaining 1.5 s. Output n
    // takes its picture from input n through -map, so the order of the moments and that of the
    // file names must agree.
    const wxArrayString argv = SeekArgv("ffmpeg", "/m/a b.m2ts", "160x120", {1.5, 3.0, 100.25}, outputs);
    const std::vector<std::string> expected = {
        "ffmpeg", "-nostdin", "-y",
        // The seek starts a little early (never before 0) ...
        "-i", "/m/a b.m2ts", "-ss", "1.500", "-i", "/m/a b.m2ts", "-ss", "98.750", "-i", "/m/a b.m2ts",
        // ... and each output drops the decoded frames before its moment.
        "-map", "0:v:0", "-ss", "1.500", "-frames:v", "1", "-s", "160x120", "-f", "image2", "/t/seek0001.bmp",
        "-map", "1:v:0", "-ss", "1.500", "-frames:v", "1", "-s", "160x120", "-f", "image2", "/t/seek0002.bmp",
        "-map", "2:v:0", "-ss", "1.500", "-frames:v", "1", "-s", "160x120", "-f", "image2", "/t/seek0003.bmp"};
    EXPECT_EQ(ToStd(argv), expected);

    // No size: no -s; a moment at 0 needs no seek at all.
    const wxArrayString plain = SeekArgv("ffmpeg", "/m/x.mpg", "", {0.0}, wxArrayString(1, &outputs[0]));
    EXPECT_EQ(ToStd(plain), (std::vector<std::string>{"ffmpeg", "-nostdin", "-y", "-i", "/m/x.mpg", "-map", "0:v:0",
                                                      "-frames:v", "1", "-f", "image2", "/t/seek0001.bmp"}));

    // The frame sequence's moments: 1 frame a slot, a tenth of a slot early.
    EXPECT_DOUBLE_EQ(SequenceMoment(1, 100.0), 90.0);
    // The moment of thumbnail n is (n - 0.1) * interval. For the last of seven in a 20-second clip
    // that is 6.9 * 20 / 7, about 19.71 s, which still lies before the end.
    EXPECT_DOUBLE_EQ(SequenceMoment(7, 20.0 / 7), 6.9 * 20.0 / 7);
}

TEST(ThumbforgeId, OnlyPlainNames)
{
    for (const char* id : {"0123456789abcdef0123456789abcdef", "a.b", "x..", "..", "../x", "a/b", "/abs", "a/../b"})
    {
        const std::string s(id);
        // The rule is deliberately simple: a slash or two dots in a row anywhere refuse the id.
        // That also turns down "x..", which would stay in its folder, while a single dot as in
        // "a.b" is accepted.
        const bool plain = s.find('/') == std::string::npos && s.find("..") == std::string::npos;
        EXPECT_EQ(IdIsPlainName(id), plain) << id;
    }
}

namespace
{
// Returns the path so that a call can be nested inside DecodeJpegGrey. A failed save is recorded
// with EXPECT because ASSERT cannot be used in a function that returns a value.
wxString SaveJpeg(const wxString& path, const wxImage& image)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxImage::AddHandler(new wxJPEGHandler);
    EXPECT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_JPEG)) << path;
    return path;
}

wxImage Plain(int w, int h, unsigned char r, unsigned char g, unsigned char b)
{
    wxImage image(w, h);
    image.SetRGB(wxRect(0, 0, w, h), r, g, b);
    return image;
}

// A picture with something in it: a gradient and a bar whose place depends on shift.
wxImage Scene(int w, int h, int shift)
{
    wxImage image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Rises from 0 at the left edge to just under 255 at the right. Green runs the
            // opposite way and weighs more than red in brightness, so the gradient survives the
            // conversion to grey.
            const unsigned char v = static_cast<unsigned char>((x * 255) / w);
            image.SetRGB(x, y, v, static_cast<unsigned char>(255 - v), 90);
        }
    // The bar's left edge is at 17 for shift 1 and at 34 for shift 2 in a 160-pixel picture. The
    // modulo keeps its 20 pixels inside the image, which requires w to be greater than 20.
    image.SetRGB(wxRect((shift * 17) % (w - 20), 0, 20, h), 255, 255, 255);
    return image;
}
}

TEST(ThumbforgeFrames, DecodeJudgeAndCompare)
{
    const wxString folder = testsupport::MakeTempFolder("frames");
    struct Case
    {
        const char* name;
        wxImage image;
        bool uniform;
    };
    wxImage logo = Plain(160, 120, 0, 0, 0);
    // 144 of 19200 pixels, less than one percent: the judgement has to tolerate a small bright
    // spot and still call the frame uniform.
    logo.SetRGB(wxRect(140, 100, 12, 12), 255, 255, 255); // a channel logo on black
    wxImage dim = Scene(160, 120, 1);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            dim.SetRGB(x, y, dim.GetRed(x, y) / 5, dim.GetGreen(x, y) / 5, dim.GetBlue(x, y) / 5);
    const Case cases[] = {
        {"black", Plain(160, 120, 0, 0, 0), true},
        {"white", Plain(160, 120, 255, 255, 255), true},
        {"red", Plain(160, 120, 200, 20, 20), true},
        {"logo on black", logo, true},
        {"scene", Scene(160, 120, 1), false},
        {"dark scene", dim, false},
        {"large scene", Scene(1280, 720, 1), false},
    };
    for (const Case& c : cases)
    {
        const wxString path = SaveJpeg(folder + "/" + c.name + ".jpg", c.image);
        GreyFrame frame;
        ASSERT_TRUE(DecodeJpegGrey(path, frame)) << c.name;
        // The 1280-pixel scene has to shrink at least eightfold to fit 160, but no more than
        // twentyfold to keep 64.
        EXPECT_GE(frame.width, 64) << c.name;
        EXPECT_LE(frame.width, 160) << c.name; // large pictures come out scaled down
        EXPECT_EQ(IsNearlyUniform(frame), c.uniform) << c.name << " spread " << LumaSpread(frame);
        EXPECT_TRUE(IsReadableJpeg(path)) << c.name;
    }

    // Repeated and different frames.
    GreyFrame a, b, c;
    // a and b are the same scene saved to separate files, while c differs from them in the place
    // of the bar.
    ASSERT_TRUE(DecodeJpegGrey(SaveJpeg(folder + "/a.jpg", Scene(160, 120, 1)), a));
    ASSERT_TRUE(DecodeJpegGrey(SaveJpeg(folder + "/b.jpg", Scene(160, 120, 1)), b));
    ASSERT_TRUE(DecodeJpegGrey(SaveJpeg(folder + "/c.jpg", Scene(160, 120, 2)), c));
    EXPECT_TRUE(SameFrame(a, b));
    EXPECT_FALSE(SameFrame(a, c));
    // An empty frame equals no picture. The strip test relies on this: it compares thumbnail 1
    // with a frame that has not been filled yet.
    EXPECT_FALSE(SameFrame(a, GreyFrame()));

    // Files that are no usable thumbnail.
    const std::string whole = testsupport::ReadFile(folder + "/a.jpg");
    // The broken files range from nothing at all to half a picture. The cut ones begin with a
    // valid header, so they are caught only if the image data is read as well.
    const struct
    {
        const char* name;
        std::string bytes;
    } broken[] = {
        {"empty.jpg", ""},
        {"truncated.jpg", whole.substr(0, whole.size() / 2)},
        {"garbage.jpg", std::string(3000, 'x')},
        {"header only.jpg", whole.substr(0, 200)},
    };
    for (const auto& f : broken)
    {
        ASSERT_TRUE(testsupport::WriteFile(folder + "/" + f.name, f.bytes));
        GreyFrame frame;
        EXPECT_FALSE(DecodeJpegGrey(folder + "/" + f.name, frame)) << f.name;
        // A failed decode must not hand back the rows it had managed to read.
        EXPECT_TRUE(frame.pixels.empty()) << f.name;
        EXPECT_FALSE(IsReadableJpeg(folder + "/" + f.name)) << f.name;
    }
    EXPECT_FALSE(IsReadableJpeg(folder + "/missing.jpg"));
}

TEST(ThumbforgePlace, WholeThumbnailOrNone)
{
    const wxString out = testsupport::MakeTempFolder("place");
    // Placing a thumbnail moves bytes without looking at the picture, so a short string will do.
    // The blank after \xD8 ends the hex escape; a letter a directly behind it would be read as one
    // more digit.
    const std::string frame = "\xFF\xD8 a frame \xFF\xD9";

    // Within one file system: renamed into place, nothing else left.
    ASSERT_TRUE(testsupport::WriteFile(out + "/frame.jpg", frame));
    wxString failure;
    ASSERT_TRUE(PlaceThumbnail(out + "/frame.jpg", out + "/id_01.jpg", &failure)) << failure;
    EXPECT_EQ(testsupport::ReadFile(out + "/id_01.jpg"), frame);
    EXPECT_FALSE(wxFileName::FileExists(out + "/frame.jpg"));
    EXPECT_FALSE(wxFileName::Exists(out + "/id_01.jpg.part"));

    // From another file system the bytes are copied; a full disk (the
    // temporary name leads to /dev/full) leaves the real name untouched.
    const wxString other = "/dev/shm";
    // The skip leaves the test here, after the rename half has already been checked.
    if (!wxDirExists(other) || ::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "needs /dev/shm and /dev/full";
    // The process id keeps test runs going on at the same time from using the same file in the
    // shared folder.
    const wxString source = other + wxString::Format("/thumbforge-test-%ld.jpg", static_cast<long>(::getpid()));
    ASSERT_TRUE(testsupport::WriteFile(source, frame));
    ASSERT_TRUE(testsupport::WriteFile(out + "/id_02.jpg", "old"));
    // PlaceThumbnail writes to the target's name plus .part before renaming. Planting a link under
    // that name sends the copy to /dev/full, where writing fails with ENOSPC.
    ASSERT_EQ(::symlink("/dev/full", (out + "/id_02.jpg.part").fn_str()), 0);
    EXPECT_FALSE(PlaceThumbnail(source, out + "/id_02.jpg", &failure));
    EXPECT_NE(failure.find("id_02.jpg"), wxString::npos) << failure;
    EXPECT_NE(failure.find(wxString::FromUTF8(std::strerror(ENOSPC))), wxString::npos) << failure;
    EXPECT_EQ(testsupport::ReadFile(out + "/id_02.jpg"), "old");
    // wxFILE_EXISTS_ANY is needed because the link leads to a device: a check for regular files
    // would report nothing there even if the link had been left behind.
    EXPECT_FALSE(wxFileName::Exists(out + "/id_02.jpg.part", wxFILE_EXISTS_ANY));
    EXPECT_FALSE(wxFileName::FileExists(source));

    // The source is gone after the failed attempt too, so it has to be written again. With the
    // planted link removed, the same copy now goes through.
    ASSERT_TRUE(testsupport::WriteFile(source, frame));
    ASSERT_TRUE(PlaceThumbnail(source, out + "/id_03.jpg", &failure)) << failure;
    EXPECT_EQ(testsupport::ReadFile(out + "/id_03.jpg"), frame);
    EXPECT_FALSE(wxFileName::FileExists(source));
}
