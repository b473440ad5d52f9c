// A catalogue on a PostgreSQL server against the same catalogue in a file,
// side by side in one run, on a server of the bench's own (as the tests start
// theirs, on a unix socket). Opening a folder of 100,000 rows (the listing
// the window shows) and re-scanning 10,000 unchanged files (an update that
// finds nothing to do) may take at most twice as long on the server. Figures
// are the best of three.
#include "Catalogue.h"
#include "LibraryEngine.h"
#include "PgServer.h"
#include "VideoInfoProcess.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
using Clock = std::chrono::steady_clock;

// Wall time in seconds as a fraction. The steady clock never jumps, so a change of the system time
// during a run cannot spoil a figure.
double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Runs f the given number of times and keeps the shortest time, because other load on the machine
// can only make a run longer. Times of 0.31, 0.28 and 0.35 s give 0.28. What f returns is ignored,
// so a caller that needs a result captures it.
template <typename F>
double Best(int times, F f)
{
    double best = 1e9;
    for (int i = 0; i < times; ++i)
    {
        const auto start = Clock::now();
        f();
        best = std::min(best, Seconds(start));
    }
    return best;
}

const wxString kFolder = "/media/videos/films/";
// The server's catalogue as a computer opens it (its own spelling of paths).
const wxString kComputer = "0123456789abcdef0123456789abcdef";

// The fields depend on folder and i alone, so both catalogues can be filled with equal rows. For i
// = 8 the id is 9, the file "movie 000008.avi", the score 8 % 5 = 3 and the view count 8 % 3 = 2.
MovieRec Row(const wxString& folder, int i)
{
    MovieRec r;
    r.movie_id = wxString::Format("%d", i + 1);
    // Hex padded to 32 digits and different for each row: i = 9 gives thirty-one zeros and an "a".
    r.MOVIE_NAME = wxString::Format("%032x", i + 1);
    r.MOVIE_PATH = folder + wxString::Format("movie %06d.avi", i);
    r.MOVIE_LENGTH = "5400";
    r.MOVIE_SIZE = wxString::Format("%d", 700000000 + i);
    r.LAST_DATE = r.FILE_DATE = r.REGIST_DATE = "2009-03-01 21:05:09";
    r.SCORE = wxString::Format("%d", i % 5);
    r.VIEW_COUNT = wxString::Format("%d", i % 3);
    r.CONTAINER = "avi";
    r.VIDEO = "Video: mpeg4, 720x480";
    r.AUDIO = "Audio: mp3, 44100 Hz";
    // Every seventh row, from i = 0 on, has a comment; the others leave it empty.
    r.COMMENT1 = i % 7 ? wxString() : wxString("seen with friends");
    return r;
}

// A fresh catalogue file from the template.
std::unique_ptr<Catalogue> NewFile(const wxString& path)
{
    if (wxFileExists(path))
        wxRemoveFile(path);
    wxCopyFile(wxString::FromUTF8(RS_PROGRAM_DIR) + "/nodata.db", path, true);
    return Catalogue::Open(path);
}

// One update of the watch folder, as the command line runs it; false when
// it did not end as a run that found nothing to do.
bool Rescan(Catalogue& db, const wxString& folder, const wxString& work, size_t files)
{
    LibraryRunRequest r;
    // The folders come from the catalogue's own watch list, so CopyIn must have stored one before
    // this is called.
    db.SelectFromWatch(r.watchFolders);
    r.removeVanished = true;
    r.useWorker = false;
    r.mediaType = [](const wxString&) { return 1; };
    r.programDir = wxString::FromUTF8(RS_PROGRAM_DIR);
    r.thumbRoot = work + "/thum";
    r.tempDir = work + "/temp";
    r.width = 80;
    r.height = 60;
    r.count = 0; // no strips: the re-scan alone is timed
    LibraryEngine engine(db);
    bool done = false;
    LibraryRunSummary summary;
    LibraryRunCallbacks cb;
    // The summary is copied out, since it is judged only after the loop has ended.
    cb.finished = [&](const LibraryRunSummary& s) {
        summary = s;
        done = true;
    };
    if (!engine.Start(r, cb))
        return false;
    // The run is started before this loop exists, so the finished callback only sets a flag and
    // the timer below ends the loop. That also works if the run is already done by now.
    std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
    // Makes this the active event loop for the length of the function; main runs no application
    // loop of its own.
    wxEventLoopActivator activate(loop.get());
    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (done)
            loop->Exit();
    });
    // Looks at the flag about every millisecond, so up to that much waiting is added to a run, on
    // the server and in the file alike.
    watch.Start(1);
    loop->Run();
    (void)folder;
    // The seen count must match as well: a scan that found no files at all would also have nothing
    // added, updated, removed or failed, and would look very fast.
    return summary.seen == static_cast<int>(files) && summary.added == 0 && summary.updated == 0 &&
           summary.removed == 0 && summary.failed == 0;
}
}

// Returns 2 when the setup fails, 1 when a listing or a re-scan did not cover what it should, and
// 0 otherwise. The ratios are printed for the reader and do not change the result.
int main(int argc, char** argv)
{
    wxInitializer init(argc, argv);
    if (!init.IsOk())
        return 2;
    wxLog::EnableLogging(false);
    const std::string tmpl = (wxFileName::GetTempDir() + "/bench-sharedcat-XXXXXX").ToStdString();
    std::string made = tmpl;
    // mkdtemp writes the final name over the X's in place, so it needs a buffer it may change.
    if (!mkdtemp(&made[0]))
        return 2;
    const wxString work = wxString::FromUTF8(made.c_str());
    int rc = 0;
    {
        pgtest::Server& pg = pgtest::Server::Get();
        if (!pg.Running())
        {
            std::fprintf(stderr, "the server could not be started: %s\n", pg.Error().c_str());
            return 2;
        }
        // Both live in the inner block, so they are gone before the server is shut down after it.
        pgtest::Database openDb, scanDb;
        const wxString openUri = wxString::FromUTF8(openDb.Uri().c_str());
        const wxString scanUri = wxString::FromUTF8(scanDb.Uri().c_str());

        // Opening a folder of 100,000 rows.
        const int kRows = 100000;
        MovieList rows;
        rows.reserve(kRows);
        for (int i = 0; i < kRows; ++i)
            rows.push_back(Row(kFolder, i));
        const WatchList watches{WatchRec{kFolder, "0", "0", "0"}};
        std::unique_ptr<Catalogue> onServer = Catalogue::Open(openUri, kComputer);
        std::unique_ptr<Catalogue> inFile = NewFile(work + "/open.db");
        if (onServer->CopyIn(rows, watches) != 0 || inFile->CopyIn(rows, watches) != 0)
        {
            std::fprintf(stderr, "the catalogues could not be filled\n");
            return 2;
        }
        // clear alone keeps the capacity; shrink_to_fit asks for the memory of the 100,000 records
        // back before anything is timed.
        rows.clear();
        rows.shrink_to_fit();
        std::printf("Opening a folder of %d rows (the listing, best of 3):\n", kRows);
        double openRatio = 0;
        // A key of -1 lists in path order, the other one by score.
        for (int key : {-1, static_cast<int>(SortMovie::SORT_SCORE_D)})
        {
            size_t listedServer = 0, listedFile = 0;
            const double server = Best(3, [&] {
                MovieList list;
                onServer->SelectFromMovie(list, kFolder, wxString(), key, false, false);
                listedServer = list.size();
            });
            const double file = Best(3, [&] {
                MovieList list;
                inFile->SelectFromMovie(list, kFolder, wxString(), key, false, false);
                listedFile = list.size();
            });
            if (listedServer != static_cast<size_t>(kRows) || listedFile != static_cast<size_t>(kRows))
            {
                std::fprintf(stderr, "listed %zu on the server, %zu in the file\n", listedServer, listedFile);
                rc = 1;
            }
            std::printf("  %-22s server %.3f s   file %.3f s   server/file %.2f\n",
                        key < 0 ? "in path order" : "by score", server, file, server / file);
            // Keeps the worse of the two orders: ratios of 1.4 and 1.8 report 1.8.
            openRatio = std::max(openRatio, server / file);
        }
        onServer.reset();
        inFile.reset();

        // Re-scanning 10,000 unchanged files.
        const int kFiles = 10000;
        const wxString films = work + "/films/";
        wxFileName::Mkdir(films, 0777, wxPATH_MKDIR_FULL);
        MovieList known;
        const std::string bytes(2048, 'x');
        for (int i = 0; i < kFiles; ++i)
        {
            MovieRec r = Row(films, i);
            FILE* f = std::fopen(r.MOVIE_PATH.fn_str(), "wb");
            if (!f)
                return 2;
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
            // Called once the file is closed, when all 2048 bytes are written. Row made up a size
            // of 700000000 + i, and a re-scan can only find the file unchanged if the record
            // agrees with the disk.
            VideoInfoProcess::ReadFileFacts(r.MOVIE_PATH, r);
            known.push_back(r);
        }
        const WatchList scanWatch{WatchRec{films, "0", "0", "0"}};
        std::unique_ptr<Catalogue> scanServer = Catalogue::Open(scanUri, kComputer);
        std::unique_ptr<Catalogue> scanFile = NewFile(work + "/scan.db");
        if (scanServer->CopyIn(known, scanWatch) != 0 || scanFile->CopyIn(known, scanWatch) != 0)
        {
            std::fprintf(stderr, "the catalogues could not be filled\n");
            return 2;
        }
        bool same = true;
        // Rescan stands left of && on purpose: with same first, one failed run would skip the
        // later ones, and Best would pick the time of a run that did nothing.
        const double server = Best(3, [&] { same = Rescan(*scanServer, films, work, kFiles) && same; });
        const double file = Best(3, [&] { same = Rescan(*scanFile, films, work, kFiles) && same; });
        if (!same)
        {
            std::fprintf(stderr, "a re-scan found something to do\n");
            rc = 1;
        }
        std::printf("Re-scanning %d unchanged files (best of 3):\n", kFiles);
        const double scanRatio = server / file;
        std::printf("  %-22s server %.3f s   file %.3f s   server/file %.2f\n", "update", server, file, scanRatio);
        std::printf("ratios: open %.2f (<= 2), re-scan %.2f (<= 2)\n", openRatio, scanRatio);
        scanServer.reset();
        scanFile.reset();
    }
    pgtest::Server::Get().Shutdown();
    // Takes the 10,000 small files and the two file catalogues with it.
    wxFileName::Rmdir(work, wxPATH_RMDIR_RECURSIVE);
    return rc;
}
