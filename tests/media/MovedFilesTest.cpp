// Offline watch folders, renames and moves, through the catalogue calls a scan
// makes, on real files whose ids are computed from their content.
#include "CreateID128.h"
#include "DbAccessor.h"
#include "TestSupport.h"
#include "ThumbJobs.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <map>
#include <sqlite3.h>
#include <memory>

namespace
{
// What a user has added to a row, kept as the strings the catalogue returns. Equality is therefore
// by text: a score of "0" and an empty score differ.
struct UserData
{
    wxString score;
    wxString comment;
    wxString plays;
    bool operator==(const UserData& o) const
    {
        return score == o.score && comment == o.comment && plays == o.plays;
    }
};

std::ostream& operator<<(std::ostream& os, const UserData& d)
{
    return os << "{" << d.score << ", " << d.comment << ", " << d.plays << "}";
}

// The data of a row that was just inserted, so a file expected to have kFresh has inherited
// nothing.
const UserData kFresh{"0", "", "0"};

// Gives each test its own temporary root with a copy of the empty database. The usual course is to
// make files, catalogue them with Update, set user data with Curate, change the files on disk,
// call Update again and compare Rows with what is expected.
class MovedFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = testsupport::MakeTempFolder("moved");
        const wxString dbPath = m_root + "/Reelshelf.db";
        ASSERT_TRUE(wxCopyFile(testsupport::ProgramDir() + "/nodata.db", dbPath));
        m_db = std::make_unique<DbAccessor>(dbPath);
        ASSERT_TRUE(m_db->IsOpen());
    }

    // A watch folder below the test root ("w1/").
    wxString Watch(const wxString& name, bool sub = true)
    {
        const wxString dir = m_root + "/" + name + "/";
        wxFileName::Mkdir(dir, 0777, wxPATH_MKDIR_FULL);
        // The folder is stored with its trailing slash, and the offline checks below expect it
        // back in that form. The last field is SUB, which Update reads as whether to list
        // subfolders.
        EXPECT_EQ(m_db->InsertIntoWatchRec(WatchRec{dir, "1", "1", sub ? "1" : "0"}), 0);
        return dir;
    }

    wxString P(const wxString& rel) const { return m_root + "/" + rel; }

    // A movie file whose bytes (and so its id) follow from seed.
    void Make(const wxString& rel, int seed)
    {
        std::string bytes(8192, '\0');
        // Seed 1 begins with byte 977 % 251 = 224 and seed 2 with 1954 % 251 = 197; seeds from 0
        // to 250 all give different contents. The size stays 8192, so the files can be told apart
        // by content but not by size.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 31 + static_cast<size_t>(seed) * 977) % 251);
        ASSERT_TRUE(testsupport::WriteFile(P(rel), bytes));
    }
    void Move(const wxString& from, const wxString& to)
    {
        // rename does not create folders, so the target's parent is made first. The target itself
        // is not created, which lets whole folders be moved too.
        wxFileName::Mkdir(wxFileName(P(to)).GetPath(), 0777, wxPATH_MKDIR_FULL);
        ASSERT_EQ(rename(P(from).fn_str(), P(to).fn_str()), 0) << from << " -> " << to;
    }
    void Copy(const wxString& from, const wxString& to) { ASSERT_TRUE(wxCopyFile(P(from), P(to))); }

    // The catalogue side of an update, as a scan does it: files without a
    // valid row first try to take over a vanished row, else get their own;
    // then vanished rows are removed, except those of offline folders.
    void Update()
    {
        WatchList watches;
        ASSERT_EQ(m_db->SelectFromWatch(watches), 0);
        wxArrayString files;
        for (const WatchRec& w : watches)
            ThumbJobs::ListWatchFolderFiles(w.DIR, w.SUB == "1", files);
        for (const wxString& path : files)
        {
            // A file whose row is still valid is left alone, so a repeated Update does not touch
            // its user data.
            if (m_db->ExistsMoviePathAndValid(path))
                continue;
            MovieRec rec;
            rec.MOVIE_PATH = path;
            rec.MOVIE_NAME = CreateID128::CreateID(path);
            rec.MOVIE_SIZE = wxString::Format("%lld", static_cast<long long>(wxFileName::GetSize(path).GetValue()));
            rec.MOVIE_LENGTH = "60";
            ASSERT_FALSE(rec.MOVIE_NAME.empty());
            // The row to take over is sought by content id and size, so both must be set before
            // this call. When one is adopted, it now belongs to this path and no insert may
            // follow.
            const DbAccessor::Adoption a = m_db->AdoptVanishedRow(path, rec.MOVIE_NAME, rec.MOVIE_SIZE);
            ASSERT_EQ(a.rc, 0);
            if (a.adopted)
                continue;
            // The path may have a row that is no longer valid; that one is updated instead of
            // adding a second.
            ASSERT_EQ(m_db->ExistsMoviePath(path) ? m_db->UpdateMovieRec(rec) : m_db->InsertIntoMovieRec(rec), 0);
        }
        // Has to come last: run earlier, it would delete the vanished rows, with their scores and
        // comments, before a renamed file could take them over.
        m_db->DeleteVanishedRows(wxString(), true, false);
    }

    void Curate(const wxString& rel, int score, const wxString& comment, int plays)
    {
        // Score and plays are raised one by one, so they add to what the row has; starting from a
        // fresh row they end up equal to the arguments.
        for (int i = 0; i < score; ++i)
            ASSERT_EQ(m_db->ScoreUpMovie(P(rel)), 0);
        ASSERT_EQ(m_db->UpdateMovieComment(P(rel), comment), 0);
        for (int i = 0; i < plays; ++i)
            ASSERT_EQ(m_db->ViewCountUp(P(rel)), 0);
    }

    // Every row: path relative to the root -> user data.
    std::map<wxString, UserData> Rows()
    {
        MovieList list;
        EXPECT_EQ(m_db->SelectFromMovie(list, "", "", -1, true, true), 0);
        std::map<wxString, UserData> rows;
        // Cuts off the root and the slash after it, leaving keys such as w1/a.avi. The map sorts
        // by path, so the order of the query does not matter.
        for (const MovieRec& r : list)
            rows[r.MOVIE_PATH.Mid(m_root.length() + 1)] = UserData{r.SCORE, r.COMMENT1, r.VIEW_COUNT};
        return rows;
    }

    wxString m_root;
    std::unique_ptr<DbAccessor> m_db;
};
}

TEST_F(MovedFiles, RenameInOneFolderKeepsTheRow)
{
    Watch("w1");
    Make("w1/a.avi", 1);
    Make("w1/other.avi", 2);
    Update();
    Curate("w1/a.avi", 3, "best", 2);
    MovieRec before;
    ASSERT_TRUE(m_db->GetMovieByPath(P("w1/a.avi"), before, true));

    Move("w1/a.avi", "w1/b.avi");
    Update();
    EXPECT_EQ(Rows(), (std::map<wxString, UserData>{{"w1/b.avi", {"3", "best", "2"}}, {"w1/other.avi", kFresh}}));
    MovieRec after;
    ASSERT_TRUE(m_db->GetMovieByPath(P("w1/b.avi"), after, true));
    // The same id shows that the row itself was carried over, not deleted and made again with
    // copied values.
    EXPECT_EQ(after.movie_id, before.movie_id);
    EXPECT_EQ(after.REGIST_DATE, before.REGIST_DATE);
    EXPECT_EQ(after.MOVIE_NAME, before.MOVIE_NAME); // the thumbnails' name
}

TEST_F(MovedFiles, MoveAcrossWatchFoldersAndFolderMoveKeepTheirRows)
{
    Watch("w1");
    Watch("w2");
    Make("w1/a.avi", 1);
    Make("w1/x/b.avi", 2);
    Make("w1/x/c.avi", 3);
    Make("w1/stay.avi", 5); // neither folder is left empty: both stay online
    Make("w2/keep.avi", 4);
    Update();
    Curate("w1/a.avi", 1, "moved", 1);
    Curate("w1/x/b.avi", 2, "in x", 0);
    Curate("w1/x/c.avi", 0, "", 5);

    Move("w1/a.avi", "w2/a.avi");
    // Moves a folder with two files in one step; each file is then matched by its own content.
    Move("w1/x", "w2/y");
    Update();
    EXPECT_EQ(Rows(), (std::map<wxString, UserData>{{"w2/a.avi", {"1", "moved", "1"}},
                                                    {"w2/y/b.avi", {"2", "in x", "0"}},
                                                    {"w2/y/c.avi", {"0", "", "5"}},
                                                    {"w1/stay.avi", kFresh},
                                                    {"w2/keep.avi", kFresh}}));
}

TEST_F(MovedFiles, CopyGetsItsOwnRowAndReplacedContentKeepsTheRow)
{
    Watch("w1");
    Watch("w2");
    Make("w1/a.avi", 1);
    Make("w1/b.avi", 2);
    Update();
    Curate("w1/a.avi", 4, "original", 3);
    Curate("w1/b.avi", 1, "replaced later", 1);

    // The original is still in its place, so its row has not vanished and the copy gets a fresh
    // one.
    Copy("w1/a.avi", "w2/a copy.avi");
    Make("w1/b.avi", 9); // different content under the same name
    Update();
    EXPECT_EQ(Rows(), (std::map<wxString, UserData>{{"w1/a.avi", {"4", "original", "3"}},
                                                    {"w2/a copy.avi", kFresh},
                                                    {"w1/b.avi", {"1", "replaced later", "1"}}}));
}

// Of two vanished rows with the new file's content, the curated one moves;
// the other is removed as vanished.
TEST_F(MovedFiles, TwoMatchingVanishedRowsTheCuratedOneMoves)
{
    Watch("w1");
    Make("w1/a.avi", 1);
    // The twin has the same id and size as a.avi, so only the user data set below tells the two
    // rows apart.
    Copy("w1/a.avi", "w1/twin.avi");
    Update();
    Curate("w1/twin.avi", 2, "this one", 1);

    Move("w1/a.avi", "w1/new.avi");
    ASSERT_TRUE(wxRemoveFile(P("w1/twin.avi")));
    Update();
    EXPECT_EQ(Rows(), (std::map<wxString, UserData>{{"w1/new.avi", {"2", "this one", "1"}}}));
}

TEST_F(MovedFiles, WatchFolderRenamedAwayAndBroughtBackChangesNothing)
{
    Watch("w1");
    Watch("drive");
    Make("w1/local.avi", 1);
    Make("drive/a.avi", 2);
    Make("drive/sub/b.avi", 3);
    Update();
    Curate("drive/a.avi", 2, "on the drive", 4);
    const auto curated = Rows();

    // The new name is not a watch folder, so the next Update does not list the files there.
    Move("drive", "drive-unplugged");
    EXPECT_EQ(m_db->GetOfflineWatchFolders(), std::vector<wxString>{P("drive/")});
    EXPECT_EQ(m_db->GetOfflineWatchFolderOf(P("drive/sub/b.avi")), P("drive/"));
    EXPECT_EQ(m_db->GetOfflineWatchFolderOf(P("w1/local.avi")), "");
    Update();
    EXPECT_EQ(Rows(), curated);
    // A copy of an offline file found elsewhere is a copy: the offline row stays.
    Copy("drive-unplugged/a.avi", "w1/a.avi");
    Update();
    auto withCopy = curated;
    withCopy["w1/a.avi"] = kFresh;
    EXPECT_EQ(Rows(), withCopy);

    Move("drive-unplugged", "drive");
    Update();
    EXPECT_EQ(Rows(), withCopy);
    EXPECT_TRUE(m_db->GetOfflineWatchFolders().empty());
}

TEST_F(MovedFiles, EmptyMountPointIsOffline)
{
    const wxString mount = Watch("mnt");
    Make("mnt/a.avi", 1);
    Update();
    Curate("mnt/a.avi", 3, "keep me", 1);
    const auto curated = Rows();

    Move("mnt/a.avi", "elsewhere/a.avi"); // the drive goes, its mount point stays
    // Empty is told from Online by the row catalogued under the folder; WatchFolderStates has the
    // case without one.
    EXPECT_EQ(m_db->GetWatchFolderState(WatchRec{mount, "1", "1", "1"}), DbAccessor::FolderState::Empty);
    Update();
    EXPECT_EQ(Rows(), curated);

    const DbAccessor::RowSummary sum = m_db->SummariseRows(mount, true);
    EXPECT_EQ(sum.rows, 1);
    // The sums count rows, not points: a score of 3 adds one to scored.
    EXPECT_EQ(sum.scored, 1);
    EXPECT_EQ(sum.commented, 1);
    EXPECT_EQ(sum.played, 1);
    EXPECT_TRUE(sum.HasUserData());
    EXPECT_EQ(m_db->DeleteRowsOfFolder(mount, true), 0); // the explicit command
    EXPECT_TRUE(Rows().empty());
}

TEST_F(MovedFiles, WatchFolderStates)
{
    const wxString empty = Watch("empty");
    const wxString full = Watch("full");
    Make("full/a.avi", 1);
    Update();
    // This folder is neither created nor registered: the state is found from the record handed in.
    const WatchRec missing{P("gone/"), "1", "1", "1"};
    EXPECT_EQ(m_db->GetWatchFolderState(missing), DbAccessor::FolderState::Missing);
    EXPECT_EQ(m_db->GetWatchFolderState(WatchRec{empty, "1", "1", "1"}), DbAccessor::FolderState::Online)
        << "empty, but nothing was catalogued under it";
    EXPECT_EQ(m_db->GetWatchFolderState(WatchRec{full, "1", "1", "1"}), DbAccessor::FolderState::Online);
    EXPECT_TRUE(DbAccessor::IsOffline(DbAccessor::FolderState::Unreadable));
}

// The look-up by content adds an index, which a previous version ignores:
// the 22 columns and the two tables stay as they were.
TEST_F(MovedFiles, ContentIndexLeavesTablesAsTheyWere)
{
    Watch("w1");
    Make("w1/a.avi", 1);
    Update();
    m_db.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((m_root + "/Reelshelf.db").utf8_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // Names beginning with sqlite_ belong to SQLite itself, such as automatic indexes, and are
    // left out.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name",
                                 -1, &st, nullptr),
              SQLITE_OK);
    std::vector<std::string> objects;
    // The text pointers are valid only until the next step, so the strings are copied at once.
    while (sqlite3_step(st) == SQLITE_ROW)
        objects.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + " " +
                          reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    EXPECT_EQ(objects, (std::vector<std::string>{"table MOVIE", "index MOVIE_CONTENT", "table WATCH"}));
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT * FROM MOVIE", -1, &st, nullptr), SQLITE_OK);
    // The column count is known once the statement is prepared, so no row has to be read.
    EXPECT_EQ(sqlite3_column_count(st), 22);
    sqlite3_finalize(st);
    sqlite3_close(db);
}
