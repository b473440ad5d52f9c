#pragma once

#include "MovieRec.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <vector>

// Turns listing query results into the HTML rows of the movie list, the
// parallel path array, the property text and the list file "files-utf8.txt".
// Class-level functions only; the one piece of state is the rendering style.
class DataRecordParser
{
public:
    // Thumbnail width, height, count per movie and text column width, in pixels.
    struct Style
    {
        int width = 0;
        int height = 0;
        int count = 0;
        int textWidth = 0;
    };

    enum VIEW_TYPE
    {
        VIEW_TYPE_THUMBNAIL = 1, // the thumbnail-strip row; the only layout there is
    };

    // Set once at start-up from the settings.
    static Style m_style_movie;

    // HTML colours of the rows ("#rrggbb" or a colour name). An empty text
    // colour leaves the renderer's default; the window sets them from the
    // system colours so that rows stay readable in dark themes.
    struct Colours
    {
        wxString text;
        wxString background; // the list's own background; the album page takes it too
        wxString score = "red";
        wxString comment = "blue";
    };
    static Colours m_colours;
    // Score and comment colours that read well on a background of the given
    // brightness (0 to 255): today's red and blue on light ones, lighter
    // tints of them on dark ones.
    static Colours ColoursFor(const wxString& text, const wxString& background, int backgroundLuminance);

    // Appends one row per record to rows, in list order, and replaces the list
    // file in the folder that holds thumbRoot. thumbRoot has no trailing
    // separator. Returns the number of records. Every view type renders the
    // strip row, so rows stay index-aligned with the records. Rows of files
    // inside one of offlineFolders (each ending in the separator) show as
    // offline: the name muted and marked.
    static int QueryHtmlFromWatch(const MovieList& list, wxArrayString& rows, const wxString& thumbRoot,
                                  int viewType, const std::vector<wxString>& offlineFolders = {});

    // The row QueryHtmlFromWatch makes for record, alone: for changing one
    // row of a list in place. The list file is left as it is.
    static wxString HtmlRowOf(const MovieRec& record, const wxString& thumbRoot,
                              const std::vector<wxString>& offlineFolders = {});

    // The HTML colour of offline rows' name and mark; the window sets it
    // from the system's grey text colour.
    static wxString m_offlineColour;

    // One list row. Texts are escaped for HTML here; callers pass them raw.
    static wxString makeHtmlRow(const wxString& thumbRoot, const wxString& thumbId, const wxString& fileName,
                                const wxString& scoreText, const wxString& lengthText, const wxString& sizeText,
                                const wxString& comment, int width, int height, int count,
                                const wxString& dateText);

    // Clears paths, then appends each record's MOVIE_PATH. Returns the count.
    static int SetMoviePathsFromMovieTable(const MovieList& list, wxArrayString& paths);

    // Copies record index into record and returns 0; -1 (record untouched)
    // when there is no such index.
    static int GetMovieDataRecordFromMovieTable(const MovieList& list, MovieRec& record, int index);

    // Multi-line plain text for the detail panel (a text box, not HTML).
    static wxString GetPropertyTextFromMovieDataRecord(const MovieRec& record);

    static wxString ParseLength(const wxString& text);
    static wxString ParseSize(const wxString& text);
    static wxString ParseFileDate(const wxString& text);
    static wxString ParseScore(const wxString& text, bool showPlus);

    // The exact text that precedes "<id>_NN.jpg" in every image reference of a
    // row: the file: URL of thumbRoot, "/", the style folder "WxHxN" and "/",
    // as written into the HTML. The album swaps it for "thum/WxHxN/".
    static wxString GetThumbUrlPrefix(const wxString& thumbRoot, int width, int height, int count);
    // The same for the current style.
    static wxString GetThumbUrlPrefix(const wxString& thumbRoot);

    // The style folder name "WxHxN".
    static wxString StyleFolderName(int width, int height, int count);

    // Where QueryHtmlFromWatch writes the list file for thumbRoot; empty when
    // thumbRoot names no folder.
    static wxString ListFilePath(const wxString& thumbRoot);

    // &, <, >, " and ' as character references.
    static wxString EscapeHtml(const wxString& text);

    // An image URL of a row that names a local file which is there but
    // cannot be shown (empty, or cut short): the list shows its placeholder
    // instead of letting the renderer fail on it. A missing file is not bad
    // (its thumbnails may still be on their way).
    static bool IsBadThumbUrl(const wxString& url);

};
