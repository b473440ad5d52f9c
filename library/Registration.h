#pragma once

#include "Catalogue.h"
#include "MovieRec.h"
#include "ThumbStore.h"

#include <wx/string.h>

#include <functional>
#include <vector>

// Registering folders as watch folders, and removing them: the one road for
// the main window, the watch-folder window and the command line.
namespace registration
{
// The columns a new watch folder row is stored with.
struct Flags
{
    bool autoUpdate = false; // AUTO
    bool watch = false;      // WATCH
    bool subFolders = false; // SUB
};

enum class Outcome
{
    Added,     // at least one folder registered (a tree may also meet known ones)
    Known,     // the folder (every folder of a tree) is a watch folder already
    Missing,   // no such folder
    NotStored, // the catalogue refused the row
    Stopped    // a tree listing was stopped before anything was added
};

struct Result
{
    Outcome outcome = Outcome::Added;
    wxString folder;          // as asked: absolute, with separator
    WatchList added;          // the rows stored, in order
    wxString storePath;       // the catalogue, for the NotStored message
};

using KeepGoing = std::function<bool()>;
// Called before each folder of a tree: the folder, how many done, of how many.
using TreeProgress = std::function<void(const wxString& folder, size_t done, size_t total)>;

// An absolute folder with dots resolved and a trailing separator.
wxString NormalFolder(const wxString& typed);
// The folder with every link resolved, with separator; empty when it cannot
// be resolved (a folder that is not there).
wxString RealFolder(const wxString& folder);
// Whether folder is registered already, compared as folders: by their real
// paths, or as spelled for a stored folder that cannot be resolved.
bool IsWatchFolder(Catalogue& db, const wxString& folder);
// Registers one folder.
Result AddFolder(Catalogue& db, const wxString& folder, const Flags& flags);
// Registers folder and every folder below it that is not registered yet.
Result AddTree(Catalogue& db, const wxString& folder, const Flags& flags, const KeepGoing& keepGoing = {},
               const TreeProgress& progress = {});
// What to tell the user; empty for Added and Stopped.
wxString Message(const Result& result);

// A catalogue on a server: this computer's own folder of a watch folder that
// another computer registered (one share mounted at different places).
enum class MapOutcome
{
    Mapped,      // this computer now finds the watch folder at the folder
    Unchanged,   // it did already
    NotShared,   // the catalogue is a file of this computer's
    NotWatched,  // the server has no such watch folder
    Missing,     // no such folder here
    Taken,       // the folder is another watch folder here
    NotStored,   // the catalogue refused the row
};
struct MapResult
{
    MapOutcome outcome = MapOutcome::Mapped;
    wxString folder; // this computer's, absolute, with separator
    wxString shared; // the watch folder as the server spells it, with separator
    int rc = 0;      // the refusal's result code
};
// Whether db is a catalogue shared by several computers.
bool IsShared(Catalogue& db);
// The watch folder as the server spells it, of a watch folder as this
// computer spells it (the same for a file catalogue).
wxString SharedSpelling(Catalogue& db, const wxString& dir);
// This computer finds the watch folder shared (spelled as the first computer
// registered it) at folder.
MapResult MapFolder(Catalogue& db, const wxString& folder, const wxString& shared);
// What to tell the user (every outcome).
wxString Message(const MapResult& result);

// A watch folder renamed or moved whole: an offline watch folder whose files
// are found in a newly registered one.
struct Twin
{
    wxString oldFolder; // the offline watch folder; empty when none was found
    wxString newFolder;
    int movies = 0; // its rows
    int found = 0;  // of them, files found under newFolder with their size and content id
    bool Found() const { return !oldFolder.empty(); }
};
// The file's content id (as the scan computes it); empty when it cannot be read.
using ContentId = std::function<wxString(const wxString& path)>;
// The offline watch folder most of whose files lie in folder under the same
// relative paths, with the same size and (where the row knows it) content id.
Twin FindOfflineTwin(Catalogue& db, const wxString& folder, const ContentId& contentId = {});
// FindOfflineTwin for the first folder a registration added.
Twin FindOfflineTwin(Catalogue& db, const Result& result, const ContentId& contentId = {});
// Moves the twin's rows (and WATCH rows) to the new folder, keeping scores,
// comments and plays. Returns SQLite's result code.
int MoveTwin(Catalogue& db, const Twin& twin);
// The question asked before MoveTwin, and what is said after it.
wxString TwinQuestion(const Twin& twin);
wxString TwinMoved(const Twin& twin);
// Why MoveTwin moved nothing (rc its result).
wxString TwinNotMoved(const Twin& twin, int rc);
// On a catalogue on a server the twin's rows are every computer's: instead of
// moving them, this computer finds the offline watch folder at the new folder
// (the new folder's own watch folder row, just registered, goes).
MapResult MapTwin(Catalogue& db, const Twin& twin);
wxString MapTwinQuestion(const Twin& twin, const wxString& shared);

// Removing watch folders with their rows. An offline folder (its drive away)
// takes every row under it, sub-folders' too when SUB is "1", curated or
// not; the question before it says so (SummariseOffline).
struct Removal
{
    WatchRec folder;
    bool offline = false; // missing, unreadable or an empty mount point
    int rc = 0;           // SQLite's result code of the first refused step
    bool Removed() const { return rc == 0; }
};
// The folders, each with whether it is offline now: the question and the
// removal go by this one look.
std::vector<Removal> PlanRemoval(Catalogue& db, const WatchList& folders);
// The offline folders of a plan (their DIR), in order.
std::vector<wxString> OfflineFolders(const std::vector<Removal>& plan);
// What removing the offline folders of a plan takes away.
Catalogue::RowSummary SummariseOffline(Catalogue& db, const std::vector<Removal>& plan);
// Removes each folder in order: its rows (an online folder's: those of the
// files directly in it), the thumbnails no remaining row shows (under
// thumbRoot; none when it is empty), then its WATCH row. A folder whose rows
// could not go keeps its WATCH row. Returns the plan with each folder's
// result code.
std::vector<Removal> RemoveFolders(Catalogue& db, std::vector<Removal> plan, const wxString& thumbRoot,
                                   const ThumbStyle& style);

// The files directly in folder that would be catalogued (mediaType: 0 none,
// 1 movie, 2 image).
int CountMedia(const wxString& folder, const std::function<int(const wxString&)>& mediaType, bool manageImage);
}
