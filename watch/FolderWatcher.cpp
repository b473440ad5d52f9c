/*
 * Turns raw file system events into batches of settled changes. SetFolders sets the watches
 * through Apply; OnFsEvent notes changes in m_files, m_dirChanges and m_namesChanged and keeps the
 * watches in step with folders that come and go. A timer runs OnTick until sizes stop changing,
 * then Emit matches the paths to the configured folders and calls m_onBatch. m_dirs lists the
 * watched folders and is shared by configured folders that overlap. A folder that cannot be
 * watched keeps a reason, which TellUnwatched passes on once.
 */
#include "FolderWatcher.h"

#include <wx/dir.h>
#include <wx/evtloop.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/fswatcher.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace
{
// Access is left out: reading a movie (playing it, cutting thumbnails) must not count as a change.
const int kEvents = wxFSW_EVENT_CREATE | wxFSW_EVENT_DELETE | wxFSW_EVENT_RENAME | wxFSW_EVENT_MODIFY
                    | wxFSW_EVENT_ATTRIB | wxFSW_EVENT_WARNING | wxFSW_EVENT_ERROR;
// Settling is checked only at this step, so a batch can leave about a quarter of a second after
// its time is up.
const int kTickMs = 250;

// The one spelling used for folders in m_dirs and Folder::dir: absolute, without dots, ending in a
// separator. "/movies/a/../b" becomes "/movies/b/". Set lookups and prefix tests compare plain
// text and rely on it.
wxString DirForm(const wxString& path)
{
    wxFileName fn = wxFileName::DirName(path);
    fn.MakeAbsolute();
    fn.Normalize(wxPATH_NORM_DOTS);
    return fn.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
}

wxString ParentOf(const wxString& path)
{
    wxString p = path;
    // With its separator left on, "/movies/new/" would count as its own parent; without it the
    // result is "/movies/". The root keeps its only character.
    if (p.length() > 1 && p.EndsWith(wxFILE_SEP_PATH))
        p.RemoveLast();
    return wxFileName(p).GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
}

// True only strictly below root. Both texts must end in a separator, or "/movies2/" would count as
// lying under "/movies/".
bool IsUnder(const wxString& dir, const wxString& root)
{
    return dir.length() > root.length() && dir.StartsWith(root);
}
}

FolderWatcher::FolderWatcher()
    : m_fsType(&FolderWatcher::StatFsType)
{
    // SetOwner gives each timer its own id, so it must come before GetId. The ids keep a tick from
    // running Apply and the late start from running OnTick.
    m_tick.SetOwner(this);
    Bind(wxEVT_TIMER, &FolderWatcher::OnTick, this, m_tick.GetId());
    m_startLater.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Apply(); }, m_startLater.GetId());
    Bind(wxEVT_FSWATCHER, &FolderWatcher::OnFsEvent, this);
}

FolderWatcher::~FolderWatcher()
{
    m_tick.Stop();
    m_startLater.Stop();
    if (m_watcher)
    {
        wxLogNull quiet;
        m_watcher->RemoveAll();
    }
}

long long FolderWatcher::NowMs()
{
    using namespace std::chrono;
    // A steady clock, so setting the system time neither stretches nor cuts the waits.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void FolderWatcher::SetTimings(int quietMs, int settleMs, int maxHoldMs)
{
    m_quietMs = quietMs;
    m_settleMs = settleMs;
    m_maxHoldMs = maxHoldMs;
}

long FolderWatcher::StatFsType(const wxString& folder)
{
    struct statfs st;
    if (statfs(folder.fn_str(), &st) != 0)
        return -1;
    return static_cast<long>(st.f_type);
}

wxString FolderWatcher::NetworkFsName(long fsType)
{
    // inotify sees only what passes through this machine's kernel: changes made
    // on the server or by another client of these file systems never show.
    struct Known
    {
        unsigned long magic;
        const char* name;
    };
    static const Known known[] = {
        {0x6969, "NFS"},          {0x517B, "SMB"},       {0xFF534D42, "CIFS"},
        {0xFE534D42, "SMB2"},     {0x65735546, "FUSE"},  {0x73757245, "Coda"},
        {0x5346414F, "AFS"},      {0x564C, "NCP"},       {0x01021997, "9P"},
        {0x00C36400, "Ceph"},     {0x47504653, "GPFS"},  {0x0BD00BD0, "Lustre"},
    };
    // Where long has 32 bits a number such as 0xFF534D42 arrives negative; the mask makes it
    // comparable. The -1 of a failed statfs becomes 0xFFFFFFFF, which is not in the table, so an
    // unknown file system counts as local.
    const unsigned long magic = static_cast<unsigned long>(fsType) & 0xFFFFFFFFUL;
    for (const Known& k : known)
        if (k.magic == magic)
            return k.name;
    return wxString();
}

// False means not yet. The timer then runs Apply, which asks here again, so the attempt repeats
// about every 50 ms until a loop is active or no folders are left.
bool FolderWatcher::EnsureWatcher()
{
    if (m_watcher)
        return true;
    // The inotify descriptor is tied to the running event loop.
    if (!wxEventLoopBase::GetActive())
    {
        // A timer, not a queued call: pending calls are also run by a yield
        // outside any loop, and one that queues itself again would never end.
        if (!m_startLater.IsRunning())
            m_startLater.StartOnce(50);
        return false;
    }
    m_watcher = std::make_unique<wxFileSystemWatcher>();
    m_watcher->SetOwner(this);
    return true;
}

void FolderWatcher::SetFolders(const std::vector<WatchedFolder>& folders)
{
    bool same = folders.size() == m_folders.size();
    for (size_t i = 0; same && i < folders.size(); ++i)
        same = folders[i].path == m_folders[i].watched.path && folders[i].wholeTree == m_folders[i].watched.wholeTree;
    // The same list in the same order keeps its watches and misses nothing. Folders that failed
    // are not tried again here; Retry does that. An empty list goes on, so that Apply removes what
    // is still watched.
    if (same && !folders.empty())
        return;

    // Files already pending stay noted; Emit drops those that no folder in the new list covers.
    m_folders.clear();
    for (const WatchedFolder& watched : folders)
    {
        Folder f;
        f.watched = watched;
        f.dir = DirForm(watched.path);
        m_folders.push_back(f);
    }
    Apply();
}

// Unlike setting an empty list, this also forgets what is pending, so no batch follows. Apply then
// finds no folders and only removes the watches; the watcher object stays for the next start.
void FolderWatcher::Stop()
{
    m_folders.clear();
    m_files.clear();
    m_dirChanges.clear();
    m_namesChanged.clear();
    m_lost = false;
    m_firstPending = 0;
    m_tick.Stop();
    Apply();
}

void FolderWatcher::Apply()
{
    if (m_watcher)
    {
        wxLogNull quiet;
        m_watcher->RemoveAll();
    }
    m_dirs.clear();
    if (m_folders.empty())
        return;
    if (!EnsureWatcher())
    {
        for (Folder& f : m_folders)
        {
            f.watching = false;
            f.reason.clear(); // not yet: the event loop has not started
        }
        return;
    }
    // Every flag falls before the first folder is tried. Release spares watches that another
    // watching folder needs, and an old true would keep some for a folder this round may refuse.
    for (Folder& f : m_folders)
        f.watching = false;
    for (Folder& f : m_folders)
        WatchFolder(f);
    TellUnwatched();
}

void FolderWatcher::WatchFolder(Folder& f)
{
    f.watching = false;
    if (!wxFileName::DirExists(f.dir))
    {
        f.reason = _("the folder is missing or its disk is not connected");
        return;
    }
    const wxString net = NetworkFsName(m_fsType ? m_fsType(f.dir) : -1);
    if (!net.empty())
    {
        f.reason = wxString::Format(_("it is on a network file system (%s)"), net);
        return;
    }
    wxString reason;
    if (!AddDir(f.dir, f.watched.wholeTree, reason))
    {
        f.reason = reason;
        // All or nothing: one refused sub-folder gives up the whole folder, and the watches set
        // before the refusal are taken back unless another folder uses them.
        Release(f);
        return;
    }
    f.watching = true;
    f.reason.clear();
    f.told = false;
}

// On failure the watches added so far stay in m_dirs, so the caller must Release them.
bool FolderWatcher::AddDir(const wxString& dir, bool tree, wxString& reason)
{
    if (!m_watcher)
        return false;
    // A folder watched for another configured folder is not added twice, but its tree is still
    // walked: the earlier watch may have been for that one folder alone.
    if (!m_dirs.count(dir))
    {
        wxLogNull quiet; // a refusal is reported to the caller, not in a message box
        // Add only says yes or no, so the cause is read from errno; a value left by an earlier
        // call would give the wrong reason.
        errno = 0;
        if (!m_watcher->Add(wxFileName::DirName(dir), kEvents))
        {
            const int err = errno;
            if (err == ENOSPC)
                reason = _("the system's limit of watched folders is reached (fs.inotify.max_user_watches)");
            else if (err == EACCES)
                reason = _("permission to watch it is denied");
            else
                reason = _("the system refused to watch it");
            return false;
        }
        m_dirs.insert(dir);
    }
    if (!tree)
        return true;
    wxDir d;
    {
        wxLogNull quiet;
        if (!d.Open(dir))
            return true; // unreadable below: its own watch still stands
    }
    wxString name;
    // Linked folders are not followed: a link back up would never end.
    bool more = d.GetFirst(&name, wxString(), wxDIR_DIRS | wxDIR_HIDDEN | wxDIR_NO_FOLLOW);
    std::vector<wxString> subs;
    while (more)
    {
        subs.push_back(dir + name + wxFILE_SEP_PATH);
        more = d.GetNext(&name);
    }
    for (const wxString& sub : subs)
        if (!AddDir(sub, true, reason))
            return false;
    return true;
}

// For a folder that is itself gone from its place. Unlike Release it does not ask whether another
// configured folder needs these watches.
void FolderWatcher::DropDirsUnder(const wxString& dir)
{
    // Collected first, because erasing from m_dirs inside the loop would invalidate its iterator.
    std::vector<wxString> gone;
    for (const wxString& d : m_dirs)
        if (d == dir || IsUnder(d, dir))
            gone.push_back(d);
    if (gone.empty() || !m_watcher)
        return;
    wxArrayString still;
    m_watcher->GetWatchedPaths(&still);
    const std::set<wxString> known(still.begin(), still.end());
    wxLogNull quiet;
    for (const wxString& d : gone)
    {
        m_dirs.erase(d);
        // A deleted folder's watch is already gone inside wx; a moved one's is not.
        if (known.count(d))
            m_watcher->Remove(wxFileName::DirName(d));
    }
}

bool FolderWatcher::Covers(const Folder& f, const wxString& dir)
{
    return dir == f.dir || (f.watched.wholeTree && IsUnder(dir, f.dir));
}

void FolderWatcher::Release(const Folder& f)
{
    std::vector<wxString> drop;
    for (const wxString& d : m_dirs)
    {
        if (!Covers(f, d))
            continue;
        // A watch stays while another watching folder covers it. With "/movies/" as a tree and
        // "/movies/new/" on its own, releasing the first keeps the watch on the second.
        const bool needed = std::any_of(m_folders.begin(), m_folders.end(), [&](const Folder& other) {
            return &other != &f && other.watching && Covers(other, d);
        });
        if (!needed)
            drop.push_back(d);
    }
    wxLogNull quiet;
    for (const wxString& d : drop)
    {
        m_dirs.erase(d);
        if (m_watcher)
            m_watcher->Remove(wxFileName::DirName(d));
    }
}

// Only marks the folder and makes the new reason due for telling; removing its watches is left to
// the caller.
void FolderWatcher::Unwatch(Folder& f, const wxString& reason)
{
    f.watching = false;
    f.reason = reason;
    f.told = false;
}

void FolderWatcher::TellUnwatched()
{
    // The states are copied and marked as told before any callback runs, so a callback may change
    // the folder list. An empty reason means the event loop has not started, which is not
    // reported.
    std::vector<WatchFolderState> tell;
    for (Folder& f : m_folders)
    {
        if (f.watching || f.reason.empty() || f.told)
            continue;
        f.told = true;
        tell.push_back({f.watched.path, false, f.reason});
    }
    if (m_onUnwatched)
        for (const WatchFolderState& s : tell)
            m_onUnwatched(s);
}

// Folders being watched are left alone and miss no events. One that comes back has its told flag
// cleared by WatchFolder, so losing it again is reported again.
void FolderWatcher::Retry()
{
    if (!EnsureWatcher())
        return;
    for (Folder& f : m_folders)
    {
        if (f.watching)
            continue;
        const bool told = f.told;
        WatchFolder(f);
        if (!f.watching)
            f.told = told; // still the same trouble: said once is enough
    }
    TellUnwatched();
}

std::vector<WatchFolderState> FolderWatcher::States() const
{
    std::vector<WatchFolderState> states;
    for (const Folder& f : m_folders)
        states.push_back({f.watched.path, f.watching, f.reason});
    return states;
}

WatchFolderState FolderWatcher::StateOf(const wxString& path) const
{
    const wxString dir = DirForm(path);
    for (const Folder& f : m_folders)
        if (f.dir == dir)
            return {f.watched.path, f.watching, f.reason};
    // An unknown path looks the same as a folder still waiting for the event loop: not watched,
    // without a reason.
    return {path, false, wxString()};
}

bool FolderWatcher::CoveredAsTree(const wxString& dir) const
{
    // A folder that is not watched takes no new watches.
    for (const Folder& f : m_folders)
        if (f.watching && f.watched.wholeTree && IsUnder(dir, f.dir))
            return true;
    return false;
}

void FolderWatcher::Touch()
{
    const long long now = NowMs();
    // Each event moves m_lastEvent and so restarts the quiet time; m_firstPending keeps the first
    // time, which lets OnTick limit the total wait.
    m_lastEvent = now;
    if (m_firstPending == 0)
        m_firstPending = now;
    if (!m_tick.IsRunning())
        m_tick.Start(kTickMs);
}

void FolderWatcher::NoteFile(const wxString& path, bool removed)
{
    PendingFile& p = m_files[path];
    // The last note for a path wins: a file deleted and then written again ends up as changed, not
    // removed.
    p.removed = removed;
    p.lastChange = NowMs();
    if (removed)
        p.size = -2;
    Touch();
}

void FolderWatcher::NoteNewDir(const wxString& dir)
{
    if (!CoveredAsTree(dir))
        return;
    m_dirChanges.insert(dir);
    Touch();
    wxString reason;
    if (!AddDir(dir, true, reason))
    {
        // Its tree can no longer be watched whole: the timed update takes it over.
        std::vector<Folder*> lost;
        for (Folder& f : m_folders)
            if (f.watching && f.watched.wholeTree && IsUnder(dir, f.dir))
            {
                Unwatch(f, reason);
                lost.push_back(&f);
            }
        // All affected folders are marked before the first Release, so none of them counts as
        // still needing a shared watch.
        for (const Folder* f : lost)
            Release(*f);
        TellUnwatched();
    }
    // Files may have landed before the watch was set: take what is there now.
    wxArrayString files;
    {
        wxLogNull quiet;
        wxDir::GetAllFiles(dir, &files, wxString(), wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN | wxDIR_NO_FOLLOW);
    }
    // Listing after watching closes the gap: a file landing between the two may be noted twice,
    // which m_files merges under one path, while the other order could miss it.
    for (const wxString& file : files)
        NoteFile(file, false);
}

void FolderWatcher::OnFsEvent(wxFileSystemWatcherEvent& event)
{
    const int type = event.GetChangeType();
    if (type & wxFSW_EVENT_WARNING)
    {
        // Only an overflow loses events; other warnings are late events for dropped watches.
        if (event.GetWarningType() == wxFSW_WARNING_OVERFLOW)
        {
            // Which paths were lost is unknown, so m_lost makes Emit name every configured folder.
            m_lost = true;
            Touch();
        }
        return;
    }
    if (type & wxFSW_EVENT_ERROR)
    {
        m_lost = true;
        Touch();
        return;
    }

    const wxString path = event.GetPath().GetFullPath();
    auto gone = [this](const wxString& p) {
        m_namesChanged.insert(ParentOf(p));
        const wxString dir = DirForm(p);
        // The path is gone, so the disk cannot say what it was; being in m_dirs marks it as a
        // folder. An unwatched sub-folder is therefore noted like a removed file.
        const bool wasDir = m_dirs.count(dir) > 0;
        if (!wasDir)
        {
            NoteFile(p, true);
            return;
        }
        DropDirsUnder(dir);
        m_dirChanges.insert(dir);
        Touch();
        for (Folder& f : m_folders)
            if (f.watching && f.dir == dir)
                Unwatch(f, _("the folder is gone or its disk was removed"));
        TellUnwatched();
    };
    auto arrived = [this](const wxString& p) {
        m_namesChanged.insert(ParentOf(p));
        // Needed here because NoteNewDir returns at once for a folder outside every watched tree,
        // and the changed name must still start the timer.
        Touch();
        if (wxFileName::DirExists(p))
            NoteNewDir(DirForm(p));
        else
            NoteFile(p, false);
    };

    switch (type)
    {
    case wxFSW_EVENT_CREATE:
        arrived(path);
        break;
    case wxFSW_EVENT_MODIFY:
    case wxFSW_EVENT_ATTRIB:
        // A folder's own attributes are ignored; entries made or removed in it come as events of
        // their own.
        if (!wxFileName::DirExists(path))
            NoteFile(path, false);
        break;
    case wxFSW_EVENT_DELETE:
        gone(path);
        break;
    case wxFSW_EVENT_RENAME:
    {
        const wxString to = event.GetNewPath().GetFullPath();
        if (to == path)
            break; // a watched folder's own move; its parent tells the names
        // The old name goes first. inotify knows a moved folder by the same watch, so dropping the
        // old path after adding the new one would end the new watch too.
        gone(path);
        arrived(to);
        break;
    }
    case wxFSW_EVENT_UNMOUNT:
        gone(path);
        break;
    default:
        break;
    }
}

void FolderWatcher::OnTick(wxTimerEvent&)
{
    const long long now = NowMs();
    bool allSettled = true;
    bool anySettled = false;
    for (auto it = m_files.begin(); it != m_files.end();)
    {
        PendingFile& p = it->second;
        if (!p.removed)
        {
            wxStructStat st;
            if (wxStat(it->first, &st) != 0)
                p.removed = true; // gone before it settled
            else if (S_ISDIR(st.st_mode))
            {
                it = m_files.erase(it);
                // Only files settle by size, so a folder found at a noted path is taken off the
                // list.
                continue;
            }
            else if (static_cast<long long>(st.st_size) != p.size)
            {
                p.size = st.st_size;
                // A growing file restarts its own wait. With a settle time of 2000 ms, a file last
                // seen growing at 10000 is settled at the first tick from 12000 on.
                p.lastChange = now;
            }
        }
        const bool settled = p.removed || now - p.lastChange >= m_settleMs;
        allSettled = allSettled && settled;
        anySettled = anySettled || settled;
        ++it;
    }
    // The loop above may have erased the last entry, and then the timer has nothing left to wait
    // for.
    if (!HasPending())
    {
        m_tick.Stop();
        m_firstPending = 0;
        return;
    }
    // Normally everything leaves together once all files have settled and events have paused.
    // After the longest hold the settled files go alone, so one long copy does not keep back the
    // rest.
    if (allSettled && now - m_lastEvent >= m_quietMs)
        Emit(false);
    else if (anySettled && now - m_firstPending >= m_maxHoldMs)
        Emit(true);
}

void FolderWatcher::Emit(bool settledOnly)
{
    const long long now = NowMs();
    // With lost events every folder starts as hit, whatever paths are known.
    std::vector<bool> hit(m_folders.size(), m_lost);
    std::set<wxString> subs;
    WatchBatch batch;
    batch.lostEvents = m_lost;

    // dir: the folder holding a changed file, or a folder created or removed.
    auto attribute = [&](const wxString& dir) {
        bool any = false;
        for (size_t i = 0; i < m_folders.size(); ++i)
        {
            const Folder& f = m_folders[i];
            // The watching flag is not asked: a removal that has just ended a folder's watch must
            // still be reported for it.
            if (dir == f.dir || (f.watched.wholeTree && IsUnder(dir, f.dir)))
            {
                hit[i] = true;
                any = true;
            }
        }
        return any;
    };

    for (auto it = m_files.begin(); it != m_files.end();)
    {
        const PendingFile& p = it->second;
        // A file still being written stays in m_files for a later batch. A removed one has nothing
        // to wait for.
        if (settledOnly && !p.removed && now - p.lastChange < m_settleMs)
        {
            ++it;
            continue;
        }
        const wxString dir = ParentOf(it->first);
        if (attribute(dir))
        {
            subs.insert(dir);
            (p.removed ? batch.removed : batch.changed).Add(it->first);
        }
        // Erased even when no folder covers it, or it would stay pending for good.
        it = m_files.erase(it);
    }
    for (const wxString& dir : m_dirChanges)
    {
        if (!attribute(dir))
            continue;
        subs.insert(dir);
        // The disk decides now: a folder made and deleted since the last batch is listed as
        // removed, while one deleted and made again appears only under subFolders.
        if (!wxFileName::DirExists(dir))
            batch.removed.Add(dir);
    }
    m_dirChanges.clear();
    for (const wxString& dir : m_namesChanged)
        batch.namesChanged.Add(dir);
    m_namesChanged.clear();
    m_lost = false;
    // Files left behind begin a new hold time; otherwise the old start would force another batch
    // at the next tick that finds one settled.
    m_firstPending = m_files.empty() ? 0 : now;

    for (size_t i = 0; i < m_folders.size(); ++i)
        if (hit[i])
            batch.folders.Add(m_folders[i].watched.path);
    for (const wxString& s : subs)
        batch.subFolders.Add(s);
    if (!HasPending())
        m_tick.Stop();
    // The pending state is already cleared, so the callback may call Stop or SetFolders. A batch
    // with only changed names is sent too, even if it belongs to no configured folder.
    if ((!batch.folders.empty() || !batch.namesChanged.empty()) && m_onBatch)
        m_onBatch(batch);
}
