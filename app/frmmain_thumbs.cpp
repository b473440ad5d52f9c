// Bringing files into the catalogue and making their thumbnails: the folder
// scan, the registration of a folder as a watch folder, the thumbnail job
// queue that runs the snapper one movie at a time, Stop, and the re-create
// and remove commands of a selected movie.
#include "CreateID128.h"
#include "DataRecordParser.h"
#include "DbAccessor.h"
#include "FilePath.h"
#include "MessageBox.h"
#include "SortMovie.h"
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

namespace
{
// Long work hands control back to the event loop at least this often (ms).
constexpr long kYieldEveryMs = 15;
// The list is refreshed during a run when more seconds than this have passed.
constexpr long kRefreshSeconds = 3;
constexpr int kJobTimerId = wxID_HIGHEST + 801;
// Per-file progress texts are shown at most this often (ms).
constexpr long kProgressEveryMs = 100;

// Lets pending window events run (repaint, Stop, input) when the last turn of
// the event loop is long enough ago. Nested calls are allowed: a scan started
// from inside another yield must still keep the window alive.
class Pacer
{
public:
    void Yield(bool now = false)
    {
        const wxLongLong t = wxGetLocalTimeMillis();
        if (!now && t - m_last < kYieldEveryMs)
            return;
        wxTheApp->Yield(false);
        m_last = wxGetLocalTimeMillis();
    }

private:
    wxLongLong m_last = 0;
};

wxString ParentFolder(const wxString& path)
{
    return FilePath::AddPathSeparator(wxFileName(path).GetPath());
}

// Keys 10..14 narrow the listing (duplicates only, played movies only); the
// job list must hold every movie, so those keys give way to no order.
int JobSortKey(int key)
{
    return key >= SortMovie::SORT_FIND_DUP ? -1 : key;
}
}

// Counts handlers of ours on the stack that may yield; a close asked for
// meanwhile is carried out once the outermost one has returned.
class RunScope
{
public:
    explicit RunScope(frmMain& frame) : m_frame(frame) { ++m_frame.m_runDepth; }
    ~RunScope()
    {
        if (--m_frame.m_runDepth == 0 && m_frame.m_closePending)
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

ThumbProcessList& frmMain::GetThumbProcesses()
{
    if (!m_thumbProcesses)
    {
        m_thumbProcesses = std::make_unique<ThumbProcessList>(this);
        // While a snapper runs, the timer keeps idle events coming so its pipes are drained.
        m_thumbProcesses->SetRunningChangedCallback([this](bool running) {
            if (running)
                m_timer.Start(100);
            else
                m_timer.Stop();
        });
    }
    return *m_thumbProcesses;
}

void frmMain::SetStatus(const wxString& text)
{
    m_statusBar->SetStatusText(text);
    if (m_statusListener)
        m_statusListener(text);
}

void frmMain::ShowProgress(const wxString& text, bool often)
{
    m_lastProgress = text;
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
    m_jobs.clear();
    m_jobIndex = 0;
    m_runActive = false;
    DisableGUIforProcessRunning(false);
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

wxString frmMain::MissingToolNote() const
{
    wxString note;
    if (m_ffmpegMissing)
        note = VideoInfoProcess::FfmpegMissingText();
    if (!m_missingTools.empty())
    {
        if (!note.empty())
            note += " ";
        note += wxString::Format(_("%s was not found: thumbnails cannot be made."), m_missingTools);
    }
    return note;
}

void frmMain::OnCloseDuringRun(wxCloseEvent& event)
{
    // Our handlers may be inside a yield: destroying the window under them
    // would pull it from under their feet. Stop, and close once they are out.
    if (m_runDepth > 0)
    {
        m_stopRequested = true;
        if (event.CanVeto())
        {
            event.Veto();
            m_closePending = true;
            return;
        }
    }
    event.Skip();
}

// ---- Scan -------------------------------------------------------------------------

void frmMain::UpdateCheck(const wxString& folder)
{
    RunScope scope(*this);
    m_runActive = true;
    m_stopRequested = false;
    m_scanInserted = false;
    m_ffmpegMissing = false;
    m_missingTools.clear();
    m_lastProgress.clear();

    const SettingsModel& settings = m_settings->Model();
    const bool manageImage = settings.GetManageImage();
    Pacer pacer;
    const ThumbJobs::KeepGoing keepGoing = [&] {
        pacer.Yield();
        return !m_stopRequested;
    };

    // A watch-folder window may reload the list while we yield: work on a copy.
    const WatchList watch = m_watchFolders;
    wxArrayString files;
    if (!folder.empty())
    {
        for (const WatchRec& w : watch)
            if (w.DIR == folder)
                ThumbJobs::ListWatchFolderFiles(w.DIR, w.SUB == "1", files, keepGoing);
    }
    else
    {
        for (const WatchRec& w : watch)
        {
            pacer.Yield(true);
            if (m_stopRequested)
                break;
            if (wxDirExists(w.DIR))
                ThumbJobs::ListWatchFolderFiles(w.DIR, w.SUB == "1", files, keepGoing);
            ShowProgress(wxString::Format(_("Checking... %d"), static_cast<int>(files.size())));
        }
    }

    const int n = static_cast<int>(files.size());
    for (int i = 0; i < n; ++i)
    {
        pacer.Yield(i == 0);
        if (m_stopRequested)
        {
            LeaveRun();
            SetStatus(_("Cancel"));
            SetTitle(_("Reel Shelf"));
            return;
        }
        const wxString& path = files[i];
        const wxString done = wxString::Format(_("Checking... %d/%d"), i, n);
        if (m_db->ExistsMoviePathAndValid(path))
        {
            ShowProgress(done, true);
            continue;
        }
        if (!ThumbJobs::IsManagedMedia(settings.GetMediaTypeFromPath(path), manageImage))
            continue;

        MovieRec rec;
        bool ffmpegMissing = false;
        // A file we cannot read gets no row: its id would be empty and its
        // thumbnails could never be named.
        bool usable = wxFileName::IsFileReadable(path) &&
                      VideoInfoProcess::GetVideoInfoFromFile(path, rec, m_programDir, &ffmpegMissing);
        m_ffmpegMissing = m_ffmpegMissing || ffmpegMissing;
        if (usable)
        {
            rec.MOVIE_NAME = CreateID128::CreateID(path);
            usable = !rec.MOVIE_NAME.empty();
        }
        if (!usable)
        {
            wxString text = wxString::Format(_("Cannot get media information. %s\n"), path);
            SetStatus(text.Trim(true)); // one status line
            continue;
        }
        rec.MOVIE_PATH = path;
        // Without ffmpeg the length and streams are unknown: the row is kept
        // as incomplete, so the scan after ffmpeg is back reads them.
        if (ffmpegMissing)
            rec.MOVIE_NAME = DbAccessor::kIncompleteId;

        const int rc = m_db->ExistsMoviePath(path) ? m_db->UpdateMovieRec(rec) : m_db->InsertIntoMovieRec(rec);
        if (rc == 0 || rc == 19)
        {
            m_scanInserted = m_scanInserted || rc == 0;
            ShowProgress(done, true);
        }
        else
        {
            ShowProgress(m_lastProgress, true);
        }
    }

    SetStatus(wxEmptyString);
    CreateThumbStart(folder);
}

void frmMain::RegisterFolder(const wxString& folder)
{
    WatchRec rec;
    rec.DIR = folder;
    rec.AUTO = "1";
    rec.WATCH = "1";
    rec.SUB = "0";
    if (m_db->InsertIntoWatchRec(rec) == 0)
        m_watchFolders.push_back(rec);
}

void frmMain::OnMenuitemCreateThumbnailClick(wxCommandEvent&)
{
    if (m_runActive)
        return;
    const wxString selected = m_dirCtrl->GetPath();
    // Nothing chosen in the tree: there is no folder to register.
    if (selected.empty() || !wxDirExists(selected))
        return;
    RunScope scope(*this);
    const wxString folder = FilePath::AddPathSeparator(selected);
    const bool manageImage = m_settings->Model().GetManageImage();

    m_db->DeleteErasedMovieRec(folder, manageImage);
    if (m_db->ExistsWatchFolder(folder, false) != 1)
    {
        wxArrayString files;
        ThumbJobs::ListWatchFolderFiles(folder, false, files);
        int media = 0;
        for (const wxString& f : files)
            if (ThumbJobs::IsManagedMedia(m_settings->Model().GetMediaTypeFromPath(f), manageImage))
                ++media;
        if (media == 0)
        {
            SetStatus(wxEmptyString);
            DisableGUIforProcessRunning(false);
            ShowMessageBox(_("no media files to register"), _("Message"), wxOK | wxICON_EXCLAMATION, this);
            return;
        }
        const wxString question = wxString::Format(_("%s in %d media files. watch folder regist it?"), folder, media);
        if (ShowMessageBox(question, _("Reel Shelf"), wxYES_NO | wxICON_QUESTION, this) != wxYES)
            return;
        RegisterFolder(folder);
    }

    EnterRun();
    m_snapshotMethod = 0;
    UpdateCheck(folder);
    AddTabBrowserPage(folder);
    m_countText->SetLabel(wxEmptyString);
    RefreshWindow(m_viewType, SearchText(), false);
}

void frmMain::OnButtonCreateFolderAlbumClick(wxCommandEvent& event)
{
    OnMenuitemCreateThumbnailClick(event);
}

void frmMain::OnButtonCreateThumbnailClick(wxCommandEvent&)
{
    if (m_runActive)
        return;
    RunScope scope(*this);
    SetStatus(wxString::Format(_("Checking... %d"), 0));
    // Busy first: the clean-up of a large catalogue yields to the event loop.
    EnterRun();
    m_stopRequested = false;
    Pacer pacer;
    ThumbJobs::DeleteErasedRows(*m_db, wxString(), m_settings->Model().GetManageImage(), [&] {
        pacer.Yield();
        return !m_stopRequested;
    });
    if (m_stopRequested)
    {
        EndRun(_("Cancel"));
        return;
    }
    m_snapshotMethod = 0;
    UpdateCheck(wxString());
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
    RunScope scope(*this);
    EnterRun();
    UpdateCheck(wxString());
    if (!event.GetString().empty())
        AddTabBrowserPage(event.GetString());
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

// ---- Job queue --------------------------------------------------------------------

void frmMain::CreateThumbStart(const wxString& folder)
{
    RunScope scope(*this);
    m_jobCounter = 0;
    m_jobs.clear();
    m_jobIndex = 0;
    if (m_stopRequested)
    {
        EndRun(_("Cancel"));
        return;
    }

    const WatchList watch = m_watchFolders;
    ThumbJobs::BuildJobList(*m_db, watch, folder, JobSortKey(m_sortKey), m_settings->Model().GetManageImage(), m_jobs,
                            [this](size_t i, size_t n) {
                                ShowProgress(wxString::Format(_("Checking... %d/%d"), static_cast<int>(i),
                                                              static_cast<int>(n)));
                            });
    if (!watch.empty())
        ShowProgress(_("Wait a moment ..."));

    m_jobIndex = 0;
    m_sliceStart = wxGetLocalTimeMillis();
    if (m_jobs.empty())
    {
        // Nothing to do is a finished run too; no progress text is left behind.
        const wxString note = MissingToolNote();
        EndRun(note.empty() ? _("Completed") : _("Completed") + " - " + note);
        return;
    }
    CreateThumb();
}

void frmMain::CreateThumb()
{
    RunScope scope(*this);
    ++m_jobCounter;
    if (m_stopRequested)
    {
        EndRun(wxEmptyString);
        return;
    }
    if (m_jobIndex >= m_jobs.size())
    {
        EndRun(_("Completed"));
        return;
    }

    MovieRec& job = m_jobs[m_jobIndex];
    if (!ThumbJobs::IsThumbId(job.MOVIE_NAME))
    {
        // A row without an id (a file too short to sample, or one probed
        // without ffmpeg, to be probed again): nothing can be named after it.
        // The tools it will need are named at the end all the same.
        if (job.MOVIE_NAME == DbAccessor::kIncompleteId)
            NoteMissingTools(ThumbJobs::WholeSeconds(job.MOVIE_LENGTH), job.MOVIE_PATH);
        ++m_jobIndex;
        if (m_jobIndex >= m_jobs.size())
        {
            FinishRun(ParentFolder(job.MOVIE_PATH));
            return;
        }
        NextJob();
        return;
    }
    const DataRecordParser::Style& style = DataRecordParser::m_style_movie;
    const wxString size = wxString::Format("%dx%d", style.width, style.height);
    const unsigned count = static_cast<unsigned>(style.count > 0 ? style.count : 0);
    const long duration = ThumbJobs::WholeSeconds(job.MOVIE_LENGTH);

    job.jobStyleFolder = AddSep(m_settings->Model().GetThumbDir()) + size + wxString::Format("x%u", count);
    job.jobThumbCount = static_cast<int>(count);

    if (ThumbJobs::LastThumbExists(job.jobStyleFolder, job.MOVIE_NAME, job.jobThumbCount))
    {
        wxProcessEvent done(wxID_ANY, 0, 0);
        OnProcessTerm(done);
        return;
    }

    // Without the tool the snapper needs, it would only leave placeholders
    // that stay after the tool is installed: skip the job and say why.
    const wxString missing = NoteMissingTools(duration, job.MOVIE_PATH);
    if (!missing.empty())
    {
        FinishJob(false, wxString::Format(_("%s was not found: thumbnails cannot be made."), missing));
        return;
    }

    if (!EnterCreateThumbProcess(job.MOVIE_PATH, job.MOVIE_NAME, size, static_cast<double>(duration), count))
    {
        // The next job would fail the same way: the run ends here.
        m_jobs.clear();
        m_jobIndex = 0;
        LeaveRun();
    }
}

wxString frmMain::NoteMissingTools(long duration, const wxString& moviePath)
{
    wxString missing;
    for (const wxString& tool : ThumbJobs::ToolsNeeded(m_snapshotMethod, duration, moviePath))
    {
        if (!ThumbJobs::FindSnapperTool(m_programDir, tool).empty())
            continue;
        missing += missing.empty() ? tool : ", " + tool;
        if (m_missingTools.Find(tool) == wxNOT_FOUND)
            m_missingTools += m_missingTools.empty() ? tool : ", " + tool;
    }
    return missing;
}

bool frmMain::WriteInfoFile(const wxString& outputFolder, const wxString& moviePath)
{
    return ThumbJobs::WriteInfoFile(TempDir(), outputFolder, moviePath);
}

bool frmMain::EnterCreateThumbProcess(const wxString& moviePath, const wxString& id, const wxString& size,
                                      double duration, unsigned count)
{
    long width = 0, height = 0;
    size.BeforeFirst('x').ToLong(&width);
    size.AfterFirst('x').ToLong(&height);

    ThumbJobs::SnapperJob job;
    job.programDir = m_programDir;
    job.method = m_snapshotMethod;
    job.duration = duration < 0 ? -1 : static_cast<long>(duration);
    job.count = static_cast<int>(count);
    job.width = static_cast<int>(width);
    job.height = static_cast<int>(height);
    job.styleFolder = ThumbJobs::StyleFolderOf(m_settings->Model().GetThumbDir(), job.width, job.height, job.count);
    job.id = id;
    job.moviePath = moviePath;

    {
        wxLogNull quiet; // a folder that cannot be made shows as a failed job
        if (!wxDirExists(job.styleFolder))
            wxFileName::Mkdir(job.styleFolder, 0777, 0);
        if (!wxDirExists(TempDir()))
            wxFileName::Mkdir(TempDir(), 0777, wxPATH_MKDIR_FULL);
    }

    const wxString command = ThumbJobs::SnapperCommandLine(job);
    WriteInfoFile(job.styleFolder, moviePath);
    ThumbJobs::WriteCommandLog(TempDir(), command);

    const long pid = GetThumbProcesses().Start(ThumbJobs::SnapperArgv(job));
    if (pid > 0)
    {
        m_snapperPid = pid;
        const wxString title =
            wxString::Format(_("Checking... %d/%d"), m_jobCounter, static_cast<int>(m_jobs.size()));
        SetTitle(title);
        SetStatus(wxString::Format(_("Create a %s's thumbnail image."), moviePath) + " (" + title + ")");
        return true;
    }

    const wxString message = wxString::Format(_("Execution of '%s' failed."), command);
    SetStatus(message);
    ShowMessageBox(message, _("Error"), wxOK | wxICON_ERROR, this);
    return false;
}

void frmMain::OnProcessTerm(wxProcessEvent& event)
{
    // Only the end of the snapper we wait for, or a job that needed none (pid 0).
    const long pid = event.GetPid();
    if (pid != 0)
    {
        if (pid != m_snapperPid)
        {
            event.Skip();
            return;
        }
        m_snapperPid = 0;
        m_sliceStart = wxGetLocalTimeMillis();
    }
    if (!m_runActive)
        return;
    RunScope scope(*this);
    if (m_stopRequested)
    {
        EndRun(wxEmptyString);
        return;
    }
    FinishJob(true, wxString());
}

void frmMain::FinishJob(bool placeholders, const wxString& failureNote)
{
    if (m_jobIndex >= m_jobs.size())
    {
        EndRun(wxEmptyString);
        return;
    }
    const MovieRec job = m_jobs[m_jobIndex];
    if (!ThumbJobs::LastThumbExists(job.jobStyleFolder, job.MOVIE_NAME, job.jobThumbCount))
    {
        wxString message = wxString::Format(_("%s's thumbnail image create failed."), job.MOVIE_PATH);
        if (placeholders)
            ThumbJobs::FillMissingThumbs(job.jobStyleFolder, job.MOVIE_NAME, job.jobThumbCount,
                                         FilePath::Combine(m_programDir, "error.jpg"));
        if (!failureNote.empty())
            message += " " + failureNote;
        SetStatus(message);
    }
    ++m_jobIndex;

    const wxString folder = ParentFolder(job.MOVIE_PATH);
    const long now = static_cast<long>(wxDateTime::GetTimeNow());
    if (now - m_lastRefresh > kRefreshSeconds)
    {
        RefreshGrid(folder);
        m_lastRefresh = now;
    }
    if (!m_runActive)
        return; // ended meanwhile
    if (m_stopRequested)
    {
        EndRun(wxEmptyString);
        return;
    }

    if (m_jobIndex >= m_jobs.size())
    {
        FinishRun(folder);
        return;
    }
    NextJob();
}

void frmMain::FinishRun(const wxString& folder)
{
    const wxString note = MissingToolNote();
    SetStatus(note.empty() ? _("Completed") : _("Completed") + " - " + note);
    RefreshGrid(folder);
    // Movies registered by this scan get their rows too, not just their thumbnails.
    if (m_scanInserted)
        RefreshWindow(m_viewType, SearchText(), false);
    if (m_runActive)
        LeaveRun();
}

void frmMain::NextJob()
{
    // Posted, not called: the window repaints and takes input between jobs.
    // Posted events that post more run back to back, so after a while of
    // quick jobs a timer hands the event loop a full turn first.
    if (wxGetLocalTimeMillis() - m_sliceStart < kYieldEveryMs)
    {
        wxQueueEvent(this, new wxCommandEvent(wxEVT_MENU, ID_CREATE_THUMB));
        return;
    }
    if (!m_jobTimer)
        m_jobTimer = std::make_unique<wxTimer>(this, kJobTimerId);
    m_jobTimer->StartOnce(1);
}

void frmMain::OnJobTimer()
{
    m_sliceStart = wxGetLocalTimeMillis();
    if (m_runActive)
        wxQueueEvent(this, new wxCommandEvent(wxEVT_MENU, ID_CREATE_THUMB));
}

void frmMain::OnCreateThumb(wxCommandEvent&)
{
    if (!m_runActive || m_snapperPid != 0)
        return; // a stale request
    CreateThumb();
}

void frmMain::OnButtonStopClick(wxCommandEvent&)
{
    m_jobIndex = m_jobs.size();
    m_stopRequested = true;
    if (m_snapperPid != 0 && m_thumbProcesses)
        m_thumbProcesses->Kill(m_snapperPid); // its end still arrives and ends the run
}

void frmMain::OnIdle(wxIdleEvent& event)
{
    if (m_thumbProcesses && m_thumbProcesses->DrainAll())
        event.RequestMore();
    event.Skip();
}

void frmMain::OnTimer(wxTimerEvent& event)
{
    if (m_jobTimer && &event.GetTimer() == m_jobTimer.get())
    {
        OnJobTimer();
        return;
    }
    wxWakeUpIdle();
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
    RunScope scope(*this);
    EnterRun();
    DeleteThumb(path);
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
