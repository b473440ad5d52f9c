#include "CatalogueFixture.h"
#include "TestSupport.h"

#include <wx/filefn.h>
#include <wx/filename.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

// The operations on rows, on the file and on the server alike.
class StoredRows : public StoreTest
{
};
// Gives each TEST_P of the suite its Store parameter; OpenStore(GetParam()) in the fixture then
// opens the matching catalogue, so a test body must not assume either kind.
RS_ON_BOTH_STORES(StoredRows);

namespace
{
// Reads one row back by its exact path. The final true lets image rows be found as well, which
// ExistsMoviePath would deny.
MovieRec Row(Catalogue& db, const wxString& path)
{
    MovieRec rec;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // stand in a function that returns one. If the row is not there the test goes on with a record
    // nobody filled, so the comparisons that follow may fail too; the path printed here is the
    // real cause.
    EXPECT_TRUE(db.GetMovieByPath(path, rec, true)) << path;
    return rec;
}
}

// An empty result is a success: both selects return 0 and leave no rows. The key -1 asks for no
// particular order.
TEST_P(StoredRows, FreshCatalogueIsEmpty)
{
    MovieList movies;
    EXPECT_EQ(m_db->SelectFromMovie(movies, "", "", -1, true, true), 0);
    EXPECT_TRUE(movies.empty());
    WatchList watches;
    // The stale entry shows that SelectFromWatch replaces the list's content, even when it has
    // nothing to put there. SelectFromMovie differs: it appends to what the caller passes.
    watches.push_back(WatchRec{"/stale/", "1", "1", "0"});
    EXPECT_EQ(m_db->SelectFromWatch(watches), 0);
    EXPECT_TRUE(watches.empty());
}

// Opening a path where no file exists must not leave an empty database behind, since that would
// pass for a real catalogue at the next start. The accessor object still exists, so its calls have
// to report failure through a nonzero result and leave the caller's list alone.
TEST_F(CatalogueTest, MissingFileIsNotCreatedAndStatementsFail)
{
    const wxString missing = m_folder + "/none.db";
    DbAccessor db(missing);
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(wxFileName::FileExists(missing));
    EXPECT_NE(db.InsertIntoMovieRec(Movie("/v/a.avi")), 0);
    MovieList list;
    EXPECT_NE(db.SelectFromMovie(list, "", "", -1, true, true), 0);
    EXPECT_TRUE(list.empty());
}

// A new row's number is one above the highest in the table, not the row count: a gets 1, b is
// raised to 41 by hand, and c then gets 42 although it is only the third row.
TEST_P(StoredRows, InsertNumbersRowsAndRefusesDuplicatePath)
{
    ASSERT_EQ(Insert("/v/a.avi"), 0);
    ASSERT_EQ(Insert("/v/b.avi"), 0);
    RawExec("UPDATE MOVIE SET movie_id = 41 WHERE MOVIE_PATH = '/v/b.avi'");
    ASSERT_EQ(Insert("/v/c.avi"), 0);
    EXPECT_EQ(Row(*m_db, "/v/a.avi").movie_id, "1");
    EXPECT_EQ(Row(*m_db, "/v/c.avi").movie_id, "42");

    // The second record shares only the path and differs in name, length and size, so any of its
    // values found in the stored row would show that the refused insert had overwritten something.
    // 19 is SQLite's constraint code, and the server store has to answer with the same number.
    MovieRec dup = Movie("/v/a.avi", "ffffffffffffffffffffffffffffffff", "7", "8");
    EXPECT_EQ(m_db->InsertIntoMovieRec(dup), 19);
    const MovieRec kept = Row(*m_db, "/v/a.avi");
    EXPECT_EQ(kept.MOVIE_NAME, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(kept.MOVIE_LENGTH, "95");
}

// Follows one record through insert and select. The length -1 must keep its sign, and the size
// 123456789012 does not fit in 32 bits, so both stores have to carry it in a wider integer.
TEST_P(StoredRows, InsertedRowReadsBackInColumnOrder)
{
    MovieRec in = Movie("/v/a.avi", "0123456789abcdef0123456789abcdef", "-1", "123456789012");
    in.CONTAINER = "avi";
    in.SCORE = "3"; // not taken from the record at insert
    ASSERT_EQ(m_db->InsertIntoMovieRec(in), 0);
    const MovieRec out = Row(*m_db, "/v/a.avi");
    EXPECT_EQ(out.MOVIE_LENGTH, "-1");
    EXPECT_EQ(out.MOVIE_SIZE, "123456789012");
    EXPECT_EQ(out.LAST_DATE, in.LAST_DATE);
    EXPECT_EQ(out.FILE_DATE, in.FILE_DATE);
    EXPECT_EQ(out.REGIST_DATE, in.REGIST_DATE);
    EXPECT_EQ(out.SCORE, "0");
    EXPECT_EQ(out.VIEW_COUNT, "0");
    EXPECT_EQ(out.VIEW_DATE, "");
    EXPECT_EQ(out.CONTAINER, "avi");
    EXPECT_EQ(out.VIDEO, in.VIDEO);
    EXPECT_EQ(out.AUDIO, in.AUDIO);
    // Columns from 14 on are not filled by this insert and must read back as empty text. The loop
    // goes by index, so a column added at the end is covered without a change here.
    for (int c = 14; c < MovieRec::kColumnCount; ++c)
        EXPECT_EQ(out.Column(c), "") << c;
    EXPECT_EQ(out.jobThumbCount, 0);
}

// Sends each awkward text through the insert, the comment update and the view date update. A
// writer that pasted text into its SQL would break on the quotes or run the DROP TABLE; one that
// treated backslash, % or _ specially would return something else or hit another row.
TEST_P(StoredRows, QuotesAndNonAsciiSurviveEveryWriter)
{
    const wxString texts[] = {
        "it's fine",
        "\"double\" and 'single' quotes; DROP TABLE MOVIE; --",
        wxString::FromUTF8("日本語の映画 – Ça déjà vu ü"),
        "100% _under_ \\back\\slash",
    };
    int n = 0;
    for (const wxString& t : texts)
    {
        // The text is part of the path too, so it also serves as the search key of both updates
        // and both look-ups. The running number keeps the four paths apart.
        const wxString path = "/v/" + t + wxString::Format("%d.avi", n++);
        MovieRec in = Movie(path);
        in.VIDEO = "Video: " + t;
        ASSERT_EQ(m_db->InsertIntoMovieRec(in), 0) << t;
        ASSERT_EQ(m_db->UpdateMovieComment(path, t), 0);
        ASSERT_EQ(m_db->UpdateViewDate(path, t), 0);
        const MovieRec out = Row(*m_db, path);
        EXPECT_EQ(out.MOVIE_PATH, path);
        EXPECT_EQ(out.VIDEO, in.VIDEO);
        EXPECT_EQ(out.COMMENT1, t);
        EXPECT_EQ(out.VIEW_DATE, t);
        EXPECT_TRUE(m_db->ExistsMoviePath(path));
    }
    // Four rows for four texts: no update added or removed a row, and the table itself is still
    // there.
    MovieList all;
    m_db->SelectFromMovie(all, "", "", -1, true, true);
    EXPECT_EQ(all.size(), 4u);

    // The watch folder's path makes the same round trip, and the delete must then match the stored
    // text exactly to remove it.
    WatchRec w{wxString::FromUTF8("/v/it's é/"), "0", "0", "0"};
    ASSERT_EQ(m_db->InsertIntoWatchRec(w), 0);
    WatchList watches;
    m_db->SelectFromWatch(watches);
    ASSERT_EQ(watches.size(), 1u);
    EXPECT_EQ(watches[0].DIR, w.DIR);
    EXPECT_EQ(m_db->DeleteWatchRec(w.DIR), 0);
    m_db->SelectFromWatch(watches);
    EXPECT_TRUE(watches.empty());
}

// Texts come back from their UTF-8 bytes: every length of character, NULL as
// the empty text, and bytes that are not UTF-8 (SQLite stores what it is
// given) read as wx's own converter reads them, without touching the others.
TEST_F(CatalogueTest, ColumnTextsDecodeFromStoredBytes)
{
    // Raw SQL is needed because the operations take wxString and could not produce such bytes.
    // Counting from 0, the values from column 12 on are the casts: VIDEO gets well-formed text,
    // columns 13 to 17 ill-formed text, and column 18, COMMENT1, is plain again.
    RawExec("INSERT INTO MOVIE VALUES(1, 'id', '/v/a.avi', 95, 1000, NULL, '', '', 0, 0, '', '',"
            " CAST(X'41C3A9E698A0F09F9880' AS TEXT), CAST(X'C328' AS TEXT), CAST(X'EDA080' AS TEXT),"
            " CAST(X'C080' AS TEXT), CAST(X'F4908080' AS TEXT), CAST(X'E698' AS TEXT), 'after', '', '', 'x')");
    const MovieRec rec = Row(*m_db, "/v/a.avi");
    EXPECT_EQ(rec.movie_id, "1");
    EXPECT_EQ(rec.LAST_DATE, "");
    // One character each of one, two, three and four bytes: ten bytes in all that must come back
    // as four characters.
    EXPECT_EQ(rec.VIDEO, wxString::FromUTF8("A\xC3\xA9\xE6\x98\xA0\xF0\x9F\x98\x80"));
    EXPECT_EQ(rec.VIDEO.length(), 4u);
    // The same bytes as in columns 13 to 17, in that order, which is why the loop subtracts 13.
    // What is expected is whatever FromUTF8 makes of them, so the test does not fix that result
    // itself.
    const char* bad[] = {"\xC3\x28", "\xED\xA0\x80", "\xC0\x80", "\xF4\x90\x80\x80", "\xE6\x98"};
    for (int c = 13; c < 18; ++c)
        EXPECT_EQ(rec.Column(c), wxString::FromUTF8(bad[c - 13])) << c;
    EXPECT_EQ(rec.COMMENT1, "after");
    EXPECT_EQ(rec.NOTE, "x");

    // Texts of every size, around the lengths a reader might treat specially.
    const size_t sizes[] = {0, 1, 254, 255, 256, 70000};
    // The comment repeats a character that takes three bytes in UTF-8, so 255 characters are 765
    // bytes and a reader that mixed up the two counts would cut the text. The path carries the
    // character count for the check below.
    for (size_t n : sizes)
    {
        const wxString path = wxString::Format("/v/%zu.avi", n);
        ASSERT_EQ(m_db->InsertIntoMovieRec(Movie(path)), 0);
        ASSERT_EQ(m_db->UpdateMovieComment(path, wxString(wxUniChar(0x6620), n)), 0);
    }
    MovieList list;
    ASSERT_EQ(m_db->SelectFromMovie(list, "/v/", "", SortMovie::SORT_FILEPATH_A, false, true), 0);
    // Six sized rows and the raw one from above. Digits sort before letters, so /v/a.avi comes
    // last in path order and the loop over the first six entries leaves it out.
    ASSERT_EQ(list.size(), 7u);
    for (size_t i = 0; i < 6; ++i)
    {
        // wxAtoi stops at the dot, so "254.avi" gives back 254, the length its comment was written
        // with.
        const size_t n = wxAtoi(list[i].MOVIE_PATH.AfterLast('/'));
        EXPECT_EQ(list[i].COMMENT1, wxString(wxUniChar(0x6620), n)) << n;
        EXPECT_EQ(list[i].VIDEO, "Video: mpeg4") << n;
    }
}

// A rescan of a known file goes through UpdateMovieRec. It takes the identity, length, size and
// stream texts from the new record, while score, view count, view date and comment belong to the
// user and must outlast it.
TEST_P(StoredRows, UpdateMovieRecKeepsUserData)
{
    ASSERT_EQ(Insert("/v/a.avi"), 0);
    m_db->ScoreUpMovie("/v/a.avi");
    m_db->ViewCountUp("/v/a.avi");
    m_db->UpdateViewDate("/v/a.avi", "2010-03-05 21:07:09");
    m_db->UpdateMovieComment("/v/a.avi", "keep me");
    MovieRec re = Movie("/v/a.avi", "fedcba9876543210fedcba9876543210", "120", "2000");
    re.VIDEO = "new video";
    ASSERT_EQ(m_db->UpdateMovieRec(re), 0);
    const MovieRec out = Row(*m_db, "/v/a.avi");
    EXPECT_EQ(out.MOVIE_NAME, re.MOVIE_NAME);
    EXPECT_EQ(out.MOVIE_LENGTH, "120");
    EXPECT_EQ(out.VIDEO, "new video");
    EXPECT_EQ(out.SCORE, "1");
    EXPECT_EQ(out.VIEW_COUNT, "1");
    EXPECT_EQ(out.VIEW_DATE, "2010-03-05 21:07:09");
    EXPECT_EQ(out.COMMENT1, "keep me");
    // Numbers keep integer affinity when written as text: the size sort stays numeric.
    ASSERT_EQ(Insert("/v/b.avi", "95", "x", "900"), 0);
    // Sizes are 900 for b and 2000 for a. Compared as text, "2000" would come before "900" and the
    // order would turn round.
    EXPECT_EQ(List("/v/", "", SortMovie::SORT_SIZE_A, false, false),
              (std::vector<wxString>{"/v/b.avi", "/v/a.avi"}));
}

// The steps build on each other: down from 0 stays 0, one up gives 1, five more stop at 4, two
// down give 2, nine down end at 0. A step that hits a limit still returns 0, so callers cannot
// tell from the result whether the score changed.
TEST_P(StoredRows, ScoreStaysWithinZeroToFour)
{
    ASSERT_EQ(Insert("/v/a.avi"), 0);
    struct Step { bool up; int times; const char* expected; };
    const Step steps[] = {{false, 1, "0"}, {true, 1, "1"}, {true, 5, "4"}, {false, 2, "2"}, {false, 9, "0"}};
    for (const Step& s : steps)
    {
        for (int i = 0; i < s.times; ++i)
            EXPECT_EQ(s.up ? m_db->ScoreUpMovie("/v/a.avi") : m_db->ScoreDownMovie("/v/a.avi"), 0);
        EXPECT_EQ(Row(*m_db, "/v/a.avi").SCORE, s.expected);
    }
    // An unknown path changes nothing and still succeeds.
    EXPECT_EQ(m_db->ScoreUpMovie("/v/none.avi"), 0);
}

// The 1001st call succeeds but leaves the count at 1000. The second movie shows that counting
// touches one row only, while the reset clears count and date in both.
TEST_P(StoredRows, ViewCountStopsAtThousandAndResets)
{
    ASSERT_EQ(Insert("/v/a.avi"), 0);
    ASSERT_EQ(Insert("/v/b.avi"), 0);
    for (int i = 0; i < 1001; ++i)
        ASSERT_EQ(m_db->ViewCountUp("/v/a.avi"), 0);
    m_db->UpdateViewDate("/v/a.avi", "2010-03-05 21:07:09");
    m_db->ViewCountUp("/v/b.avi");
    EXPECT_EQ(Row(*m_db, "/v/a.avi").VIEW_COUNT, "1000");
    EXPECT_EQ(Row(*m_db, "/v/b.avi").VIEW_COUNT, "1");

    EXPECT_EQ(m_db->ResetViewCounter(), 0);
    for (const char* p : {"/v/a.avi", "/v/b.avi"})
    {
        EXPECT_EQ(Row(*m_db, p).VIEW_COUNT, "0");
        EXPECT_EQ(Row(*m_db, p).VIEW_DATE, "");
    }
}

// Sets the look-ups side by side on one set of rows. A length of 0 marks an image, -1 a movie of
// unknown length, and kIncompleteId a row that exists but does not count as valid yet. GetDuration
// answers -1 both for an unknown length and for no row at all, so only ExistsMoviePath tells those
// two apart.
TEST_P(StoredRows, LookUpsByPath)
{
    ASSERT_EQ(Insert("/v/movie.avi", "95"), 0);
    ASSERT_EQ(Insert("/v/unknown.avi", "-1"), 0);
    ASSERT_EQ(Insert("/v/still.jpg", "0"), 0);
    ASSERT_EQ(Insert("/v/pending.avi", "95", DbAccessor::kIncompleteId), 0);

    struct Case { const char* path; bool exists; bool valid; double duration; double durationWithImages; };
    const Case cases[] = {
        {"/v/movie.avi", true, true, 95.0, 95.0},
        {"/v/unknown.avi", true, true, -1.0, -1.0},
        {"/v/still.jpg", false, false, -1.0, 0.0},
        {"/v/pending.avi", true, false, 95.0, 95.0},
        {"/v/none.avi", false, false, -1.0, -1.0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(m_db->ExistsMoviePath(c.path), c.exists) << c.path;
        EXPECT_EQ(m_db->ExistsMoviePathAndValid(c.path), c.valid) << c.path;
        EXPECT_DOUBLE_EQ(m_db->GetDuration(c.path, false), c.duration) << c.path;
        EXPECT_DOUBLE_EQ(m_db->GetDuration(c.path, true), c.durationWithImages) << c.path;
    }
}

// A file path is one file: its name's prefix of another file's name is no match.
TEST_P(StoredRows, LookUpsMatchTheExactPath)
{
    // Only b.avi.old is stored for b, so a search by prefix would wrongly find b.avi; for a, with
    // both rows present, it might return 30 instead of 95.
    ASSERT_EQ(Insert("/v/a.avi", "95"), 0);
    ASSERT_EQ(Insert("/v/a.avi.old", "30"), 0);
    ASSERT_EQ(Insert("/v/b.avi.old", "30"), 0);
    EXPECT_TRUE(m_db->ExistsMoviePathAndValid("/v/a.avi"));
    EXPECT_FALSE(m_db->ExistsMoviePath("/v/b.avi"));
    EXPECT_FALSE(m_db->ExistsMoviePathAndValid("/v/b.avi"));
    EXPECT_DOUBLE_EQ(m_db->GetDuration("/v/b.avi", false), -1.0);
    EXPECT_DOUBLE_EQ(m_db->GetDuration("/v/a.avi", false), 95.0);
    MovieRec rec;
    EXPECT_FALSE(m_db->GetMovieByPath("/v/b.avi", rec, true));
    // Nor are wildcards or letter case taken from the path.
    EXPECT_FALSE(m_db->ExistsMoviePath("/v/_.avi"));
    EXPECT_FALSE(m_db->ExistsMoviePath("/V/a.avi"));
}

// Many paths at once give what each gives alone, in their places, past the
// server's few hundred a statement too.
TEST_P(StoredRows, ManyLookUpsAtOnceGiveWhatEachGivesAlone)
{
    const wxString odd = wxString::FromUTF8("/v/it's, 100% \"sure\" \xc3\xa9t\xc3\xa9.avi");
    ASSERT_EQ(Insert("/v/movie.avi", "95"), 0);
    ASSERT_EQ(Insert("/v/still.jpg", "0"), 0);
    ASSERT_EQ(Insert("/v/pending.avi", "95", DbAccessor::kIncompleteId), 0);
    ASSERT_EQ(Insert(odd, "30"), 0);
    std::vector<wxString> paths{"/v/movie.avi", "/v/still.jpg", "/v/pending.avi", odd, "/v/none.avi",
                                "/v/_.avi",     "/V/movie.avi", "/v/movie.avi"};
    m_db->BeginWrites();
    for (int i = 0; i < 600; ++i)
    {
        const wxString path = wxString::Format("/w/%03d.avi", i);
        if (i % 3)
            ASSERT_EQ(Insert(path, wxString::Format("%d", 10 + i)), 0);
        paths.push_back(path);
    }
    ASSERT_EQ(m_db->EndWrites(), 0);
    for (bool images : {false, true})
    {
        const std::vector<std::optional<MovieRec>> rows = m_db->GetMoviesByPaths(paths, images);
        ASSERT_EQ(rows.size(), paths.size());
        for (size_t i = 0; i < paths.size(); ++i)
        {
            MovieRec alone;
            const bool found = m_db->GetMovieByPath(paths[i], alone, images);
            ASSERT_EQ(rows[i].has_value(), found) << paths[i] << " images " << images;
            for (int c = 0; found && c < MovieRec::kColumnCount; ++c)
                EXPECT_EQ(rows[i]->Column(c), alone.Column(c)) << paths[i] << " column " << c;
        }
    }
    EXPECT_TRUE(m_db->GetMoviesByPaths({}, false).empty());
}

// Without a closing slash, DeleteMovieRec takes its argument as one file. The look-alikes that
// start with the same text, and the file of the same name in a sub folder, have to stay.
TEST_P(StoredRows, DeleteMovieRecWithFilePathDeletesOnlyThatFile)
{
    for (const char* p : {"/v/a.avi", "/v/a.avi.old", "/v/a.avix", "/v/sub/a.avi"})
        ASSERT_EQ(Insert(p), 0);
    EXPECT_EQ(m_db->DeleteMovieRec("/v/a.avi"), 0);
    EXPECT_EQ(List("", "", SortMovie::SORT_FILEPATH_A, true, true),
              (std::vector<wxString>{"/v/a.avi.old", "/v/a.avix", "/v/sub/a.avi"}));
}

// With a closing slash the argument means the rows directly in that folder, images included.
// /v/s/c.avi lies deeper and /V/ is another folder. As _ and % count literally, deleting /my_v/
// spares /myXv/, and deleting /my%v/ spares /myv/.
TEST_P(StoredRows, DeleteMovieRecWithFolderKeepsSubFoldersAndLookAlikes)
{
    for (const char* p : {"/v/a.avi", "/v/b.jpg", "/v/s/c.avi", "/V/d.avi", "/vx/e.avi", "/my_v/f.avi",
                          "/myXv/g.avi", "/my%v/h.avi", "/myv/i.avi"})
        ASSERT_EQ(Insert(p, wxString(p).EndsWith(".jpg") ? "0" : "95"), 0);
    EXPECT_EQ(m_db->DeleteMovieRec("/v/"), 0);
    EXPECT_EQ(m_db->DeleteMovieRec("/my_v/"), 0);
    EXPECT_EQ(m_db->DeleteMovieRec("/my%v/"), 0);
    // The expected order is by byte value, capitals before small letters, so both stores must sort
    // paths that way and not by a language's rules.
    EXPECT_EQ(List("", "", SortMovie::SORT_FILEPATH_A, true, true),
              (std::vector<wxString>{"/V/d.avi", "/myXv/g.avi", "/myv/i.avi", "/v/s/c.avi",
                                     "/vx/e.avi"}));
}

// The count matches the whole name, with letter case. As a pattern, "a_c" would have found the two
// "abc" rows; it must find none.
TEST_P(StoredRows, CountMovieNameIsExact)
{
    Insert("/v/a.avi", "95", "abc");
    Insert("/v/b.avi", "95", "abc");
    Insert("/v/c.avi", "95", "abcd");
    Insert("/v/d.avi", "95", "ABC");
    EXPECT_EQ(m_db->CountMovieName("abc"), 2);
    EXPECT_EQ(m_db->CountMovieName("abcd"), 1);
    EXPECT_EQ(m_db->CountMovieName("a_c"), 0);
    EXPECT_EQ(m_db->CountMovieName("zzz"), 0);
}

// The answers are 1 for a watch folder itself, 2 for a path inside one, 3 for a path that has one
// beneath it, and 0 for no relation. 3 is given only when the second argument is true: /w lies
// above /w/x/, so it yields 3 or 0. A closing slash on the path makes no difference, and names are
// compared up to their separator, so /w/xy is not inside /w/x/.
TEST_P(StoredRows, ExistsWatchFolderRelations)
{
    for (const char* d : {"/v/", "/w/x/", "/my_v/"})
        ASSERT_EQ(m_db->InsertIntoWatchRec(WatchRec{d, "0", "0", "0"}), 0);
    struct Case { const char* path; bool contained; int expected; };
    const Case cases[] = {
        {"/v", false, 1},       {"/v/", true, 1},        {"/v/sub", false, 2},
        {"/v/sub/deep/", true, 2}, {"/w", true, 3},      {"/w", false, 0},
        {"/", true, 3},         {"/vv", true, 0},        {"/V", true, 0},
        {"/V/sub", false, 0},   {"/w/x/y", true, 2},     {"/myXv", true, 0},
        {"/my_v/a", false, 2},  {"/w/xy", true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_db->ExistsWatchFolder(c.path, c.contained), c.expected) << c.path << " " << c.contained;
}

// A watch folder inside another one is still itself a watch folder: the exact
// folder wins over a relation found on an earlier row.
TEST_P(StoredRows, ExistsWatchFolderFindsNestedWatchFolderItself)
{
    // /v/sub stands in all three relations: it lies inside /v/, contains /v/sub/deep/ and is
    // registered itself. Stopping at the first related row would give 2 where 1 is right.
    for (const char* d : {"/v/", "/v/sub/", "/v/sub/deep/", "/w/"})
        ASSERT_EQ(m_db->InsertIntoWatchRec(WatchRec{d, "0", "0", "0"}), 0);
    struct Case { const char* path; bool contained; int expected; };
    const Case cases[] = {
        {"/v/sub", false, 1},      {"/v/sub/", true, 1},   {"/v/sub/deep", true, 1},
        {"/v/sub/other", false, 2}, {"/v/sub/deep/x", true, 2}, {"/w", true, 1},
        {"/", true, 3},            {"/", false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_db->ExistsWatchFolder(c.path, c.contained), c.expected) << c.path << " " << c.contained;
}

// The result counts the rows whose files were looked for, not the rows removed. Only here.avi and
// here.jpg exist on disk, so each gone row disappears in the first call whose folder and image
// switch cover it.
TEST_P(StoredRows, DeleteErasedMovieRecCountsRowsExamined)
{
    const wxString dir = testsupport::MakeTempFolder("media") + "/";
    ASSERT_TRUE(testsupport::WriteFile(dir + "here.avi", "x"));
    ASSERT_TRUE(testsupport::WriteFile(dir + "here.jpg", "x"));
    ASSERT_EQ(Insert(dir + "here.avi"), 0);
    ASSERT_EQ(Insert(dir + "gone.avi"), 0);
    ASSERT_EQ(Insert(dir + "here.jpg", "0"), 0);
    ASSERT_EQ(Insert(dir + "gone.jpg", "0"), 0);
    ASSERT_EQ(Insert(dir + "sub/gone.avi"), 0);
    ASSERT_EQ(Insert("/elsewhere/gone.avi"), 0);

    // Folder, images excluded: the two movies directly in it.
    EXPECT_EQ(m_db->DeleteErasedMovieRec(dir, false), 2);
    EXPECT_FALSE(m_db->ExistsMoviePath(dir + "gone.avi"));
    EXPECT_TRUE(m_db->ExistsMoviePath(dir + "here.avi"));
    MovieRec rec;
    // Asked through GetMovieByPath, because ExistsMoviePath says false for image rows whether they
    // are there or not.
    EXPECT_TRUE(m_db->GetMovieByPath(dir + "gone.jpg", rec, true));

    // Images included: the movie and both images are examined.
    EXPECT_EQ(m_db->DeleteErasedMovieRec(dir, true), 3);
    EXPECT_FALSE(m_db->GetMovieByPath(dir + "gone.jpg", rec, true));
    EXPECT_TRUE(m_db->GetMovieByPath(dir + "here.jpg", rec, true));

    // Empty folder, images excluded: every movie row, no image row.
    EXPECT_EQ(m_db->DeleteErasedMovieRec("", false), 3);
    // The last call examined here.avi, sub/gone.avi and /elsewhere/gone.avi, and dropped the
    // latter two. The rows left are those with a file on disk.
    EXPECT_EQ(List("", "", SortMovie::SORT_FILEPATH_A, true, true),
              (std::vector<wxString>{dir + "here.avi", dir + "here.jpg"}));
}

// Thumbnails are named by id and a number from 01 up, in a folder spelled from the three numbers
// passed to the call, here 80x60x5. Deleting counts upwards until a file is not found, so with 1,
// 2 and 4 present number 4 stays.
TEST_P(StoredRows, DeleteThumbFileStopsAtGapAndSparesSharedIds)
{
    const wxString root = testsupport::MakeTempFolder("thum");
    const wxString style = root + "/80x60x5/";
    auto thumb = [&](const char* id, int n) { return style + wxString::Format("%s_%02d.jpg", id, n); };
    for (int n : {1, 2, 4})
    {
        ASSERT_TRUE(testsupport::WriteFile(thumb("aaaa", n), "j"));
        ASSERT_TRUE(testsupport::WriteFile(thumb("bbbb", n), "j"));
        ASSERT_TRUE(testsupport::WriteFile(thumb("cccc", n), "j"));
    }
    Insert("/v/a.avi", "95", "aaaa");
    Insert("/v/b1.avi", "95", "bbbb");
    Insert("/w/b2.avi", "95", "bbbb");
    Insert("/w/c.avi", "95", "cccc");

    // The movie's own row is still in the catalogue at this point, so one row with the id must not
    // count as sharing. For bbbb there are two rows, and its files stay because the other movie
    // needs them.
    m_db->DeleteThumbFile("aaaa", root, 80, 60, 5);
    EXPECT_FALSE(wxFileExists(thumb("aaaa", 1)));
    EXPECT_FALSE(wxFileExists(thumb("aaaa", 2)));
    EXPECT_TRUE(wxFileExists(thumb("aaaa", 4)));

    m_db->DeleteThumbFile("bbbb", root, 80, 60, 5);
    for (int n : {1, 2, 4})
        EXPECT_TRUE(wxFileExists(thumb("bbbb", n)));

    // By folder: the rows directly in /w/; b2 shares its id, c does not.
    m_db->DeleteThumbFilesByFolder("/w/", root, 80, 60, 5, false);
    EXPECT_TRUE(wxFileExists(thumb("bbbb", 1)));
    EXPECT_FALSE(wxFileExists(thumb("cccc", 1)));
    EXPECT_TRUE(wxFileExists(thumb("cccc", 4)));
}

// A program killed in the middle of writing leaves a sound catalogue behind.
TEST_F(CatalogueTest, KilledWriterLeavesCatalogueIntact)
{
    EXPECT_EQ(RawQuery("PRAGMA journal_mode"), "wal");
    // Closed before the fork because an SQLite connection must not be carried into a child
    // process. The child opens its own, and the parent opens a new one once the child is dead.
    m_db.reset();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        DbAccessor db(m_dbPath);
        // The loop has no end, so the child cannot run on into the rest of the test program; only
        // the signal stops it. The long comment makes each round write more, which raises the
        // chance of being cut off in the middle of a write.
        for (int i = 0;; ++i)
        {
            MovieRec rec = Movie(wxString::Format("/v/%08d.avi", i));
            db.InsertIntoMovieRec(rec);
            db.UpdateMovieComment(rec.MOVIE_PATH, wxString('x', 2000));
        }
    }
    usleep(400 * 1000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // SIGKILL cannot be caught, so the child had no chance to close its database. Had it ended in
    // any other way, the checks below would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status));

    m_db = std::make_unique<DbAccessor>(m_dbPath);
    EXPECT_EQ(RawQuery("PRAGMA integrity_check"), "ok");
    MovieList list;
    EXPECT_EQ(m_db->SelectFromMovie(list, "/v/", "", -1, false, false), 0);
    EXPECT_GT(list.size(), 0u);
    // Beyond reading, the reopened catalogue must also accept a write: the dead process may not
    // leave a lock that blocks it.
    EXPECT_EQ(m_db->InsertIntoMovieRec(Movie("/w/after.avi")), 0);
}

// A watch folder renamed whole: its rows move with everything the user gave
// them; a fresh row at a new path gives way, one with user data refuses the
// whole move.
TEST_P(StoredRows, MoveFolderRowsKeepsEveryColumnAndIsAllOrNothing)
{
    // /oldish/ shares its first letters with /old/ and must not move. /new/ is already a watch
    // folder, so the row of /old/ will meet an existing one at its target.
    for (const char* d : {"/old/", "/old/sub/", "/new/", "/oldish/"})
        ASSERT_EQ(m_db->InsertIntoWatchRec(WatchRec{d, "1", "0", "1"}), 0);
    for (const char* p : {"/old/a.avi", "/old/sub/b.avi", "/oldish/c.avi", "/new/a.avi"})
        ASSERT_EQ(Insert(p), 0);
    ASSERT_EQ(Insert("/old/p.jpg", "0"), 0); // a still picture moves too
    m_db->ScoreUpMovie("/old/a.avi");
    m_db->UpdateMovieComment("/old/a.avi", "mine");
    m_db->ViewCountUp("/old/sub/b.avi");
    m_db->UpdateViewDate("/old/sub/b.avi", "2011-01-02 03:04:05");
    const MovieRec before = Row(*m_db, "/old/a.avi");

    // The row already at /new/a.avi carries user data: nothing moves.
    m_db->ScoreUpMovie("/new/a.avi");
    // Starts at -1 so that the 0 expected after the refusal must have been written by the call
    // itself.
    int moved = -1;
    EXPECT_NE(m_db->MoveFolderRows("/old/", "/new/", &moved), 0);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(List("/old/", "", -1, true, true).size(), 3u);
    EXPECT_EQ(RawQuery("SELECT count(*) FROM WATCH WHERE DIR LIKE '/old/%'"), "2");

    // Without it, the fresh row gives way to the old one.
    m_db->ScoreDownMovie("/new/a.avi");
    // The score is back at 0, which makes the row at /new/a.avi a fresh one again. The count of 3
    // covers the movie rows a.avi, p.jpg and sub/b.avi, not the watch folders or the row that gave
    // way.
    ASSERT_EQ(m_db->MoveFolderRows("/old/", "/new/", &moved), 0);
    EXPECT_EQ(moved, 3);
    EXPECT_EQ(List("/", "", -1, true, true),
              (std::vector<wxString>{"/new/a.avi", "/new/p.jpg", "/new/sub/b.avi", "/oldish/c.avi"}));
    MovieRec after = Row(*m_db, "/new/a.avi");
    after.MOVIE_PATH = before.MOVIE_PATH;
    // With the path set back, every column has to agree, movie_id included: the old row itself was
    // moved rather than its data copied into the one at the new path.
    for (int c = 0; c < MovieRec::kColumnCount; ++c)
        EXPECT_EQ(after.Column(c), before.Column(c)) << c;
    const MovieRec b = Row(*m_db, "/new/sub/b.avi");
    EXPECT_EQ(b.VIEW_COUNT, "1");
    EXPECT_EQ(b.VIEW_DATE, "2011-01-02 03:04:05");

    // /old/ had its twin registered already: its row goes; /old/sub/ takes the new name.
    WatchList watches;
    m_db->SelectFromWatch(watches);
    std::vector<wxString> dirs;
    for (const WatchRec& w : watches)
        dirs.push_back(w.DIR + " " + w.AUTO + w.WATCH + w.SUB);
    EXPECT_EQ(dirs, (std::vector<wxString>{"/new/ 101", "/new/sub/ 101", "/oldish/ 101"}));

    // One folder inside the other is refused.
    EXPECT_NE(m_db->MoveFolderRows("/new/", "/new/sub/x/"), 0);
    EXPECT_NE(m_db->MoveFolderRows("/new/sub/", "/new/"), 0);
    EXPECT_EQ(List("/", "", -1, true, true).size(), 4u);
}
