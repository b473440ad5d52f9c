#pragma once

#include "Catalogue.h"
#include "MovieRec.h"

#include <wx/arrstr.h>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// What a window on a shared catalogue does with what other computers
// changed: rows shown are redrawn where they are, a row that came or went
// lists the folder again (not more often than kWholeRefreshMs, never during
// a scan of its own: rows shown still change meanwhile), and the selected
// movie's details follow. The window says what it shows; this answers what
// to do.
class LiveView
{
public:
    using Clock = std::chrono::steady_clock;
    // A whole new listing at most this often: another computer's scan adds
    // a row per file.
    static constexpr long kWholeRefreshMs = 1500;

    // What the window holds when it takes in what it heard.
    struct Window
    {
        // Nothing can be shown now (a handler of the window's own is on the
        // stack, the server is gone): all of it waits.
        bool waiting = false;
        // The movie paths behind the open tab's rows, in row order; none (no
        // tab with its list): what was heard is dropped.
        const wxArrayString* listed = nullptr;
        wxString folder;       // the open tab's folder
        int mode = 0;          // 0: that folder, 1: with its subfolders, 2: every watch folder
        wxString selected;     // the selected movie's path
        bool scanning = false; // a run of its own lists again at its end
        bool images = false;   // images are catalogued too
    };

    // What to do now. Nothing at all: either nothing was heard or it waits.
    struct Plan
    {
        bool watchFolders = false;                  // read the watch folders again, first
        std::vector<std::pair<int, MovieRec>> rows; // redraw these rows where they are
        bool whole = false;                         // list again; it keeps the selection and a typed comment
        bool selected = false;                      // show the selected movie's details again
        bool Any() const { return watchFolders || whole || selected || !rows.empty(); }
    };

    // Whether the list of folder (shown as mode says) holds the files of the
    // folder dir.
    static bool ListsFolder(const wxString& folder, int mode, const wxString& dir);

    void Heard(const Catalogue::Changes& changes) { m_pending.Merge(changes); }
    bool Pending() const { return m_pending.Any(); }
    // What to do with all that was heard, now. Rows are read from db; what
    // must wait stays for the next call.
    Plan Next(Catalogue& db, const Window& window, Clock::time_point now);

private:
    Catalogue::Changes m_pending;               // heard and not shown yet
    std::optional<Clock::time_point> m_lastWhole; // the last whole listing it asked for
};

// Writes the server was gone for, kept in the order they were made and
// written in that order when it is back.
class KeptWrites
{
public:
    using Write = std::function<int(Catalogue&)>;

    void Keep(Write write) { m_writes.push_back(std::move(write)); }
    size_t Size() const { return m_writes.size(); }
    bool Empty() const { return m_writes.empty(); }

    struct Replay
    {
        size_t written = 0;
        size_t refused = 0;                // the catalogue answered and would not store them
        int firstRefusal = Catalogue::kOk; // the code the first of those got
    };
    // Writes them, oldest first, and forgets each one the catalogue
    // answered, whether it stored it or refused it (trying again would not
    // help). The first one that finds the server gone again stops it: that
    // one and the rest are kept.
    Replay WriteAll(Catalogue& db);

private:
    std::vector<Write> m_writes;
};
