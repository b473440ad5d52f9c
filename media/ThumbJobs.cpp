/*
 * Holds the steps of a folder scan and of a thumbnail job: listing files, choosing movies,
 * building the snapper's arguments and hand-off file, then checking or patching the thumbnails.
 * The functions keep no state between calls; what they share goes through their arguments, the
 * catalogue and files on disk. The snapper's arguments and the info file both pass the style
 * folder through StripSep, so the two name it in the same form.
 */
#include "ThumbJobs.h"

#include "DbAccessor.h"
#include "FilePath.h"
#include "TextFile.h"
#include "ThumbSet.h"
#include "ThumbStore.h"
#include "Tools.h"
#include "Util.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <set>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

namespace ThumbJobs
{
namespace
{
using DirKey = std::pair<dev_t, ino_t>;

// The state of one listing, shared by all levels of the recursion. Because visited and entries
// belong to the whole tree, loops are noticed across folders and the stop request is polled
// evenly. The files array belongs to the caller and is only appended to.
struct Lister
{
    bool subFolders;
    wxArrayString& files;
    const KeepGoing& keepGoing;
    std::set<DirKey> visited;
    unsigned entries = 0;

    // An empty callback means the work is never interrupted.
    bool Continue() { return !keepGoing || keepGoing(); }

    // False when asked to stop.
    bool List(const wxString& folder)
    {
        const wxString base = FilePath::AddPathSeparator(folder);
        const wxCharBuffer fn = base.fn_str();
        // A folder that cannot be converted, examined or opened counts as holding nothing and
        // returns true; false is kept for a stop requested by keepGoing.
        if (!fn.data())
            return true;
        struct stat st;
        if (stat(fn.data(), &st) != 0 || !S_ISDIR(st.st_mode))
            return true;
        // A folder seen before (a link loop, or two links to one folder) would
        // list the same files again, or never end.
        if (!visited.insert(DirKey(st.st_dev, st.st_ino)).second)
            return true;
        if (!Continue())
            return false;

        DIR* dir = opendir(fn.data());
        if (!dir)
            return true;
        // Sub-folders are collected first and entered only after closedir, so a deep tree never
        // holds more than one directory open. It also puts a folder's own files ahead of those
        // below it.
        wxArrayString subDirs;
        while (dirent* e = readdir(dir))
        {
            const char* name = e->d_name;
            // Skips "." and "..", which would lead back to this folder and its parent.
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            const bool hidden = name[0] == '.';
            if (hidden && !subFolders)
                continue;
            const wxString wname(name, *wxConvFileName);
            if (wname.empty())
                continue; // a name this locale cannot represent
            const wxString path = base + wname;
            struct stat es;
            // stat follows symbolic links, so a link is treated as the file or folder it points
            // to.
            if (stat(path.fn_str(), &es) != 0)
                continue; // a dangling link
            if (S_ISREG(es.st_mode))
                files.Add(path);
            else if (S_ISDIR(es.st_mode) && subFolders)
                subDirs.Add(path);
            // The counter runs on across folders, so many small folders and one huge folder both
            // reach the callback every 512 entries. The directory has to be closed before leaving
            // early.
            if (++entries % 512 == 0 && !Continue())
            {
                closedir(dir);
                return false;
            }
        }
        closedir(dir);
        for (const wxString& sub : subDirs)
            if (!List(sub))
                return false;
        return true;
    }
};

wxString StripSep(wxString path)
{
    // Stopping at one character keeps the root "/" from becoming an empty path.
    while (path.length() > 1 && path.Last() == FilePath::Separator())
        path.RemoveLast();
    return path;
}
}

bool ListWatchFolderFiles(const wxString& folder, bool subFolders, wxArrayString& files, const KeepGoing& keepGoing)
{
    if (folder.empty())
        return true;
    Lister lister{subFolders, files, keepGoing, {}, 0};
    return lister.List(folder);
}

int DeleteErasedRows(Catalogue& db, const wxString& folder, bool includeImages, const KeepGoing& keepGoing)
{
    return db.DeleteVanishedRows(folder, false, includeImages, keepGoing);
}

void BuildJobList(Catalogue& db, const WatchList& watchFolders, const wxString& folder, int sortKey,
                  bool manageImage, MovieList& jobs, const std::function<void(size_t, size_t)>& progress)
{
    const size_t n = watchFolders.size();
    for (size_t i = 0; i < n; ++i)
    {
        // Called for skipped watch folders too, so the index runs from 0 to n - 1 without gaps,
        // whatever folder is asked for.
        if (progress)
            progress(i, n);
        const WatchRec& w = watchFolders[i];
        if (!folder.empty() && folder != w.DIR)
            continue;
        db.SelectFromMovie(jobs, w.DIR, wxString(), sortKey, w.SUB == "1", manageImage);
    }
}

bool IsThumbId(const wxString& id)
{
    // An empty id has to be refused here, since the loop below would find no wrong character in it
    // and accept it.
    if (id.empty() || id == DbAccessor::kIncompleteId)
        return false;
    for (wxUniChar c : id)
    {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

long WholeSeconds(const wxString& length)
{
    double v = 0;
    wxString text = length;
    text.Trim(true).Trim(false);
    // ToCDouble expects a decimal point in every locale and fails on trailing text, so "12.5" is
    // read and "12 min" gives -1. The isfinite test catches "inf" and "nan", which may parse as
    // numbers.
    if (text.empty() || !text.ToCDouble(&v) || !std::isfinite(v) || v < 0)
        return -1;
    // The cap comes before the cast, because converting a double that is too large for the integer
    // type is undefined. Below it the fraction is dropped: "12.9" gives 12.
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<long>(v); // truncated
}

wxString SnapperPath(const wxString& programDir)
{
    return FilePath::Combine(FilePath::Combine(programDir, "cores"), "Thumbforge");
}

wxString StyleFolderOf(const wxString& thumbRoot, int width, int height, int count)
{
    ThumbStyle style;
    style.width = width;
    style.height = height;
    style.count = count;
    return StripSep(ThumbStore::StyleFolder(thumbRoot, style));
}

wxArrayString SnapperArgv(const SnapperJob& job)
{
    // A full path never starts with '-', so the parser cannot take it for an option.
    wxFileName movie(job.moviePath);
    // From the working folder /m, "-x.avi" becomes "/m/-x.avi".
    movie.MakeAbsolute();
    wxArrayString argv;
    argv.Add(SnapperPath(job.programDir));
    argv.Add("-a");
    argv.Add("Reelshelf.app");
    argv.Add("-m");
    argv.Add(wxString::Format("%d", job.method));
    argv.Add("-d");
    argv.Add(wxString::Format("%ld", job.duration));
    argv.Add("-c");
    argv.Add(wxString::Format("%d", job.count));
    argv.Add("-s");
    argv.Add(wxString::Format("%dx%d", job.width, job.height));
    argv.Add("-o");
    argv.Add(StripSep(job.styleFolder));
    argv.Add("-i");
    argv.Add(job.id);
    argv.Add(movie.GetFullPath());
    return argv;
}

// Meant for reading only: it shows the movie path as the job holds it, whereas SnapperArgv passes
// the absolute one. An option changed there has to be changed here as well, or the logs no longer
// match what was run.
wxString SnapperCommandLine(const SnapperJob& job)
{
    return wxString::Format("%s -a %s -m %d -d %ld -c %d -s %s -o \"%s\" -i %s \"%s\"", SnapperPath(job.programDir),
                            "Reelshelf.app", job.method, job.duration, job.count,
                            wxString::Format("%dx%d", job.width, job.height), StripSep(job.styleFolder), job.id,
                            job.moviePath);
}

wxString InfoFilePath(const wxString& tempDir)
{
    return FilePath::AddPathSeparator(tempDir) + "_info.Reelshelf.utf8.txt";
}

bool WriteInfoFile(const wxString& tempDir, const wxString& styleFolder, const wxString& moviePath)
{
    wxArrayString lines;
    // The order is fixed: the style folder is the first line, the movie path the second.
    lines.Add(StripSep(styleFolder));
    lines.Add(moviePath);
    return WriteTextFileCrlf(InfoFilePath(tempDir), lines);
}

void RemoveInfoFile(const wxString& tempDir)
{
    const wxString path = InfoFilePath(tempDir);
    wxLogNull quiet; // one that is already gone is no matter
    if (wxFileExists(path))
        wxRemoveFile(path);
}

wxString CommandLogPath(const wxString& tempDir)
{
    return FilePath::AddPathSeparator(tempDir) + "CommandLog.txt";
}

bool WriteCommandLog(const wxString& tempDir, const wxString& command)
{
    wxArrayString lines;
    lines.Add(command);
    return WriteTextFileCrlf(CommandLogPath(tempDir), lines);
}

bool LastThumbExists(const wxString& styleFolder, const wxString& id, int count)
{
    return ThumbSetIsWhole(styleFolder, id, count);
}

int FillMissingThumbs(const wxString& styleFolder, const wxString& id, int count, const wxString& placeholder)
{
    // Without a placeholder there is nothing to copy, so the set is left as it is and 0 is
    // returned.
    if (id.empty() || !wxFileExists(placeholder))
        return 0;
    wxLogNull quiet; // a thumbnail that cannot be written stays missing
    int copies = 0;
    for (int n = 1; n <= count; ++n)
    {
        const wxString thumb = ThumbSetFile(styleFolder, id, n);
        // The content decides, not mere existence, so an empty or broken file is replaced too.
        // That is why the copy below is allowed to overwrite.
        if (IsReadableJpeg(thumb))
            continue;
        // A failed copy is not counted and the loop goes on, so the result can be lower than the
        // number of missing thumbnails.
        if (wxCopyFile(placeholder, thumb, true))
            ++copies;
    }
    return copies;
}

wxArrayString ToolsNeeded(int method, long duration, const wxString& moviePath)
{
    const wxString ext = AsciiLower(wxFileName(moviePath).GetExt());
    // The extension was lowered above, so "CLIP.MTS" counts as a sequence as well.
    const bool sequence = method >= 10 || ext == "m2ts" || ext == "mts";
    wxArrayString tools;
    // An unknown length stays unknown to the snapper's own probe (the same
    // ffmpeg report): it cuts one frame with ffmpeg and never needs mplayer.
    if (duration <= 0 || sequence)
        tools.Add("ffmpeg");
    // This condition is the exact opposite of the one above, so the list holds exactly one tool.
    // Method 0 with 120 seconds needs mplayer for "a.avi" but ffmpeg for "a.mts"; with a duration
    // of 0 both need ffmpeg.
    if (duration > 0 && !sequence)
        tools.Add("mplayer");
    return tools;
}

wxString FindSnapperTool(const wxString& programDir, const wxString& tool)
{
    return FindTool(tool, FilePath::Combine(programDir, "cores"));
}
}
