#pragma once

#include <wx/string.h>

#include <utility>
#include <vector>

// One MOVIE row; every column held as text, in table order.
struct MovieRec
{
    wxString movie_id;
    wxString MOVIE_NAME;   // thumbnail id, not the file name
    wxString MOVIE_PATH;
    wxString MOVIE_LENGTH; // seconds; 0 still picture, -1 unknown
    wxString MOVIE_SIZE;
    wxString LAST_DATE;
    wxString FILE_DATE;
    wxString REGIST_DATE;
    wxString SCORE;
    wxString VIEW_COUNT;
    wxString VIEW_DATE;
    wxString CONTAINER;
    wxString VIDEO;
    wxString AUDIO;
    wxString RESERVE1;
    wxString RESERVE2;
    wxString RESERVE3;
    wxString RESERVE4;
    wxString COMMENT1;
    wxString COMMENT2;
    wxString COMMENT3;
    wxString NOTE;

    // Filled by the thumbnail job queue only.
    wxString jobStyleFolder;
    int jobThumbCount = 0;

    MovieRec() = default;
    MovieRec(const MovieRec&) = default;
    MovieRec& operator=(const MovieRec&) = default;
    // wxString (3.2) cannot be moved, only copied; a moved record swaps its
    // texts instead, so growing and filtering lists copies no text.
    MovieRec(MovieRec&& other) noexcept { swap(other); }
    MovieRec& operator=(MovieRec&& other) noexcept
    {
        MovieRec taken(std::move(other));
        swap(taken);
        return *this;
    }
    void swap(MovieRec& other) noexcept;

    static constexpr int kColumnCount = 22;
    // The n-th column's member, in table order.
    wxString& Column(int n);
    const wxString& Column(int n) const;
};

// One WATCH row.
struct WatchRec
{
    wxString DIR; // ends in the path separator
    wxString AUTO;
    wxString WATCH;
    wxString SUB; // "1": the whole tree below DIR is scanned
};

// Query results: the list owns its records.
using MovieList = std::vector<MovieRec>;
using WatchList = std::vector<WatchRec>;
