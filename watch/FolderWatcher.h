#pragma once

#include <wx/arrstr.h>
#include <wx/event.h>
#include <wx/fswatcher.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

// One watch folder as the catalogue keeps it: the path and whether the whole
// tree below it counts (SUB "1") or only the folder's own files.
struct WatchedFolder
{
    wxString path;
    bool wholeTree = false;
};

struct WatchFolderState
{
    wxString path;      // as the caller gave it
    bool watching = false;
    wxString reason;    // why it is not watched; empty while watching
};

// What changed in one quiet spell.
struct WatchBatch
{
    wxArrayString folders;    // watch folders affected, as the caller gave them
    wxArrayString subFolders; // folders (trailing separator) whose content changed
    wxArrayString changed;    // files added, changed or renamed to, complete on disk
    wxArrayString removed;    // files deleted or moved away (and folders removed, trailing separator)
    bool lostEvents = false;  // the system dropped events: take `folders` as wholly changed
    // Folders (trailing separator) in which something was made, removed or
    // renamed, sub folders included, whatever the watch folder lists.
    wxArrayString namesChanged;
};

// Watches the watch folders through wxFileSystemWatcher (inotify) with one
// watch per folder, so a folder added later below a whole-tree folder is
// watched too. Events are gathered and reported as one batch once nothing has
// happened for a quiet spell and every file named has kept its size for the
// settle time, so a file still being copied is reported once, complete.
// Folders that cannot be watched (missing, offline, on a network file system,
// the inotify limit reached) are reported so that the caller can update them
// at an interval instead.
//
// Needs the wx event loop; with no loop running yet the folders are taken up
// as soon as it runs.
class FolderWatcher : public wxEvtHandler
{
public:
    using BatchFn = std::function<void(const WatchBatch&)>;
    using StateFn = std::function<void(const WatchFolderState&)>;
    // Answers statfs's f_type for a folder, -1 when it cannot be asked.
    using FsTypeFn = std::function<long(const wxString&)>;

    FolderWatcher();
    ~FolderWatcher() override;

    void OnBatch(BatchFn fn) { m_onBatch = std::move(fn); }
    // Once for every folder whose watch cannot be set or is lost.
    void OnUnwatched(StateFn fn) { m_onUnwatched = std::move(fn); }

    // Replaces the watched folders; the same list again changes nothing.
    void SetFolders(const std::vector<WatchedFolder>& folders);
    // Drops every watch and every gathered change.
    void Stop();
    // Tries again the folders that are not watched (an offline disk may be back).
    void Retry();

    std::vector<WatchFolderState> States() const;
    // The state of one watch folder (compared as folders); not watched, with an
    // empty reason, for a folder that is not in the list.
    WatchFolderState StateOf(const wxString& path) const;
    // Changes gathered and not yet reported.
    bool HasPending() const { return !m_files.empty() || !m_dirChanges.empty() || !m_namesChanged.empty() || m_lost; }

    // quiet: no event for this long before a batch; settle: a file's size
    // unchanged for this long; maxHold: after this long, files that settled are
    // reported even while others still grow.
    void SetTimings(int quietMs, int settleMs, int maxHoldMs);
    void SetFsTypeProbe(FsTypeFn fn) { m_fsType = std::move(fn); }

    // The name of a network or user-space file system for a statfs f_type,
    // empty for a local one.
    static wxString NetworkFsName(long fsType);
    static long StatFsType(const wxString& folder);

private:
    struct Folder
    {
        WatchedFolder watched;
        wxString dir; // canonical, trailing separator
        bool watching = false;
        wxString reason;
        bool told = false; // the caller has heard that it is not watched
    };
    struct PendingFile
    {
        long long size = -2;
        long long lastChange = 0;
        bool removed = false;
    };

    bool EnsureWatcher();
    void Apply();
    void WatchFolder(Folder& f);
    // Adds a watch on dir (and, for a whole tree, every folder below); false
    // with the reason when the system refuses one.
    bool AddDir(const wxString& dir, bool tree, wxString& reason);
    void DropDirsUnder(const wxString& dir);
    static bool Covers(const Folder& f, const wxString& dir);
    // Gives up the watches of f that no watched folder needs: one that cannot
    // be watched whole keeps none (the inotify limit is shared by the user's
    // programs).
    void Release(const Folder& f);
    void Unwatch(Folder& f, const wxString& reason);
    void TellUnwatched();
    bool CoveredAsTree(const wxString& dir) const;

    void OnFsEvent(wxFileSystemWatcherEvent& event);
    void OnTick(wxTimerEvent& event);
    void NoteFile(const wxString& path, bool removed);
    void NoteNewDir(const wxString& dir);
    void Touch();
    void Emit(bool settledOnly);

    static long long NowMs();

    std::unique_ptr<wxFileSystemWatcher> m_watcher;
    std::vector<Folder> m_folders;
    std::set<wxString> m_dirs; // folders with a watch, trailing separator
    wxTimer m_startLater; // no event loop ran yet when the folders came

    std::map<wxString, PendingFile> m_files;
    std::set<wxString> m_dirChanges; // folders created or removed
    std::set<wxString> m_namesChanged; // folders whose entries came or went
    bool m_lost = false;
    long long m_lastEvent = 0;
    long long m_firstPending = 0;

    wxTimer m_tick;
    int m_quietMs = 1000;
    int m_settleMs = 2000;
    int m_maxHoldMs = 20000;

    BatchFn m_onBatch;
    StateFn m_onUnwatched;
    FsTypeFn m_fsType;
};
