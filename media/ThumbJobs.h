#pragma once

#include "MovieRec.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <functional>

class Catalogue;

// The decisions of a folder scan and of the thumbnail job queue that need no
// window: which files a watch folder holds, which movies become jobs, how the
// snapper is started, and how a failed job is patched with placeholders.
namespace ThumbJobs
{
// Called now and then during long work; false asks it to stop.
using KeepGoing = std::function<bool()>;

// The files of one watch folder. With subFolders, every regular file in the
// folder and in all folders below it, hidden ones included, each folder's own
// files before those of its sub-folders; a folder reached a second time (a
// symbolic-link loop, or two links to one folder) is not listed again.
// Without, only the visible files directly in the folder. Folders, sockets,
// pipes and devices are never listed. Appends to files; false when keepGoing
// stopped the listing (what was found so far stays appended).
bool ListWatchFolderFiles(const wxString& folder, bool subFolders, wxArrayString& files,
                          const KeepGoing& keepGoing = KeepGoing());

// Deletes the catalogue rows of the files directly in folder (every row when
// folder is empty) whose file is gone, keeping those of offline watch folders
// (DbAccessor::DeleteVanishedRows); images only with includeImages. As
// DbAccessor::DeleteErasedMovieRec, but keepGoing is called between files so
// a large catalogue does not hold up the window; false from it stops the
// clean-up (rows already checked stay as they are). Returns the rows deleted.
int DeleteErasedRows(Catalogue& db, const wxString& folder, bool includeImages,
                     const KeepGoing& keepGoing = KeepGoing());

// Whether a file of this media type (0 none, 1 movie, 2 image) is catalogued.
inline bool IsManagedMedia(int mediaType, bool manageImage)
{
    return mediaType == 1 || (mediaType == 2 && manageImage);
}

// The job list of a run: watch folder after watch folder in list order (all
// of them when folder is empty, else those whose DIR is exactly folder), the
// catalogued movies of each in the given sort order, its sub-folders included
// when its SUB is "1". progress(i, n) is called before each watch folder.
void BuildJobList(Catalogue& db, const WatchList& watchFolders, const wxString& folder, int sortKey,
                  bool manageImage, MovieList& jobs,
                  const std::function<void(size_t index, size_t count)>& progress = {});

// Whether a catalogue id can name thumbnail files: hex digits only, not the
// incomplete-row marker. Rows without one get no job: cut under an empty id,
// every such movie would show the same strip, and other text could reach
// outside the style folder.
bool IsThumbId(const wxString& id);

// A catalogue length ("123", "12.5", "-1", "") as the snapper's whole seconds:
// truncated; -1 when unknown, negative or not a number.
long WholeSeconds(const wxString& length);

// One snapper run.
struct SnapperJob
{
    wxString programDir;  // the snapper is <programDir>/cores/Thumbforge
    int method = 0;       // 0, 1 or 10
    long duration = -1;   // whole seconds, -1 unknown
    int count = 0;        // thumbnails per movie
    int width = 0;
    int height = 0;
    wxString styleFolder; // without a trailing separator
    wxString id;          // 32 hex digits
    wxString moviePath;
};

wxString SnapperPath(const wxString& programDir);

// "<root>/<W>x<H>x<N>" without a trailing separator.
wxString StyleFolderOf(const wxString& thumbRoot, int width, int height, int count);

// The argument vector the snapper starts from (never split by a shell).
wxArrayString SnapperArgv(const SnapperJob& job);

// The command line as logs and the status bar show it:
// <snapper> -a Reelshelf.app -m M -d D -c C -s WxH -o "<folder>" -i <id> "<movie>".
wxString SnapperCommandLine(const SnapperJob& job);

// The job hand-off file "_info.Reelshelf.utf8.txt" in tempDir: the style
// folder and the movie path, two lines, UTF-8, CR LF, replaced as a whole.
// The snapper reads it only from the folder named by THUMBFORGE_TEMP in its
// environment; it is removed when its job ends, so none is left to mislead
// a later run.
wxString InfoFilePath(const wxString& tempDir);
bool WriteInfoFile(const wxString& tempDir, const wxString& styleFolder, const wxString& moviePath);
void RemoveInfoFile(const wxString& tempDir);

// "CommandLog.txt" in tempDir: the latest command as its only line.
wxString CommandLogPath(const wxString& tempDir);
bool WriteCommandLog(const wxString& tempDir, const wxString& command);

// Whether the set of thumbnails is whole, by the rule the snapper uses too
// (ThumbSetIsWhole): every file 1..count is a readable JPEG. A missing,
// empty or broken file anywhere in the set (a full disk, a crash) makes the
// movie a job again, and the snapper cuts it again.
bool LastThumbExists(const wxString& styleFolder, const wxString& id, int count);

// Copies placeholder into every thumbnail 1..count of id that the same rule
// counts as missing (a readable JPEG is never overwritten). Returns how many
// copies were made.
int FillMissingThumbs(const wxString& styleFolder, const wxString& id, int count, const wxString& placeholder);

// The outside tools the snapper will need for this job: ffmpeg to probe an
// unknown duration and to cut a single frame (duration 0 or unknown), for
// method 10 and above and for m2ts/mts files; mplayer for the other strips.
wxArrayString ToolsNeeded(int method, long duration, const wxString& moviePath);

// Where the snapper finds a tool (its own folder, then PATH); empty when missing.
wxString FindSnapperTool(const wxString& programDir, const wxString& tool);
}
