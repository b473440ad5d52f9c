/*
 * Checks the steps around a thumbnail job: listing the files of watch folders, building the
 * snapper's arguments, choosing its tool, writing its hand-off files, filling gaps with
 * placeholders and turning database rows into a job list. The listing and the clean-up of rows
 * accept a callback that stops them early by returning false. Most file tests build a small real
 * tree or picture set and look at the disk afterwards, while the command tests only compare
 * values.
 */
#include "DbAccessor.h"
#include "TestSupport.h"
#include "ThumbJobs.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <algorithm>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Cuts root off by length alone, so each entry must start with it, and root must end in a slash to
// give "sub/b.avi".
wxArrayString Relative(const wxArrayString& files, const wxString& root)
{
    wxArrayString out;
    for (const wxString& f : files)
        out.Add(f.Mid(root.length()));
    return out;
}

bool Has(const wxArrayString& list, const wxString& s)
{
    return list.Index(s) != wxNOT_FOUND;
}
}

TEST(ThumbJobsListing, SubFolderSettingDecidesWhatIsListed)
{
    const wxString root = testsupport::MakeTempFolder("w") + "/";
    testsupport::WriteFile(root + "a.avi", "x");
    testsupport::WriteFile(root + ".hidden.avi", "x");
    testsupport::WriteFile(root + "sub/b.avi", "x");
    testsupport::WriteFile(root + "sub/deeper/c.avi", "x");
    testsupport::WriteFile(root + ".secret/d.avi", "x");
    // Both names end in .avi like the real files, so only their file type can rule them out.
    // Opening the pipe to read would block, as nothing writes to it.
    ASSERT_EQ(mkfifo((root + "pipe.avi").fn_str(), 0600), 0);
    ASSERT_EQ(symlink("nowhere.avi", (root + "dangling.avi").fn_str()), 0);

    wxArrayString all;
    ASSERT_TRUE(ThumbJobs::ListWatchFolderFiles(root, true, all));
    const wxArrayString rel = Relative(all, root);
    // Hidden files and folders count when sub-folders are listed, but the own-files listing below
    // leaves out .hidden.avi.
    EXPECT_EQ(rel.size(), 5u);
    for (const char* f : {"a.avi", ".hidden.avi", "sub/b.avi", "sub/deeper/c.avi", ".secret/d.avi"})
        EXPECT_TRUE(Has(rel, f)) << f;
    // A folder's own files come before those of its sub-folders.
    EXPECT_LT(rel.Index("a.avi"), rel.Index("sub/b.avi"));
    EXPECT_LT(rel.Index(".hidden.avi"), rel.Index(".secret/d.avi"));
    EXPECT_LT(rel.Index("sub/b.avi"), rel.Index("sub/deeper/c.avi"));

    wxArrayString own;
    ASSERT_TRUE(ThumbJobs::ListWatchFolderFiles(root, false, own));
    ASSERT_EQ(own.size(), 1u) << "visible own files only; no pipe, no dangling link";
    EXPECT_EQ(own[0], root + "a.avi");

    wxArrayString none;
    // A watch folder that does not exist gives an empty listing and still true; false is what a
    // stopped listing returns.
    EXPECT_TRUE(ThumbJobs::ListWatchFolderFiles(root + "missing/", true, none));
    EXPECT_TRUE(none.empty());
}

TEST(ThumbJobsListing, LinkLoopsEndAndListEachFolderOnce)
{
    const wxString root = testsupport::MakeTempFolder("loop") + "/";
    testsupport::WriteFile(root + "a/m.avi", "x");
    testsupport::WriteFile(root + "a/b/n.avi", "x");
    ASSERT_EQ(symlink("..", (root + "a/b/up").fn_str()), 0);   // back to a
    ASSERT_EQ(symlink(".", (root + "a/self").fn_str()), 0);    // to itself
    ASSERT_EQ(symlink(root.fn_str(), (root + "a/b/top").fn_str()), 0);

    wxArrayString files;
    ASSERT_TRUE(ThumbJobs::ListWatchFolderFiles(root, true, files));
    // Followed blindly, a/b/up/b/up would go on without end. Exactly two files also means that
    // none is listed a second time through a link.
    EXPECT_EQ(files.size(), 2u);
    EXPECT_TRUE(Has(Relative(files, root), "a/m.avi"));
    EXPECT_TRUE(Has(Relative(files, root), "a/b/n.avi"));
}

TEST(ThumbJobsListing, KeepGoingStopsTheListing)
{
    const wxString root = testsupport::MakeTempFolder("stop") + "/";
    for (int i = 0; i < 3; ++i)
        testsupport::WriteFile(root + wxString::Format("d%d/f.avi", i), "x");
    int calls = 0;
    wxArrayString files;
    EXPECT_FALSE(ThumbJobs::ListWatchFolderFiles(root, true, files, [&] { return ++calls < 2; }));
    // An upper bound, since the test does not fix at which point of the walk the callback is
    // asked.
    EXPECT_LE(files.size(), 1u);
}

TEST(ThumbJobsCommand, ArgumentVectorAndDisplayLine)
{
    ThumbJobs::SnapperJob job;
    job.programDir = "/opt/reel shelf";
    job.method = 10;
    job.duration = 5025;
    job.count = 6;
    job.width = 160;
    job.height = 120;
    // Ends in a slash here but is passed to the program without one.
    job.styleFolder = "/home/u/Reelshelf/thum/160x120x6/";
    job.id = "0123456789abcdef0123456789abcdef";
    job.moviePath = "/m/it's \"a\" -film.avi";

    const wxArrayString argv = ThumbJobs::SnapperArgv(job);
    // The vector holds raw values: the spaces, quotes and dash in the movie name stay unescaped
    // because each argument is an entry of its own.
    const char* expected[] = {"/opt/reel shelf/cores/Thumbforge", "-a", "Reelshelf.app", "-m", "10", "-d", "5025",
                              "-c", "6", "-s", "160x120", "-o", "/home/u/Reelshelf/thum/160x120x6", "-i",
                              "0123456789abcdef0123456789abcdef", "/m/it's \"a\" -film.avi"};
    ASSERT_EQ(argv.size(), sizeof expected / sizeof *expected);
    for (size_t i = 0; i < argv.size(); ++i)
        EXPECT_EQ(argv[i], wxString(expected[i])) << i;

    // This line is for display. The space in the program path is not quoted and the quotes inside
    // the movie name are not escaped, so splitting it again would not give back the vector above.
    EXPECT_EQ(ThumbJobs::SnapperCommandLine(job),
              "/opt/reel shelf/cores/Thumbforge -a Reelshelf.app -m 10 -d 5025 -c 6 -s 160x120 -o "
              "\"/home/u/Reelshelf/thum/160x120x6\" -i 0123456789abcdef0123456789abcdef \"/m/it's \"a\" -film.avi\"");

    // No slash at the end, unlike ThumbStore::StyleFolder, so a file name needs one put in front.
    EXPECT_EQ(ThumbJobs::StyleFolderOf("/r/thum", 160, 120, 6), "/r/thum/160x120x6");
}

TEST(ThumbJobsCommand, DurationAndToolOfAJob)
{
    const struct
    {
        const char* length;
        long seconds;
    } lengths[] = {{"120", 120}, {"12.9", 12}, {"0", 0}, {"-1", -1}, {"-5", -1}, {"", -1}, {"N/A", -1}};
    // Fractions are cut, not rounded: 12.9 gives 12. Negative or unreadable lengths become -1,
    // which keeps them apart from a real 0.
    for (const auto& c : lengths)
        EXPECT_EQ(ThumbJobs::WholeSeconds(c.length), c.seconds) << c.length;

    const struct
    {
        int method;
        long duration;
        const char* path;
        const char* tools;
    } tools[] = {
        {0, 120, "/m/a.avi", "mplayer"},        {1, 120, "/m/a.mkv", "mplayer"}, {10, 120, "/m/a.avi", "ffmpeg"},
        {0, -1, "/m/a.avi", "ffmpeg"}, {10, -1, "/m/a.avi", "ffmpeg"},  {0, 0, "/m/a.jpg", "ffmpeg"},
        {0, 120, "/m/a.M2TS", "ffmpeg"},       {1, 120, "/m/a.mts", "ffmpeg"},
    };
    // In these rows mplayer is picked only with method 0 or 1, a positive duration and a name that
    // does not end in .mts or .m2ts, where upper case counts too; the other rows give ffmpeg.
    // Comparing the joined list also shows that just one tool is named.
    for (const auto& c : tools)
        EXPECT_EQ(wxJoin(ThumbJobs::ToolsNeeded(c.method, c.duration, c.path), ','), c.tools)
            << c.path << " m" << c.method << " d" << c.duration;
}

TEST(ThumbJobsCommand, OnlyHexIdsNameThumbnails)
{
    EXPECT_TRUE(ThumbJobs::IsThumbId("0123456789abcdef0123456789abcdef"));
    // The id begins each thumbnail's file name, so a slash, dots or a star would lead to other
    // files. Hex digits alone are not enough: a string of sixteen is refused too.
    for (const char* bad : {"", "0000000000000000", "../../x", "ab/cd", "abc*", "xyz"})
        EXPECT_FALSE(ThumbJobs::IsThumbId(bad)) << bad;
}

TEST(ThumbJobsFiles, HandOffFileAndCommandLogAreTwoAndOneCrlfLines)
{
    const wxString temp = testsupport::MakeTempFolder("temp") + "/";
    // The space after \xBB also ends the hex escape; an 'a' directly behind it would be read as a
    // further digit.
    const wxString movie = wxString::FromUTF8("/m/\xE6\x98\xA0\xE7\x94\xBB a.avi");
    ASSERT_TRUE(ThumbJobs::WriteInfoFile(temp, "/r/thum/160x120x6/", movie));
    EXPECT_EQ(testsupport::ReadFile(ThumbJobs::InfoFilePath(temp)),
              "/r/thum/160x120x6\r\n/m/\xE6\x98\xA0\xE7\x94\xBB a.avi\r\n");
    // Shorter than the first content, so a write that did not truncate the file would leave the
    // old tail behind.
    ASSERT_TRUE(ThumbJobs::WriteInfoFile(temp, "/r/x", "/m/b.avi"));
    EXPECT_EQ(testsupport::ReadFile(ThumbJobs::InfoFilePath(temp)), "/r/x\r\n/m/b.avi\r\n") << "replaced as a whole";
    ThumbJobs::RemoveInfoFile(temp);
    EXPECT_FALSE(wxFileExists(ThumbJobs::InfoFilePath(temp))) << "gone when its job ends";

    ASSERT_TRUE(ThumbJobs::WriteCommandLog(temp, "cmd -o \"x\""));
    EXPECT_EQ(testsupport::ReadFile(temp + "CommandLog.txt"), "cmd -o \"x\"\r\n");
}

// The queue and the snapper judge a set by one rule (ThumbSetIsWhole): a
// set with any thumbnail missing or broken is not there, and a failed job's
// placeholders go exactly where the rule found a gap.
TEST(ThumbJobsFiles, PlaceholdersFillEveryGapAndNothingElse)
{
    const wxString folder = testsupport::MakeTempFolder("style");
    const wxString placeholder = testsupport::ProgramDir() + "/error.jpg";
    const std::string err = testsupport::ReadFile(placeholder);
    const wxString frame = testsupport::MakeTempFolder("frame") + "/frame.jpg";
    // A real picture is needed because the check has to accept the intact thumbnails; plain text
    // counts as a gap, as the last case shows.
    ASSERT_EQ(testsupport::Run(testsupport::Argv({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                                  "testsrc=size=32x24", "-frames:v", "1", frame})),
              0);
    const std::string real = testsupport::ReadFile(frame);
    ASSERT_FALSE(real.empty());
    // Kept thumbnails and placeholders are told apart by their bytes further down, so the two must
    // differ.
    ASSERT_NE(real, err);
    const wxString id = "abababababababababababababababab";
    auto thumb = [&](int n) { return folder + wxString::Format("/%s_%02d.jpg", id, n); };

    struct Case
    {
        const char* name;
        std::vector<int> gaps; // thumbnails of 1..6 missing or spoilt
        bool remove;           // else written with bytes
        std::string bytes;
    };
    // With remove false and no bytes the file exists but is empty. Half a JPEG still begins like a
    // whole one, so a look at the first bytes alone would not catch it.
    const Case cases[] = {
        {"last two missing", {5, 6}, true, ""},
        {"middle missing", {3}, true, ""},
        {"first empty", {1}, false, ""},
        {"middle cut short", {4}, false, real.substr(0, real.size() / 2)},
        {"middle not a picture", {2}, false, "REAL"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (int n = 1; n <= 6; ++n)
            ASSERT_TRUE(testsupport::WriteFile(thumb(n), real));
        for (int n : c.gaps)
        {
            if (c.remove)
                wxRemoveFile(thumb(n));
            else
                ASSERT_TRUE(testsupport::WriteFile(thumb(n), c.bytes));
        }
        // Judges all six despite its name: with only number 3 missing, the last thumbnail is there
        // and the answer is still false.
        EXPECT_FALSE(ThumbJobs::LastThumbExists(folder, id, 6));
        EXPECT_EQ(ThumbJobs::FillMissingThumbs(folder, id, 6, placeholder), static_cast<int>(c.gaps.size()));
        for (int n = 1; n <= 6; ++n)
        {
            const bool gap = std::find(c.gaps.begin(), c.gaps.end(), n) != c.gaps.end();
            EXPECT_EQ(testsupport::ReadFile(thumb(n)), gap ? err : real) << n;
        }
        EXPECT_TRUE(ThumbJobs::LastThumbExists(folder, id, 6)) << "placeholders make the set whole";
        // A placeholder counts as a good picture, so a second pass finds nothing to fill.
        EXPECT_EQ(ThumbJobs::FillMissingThumbs(folder, id, 6, placeholder), 0);
    }
    wxRemoveFile(thumb(6));
    EXPECT_EQ(ThumbJobs::FillMissingThumbs(folder, id, 6, folder + "/none.jpg"), 0) << "no placeholder, no copies";
    EXPECT_FALSE(ThumbJobs::LastThumbExists(folder, id, 6));
}

TEST(ThumbJobsList, WatchFoldersInListOrderAndExactFolderFilter)
{
    const wxString db = testsupport::Home() + "/c.db";
    // A copy, so that the rows inserted below do not end up in nodata.db itself.
    ASSERT_TRUE(wxCopyFile(testsupport::ProgramDir() + "/nodata.db", db));
    DbAccessor cat(db);
    // The movies share one id and differ by path. The test creates none of these files: the rows
    // are enough to make jobs.
    auto movie = [](const wxString& path) {
        MovieRec m;
        m.MOVIE_NAME = "0123456789abcdef0123456789abcdef";
        m.MOVIE_PATH = path;
        m.MOVIE_LENGTH = "10";
        m.MOVIE_SIZE = "2000";
        return m;
    };
    ASSERT_EQ(cat.InsertIntoMovieRec(movie("/v/a.avi")), 0);
    ASSERT_EQ(cat.InsertIntoMovieRec(movie("/v/in/b.avi")), 0);
    ASSERT_EQ(cat.InsertIntoMovieRec(movie("/w/c.avi")), 0);

    WatchList watch(3);
    // SUB "0" takes only a folder's own files, "1" its sub-folders too. So /v/in/ gives b.avi,
    // then /v/ gives a.avi and b.avi again.
    watch[0].DIR = "/v/in/";
    watch[0].SUB = "0";
    watch[1].DIR = "/v/";
    watch[1].SUB = "1";
    watch[2].DIR = "/w/";
    watch[2].SUB = "0";

    MovieList jobs;
    std::vector<size_t> progress;
    // The empty folder argument lets all watch folders through. The callback gets the index of the
    // current one and their total.
    ThumbJobs::BuildJobList(cat, watch, wxString(), 4, false, jobs, [&](size_t i, size_t n) {
        EXPECT_EQ(n, 3u);
        progress.push_back(i);
    });
    ASSERT_EQ(jobs.size(), 4u) << "b.avi is listed by both of its watch folders";
    EXPECT_EQ(jobs[0].MOVIE_PATH, "/v/in/b.avi");
    EXPECT_EQ(jobs[1].MOVIE_PATH, "/v/a.avi");
    EXPECT_EQ(jobs[2].MOVIE_PATH, "/v/in/b.avi");
    EXPECT_EQ(jobs[3].MOVIE_PATH, "/w/c.avi");
    EXPECT_EQ(progress, (std::vector<size_t>{0, 1, 2}));

    jobs.clear();
    ThumbJobs::BuildJobList(cat, watch, "/w/", 4, false, jobs);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].MOVIE_PATH, "/w/c.avi");
    jobs.clear();
    ThumbJobs::BuildJobList(cat, watch, "/W/", 4, false, jobs);
    EXPECT_TRUE(jobs.empty()) << "the folder is compared exactly";
}

TEST(ThumbJobsList, ErasedFilesLoseTheirRowsAndStopIsHonoured)
{
    const wxString dbPath = testsupport::Home() + "/e.db";
    ASSERT_TRUE(wxCopyFile(testsupport::ProgramDir() + "/nodata.db", dbPath));
    DbAccessor cat(dbPath);
    const wxString dir = testsupport::MakeTempFolder("e") + "/";
    for (int i = 0; i < 600; ++i)
    {
        MovieRec m;
        // All 600 rows share this id, so rows must go by something of their own, such as the path:
        // deleting by id would also take the 300 that have files.
        m.MOVIE_NAME = "0123456789abcdef0123456789abcdef";
        m.MOVIE_PATH = dir + wxString::Format("m%03d.avi", i);
        m.MOVIE_LENGTH = "10";
        if (i % 2 == 0)
            testsupport::WriteFile(m.MOVIE_PATH, "x");
        ASSERT_EQ(cat.InsertIntoMovieRec(m), 0);
    }
    int calls = 0;
    EXPECT_LT(ThumbJobs::DeleteErasedRows(cat, wxString(), false, [&] { return ++calls < 2; }), 300)
        << "a stop leaves the rest for later";
    // Once the callback has answered false it is not asked again.
    EXPECT_EQ(calls, 2);
    // Without a callback the pass runs to its end and removes what the stopped one left, here
    // within one folder.
    ThumbJobs::DeleteErasedRows(cat, dir, false);
    MovieList rows;
    cat.SelectFromMovie(rows, wxString(), wxString(), -1, true, true);
    // Half of the 600 rows had a file. With 300 left and each file present, exactly the rows
    // without one are gone.
    EXPECT_EQ(rows.size(), 300u);
    for (const MovieRec& r : rows)
        EXPECT_TRUE(wxFileExists(r.MOVIE_PATH)) << r.MOVIE_PATH;
}
