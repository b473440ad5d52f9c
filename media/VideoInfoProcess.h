#pragma once

#include "MovieRec.h"

#include <wx/arrstr.h>
#include <wx/string.h>

// Reads a movie file's size, times, length and stream descriptions into a
// catalogue record, with ffmpeg's report about the input.
class VideoInfoProcess
{
public:
    // Fills MOVIE_SIZE, LAST_DATE, FILE_DATE, REGIST_DATE, MOVIE_LENGTH, VIDEO and
    // AUDIO of `record` (other fields untouched). False, with the record
    // untouched, when the file is missing or smaller than 1024 bytes. ffmpeg is
    // looked up in <programFolder>/cores first, then on PATH; an empty
    // programFolder means the running executable's folder. When ffmpeg cannot be
    // found or run the record still gets "-1", "No Video" and "No Audio", and
    // `ffmpegMissing` (when given) is set to true.
    static bool GetVideoInfoFromFile(wxString path, MovieRec& record, const wxString& programFolder = wxString(),
                                     bool* ffmpegMissing = nullptr);

    // The part of GetVideoInfoFromFile that needs no ffmpeg: size and the
    // three dates. False, with the record untouched, for a missing file or
    // one smaller than 1024 bytes.
    static bool ReadFileFacts(const wxString& path, MovieRec& record);

    // "hh:mm:ss..." -> whole seconds as decimal text ("%d").
    static wxString hhmmssToSec(wxString text);

    // Takes length, video and audio descriptions from an ffmpeg input report.
    static void ApplyReport(const wxString& report, MovieRec& record);

    // The ffmpeg the probe uses: <programFolder>/cores/ffmpeg, else the one on
    // PATH; empty when there is none.
    static wxString FindFfmpeg(const wxString& programFolder = wxString());

    // Status text for a probe run without ffmpeg.
    static wxString FfmpegMissingText();

    // The argument vector of the probe of `path` with the given ffmpeg.
    static wxArrayString ProbeArgv(const wxString& ffmpeg, const wxString& path);
};
