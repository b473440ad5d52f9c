#pragma once

// The one rule by which Reelshelf's job queue and Thumbforge judge a set of
// thumbnails: it is whole when every thumbnail 1..count is a JPEG that
// decodes without a fault. A set with a gap anywhere (a missing, empty,
// cut-short or foreign file) is made again; the queue patches what a job
// could not make by the same rule.

#include <wx/string.h>

#include <vector>

// Grey levels of a decoded JPEG.
struct JpegGrey
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};

// Decodes a JPEG file to grey levels, scaled down by libjpeg (1/2, 1/4 or
// 1/8) as far as the width stays at least minWidth. False (and out empty)
// for what is not a regular file, an empty or huge file, and a JPEG with any
// fault or warning: a file cut short is only a warning to libjpeg.
bool DecodeJpegGrey(const wxString& path, int minWidth, JpegGrey& out);

// Whether path is a JPEG that decodes whole (at the smallest scale, which
// still reads every byte of it).
bool IsReadableJpeg(const wxString& path);

// Thumbnail n of id in a style folder: <folder>/<id>_NN.jpg, more digits above 99.
wxString ThumbSetFile(const wxString& folder, const wxString& id, long n);

// Whether every thumbnail 1..count of id in folder is there: a regular file
// that is not empty. Enough where each thumbnail appears under its name only
// once it is whole (the worker's sets, strips taken from the server).
bool ThumbSetIsPresent(const wxString& folder, const wxString& id, long count);

// Whether every thumbnail 1..count of id in folder is a readable JPEG. A
// set of no thumbnails (count below 1) has nothing to make and is whole.
bool ThumbSetIsWhole(const wxString& folder, const wxString& id, long count);
