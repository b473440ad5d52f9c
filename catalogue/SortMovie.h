#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

// The orders of the movie listing. Keys 0..14 are the sort choice's entries
// (the index of an entry is its key); 15..22 exist for callers only.
class SortMovie
{
public:
    enum SortMovieKey
    {
        SORT_ACCESS_D = 0,
        SORT_ACCESS_A,
        SORT_SCORE_D,
        SORT_SCORE_A,
        SORT_FILEPATH_A,
        SORT_FILEPATH_D,
        SORT_SIZE_A,
        SORT_SIZE_D,
        SORT_DURATION_A,
        SORT_DURATION_D,
        SORT_FIND_DUP,    // 10: also reduces the list to duplicates
        SORT_COUNT_D,     // 11..14 list played movies only
        SORT_COUNT_A,
        SORT_VIEW_D,
        SORT_VIEW_A,
        SORT_LASTDATE_A,  // 15
        SORT_LASTDATE_D,
        SORT_VIEWCOUNT_A,
        SORT_VIEWCOUNT_D,
        SORT_NAME_A,
        SORT_NAME_D,
        SORT_REGISTDATE_A,
        SORT_REGISTDATE_D, // 22
        SORT_KEY_COUNT
    };

    // Entries of the sort choice without and with the view keys.
    static constexpr int kChoiceCountWithoutView = 11;
    static constexpr int kChoiceCountWithView = 15;

    // Text appended to the listing statement; empty for -1 or any unknown key.
    // Keys 11..14 begin with " AND " (they narrow the list as well as order it).
    static wxString GetSortMovieString(int key);

    // Untranslated labels of keys 0..14 in key order.
    static wxArrayString GetSortLabelKeys(bool useViewCounter);
    // The sort choice's entries, translated; the view keys only with the view counter.
    static wxArrayString GetSortLabels(bool useViewCounter);
};
