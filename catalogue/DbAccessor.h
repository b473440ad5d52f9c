#pragma once

#include "MovieRec.h"
#include "SortMovie.h"

#include <wx/string.h>

struct sqlite3;

// The only code that talks to the catalogue file. Every value reaches SQLite
// as a bound parameter; operations return SQLite's result code (0 success,
// 19 constraint, e.g. a path that is already catalogued) unless noted.
class DbAccessor
{
public:
    static constexpr int kMaxScore = 4;
    static constexpr int kMaxViewCount = 1000;
    // MOVIE_NAME of a row whose thumbnail id is not known yet.
    static const wxString kIncompleteId;

    // Opens an existing catalogue file (never creates one). A failed open is
    // not reported here: every statement then fails with SQLite's code.
    explicit DbAccessor(const wxString& path);
    ~DbAccessor();
    DbAccessor(const DbAccessor&) = delete;
    DbAccessor& operator=(const DbAccessor&) = delete;

    const wxString& GetPath() const { return m_path; }
    bool IsOpen() const { return m_db != nullptr; }

    // WATCH table.
    int SelectFromWatch(WatchList& list); // empties list; ascending DIR
    int InsertIntoWatchRec(const WatchRec& rec);
    int DeleteWatchRec(const wxString& dir); // exact DIR
    // 1: path is a watch folder, 2: it lies inside one, 3 (only with
    // checkContained): a watch folder lies inside it, 0: unrelated.
    int ExistsWatchFolder(const wxString& path, bool checkContained);

    // MOVIE rows.
    int InsertIntoMovieRec(const MovieRec& rec); // movie_id = max + 1; score, counts, comment empty
    int UpdateMovieRec(const MovieRec& rec);     // probed facts only, selected by MOVIE_PATH
    // A path ending in the separator: the rows of the files directly in that
    // folder. Any other path: that one file's row.
    int DeleteMovieRec(const wxString& path);
    int CountMovieName(const wxString& name); // rows carrying this thumbnail id (a count)
    int ScoreUpMovie(const wxString& path);   // up to kMaxScore
    int ScoreDownMovie(const wxString& path); // down to 0
    int ViewCountUp(const wxString& path);    // up to kMaxViewCount
    int UpdateViewDate(const wxString& path, const wxString& date);
    int UpdateMovieComment(const wxString& path, const wxString& comment);
    int ResetViewCounter(); // every row: count 0, view date empty

    // Look-ups of one file by its exact path; rows of length 0 (still
    // pictures) count only when includeImages is set.
    bool GetMovieByPath(const wxString& path, MovieRec& rec, bool includeImages);
    bool ExistsMoviePath(const wxString& path);         // images excluded
    bool ExistsMoviePathAndValid(const wxString& path); // row present and id known
    double GetDuration(const wxString& path, bool includeImages); // -1.0 without a row

    // Deletes the rows of the files directly in folder (every row when folder
    // is empty) whose file is gone. Returns the number of rows examined.
    int DeleteErasedMovieRec(const wxString& folder, bool includeImages);

    // Thumbnail files "<root>/<w>x<h>x<n>/<id>_NN.jpg". Removes 1, 2, ... up to
    // count, stopping at the first missing file; nothing when another row
    // shares the id.
    void DeleteThumbFile(const wxString& id, const wxString& thumbRoot, int width, int height,
                         int count);
    // DeleteThumbFile for every movie directly in folder.
    void DeleteThumbFilesByFolder(const wxString& folder, const wxString& thumbRoot, int width,
                                  int height, int count, bool includeImages);

    // The listing: rows of folder (with or without its sub-folders; the whole
    // catalogue when folder is empty), narrowed by keyword (LIKE over path and
    // comment; % and _ are wildcards), without still pictures unless
    // includeImages, in the order of a SortMovie key (-1: none). Rows are
    // appended to list. Folder text matches literally and case-sensitively.
    int SelectFromMovie(MovieList& list, const wxString& folder, const wxString& keyword, int key,
                        bool subFolders, bool includeImages);

    // Keeps the rows whose (MOVIE_NAME, MOVIE_SIZE) pair repeats in a list
    // sorted by MOVIE_NAME, MOVIE_SIZE, and every row sharing such a name.
    static void HideDupFromMovie(MovieList& list);

private:
    wxString m_path;
    sqlite3* m_db = nullptr;
};
