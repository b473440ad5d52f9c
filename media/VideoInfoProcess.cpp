/*
 * Gathers what the catalogue keeps about a movie file from two sources: the file system and the
 * text ffmpeg prints about its input. GetVideoInfoFromFile runs ReadFileFacts first and stops if
 * that refuses the file, then runs the probe and hands its error output to ApplyReport. A failed
 * probe does not fail the call, because ApplyReport has a fallback for each part it cannot find.
 */
#include "VideoInfoProcess.h"

#include "FilePath.h"
#include "OniRegEx.h"
#include "SyncExecute.h"
#include "Tools.h"

#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace
{
const char kTimeFormat[] = "%Y-%m-%d %H:%M:%S";

wxString FormatTime(const wxDateTime& t)
{
    return t.IsValid() ? t.Format(kTimeFormat) : wxString();
}

// Creation time: the birth time where the file system keeps one, otherwise
// the last status change, which is what stat() offers.
wxDateTime CreationTime(const wxString& path, const wxDateTime& fallback)
{
#ifdef STATX_BTIME
    struct statx sx;
    const wxCharBuffer fn = path.fn_str();
    // statx can succeed without a birth time, so the returned mask is checked as well as the
    // result.
    if (fn.data() && statx(AT_FDCWD, fn.data(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
        return wxDateTime(static_cast<time_t>(sx.stx_btime.tv_sec));
#else
    (void)path;
#endif
    return fallback;
}

int Digits2(const wxString& text, size_t at)
{
    long v = 0;
    text.Mid(at, 2).ToLong(&v, 10);
    return static_cast<int>(v);
}
}

// Reads two digits at positions 0, 3 and 6 and skips the separators unchecked: "01:02:03.45" gives
// 3600 + 120 + 3 = "3723".
wxString VideoInfoProcess::hhmmssToSec(wxString text)
{
    const int h = Digits2(text, 0);
    const int m = Digits2(text, 3);
    const int s = Digits2(text, 6);
    return wxString::Format("%d", h * 3600 + m * 60 + s);
}

void VideoInfoProcess::ApplyReport(const wxString& report, MovieRec& record)
{
    // The second group stops at whole seconds, so the fraction ffmpeg prints is dropped.
    wxArrayString found;
    if (OnigRegGetMatch_all("Input #0, (.*?),.*?Duration: ([0-9][0-9]:[0-9][0-9]:[0-9][0-9])", report, 2, found) > 0)
        record.MOVIE_LENGTH = hhmmssToSec(found[0]);
    else
        record.MOVIE_LENGTH = "-1";

    // The fallback text is translated, so what is stored depends on the language in use at the
    // time.
    if (OnigRegGetMatch_all(": Video: (.*?)\n", report, 1, found) > 0)
        record.VIDEO = found[0];
    else
        record.VIDEO = _("No Video");

    if (OnigRegGetMatch_all(": Audio: (.*?)\n", report, 1, found) > 0)
        record.AUDIO = found[0];
    else
        record.AUDIO = _("No Audio");
}

wxString VideoInfoProcess::FindFfmpeg(const wxString& programFolder)
{
    const wxString folder = programFolder.empty() ? ExecutableFolder() : programFolder;
    return FindTool("ffmpeg", FilePath::Combine(folder, "cores"));
}

wxString VideoInfoProcess::FfmpegMissingText()
{
    return _("ffmpeg was not found: lengths and stream details cannot be read.");
}

wxArrayString VideoInfoProcess::ProbeArgv(const wxString& ffmpeg, const wxString& path)
{
    // An absolute path never starts with '-' and never reads as "proto:...".
    wxFileName fn(path);
    fn.MakeAbsolute();
    wxArrayString argv;
    argv.Add(ffmpeg);
    argv.Add("-nostdin");
    argv.Add("-hide_banner");
    argv.Add("-i");
    argv.Add(fn.GetFullPath());
    return argv;
}

bool VideoInfoProcess::GetVideoInfoFromFile(wxString path, MovieRec& record, const wxString& programFolder,
                                            bool* ffmpegMissing)
{
    if (ffmpegMissing)
        *ffmpegMissing = false;
    if (!ReadFileFacts(path, record))
        return false;

    const wxString ffmpeg = FindFfmpeg(programFolder);
    wxString out, err;
    int rc = -1;
    if (!ffmpeg.empty())
        rc = SyncExecute(ProbeArgv(ffmpeg, path), out, err, true); // exits 1 without an output file
    // -1 covers both no ffmpeg found and one that could not be run. Other exit codes are ignored,
    // as a probe normally ends with an error.
    if (rc == -1 && ffmpegMissing)
        *ffmpegMissing = true;
    // ffmpeg writes its report to standard error, so out is not used.
    ApplyReport(err, record);
    return true;
}

bool VideoInfoProcess::ReadFileFacts(const wxString& path, MovieRec& record)
{
    wxFileName fn(path);
    if (!fn.FileExists())
        return false;
    const wxULongLong size = fn.GetSize();
    // wxInvalidSize is a huge number that the 1024 test alone would let through.
    if (size == wxInvalidSize || size < 1024)
        return false;
    record.MOVIE_SIZE = size.ToString();

    wxDateTime accessed, modified, changed;
    // Unreadable times do not fail the call: FormatTime turns an invalid date into empty text.
    if (!fn.GetTimes(&accessed, &modified, &changed))
        modified = changed = wxDateTime();
    record.REGIST_DATE = FormatTime(wxDateTime::Now());
    record.LAST_DATE = FormatTime(modified);
    record.FILE_DATE = FormatTime(CreationTime(fn.GetFullPath(), changed));
    return true;
}
