#pragma once

#include "WorkerClient.h"

#include <wx/string.h>

#include <string>
#include <vector>

// Clips for the media worker's tests, made with ffmpeg (and mkvmerge) on
// first use in a folder of the test's own.
namespace workertest
{
// Every clip the tests make, by name; the probe of each is compared with
// ffmpeg's own report.
const std::vector<std::string>& ClipNames();

// The clip's path, made when missing; empty (and a test failure) when it
// cannot be made.
wxString Clip(const std::string& name);

// The length in whole seconds a clip was made with (0 for pictures and
// files without video time).
double ClipSeconds(const std::string& name);

// The worker program of the build.
std::string WorkerProgram();
mediaworker::WorkerClient::Options WorkerOptions();

// Bytes of a wx path as the worker takes them.
std::string Bytes(const wxString& path);

// The moment a stamped thumbnail shows, in seconds (frame number / 25);
// -1 when it cannot be read. Stamped clips carry their frame number in
// white blocks along the top of the picture.
double StampTime(const wxString& jpg);

// The size of a JPEG, -1 x -1 when it does not decode.
void JpegSize(const wxString& jpg, int& width, int& height);

// Mean grey level of the four quarters of a JPEG (top left, top right,
// bottom left, bottom right); empty when it does not decode.
std::vector<int> QuarterLevels(const wxString& jpg);

// Whether a thumbnail shows nothing, by the snapper's own rule.
bool LooksBlank(const wxString& jpg);
}
