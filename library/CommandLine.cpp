/*
 * Turns the program's arguments into one job without a window: registering or mapping watch
 * folders, updating the catalogue, or copying it. Run parses and checks the whole argument set
 * first, then takes the lock where one applies, opens the catalogue into a Setup and hands that to
 * AddWatch, MapWatch, Update or CopyCatalogue, so a usage error is told before any catalogue is
 * opened. Each step prints results to out and refusals to err, and its int becomes the exit
 * status. The scan and the thumbnails are the work of LibraryEngine, which lives on timers and
 * queued events, so Update runs an event loop of its own until the engine's finished callback has
 * been called.
 */
#include "CommandLine.h"

#include "CatalogueCopy.h"
#include "ComputerId.h"
#include "DataFolder.h"
#include "DbAccessor.h"
#include "FilePath.h"
#include "ProgramData.h"
#include "Registration.h"
#include "LibraryEngine.h"
#include "SettingsModel.h"
#include "SettingsStore.h"
#include "Util.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/cmdline.h>
#include <wx/dir.h>
#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/time.h>
#include <wx/timer.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

#ifndef REELSHELF_VERSION
#define REELSHELF_VERSION "0"
#endif

namespace commandline
{
namespace
{
// Written by the signal handler and read by the timer in Update; volatile sig_atomic_t is the type
// the language lets a handler write without a data race.
volatile std::sig_atomic_t g_interrupted = 0;

// Only sets the flag: stopping the engine allocates memory and kills children, which must not
// happen inside a signal handler. The timer in Update sees the flag at its next tick.
extern "C" void OnInterrupt(int)
{
    g_interrupted = 1;
}

// No room left for anybody but the system on the disk that holds folder.
bool DiskIsFull(const wxString& folder)
{
    struct statvfs st;
    // f_bavail leaves out the blocks reserved for the system, which f_bfree would count as room.
    // When statvfs itself fails, for example on a missing folder, the answer is false, so no full
    // disk is reported on a guess.
    return statvfs(folder.fn_str(), &st) == 0 && st.f_bavail == 0;
}

// Writes UTF-8 whatever the locale. fputs takes the text as it stands, so a percent sign in a file
// name does no harm, and the flush shows progress lines that have no newline and keeps out and err
// in order on one terminal.
void Print(FILE* f, const wxString& text)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    std::fputs(bytes.data(), f);
    std::fflush(f);
}

// Only declares the options; which of them go together is checked in Run after parsing.
void Describe(wxCmdLineParser& parser)
{
    parser.SetLogo(wxString("Reelshelf ") + REELSHELF_VERSION +
                   " - a catalogue of your video files.\n"
                   "Without options the window opens; given only a folder, it opens on that folder.\n");
    // The help flag makes Parse return -1, which Run answers with the usage on out and status 0.
    parser.AddSwitch("h", "help", "show this help and exit", wxCMD_LINE_OPTION_HELP);
    parser.AddLongSwitch("version", "show the version and exit");
    parser.AddLongOption("add-watch", "register FOLDER as a watch folder (as the watch-folder window's Add); "
                                      "may be given more than once",
                         wxCMD_LINE_VAL_STRING);
    parser.AddLongOption("as", "with one --add-watch FOLDER, on a catalogue on a server: this computer finds the "
                               "watch folder SHARED (spelled as the computer that registered it first spelled it) "
                               "at FOLDER",
                         wxCMD_LINE_VAL_STRING);
    parser.AddLongSwitch("tree", "with --add-watch: register FOLDER and every folder below it (Add with subfolders)");
    parser.AddLongSwitch("update", "scan every watch folder (or FOLDER only), drop rows of vanished files, "
                                   "make the missing thumbnails");
    // As a number option, a value such as "two" already fails in Parse; the range is checked in
    // Run.
    parser.AddLongOption("jobs", "with --update: how many probes and thumbnail runs go at once, 1 to 8 "
                                 "(default: the \"Jobs at once\" setting)",
                         wxCMD_LINE_VAL_NUMBER);
    parser.AddLongOption("catalogue", "use the catalogue URI for this run: a postgresql:// URI or the path of a "
                                      "catalogue file",
                         wxCMD_LINE_VAL_STRING);
    parser.AddLongOption("copy-catalogue", "copy the catalogue in use (rows, watch folders, user data, thumbnails) "
                                           "into the empty catalogue URI and check the copy",
                         wxCMD_LINE_VAL_STRING);
    parser.AddParam("FOLDER", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
}

// The user's settings and catalogue, as the window opens them.
struct Setup
{
    std::unique_ptr<wxFileConfig> config;
    SettingsModel settings;
    // Null until a catalogue has been opened, and null again after a failed open.
    std::unique_ptr<Catalogue> db;
    // Filled once while opening and not refreshed by AddWatch. Update takes its folders from it,
    // which holds because Run allows one kind of job per call.
    WatchList watch;
};

// The catalogue named by --catalogue: a server's or a file (never created here).
bool OpenGiven(Setup& s, const wxString& where, FILE* err)
{
    // On a server, this computer's own folders of the watch folders apply.
    if (Catalogue::IsServerUri(where) || wxFileExists(where))
        s.db = Catalogue::Open(where, ComputerId::Get(s.config.get()));
    // The order matters: each test relies on the one before it, and a file that does not exist has
    // left db null. SelectFromWatch comes last, both as proof that the catalogue can be read and
    // to fill the watch list.
    if (!s.db || !s.db->IsOpen() || !s.db->Problem().empty() || s.db->SelectFromWatch(s.watch) != 0)
    {
        // A newer schema is open read-only: the command line writes, so it stops.
        const wxString problem = s.db ? s.db->Problem() : wxString();
        Print(err, (problem.empty() ? wxString::Format(_("Cannot open the catalogue %s."), where) : problem) + "\n");
        s.db.reset();
        return false;
    }
    return true;
}

// An empty given means the local catalogue file named by the settings; otherwise it is a server
// URI or a file path, from --catalogue or from the settings. On false the reason has been printed
// and s.db is null.
bool Open(Setup& s, FILE* err, const wxString& given)
{
    // Has to be set before OpenGiven, which hands it to ComputerId::Get.
    s.config = SettingsStore::Open();
    {
        wxLogNull quiet; // a settings folder that cannot be made shows as a catalogue that cannot be opened
        s.settings.ReadConfig(s.config.get());
    }
    s.settings.KeepThumbNum(s.config.get());
    if (!given.empty())
        return OpenGiven(s, given, err);
    const wxString path = s.settings.GetDbFilePath(ProgramData::File("nodata.db"));
    if (wxFileExists(path))
        s.db = std::make_unique<DbAccessor>(path);
    if (!s.db || !s.db->IsOpen() || s.db->SelectFromWatch(s.watch) != 0)
    {
        // A full disk is tested first, since it can also be why the file is missing. When neither
        // reason fits, the message ends without brackets.
        wxString why;
        if (DiskIsFull(wxFileName(path).GetPath()))
            why = _("the disk is full");
        else if (!wxFileExists(path))
            why = _("it could not be created");
        Print(err, wxString::Format(_("Cannot open the catalogue %s."), path) +
                       (why.empty() ? wxString() : " (" + why + ")") + "\n");
        // A shared-memory index cut short by the failed open is no index
        // (a whole one is at least 32 KiB); nobody else has the catalogue
        // open while we hold its lock, so it goes.
        s.db.reset();
        const wxString shm = path + "-shm";
        if (wxFileExists(shm) && wxFileName::GetSize(shm) < 32768)
        {
            wxLogNull quiet;
            wxRemoveFile(shm);
        }
        return false;
    }
    return true;
}

// Registers one folder, or with tree the folders below it too, and returns the exit status.
// Folders that were added are listed before the outcome is looked at, so they are told even when
// the outcome is a refusal.
int AddWatch(Setup& s, const wxString& typed, bool tree, FILE* out, FILE* err)
{
    const wxString folder = registration::NormalFolder(typed);
    if (registration::IsShared(*s.db))
    {
        // Another computer may see the offline folder's files where they
        // are: here they are that watch folder's, found at this folder.
        const registration::Twin twin = registration::FindOfflineTwin(*s.db, folder);
        // Nothing has been registered yet, so this refusal leaves the catalogue as it was. A
        // catalogue that is not shared skips the question and has its rows moved further down.
        if (twin.Found())
        {
            Print(err, wxString::Format(_("The files of the watch folder %s are in %s: to use them on this computer, "
                                          "give --add-watch %s --as %s."),
                                        twin.oldFolder, twin.newFolder, twin.newFolder,
                                        registration::SharedSpelling(*s.db, twin.oldFolder)) +
                           "\n");
            return kFailed;
        }
    }
    const registration::Flags flags; // AUTO, WATCH and SUB "0", as the watch-folder window stores them
    const registration::Result result =
        tree ? registration::AddTree(*s.db, folder, flags) : registration::AddFolder(*s.db, folder, flags);
    for (const WatchRec& added : result.added)
        Print(out, wxString::Format(_("Watch folder added: %s"), added.DIR) + "\n");
    // A watch folder renamed whole: its rows, with the user's data, follow it.
    const registration::Twin twin = registration::FindOfflineTwin(*s.db, result);
    if (twin.Found())
    {
        // Done after the registration, so a failure here returns kFailed while the new watch
        // folder stays registered.
        const int rc = registration::MoveTwin(*s.db, twin);
        if (rc != 0)
        {
            Print(err, registration::TwinNotMoved(twin, rc) + "\n");
            return kFailed;
        }
        Print(out, registration::TwinMoved(twin) + "\n");
    }
    switch (result.outcome)
    {
    case registration::Outcome::Added:
        return kOk;
    case registration::Outcome::Known:
        // A tree whose folders are all known is not an error.
        Print(tree ? out : err, registration::Message(result) + "\n");
        // Running the same --tree command twice therefore gives 0 both times, the second message
        // going to out; a plain --add-watch of a known folder gives 1.
        return tree ? kOk : kFailed;
    default:
        Print(err, registration::Message(result) + "\n");
        return kFailed;
    }
}

// LOCAL --as SHARED: nothing is registered, nothing scanned.
int MapWatch(Setup& s, const wxString& typed, const wxString& shared, FILE* out, FILE* err)
{
    const registration::MapResult result =
        registration::MapFolder(*s.db, registration::NormalFolder(typed), shared);
    // Unchanged counts as success, so a script may repeat the same mapping.
    const bool ok =
        result.outcome == registration::MapOutcome::Mapped || result.outcome == registration::MapOutcome::Unchanged;
    Print(ok ? out : err, registration::Message(result) + "\n");
    return ok ? kOk : kFailed;
}

// Needs an open s.db and a filled s.watch. An empty typed means every watch folder, and jobs 0
// means the setting. Returns kOk, kFailed or 130 when stopped.
int Update(Setup& s, const wxString& programDir, const wxString& typed, long jobs, FILE* out, FILE* err)
{
    wxString folder;
    if (!typed.empty())
    {
        folder = registration::NormalFolder(typed);
        // The text is cut at its last slash, so "/v/clip.mp4/" is tested as the file
        // "/v/clip.mp4". Only a file is refused here: a folder that does not exist now goes on, so
        // an offline watch folder can still be named.
        if (wxFileExists(folder.BeforeLast('/')))
        {
            Print(err, wxString::Format(_("%s is not a folder."), folder.BeforeLast('/')) + "\n");
            return kFailed;
        }
        // The run names the folder as its row spells it.
        const auto row = std::find_if(s.watch.begin(), s.watch.end(),
                                      [&](const WatchRec& w) { return FilePath::IsSameDir(w.DIR, folder); });
        if (row == s.watch.end())
        {
            Print(err, wxString::Format(_("%s is not a watch folder: register it first with --add-watch."), folder) +
                           "\n");
            return kFailed;
        }
        // LibraryEngine::Start compares the requested folders with each DIR letter by letter;
        // another spelling of the same folder would match none, and the run would scan nothing.
        folder = row->DIR;
    }
    const SettingsModel& settings = s.settings;
    LibraryRunRequest request;
    // An empty folder list makes the engine take every watch folder.
    if (!folder.empty())
        request.folders.push_back(folder);
    request.watchFolders = s.watch;
    request.removeVanished = true;
    request.manageImage = settings.GetManageImage();
    // Holds a reference to the settings inside s, which outlives the engine created below.
    request.mediaType = [&settings](const wxString& path) { return settings.GetMediaTypeFromPath(path); };
    request.programDir = programDir;
    request.thumbRoot = settings.GetThumbDir();
    request.tempDir = TempDir();
    request.width = wxAtoi(settings.GetThumbWidth());
    request.height = wxAtoi(settings.GetThumbHeight());
    // wxAtoi gives 0 for text that is no number, and a negative count is raised to 0.
    request.count = std::max(0, wxAtoi(settings.GetThumbNum()));
    // Run has refused values out of range, so 0 can only mean that --jobs was not given.
    request.jobs = jobs > 0 ? SettingsModel::ClampJobsAtOnce(static_cast<int>(jobs)) : settings.GetJobsAtOnce();

    // Output sent to a file or a pipe gets whole lines only, without the bar and its control
    // characters.
    const bool terminal = isatty(fileno(out)) != 0;
    wxLongLong lastLine = 0;
    int handled = 0;
    wxString phase = _("Scanning");
    // Goes back to the start of the line and clears it before drawing, and leaves the cursor there
    // without a newline. Whatever prints next on out has to clear the line first, as the callbacks
    // below do.
    auto progressLine = [&](const wxString& text, bool force) {
        if (!terminal)
            return;
        const wxLongLong now = wxGetLocalTimeMillis();
        // Since lastLine starts at 0 the first call draws at once. Calls 400 ms and 1100 ms after
        // a drawing are dropped and drawn in turn; force draws regardless.
        if (!force && now - lastLine < 1000)
            return;
        lastLine = now;
        Print(out, "\r\033[K" + text);
    };
    bool finished = false;
    LibraryRunSummary summary;
    LibraryRunCallbacks cb;
    // On a terminal a bar, redrawn at most once a second.
    cb.advanced = [&](bool, size_t done, size_t total) {
        // Guards the division below when there is nothing to do.
        if (total == 0)
            return;
        const int width = 30;
        // Multiplied before dividing, as whole numbers would otherwise give 0 until the end: 7 of
        // 20 is 30 * 7 / 20 = 10, so ten '#' and twenty '.'.
        const int filled = static_cast<int>(width * done / total);
        progressLine(wxString::Format("[%s%s] %d/%d ", wxString('#', filled), wxString('.', width - filled),
                                      static_cast<int>(done), static_cast<int>(total)) +
                         phase,
                     done == total);
    };
    cb.status = [&](const wxString& text) {
        // The engine sends many status texts; only this one is printed. It is recognised by its
        // translated start, up to the '%', so the text must stay the same as the one in
        // LibraryEngine::Commit, newline included, or these lines vanish silently. The engine
        // trims the newline, hence the one added here.
        if (text.StartsWith(wxString(_("Cannot get media information. %s\n")).BeforeFirst('%')))
        {
            Print(out, (terminal ? "\r\033[K" : "") + text + "\n");
        }
    };
    cb.scanEnded = [&](bool) { phase = _("Thumbnails"); };
    cb.jobEnded = [&](const MovieRec& job, bool made, bool ran) {
        ++handled;
        // A set that was there already, or came from another computer, is not worth a line. A job
        // that did not run and was not made, such as one lacking a tool, is still told as failed.
        if (!ran && made)
            return;
        const wxString line =
            (made ? _("Thumbnails made: %s") : _("Thumbnails failed: %s"));
        if (terminal)
            Print(out, "\r\033[K");
        Print(out, wxString::Format(line, job.MOVIE_PATH) + "\n");
    };
    cb.startFailed = [&](const wxString& message) { Print(err, message + "\n"); };
    // Called at the very end of the engine's run, after a stop too. It only notes the result; the
    // timer below leaves the loop.
    cb.finished = [&](const LibraryRunSummary& sum) {
        summary = sum;
        finished = true;
    };

    // Declared after everything the callbacks refer to, so it is destroyed before them.
    LibraryEngine engine(*s.db);
    // Start only sets the work going: the listing thread reports back through queued events, so
    // the run advances once the loop below turns.
    if (!engine.Start(request, cb))
        return kFailed;
    // Cleared before the handlers are installed, so a signal from an earlier call in this process
    // does not stop this run.
    g_interrupted = 0;
    auto oldInt = std::signal(SIGINT, OnInterrupt);
    auto oldTerm = std::signal(SIGTERM, OnInterrupt);
    {
        std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
        // Makes this the active loop, and puts the previous one back when the block ends.
        wxEventLoopActivator activate(loop.get());
        wxTimer watch;
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            // The flag stays set, so without the IsStopping test each tick would stop the engine
            // again. The loop goes on after a stop until the engine has wound up and reported its
            // summary.
            if (g_interrupted && !engine.IsStopping())
                engine.Stop(); // the children are in groups of their own: end them
            if (finished)
                loop->Exit();
        });
        // The handler does not wake the loop, so this interval is about how long an interrupt, or
        // the end of the run, waits to be noticed.
        watch.Start(20);
        loop->Run();
        watch.Stop();
    }
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);
    if (terminal)
        Print(out, "\r\033[K");
    if (!summary.missingNote.empty())
        Print(err, summary.missingNote + "\n");
    if (!summary.notStoredNote.empty())
        Print(err, summary.notStoredNote + "\n");
    if (summary.failed > 0 && DiskIsFull(request.thumbRoot))
        Print(err, wxString::Format(_("The disk of %s is full: thumbnails that failed are made again by the next "
                                      "update once there is room."),
                                    request.thumbRoot) +
                       "\n");
    for (const wxString& path : summary.skipped)
        Print(err, wxString::Format(_("Skipped, it took too long to read: %s"), path) + "\n");
    Print(out, wxString::Format(_("seen %d, added %d, updated %d, removed %d, thumbnail sets made %d, failed %d"),
                                summary.seen, summary.added, summary.updated, summary.removed, summary.made,
                                summary.failed) +
                   (summary.cancelled ? " (" + wxString(_("stopped")) + ")" : wxString()) + "\n");
    // Files or thumbnails that failed do not make the run fail; a snapper that could not be
    // started or rows that could not be stored do, even when the run was also stopped.
    if (summary.startFailed || summary.notStored > 0)
        return kFailed;
    // 130 is the shell's 128 plus 2, the number of SIGINT; a run ended by SIGTERM returns it too.
    return summary.cancelled ? 130 : kOk;
}
}

bool WantsCommandLine(const wxArrayString& args)
{
    if (args.size() <= 1)
        return false;
    // A single existing folder, as in "reelshelf /videos", opens the window. A path that does not
    // exist comes here and ends in a usage message, and so does a name starting with "-", even if
    // such a folder exists.
    return !(args.size() == 2 && !args[1].StartsWith("-") && wxDirExists(args[1]));
}

int Run(const wxArrayString& args, const wxString& programDir, FILE* out, FILE* err)
{
    wxCmdLineParser parser;
    Describe(parser);
    // Wide words: a file name reaches the parser as the caller decoded it.
    std::vector<wxWCharBuffer> keep;
    // Points into the buffers held by keep, so keep must stay alive and unchanged while the parser
    // reads these.
    std::vector<wxChar*> argv;
    for (const wxString& a : args)
        keep.push_back(a.wc_str());
    for (wxWCharBuffer& b : keep)
        argv.push_back(b.data());
    // The closing null that an argv has; it is not counted in the size passed on.
    argv.push_back(nullptr);
    parser.SetCmdLine(static_cast<int>(args.size()), argv.data());
    int parsed = 0;
    {
        // Parse errors go to standard error, with the usage after them.
        wxLogStderr* target = new wxLogStderr(err);
        wxLog* old = wxLog::SetActiveTarget(target);
        // False keeps the parser from showing the usage itself: the code below sends it to out for
        // --help and to err for a mistake.
        parsed = parser.Parse(false);
        // Writes out what is still pending while the temporary target is active; afterwards it
        // would go to the old one.
        wxLog::FlushActive();
        wxLog::SetActiveTarget(old);
        delete target;
    }
    if (parsed == -1)
    {
        Print(out, parser.GetUsageString());
        return kOk;
    }
    if (parsed != 0)
    {
        Print(err, parser.GetUsageString());
        return kUsage;
    }
    if (parser.Found("version"))
    {
        Print(out, wxString("Reelshelf ") + REELSHELF_VERSION + "\n");
        return kOk;
    }
    // Every --add-watch given, in order.
    wxArrayString addFolders;
    // Found would give one value only, so the arguments are walked to collect a repeated option.
    for (const wxCmdLineArg& arg : parser.GetArguments())
        if (arg.GetKind() == wxCMD_LINE_OPTION && arg.GetLongName() == "add-watch")
            addFolders.Add(arg.GetStrVal());
    const bool add = !addFolders.empty();
    const bool update = parser.Found("update");
    long jobs = 0;
    const bool jobsGiven = parser.Found("jobs", &jobs);
    const wxString folder = parser.GetParamCount() > 0 ? parser.GetParam(0) : wxString();
    auto usage = [&](const wxString& why) {
        Print(err, why + "\n" + parser.GetUsageString());
        return kUsage;
    };
    wxString catalogue, copyTo;
    parser.Found("catalogue", &catalogue);
    const bool copy = parser.Found("copy-catalogue", &copyTo);
    wxString shared;
    const bool as = parser.Found("as", &shared);
    if (as && (addFolders.size() != 1 || parser.Found("tree") || shared.empty()))
        return usage(_("--as SHARED goes with one --add-watch FOLDER, without --tree."));
    // Exactly one job must be asked for: --add-watch with --update sums to 2 and no job to 0, and
    // both are refused. Several --add-watch count as 1, since add is a bool.
    if (int(add) + int(update) + int(copy) != 1)
        return usage(_("Give one of --add-watch FOLDER, --update [FOLDER] and --copy-catalogue URI."));
    // An empty text would otherwise pass for no --catalogue at all, as Open takes it to mean the
    // local file.
    if (parser.Found("catalogue") && catalogue.empty())
        return usage(_("--catalogue needs a postgresql:// URI or the path of a catalogue file."));
    if (copy && (copyTo.empty() || !folder.empty() || jobsGiven || parser.Found("tree")))
        return usage(_("--copy-catalogue takes one postgresql:// URI or file path, and no folder."));
    if (add && (!folder.empty() || jobsGiven))
        return usage(_("--add-watch takes one folder and no --jobs."));
    if (addFolders.Index(wxString()) != wxNOT_FOUND)
        return usage(_("--add-watch needs a folder (. for the current one)."));
    if (update && parser.Found("tree"))
        return usage(_("--tree goes with --add-watch only."));
    // A number out of range is refused here, while Update would quietly clamp it.
    if (jobsGiven && (jobs < SettingsModel::kMinJobsAtOnce || jobs > SettingsModel::kMaxJobsAtOnce))
        return usage(wxString::Format(_("--jobs must be a number from %d to %d."), SettingsModel::kMinJobsAtOnce,
                                      SettingsModel::kMaxJobsAtOnce));

    DataFolder::Init();
    // Without --catalogue, the one the settings name: the window's.
    if (!parser.Found("catalogue"))
        catalogue = SettingsModel::ChosenServerUri(SettingsStore::Open().get());
    // Declared before the Setup, so on every return the catalogue is closed before the lock is
    // released.
    CatalogueLock lock;
    // A server's catalogue is written by several computers at once by design:
    // the lock guards this computer's file only.
    if (!Catalogue::IsServerUri(catalogue) && !lock.TryExclusive(DataFolder::Get()))
    {
        // A window shares the lock; another update holds it alone.
        CatalogueLock probe;
        // The probe opens the lock file for itself, so it competes like another program. If a
        // shared lock is granted, the holder shares it too and is a window; if not, the holder has
        // it alone and is an update. The probe's lock goes at the end of this block.
        if (probe.TryShared(DataFolder::Get()))
            Print(err, _("Reelshelf is open on this catalogue: close its window first, or update from the window.") +
                           "\n");
        else
            Print(err, _("Another update of this catalogue is running: wait for it to end.") + "\n");
        return kFailed;
    }
    Setup s;
    if (!Open(s, err, catalogue))
        return kFailed;
    if (copy)
    {
        // This computer's thumbnail folder holds the strips of a file catalogue.
        const wxString thumbs = s.settings.GetThumbDir();
        const catalogue::CopyResult copied =
            catalogue::CopyCatalogue(*s.db, thumbs, copyTo, thumbs, ProgramData::File("nodata.db"));
        Print(copied.ok ? out : err, copied.message + "\n");
        return copied.ok ? kOk : kFailed;
    }
    if (as)
        return MapWatch(s, addFolders[0], shared, out, err);
    if (add)
    {
        int rc = kOk;
        // A folder that fails does not keep the rest from being added: statuses 0, 1 and 0 give 1.
        for (const wxString& addFolder : addFolders)
            rc = std::max(rc, AddWatch(s, addFolder, parser.Found("tree"), out, err));
        return rc;
    }
    return Update(s, programDir, folder, jobs, out, err);
}

// ---- Lock ---------------------------------------------------------------------

wxString CatalogueLock::LockFile(const wxString& dataFolder)
{
    return FilePath::AddPathSeparator(dataFolder) + "Reelshelf.lock";
}

// The file is opened once and the descriptor kept, so a second call changes the lock this object
// has. flock drops the old lock before taking the new one, so a change that fails may leave none.
bool CatalogueLock::Take(const wxString& dataFolder, int how)
{
    if (m_fd < 0)
    {
        // Another user who could open the lock could hold it and shut us out.
        DataFolder::MakePrivate(dataFolder);
        // O_CLOEXEC keeps the descriptor out of the programs started later; a child that inherited
        // it would hold the lock on after this process has ended.
        m_fd = open(LockFile(dataFolder).fn_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    if (m_fd < 0)
        return true; // a folder we cannot write: nothing to guard there
    // LOCK_NB returns at once instead of waiting for the holder. Any failure of flock counts as
    // held elsewhere.
    return flock(m_fd, how | LOCK_NB) == 0;
}

bool CatalogueLock::TryShared(const wxString& dataFolder)
{
    return Take(dataFolder, LOCK_SH);
}

bool CatalogueLock::TryExclusive(const wxString& dataFolder)
{
    return Take(dataFolder, LOCK_EX);
}

// Closing the descriptor releases the lock. The file itself stays for the next taker.
CatalogueLock::~CatalogueLock()
{
    if (m_fd >= 0)
        close(m_fd);
}
}
