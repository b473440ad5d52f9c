// Opening a folder: the listing query, the HTML rows with the list file, the
// tab's path array and the list page filled, for folders of 1,000, 10,000 and
// 100,000 catalogued movies (one catalogue each, so each query sees only its
// folder's rows). Opening must stay linear: 100k at most 12x the 10k time and
// under 1.5 s. Figures are the best of three opens; the first open of a size
// is printed too: it pays for fresh memory pages (rows are wide strings, about
// 5 KB each), which costs a lot on some virtual machines. Scrolling never
// rebuilds rows, so it is not measured here; a score change redraws one row
// (timed as "one row changed"). A keyword search is timed too
// (the query alone): one that only ASCII folding finds, one that needs
// folding beyond ASCII and one that finds nothing; it stays under 1.5 s.
#include "BrowserTabDataManager.h"
#include "DataRecordParser.h"
#include "DbAccessor.h"

#include <sqlite3.h>
#include <wx/app.h>
#include <wx/aui/auibook.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/htmllbox.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Pages this process has touched for the first time so far (minor faults).
long Faults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// ASCII letters in another case; a letter beyond ASCII in another case; none.
const char* const kKeywords[3] = {"CLIP_00001", "FR\xC3\x88RE", "no such movie"};

wxString FolderOf(int n)
{
    return wxString::Format("/media/videos/movies %d/", n);
}

// n rows in one transaction (setup only, not timed); a few names carry
// non-ASCII letters and characters that need escaping.
void Fill(const wxString& path, int n)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.utf8_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO MOVIE VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?6, '2020-01-01 00:00:00', ?7, 0, '', '',"
                       " 'Video: h264 (High), yuv420p, 1280x720', 'Audio: aac, 48000 Hz, stereo',"
                       " '', '', '', '', ?8, '', '', '')",
                       -1, &st, nullptr);
    const wxString folder = FolderOf(n);
    for (int i = 0; i < n; ++i)
    {
        const wxString name = i % 10 == 0 ? wxString::Format(wxString::FromUTF8("Fr\xC3\xA8re & s\xC5\x93ur %06d.mkv"), i)
                                          : wxString::Format("holiday_clip_%06d.avi", i);
        sqlite3_bind_int(st, 1, i + 1);
        sqlite3_bind_text(st, 2, wxString::Format("%032x", i * 2654435761u).utf8_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, (folder + name).utf8_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 4, 30 + i % 7200);
        sqlite3_bind_int64(st, 5, 1000000LL + 7919LL * i);
        sqlite3_bind_text(st, 6,
                          wxString::Format("20%02d-%02d-%02d %02d:%02d:%02d", 10 + i % 15, 1 + i % 12, 1 + i % 28,
                                           i % 24, i % 60, (i * 7) % 60)
                              .utf8_str(),
                          -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 7, i % 5);
        sqlite3_bind_text(st, 8, i % 3 == 0 ? "seen <twice>" : "", -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

struct Phases
{
    double query = 1e9, rows = 1e9, paths = 1e9, box = 1e9, total = 1e9, refresh = 1e9, rowChange = 1e9;
    double search[3] = {1e9, 1e9, 1e9};
    size_t found[3] = {0, 0, 0};
    long queryFaults = 0, openFaults = 0; // of the best open
};

class BenchApp : public wxApp
{
public:
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        return true;
    }
};
}

int main(int argc, char** argv)
{
    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(argc, argv))
    {
        std::fprintf(stderr, "bench_listing needs a display (run it under xvfb-run)\n");
        return 2;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxTheApp->CallOnInit();

    const wxString scratchRoot = wxDirExists("/dev/shm") ? wxString("/dev/shm") : wxFileName::GetTempDir();
    const wxString scratch = wxString::Format("%s/bench-listing-%d", scratchRoot, static_cast<int>(getpid()));
    const wxString info = scratch + "/info";
    const wxString thumbRoot = info + "/thum";
    wxFileName::Mkdir(thumbRoot, 0777, wxPATH_MKDIR_FULL);
    DataRecordParser::m_style_movie = {80, 60, 7, 250};

    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench_listing", wxDefaultPosition, wxSize(930, 600));
    auto* notebook = new wxAuiNotebook(frame, 10047, wxDefaultPosition, wxDefaultSize,
                                       wxAUI_NB_TAB_MOVE | wxAUI_NB_SCROLL_BUTTONS);
    notebook->SetTabCtrlHeight(0);
    frame->Show();
    wxYield();
    BrowserTabDataManager tabs(frame, 12000, 10047);

    const int sizes[] = {1000, 10000, 100000};
    Phases result[3];
    double firstOpen[3] = {0, 0, 0};
    const int repeats = 3;

    for (int s = 0; s < 3; ++s)
    {
        const int n = sizes[s];
        const wxString db = wxString::Format("%s/Reelshelf-%d.db", scratch, n);
        wxCopyFile(wxString::FromUTF8(RS_PROGRAM_DIR) + "/nodata.db", db, true);
        Fill(db, n);
        DbAccessor accessor(db);
        const wxString folder = FolderOf(n);

        for (int r = 0; r < repeats; ++r)
        {
            // The open tab is closed first, as opening another folder does; not timed.
            if (notebook->GetPageCount() > 0)
                tabs.DeleteBrowserTabId(notebook->GetPage(0)->GetId());
            wxYield();

            Phases p;
            const long f0 = Faults();
            const Clock::time_point t0 = Clock::now();
            MovieList list;
            accessor.SelectFromMovie(list, folder, wxString(), 0, false, false);
            p.query = Seconds(t0);
            p.queryFaults = Faults() - f0;

            Clock::time_point t = Clock::now();
            wxArrayString rows;
            DataRecordParser::QueryHtmlFromWatch(list, rows, thumbRoot, 1);
            p.rows = Seconds(t);

            t = Clock::now();
            const int id = tabs.CreateNewBrowserTab(folder, std::move(rows));
            tabs.GetBrowserTabPage(id)->Update(); // first paint of the visible rows
            p.box = Seconds(t);

            t = Clock::now();
            DataRecordParser::SetMoviePathsFromMovieTable(list, tabs.GetBrowserTabDataItem(id)->GetMoviePathStrings());
            p.paths = Seconds(t);
            p.total = Seconds(t0);
            p.openFaults = Faults() - f0;

            if (list.size() != static_cast<size_t>(n) ||
                tabs.GetBrowserTabPage(id)->GetItemCount() != static_cast<size_t>(n))
            {
                std::fprintf(stderr, "%d: got %zu records, %zu rows\n", n, list.size(),
                             static_cast<size_t>(tabs.GetBrowserTabPage(id)->GetItemCount()));
                return 1;
            }
            list.clear();
            list.shrink_to_fit();

            // A refresh of the open tab (F5, sort, search): query, rows and
            // the new rows put into the same page, keeping the selection.
            tabs.GetBrowserTabPage(id)->SetSelection(n / 2);
            t = Clock::now();
            MovieList again;
            accessor.SelectFromMovie(again, folder, wxString(), 0, false, false);
            wxArrayString newRows;
            DataRecordParser::QueryHtmlFromWatch(again, newRows, thumbRoot, 1);
            DataRecordParser::SetMoviePathsFromMovieTable(again, tabs.GetBrowserTabDataItem(id)->GetMoviePathStrings());
            tabs.RefreshBrowserTabId(id, std::move(newRows));
            tabs.GetBrowserTabPage(id)->Update();
            p.refresh = Seconds(t);
            if (r == 0)
                firstOpen[s] = p.total;

            // A score change: the selected movie's row read again and redrawn alone.
            t = Clock::now();
            {
                wxSimpleHtmlListBox* page = tabs.GetBrowserTabPage(id);
                const int row = page->GetSelection();
                MovieRec rec;
                accessor.GetMovieByPath(tabs.GetBrowserTabDataItem(id)->GetMoviePath(row), rec, false);
                page->SetString(static_cast<unsigned>(row), DataRecordParser::HtmlRowOf(rec, thumbRoot));
                page->Update();
            }
            p.rowChange = Seconds(t);

            for (int k = 0; k < 3; ++k)
            {
                t = Clock::now();
                MovieList hits;
                accessor.SelectFromMovie(hits, folder, wxString::FromUTF8(kKeywords[k]), 0, false, false);
                p.search[k] = Seconds(t);
                p.found[k] = hits.size();
            }

            Phases& best = result[s];
            best.query = std::min(best.query, p.query);
            best.rows = std::min(best.rows, p.rows);
            best.paths = std::min(best.paths, p.paths);
            best.box = std::min(best.box, p.box);
            if (p.total < best.total)
            {
                best.queryFaults = p.queryFaults;
                best.openFaults = p.openFaults;
            }
            best.total = std::min(best.total, p.total);
            best.refresh = std::min(best.refresh, p.refresh);
            best.rowChange = std::min(best.rowChange, p.rowChange);
            for (int k = 0; k < 3; ++k)
            {
                best.search[k] = std::min(best.search[k], p.search[k]);
                best.found[k] = p.found[k];
            }
        }
        const Phases& b = result[s];
        std::printf("%6d movies: open %.3f s (query %.3f, rows+list file %.3f, list box %.3f, paths %.3f; "
                    "new pages %ld, %ld in the query); refresh %.3f s; one row changed %.4f s; "
                    "first open in this process %.3f s\n",
                    n, b.total, b.query, b.rows, b.box, b.paths, b.openFaults, b.queryFaults, b.refresh,
                    b.rowChange, firstOpen[s]);
        std::printf("%6d movies: search %.3f s for \"%s\" (%zu found), %.3f s for \"%s\" (%zu found), "
                    "%.3f s for \"%s\" (%zu found)\n",
                    n, b.search[0], kKeywords[0], b.found[0], b.search[1], kKeywords[1], b.found[1], b.search[2],
                    kKeywords[2], b.found[2]);
        std::fflush(stdout);
    }

    frame->Destroy();
    wxYield();
    wxFileName::Rmdir(scratch, wxPATH_RMDIR_RECURSIVE);

    const double r10 = result[1].total / result[0].total;
    const double r100 = result[2].total / result[1].total;
    double search100k = 0;
    for (double s : result[2].search)
        search100k = std::max(search100k, s);
    const bool ok = r100 <= 12.0 && result[2].total < 1.5 && search100k < 1.5;
    std::printf("ratios: open_10k/1k=%.2f open_100k/10k=%.2f (must be <= 12) open_100k_s=%.3f (must be < 1.5) "
                "refresh_100k/10k=%.2f search_100k_s=%.3f (must be < 1.5) search_100k/query_100k=%.2f\n",
                r10, r100, result[2].total, result[2].refresh / result[1].refresh, search100k,
                search100k / result[2].query);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return ok ? 0 : 1;
}
