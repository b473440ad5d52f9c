#pragma once

#include "MovieRec.h"

#include <wx/string.h>

#include <functional>
#include <vector>

class DbAccessor;

// Registering folders as watch folders: the one road for the main window,
// the watch-folder window and the command line.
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
// Whether folder is registered already, compared as folders.
bool IsWatchFolder(DbAccessor& db, const wxString& folder);
// Registers one folder.
Result AddFolder(DbAccessor& db, const wxString& folder, const Flags& flags);
// Registers folder and every folder below it that is not registered yet.
Result AddTree(DbAccessor& db, const wxString& folder, const Flags& flags, const KeepGoing& keepGoing = {},
               const TreeProgress& progress = {});
// What to tell the user; empty for Added and Stopped.
wxString Message(const Result& result);

// The files directly in folder that would be catalogued (mediaType: 0 none,
// 1 movie, 2 image).
int CountMedia(const wxString& folder, const std::function<int(const wxString&)>& mediaType, bool manageImage);
}
