#pragma once

#include <wx/string.h>

// The thumbnail style: the first three name the style folder.
struct ThumbStyle
{
    int width = 0;
    int height = 0;
    int count = 0;
    int textWidth = 0; // text column beside the strip, used by the list rendering
};

// Where the thumbnails of one style live: <root>/<W>x<H>x<N>/<id>_NN.jpg.
namespace ThumbStore
{
// "%dx%dx%d": width, height, count.
wxString StyleFolderName(const ThumbStyle& style);

// The style folder under the thumbnail root, with a trailing separator.
wxString StyleFolder(const wxString& thumbRoot, const ThumbStyle& style);

// "<id>_NN.jpg" (numbers above 99 take three digits).
wxString ThumbFileName(const wxString& id, int number);

// Thumbnail `number` of `id` inside a style folder already worked out (a
// job's stored folder); the folder may lack its trailing separator.
wxString ThumbPathInFolder(const wxString& styleFolder, const wxString& id, int number);

// Creates the style folder (mode 0777, parents not created) unless it exists.
// True when it exists afterwards.
bool CreateStyleFolder(const wxString& thumbRoot, const ThumbStyle& style);

// Full path of thumbnail `number` (1..count) of `id`.
wxString ThumbPath(const wxString& thumbRoot, const ThumbStyle& style, const wxString& id, int number);

// The file whose presence means the whole set exists: number = count.
wxString LastThumbPath(const wxString& thumbRoot, const ThumbStyle& style, const wxString& id);

// Deletes the files "<id>*.jpg" in the style folder (files only, no recursion).
// Returns how many were deleted; a file that cannot be deleted stays silently.
// An empty id deletes nothing.
int DeleteThumb(const wxString& thumbRoot, const ThumbStyle& style, const wxString& id);
}
