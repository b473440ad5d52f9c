// Picking up changes in the watch folders while the window runs: the folder
// watcher's batches become updates of the folders they touch, queued one run
// at a time behind any run going on; folders that cannot be watched are
// updated at start and every few minutes instead.
#include "BrowserTabDataManager.h"
#include "Catalogue.h"
#include "FilePath.h"
#include "FolderWatcher.h"
#include "frmconfig.h"
#include "frmmain.h"
#include "frmwatchfolders.h"

#include <wx/dir.h>
#include <wx/dirctrl.h>
#include <wx/filename.h>
#include <wx/treectrl.h>
#include <wx/log.h>

#include <algorithm>

namespace
{
// How long the rows of removed files wait for the watcher's pending files (ms).
constexpr long kHoldRemovalsMs = 10 * 60 * 1000;

bool IsUnderOrSame(const wxString& dir, const wxString& root)
{
    return !root.empty() && dir.StartsWith(root);
}

bool HasSubFolders(const wxString& folder)
{
    wxLogNull quiet;
    wxDir dir(folder);
    return dir.IsOpened() && dir.HasSubDirs();
}

// Whether the tree item of folder lists the sub folders it has on disk (as
// the tree shows them: no hidden ones); offline items of ours are left out.
bool ListsItsFolders(wxTreeCtrl* tree, const wxTreeItemId& item, const wxString& folder)
{
    std::set<wxString> listed;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk(); child = tree->GetNextChild(item, cookie))
    {
        auto* data = dynamic_cast<wxDirItemData*>(tree->GetItemData(child));
        if (data && data->m_isDir && wxDirExists(data->m_path))
            listed.insert(data->m_name);
    }
    std::set<wxString> onDisk;
    wxLogNull quiet;
    wxDir dir(folder);
    wxString name;
    for (bool more = dir.IsOpened() && dir.GetFirst(&name, wxString(), wxDIR_DIRS); more; more = dir.GetNext(&name))
        onDisk.insert(name);
    return listed == onDisk;
}
}

FolderWatcher& frmMain::GetFolderWatcher()
{
    if (!m_folderWatcher)
    {
        m_folderWatcher = std::make_unique<FolderWatcher>();
        m_folderWatcher->OnBatch([this](const WatchBatch& batch) { OnWatchBatch(batch); });
        m_folderWatcher->OnUnwatched([this](const WatchFolderState& state) { OnFolderUnwatched(state); });
    }
    return *m_folderWatcher;
}

void frmMain::StartFolderWatch()
{
    if (!m_settings || !m_db)
        return;
    const SettingsModel& settings = m_settings->Model();
    FolderWatcher& watcher = GetFolderWatcher();
    if (!m_watchFallbackTimer)
    {
        m_watchFallbackTimer = std::make_unique<wxTimer>();
        m_watchFallbackTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnWatchFallbackTimer(); });
    }
    if (!settings.GetWatchFolders())
    {
        watcher.Stop();
        m_watchFallbackTimer->Stop();
        return;
    }
    std::vector<WatchedFolder> folders;
    for (const WatchRec& w : m_watchFolders)
        folders.push_back({w.DIR, w.SUB == "1"});
    watcher.SetFolders(folders);
    const int interval = static_cast<int>(settings.GetWatchUpdateMinutes() * 60 * 1000);
    if (!m_watchFallbackTimer->IsRunning() || m_watchFallbackTimer->GetInterval() != interval)
        m_watchFallbackTimer->Start(interval);
}

wxString frmMain::WatchStateText(const wxString& dir)
{
    if (!m_settings || !m_settings->Model().GetWatchFolders())
        return _("no: switched off in the settings");
    const WatchFolderState state = GetFolderWatcher().StateOf(dir);
    if (state.watching)
        return _("yes");
    if (state.reason.empty())
        return _("starting");
    const long minutes = m_settings->Model().GetWatchUpdateMinutes();
    return wxString::Format(
        wxPLURAL("no: %s; updated every %ld minute", "no: %s; updated every %ld minutes", minutes), state.reason,
        minutes);
}

void frmMain::OnFolderUnwatched(const WatchFolderState& state)
{
    const long minutes = m_settings->Model().GetWatchUpdateMinutes();
    const wxString notice =
        wxString::Format(wxPLURAL("Changes in %s are not picked up: %s. It is updated every %ld minute.",
                                  "Changes in %s are not picked up: %s. It is updated every %ld minutes.", minutes),
                         state.path, state.reason, minutes);
    SetStatus(notice);
    // The update queued here closes with a status of its own: the notice stays after it.
    m_watchNotice = m_watchNotice.empty() ? notice : m_watchNotice + " " + notice;
    QueueWatchUpdate(state.path, nullptr);
}

void frmMain::OnWatchFallbackTimer()
{
    if (!m_folderWatcher)
        return;
    for (const WatchFolderState& s : m_folderWatcher->States())
        if (!s.watching)
            QueueWatchUpdate(s.path, nullptr);
    // A disk that is back is watched from now on.
    m_folderWatcher->Retry();
}

void frmMain::OnWatchBatch(const WatchBatch& batch)
{
    // Folders made or removed show in the tree at once, run or no run.
    RefreshTreeFolders(std::set<wxString>(batch.namesChanged.begin(), batch.namesChanged.end()));
    for (const wxString& folder : batch.folders)
        QueueWatchUpdate(folder, &batch);
}

void frmMain::QueueWatchUpdate(const wxString& folder, const WatchBatch* batch)
{
    WatchWork& work = m_watchWork;
    if (work.folders.empty())
        work.since = wxGetLocalTimeMillis();
    if (std::find(work.folders.begin(), work.folders.end(), folder) == work.folders.end())
        work.folders.push_back(folder);
    if (batch)
    {
        for (const wxString& gone : batch->removed)
            if (IsUnderOrSame(gone, folder))
                work.removed.insert(gone);
        for (const wxString& sub : batch->subFolders)
            if (IsUnderOrSame(sub, folder))
                work.subFolders.insert(sub);
    }
    else
    {
        work.whole.insert(folder);
    }
    // Never inside a run: LeaveRun asks again when the running one ends.
    CallAfter(&frmMain::RunQueuedWatchUpdate);
}

void frmMain::RetryWatchUpdateLater(int ms)
{
    if (!m_watchRetryTimer)
    {
        m_watchRetryTimer = std::make_unique<wxTimer>();
        m_watchRetryTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { RunQueuedWatchUpdate(); });
    }
    if (!m_watchRetryTimer->IsRunning())
        m_watchRetryTimer->StartOnce(ms);
}

void frmMain::RunQueuedWatchUpdate()
{
    if (m_watchWork.folders.empty() || m_runActive || m_closePending || !m_db)
        return; // a run going on asks again as it ends
    if (m_runDepth > 0 || m_busy)
    {
        // A handler of ours is on the stack (a list being built, a question open).
        RetryWatchUpdateLater(300);
        return;
    }
    // A file that went away may be arriving elsewhere still (a move across
    // disks copies first): its row waits for the copy so it can follow it.
    if (!m_watchWork.removed.empty() && m_folderWatcher && m_folderWatcher->HasPending() &&
        wxGetLocalTimeMillis() - m_watchWork.since < kHoldRemovalsMs)
    {
        RetryWatchUpdateLater(500);
        return;
    }
    WatchWork work = std::move(m_watchWork);
    m_watchWork = WatchWork();
    // Folders no longer in the watch list (deleted meanwhile) are left out.
    work.folders.erase(std::remove_if(work.folders.begin(), work.folders.end(),
                                      [this](const wxString& folder) {
                                          return std::none_of(
                                              m_watchFolders.begin(), m_watchFolders.end(),
                                              [&](const WatchRec& w) { return w.DIR == folder; });
                                      }),
                       work.folders.end());
    if (work.folders.empty())
        return;
    StartWatchRun(work);
}

void frmMain::AfterWatchScan(const WatchWork& work)
{
    // The list shows the change when its folder is touched, keeping selection and scroll.
    const wxString shown = m_tabs ? m_tabs->GetActiveBrowerTabFolderName() : wxString();
    if (shown.empty())
        return;
    bool touched = false;
    for (const wxString& folder : work.whole)
        touched = touched || IsUnderOrSame(shown, folder) || (FolderMode() == 1 && IsUnderOrSame(folder, shown));
    for (const wxString& sub : work.subFolders)
        touched = touched || sub == shown || (FolderMode() == 1 && IsUnderOrSame(sub, shown));
    for (const wxString& gone : work.removed)
        touched = touched || wxFileName(gone).GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR) == shown;
    if (touched)
        RefreshWindow(m_viewType, SearchText(), false);
}

void frmMain::WatchRunLeft()
{
    if (!m_watchNotice.empty() && m_watchWork.folders.empty())
    {
        const wxString closing = m_statusBar->GetStatusText();
        SetStatus(closing.empty() ? m_watchNotice : closing + " - " + m_watchNotice);
        m_watchNotice.clear();
    }
    // The watch list may have changed with the run (a folder registered).
    StartFolderWatch();
    if (!m_watchWork.folders.empty())
        CallAfter(&frmMain::RunQueuedWatchUpdate);
}

void frmMain::StopFolderWatch()
{
    if (m_watchFallbackTimer)
        m_watchFallbackTimer->Stop();
    m_watchFallbackTimer.reset();
    m_watchRetryTimer.reset();
    m_folderWatcher.reset();
    m_watchWork = WatchWork();
}

void frmMain::ShowWatchStateIn(frmWatchFolders* window)
{
    window->SetWatchStateText([this](const wxString& dir) { return WatchStateText(dir); });
    // Deleted folders are dropped from the watch once the window is gone,
    // and an offline one from the tree.
    window->Bind(wxEVT_DESTROY, [this, window](wxWindowDestroyEvent& e) {
        e.Skip();
        if (e.GetEventObject() == window)
            CallAfter([this] {
                StartFolderWatch();
                RefreshOfflineFolders();
            });
    });
}

void frmMain::StartWatchRun(const WatchWork& work)
{
    EnterRun();
    m_snapshotMethod = 0;
    // One run for every folder touched: a file moved from one to another
    // finds its old row before any row of a vanished file is removed, which
    // the engine does after the scan of them all.
    m_afterScan = [this, work] { AfterWatchScan(work); };
    StartLibraryRun(work.folders, true, std::vector<wxString>(work.removed.begin(), work.removed.end()));
    if (!m_runActive)
        m_afterScan = nullptr; // the engine did not start
}

void frmMain::RefreshTreeFolders(const std::set<wxString>& folders)
{
    wxTreeCtrl* tree = m_dirCtrl ? m_dirCtrl->GetTreeCtrl() : nullptr;
    if (!tree || folders.empty() || !tree->GetRootItem().IsOk())
        return;
    // The tree reads a folder once, when it is first opened: the items of
    // changed folders it has opened are read again.
    std::vector<wxTreeItemId> stale;
    std::vector<wxTreeItemId> open{tree->GetRootItem()};
    for (size_t i = 0; i < open.size(); ++i)
    {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId item = tree->GetFirstChild(open[i], cookie); item.IsOk();
             item = tree->GetNextChild(open[i], cookie))
        {
            auto* data = dynamic_cast<wxDirItemData*>(tree->GetItemData(item));
            if (!data)
                continue;
            const bool changed = folders.count(FilePath::AddPathSeparator(data->m_path)) > 0;
            if (!data->m_isExpanded)
            {
                // Not read yet: it only needs its expander when it gained a first folder.
                if (changed)
                    tree->SetItemHasChildren(item, HasSubFolders(data->m_path));
                continue;
            }
            open.push_back(item);
            if (changed && !ListsItsFolders(tree, item, data->m_path))
                stale.push_back(item);
        }
    }
    if (stale.empty())
        return;
    const wxString selected = m_dirCtrl->GetPath();
    // The selection passes through the closed folder and back: the list
    // stays as it is meanwhile.
    const bool wasBusy = m_busy;
    m_busy = true;
    // Deepest first: closing a folder drops the items below it. An item
    // that had no sub folders has no expander and takes no Collapse: its
    // items go by hand and the tree reads it on the next Expand.
    for (auto it = stale.rbegin(); it != stale.rend(); ++it)
    {
        auto* data = dynamic_cast<wxDirItemData*>(tree->GetItemData(*it));
        tree->CollapseAndReset(*it);
        data->m_isExpanded = false;
        tree->SetItemHasChildren(*it, HasSubFolders(data->m_path));
        tree->Expand(*it);
    }
    if (!selected.empty() && wxDirExists(selected) && !FilePath::IsSameDir(m_dirCtrl->GetPath(), selected))
        m_dirCtrl->SetPath(selected);
    m_busy = wasBusy;
    MarkOfflineFoldersInTree();
}
