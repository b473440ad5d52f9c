#pragma once

#include "DbAccessor.h"
#include "MovieRec.h"
#include "WorkerRoad.h"

#include <wx/event.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class Catalogue;
class ThumbProcessList;
class wxProcessEvent;

// What one run over the library does, and with what.
struct LibraryRunRequest
{
    // Empty: every watch folder; else the watch folders whose DIR is exactly
    // one of these. One run scans them all before any row is removed.
    std::vector<wxString> folders;
    WatchList watchFolders;       // the watch list, in its order
    // After the scan of every folder of the run (never after a Stop): drop the
    // rows of files that are gone, under the run's folders (every row when it
    // names none), except on offline drives.
    bool removeVanished = false;
    // Files and folders (with separator) seen going while watched: a watch
    // folder they emptied is empty by the user's hand, not an unplugged drive.
    std::vector<wxString> removedPaths;
    int method = 0;               // snapshot method for the snapper
    // The media worker (cores/MediaWorker) probes the files and cuts the
    // strips, and the tools only what it cannot read; false: ffmpeg and the
    // snapper with `method` do everything.
    bool useWorker = true;
    int sortKey = -1;             // order of the job list
    bool manageImage = false;
    std::function<int(const wxString& path)> mediaType; // 0 none, 1 movie, 2 image
    wxString programDir;          // holds cores/Thumbforge and error.jpg
    wxString thumbRoot;           // the thumbnail root folder
    wxString tempDir;             // the temporary folder
    int width = 0;
    int height = 0;
    int count = 0;
    int jobs = 1;                 // probes or snapper runs at once, 1..8
    long probeLimitMs = 60000;    // a probe running longer is ended and its file skipped
    long snapperLimitMs = 1800000; // a snapper running longer is ended and its job failed
    long workerStripLimitMs = 120000; // a strip the worker cuts for longer is ended and its job failed
};

struct LibraryRunSummary
{
    int seen = 0;     // catalogued or catalogable files found in the folders
    int added = 0;
    int updated = 0;
    int removed = 0;  // rows of vanished files
    int made = 0;     // thumbnail sets made
    int failed = 0;   // files that could not be read and thumbnail jobs that failed
    bool cancelled = false;           // ended by Stop
    bool cancelledBeforeJobs = false; // ... before the job list was built
    bool startFailed = false;         // the snapper could not be started
    bool inserted = false;            // the scan added rows
    wxString missingNote;             // what missing tools kept from being done, or empty
    int moved = 0;                    // new paths that took over the row of a moved or renamed file
    int notStored = 0;                // files whose row could not be written
    wxString notStoredNote;           // why, in one sentence; empty when every write went through
    wxString lastFolder;              // folder (with separator) of the last job handled
    std::vector<wxString> skipped;    // files whose probe ran out of time
};

// How a run tells its driver what happens. Every member may be empty; all
// are called on the thread that owns the engine.
struct LibraryRunCallbacks
{
    std::function<void(const wxString& text, bool often)> progress; // title and status; often: may be thinned out
    std::function<void(const wxString& text)> status;               // status only
    std::function<void(const wxString& text)> title;                // title only
    std::function<void(bool cancelled)> scanEnded;                  // scan and removals are over, the jobs follow
    // A job was handled: made is false when it failed (placeholders made or
    // a tool missing), ran is false when its set was there already.
    std::function<void(const MovieRec& job, bool made, bool ran)> jobEnded;
    std::function<void(const wxString& message)> startFailed;       // the snapper could not be started
    // How far the current phase is: files written (scan) or jobs handled.
    std::function<void(bool scanning, size_t done, size_t total)> advanced;
    std::function<void(const LibraryRunSummary& summary)> finished;
};

// The folder scan and the thumbnail job queue without any window. It runs
// on the event loop of the thread that owns it, which alone touches the
// catalogue: child processes probe files and cut thumbnails, up to
// `jobs` at once, and their results are written in the order of the file
// list, so any number of jobs leaves the catalogue as one at a time does.
class LibraryEngine : public wxEvtHandler
{
public:
    explicit LibraryEngine(Catalogue& db);
    // Ends every child still running.
    ~LibraryEngine() override;
    LibraryEngine(const LibraryEngine&) = delete;
    LibraryEngine& operator=(const LibraryEngine&) = delete;

    // Starts a run; false (and nothing started) while one runs.
    bool Start(const LibraryRunRequest& request, LibraryRunCallbacks callbacks);
    // Ends every running child at once; the run ends once they are gone.
    void Stop();
    bool IsRunning() const { return m_phase != Phase::Idle; }
    bool IsStopping() const { return m_stop; }

    // The snapper children (tests and the window look at them).
    ThumbProcessList& Snappers() { return *m_snappers; }
    // Process ids of the probes and snappers running now.
    std::vector<long> RunningPids() const;
    // The id of a snapper running now, 0 when none.
    long AnySnapperPid() const;

    // The per-job temporary folder of slot k below a run's own folder: the
    // run folder itself for 0.
    static wxString SlotFolder(const wxString& runDir, int slot);
    // This run's own folder below the temporary folder (removed at its end,
    // or by the next run when this program died).
    const wxString& RunFolder() const { return m_runTemp; }
    // The default number of jobs at once: the cores, at most 8.
    static int DefaultJobs();

    // Starts the media workers of a run with `jobs` at once now, so that
    // the run finds them ready. Workers are kept a while after a run for
    // the next one (SetWorkerIdleMs), then ended.
    void PrepareWorkers(const wxString& programDir, int jobs);
    void SetWorkerIdleMs(int ms) { m_workerIdleMs = ms; }
    // How long a start waits for its listing, to hand the first files out
    // itself (0: the files always go out in a later turn).
    void SetListingWaitMs(long ms) { m_listingWaitMs = ms; }
    // The workers kept for the next run, started or not.
    std::vector<long> KeptWorkerPids() const;

private:
    enum class Phase
    {
        Idle,
        Cleaning,
        Listing,
        Probing,
        Jobs
    };
    enum class FileState
    {
        Waiting,
        SkipValid,
        SkipSilent,
        Unusable,
        Running,
        Ready
    };
    struct FileItem
    {
        FileState state = FileState::Waiting;
        MovieRec rec;
        bool ffmpegMissing = false;
        bool timedOut = false;
        // A catalogued file whose content changed on disk: its row is read
        // again, keeping what the user gave it.
        bool replaced = false;
        bool lookedUp = false;   // its row, if any, is in known
        bool catalogued = false; // it has a row
        MovieRec known;
        wxString id; // the strip the worker's probe may cut is named after it
    };
    struct RunningChild
    {
        size_t index = 0; // file or job
        int slot = -1;    // snapper slot
        wxLongLong started;
        bool timedOut = false;
        bool toldSlow = false; // named in the status as holding the run up
        bool begun = false;    // a worker's request seen at work (not waiting its turn)
    };

    void Schedule();
    void Step();
    void StepCleaning();
    void StartListing();
    // Waits up to ms for the listing to end; true once it has.
    bool ListedWithin(long ms);
    void OnListed();
    // The listed files become the ones to probe.
    void TakeListing();
    // The rows of the files from `from` on, a handful at once.
    void LookUpRows(size_t from);
    // Whether another file can go to the probes now.
    bool RoomToHandOut() const;
    void StepProbing();
    bool ProbeAndWrite();
    // The kept road, made anew unless it serves program with jobs slots.
    void KeepRoadFor(const wxString& program, int jobs);
    bool m_writesWanted = false; // a turn of probing writes its rows together
    bool m_writesOpen = false;   // and has begun to
    void Dispatch(size_t i);
    void Commit(size_t i);
    void BeginJobs();
    void StepJobs();
    bool StartSnapper(size_t index);
    void StartProbe(size_t i);
    void JobFailed(const MovieRec& job);
    size_t RunningProbes() const;
    size_t RunningJobs() const;
    size_t InFlight() const;
    void OnChildEnd(wxProcessEvent& event);
    void OnPoll(wxTimerEvent& event);
    void UpdatePollTimer();
    void Finish();
    // A snapper or the worker has ended its cut: the set is whole or the job failed.
    void JobCut(const MovieRec& job);
    void JobDone(const MovieRec& job, bool made, bool ran);
    // Strips shared with the other computers of a server's catalogue: one cut
    // elsewhere is written here instead of being cut again; one cut here goes
    // to the others. Nothing for a catalogue of this computer alone.
    bool TakeSharedStrip(const wxString& styleFolder, const wxString& id);
    void ShareStrip(const MovieRec& job);
    wxString NoteMissingTools(long duration, const wxString& moviePath);
    void Progress(const wxString& text, bool often = false);
    void Status(const wxString& text);
    void Title(const wxString& text);

    Catalogue& m_db;
    std::unique_ptr<ThumbProcessList> m_probes;
    std::unique_ptr<ThumbProcessList> m_snappers;
    wxTimer m_stepTimer;
    wxTimer m_pollTimer;
    wxTimer m_idleTimer; // ends the kept workers
    int m_workerIdleMs = 120000;
    long m_listingWaitMs = 10;
    LibraryRunRequest m_req;
    LibraryRunCallbacks m_cb;
    LibraryRunSummary m_sum;
    Phase m_phase = Phase::Idle;
    // A callback that runs a loop of its own may deliver a step meanwhile:
    // it waits for the step under way to end.
    bool m_stepping = false;
    bool m_stop = false;
    wxString m_ffmpeg;
    wxString m_runTemp;
    bool m_ffmpegMissing = false;
    wxString m_missingTools;
    wxString m_lastProgress;

    // The watch folders of the run, and those offline for it.
    WatchList m_scope;
    std::vector<wxString> OfflineFolders() const;
    // Cleaning
    MovieList m_cleanRows;
    size_t m_cleanIndex = 0;
    bool m_cleaned = false;                // the rows of vanished files were looked at
    std::vector<wxString> m_offlineFolders; // with separator; their rows are never removed
    wxString PlaceholderImage() const;
    // Whether a catalogued file's size, or its time and content id, moved on.
    static bool ChangedOnDisk(const wxString& path, const MovieRec& known);
    WriteTally m_tally;                    // the scan's writes
    bool GaveUpWriting() const;
    // Listing
    std::thread m_lister;
    std::atomic<bool> m_listStop{false};
    wxArrayString m_files;
    std::mutex m_listedMutex;
    std::condition_variable m_listedCv;
    bool m_listed = false;
    unsigned m_listing = 0; // the listing whose end counts; an earlier one's is dropped
    // Probing
    std::vector<FileItem> m_items;
    size_t m_dispatch = 0;
    size_t m_commit = 0;
    std::map<long, RunningChild> m_runningProbes;
    // Jobs
    MovieList m_jobs;
    size_t m_nextJob = 0;
    size_t m_jobsDone = 0;
    wxString m_styleFolder;
    std::map<long, RunningChild> m_runningSnappers;
    std::set<wxString> m_busyIds;
    std::vector<bool> m_slotBusy;

    // The media worker's road, for runs that take it (see WorkerRoad).
    bool ProbeWithWorker(size_t i);
    // Answers of the workers wait: they are taken in, and the run steps on.
    void OnWorkerAnswers();
    // Events queued meanwhile (a Stop, a close) that should come before the next file.
    static bool EventsWaiting();
    void OnWorkerProbe(size_t i, const WorkerRoad::ProbeAnswer& answer);
    void CutWithWorker(size_t index);
    void OnWorkerStrip(size_t index, const WorkerRoad::StripAnswer& answer);
    void TakeWorkerProbe(FileItem& item, size_t i, const WorkerRoad::ProbeAnswer& answer);
    void TakeWorkerStrip(size_t index, const WorkerRoad::StripAnswer& answer);
    bool RoadOpen() const;
    std::unique_ptr<WorkerRoad> m_road;     // the run's
    std::unique_ptr<WorkerRoad> m_keptRoad; // between runs, started
    std::map<size_t, RunningChild> m_roadProbes; // by file index
    bool m_styleFolderMade = false; // the strips' folder is there for the run
    // What the scan's probes did about each id's strip: the job of the id
    // takes it from here instead of cutting again.
    std::map<wxString, WorkerRoad::Strip> m_stripNotes;
};
