// Catalogue speed: one-file look-ups must not grow with the catalogue (index
// on MOVIE_PATH), folder listings neither, and inserting a scan's worth of rows
// one statement at a time must stay quick with crash-safe journaling.
#include "DbAccessor.h"

#include <sqlite3.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/stdpaths.h>

#include <chrono>
#include <cstdio>
#include <random>

namespace
{
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

wxString PathOf(int i)
{
    // A hundred files share a folder: 12345 gives "/media/videos/folder0123/movie_012345.avi".
    // Fill and Measure both build paths here, so a look-up matches a stored row exactly.
    return wxString::Format("/media/videos/folder%04d/movie_%06d.avi", i / 100, i);
}

MovieRec Row(int i)
{
    MovieRec r;
    // The number as 32 hex digits padded with zeros, so names are unique and of equal length: 255
    // gives thirty zeros and "ff".
    r.MOVIE_NAME = wxString::Format("%032x", i);
    r.MOVIE_PATH = PathOf(i);
    r.MOVIE_LENGTH = "95";
    r.MOVIE_SIZE = wxString::Format("%d", 1000000 + i);
    r.LAST_DATE = r.FILE_DATE = r.REGIST_DATE = "2009-03-01 21:05:09";
    r.VIDEO = "Video: mpeg4";
    r.AUDIO = "Audio: mp3";
    return r;
}

wxString FreshCatalogue(const wxString& folder, const wxString& name)
{
    const wxString path = folder + "/" + name;
    if (wxFileExists(path))
        wxRemoveFile(path);
    // The copy brings the MOVIE table with it, which the inserts below rely on. Removing a file of
    // the same name first keeps rows of an earlier run out.
    wxCopyFile(wxString::FromUTF8(RS_PROGRAM_DIR) + "/nodata.db", path, true);
    return path;
}

// Fills a catalogue with n rows in one transaction (setup only, not timed).
void Fill(const wxString& path, int n)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.utf8_str(), &db);
    // Without this every insert would commit by itself, and filling 100,000 rows would take far
    // longer.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO MOVIE VALUES(?1, ?2, ?3, 95, ?4, '2009-03-01 21:05:09',"
                       " '2009-03-01 21:05:09', '2009-03-01 21:05:09', 0, 0, '', '', 'Video: mpeg4',"
                       " 'Audio: mp3', '', '', '', '', '', '', '', '')",
                       -1, &st, nullptr);
    for (int i = 0; i < n; ++i)
    {
        const MovieRec r = Row(i);
        sqlite3_bind_int(st, 1, i + 1);
        // SQLITE_TRANSIENT makes SQLite copy the text at once. The buffer from utf8_str() is a
        // temporary that ends with this statement, before sqlite3_step reads the value.
        sqlite3_bind_text(st, 2, r.MOVIE_NAME.utf8_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, r.MOVIE_PATH.utf8_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 4, 1000000 + i);
        sqlite3_step(st);
        // A statement that has been stepped must be reset before new values can be bound for the
        // next row.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Average microseconds per call, so results from catalogues of different sizes can be divided by
// each other.
struct Sized
{
    double lookupUs;
    double listUs;
};

Sized Measure(const wxString& folder, int rows)
{
    const wxString path = FreshCatalogue(folder, wxString::Format("bench%d.db", rows));
    Fill(path, rows);
    DbAccessor db(path);
    // The fixed seed repeats the same picks from run to run, so timings can be compared.
    std::mt19937 rng(42);
    // With 10,000 rows the picks run from 0 to 19,999, and those from 10,000 up name paths that
    // Fill never stored.
    std::uniform_int_distribution<int> pick(0, rows * 2 - 1); // half of them missing
    const int lookups = 20000;
    int found = 0;
    auto t = Clock::now();
    for (int i = 0; i < lookups; ++i)
        found += db.ExistsMoviePathAndValid(PathOf(pick(rng))) ? 1 : 0;
    // Building the path is timed too, at the same cost for both sizes. As an example, 0.1 s for
    // 20,000 look-ups is 5 us each.
    const double lookupUs = Seconds(t) * 1e6 / lookups;

    const int lists = 500;
    // 10,000 rows fill folders 0 to 99 and 100,000 rows fill 0 to 999. A folder holds 100 rows
    // either way, so only the catalogue around it grows. Fewer than 100 rows would leave the range
    // without a folder.
    std::uniform_int_distribution<int> pickFolder(0, rows / 100 - 1);
    size_t listed = 0;
    t = Clock::now();
    for (int i = 0; i < lists; ++i)
    {
        // A new list for each query, so no rows carry over; creating and freeing it is part of the
        // time.
        MovieList list;
        db.SelectFromMovie(list, wxString::Format("/media/videos/folder%04d/", pickFolder(rng)), "",
                           SortMovie::SORT_ACCESS_D, false, false);
        listed += list.size();
    }
    const double listUs = Seconds(t) * 1e6 / lists;
    std::printf("%7d rows: ExistsMoviePathAndValid %.2f us/look-up (%d of %d found); "
                "one-folder listing %.1f us (%zu rows each)\n",
                rows, lookupUs, found, lookups, listUs, listed / lists);
    return {lookupUs, listUs};
}

double InsertThroughAccessor(const wxString& folder, int n)
{
    DbAccessor db(FreshCatalogue(folder, "insert.db"));
    // Started after the accessor is constructed, so copying and opening the catalogue are not
    // counted.
    const auto t = Clock::now();
    for (int i = 0; i < n; ++i)
        db.InsertIntoMovieRec(Row(i));
    return Seconds(t);
}

// The same statements with SQLite's default rollback journal and full sync.
double InsertRollbackJournal(const wxString& folder, int n)
{
    const wxString path = FreshCatalogue(folder, "rollback.db");
    sqlite3* db = nullptr;
    sqlite3_open(path.utf8_str(), &db);
    const auto t = Clock::now();
    // No BEGIN here, unlike Fill: each insert is a transaction of its own and pays for its own
    // journal and sync. Preparing and finalizing inside the loop counts towards the time as well.
    for (int i = 0; i < n; ++i)
    {
        const MovieRec r = Row(i);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO MOVIE VALUES((SELECT max(movie_id) FROM MOVIE) + 1, ?1, ?2, 95,"
                           " 1, '', '', '', 0, 0, '', '', '', '', '', '', '', '', '', '', '', '')",
                           -1, &st, nullptr);
        sqlite3_bind_text(st, 1, r.MOVIE_NAME.utf8_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, r.MOVIE_PATH.utf8_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_finalize(st);
    }
    const double s = Seconds(t);
    sqlite3_close(db);
    return s;
}
}

int main(int argc, char** argv)
{
    wxInitializer init(argc, argv);
    wxString folder = wxFileName::CreateTempFileName("rs-bench-cat");
    // CreateTempFileName reserves its unique name by creating a file, which has to go before a
    // folder can take that name.
    wxRemoveFile(folder);
    wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);

    const Sized small = Measure(folder, 10000);
    const Sized large = Measure(folder, 100000);
    // Near 1 when a look-up costs the same in both catalogues; a full scan would push it towards
    // 10, as the larger one has ten times the rows.
    const double lookupRatio = large.lookupUs / small.lookupUs;
    const double listRatio = large.listUs / small.listUs;

    const int n = 10000;
    const double walInsert = InsertThroughAccessor(folder, n);
    std::printf("insert %d rows one statement at a time (WAL, synchronous=NORMAL): %.2f s (%.0f us/row)\n",
                n, walInsert, walInsert * 1e6 / n);
    // Fewer rows than above, because a full sync per row can be slow. The last figure printed
    // therefore compares times per row: 5 s for 1,000 against 0.5 s for 10,000 would give 100.
    const int m = 1000;
    const double rollback = InsertRollbackJournal(folder, m);
    std::printf("for comparison, rollback journal + full sync: %d rows %.2f s (%.0f us/row)\n", m,
                rollback, rollback * 1e6 / m);

    // The connections are closed by now, as they ended with the functions that opened them.
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    std::printf("ratios: lookup_100k/10k=%.2f (must be < 2) listing_100k/10k=%.2f insert_10k_s=%.2f (must be < 10) "
                "rollback/wal_per_row=%.1f\n",
                lookupRatio, listRatio, walInsert, (rollback / m) / (walInsert / n));
    // Look-up growth and the accessor's insert time decide the exit code. The listing ratio and
    // the journal comparison are printed for information.
    return lookupRatio < 2.0 && walInsert < 10.0 ? 0 : 1;
}
