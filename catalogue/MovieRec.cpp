/*
 * Reaches a record's columns by number through one table of member pointers, which swap walks too.
 */
#include "MovieRec.h"

namespace
{
// Must keep the MOVIE table's order, since SELECT * rows are filled by position: 18 is COMMENT1.
wxString MovieRec::* const kColumns[MovieRec::kColumnCount] = {
    &MovieRec::movie_id,    &MovieRec::MOVIE_NAME, &MovieRec::MOVIE_PATH, &MovieRec::MOVIE_LENGTH,
    &MovieRec::MOVIE_SIZE,  &MovieRec::LAST_DATE,  &MovieRec::FILE_DATE,  &MovieRec::REGIST_DATE,
    &MovieRec::SCORE,       &MovieRec::VIEW_COUNT, &MovieRec::VIEW_DATE,  &MovieRec::CONTAINER,
    &MovieRec::VIDEO,       &MovieRec::AUDIO,      &MovieRec::RESERVE1,   &MovieRec::RESERVE2,
    &MovieRec::RESERVE3,    &MovieRec::RESERVE4,   &MovieRec::COMMENT1,   &MovieRec::COMMENT2,
    &MovieRec::COMMENT3,    &MovieRec::NOTE,
};
}

wxString& MovieRec::Column(int n)
{
    // Unchecked: n must be 0 to 21.
    return this->*kColumns[n];
}

const wxString& MovieRec::Column(int n) const
{
    return this->*kColumns[n];
}

void MovieRec::swap(MovieRec& other) noexcept
{
    for (wxString MovieRec::* column : kColumns)
        (this->*column).swap(other.*column);
    // Not in the table, so swapped by name; a field missed here would be lost whenever a record is
    // moved.
    jobStyleFolder.swap(other.jobStyleFolder);
    std::swap(jobThumbCount, other.jobThumbCount);
}
