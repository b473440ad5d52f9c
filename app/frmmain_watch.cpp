// Picking up changes in the watch folders while the window runs: the folder
// watcher's batches become updates of the folders they touch, queued one run
// at a time behind any run going on; folders that cannot be watched are
// updated at start and every few minutes instead.
#include "BrowserTabDataManager.h"
#include "DbAccessor.h"
#include "FolderWatcher.h"
#include "frmconfig.h"
#include "frmmain.h"
#include "frmwatchfolders.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>

namespace
{
bool IsUnderOrSame(const wxString& dir, const wxString& root)
{
    return !root.empty() && dir.StartsWith(root);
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
    return wxString::Format(_("no: %s; updated every %ld minutes"), state.reason,
                            m_settings->Model().GetWatchUpdateMinutes());
}

void frmMain::OnFolderUnwatched(const WatchFolderState& state)
{
    SetStatus(wxString::Format(_("Changes in %s are not picked up: %s. It is updated every %ld minutes."),
                               state.path, state.reason, m_settings->Model().GetWatchUpdateMinutes()));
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
    for (const wxString& folder : batch.folders)
        QueueWatchUpdate(folder, &batch);
}

void frmMain::QueueWatchUpdate(const wxString& folder, const WatchBatch* batch)
{
    WatchWork& work = m_watchWork[folder];
    if (std::find(m_watchQueue.begin(), m_watchQueue.end(), folder) == m_watchQueue.end())
        m_watchQueue.push_back(folder);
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
        work.whole = true;
    }
    // Never inside a run: LeaveRun asks again when the running one ends.
    CallAfter(&frmMain::RunQueuedWatchUpdate);
}

void frmMain::RunQueuedWatchUpdate()
{
    if (m_watchQueue.empty() || m_runActive || m_closePending || !m_db)
        return; // a run going on asks again as it ends
    if (m_runDepth > 0 || m_busy)
    {
        // A handler of ours is on the stack (a list being built, a question open).
        if (!m_watchRetryTimer)
        {
            m_watchRetryTimer = std::make_unique<wxTimer>();
            m_watchRetryTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { RunQueuedWatchUpdate(); });
        }
        m_watchRetryTimer->StartOnce(300);
        return;
    }
    const wxString folder = m_watchQueue.front();
    m_watchQueue.erase(m_watchQueue.begin());
    WatchWork work = std::move(m_watchWork[folder]);
    m_watchWork.erase(folder);
    const bool known = std::any_of(m_watchFolders.begin(), m_watchFolders.end(),
                                   [&](const WatchRec& w) { return w.DIR == folder; });
    if (!known)
    {
        CallAfter(&frmMain::RunQueuedWatchUpdate);
        return;
    }
    StartWatchRun(folder, work);
}

void frmMain::AfterWatchScan(const wxString& folder, const WatchWork& work)
{
    // A folder that is away (disk unplugged, share gone) keeps its rows.
    if (wxFileName::DirExists(folder))
    {
        const bool manageImage = m_settings->Model().GetManageImage();
        m_db->DeleteRemovedPaths(std::vector<wxString>(work.removed.begin(), work.removed.end()), manageImage);
        if (work.whole)
            m_db->DeleteErasedMovieRec(folder, manageImage);
    }

    // The list shows the change when its folder is touched, keeping selection and scroll.
    const wxString shown = m_tabs ? m_tabs->GetActiveBrowerTabFolderName() : wxString();
    if (shown.empty())
        return;
    bool touched = work.whole && (IsUnderOrSame(shown, folder) || (FolderMode() == 1 && IsUnderOrSame(folder, shown)));
    for (const wxString& sub : work.subFolders)
        touched = touched || sub == shown || (FolderMode() == 1 && IsUnderOrSame(sub, shown));
    for (const wxString& gone : work.removed)
        touched = touched || wxFileName(gone).GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR) == shown;
    if (touched)
        RefreshWindow(m_viewType, SearchText(), false);
}

void frmMain::WatchRunLeft()
{
    // The watch list may have changed with the run (a folder registered).
    StartFolderWatch();
    if (!m_watchQueue.empty())
        CallAfter(&frmMain::RunQueuedWatchUpdate);
}

void frmMain::StopFolderWatch()
{
    if (m_watchFallbackTimer)
        m_watchFallbackTimer->Stop();
    m_watchFallbackTimer.reset();
    m_watchRetryTimer.reset();
    m_folderWatcher.reset();
    m_watchQueue.clear();
    m_watchWork.clear();
}

void frmMain::ShowWatchStateIn(frmWatchFolders* window)
{
    window->SetWatchStateText([this](const wxString& dir) { return WatchStateText(dir); });
    // Deleted folders are dropped from the watch once the window is gone.
    window->Bind(wxEVT_DESTROY, [this, window](wxWindowDestroyEvent& e) {
        e.Skip();
        if (e.GetEventObject() == window)
            CallAfter(&frmMain::StartFolderWatch);
    });
}

void frmMain::StartWatchRun(const wxString& folder, const WatchWork& work)
{
    EnterRun();
    m_snapshotMethod = 0;
    // Rows of files that are gone go after the scan, so that a scan that
    // recognises a moved file can still find its old row.
    m_afterScan = [this, folder, work] { AfterWatchScan(folder, work); };
    StartLibraryRun(folder, false);
    if (!m_runActive)
        m_afterScan = nullptr; // the engine did not start
}
