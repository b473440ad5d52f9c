#include "LibraryEngine.h"

#include "CreateID128.h"
#include "CreateThumbProcess.h"
#include "DbAccessor.h"
#include "Exec.h"
#include "FilePath.h"
#include "ProgramData.h"
#include "Signals.h"
#include "StripShare.h"
#include "ThumbSet.h"
#include "ThumbJobs.h"
#include "VideoInfoProcess.h"

#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/process.h>
#include <wx/thread.h>
#include <wx/time.h>
#include <wx/utils.h>

#include <wx/dir.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <unistd.h>

namespace
{
// Work between two turns of the event loop, in ms.
constexpr long kSliceMs = 15;
// How far the probes may run ahead of the rows written in list order.
constexpr size_t kLookAhead = 256;
// Files whose rows are looked up together as the first of them is handed out:
// a server answers them in one round trip, where one each made a re-scan of
// an unchanged folder wait on the network per file.
constexpr size_t kLookUpTogether = 64;
// How often running children are drained and their time limits checked (ms).
constexpr int kPollMs = 50;
// The same while only the media worker's requests run (ms).
constexpr int kWorkerPollMs = 250;
// A probe running longer than this is named in the status (ms).
constexpr long kSlowProbeMs = 2000;
// How often a listing in progress shows its count of files (ms).
constexpr long kListingCountEveryMs = 100;
// The snapper reads its hand-off file and its intermediate files here.
const char* const kTempVariable = "THUMBFORGE_TEMP";

wxString ParentFolder(const wxString& path)
{
    return FilePath::AddPathSeparator(wxFileName(path).GetPath());
}

const char* const kRunPrefix = "run-";

// Run folders left by runs whose program is gone (killed, or a crash).
void RemoveStaleRunFolders(const wxString& tempDir)
{
    wxLogNull quiet;
    wxDir dir(tempDir);
    wxString name;
    std::vector<wxString> stale;
    for (bool more = dir.IsOpened() && dir.GetFirst(&name, wxString(kRunPrefix) + "*", wxDIR_DIRS); more;
         more = dir.GetNext(&name))
    {
        long pid = 0;
        if (!name.Mid(strlen(kRunPrefix)).BeforeFirst('-').ToLong(&pid) || pid <= 0)
            continue;
        if (pid == static_cast<long>(getpid()) || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
            stale.push_back(FilePath::Combine(tempDir, name));
    }
    for (const wxString& folder : stale)
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

// A folder of this run's own below tempDir: no two runs, even one killed and
// the next, share a file name.
wxString MakeRunFolder(const wxString& tempDir)
{
    const wxString pattern =
        FilePath::AddPathSeparator(tempDir) + wxString::Format("%s%ld-XXXXXX", kRunPrefix, static_cast<long>(getpid()));
    std::string bytes(pattern.fn_str());
    if (!mkdtemp(&bytes[0]))
        return FilePath::AddPathSeparator(tempDir); // shows as failed jobs, as an unwritable folder always did
    return FilePath::AddPathSeparator(wxString(bytes.c_str(), *wxConvFileName));
}
}

LibraryEngine::LibraryEngine(Catalogue& db)
    : m_db(db), m_probes(std::make_unique<ThumbProcessList>(this)),
      m_snappers(std::make_unique<ThumbProcessList>(this))
{
    Bind(wxEVT_END_PROCESS, &LibraryEngine::OnChildEnd, this);
    m_stepTimer.SetOwner(this);
    m_pollTimer.SetOwner(this);
    m_idleTimer.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent& e) {
        if (&e.GetTimer() == &m_pollTimer)
            OnPoll(e);
        else if (&e.GetTimer() == &m_idleTimer)
            m_keptRoad.reset();
        else
            Step();
    });
}

LibraryEngine::~LibraryEngine()
{
    // Its threads hand answers to this handler: they go first.
    m_road.reset();
    m_keptRoad.reset();
    m_idleTimer.Stop();
    m_listStop = true;
    if (m_lister.joinable())
        m_lister.join();
    m_stepTimer.Stop();
    m_pollTimer.Stop();
    m_probes->KillAll();
    m_snappers->KillAll();
    m_probes->SetEndHandler(nullptr);
    m_snappers->SetEndHandler(nullptr);
}

int LibraryEngine::DefaultJobs()
{
    const int cores = wxThread::GetCPUCount();
    return std::max(1, std::min(cores, 8));
}

wxString LibraryEngine::SlotFolder(const wxString& tempDir, int slot)
{
    const wxString temp = FilePath::AddPathSeparator(tempDir);
    return slot <= 0 ? temp : temp + wxString::Format("job%d", slot) + FilePath::Separator();
}

std::vector<long> LibraryEngine::RunningPids() const
{
    std::vector<long> pids;
    for (const auto& p : m_runningProbes)
        pids.push_back(p.first);
    for (const auto& p : m_runningSnappers)
        pids.push_back(p.first);
    if (m_road)
        for (long pid : m_road->Pids())
            pids.push_back(pid);
    return pids;
}

std::vector<long> LibraryEngine::KeptWorkerPids() const
{
    return m_keptRoad ? m_keptRoad->Pids() : std::vector<long>();
}

void LibraryEngine::PrepareWorkers(const wxString& programDir, int jobs)
{
    if (IsRunning())
        return;
    const wxString program = WorkerRoad::Program(programDir);
    if (program.empty())
        return;
    KeepRoadFor(program, std::max(1, std::min(jobs, 8)));
    m_keptRoad->Warm();
    m_idleTimer.StartOnce(m_workerIdleMs);
}

void LibraryEngine::KeepRoadFor(const wxString& program, int jobs)
{
    if (!m_keptRoad || !m_keptRoad->Serves(program, jobs))
        m_keptRoad = std::make_unique<WorkerRoad>(*this, program, jobs, [this] { OnWorkerAnswers(); });
}

long LibraryEngine::AnySnapperPid() const
{
    return m_runningSnappers.empty() ? 0 : m_runningSnappers.begin()->first;
}

bool LibraryEngine::Start(const LibraryRunRequest& request, LibraryRunCallbacks callbacks)
{
    if (IsRunning())
        return false;
    m_req = request;
    m_req.jobs = std::max(1, std::min(m_req.jobs, 8));
    m_cb = std::move(callbacks);
    m_sum = LibraryRunSummary();
    m_stop = false;
    m_ffmpegMissing = false;
    m_missingTools.clear();
    m_lastProgress.clear();
    m_files.clear();
    m_items.clear();
    m_jobs.clear();
    m_busyIds.clear();
    m_slotBusy.assign(static_cast<size_t>(m_req.jobs), false);
    m_cleaned = false;
    m_scope.clear();
    for (const WatchRec& w : m_req.watchFolders)
        if (m_req.folders.empty() ||
            std::find(m_req.folders.begin(), m_req.folders.end(), w.DIR) != m_req.folders.end())
            m_scope.push_back(w);
    // The folders are listed on their own thread while the rest is made
    // ready here. Rows of vanished files go after the scan, so that a moved
    // or renamed file found by it can take over its old row first.
    StartListing();
    m_ffmpeg = VideoInfoProcess::FindFfmpeg(m_req.programDir);
    {
        wxLogNull quiet; // a folder that cannot be made shows as failed jobs
        if (!wxDirExists(m_req.tempDir))
            wxFileName::Mkdir(m_req.tempDir, 0700, wxPATH_MKDIR_FULL);
    }
    RemoveStaleRunFolders(m_req.tempDir);
    m_runTemp = MakeRunFolder(m_req.tempDir);
    m_tally = WriteTally();
    // Taken before anything moves: the same rule holds for adoption and removal.
    m_offlineFolders = OfflineFolders();
    m_styleFolder = ThumbJobs::StyleFolderOf(m_req.thumbRoot, m_req.width, m_req.height, m_req.count);
    m_stripNotes.clear();
    m_styleFolderMade = false;
    m_road.reset();
    if (m_req.useWorker)
    {
        const wxString program = WorkerRoad::Program(m_req.programDir);
        if (!program.empty())
        {
            m_idleTimer.Stop();
            KeepRoadFor(program, m_req.jobs);
            m_road = std::move(m_keptRoad);
            m_road->Resume();
        }
    }
    // A listing over by now (a few local folders) hands its first files out
    // in this same turn: the window's redraw after the press would otherwise
    // come first. The rest follows in a step, as after a longer listing.
    if (m_listingWaitMs > 0 && ListedWithin(m_listingWaitMs))
    {
        m_lister.join();
        TakeListing();
        const wxLongLong until = wxGetLocalTimeMillis() + kSliceMs;
        while (RoomToHandOut() && wxGetLocalTimeMillis() <= until)
            Dispatch(m_dispatch++);
        Schedule();
    }
    return true;
}

std::vector<wxString> LibraryEngine::OfflineFolders() const
{
    std::vector<wxString> offline;
    for (const wxString& dir : m_db.GetOfflineWatchFolders())
    {
        // A folder that the watcher saw being emptied was emptied by hand: an
        // unplugged drive takes its files away without telling each one.
        const bool emptiedByHand =
            wxFileName::DirExists(dir) &&
            std::any_of(m_req.removedPaths.begin(), m_req.removedPaths.end(), [&](const wxString& gone) {
                return gone.StartsWith(dir) && gone.length() > dir.length();
            });
        if (!emptiedByHand)
            offline.push_back(dir);
    }
    return offline;
}

void LibraryEngine::Stop()
{
    if (!IsRunning())
        return;
    m_stop = true;
    m_listStop = true;
    m_nextJob = m_jobs.size();
    m_probes->KillAll();
    m_snappers->KillAll();
    if (m_road)
        m_road->Stop();
    Schedule();
}

void LibraryEngine::Schedule()
{
    if (!m_stepTimer.IsRunning())
        m_stepTimer.StartOnce(1);
}

void LibraryEngine::Progress(const wxString& text, bool often)
{
    m_lastProgress = text;
    if (m_cb.progress)
        m_cb.progress(text, often);
}

void LibraryEngine::Status(const wxString& text)
{
    if (m_cb.status)
        m_cb.status(text);
}

void LibraryEngine::Title(const wxString& text)
{
    if (m_cb.title)
        m_cb.title(text);
}

void LibraryEngine::Step()
{
    if (m_stepping)
    {
        Schedule();
        return;
    }
    struct Stepping
    {
        bool& flag;
        explicit Stepping(bool& f) : flag(f) { flag = true; }
        ~Stepping() { flag = false; }
    } stepping(m_stepping);
    switch (m_phase)
    {
    case Phase::Idle:
    case Phase::Listing:
        return;
    case Phase::Cleaning:
        StepCleaning();
        return;
    case Phase::Probing:
        StepProbing();
        return;
    case Phase::Jobs:
        StepJobs();
        return;
    }
}

// ---- Rows of vanished files ------------------------------------------------

void LibraryEngine::StepCleaning()
{
    if (m_stop)
    {
        m_sum.cancelledBeforeJobs = true;
        Finish();
        return;
    }
    const wxLongLong until = wxGetLocalTimeMillis() + kSliceMs;
    while (m_cleanIndex < m_cleanRows.size())
    {
        const wxString& path = m_cleanRows[m_cleanIndex++].MOVIE_PATH;
        // Overlapping watch folders list a row twice: it goes once.
        if (DbAccessor::HasVanished(path, m_offlineFolders) && m_db.ExistsMoviePath(path) &&
            m_db.DeleteMovieRec(path) == 0)
            ++m_sum.removed;
        if (wxGetLocalTimeMillis() > until)
        {
            Schedule();
            return;
        }
    }
    m_cleanRows.clear();
    m_cleaned = true;
    BeginJobs();
}

bool LibraryEngine::ChangedOnDisk(const wxString& path, const MovieRec& known)
{
    MovieRec now;
    if (!VideoInfoProcess::ReadFileFacts(path, now))
        return false; // unreadable now: the row stays as it is
    if (now.MOVIE_SIZE != known.MOVIE_SIZE)
        return true;
    // A new time alone (a touch, a clock moved) is no new content: the id says.
    return now.LAST_DATE != known.LAST_DATE && CreateID128::CreateID(path) != known.MOVIE_NAME;
}

wxString LibraryEngine::PlaceholderImage() const
{
    // A build keeps it in the program folder; an installed program under share/.
    const wxString beside = FilePath::Combine(m_req.programDir, "error.jpg");
    return wxFileName::FileExists(beside) ? beside : ProgramData::File("error.jpg");
}

// ---- Listing ----------------------------------------------------------------

void LibraryEngine::StartListing()
{
    m_phase = Phase::Listing;
    m_listStop = false;
    {
        std::lock_guard<std::mutex> lock(m_listedMutex);
        m_listed = false;
    }
    const unsigned listing = ++m_listing;
    const WatchList watch = m_scope;
    // File systems can be slow: the listing runs beside the event loop, on
    // a thread that leaves every signal to the main one.
    const SignalsBlocked blocked;
    m_lister = std::thread([this, watch, listing] {
        const ThumbJobs::KeepGoing keepGoing = [this] { return !m_listStop; };
        wxArrayString files;
        // A count shows only on a listing slow enough to be watched: each one
        // retitles the window, and a quick listing's would hold up its files.
        wxLongLong shown = wxGetLocalTimeMillis();
        for (const WatchRec& w : watch)
        {
            if (m_listStop)
                break;
            if (wxDirExists(w.DIR))
                ThumbJobs::ListWatchFolderFiles(w.DIR, w.SUB == "1", files, keepGoing);
            const wxLongLong now = wxGetLocalTimeMillis();
            if (now - shown < kListingCountEveryMs)
                continue;
            shown = now;
            const int n = static_cast<int>(files.size());
            CallAfter([this, n] { Progress(wxString::Format(_("Checking... %d"), n)); });
        }
        m_files = files;
        {
            std::lock_guard<std::mutex> lock(m_listedMutex);
            m_listed = true;
        }
        m_listedCv.notify_all();
        // Taken already, when it ended within the start (and its run may be
        // over and another listing on by now).
        CallAfter([this, listing] {
            if (listing == m_listing)
                OnListed();
        });
    });
}

bool LibraryEngine::ListedWithin(long ms)
{
    std::unique_lock<std::mutex> lock(m_listedMutex);
    return m_listedCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_listed; });
}

void LibraryEngine::OnListed()
{
    if (m_lister.joinable())
        m_lister.join();
    if (m_phase != Phase::Listing)
        return;
    if (m_stop)
    {
        m_sum.cancelledBeforeJobs = true;
        Finish();
        return;
    }
    TakeListing();
    // The workers wait for their first files: handed out now, not a timer's
    // tick later.
    Step();
}

void LibraryEngine::TakeListing()
{
    m_items.assign(m_files.size(), FileItem());
    m_dispatch = 0;
    m_commit = 0;
    m_phase = Phase::Probing;
}

void LibraryEngine::LookUpRows(size_t from)
{
    const size_t to = std::min(m_items.size(), from + kLookUpTogether);
    const std::vector<wxString> paths(m_files.begin() + from, m_files.begin() + to);
    std::vector<std::optional<MovieRec>> rows = m_db.GetMoviesByPaths(paths, false);
    for (size_t k = 0; k < rows.size(); ++k)
    {
        FileItem& item = m_items[from + k];
        item.lookedUp = true;
        item.catalogued = rows[k].has_value();
        if (item.catalogued)
            item.known = std::move(*rows[k]);
    }
}

bool LibraryEngine::RoomToHandOut() const
{
    return m_dispatch < m_items.size() && RunningProbes() < InFlight() && m_dispatch - m_commit < kLookAhead;
}

// ---- Probing ----------------------------------------------------------------

bool LibraryEngine::GaveUpWriting() const
{
    // Another program holding the write lock would cost a wait per file, a
    // server gone a try per file: after the first such failure the rest of
    // the scan only counts, and ends in one message.
    const Catalogue::Failure first = m_tally.FirstFailure();
    return first == Catalogue::Failure::Busy || first == Catalogue::Failure::Unreachable;
}

void LibraryEngine::Dispatch(size_t i)
{
    FileItem& item = m_items[i];
    const wxString& path = m_files[i];
    if (GaveUpWriting())
    {
        // Nothing is probed or cut for a row that is not written.
        const int type = m_req.mediaType ? m_req.mediaType(path) : 0;
        item.state = ThumbJobs::IsManagedMedia(type, m_req.manageImage) ? FileState::Ready : FileState::SkipSilent;
        return;
    }
    if (!item.lookedUp)
        LookUpRows(i);
    if (item.catalogued && item.known.MOVIE_NAME != DbAccessor::kIncompleteId)
    {
        if (!ChangedOnDisk(path, item.known))
        {
            item.state = FileState::SkipValid;
            return;
        }
        item.replaced = true;
    }
    const int type = m_req.mediaType ? m_req.mediaType(path) : 0;
    if (!ThumbJobs::IsManagedMedia(type, m_req.manageImage))
    {
        item.state = FileState::SkipSilent;
        return;
    }
    // A file we cannot read gets no row: its id would be empty and its
    // thumbnails could never be named.
    if (!wxFileName::IsFileReadable(path) || !VideoInfoProcess::ReadFileFacts(path, item.rec))
    {
        item.state = FileState::Unusable;
        return;
    }
    if (!ProbeWithWorker(i))
        StartProbe(i);
}

void LibraryEngine::StartProbe(size_t i)
{
    FileItem& item = m_items[i];
    const wxString& path = m_files[i];
    long pid = 0;
    if (!m_ffmpeg.empty())
        pid = m_probes->Start(VideoInfoProcess::ProbeArgv(m_ffmpeg, path), nullptr, nullptr, true);
    if (pid <= 0)
    {
        // Without ffmpeg the length and streams stay unknown.
        VideoInfoProcess::ApplyReport(wxString(), item.rec);
        item.ffmpegMissing = true;
        item.state = FileState::Ready;
        return;
    }
    item.state = FileState::Running;
    RunningChild child;
    child.index = i;
    child.started = wxGetLocalTimeMillis();
    m_runningProbes[pid] = child;
    UpdatePollTimer();
}

void LibraryEngine::Commit(size_t i)
{
    if (m_cb.advanced)
        m_cb.advanced(true, i + 1, m_items.size());
    FileItem& item = m_items[i];
    const wxString& path = m_files[i];
    const int n = static_cast<int>(m_files.size());
    const wxString done = wxString::Format(_("Checking... %d/%d"), static_cast<int>(i + 1), n);
    if (item.state == FileState::SkipSilent)
        return;
    ++m_sum.seen;
    // The same path listed twice (overlapping watch folders) was written by
    // its first entry meanwhile: as one at a time, it is done. The row is
    // looked up once; nothing below writes before it is used.
    MovieRec row;
    const bool exists =
        item.state != FileState::SkipValid && !GaveUpWriting() && m_db.GetMovieByPath(path, row, false);
    if (item.state == FileState::SkipValid || (!item.replaced && exists && row.MOVIE_NAME != DbAccessor::kIncompleteId))
    {
        Progress(done, true);
        return;
    }
    MovieRec rec = item.rec;
    bool usable = item.state == FileState::Ready;
    if (usable)
    {
        // The worker's road read the id when it sent the file (its strip is
        // named after it); a file gone since gets no row.
        rec.MOVIE_NAME = item.id.empty() || !wxFileName::FileExists(path) ? CreateID128::CreateID(path) : item.id;
        usable = !rec.MOVIE_NAME.empty();
    }
    if (!usable)
    {
        ++m_sum.failed;
        if (item.timedOut)
            m_sum.skipped.push_back(path);
        wxString text = wxString::Format(_("Cannot get media information. %s\n"), path);
        Status(text.Trim(true)); // one status line
        return;
    }
    rec.MOVIE_PATH = path;
    m_ffmpegMissing = m_ffmpegMissing || item.ffmpegMissing;
    // Without ffmpeg the row is kept as incomplete, so the scan after ffmpeg
    // is back reads it again.
    if (item.ffmpegMissing)
        rec.MOVIE_NAME = DbAccessor::kIncompleteId;
    if (GaveUpWriting())
    {
        m_tally.Note(m_tally.FirstCode());
        Progress(m_lastProgress, true);
        return;
    }
    if (m_writesWanted && !m_writesOpen)
    {
        m_db.BeginWrites();
        m_writesOpen = true;
    }
    if (!exists && !item.ffmpegMissing)
    {
        // A vanished row with this content and size is this file, moved or
        // renamed: it keeps its score, comments, plays and thumbnails.
        const DbAccessor::Adoption adoption =
            m_db.AdoptVanishedRow(path, rec.MOVIE_NAME, rec.MOVIE_SIZE, &m_offlineFolders);
        if (adoption.adopted)
        {
            ++m_sum.updated;
            ++m_sum.moved;
            Progress(done, true);
            return;
        }
        if (m_tally.Note(adoption.rc))
        {
            Progress(m_lastProgress, true);
            return;
        }
    }
    if (item.replaced)
        rec.REGIST_DATE = item.known.REGIST_DATE; // catalogued then, replaced now
    const int rc = exists ? m_db.UpdateMovieRec(rec) : m_db.InsertIntoMovieRec(rec);
    m_tally.Note(rc);
    // The strip of the content that was there goes, unless another row shows
    // it or the worker has just cut the new content's under the same id.
    const auto noted = m_stripNotes.find(rec.MOVIE_NAME);
    const bool cutNow = item.known.MOVIE_NAME == rec.MOVIE_NAME && noted != m_stripNotes.end() &&
                        noted->second == WorkerRoad::Strip::Made;
    if (rc == 0 && item.replaced && !cutNow &&
        m_db.CountMovieName(item.known.MOVIE_NAME) == (item.known.MOVIE_NAME == rec.MOVIE_NAME ? 1 : 0))
        m_db.DeleteThumbFile(item.known.MOVIE_NAME, m_req.thumbRoot, m_req.width, m_req.height, m_req.count);
    if (rc == 0 || rc == 19)
    {
        if (rc == 0)
        {
            if (exists)
                ++m_sum.updated;
            else
                ++m_sum.added;
        }
        m_sum.inserted = m_sum.inserted || (rc == 0 && !exists);
        Progress(done, true);
    }
    else
    {
        Progress(m_lastProgress, true);
    }
}

void LibraryEngine::StepProbing()
{
    if (m_stop)
    {
        if (RunningProbes() > 0)
            return; // their ends come
        m_sum.cancelledBeforeJobs = true;
        Finish();
        return;
    }
    // The rows of one turn are written together, begun at its first write
    // (a turn that writes nothing takes no lock) and kept before the turn
    // ends; rows lost with a failed end are counted as not stored.
    const int added = m_sum.added, updated = m_sum.updated, moved = m_sum.moved;
    m_writesWanted = true;
    const bool written = ProbeAndWrite();
    m_writesWanted = false;
    if (m_writesOpen)
    {
        m_writesOpen = false;
        const int rc = m_db.EndWrites();
        if (rc != Catalogue::kOk)
        {
            const int lost = (m_sum.added - added) + (m_sum.updated - updated);
            m_sum.added = added;
            m_sum.updated = updated;
            m_sum.moved = moved;
            for (int i = 0; i < std::max(lost, 1); ++i)
                m_tally.Note(rc);
        }
    }
    if (!written)
        return;
    m_items.clear();
    Status(wxEmptyString);
    BeginJobs();
}

// One turn of probing: files handed out and rows written. True once every
// file is written; false when the turn gave way (it is scheduled again) or
// waits for probes.
bool LibraryEngine::ProbeAndWrite()
{
    const wxLongLong until = wxGetLocalTimeMillis() + kSliceMs;
    const size_t n = m_items.size();
    while (true)
    {
        bool moved = false;
        // The workers are given their next files first: they read them while
        // the files they read before are written here.
        while (RoomToHandOut())
        {
            Dispatch(m_dispatch++);
            moved = true;
            if (wxGetLocalTimeMillis() > until)
            {
                Schedule();
                return false;
            }
        }
        while (m_commit < n && m_items[m_commit].state != FileState::Running &&
               m_items[m_commit].state != FileState::Waiting)
        {
            const FileState state = m_items[m_commit].state;
            Commit(m_commit++);
            moved = true;
            if (m_stop || wxGetLocalTimeMillis() > until)
            {
                Schedule();
                return false;
            }
            // After a probed file, what its texts set off (a Stop, a close)
            // comes first. Not CallAfter: the toolkit empties one handler's
            // queue before it turns to the next, the window's included.
            if ((state == FileState::Ready || state == FileState::Unusable) && EventsWaiting())
            {
                Schedule();
                return false;
            }
        }
        if (m_commit >= n)
            return true;
        if (!moved)
            return false; // waiting for a probe to end
    }
}

// ---- Thumbnail jobs ---------------------------------------------------------

void LibraryEngine::BeginJobs()
{
    if (m_stop)
    {
        m_sum.cancelledBeforeJobs = true;
        Finish();
        return;
    }
    if (m_req.removeVanished && !m_cleaned)
    {
        m_phase = Phase::Cleaning;
        m_cleanRows.clear();
        if (m_req.folders.empty())
            m_db.SelectFromMovie(m_cleanRows, wxString(), wxString(), -1, false, m_req.manageImage);
        else
            for (const WatchRec& w : m_scope)
                m_db.SelectFromMovie(m_cleanRows, w.DIR, wxString(), -1, w.SUB == "1", m_req.manageImage);
        m_cleanIndex = 0;
        // In this same turn: the end of a run waits for nothing else.
        StepCleaning();
        return;
    }
    // Rows of vanished files are gone by now, so what the driver shows is final.
    if (m_cb.scanEnded)
        m_cb.scanEnded(false);
    if (m_stop)
    {
        m_sum.cancelledBeforeJobs = true;
        Finish();
        return;
    }
    m_phase = Phase::Jobs;
    m_jobs.clear();
    // Keys from the duplicate finder on narrow the listing; the job list must hold every movie.
    const int key = m_req.sortKey >= 10 ? -1 : m_req.sortKey;
    ThumbJobs::BuildJobList(m_db, m_scope, wxString(), key, m_req.manageImage, m_jobs,
                            [this](size_t i, size_t n) {
                                Progress(wxString::Format(_("Checking... %d/%d"), static_cast<int>(i),
                                                          static_cast<int>(n)));
                            });
    if (!m_scope.empty())
        Progress(_("Wait a moment ..."));
    m_nextJob = 0;
    m_jobsDone = 0;
    m_styleFolder = ThumbJobs::StyleFolderOf(m_req.thumbRoot, m_req.width, m_req.height, m_req.count);
    StepJobs();
}

wxString LibraryEngine::NoteMissingTools(long duration, const wxString& moviePath)
{
    wxString missing;
    for (const wxString& tool : ThumbJobs::ToolsNeeded(m_req.method, duration, moviePath))
    {
        if (!ThumbJobs::FindSnapperTool(m_req.programDir, tool).empty())
            continue;
        missing += missing.empty() ? tool : ", " + tool;
        if (m_missingTools.Find(tool) == wxNOT_FOUND)
            m_missingTools += m_missingTools.empty() ? tool : ", " + tool;
    }
    return missing;
}

bool LibraryEngine::StartSnapper(size_t index)
{
    const MovieRec& job = m_jobs[index];
    int slot = 0;
    while (slot < static_cast<int>(m_slotBusy.size()) && m_slotBusy[static_cast<size_t>(slot)])
        ++slot;
    ThumbJobs::SnapperJob s;
    s.programDir = m_req.programDir;
    s.method = m_req.method;
    s.duration = ThumbJobs::WholeSeconds(job.MOVIE_LENGTH);
    s.count = job.jobThumbCount;
    s.width = m_req.width;
    s.height = m_req.height;
    s.styleFolder = job.jobStyleFolder;
    s.id = job.MOVIE_NAME;
    s.moviePath = job.MOVIE_PATH;

    // Every job at once has its own hand-off file and intermediate files.
    const wxString temp = SlotFolder(m_runTemp, slot);
    {
        wxLogNull quiet; // a folder that cannot be made shows as a failed job
        if (!wxDirExists(s.styleFolder))
            wxFileName::Mkdir(s.styleFolder, 0777, wxPATH_MKDIR_FULL);
        if (!wxDirExists(temp))
            wxFileName::Mkdir(temp, 0777, wxPATH_MKDIR_FULL);
    }
    const wxString command = ThumbJobs::SnapperCommandLine(s);
    {
        // A full disk shows as the job's failure, told once in words at the end.
        wxLogNull quiet;
        ThumbJobs::WriteInfoFile(temp, s.styleFolder, s.moviePath);
        ThumbJobs::WriteCommandLog(m_req.tempDir, command);
    }

    wxExecuteEnv env;
    wxGetEnvMap(&env.env);
    env.env[kTempVariable] = temp;
    const long pid = m_snappers->Start(ThumbJobs::SnapperArgv(s), nullptr, &env, false);
    if (pid <= 0)
    {
        ThumbJobs::RemoveInfoFile(temp);
        const wxString message = wxString::Format(_("Execution of '%s' failed."), command);
        Status(message);
        m_sum.startFailed = true;
        if (m_cb.startFailed)
            m_cb.startFailed(message);
        return false;
    }
    m_slotBusy[static_cast<size_t>(slot)] = true;
    RunningChild child;
    child.index = index;
    child.slot = slot;
    child.started = wxGetLocalTimeMillis();
    m_runningSnappers[pid] = child;
    m_busyIds.insert(job.MOVIE_NAME);
    UpdatePollTimer();
    const wxString title =
        wxString::Format(_("Checking... %d/%d"), static_cast<int>(index + 1), static_cast<int>(m_jobs.size()));
    Title(title);
    Status(wxString::Format(_("Create a %s's thumbnail image."), job.MOVIE_PATH) + " (" + title + ")");
    return true;
}

void LibraryEngine::StepJobs()
{
    const wxLongLong until = wxGetLocalTimeMillis() + kSliceMs;
    while (!m_stop && m_nextJob < m_jobs.size() && RunningJobs() < InFlight())
    {
        MovieRec& job = m_jobs[m_nextJob];
        if (!ThumbJobs::IsThumbId(job.MOVIE_NAME))
        {
            // A row without an id (too short to sample, or probed without
            // ffmpeg, to be probed again): nothing can be named after it.
            // The tools it will need are named at the end all the same.
            // Its length is unknown only for want of ffmpeg: once read, a
            // strip needs the other tool too.
            if (job.MOVIE_NAME == DbAccessor::kIncompleteId)
            {
                NoteMissingTools(-1, job.MOVIE_PATH);
                NoteMissingTools(1, job.MOVIE_PATH);
            }
            ++m_nextJob;
            continue;
        }
        // The same movie twice (two watch folders, or two copies of one
        // file) waits for its first job: then its set is there.
        if (m_busyIds.count(job.MOVIE_NAME))
            break;
        job.jobStyleFolder = m_styleFolder;
        job.jobThumbCount = m_req.count > 0 ? m_req.count : 0;
        m_sum.lastFolder = ParentFolder(job.MOVIE_PATH);
        // What the scan's probe did about this strip, taken once.
        WorkerRoad::Strip note = WorkerRoad::Strip::NotAsked;
        const auto noted = m_stripNotes.find(job.MOVIE_NAME);
        if (noted != m_stripNotes.end())
        {
            note = noted->second;
            m_stripNotes.erase(noted);
        }
        // A strip the worker has just made is whole by its own account (see
        // WorkerRoad::TakeStrip): looking at every file again would cost the
        // end of each run a few system calls per thumbnail.
        if (note == WorkerRoad::Strip::Made ||
            ThumbJobs::LastThumbExists(job.jobStyleFolder, job.MOVIE_NAME, job.jobThumbCount))
        {
            ++m_nextJob;
            if (note == WorkerRoad::Strip::Made)
            {
                ++m_sum.made;
                ShareStrip(job);
            }
            JobDone(job, true, note == WorkerRoad::Strip::Made);
        }
        else if (TakeSharedStrip(job.jobStyleFolder, job.MOVIE_NAME))
        {
            ++m_nextJob;
            JobDone(job, true, false); // there already, for this run: another computer cut it
        }
        else if (note == WorkerRoad::Strip::Failed)
        {
            ++m_nextJob;
            JobFailed(job);
        }
        else if (note != WorkerRoad::Strip::Tools && RoadOpen())
        {
            CutWithWorker(m_nextJob++);
        }
        else
        {
            // Without the tool the snapper needs, it would only leave
            // placeholders that stay after the tool is installed: skip the
            // job and say why.
            const wxString missing = NoteMissingTools(ThumbJobs::WholeSeconds(job.MOVIE_LENGTH), job.MOVIE_PATH);
            if (!missing.empty())
            {
                ++m_nextJob;
                ++m_sum.failed;
                Status(wxString::Format(_("%s's thumbnail image create failed."), job.MOVIE_PATH) + " " +
                       wxString::Format(_("%s was not found: thumbnails cannot be made."), missing));
                JobDone(job, false, false);
            }
            else if (!StartSnapper(m_nextJob))
            {
                // The next job would fail the same way: no more are started.
                m_nextJob = m_jobs.size();
                break;
            }
            else
            {
                ++m_nextJob;
            }
        }
        if (wxGetLocalTimeMillis() > until)
            return Schedule();
    }
    if ((m_stop || m_nextJob >= m_jobs.size()) && RunningJobs() == 0)
    {
        m_sum.cancelled = m_stop;
        Finish();
    }
}

void LibraryEngine::OnChildEnd(wxProcessEvent& event)
{
    const long pid = event.GetPid();
    auto probe = m_runningProbes.find(pid);
    if (probe != m_runningProbes.end())
    {
        const RunningChild child = probe->second;
        m_runningProbes.erase(probe);
        const std::string errors = m_probes->TakeErrors(pid);
        if (m_phase == Phase::Probing && child.index < m_items.size())
        {
            FileItem& item = m_items[child.index];
            if (child.timedOut || m_stop)
            {
                item.state = FileState::Unusable;
                item.timedOut = child.timedOut;
            }
            else
            {
                wxArrayString lines;
                DecodeOutputLines(errors, lines);
                wxString report;
                for (const wxString& l : lines)
                    report += l + "\n";
                VideoInfoProcess::ApplyReport(report, item.rec);
                item.state = FileState::Ready;
            }
        }
        UpdatePollTimer();
        Schedule();
        return;
    }
    auto snapper = m_runningSnappers.find(pid);
    if (snapper == m_runningSnappers.end())
    {
        event.Skip();
        return;
    }
    const RunningChild child = snapper->second;
    m_runningSnappers.erase(snapper);
    // Its job is over: no later run may take its hand-off file for its own.
    ThumbJobs::RemoveInfoFile(SlotFolder(m_runTemp, child.slot));
    if (child.slot >= 0 && child.slot < static_cast<int>(m_slotBusy.size()))
        m_slotBusy[static_cast<size_t>(child.slot)] = false;
    UpdatePollTimer();
    if (child.index < m_jobs.size())
    {
        const MovieRec job = m_jobs[child.index];
        m_busyIds.erase(job.MOVIE_NAME);
        // A stopped job gets no placeholders: it is made on the next run.
        if (!m_stop)
            JobCut(job);
    }
    Schedule();
}

void LibraryEngine::JobFailed(const MovieRec& job)
{
    ++m_sum.failed;
    ThumbJobs::FillMissingThumbs(job.jobStyleFolder, job.MOVIE_NAME, job.jobThumbCount, PlaceholderImage());
    Status(wxString::Format(_("%s's thumbnail image create failed."), job.MOVIE_PATH));
    m_sum.lastFolder = ParentFolder(job.MOVIE_PATH);
    JobDone(job, false, true);
}

size_t LibraryEngine::RunningProbes() const
{
    return m_runningProbes.size() + (m_road ? m_road->Running() : 0);
}

size_t LibraryEngine::InFlight() const
{
    // A worker finds its next files waiting when it is done with one: the
    // engine takes their answers in few turns, and its turns cost the worker
    // nothing. Still `jobs` at work.
    return static_cast<size_t>(m_req.jobs) * (RoadOpen() ? 1 + WorkerRoad::kWaitingPerWorker : 1);
}

bool LibraryEngine::EventsWaiting()
{
    return wxTheApp && wxTheApp->HasPendingEvents();
}

void LibraryEngine::OnWorkerAnswers()
{
    if (m_road && m_road->Deliver() > 0)
        Step(); // the files are written in this same turn
}

size_t LibraryEngine::RunningJobs() const
{
    return m_runningSnappers.size() + (m_road ? m_road->Running() : 0);
}

// ---- The media worker's road --------------------------------------------------

bool LibraryEngine::RoadOpen() const
{
    return m_road && !m_road->Broken();
}

bool LibraryEngine::ProbeWithWorker(size_t i)
{
    if (!RoadOpen())
        return false;
    FileItem& item = m_items[i];
    const wxString& path = m_files[i];
    // A new file needs its strip: the worker cuts it while it has the file
    // open, unless the set of this content is there already. The strip is
    // named after the file's id, read beside the worker.
    WorkerRoad::StripJob strip;
    strip.styleFolder = m_styleFolder;
    strip.count = m_req.count;
    strip.width = m_req.width;
    strip.height = m_req.height;
    bool wanted = m_req.count > 0;
    // Another computer may have cut it: taken from the server first, the
    // worker then finds it here. That needs the id now, on this thread.
    if (wanted && m_db.SharedStrips())
    {
        item.id = CreateID128::CreateID(path);
        strip.id = item.id;
        wanted = ThumbJobs::IsThumbId(item.id);
        if (wanted && !ThumbSetIsPresent(m_styleFolder, item.id, m_req.count))
            TakeSharedStrip(m_styleFolder, item.id);
    }
    if (wanted && !m_styleFolderMade)
    {
        wxLogNull quiet; // a folder that cannot be made shows as a failed job
        m_styleFolderMade = wxDirExists(m_styleFolder) || wxFileName::Mkdir(m_styleFolder, 0777, wxPATH_MKDIR_FULL);
    }
    const bool cut = wanted && m_styleFolderMade;
    item.state = FileState::Running;
    RunningChild child;
    child.index = i;
    child.started = wxGetLocalTimeMillis();
    m_roadProbes[i] = child;
    UpdatePollTimer();
    m_road->Probe(path, m_req.probeLimitMs, cut ? &strip : nullptr, m_req.workerStripLimitMs,
                  [this, i](const WorkerRoad::ProbeAnswer& answer) { OnWorkerProbe(i, answer); });
    return true;
}

void LibraryEngine::OnWorkerProbe(size_t i, const WorkerRoad::ProbeAnswer& answer)
{
    m_roadProbes.erase(i);
    UpdatePollTimer();
    if (m_phase != Phase::Probing || i >= m_items.size())
        return Schedule();
    if (!answer.id.empty()) // else read here already, or no strip was asked
        m_items[i].id = answer.id;
    TakeWorkerProbe(m_items[i], i, answer);
}

void LibraryEngine::TakeWorkerProbe(FileItem& item, size_t i, const WorkerRoad::ProbeAnswer& answer)
{
    if (m_stop || answer.then == WorkerRoad::Then::Stopped)
    {
        item.state = FileState::Unusable;
        return;
    }
    switch (answer.then)
    {
    case WorkerRoad::Then::Row:
        VideoInfoProcess::ApplyReport(answer.report, item.rec);
        item.state = FileState::Ready;
        if (answer.strip == WorkerRoad::Strip::Made || answer.strip == WorkerRoad::Strip::Failed ||
            answer.strip == WorkerRoad::Strip::Tools)
            m_stripNotes[item.id] = answer.strip;
        break;
    case WorkerRoad::Then::Tools:
        StartProbe(i);
        break;
    case WorkerRoad::Then::Unusable:
    case WorkerRoad::Then::Stopped:
        item.state = FileState::Unusable;
        item.timedOut = answer.timedOut;
        break;
    }
}

void LibraryEngine::CutWithWorker(size_t index)
{
    const MovieRec& job = m_jobs[index];
    if (!wxDirExists(job.jobStyleFolder))
    {
        wxLogNull quiet; // a folder that cannot be made shows as a failed job
        wxFileName::Mkdir(job.jobStyleFolder, 0777, wxPATH_MKDIR_FULL);
    }
    WorkerRoad::StripJob strip;
    strip.styleFolder = job.jobStyleFolder;
    strip.id = job.MOVIE_NAME;
    strip.count = job.jobThumbCount;
    strip.width = m_req.width;
    strip.height = m_req.height;
    m_busyIds.insert(job.MOVIE_NAME);
    m_road->Cut(job.MOVIE_PATH, ThumbJobs::WholeSeconds(job.MOVIE_LENGTH), strip, m_req.workerStripLimitMs,
                [this, index](const WorkerRoad::StripAnswer& answer) { OnWorkerStrip(index, answer); });
    const wxString title =
        wxString::Format(_("Checking... %d/%d"), static_cast<int>(index + 1), static_cast<int>(m_jobs.size()));
    Title(title);
    Status(wxString::Format(_("Create a %s's thumbnail image."), job.MOVIE_PATH) + " (" + title + ")");
}

void LibraryEngine::OnWorkerStrip(size_t index, const WorkerRoad::StripAnswer& answer)
{
    if (m_phase != Phase::Jobs || index >= m_jobs.size())
        return Schedule();
    TakeWorkerStrip(index, answer);
}

void LibraryEngine::TakeWorkerStrip(size_t index, const WorkerRoad::StripAnswer& answer)
{
    const MovieRec job = m_jobs[index];
    m_busyIds.erase(job.MOVIE_NAME);
    // A stopped job gets no placeholders: it is made on the next run.
    if (m_stop || answer.strip == WorkerRoad::Strip::Stopped)
        return;
    if (answer.strip == WorkerRoad::Strip::Tools)
    {
        // What the worker cannot read, the snapper tries as before.
        const wxString missing = NoteMissingTools(ThumbJobs::WholeSeconds(job.MOVIE_LENGTH), job.MOVIE_PATH);
        if (!missing.empty())
        {
            ++m_sum.failed;
            Status(wxString::Format(_("%s's thumbnail image create failed."), job.MOVIE_PATH) + " " +
                   wxString::Format(_("%s was not found: thumbnails cannot be made."), missing));
            JobDone(job, false, false);
        }
        else if (!StartSnapper(index))
            m_nextJob = m_jobs.size(); // the next job would fail the same way
        return;
    }
    JobCut(job);
}

void LibraryEngine::JobCut(const MovieRec& job)
{
    if (ThumbJobs::LastThumbExists(job.jobStyleFolder, job.MOVIE_NAME, job.jobThumbCount))
    {
        ++m_sum.made;
        ShareStrip(job);
        m_sum.lastFolder = ParentFolder(job.MOVIE_PATH);
        JobDone(job, true, true);
    }
    else
        JobFailed(job);
}

bool LibraryEngine::TakeSharedStrip(const wxString& styleFolder, const wxString& id)
{
    StripStore* strips = m_db.SharedStrips();
    return strips && m_req.count > 0 && StripShare::Take(*strips, styleFolder, id, m_req.count);
}

void LibraryEngine::ShareStrip(const MovieRec& job)
{
    if (StripStore* strips = m_db.SharedStrips())
        StripShare::Give(*strips, job.jobStyleFolder, job.MOVIE_NAME, job.jobThumbCount);
}

void LibraryEngine::JobDone(const MovieRec& job, bool made, bool ran)
{
    ++m_jobsDone;
    if (m_cb.jobEnded)
        m_cb.jobEnded(job, made, ran);
    if (m_cb.advanced)
        m_cb.advanced(false, m_jobsDone, m_jobs.size());
}

void LibraryEngine::UpdatePollTimer()
{
    const bool children = !m_runningProbes.empty() || !m_runningSnappers.empty();
    const bool running = children || !m_roadProbes.empty();
    // Children are drained and timed here; the worker's requests keep their
    // own time and are only looked at for naming a slow file, and each tick
    // costs a window a turn of its loop.
    const int every = children ? kPollMs : kWorkerPollMs;
    if (running && (!m_pollTimer.IsRunning() || m_pollTimer.GetInterval() != every))
        m_pollTimer.Start(every);
    else if (!running && m_pollTimer.IsRunning())
        m_pollTimer.Stop();
}

void LibraryEngine::OnPoll(wxTimerEvent&)
{
    m_probes->DrainAll();
    m_snappers->DrainAll();
    // Answers in are no longer at work (nor slow); their files are written next.
    if (m_road && m_road->Deliver() > 0)
        Schedule();
    const wxLongLong now = wxGetLocalTimeMillis();
    for (auto& p : m_runningProbes)
    {
        if (!p.second.timedOut && now - p.second.started > m_req.probeLimitMs)
        {
            p.second.timedOut = true;
            m_probes->Kill(p.first);
        }
        // A probe that takes its time says which file holds the run up, in
        // place of whatever the file before it left in the status.
        if (!p.second.toldSlow && now - p.second.started > kSlowProbeMs && p.second.index < m_files.size())
        {
            p.second.toldSlow = true;
            Status(wxString::Format(_("Reading %s ..."), m_files[p.second.index]));
        }
    }
    // The worker keeps its own time limits; a slow file is named all the
    // same. The workers take the files in the order given, so those at work
    // are the first `jobs` (the others wait their turn).
    size_t atWork = 0;
    for (auto& p : m_roadProbes)
    {
        if (atWork++ >= static_cast<size_t>(m_req.jobs))
            break;
        if (!p.second.begun)
        {
            p.second.begun = true;
            p.second.started = now;
        }
        if (!p.second.toldSlow && now - p.second.started > kSlowProbeMs && p.first < m_files.size())
        {
            p.second.toldSlow = true;
            Status(wxString::Format(_("Reading %s ..."), m_files[p.first]));
        }
    }
    for (auto& p : m_runningSnappers)
        if (!p.second.timedOut && now - p.second.started > m_req.snapperLimitMs)
        {
            p.second.timedOut = true;
            m_snappers->Kill(p.first);
        }
}

void LibraryEngine::Finish()
{
    // Nothing runs on it now: its workers wait a while for the next run.
    if (m_road && !m_road->Broken())
    {
        m_keptRoad = std::move(m_road);
        m_idleTimer.StartOnce(m_workerIdleMs);
    }
    m_road.reset();
    m_roadProbes.clear();
    m_stripNotes.clear();
    UpdatePollTimer();
    m_stepTimer.Stop();
    if (m_lister.joinable())
        m_lister.join();
    if (!m_runTemp.empty() && m_runTemp != FilePath::AddPathSeparator(m_req.tempDir))
    {
        wxLogNull quiet;
        wxFileName::Rmdir(m_runTemp, wxPATH_RMDIR_RECURSIVE);
    }
    m_phase = Phase::Idle;
    m_items.clear();
    m_jobs.clear();
    m_nextJob = 0;
    wxString note;
    if (m_ffmpegMissing)
        note = VideoInfoProcess::FfmpegMissingText();
    if (!m_missingTools.empty())
    {
        if (!note.empty())
            note += " ";
        note += wxString::Format(_("%s was not found: thumbnails cannot be made."), m_missingTools);
    }
    m_sum.missingNote = note;
    m_sum.notStored = m_tally.Failed();
    m_sum.notStoredNote = m_tally.Summary();
    m_sum.cancelled = m_sum.cancelled || m_stop;
    const LibraryRunSummary summary = m_sum;
    const auto finished = m_cb.finished;
    if (finished)
        finished(summary);
}
