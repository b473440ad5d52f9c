// Bringing files into the catalogue and making their thumbnails: the window's
// side of the library engine (which scans and runs the thumbnail jobs), the
// registration of a folder as a watch folder, Stop, and the re-create and
// remove commands of a selected movie.
#include "CreateID128.h"
#include "DataRecordParser.h"
#include "Catalogue.h"
#include "FilePath.h"
#include "LibraryEngine.h"
#include "MessageBox.h"
#include "ProgramData.h"
#include "Registration.h"
#include "SortMovie.h"
#include "StatusProgress.h"
#include "StripShare.h"
#include "StripStore.h"
#include "ThumbJobs.h"
#include "ThumbStore.h"
#include "Util.h"
#include "VideoInfoProcess.h"
#include "frmconfig.h"
#include "frmmain.h"

#include <wx/app.h>
#include <wx/datetime.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/process.h>
#include <wx/time.h>
#include <wx/timer.h>

namespace
{
// The list is refreshed during a run when more seconds than this have passed.
constexpr long kRefreshSeconds = 3;
// Per-file progress texts are shown at most this often (ms).
constexpr long kProgressEveryMs = 250;

wxString ParentFolder(const wxString& path)
{
    return FilePath::AddPathSeparator(wxFileName(path).GetPath());
}
}

// Counts handlers of ours on the stack that may wait on a message box; a
// close asked for meanwhile is carried out once the outermost one has returned.
class RunScope
{
public:
    explicit RunScope(frmMain& frame) : m_frame(frame) { ++m_frame.m_runDepth; }
    ~RunScope()
    {
        if (--m_frame.m_runDepth == 0 && m_frame.m_closePending && !m_frame.m_runActive)
        {
            m_frame.m_closePending = false;
            m_frame.Close(false);
        }
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    frmMain& m_frame;
};

// ---- Shared state -------------------------------------------------------------

LibraryEngine& frmMain::GetEngine()
{
    if (!m_engine)
        m_engine = std::make_unique<LibraryEngine>(*m_db);
    return *m_engine;
}

ThumbProcessList& frmMain::GetThumbProcesses()
{
    return GetEngine().Snappers();
}

long frmMain::GetSnapperPid() const
{
    return m_engine ? m_engine->AnySnapperPid() : 0;
}

void frmMain::SetStatus(const wxString& text)
{
    m_statusBar->SetStatusText(text);
    if (m_statusListener)
        m_statusListener(text);
}

void frmMain::ShowProgress(const wxString& text, bool often)
{
    // Per-file texts come far faster than anyone reads them; retitling the
    // window for each would cost more than the check of the file itself.
    const wxLongLong now = wxGetLocalTimeMillis();
    if (often && now - m_progressShown < kProgressEveryMs)
    {
        if (m_statusListener)
            m_statusListener(text);
        return;
    }
    m_progressShown = now;
    SetTitle(text);
    SetStatus(text);
}

void frmMain::ShowProgressBar(long done, long total)
{
    const wxLongLong now = wxGetLocalTimeMillis();
    if (m_progressBar->IsShown() && done < total && now - m_progressBarShown < kProgressEveryMs)
        return;
    m_progressBarShown = now;
    m_progressBar->Show(done, total);
}

void frmMain::HideProgressBar()
{
    m_progressBar->Hide();
}

void frmMain::EnterRun()
{
    if (!m_closeHooked)
    {
        Bind(wxEVT_CLOSE_WINDOW, &frmMain::OnCloseDuringRun, this);
        m_closeHooked = true;
    }
    m_runActive = true;
    DisableGUIforProcessRunning(true);
}

void frmMain::LeaveRun()
{
    m_runActive = false;
    HideProgressBar();
    DisableGUIforProcessRunning(false);
    if (m_closePending && m_runDepth == 0)
    {
        m_closePending = false;
        CallAfter([this] { Close(false); });
        return;
    }
    if (m_updateDeferred)
    {
        // A watch-folder window closed during the run: its scan comes now.
        m_updateDeferred = false;
        auto* event = new wxCommandEvent(wxEVT_MENU, ID_FRMWATCHFOLDERS_UPDATE_CHECK);
        event->SetString(m_deferredUpdateFolder);
        m_deferredUpdateFolder.clear();
        wxQueueEvent(this, event);
    }
    WatchRunLeft();
}

void frmMain::EndRun(const wxString& status)
{
    SetStatus(status);
    LeaveRun();
}

void frmMain::OnCloseDuringRun(wxCloseEvent& event)
{
    // Children and handlers may still be at work: stop them, and close once
    // they are done.
    if (m_runActive || m_runDepth > 0)
    {
        if (m_engine)
            m_engine->Stop();
        if (event.CanVeto())
        {
            event.Veto();
            m_closePending = true;
            return;
        }
    }
    event.Skip();
}

// ---- Scan and job queue -------------------------------------------------------

void frmMain::PrepareWorkers()
{
    // Nothing to scan, nothing to start.
    if (m_db && !m_watchFolders.empty())
        GetEngine().PrepareWorkers(m_programDir, m_settings->Model().GetJobsAtOnce());
}

void frmMain::StartLibraryRun(const std::vector<wxString>& folders, bool removeVanished,
                              const std::vector<wxString>& removedPaths)
{
    const SettingsModel& settings = m_settings->Model();
    const DataRecordParser::Style& style = DataRecordParser::m_style_movie;
    LibraryRunRequest request;
    request.folders = folders;
    request.watchFolders = m_watchFolders;
    request.removeVanished = removeVanished;
    request.removedPaths = removedPaths;
    request.method = m_snapshotMethod;
    request.useWorker = !m_runByTools;
    m_runByTools = false;
    request.sortKey = m_sortKey;
    request.manageImage = settings.GetManageImage();
    request.mediaType = [this](const wxString& path) { return m_settings->Model().GetMediaTypeFromPath(path); };
    request.programDir = m_programDir;
    request.thumbRoot = settings.GetThumbDir();
    request.tempDir = TempDir();
    request.width = style.width;
    request.height = style.height;
    request.count = style.count > 0 ? style.count : 0;
    request.jobs = settings.GetJobsAtOnce();

    LibraryRunCallbacks cb;
    cb.progress = [this](const wxString& text, bool often) { ShowProgress(text, often); };
    cb.status = [this](const wxString& text) { SetStatus(text); };
    cb.title = [this](const wxString& text) { SetTitle(text); };
    cb.scanEnded = [this](bool) {
        if (m_afterScan)
        {
            const auto after = std::move(m_afterScan);
            m_afterScan = nullptr;
            after();
        }
    };
    cb.jobEnded = [this](const MovieRec& job, bool, bool) {
        const long now = static_cast<long>(wxDateTime::GetTimeNow());
        if (now - m_lastRefresh > kRefreshSeconds)
        {
            RefreshGrid(ParentFolder(job.MOVIE_PATH));
            m_lastRefresh = now;
        }
    };
    cb.startFailed = [this](const wxString& message) {
        ShowMessageBox(message, _("Error"), wxOK | wxICON_ERROR, this);
    };
    cb.advanced = [this](bool, size_t done, size_t total) {
        ShowProgressBar(static_cast<long>(done), static_cast<long>(total));
    };
    cb.finished = [this](const LibraryRunSummary& summary) { OnLibraryRunFinished(summary); };

    m_stopRequested = false;
    if (!GetEngine().Start(request, std::move(cb)))
        LeaveRun();
}

void frmMain::OnLibraryRunFinished(const LibraryRunSummary& summary)
{
    if (m_afterScan)
    {
        // Stopped before the scan ended: what follows the scan comes all the same.
        const auto after = std::move(m_afterScan);
        m_afterScan = nullptr;
        after();
    }
    if (summary.cancelledBeforeJobs)
    {
        EndRun(wxGETTEXT_IN_CONTEXT("status", "Cancel")); // not the button's "Cancel"
        return;
    }
    if (summary.cancelled)
    {
        EndRun(wxEmptyString);
        return;
    }
    if (summary.startFailed)
    {
        LeaveRun(); // the error stays in the status bar
        return;
    }
    wxString status = _("Completed");
    if (!summary.missingNote.empty())
        status += " - " + summary.missingNote;
    // Rows that could not be written are not passed over as done.
    if (!summary.notStoredNote.empty())
        status += " - " + summary.notStoredNote;
    if (!summary.skipped.empty())
    {
        wxString names;
        for (size_t i = 0; i < summary.skipped.size() && i < 3; ++i)
            names += (i ? ", " : "") + wxFileName(summary.skipped[i]).GetFullName();
        if (summary.skipped.size() > 3)
            names += ", …";
        status += " - " + wxString::Format(wxPLURAL("%d file took too long to read and was skipped: %s",
                                                    "%d files took too long to read and were skipped: %s",
                                                    static_cast<unsigned>(summary.skipped.size())),
                                           static_cast<int>(summary.skipped.size()), names);
    }
    SetStatus(status);
    if (!summary.lastFolder.empty())
        RefreshGrid(summary.lastFolder);
    // Movies registered by this scan get their rows too, not just their thumbnails.
    if (summary.inserted)
        RefreshWindow(m_viewType, SearchText(), false);
    m_lastRefresh = static_cast<long>(wxDateTime::GetTimeNow());
    LeaveRun();
}

void frmMain::UpdateCheck(const wxString& folder)
{
    StartLibraryRun(folder.empty() ? std::vector<wxString>() : std::vector<wxString>{folder}, false);
}

bool frmMain::RegisterFolder(const wxString& folder)
{
    registration::Flags flags;
    flags.autoUpdate = true;
    flags.watch = true;
    const registration::Result result = registration::AddFolder(*m_db, folder, flags);
    for (const WatchRec& rec : result.added)
        m_watchFolders.push_back(rec);
    if (result.outcome == registration::Outcome::Added || result.outcome == registration::Outcome::Known)
    {
        // A watch folder renamed whole: its offline rows may follow it here.
        const registration::Twin twin = registration::FindOfflineTwin(*m_db, result);
        if (twin.Found() &&
            ShowMessageBox(registration::TwinQuestion(twin), _("Reel Shelf"), wxYES_NO | wxICON_QUESTION, this) == wxYES)
        {
            const int rc = registration::MoveTwin(*m_db, twin);
            SetStatus(rc == 0 ? registration::TwinMoved(twin) : registration::TwinNotMoved(twin, rc));
            m_db->SelectFromWatch(m_watchFolders);
        }
        return true;
    }
    SetStatus(registration::Message(result));
    ShowMessageBox(registration::Message(result), _("Error"), wxOK | wxICON_ERROR, this);
    return false;
}

wxString frmMain::WatchDirOf(const wxString& folder) const
{
    for (const WatchRec& w : m_watchFolders)
        if (FilePath::IsSameDir(w.DIR, folder))
            return w.DIR;
    return wxString();
}

void frmMain::OnMenuitemCreateThumbnailClick(wxCommandEvent&)
{
    if (m_runActive || !EnsureCatalogue())
        return;
    const wxString selected = m_dirCtrl->GetPath();
    // Nothing chosen in the tree: there is no folder to register.
    if (selected.empty() || !wxDirExists(selected))
        return;
    RunScope scope(*this);
    wxString folder = FilePath::AddPathSeparator(selected);
    const bool manageImage = m_settings->Model().GetManageImage();

    if (!registration::IsWatchFolder(*m_db, folder))
    {
        const int media = registration::CountMedia(
            folder, [this](const wxString& path) { return m_settings->Model().GetMediaTypeFromPath(path); },
            manageImage);
        if (media == 0)
        {
            SetStatus(wxEmptyString);
            DisableGUIforProcessRunning(false);
            ShowMessageBox(_("no media files to register"), _("Message"), wxOK | wxICON_EXCLAMATION, this);
            return;
        }
        const wxString question = wxString::Format(
            wxPLURAL("%s in %d media files. watch folder regist it?", "%s in %d media files. watch folder regist it?",
                     media),
            folder, media);
        if (ShowMessageBox(question, _("Reel Shelf"), wxYES_NO | wxICON_QUESTION, this) != wxYES)
            return;
        if (!RegisterFolder(folder))
            return;
    }
    if (!WatchDirOf(folder).empty())
        folder = WatchDirOf(folder);

    EnterRun();
    m_snapshotMethod = 0;
    ShowCataloguing(folder, folder);
    m_afterScan = [this, folder] {
        AddTabBrowserPage(folder);
        m_countText->SetLabel(wxEmptyString);
        RefreshWindow(m_viewType, SearchText(), false);
    };
    // Rows of files that are gone go after the scan, which lets a renamed
    // file take its old row first.
    StartLibraryRun({folder}, true);
}

void frmMain::OnButtonCreateFolderAlbumClick(wxCommandEvent& event)
{
    OnMenuitemCreateThumbnailClick(event);
}

void frmMain::OnButtonCreateThumbnailClick(wxCommandEvent&)
{
    if (m_runActive)
        return;
    SetStatus(wxString::Format(_("Checking... %d"), 0));
    EnterRun();
    m_snapshotMethod = 0;
    StartLibraryRun({}, true);
}

void frmMain::OnFrmWatchFoldersUpdateCheck(wxCommandEvent& event)
{
    if (m_runActive)
    {
        // One run at a time: this one follows when the current run ends.
        m_updateDeferred = true;
        if (!event.GetString().empty())
            m_deferredUpdateFolder = event.GetString();
        return;
    }
    if (!EnsureCatalogue())
        return;
    EnterRun();
    const wxString folder = event.GetString();
    // The list is on the folder from the start, saying that it is being
    // catalogued, and shows its movies once the scan is over.
    ShowCataloguing(folder, wxString());
    if (!folder.empty())
        m_afterScan = [this, folder] { OpenScannedFolder(folder); };
    UpdateCheck(wxString());
}

void frmMain::OnMenuitemRemoveMovieFileClick(wxCommandEvent&)
{
    const wxString path = GetSelectedMoviePath();
    if (path.empty())
        return;
    const wxString question = wxString::Format(_("Do you want to remove the movie file? %s"), path);
    if (ShowMessageBox(question, _("Message"), wxYES_NO | wxICON_EXCLAMATION, this) != wxYES)
        return;
    bool removed = false;
    {
        wxLogNull quiet;
        removed = wxRemoveFile(path);
    }
    if (!removed && wxFileExists(path))
        SetStatus(wxString::Format(_("Cannot remove %s"), path));
}

void frmMain::OnButtonStopClick(wxCommandEvent&)
{
    m_stopRequested = true;
    if (m_engine)
        m_engine->Stop(); // the run ends once its children are gone
}

// The engine runs the children now; these stay for the event table.
void frmMain::OnCreateThumb(wxCommandEvent&)
{
}

void frmMain::OnIdle(wxIdleEvent& event)
{
    event.Skip();
}

void frmMain::OnTimer(wxTimerEvent& event)
{
    event.Skip();
}

void frmMain::OnProcessTerm(wxProcessEvent& event)
{
    event.Skip();
}

// ---- Re-creating one movie's thumbnails ---------------------------------------

void frmMain::DeleteThumb(const wxString& moviePath)
{
    MovieRec rec;
    if (!m_db->GetMovieByPath(moviePath, rec, m_settings->Model().GetManageImage()) || rec.MOVIE_NAME.empty())
        return;
    const DataRecordParser::Style& s = DataRecordParser::m_style_movie;
    ThumbStyle style;
    style.width = s.width;
    style.height = s.height;
    style.count = s.count;
    ThumbStore::DeleteThumb(m_settings->Model().GetThumbDir(), style, rec.MOVIE_NAME);
    // Re-made: the other computers take the new strip, not the old one.
    if (StripStore* strips = m_db->SharedStrips())
        strips->ForgetStrip(rec.MOVIE_NAME, ThumbStore::StyleFolderName(style));
}

void frmMain::FillSharedStrips(const MovieList& list)
{
    StripStore* strips = m_db->SharedStrips();
    if (!strips)
        return;
    const DataRecordParser::Style& s = DataRecordParser::m_style_movie;
    ThumbStyle style;
    style.width = s.width;
    style.height = s.height;
    style.count = s.count;
    StripShare::FillMissing(*strips, list, ThumbStore::StyleFolder(m_settings->Model().GetThumbDir(), style),
                            s.count);
}

void frmMain::RecreateThumbnail()
{
    if (m_runActive)
        return;
    const wxString path = GetSelectedMoviePath();
    if (path.empty())
    {
        ShowMessageBox(_("Select one of media files."), _("Message"), wxOK | wxICON_WARNING, this);
        return;
    }
    if (!wxFileExists(path))
    {
        ShowMessageBox(_("File not exist."), _("Error"), wxOK | wxICON_ERROR, this);
        return;
    }
    EnterRun();
    DeleteThumb(path);
    // The re-create commands choose the tools by their method; other runs take the media worker.
    m_runByTools = true;
    UpdateCheck(ParentFolder(path));
}

void frmMain::OnMenuitemRecreateThumbnailClick(wxCommandEvent&)
{
    m_snapshotMethod = 0;
    RecreateThumbnail();
}

void frmMain::OnMenuitemRecreateThumbnail2Click(wxCommandEvent&)
{
    m_snapshotMethod = 1;
    RecreateThumbnail();
}

void frmMain::OnMenuitemRecreateThumbnail3Click(wxCommandEvent&)
{
    m_snapshotMethod = 10;
    RecreateThumbnail();
}
