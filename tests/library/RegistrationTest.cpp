// Registering watch folders: the one road the main window, the watch-folder
// window and the command line share.
#include "CreateID128.h"
#include "DbAccessor.h"
#include "FilePath.h"
#include "Registration.h"
#include "SortMovie.h"
#include "TestSupport.h"
#include "ThumbStore.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include <algorithm>
#include <memory>

#include <sqlite3.h>
#include <unistd.h>

namespace
{
// Gives each test its own temporary folder and its own catalogue, a fresh copy of nodata.db opened
// through DbAccessor. Tests change folders on disk below root, call the registration functions on
// db and then compare the WATCH rows by way of Stored(), so no test sees rows or folders of
// another.
class Registration : public testing::Test
{
protected:
    void SetUp() override
    {
        // The trailing slash is part of root: paths are built by plain concatenation, and Stored()
        // cuts off root.length() characters to get the part below it.
        root = testsupport::MakeTempFolder("reg") + "/";
        for (const char* dir : {"v/a/deep", "v/b", "w"})
            wxFileName::Mkdir(root + dir, 0777, wxPATH_MKDIR_FULL);
        wxCopyFile(testsupport::ProgramDir() + "/nodata.db", root + "cat.db");
        db = std::make_unique<DbAccessor>(root + "cat.db");
    }
    void TearDown() override
    {
        // The connection is closed first, since the catalogue it has open lies in the tree that is
        // removed next.
        db.reset();
        testsupport::RemoveTree(root);
    }
    // Catalogued files as a scan leaves them: real size and content id.
    void Catalogue(const wxString& folder, const std::vector<std::string>& names, char fill)
    {
        // Makes folder a watch folder without its sub-folders (SUB is "0"), then writes and
        // catalogues one file per name. A name may hold a sub-folder, as "sub/z.avi" does, so the
        // parent of each file is made too.
        wxFileName::Mkdir(folder, 0777, wxPATH_MKDIR_FULL);
        ASSERT_EQ(db->InsertIntoWatchRec({folder, "1", "1", "0"}), 0);
        for (const std::string& name : names)
        {
            const wxString path = folder + name;
            wxFileName::Mkdir(wxFileName(path).GetPath(), 0777, wxPATH_MKDIR_FULL);
            // The name at the start gives each file of a folder its own content, and fill tells
            // apart files of equal name and size: "x.avi" is 5 + 4000 = 4005 bytes with 'a' as
            // with 'b'. The file has to be written before its id and size are read below.
            ASSERT_TRUE(testsupport::WriteFile(path, name + std::string(4000, fill)));
            MovieRec rec;
            rec.MOVIE_PATH = path;
            rec.MOVIE_NAME = CreateID128::CreateID(path);
            rec.MOVIE_SIZE = wxFileName(path).GetSize().ToString();
            rec.MOVIE_LENGTH = "10";
            ASSERT_EQ(db->InsertIntoMovieRec(rec), 0);
        }
    }
    // One string for each WATCH row: the folder below root, a space, then AUTO, WATCH and SUB, so
    // "v/ 110" is v/ with the first two set. Sorted here, so the expected lists don't depend on
    // the order in which the rows are read.
    std::vector<wxString> Stored()
    {
        WatchList rows;
        db->SelectFromWatch(rows);
        std::vector<wxString> dirs;
        for (const WatchRec& r : rows)
            dirs.push_back(r.DIR.Mid(root.length()) + " " + r.AUTO + r.WATCH + r.SUB);
        std::sort(dirs.begin(), dirs.end());
        return dirs;
    }

    wxString root;
    std::unique_ptr<DbAccessor> db;
};

TEST_F(Registration, OneFolderIsStoredOnceHoweverItIsSpelled)
{
    using registration::Outcome;
    // With these two flags set the rows end in "110"; the default flags {} used by other tests
    // give "000".
    registration::Flags window;
    window.autoUpdate = window.watch = true;
    struct Case
    {
        wxString typed;
        Outcome outcome;
    };
    // The order matters, as all cases share one catalogue: the first one stores v/, and only
    // because of that are the next three spellings known.
    const std::vector<Case> cases = {
        {root + "v", Outcome::Added},
        {root + "v/", Outcome::Known},
        {root + "v/./", Outcome::Known},
        {root + "w/../v", Outcome::Known},
        {root + "v/a", Outcome::Added}, // inside a watch folder: a folder of its own
        {root + "missing", Outcome::Missing},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        // NormalFolder comes before AddFolder, as the typed text may lack the closing slash or
        // hold "." and ".." parts. The result is stored as "v/" even though "v" was typed.
        const registration::Result r = registration::AddFolder(*db, registration::NormalFolder(c.typed), window);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.added.size(), c.outcome == Outcome::Added ? 1u : 0u);
        // Message is empty after a success and has a text for both Known and Missing, so a caller
        // can take an empty message to mean that there is nothing to report.
        EXPECT_EQ(registration::Message(r).empty(), c.outcome == Outcome::Added);
    }
    EXPECT_EQ(Stored(), (std::vector<wxString>{"v/ 110", "v/a/ 110"}));
    // The expected texts go through the same translation call with the same format, so the
    // comparison concerns which message is chosen and which folder it names.
    EXPECT_EQ(registration::Message(registration::AddFolder(*db, root + "missing/", {})),
              wxString::Format(_("Don't exist directory (%s)"), root + "missing/"));
    EXPECT_EQ(registration::Message(registration::AddFolder(*db, root + "v/", {})),
              wxString::Format(_("Folder is already exist in DB(%s)"), root + "v/"));
}

TEST_F(Registration, TreeAddsEveryFolderNotYetKnownAndStopsWhenAsked)
{
    using registration::Outcome;
    // Known before the tree is walked, so that AddTree meets a mix: of the four folders v/, v/a/,
    // v/a/deep/ and v/b/, three are new.
    ASSERT_EQ(registration::AddFolder(*db, root + "v/a/", {}).outcome, Outcome::Added);

    // Stopped at once: nothing is stored.
    registration::Result r = registration::AddTree(*db, root + "v/", {}, [] { return false; });
    // The callback is asked whether to go on, and false ends the walk. Stopped is an outcome of
    // its own, and the only row afterwards is the one stored before the call.
    EXPECT_EQ(r.outcome, Outcome::Stopped);
    EXPECT_EQ(Stored(), (std::vector<wxString>{"v/a/ 000"}));

    std::vector<wxString> told;
    // The empty third argument leaves out the question whether to go on, and the call then runs to
    // its end. The last one is told of progress.
    r = registration::AddTree(*db, root + "v", {}, {}, [&](const wxString& folder, size_t done, size_t total) {
        told.push_back(wxString::Format("%s %zu/%zu", folder.Mid(root.length()), done, total));
    });
    EXPECT_EQ(r.outcome, Outcome::Added);
    EXPECT_EQ(r.added.size(), 3u);
    EXPECT_EQ(Stored(), (std::vector<wxString>{"v/ 000", "v/a/ 000", "v/a/deep/ 000", "v/b/ 000"}));
    // Progress counts the folders looked at, not those added: four calls for three additions,
    // since v/a/ is known but still counted. The total is there from the first call, and done
    // starts at 1, hence "v/ 1/4".
    EXPECT_EQ(told.size(), 4u);
    EXPECT_EQ(told.front(), "v/ 1/4");

    // Again: every folder is known.
    r = registration::AddTree(*db, root + "v/", {});
    // A tree with nothing new in it gives Known, not Added with an empty list.
    EXPECT_EQ(r.outcome, Outcome::Known);
    EXPECT_TRUE(r.added.empty());
    EXPECT_EQ(registration::AddTree(*db, root + "missing/", {}).outcome, Outcome::Missing);
}

TEST_F(Registration, MediaAreCountedAsTheScanWouldTakeThem)
{
    for (const char* name : {"a.avi", "b.mkv", "c.jpg", "notes.txt", "b/inside.avi"})
        ASSERT_TRUE(testsupport::WriteFile(root + "v/" + name, "x"));
    // The kind of a file as CountMedia asks for it: 1 for the two movie extensions, 2 for jpg, 0
    // for the rest. The counts below show that only kind 1 is counted.
    const auto type = [](const wxString& path) {
        const wxString ext = wxFileName(path).GetExt();
        return ext == "avi" || ext == "mkv" ? 1 : ext == "jpg" ? 2 : 0;
    };
    // Without sub-folders a.avi and b.mkv count, while c.jpg and notes.txt don't; with them
    // b/inside.avi makes it 3. A folder without files gives 0.
    EXPECT_EQ(registration::CountMedia(root + "v/", type, false), 2);
    EXPECT_EQ(registration::CountMedia(root + "v/", type, true), 3);
    EXPECT_EQ(registration::CountMedia(root + "w/", type, true), 0);
}
}

// A folder reached through a link is the folder it leads to.
TEST_F(Registration, FoldersAreComparedByTheirRealPath)
{
    using registration::Outcome;
    // w/ is stored under its real name first, so each link to it below has to be recognised as
    // this one folder.
    ASSERT_EQ(registration::AddFolder(*db, root + "w/", {}).outcome, Outcome::Added);
    ASSERT_EQ(symlink((root + "w").fn_str(), (root + "lw").fn_str()), 0);
    ASSERT_EQ(symlink((root + "w").fn_str(), (root + "v/a/lw").fn_str()), 0); // to a known folder elsewhere
    // Leads from inside v/ back to v/. A walk that followed it by spelling alone would find
    // v/b/up/b/up/ and so on without an end.
    ASSERT_EQ(symlink((root + "v").fn_str(), (root + "v/b/up").fn_str()), 0);  // a loop
    struct Case
    {
        wxString typed;
        bool tree;
        Outcome outcome;
        size_t added;
    };
    // Run in this order on one catalogue: v/b/up is known only because the case before it stored
    // v/ with its whole tree. The 4 added there are v/, v/a/, v/a/deep/ and v/b/; the two links in
    // that tree lead to folders already dealt with.
    const std::vector<Case> cases = {
        {root + "lw", false, Outcome::Known, 0},
        {root + "lw/.", false, Outcome::Known, 0},
        {root + "v", true, Outcome::Added, 4}, // not v/a/lw/ nor v/b/up/
        {root + "v/b/up", true, Outcome::Known, 0},
        {root + "v/b/up/a/lw", false, Outcome::Known, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        const wxString folder = registration::NormalFolder(c.typed);
        const registration::Result r =
            c.tree ? registration::AddTree(*db, folder, {}) : registration::AddFolder(*db, folder, {});
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.added.size(), c.added);
    }
    // No row is spelled through a link, and w/ is there once although three paths to it were
    // tried.
    EXPECT_EQ(Stored(), (std::vector<wxString>{"v/ 000", "v/a/ 000", "v/a/deep/ 000", "v/b/ 000", "w/ 000"}));

    // A stored folder that is gone compares as spelled.
    testsupport::RemoveTree(root + "w");
    // With w/ gone the link lw has no target to resolve to. The stored spelling still matches
    // itself, but lw/ no longer equals w/.
    EXPECT_TRUE(registration::IsWatchFolder(*db, root + "w/"));
    EXPECT_FALSE(registration::IsWatchFolder(*db, root + "lw/"));
}

// A watch folder renamed whole: registering the new name offers its old rows.
TEST_F(Registration, RenamedFolderTakesItsOfflineRowsWithTheirUserData)
{
    // One file lies in a sub-folder, which is made a watch folder of its own below with other
    // flags. So the move has to carry a nested WATCH row and the movies under it as well.
    const std::vector<std::string> names = {"x.avi", "y.avi", "sub/z.avi"};
    Catalogue(root + "old/", names, 'a');
    ASSERT_EQ(db->InsertIntoWatchRec({root + "old/sub/", "0", "1", "0"}), 0);
    // A score, a comment and a play, spread over two folders, to be found again at the new paths
    // after the move.
    db->ScoreUpMovie(root + "old/x.avi");
    db->UpdateMovieComment(root + "old/x.avi", "mine");
    db->ViewCountUp(root + "old/sub/z.avi");
    // Renamed on disk only: the catalogue still has the old paths, which makes old/ offline with
    // its files now in renamed/.
    ASSERT_EQ(wxRename(root + "old", root + "renamed"), 0);

    const registration::Result r = registration::AddFolder(*db, root + "renamed/", {});
    ASSERT_EQ(r.outcome, registration::Outcome::Added);
    const registration::Twin twin = registration::FindOfflineTwin(*db, r);
    ASSERT_TRUE(twin.Found());
    EXPECT_EQ(twin.oldFolder, root + "old/");
    EXPECT_EQ(twin.newFolder, root + "renamed/");
    // All three count, sub/z.avi too, though the row of old/ has SUB "0".
    EXPECT_EQ(twin.movies, 3);
    EXPECT_EQ(registration::TwinQuestion(twin),
              "The files of the offline watch folder " + root + "old/ are in " + root +
                  "renamed/. Move its 3 movies, with their scores, comments and plays, to " + root + "renamed/?");

    ASSERT_EQ(registration::MoveTwin(*db, twin), 0);
    // renamed/ keeps the flags it was just registered with, "000", and doesn't take the "110" of
    // old/. The nested folder was not registered anew, so its row moves with its own "010". No row
    // for the old name stays behind.
    EXPECT_EQ(Stored(), (std::vector<wxString>{"renamed/ 000", "renamed/sub/ 010"}));
    MovieRec x, z;
    ASSERT_TRUE(db->GetMovieByPath(root + "renamed/x.avi", x, true));
    ASSERT_TRUE(db->GetMovieByPath(root + "renamed/sub/z.avi", z, true));
    EXPECT_EQ(x.SCORE, "1");
    EXPECT_EQ(x.COMMENT1, "mine");
    EXPECT_EQ(z.VIEW_COUNT, "1");
    // The rows were moved, not copied: nothing is left under the old path, and so the same twin
    // isn't offered a second time.
    EXPECT_EQ(db->SummariseRows(root + "old/", true).rows, 0);
    EXPECT_FALSE(registration::FindOfflineTwin(*db, root + "renamed/").Found());
}

TEST_F(Registration, FolderWithOnlySomeOfTheFilesIsNoTwin)
{
    const std::vector<std::string> names = {"x.avi", "y.avi", "z.avi"};
    struct Case
    {
        const char* what;
        bool offline;                   // old/ is renamed away to gone/
        std::vector<std::string> taken; // files of old/ copied into new/
        bool otherContent;              // new/ holds files of its own with the same names and sizes
        bool twin;
    };
    // Equal names and sizes are not enough; the content has to match. Nor is one file of three,
    // while two of three are. Even a full copy is no twin as long as the old folder is there,
    // since its rows are not offline then.
    const std::vector<Case> cases = {
        {"the same names and sizes, other content", true, {}, true, false},
        {"one file of three", true, {"x.avi"}, false, false},
        {"a copy while the folder is there", false, names, false, false},
        {"two files of three", true, {"x.avi", "y.avi"}, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty catalogue and no folders. The connection is closed before
        // its file is replaced and opened again only on the new copy.
        db.reset();
        for (const char* dir : {"old", "gone", "new"})
            testsupport::RemoveTree(root + dir);
        wxRemoveFile(root + "cat.db");
        wxCopyFile(testsupport::ProgramDir() + "/nodata.db", root + "cat.db");
        db = std::make_unique<DbAccessor>(root + "cat.db");
        Catalogue(root + "old/", names, 'a');
        // Where the catalogued files lie by the time they are copied: after the rename below they
        // are in gone/, otherwise still in old/.
        const wxString source = root + (c.offline ? "gone/" : "old/");
        if (c.offline)
        {
            ASSERT_EQ(wxRename(root + "old", root + "gone"), 0);
        }
        wxFileName::Mkdir(root + "new", 0777, 0);
        for (const std::string& n : c.taken)
            ASSERT_TRUE(wxCopyFile(source + n, root + "new/" + n));
        if (c.otherContent)
        {
            for (const std::string& n : names)
                ASSERT_TRUE(testsupport::WriteFile(root + "new/" + n, n + std::string(4000, 'b')));
        }
        // new/ has no WATCH row here: the search takes a folder by its path and doesn't need it to
        // be registered.
        EXPECT_EQ(registration::FindOfflineTwin(*db, root + "new/").Found(), c.twin);
    }
}

namespace
{
// Each id repeats one letter, so ThumbsLeft() can report it by its first character alone.
const wxString kIdA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const wxString kIdB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
const wxString kIdC = "cccccccccccccccccccccccccccccccc";

// Watch folders removed with their rows: x/ holds m1 (A), m2 (B) and
// deep/m3 (C); keep/, another watch folder, shows B too.
class Removal : public Registration
{
protected:
    // The base has to run first, as thumbs is built from the root it makes. The count of 5 decides
    // how many files Fill() writes for each id and how many ThumbsLeft() looks for.
    void SetUp() override
    {
        Registration::SetUp();
        style.width = 80;
        style.height = 60;
        style.count = 5;
        thumbs = root + "thumbs";
    }
    // sub is the SUB value of x/ and decides whether deep/m3 belongs to it; keep/ has "0"
    // throughout. Expects the clean state of SetUp() or Reset().
    void Fill(const wxString& sub)
    {
        ASSERT_EQ(db->InsertIntoWatchRec({root + "x/", "1", "1", sub}), 0);
        ASSERT_EQ(db->InsertIntoWatchRec({root + "keep/", "1", "1", "0"}), 0);
        // m2 and m4 share an id and with it one set of thumbnails, which must outlive m2 as long
        // as the row of m4 is there.
        const struct
        {
            const char* path;
            wxString id;
        } movies[] = {{"x/m1.avi", kIdA}, {"x/m2.avi", kIdB}, {"x/deep/m3.avi", kIdC}, {"keep/m4.avi", kIdB}};
        for (const auto& m : movies)
        {
            wxFileName::Mkdir(wxFileName(root + m.path).GetPath(), 0777, wxPATH_MKDIR_FULL);
            ASSERT_TRUE(testsupport::WriteFile(root + m.path, "movie"));
            MovieRec rec;
            rec.MOVIE_PATH = root + m.path;
            rec.MOVIE_NAME = m.id;
            rec.MOVIE_SIZE = "5";
            rec.MOVIE_LENGTH = "10";
            ASSERT_EQ(db->InsertIntoMovieRec(rec), 0);
        }
        // Thumbnails belong to ids, not to rows: four movies make 3 sets of 5 files.
        for (const wxString& id : {kIdA, kIdB, kIdC})
            for (int i = 1; i <= style.count; ++i)
                ASSERT_TRUE(testsupport::WriteFile(ThumbStore::ThumbPath(thumbs, style, id, i), "jpg"));
    }
    // The paths (below root) of every row, ascending.
    std::vector<wxString> RowsLeft()
    {
        MovieList rows;
        db->SelectFromMovie(rows, wxString(), wxString(), SortMovie::SORT_FILEPATH_A, true, true);
        std::vector<wxString> paths;
        for (const MovieRec& r : rows)
            paths.push_back(r.MOVIE_PATH.Mid(root.length()));
        return paths;
    }
    // The ids all of whose thumbnails are there.
    std::vector<wxString> ThumbsLeft()
    {
        std::vector<wxString> ids;
        for (const wxString& id : {kIdA, kIdB, kIdC})
        {
            // One missing file is enough to leave an id out, so an expected id also proves that
            // none of its thumbnails was deleted.
            bool all = true;
            for (int i = 1; i <= style.count; ++i)
                all = all && wxFileName::FileExists(ThumbStore::ThumbPath(thumbs, style, id, i));
            if (all)
                ids.push_back(id.Left(1));
        }
        return ids;
    }
    // Picks the rows from the catalogue itself, so the plan gets the flags as stored. The folders
    // must be spelled as in the WATCH table, closing slash included; one that isn't found is left
    // out without an error. The order of dirs has no effect.
    std::vector<registration::Removal> PlanOf(const std::vector<wxString>& dirs)
    {
        WatchList all;
        db->SelectFromWatch(all);
        WatchList chosen;
        for (const WatchRec& w : all)
        {
            if (std::find(dirs.begin(), dirs.end(), w.DIR) != dirs.end())
                chosen.push_back(w);
        }
        return registration::PlanRemoval(*db, chosen);
    }
    // Lets one test run several cases: closes the catalogue, clears what Fill() made and opens a
    // fresh copy. Fill() has to follow, as no rows are left.
    void Reset()
    {
        db.reset();
        for (const char* dir : {"x", "keep", "thumbs"})
            testsupport::RemoveTree(root + dir);
        wxRemoveFile(root + "cat.db");
        wxCopyFile(testsupport::ProgramDir() + "/nodata.db", root + "cat.db");
        db = std::make_unique<DbAccessor>(root + "cat.db");
    }

    ThumbStyle style;
    wxString thumbs;
};
}

// An online folder takes the rows of its own files; an offline one every row
// under it its SUB covers. Either way the thumbnails another row still shows
// stay, and the other watch folder keeps everything.
TEST_F(Removal, FolderTakesItsRowsAndTheThumbnailsNoOtherRowShows)
{
    struct Case
    {
        const char* what;
        bool offline; // x/ is gone
        const char* sub;
        bool thumbFolder; // a thumbnail folder is set
        std::vector<wxString> rowsLeft;
        std::vector<wxString> thumbsLeft;
    };
    // With SUB "0" the rows of m1 and m2 go and x/deep/m3 stays, so only set a is deleted: b is
    // still shown by keep/m4 and c by m3. With SUB "1" m3 goes too and takes c with it. Without a
    // thumbnail folder the rows go just the same, but no thumbnail is touched.
    const std::vector<Case> cases = {
        {"online", false, "0", true, {"keep/m4.avi", "x/deep/m3.avi"}, {"b", "c"}},
        {"offline", true, "0", true, {"keep/m4.avi", "x/deep/m3.avi"}, {"b", "c"}},
        {"offline with its sub-folders", true, "1", true, {"keep/m4.avi"}, {"b"}},
        {"no thumbnail folder", true, "1", false, {"keep/m4.avi"}, {"a", "b", "c"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Reset();
        Fill(c.sub);
        if (c.offline)
            testsupport::RemoveTree(root + "x");
        // Planned only after x/ was removed from disk, because the plan records whether the folder
        // is offline.
        const std::vector<registration::Removal> plan = PlanOf({root + "x/"});
        ASSERT_EQ(plan.size(), 1u);
        EXPECT_EQ(plan[0].offline, c.offline);

        const std::vector<registration::Removal> done =
            registration::RemoveFolders(*db, plan, c.thumbFolder ? thumbs : wxString(), style);
        ASSERT_EQ(done.size(), 1u);
        EXPECT_TRUE(done[0].Removed()) << done[0].rc;
        EXPECT_EQ(Stored(), std::vector<wxString>{"keep/ 110"});
        EXPECT_EQ(RowsLeft(), c.rowsLeft);
        EXPECT_EQ(ThumbsLeft(), c.thumbsLeft);
    }
}

// The question before removing offline folders counts what they hold, and
// only theirs; a folder that is there is not counted.
TEST_F(Removal, QuestionCountsTheRowsAndUserDataOfTheOfflineFoldersOnly)
{
    struct Case
    {
        const char* what;
        const char* sub;
        bool emptyMountPoint; // x/ is there, empty; otherwise gone
        ::Catalogue::RowSummary expected;
    };
    // The numbers are rows, scored, commented and played. With SUB "0" x/ covers m1 and m2: 2
    // rows, m1 scored, both commented, none played. SUB "1" adds m3 and its one play, which gives
    // 3, 1, 2, 1.
    const std::vector<Case> cases = {
        {"gone", "0", false, {2, 1, 2, 0}},
        {"gone, with its sub-folders", "1", false, {3, 1, 2, 1}},
        {"an empty mount point", "1", true, {3, 1, 2, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Reset();
        Fill(c.sub);
        db->ScoreUpMovie(root + "x/m1.avi");
        db->UpdateMovieComment(root + "x/m1.avi", "mine");
        db->UpdateMovieComment(root + "x/m2.avi", "mine too");
        db->ViewCountUp(root + "x/deep/m3.avi");
        // A score in the folder that is online: were it counted as well, scored would be 2 and not
        // 1.
        db->ScoreUpMovie(root + "keep/m4.avi");
        testsupport::RemoveTree(root + "x");
        // The folder exists again but has none of its files, as when a drive isn't mounted. It is
        // expected to be planned as offline like one that is gone.
        if (c.emptyMountPoint)
            ASSERT_TRUE(wxFileName::Mkdir(root + "x", 0777));

        const std::vector<registration::Removal> plan = PlanOf({root + "keep/", root + "x/"});
        EXPECT_EQ(registration::OfflineFolders(plan), std::vector<wxString>{root + "x/"});
        const ::Catalogue::RowSummary sum = registration::SummariseOffline(*db, plan);
        EXPECT_EQ(sum.rows, c.expected.rows);
        EXPECT_EQ(sum.scored, c.expected.scored);
        EXPECT_EQ(sum.commented, c.expected.commented);
        EXPECT_EQ(sum.played, c.expected.played);
    }
    // Nothing offline: nothing to count.
    Reset();
    Fill("1");
    const std::vector<registration::Removal> plan = PlanOf({root + "keep/", root + "x/"});
    EXPECT_TRUE(registration::OfflineFolders(plan).empty());
    EXPECT_EQ(registration::SummariseOffline(*db, plan).rows, 0);
}

// Rows that cannot go (another program holds the write lock, or the
// catalogue refuses to delete them while the WATCH row could go): no folder
// loses its WATCH row or its rows. Once the obstacle is gone the same plan
// goes through.
TEST_F(Removal, FolderWhoseRowsCannotGoKeepsItsWatchRow)
{
    struct Case
    {
        const char* what;
        const char* hold;    // run by another connection before the removal
        const char* release; // and after it
    };
    // BEGIN IMMEDIATE takes SQLite's write lock at once and keeps it until the ROLLBACK, so the
    // removal can't write at all. The trigger blocks only deletes on MOVIE: there a WATCH row
    // deleted on its own would go through, which shows whether both go together or not at all.
    const std::vector<Case> cases = {
        {"write lock held", "BEGIN IMMEDIATE", "ROLLBACK"},
        {"rows refused", "CREATE TRIGGER kept BEFORE DELETE ON MOVIE BEGIN SELECT RAISE(ABORT, 'kept'); END",
         "DROP TRIGGER kept"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Reset();
        Fill("1");
        // This folder is never made on disk, so it is offline while x/ is online, and both ways of
        // removal are tried against the same obstacle.
        ASSERT_EQ(db->InsertIntoWatchRec({root + "gone/", "1", "1", "1"}), 0);
        MovieRec rec;
        rec.MOVIE_PATH = root + "gone/m5.avi";
        rec.MOVIE_NAME = kIdA;
        rec.MOVIE_LENGTH = "10";
        ASSERT_EQ(db->InsertIntoMovieRec(rec), 0);
        const std::vector<registration::Removal> plan = PlanOf({root + "gone/", root + "x/"});
        ASSERT_EQ(plan.size(), 2u);
        // gone/ comes before x/ in the plan although its row was inserted later; the checks by
        // index rest on that order.
        EXPECT_TRUE(plan[0].offline);
        EXPECT_FALSE(plan[1].offline);
        const std::vector<wxString> allRows = RowsLeft();

        // Kept short so that a removal facing the held lock gives up soon. It is set in each case,
        // as Reset() opens a new accessor.
        db->SetBusyWait(50);
        // The obstacle needs a connection of its own: SQLite's write lock shuts out other
        // connections, not the one that holds it.
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open((root + "cat.db").utf8_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, c.hold, nullptr, nullptr, nullptr), SQLITE_OK);
        std::vector<registration::Removal> done = registration::RemoveFolders(*db, plan, thumbs, style);
        // EXPECT and not ASSERT, so that a failure here still reaches the close of the second
        // connection.
        EXPECT_EQ(sqlite3_exec(other, c.release, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
        for (const registration::Removal& r : done)
        {
            SCOPED_TRACE(r.folder.DIR);
            EXPECT_FALSE(r.Removed());
        }
        EXPECT_EQ(Stored(), (std::vector<wxString>{"gone/ 111", "keep/ 110", "x/ 111"}));
        // Compared with the list taken before the attempt, so a removal that got through only some
        // of the rows would show.
        EXPECT_EQ(RowsLeft(), allRows);

        // The plan from before the failure is used again unchanged: a failed attempt leaves
        // nothing that would need a new one.
        done = registration::RemoveFolders(*db, plan, thumbs, style);
        for (const registration::Removal& r : done)
            EXPECT_TRUE(r.Removed()) << r.folder.DIR << " " << r.rc;
        EXPECT_EQ(Stored(), std::vector<wxString>{"keep/ 110"});
    }
}
