// One server catalogue seen by two computers that mount its watch folders at
// different places: paths go in and come out in each computer's spelling.
#include "CatalogueFixture.h"
#include "MappedCatalogue.h"
#include "PgCatalogue.h"
#include "TestSupport.h"

#include <wx/filename.h>

using catalogue::MappedCatalogue;
using catalogue::PathMap;
using catalogue::PgCatalogue;

namespace
{
TEST(PathMapTest, LongestWholeFolderDecides)
{
    // Entries as stored, one without its separator.
    const PathMap map({{"/mnt/nas/films/", "/media/films/"},
                       {"/mnt/nas/films/kids/", "/home/u/kids/"},
                       {"/srv/same/", "/srv/same/"},
                       {"/mnt/x", "/y"}});
    EXPECT_FALSE(map.IsIdentity());
    const struct
    {
        const char* local;
        const char* shared;
    } both[] = {
        {"/media/films/a.avi", "/mnt/nas/films/a.avi"},
        {"/media/films/s/b.avi", "/mnt/nas/films/s/b.avi"},
        {"/media/films/", "/mnt/nas/films/"},
        {"/media/films", "/mnt/nas/films"},              // the folder without its separator
        {"/home/u/kids/c.avi", "/mnt/nas/films/kids/c.avi"}, // nested, found elsewhere
        {"/home/u/kids", "/mnt/nas/films/kids"},
        {"/srv/same/d.avi", "/srv/same/d.avi"},
        {"/y/e.avi", "/mnt/x/e.avi"},
        {"/other/f.avi", "/other/f.avi"}, // in no mapped folder: spelled alike
        {"", ""},                         // the whole catalogue
    };
    for (const auto& c : both)
    {
        SCOPED_TRACE(c.local);
        EXPECT_EQ(map.ToShared(c.local), c.shared);
        EXPECT_EQ(map.ToLocal(c.shared), c.local);
    }
    // A folder whose name merely begins like a mapped one is another folder.
    const char* untouched[] = {"/media/films2/a.avi", "/media/film", "/mnt/nas/films2/a.avi",
                               "/mnt/nas/film",       "/y2/e.avi",   "/mnt/x2/e.avi",
                               "/home/u/kids2/c.avi", "/media"};
    for (const char* path : untouched)
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(map.ToShared(path), path);
        EXPECT_EQ(map.ToLocal(path), path);
    }
    EXPECT_TRUE(PathMap({{"/a/", "/a/"}, {"/b", "/b/"}}).IsIdentity());
}

class MappedCatalogueTest : public CatalogueTest
{
protected:
    void SetUp() override { OpenStore(Store::Server); }
    void TearDown() override
    {
        a.reset();
        b.reset();
        CatalogueTest::TearDown();
    }
    std::unique_ptr<MappedCatalogue> Computer(const wxString& id)
    {
        return std::make_unique<MappedCatalogue>(std::make_unique<PgCatalogue>(m_dbPath), id);
    }
    // Computer a registers /mnt/nas/films/ and /mnt/nas/films2/ with rows;
    // computer b finds the first at /media/films/.
    void ShareFilms()
    {
        a = Computer("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
        b = Computer("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
        ASSERT_EQ(a->InsertIntoWatchRec(WatchRec{"/mnt/nas/films/", "0", "0", "1"}), 0);
        ASSERT_EQ(a->InsertIntoWatchRec(WatchRec{"/mnt/nas/films2/", "0", "0", "0"}), 0);
        for (const char* path : {"/mnt/nas/films/a.avi", "/mnt/nas/films/s/b.avi", "/mnt/nas/films2/c.avi"})
            ASSERT_EQ(a->InsertIntoMovieRec(Movie(path, wxString::Format("%032zu", wxString(path).length()))), 0);
        ASSERT_EQ(b->SetLocalFolder("/mnt/nas/films/", "/media/films/"), 0);
    }
    static std::vector<wxString> Dirs(Catalogue& db)
    {
        WatchList list;
        db.SelectFromWatch(list);
        std::vector<wxString> dirs;
        for (const WatchRec& w : list)
            dirs.push_back(w.DIR);
        return dirs;
    }
    static std::vector<wxString> Paths(Catalogue& db, const wxString& folder, const wxString& keyword = wxString(),
                                       int key = SortMovie::SORT_FILEPATH_A)
    {
        MovieList list;
        EXPECT_EQ(db.SelectFromMovie(list, folder, keyword, key, true, true), 0);
        return PathsOf(list);
    }
    using Paths_ = std::vector<wxString>;

    std::unique_ptr<MappedCatalogue> a, b;
};

TEST_F(MappedCatalogueTest, EachComputerSeesItsOwnSpellingOfOneRow)
{
    ShareFilms();
    EXPECT_EQ(RawQuery("SELECT count(*) FROM COMPUTER"), "2");
    EXPECT_EQ(Dirs(*a), (Paths_{"/mnt/nas/films/", "/mnt/nas/films2/"}));
    // A watch folder this computer has no folder of is found as spelled.
    EXPECT_EQ(Dirs(*b), (Paths_{"/media/films/", "/mnt/nas/films2/"}));
    EXPECT_EQ(Paths(*b, ""), (Paths_{"/media/films/a.avi", "/media/films/s/b.avi", "/mnt/nas/films2/c.avi"}));
    EXPECT_EQ(Paths(*b, "/media/films/"), (Paths_{"/media/films/a.avi", "/media/films/s/b.avi"}));
    EXPECT_TRUE(Paths(*b, "/mnt/nas/films/").empty());

    // One row: what b does to its file a sees, and b cannot add it twice.
    MovieRec row;
    ASSERT_TRUE(b->GetMovieByPath("/media/films/a.avi", row, false));
    EXPECT_EQ(row.MOVIE_PATH, "/media/films/a.avi");
    // Looked up together, in this computer's spelling as alone.
    const Paths_ asked{"/media/films/a.avi", "/media/films/none.avi", "/mnt/nas/films2/c.avi",
                       "/mnt/nas/films/a.avi"};
    const std::vector<std::optional<MovieRec>> rows = b->GetMoviesByPaths(asked, false);
    ASSERT_EQ(rows.size(), asked.size());
    for (size_t i = 0; i < asked.size(); ++i)
    {
        MovieRec alone;
        ASSERT_EQ(rows[i].has_value(), b->GetMovieByPath(asked[i], alone, false)) << asked[i];
        if (rows[i])
        {
            EXPECT_EQ(rows[i]->MOVIE_PATH, alone.MOVIE_PATH) << asked[i];
            EXPECT_EQ(rows[i]->movie_id, alone.movie_id) << asked[i];
        }
    }
    EXPECT_EQ(rows[0]->MOVIE_PATH, "/media/films/a.avi");
    EXPECT_FALSE(rows[1]);
    const wxString id = row.movie_id;
    EXPECT_EQ(b->InsertIntoMovieRec(Movie("/media/films/a.avi")), Catalogue::kConstraint);
    EXPECT_EQ(b->ScoreUpMovie("/media/films/a.avi"), 0);
    EXPECT_EQ(b->UpdateMovieComment("/media/films/a.avi", "seen on b"), 0);
    EXPECT_EQ(b->ViewCountUp("/media/films/a.avi"), 0);
    ASSERT_TRUE(a->GetMovieByPath("/mnt/nas/films/a.avi", row, false));
    EXPECT_EQ(row.movie_id, id);
    EXPECT_EQ(row.SCORE + row.VIEW_COUNT + row.COMMENT1, "11seen on b");
    EXPECT_EQ(RawQuery("SELECT count(*) FROM MOVIE"), "3");
    EXPECT_EQ(RawQuery("SELECT count(*) FROM MOVIE WHERE MOVIE_PATH LIKE '/media/%'"), "0");

    // The keyword meets the paths as this computer spells them.
    EXPECT_EQ(Paths(*b, "", "MEDIA/films/s"), (Paths_{"/media/films/s/b.avi"}));
    EXPECT_EQ(Paths(*b, "", "nas/films"), (Paths_{"/mnt/nas/films2/c.avi"}));
    EXPECT_EQ(Paths(*a, "", "nas/films").size(), 3u);
    EXPECT_EQ(Paths(*b, "", "SEEN ON"), (Paths_{"/media/films/a.avi"}));
    EXPECT_EQ(Paths(*b, "", "", SortMovie::SORT_FILEPATH_D),
              (Paths_{"/mnt/nas/films2/c.avi", "/media/films/s/b.avi", "/media/films/a.avi"}));

    // Folder questions in local spelling.
    EXPECT_EQ(b->ExistsWatchFolder("/media/films/s/", false), 2);
    EXPECT_EQ(b->SummariseRows("/media/films/", true).rows, 2);
    EXPECT_EQ(b->DeleteMovieRec("/media/films/s/b.avi"), 0);
    EXPECT_EQ(Paths(*a, "/mnt/nas/films/"), (Paths_{"/mnt/nas/films/a.avi"}));
}

// A folder registered by a computer inside one it finds elsewhere is spelled
// on the server inside the shared one; one outside every shared folder as
// that computer spells it.
TEST_F(MappedCatalogueTest, FoldersRegisteredOnTheSecondComputer)
{
    ShareFilms();
    ASSERT_EQ(b->InsertIntoWatchRec(WatchRec{"/media/films/new/", "0", "0", "0"}), 0);
    ASSERT_EQ(b->InsertIntoWatchRec(WatchRec{"/home/b/own/", "0", "0", "0"}), 0);
    EXPECT_EQ(Dirs(*a), (Paths_{"/home/b/own/", "/mnt/nas/films/", "/mnt/nas/films/new/", "/mnt/nas/films2/"}));
    EXPECT_EQ(Dirs(*b), (Paths_{"/home/b/own/", "/media/films/", "/media/films/new/", "/mnt/nas/films2/"}));
    // Registered twice in either spelling: refused.
    EXPECT_EQ(b->InsertIntoWatchRec(WatchRec{"/media/films/new/", "0", "0", "0"}), Catalogue::kConstraint);
    EXPECT_EQ(a->InsertIntoWatchRec(WatchRec{"/mnt/nas/films/new/", "0", "0", "0"}), Catalogue::kConstraint);
    // Deleting it in b's spelling removes the one row.
    EXPECT_EQ(b->DeleteWatchRec("/media/films/new/"), 0);
    EXPECT_EQ(Dirs(*a), (Paths_{"/home/b/own/", "/mnt/nas/films/", "/mnt/nas/films2/"}));
    EXPECT_EQ(RawQuery("SELECT count(*) FROM WATCH_LOCAL WHERE DIR LIKE '%new%'"), "0");
}

// A folder of b's own that holds b's folder of the share: with its
// sub-folders, its listing is both, in the key's order over all of them.
TEST_F(MappedCatalogueTest, FolderAboveTheShareListsItsRowsToo)
{
    ShareFilms();
    ASSERT_EQ(b->InsertIntoWatchRec(WatchRec{"/media/own/", "0", "0", "0"}), 0);
    const wxString sameAsA = wxString::Format("%032zu", wxString("/mnt/nas/films/a.avi").length());
    ASSERT_EQ(b->InsertIntoMovieRec(Movie("/media/own/d.avi", "d0000000000000000000000000000000", "95", "500")), 0);
    ASSERT_EQ(b->InsertIntoMovieRec(Movie("/media/own/e.avi", "e0000000000000000000000000000000", "95", "1500")), 0);
    ASSERT_EQ(b->InsertIntoMovieRec(Movie("/media/own/f.avi", sameAsA, "95", "1000")), 0);
    const wxString a = "/media/films/a.avi", bb = "/media/films/s/b.avi", d = "/media/own/d.avi",
                   e = "/media/own/e.avi", f = "/media/own/f.avi";
    const struct
    {
        int key;
        Paths_ expected;
    } cases[] = {
        {SortMovie::SORT_FILEPATH_A, {a, bb, d, e, f}},
        {-1, {a, bb, d, e, f}},
        {SortMovie::SORT_SIZE_A, {d, a, bb, f, e}},
        {SortMovie::SORT_SIZE_D, {e, a, bb, f, d}},
        {SortMovie::SORT_FIND_DUP, {a, f}}, // a pair across the two
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Paths(*b, "/media/", wxString(), c.key), c.expected);
    }
    MovieList direct;
    EXPECT_EQ(b->SelectFromMovie(direct, "/media/", wxString(), -1, false, true), 0);
    EXPECT_TRUE(direct.empty());
    EXPECT_EQ(Paths(*b, "/media/", "own/"), (Paths_{d, e, f}));
}

// A watch folder not mounted on b is offline there, whatever a has: b's
// removal of vanished files keeps its rows (and a, which finds the files,
// keeps them too).
TEST_F(MappedCatalogueTest, FolderNotMountedOnOneComputerKeepsItsRows)
{
    const wxString shared = testsupport::MakeTempFolder("nas") + "/";
    ASSERT_TRUE(testsupport::WriteFile(shared + "a.avi", "a"));
    ASSERT_TRUE(testsupport::WriteFile(shared + "s/b.avi", "b"));
    a = Computer("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    ASSERT_EQ(a->InsertIntoWatchRec(WatchRec{shared, "0", "0", "1"}), 0);
    for (const wxString& path : {shared + "a.avi", shared + "s/b.avi"})
        ASSERT_EQ(a->InsertIntoMovieRec(Movie(path)), 0);
    ASSERT_EQ(a->ScoreUpMovie(shared + "a.avi"), 0);

    const wxString empty = testsupport::MakeTempFolder("mnt") + "/";
    const struct
    {
        const char* what;
        wxString local;
    } unmounted[] = {{"missing", testsupport::Home() + "/no-such-mount/"}, {"empty mount point", empty}};
    for (const auto& c : unmounted)
    {
        SCOPED_TRACE(c.what);
        b = Computer("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
        ASSERT_EQ(b->SetLocalFolder(shared, c.local), 0);
        EXPECT_EQ(b->GetOfflineWatchFolders(), (Paths_{c.local}));
        EXPECT_EQ(b->DeleteVanishedRows(wxString(), true, true), 0);
        EXPECT_EQ(b->DeleteVanishedRows(c.local, true, true), 0);
        EXPECT_EQ(b->AdoptVanishedRow(empty + "x.avi", "0123456789abcdef0123456789abcdef", "1000").adopted, false);
        EXPECT_EQ(RawQuery("SELECT count(*) FROM MOVIE"), "2");
        EXPECT_TRUE(a->GetOfflineWatchFolders().empty());
        EXPECT_EQ(a->DeleteVanishedRows(wxString(), true, true), 0);
    }
    EXPECT_EQ(RawQuery("SELECT SCORE FROM MOVIE WHERE MOVIE_PATH LIKE '%a.avi'"), "1");
}

// The folder moved on one computer (an offline watch folder's files found in
// a new one): the rows follow, and that computer finds them at the new place.
TEST_F(MappedCatalogueTest, FolderMovedOnOneComputer)
{
    ShareFilms();
    ASSERT_EQ(b->InsertIntoWatchRec(WatchRec{"/media/moved/", "0", "0", "1"}), 0);
    int moved = 0;
    ASSERT_EQ(b->MoveFolderRows("/media/films/", "/media/moved/", &moved), 0);
    EXPECT_EQ(moved, 2);
    EXPECT_EQ(Paths(*b, "/media/moved/"), (Paths_{"/media/moved/a.avi", "/media/moved/s/b.avi"}));
    EXPECT_EQ(Dirs(*b), (Paths_{"/media/moved/", "/mnt/nas/films2/"}));
    EXPECT_EQ(RawQuery("SELECT count(*) FROM MOVIE"), "3");
}
}
