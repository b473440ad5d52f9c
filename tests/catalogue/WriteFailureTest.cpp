/*
 * Makes catalogue writes fail in three ways, through a lock held by another connection, a
 * read-only mount and a full disk, and checks that the failure is reported by its kind and the
 * stored row survives. StoreUserData first gives the row known values, the writes are then
 * refused, and the row is read back and compared. Two tests without a database check how result
 * codes are sorted into kinds and how failures are tallied. The on-disk tests are skipped where no
 * tmpfs can be mounted.
 */
#include "CatalogueFixture.h"
#include "ScratchMount.h"
#include "TestSupport.h"

#include <wx/filefn.h>

#include <sqlite3.h>

namespace
{
const wxString kComment = "kept comment";

struct CodeCase
{
    int rc;
    DbAccessor::Failure kind;
};

// Every write operation a window or a scan performs, with a result code each.
std::vector<std::pair<const char*, int>> TryEveryWrite(Catalogue& db, const wxString& path)
{
    MovieRec fresh;
    fresh.MOVIE_NAME = "fedcba9876543210fedcba9876543210";
    fresh.MOVIE_PATH = "/v/new.avi";
    fresh.MOVIE_LENGTH = "30";
    MovieRec probed;
    probed.MOVIE_PATH = path;
    probed.MOVIE_NAME = "0123456789abcdef0123456789abcdef";
    // The stored row has length 95, so an update that got through would show as 999 in
    // ExpectStoredRow.
    probed.MOVIE_LENGTH = "999";
    return {
        {"insert", db.InsertIntoMovieRec(fresh)},
        {"update", db.UpdateMovieRec(probed)},
        {"score up", db.ScoreUpMovie(path)},
        {"score down", db.ScoreDownMovie(path)},
        {"comment", db.UpdateMovieComment(path, "lost?")},
        {"view count", db.ViewCountUp(path)},
        {"view date", db.UpdateViewDate(path, "2026-01-01 00:00:00")},
        {"delete", db.DeleteMovieRec(path)},
        {"watch", db.InsertIntoWatchRec(WatchRec{"/w/", "1", "1", "0"})},
    };
}

// The stored row with the user's data, as a fresh connection reads it.
void ExpectStoredRow(const wxString& dbPath, const wxString& path)
{
    DbAccessor db(dbPath);
    MovieRec rec;
    ASSERT_TRUE(db.GetMovieByPath(path, rec, true));
    EXPECT_EQ(rec.SCORE, "2");
    EXPECT_EQ(rec.COMMENT1, kComment);
    EXPECT_EQ(rec.VIEW_COUNT, "1");
    EXPECT_EQ(rec.MOVIE_LENGTH, "95");
    EXPECT_FALSE(db.GetMovieByPath("/v/new.avi", rec, true));
}

// Leaves score 2, view count 1 and the kept comment, the values ExpectStoredRow looks for; change
// the two together. A failed ASSERT leaves only this helper, and the calling test goes on.
void StoreUserData(Catalogue& db, const wxString& path)
{
    ASSERT_EQ(db.ScoreUpMovie(path), 0);
    ASSERT_EQ(db.ScoreUpMovie(path), 0);
    ASSERT_EQ(db.UpdateMovieComment(path, kComment), 0);
    ASSERT_EQ(db.ViewCountUp(path), 0);
}
}

TEST(WriteFailure, ResultCodesNameTheirKind)
{
    // A constraint error counts as no failure, since a duplicate is an answer about the row and
    // not a fault of the storage. SQLITE_READONLY_DBMOVED is an extended code with SQLITE_READONLY
    // in its low byte, so a plain comparison with the basic code would miss it.
    const CodeCase cases[] = {
        {SQLITE_OK, DbAccessor::Failure::None},
        {SQLITE_CONSTRAINT, DbAccessor::Failure::None},
        {SQLITE_FULL, DbAccessor::Failure::DiskFull},
        {SQLITE_READONLY, DbAccessor::Failure::ReadOnly},
        {SQLITE_READONLY_DBMOVED, DbAccessor::Failure::ReadOnly},
        {SQLITE_CANTOPEN, DbAccessor::Failure::ReadOnly},
        {SQLITE_PERM, DbAccessor::Failure::ReadOnly},
        {SQLITE_BUSY, DbAccessor::Failure::Busy},
        {SQLITE_LOCKED, DbAccessor::Failure::Busy},
        {SQLITE_MISUSE, DbAccessor::Failure::NotOpen},
        {SQLITE_IOERR, DbAccessor::Failure::Other},
        {SQLITE_CORRUPT, DbAccessor::Failure::Other},
    };
    for (const CodeCase& c : cases)
    {
        EXPECT_EQ(DbAccessor::FailureOf(c.rc), c.kind) << c.rc;
        EXPECT_EQ(DbAccessor::FailureText(c.rc).empty(), c.kind == DbAccessor::Failure::None) << c.rc;
    }
    EXPECT_NE(DbAccessor::FailureText(SQLITE_FULL).Find("full"), wxNOT_FOUND);
    EXPECT_NE(DbAccessor::FailureText(SQLITE_READONLY).Find("read-only"), wxNOT_FOUND);
    EXPECT_NE(DbAccessor::FailureText(SQLITE_BUSY).Find("Another program"), wxNOT_FOUND);
}

TEST(WriteFailure, TallyCountsFailuresAndKeepsTheFirstReason)
{
    WriteTally tally;
    EXPECT_TRUE(tally.Summary().empty());
    EXPECT_FALSE(tally.Note(SQLITE_OK));
    EXPECT_FALSE(tally.Note(SQLITE_CONSTRAINT));
    EXPECT_TRUE(tally.Note(SQLITE_FULL));
    EXPECT_TRUE(tally.Note(SQLITE_BUSY));
    // Of the four codes noted only FULL and BUSY count, which makes 2. BUSY came later and does
    // not replace FULL as the reason.
    EXPECT_EQ(tally.Failed(), 2);
    EXPECT_EQ(tally.FirstFailure(), DbAccessor::Failure::DiskFull);
    EXPECT_TRUE(tally.Summary().StartsWith("2 files were not stored")) << tally.Summary();
    EXPECT_NE(tally.Summary().Find(DbAccessor::FailureText(SQLITE_FULL)), wxNOT_FOUND);
}

// Another program holds the write lock: the wait is reported while it lasts,
// the write then fails as busy, and succeeds once the lock is gone.
TEST_F(CatalogueTest, HeldWriteLockIsWaitedForThenReportedAsBusy)
{
    ASSERT_EQ(Insert("/v/a.avi"), 0);
    StoreUserData(*m_db, "/v/a.avi");

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(m_dbPath.utf8_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without having to change anything, so the
    // later ROLLBACK leaves no trace in the rows.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    std::vector<int> waits;
    m_db->SetBusyListener([&](int waited) { waits.push_back(waited); });
    m_db->SetBusyWait(600);
    for (const auto& [what, rc] : TryEveryWrite(*m_db, "/v/a.avi"))
        EXPECT_EQ(DbAccessor::FailureOf(rc), DbAccessor::Failure::Busy) << what << " " << rc;
    ASSERT_FALSE(waits.empty());
    // The list runs over all nine writes. Its front is the first report of the first write, made
    // before any waiting, and its back is the last report made, which shows that the wait was
    // still going on at 250 or more.
    EXPECT_EQ(waits.front(), 0);
    EXPECT_GE(waits.back(), 250);
    // Reading goes on while the other program writes.
    MovieRec rec;
    EXPECT_TRUE(m_db->GetMovieByPath("/v/a.avi", rec, true));

    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    ExpectStoredRow(m_dbPath, "/v/a.avi");
    EXPECT_EQ(m_db->UpdateMovieComment("/v/a.avi", kComment), 0);
}

TEST(WriteFailureOnDisk, ReadOnlyCatalogueRefusesEveryWriteAndKeepsItsRows)
{
    ScratchMount disk(testsupport::MakeTempFolder("ro") + "/mnt", "1m");
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const wxString dbPath = disk.Folder() + "/Reelshelf.db";
    ASSERT_TRUE(wxCopyFile(testsupport::ProgramDir() + "/nodata.db", dbPath));
    {
        // The inner block closes this connection before the remount: Linux refuses to make a mount
        // read-only while a file on it is open for writing.
        DbAccessor db(dbPath);
        ASSERT_EQ(db.InsertIntoMovieRec([] {
                      MovieRec r;
                      r.MOVIE_NAME = "0123456789abcdef0123456789abcdef";
                      r.MOVIE_PATH = "/v/a.avi";
                      r.MOVIE_LENGTH = "95";
                      return r;
                  }()),
                  0);
        StoreUserData(db, "/v/a.avi");
    }
    ASSERT_TRUE(disk.RemountReadOnly(true));
    {
        DbAccessor db(dbPath);
        ASSERT_TRUE(db.IsOpen());
        for (const auto& [what, rc] : TryEveryWrite(db, "/v/a.avi"))
            EXPECT_EQ(DbAccessor::FailureOf(rc), DbAccessor::Failure::ReadOnly) << what << " " << rc;
    }
    ExpectStoredRow(dbPath, "/v/a.avi");
    ASSERT_TRUE(disk.RemountReadOnly(false));
}

TEST(WriteFailureOnDisk, FullDiskRefusesTheWriteAndKeepsWhatWasStored)
{
    ScratchMount disk(testsupport::MakeTempFolder("full") + "/mnt", "1m");
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const wxString dbPath = disk.Folder() + "/Reelshelf.db";
    ASSERT_TRUE(wxCopyFile(testsupport::ProgramDir() + "/nodata.db", dbPath));
    // Declared after the mount and so destroyed before it: the database is closed by the time the
    // tmpfs is detached.
    DbAccessor db(dbPath);
    MovieRec r;
    r.MOVIE_NAME = "0123456789abcdef0123456789abcdef";
    r.MOVIE_PATH = "/v/a.avi";
    r.MOVIE_LENGTH = "95";
    ASSERT_EQ(db.InsertIntoMovieRec(r), 0);
    StoreUserData(db, "/v/a.avi");
    // The disk is filled only after the user's data is stored, with the catalogue still open, so
    // the writes below meet the full disk on a working connection.
    ASSERT_TRUE(disk.Fill());

    // Larger than any room left in the catalogue's files.
    const wxString big(wxUniChar('c'), 200000);
    const int rc = db.UpdateMovieComment("/v/a.avi", big);
    EXPECT_EQ(DbAccessor::FailureOf(rc), DbAccessor::Failure::DiskFull) << rc;
    MovieRec many = r;
    int insertRc = 0;
    // Small rows may still fit into space the catalogue's files already hold, so rows are added
    // until one is refused. The number keeps each path, 212 characters long, unique, so a
    // duplicate cannot end the loop. If all 2000 fitted, insertRc would stay 0 and the check below
    // would fail.
    for (int i = 0; i < 2000 && insertRc == 0; ++i)
    {
        many.MOVIE_PATH = wxString::Format("/v/%04d-%s.avi", i, wxString(wxUniChar('n'), 200));
        insertRc = db.InsertIntoMovieRec(many);
    }
    EXPECT_EQ(DbAccessor::FailureOf(insertRc), DbAccessor::Failure::DiskFull) << insertRc;

    MovieRec rec;
    // Read through the connection that has just failed: the refused 200000-character comment must
    // not have replaced the old one there either.
    ASSERT_TRUE(db.GetMovieByPath("/v/a.avi", rec, true));
    EXPECT_EQ(rec.COMMENT1, kComment);
    EXPECT_EQ(rec.SCORE, "2");
}
