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

    // An sRGB colour: the rows' colours are chosen without a display.
    struct Rgb
    {
        unsigned char r = 0;
        unsigned char g = 0;
        unsigned char b = 0;
        bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    };
    // The contrast ratio of two colours (1 to 21) by their relative luminance,
    // as the WCAG reads it; 4.5 is enough for text of any size.
    static double Contrast(Rgb a, Rgb b);
    static constexpr double kReadableContrast = 4.5;
    // colour itself when it reads on background; otherwise the least
    // lightened or darkened form of it that does (white or black at worst).
    static Rgb Readable(Rgb colour, Rgb background, double minimum = kReadableContrast);
    // "#rrggbb".
    static wxString Html(Rgb colour);

    // HTML colours of the rows ("#rrggbb"). An empty text colour leaves the
    // renderer's default. The selected row is drawn by the list on its
    // selection colour: it has colours of its own.
    struct Colours
    {
        wxString text;
        wxString background; // the list's own background; the album page takes it too
        wxString score = "red";
        wxString comment = "blue";
        wxString offline = "#808080";
        wxString selection;  // empty: the list's own selection colours
        wxString selectedText;
        wxString selectedScore;
        wxString selectedComment;
        wxString selectedOffline;
    };
    static Colours m_colours;
    // The colours of the list from the system's: its text and background,
    // the selection's background and text, and grey text. Score and comment
    // keep their red and blue (lighter tints on dark backgrounds) as far as
    // they read; every text, selected or not, reads at kReadableContrast at
    // least, the selection's background darkened or lightened when its own
    // text does not.
    static Colours ColoursFor(Rgb text, Rgb background, Rgb highlight, Rgb highlightText, Rgb grey);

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

    // One list row. Texts are escaped for HTML here; callers pass them raw.
    static wxString makeHtmlRow(const wxString& thumbRoot, const wxString& thumbId, const wxString& fileName,
                                const wxString& scoreText, const wxString& lengthText, const wxString& sizeText,
                                const wxString& comment, int width, int height, int count,
                                const wxString& dateText); // stored form, shown by DateText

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
    // A stored date ("YYYY-MM-DD", any time after it dropped) as the user
    // reads it: the locale's short date, or ISO 8601 when no locale is set
    // (LC_TIME is C or POSIX). Rows and the album show this. Text that is no
    // date stays as it is; the catalogue keeps its own form.
    static wxString DateText(const wxString& stored);
    // The same with the time ("YYYY-MM-DD HH:MM:SS"), for the details.
    static wxString DateTimeText(const wxString& stored);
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
