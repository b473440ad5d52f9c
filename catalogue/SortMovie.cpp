/*
 * Maps a sort key to the SQL that orders the movie listing, and supplies the labels of the sort
 * choice. Both tables are indexed by the same key, but the labels stop after the keys a person can
 * choose. The view counter's entries come last among those, so the shorter choice is simply the
 * start of the longer one.
 */
#include "SortMovie.h"

#include <wx/intl.h>

namespace
{
// Must stay in the order of SortMovieKey. The texts that begin with AND need a statement that
// already has a WHERE condition to extend.
const char* const kOrder[SortMovie::SORT_KEY_COUNT] = {
    " ORDER BY FILE_DATE DESC",
    " ORDER BY FILE_DATE",
    " ORDER BY SCORE DESC, FILE_DATE DESC",
    " ORDER BY SCORE, FILE_DATE DESC",
    " ORDER BY MOVIE_PATH",
    " ORDER BY MOVIE_PATH DESC",
    " ORDER BY MOVIE_SIZE",
    " ORDER BY MOVIE_SIZE DESC",
    " ORDER BY MOVIE_LENGTH",
    " ORDER BY MOVIE_LENGTH DESC",
    " ORDER BY MOVIE_NAME, MOVIE_SIZE",
    " AND VIEW_COUNT > 0 ORDER BY VIEW_COUNT DESC, VIEW_DATE DESC",
    " AND VIEW_COUNT > 0 ORDER BY VIEW_COUNT, VIEW_DATE DESC",
    " AND VIEW_DATE <> '' ORDER BY VIEW_DATE DESC, VIEW_COUNT DESC",
    " AND VIEW_DATE <> '' ORDER BY VIEW_DATE, VIEW_COUNT DESC",
    " ORDER BY LAST_DATE",
    " ORDER BY LAST_DATE DESC",
    " ORDER BY VIEW_COUNT",
    " ORDER BY VIEW_COUNT DESC",
    " ORDER BY MOVIE_NAME",
    " ORDER BY MOVIE_NAME DESC",
    " ORDER BY REGIST_DATE",
    " ORDER BY REGIST_DATE DESC",
};

// wxTRANSLATE only marks a text for the message catalogue; the lookup happens in GetSortLabels on
// each call, so the labels follow the language then in use.
const char* const kLabels[SortMovie::kChoiceCountWithView] = {
    wxTRANSLATE("Access D"),   wxTRANSLATE("Access A"),   wxTRANSLATE("Score D"),
    wxTRANSLATE("Score A"),    wxTRANSLATE("FilePath A"), wxTRANSLATE("FilePath D"),
    wxTRANSLATE("Size A"),     wxTRANSLATE("Size D"),     wxTRANSLATE("Duration A"),
    wxTRANSLATE("Duration D"), wxTRANSLATE("*Find Dup"),  wxTRANSLATE("*Count D"),
    wxTRANSLATE("*Count A"),   wxTRANSLATE("*View D"),    wxTRANSLATE("*View A"),
};
}

wxString SortMovie::GetSortMovieString(int key)
{
    if (key < 0 || key >= SORT_KEY_COUNT)
        return wxString();
    return wxString::FromAscii(kOrder[key]);
}

wxArrayString SortMovie::GetSortLabelKeys(bool useViewCounter)
{
    wxArrayString labels;
    const int n = useViewCounter ? kChoiceCountWithView : kChoiceCountWithoutView;
    for (int i = 0; i < n; ++i)
        labels.Add(wxString::FromAscii(kLabels[i]));
    return labels;
}

wxArrayString SortMovie::GetSortLabels(bool useViewCounter)
{
    wxArrayString labels;
    for (const wxString& key : GetSortLabelKeys(useViewCounter))
        labels.Add(wxGetTranslation(key));
    return labels;
}
