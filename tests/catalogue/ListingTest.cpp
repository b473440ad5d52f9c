/*
 * Checks what a listing returns and in which order. SelectFromMovie, reached mostly through List,
 * narrows the rows by folder, keyword, sub folder mode and image switch, then applies the text
 * SortMovie gives for the key; the duplicate key also drops rows without a twin. The sort texts,
 * HideDupFromMovie and the letter case folding are tested directly as well, with no catalogue
 * open. The other tests run on both stores, which therefore have to agree on byte order, wildcards
 * and letter case.
 */
#include "CaseFold.h"
#include "CatalogueFixture.h"
#include "SortMovie.h"

#include <algorithm>

namespace
{
using Paths = std::vector<wxString>;
}

// Valid keys run from 0 to 22; anything outside gives an empty text, which leaves the listing
// without an order instead of making it fail.
TEST(SortMovie, OrderTextsAndUnknownKeys)
{
    EXPECT_EQ(SortMovie::GetSortMovieString(0), " ORDER BY FILE_DATE DESC");
    EXPECT_EQ(SortMovie::GetSortMovieString(10), " ORDER BY MOVIE_NAME, MOVIE_SIZE");
    EXPECT_EQ(SortMovie::GetSortMovieString(22), " ORDER BY REGIST_DATE DESC");
    for (int key : {-1, 23, 100, -5})
        EXPECT_EQ(SortMovie::GetSortMovieString(key), "") << key;
    // These keys narrow the list as well as sorting it, so their text starts with a further
    // condition. It can only follow a WHERE that already has one, even when neither folder nor
    // keyword was given.
    for (int key = 11; key <= 14; ++key)
        EXPECT_TRUE(SortMovie::GetSortMovieString(key).StartsWith(" AND ")) << key;
}

// A label's position is its key. The four view labels come last, so leaving them out shortens the
// list from 15 to 11 without shifting the others. Keys from 15 on have no label.
TEST(SortMovie, ChoiceLabelsFollowTheViewCounter)
{
    const wxArrayString with = SortMovie::GetSortLabels(true);
    const wxArrayString without = SortMovie::GetSortLabels(false);
    ASSERT_EQ(with.size(), 15u);
    ASSERT_EQ(without.size(), 11u);
    EXPECT_EQ(with[0], "Access D");
    EXPECT_EQ(with[10], "*Find Dup");
    EXPECT_EQ(with[14], "*View A");
    EXPECT_EQ(without.Last(), "*Find Dup");
}

// A small catalogue where every key gives a different order.
// The listing, on the file and on the server alike.
class StoredListing : public StoreTest
{
};
RS_ON_BOTH_STORES(StoredListing);

// Four movies and one image whose columns disagree with each other, so that sorting by the wrong
// column shows. Lengths and sizes differ in their number of digits to tell numeric order from text
// order, and the image has the highest view count and latest view date, so it would stand out if
// it slipped into a listing of movies.
class SortKeyTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function. Without this check the
        // inserts would go on against a store that was not opened.
        if (HasFatalFailure())
            return;
        //               path         length  id   size
        ASSERT_EQ(Insert("/v/a.avi", "100", "X", "300"), 0);
        ASSERT_EQ(Insert("/v/b.mp4", "50", "Y", "1000"), 0);
        ASSERT_EQ(Insert("/v/c.mkv", "9", "Z", "20"), 0);
        ASSERT_EQ(Insert("/v/s/d.avi", "200", "W", "5"), 0);
        ASSERT_EQ(Insert("/v/e.jpg", "0", "V", "1"), 0);
        // Sets by SQL the columns an insert does not take from its record, and the dates to known
        // values. a.avi and c.mkv share score 2 to force a tie, and b.mp4 keeps a view count of 0,
        // so the view keys must leave it out.
        RawExec(
            "UPDATE MOVIE SET LAST_DATE='2009-01-03 10:00:00', FILE_DATE='2009-02-01 10:00:00',"
            " REGIST_DATE='2010-01-02 10:00:00', SCORE=2, VIEW_COUNT=3, VIEW_DATE='2011-01-02 10:00:00'"
            " WHERE MOVIE_PATH='/v/a.avi';"
            "UPDATE MOVIE SET LAST_DATE='2009-01-01 10:00:00', FILE_DATE='2009-02-03 10:00:00',"
            " REGIST_DATE='2010-01-03 10:00:00', SCORE=4 WHERE MOVIE_PATH='/v/b.mp4';"
            "UPDATE MOVIE SET LAST_DATE='2009-01-02 10:00:00', FILE_DATE='2009-02-02 10:00:00',"
            " REGIST_DATE='2010-01-01 10:00:00', SCORE=2, VIEW_COUNT=2, VIEW_DATE='2011-01-01 10:00:00'"
            " WHERE MOVIE_PATH='/v/c.mkv';"
            "UPDATE MOVIE SET LAST_DATE='2009-01-04 10:00:00', FILE_DATE='2009-02-04 10:00:00',"
            " REGIST_DATE='2010-01-04 10:00:00', SCORE=0, VIEW_COUNT=1, VIEW_DATE='2011-01-03 10:00:00'"
            " WHERE MOVIE_PATH='/v/s/d.avi';"
            "UPDATE MOVIE SET VIEW_COUNT=9, VIEW_DATE='2012-01-01 10:00:00' WHERE MOVIE_PATH='/v/e.jpg';");
    }
};

RS_ON_BOTH_STORES(SortKeyTest);

// In the score order a and c tie at 2, and c comes first in both directions because its file date
// is a day later. Sizes 5, 20, 300, 1000 give D, C, A, B; as text, 1000 would lead. The duplicate
// key lists nothing, as no two movies share name and size.
TEST_P(SortKeyTest, EveryKeyOrdersTheFolder)
{
    const wxString A = "/v/a.avi", B = "/v/b.mp4", C = "/v/c.mkv", D = "/v/s/d.avi";
    const std::vector<std::pair<int, Paths>> cases = {
        {SortMovie::SORT_ACCESS_D, {D, B, C, A}},
        {SortMovie::SORT_ACCESS_A, {A, C, B, D}},
        {SortMovie::SORT_SCORE_D, {B, C, A, D}},  // ties: newest file date first
        {SortMovie::SORT_SCORE_A, {D, C, A, B}},
        {SortMovie::SORT_FILEPATH_A, {A, B, C, D}},
        {SortMovie::SORT_FILEPATH_D, {D, C, B, A}},
        {SortMovie::SORT_SIZE_A, {D, C, A, B}},   // numeric, not text order
        {SortMovie::SORT_SIZE_D, {B, A, C, D}},
        {SortMovie::SORT_DURATION_A, {C, B, A, D}},
        {SortMovie::SORT_DURATION_D, {D, A, B, C}},
        {SortMovie::SORT_FIND_DUP, {}},
        {SortMovie::SORT_COUNT_D, {A, C, D}},     // played movies only
        {SortMovie::SORT_COUNT_A, {D, C, A}},
        {SortMovie::SORT_VIEW_D, {D, A, C}},
        {SortMovie::SORT_VIEW_A, {C, A, D}},
        {SortMovie::SORT_LASTDATE_A, {B, C, A, D}},
        {SortMovie::SORT_LASTDATE_D, {D, A, C, B}},
        {SortMovie::SORT_VIEWCOUNT_A, {B, D, C, A}},
        {SortMovie::SORT_VIEWCOUNT_D, {A, C, D, B}},
        {SortMovie::SORT_NAME_A, {D, A, B, C}},
        {SortMovie::SORT_NAME_D, {C, B, A, D}},
        {SortMovie::SORT_REGISTDATE_A, {C, A, B, D}},
        {SortMovie::SORT_REGISTDATE_D, {D, B, A, C}},
    };
    // Ties the table to the number of keys, so a key added to SortMovie fails here until it has a
    // row of its own.
    ASSERT_EQ(cases.size(), size_t(SortMovie::SORT_KEY_COUNT));
    for (const auto& c : cases)
    {
        EXPECT_EQ(List("/v/", "", c.first, true, false), c.second) << "key " << c.first;
        // The same key with a keyword and in single-folder mode.
        Paths single;
        // d.avi is the one movie in a sub folder, so single-folder mode must give the same order
        // without it. Every path contains "/", so that keyword brings the keyword condition into
        // the query without removing anything.
        for (const wxString& p : c.second)
            if (p != D)
                single.push_back(p);
        EXPECT_EQ(List("/v/", "/", c.first, false, false), single) << "key " << c.first;
    }
    // Keys out of range promise no order, so the result is sorted before it is compared; only the
    // set of rows counts.
    for (int key : {-1, 23})
    {
        Paths got = List("/v/", "", key, true, false);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, (Paths{A, B, C, D})) << key;
    }
}

TEST_P(SortKeyTest, ViewKeysOverWholeCatalogue)
{
    // No folder, no keyword, images included: the view condition alone narrows the list.
    EXPECT_EQ(List("", "", SortMovie::SORT_COUNT_D, true, true),
              (Paths{"/v/e.jpg", "/v/a.avi", "/v/c.mkv", "/v/s/d.avi"}));
    // With images off, e.jpg drops out although it has been viewed, and the rest follow their view
    // dates of 1, 2 and 3 January.
    EXPECT_EQ(List("", "", SortMovie::SORT_VIEW_A, true, false),
              (Paths{"/v/c.mkv", "/v/a.avi", "/v/s/d.avi"}));
}

// p and q both have 5 views. The later view date wins in either direction, so the ascending list
// is r, q, p and not simply the descending one reversed.
TEST_P(StoredListing, CountKeysBreakTiesByViewDate)
{
    Insert("/v/p.avi");
    Insert("/v/q.avi");
    Insert("/v/r.avi");
    RawExec("UPDATE MOVIE SET VIEW_COUNT=5, VIEW_DATE='2011-01-01 00:00:00' WHERE MOVIE_PATH='/v/p.avi';"
            "UPDATE MOVIE SET VIEW_COUNT=5, VIEW_DATE='2011-01-05 00:00:00' WHERE MOVIE_PATH='/v/q.avi';"
            "UPDATE MOVIE SET VIEW_COUNT=1, VIEW_DATE='2011-01-09 00:00:00' WHERE MOVIE_PATH='/v/r.avi';");
    EXPECT_EQ(List("/v/", "", SortMovie::SORT_COUNT_D, false, false),
              (Paths{"/v/q.avi", "/v/p.avi", "/v/r.avi"}));
    EXPECT_EQ(List("/v/", "", SortMovie::SORT_COUNT_A, false, false),
              (Paths{"/v/r.avi", "/v/q.avi", "/v/p.avi"}));
}

// Folder, keyword, folder mode and image switch, every combination that matters.
TEST_P(StoredListing, FolderKeywordAndImageCombinations)
{
    // The rows come in near pairs that only a precise condition separates: /v/ and /V/, _ and
    // another letter in the same place, é and É. The length tells the image, 0, from the movie of
    // unknown length, -1, which is listed even with images off.
    struct Row { const char* path; const char* length; const char* comment; };
    const Row rows[] = {
        {"/v/a.avi", "95", ""},
        {"/v/s/b.avi", "95", "Holiday at sea"},
        {"/V/a.avi", "95", ""},
        {"/vx/c.avi", "95", ""},
        {"/my_v/d.avi", "95", ""},
        {"/myXv/e.avi", "95", ""},
        {"/v/img.jpg", "0", ""},
        {"/v/unk.avi", "-1", ""},
        {"/w/f.MP4", "95", ""},
        {"/w/100%.avi", "95", ""},
        {"/w/100x.avi", "95", ""},
        {"/w/s/g.mp4", "95", "100 percent"},
        {"/v\u00e9/h.avi", "95", ""},
        {"/v\u00e9/s/i.avi", "95", ""},
        {"/v\u00c9/j.avi", "95", ""},
    };
    for (const Row& r : rows)
    {
        const wxString path = wxString::FromUTF8(r.path);
        ASSERT_EQ(Insert(path, r.length), 0) << r.path;
        if (*r.comment)
            m_db->UpdateMovieComment(path, r.comment);
    }
    struct Case { const char* folder; const char* keyword; bool sub; bool images; std::vector<const char*> expected; };
    // Folder and keyword follow different rules. A folder is a literal prefix with letter case, so
    // /my%v/ finds nothing. A keyword is a pattern that ignores case and also searches comments,
    // so "100%" finds 100x.avi and the comment "100 percent". Single-folder mode needs a folder to
    // act on: with none, HOLIDAY still finds a movie in a sub folder.
    const Case cases[] = {
        {"/v/", "", false, false, {"/v/a.avi", "/v/unk.avi"}},
        {"/v/", "", false, true, {"/v/a.avi", "/v/img.jpg", "/v/unk.avi"}},
        {"/v/", "", true, false, {"/v/a.avi", "/v/s/b.avi", "/v/unk.avi"}},
        {"/V/", "", true, false, {"/V/a.avi"}},
        {"/my_v/", "", true, false, {"/my_v/d.avi"}},
        {"/my%v/", "", true, false, {}},
        // Without its separator a folder also takes its look-alike siblings.
        {"/v", "", true, false, {"/v/a.avi", "/v/s/b.avi", "/v/unk.avi", "/vx/c.avi", "/v\u00c9/j.avi",
                                 "/v\u00e9/h.avi", "/v\u00e9/s/i.avi"}},
        {"", "mp4", true, false, {"/w/f.MP4", "/w/s/g.mp4"}},
        {"", "HOLIDAY", false, false, {"/v/s/b.avi"}},
        {"", "100%", true, false, {"/w/100%.avi", "/w/100x.avi", "/w/s/g.mp4"}},
        {"", "100_.avi", true, false, {"/w/100%.avi", "/w/100x.avi"}},
        {"", "A.AVI", true, false, {"/V/a.avi", "/v/a.avi"}},
        {"", "img", true, false, {}},
        {"", "img", true, true, {"/v/img.jpg"}},
        {"/v/", "holiday", false, false, {}},
        {"/v/", "holiday", true, false, {"/v/s/b.avi"}},
        {"/v/", "a.avi", true, false, {"/v/a.avi"}},
        {"/w/", "mp4", false, false, {"/w/f.MP4"}},
        {"/w/", "100", false, false, {"/w/100%.avi", "/w/100x.avi"}},
        {"/w/", "100", true, false, {"/w/100%.avi", "/w/100x.avi", "/w/s/g.mp4"}},
        {"/v\u00e9/", "", false, false, {"/v\u00e9/h.avi"}},
        {"/v\u00e9", "", true, false, {"/v\u00e9/h.avi", "/v\u00e9/s/i.avi"}},
        {"/v/a.avi", "", false, false, {"/v/a.avi"}},
    };
    for (const Case& c : cases)
    {
        // The table's texts are UTF-8 bytes, so they are converted explicitly; wxString's plain
        // constructor would read them in the current locale's encoding.
        Paths expected;
        for (const char* p : c.expected)
            expected.push_back(wxString::FromUTF8(p));
        EXPECT_EQ(List(wxString::FromUTF8(c.folder), c.keyword, SortMovie::SORT_FILEPATH_A, c.sub, c.images),
                  expected)
            << "folder '" << c.folder << "' keyword '" << c.keyword << "' sub " << c.sub << " images "
            << c.images;
    }
    // No folder, no keyword: every movie, and every row with images.
    EXPECT_EQ(List("", "", -1, false, false).size(), 14u);
    // 15 rows in all, one of them an image, hence 14 without images. The call before this one has
    // sub folders off, yet still counts the movies in them, because no folder was given.
    EXPECT_EQ(List("", "", -1, true, true).size(), 15u);
}

// The entry already in the list stays in front, so a caller that reuses a list for a new listing
// has to clear it first.
TEST_P(StoredListing, ListingAppendsToTheCallersList)
{
    Insert("/v/a.avi");
    MovieList list(1);
    list[0].MOVIE_PATH = "kept";
    EXPECT_EQ(m_db->SelectFromMovie(list, "/v/", "", -1, false, false), 0);
    EXPECT_EQ(PathsOf(list), (Paths{"kept", "/v/a.avi"}));
}

namespace
{
// Builds a list in memory, with no store behind it. Each path is numbered by the row's position,
// so the kept paths in a case say which rows survived: /v/2.avi is the third.
MovieList DupList(const std::vector<std::pair<const char*, const char*>>& rows)
{
    MovieList list;
    int n = 0;
    for (const auto& r : rows)
    {
        MovieRec rec;
        rec.MOVIE_NAME = r.first;
        rec.MOVIE_SIZE = r.second;
        rec.MOVIE_PATH = wxString::Format("/v/%d.avi", n++);
        list.push_back(rec);
    }
    return list;
}
}

// Rows with the same name form a group, and a group stays whole as soon as two of its rows have
// the same size. In the first case Y goes although its size equals that of X, and the Z rows go
// because 5 and 7 differ. In the second, the 200 row stays because its group holds the pair of
// 100.
TEST(HideDupFromMovie, KeepsOnlyGroupsWithAnEqualPair)
{
    struct Case { std::vector<std::pair<const char*, const char*>> rows; Paths kept; };
    const Case cases[] = {
        {{{"X", "100"}, {"X", "100"}, {"Y", "100"}, {"Z", "5"}, {"Z", "7"}}, {"/v/0.avi", "/v/1.avi"}},
        {{{"X", "100"}, {"X", "100"}, {"X", "200"}}, {"/v/0.avi", "/v/1.avi", "/v/2.avi"}},
        {{{"X", "1"}, {"Y", "1"}, {"Z", "1"}}, {}},
        {{}, {}},
        // Name comparison is exact: letter case makes two identities.
        {{{"x", "1"}, {"X", "1"}}, {}},
    };
    for (const Case& c : cases)
    {
        MovieList list = DupList(c.rows);
        DbAccessor::HideDupFromMovie(list);
        EXPECT_EQ(CatalogueTest::PathsOf(list), c.kept);
    }
}

// The two X movies lie in different folders, so the whole catalogue shows them as duplicates but
// /v/ alone shows none: only rows within the listing are compared.
TEST_P(StoredListing, FindDupKeyListsDuplicateGroups)
{
    Insert("/v/a.avi", "95", "X", "100");
    Insert("/v/c.avi", "95", "Y", "100");
    Insert("/w/b.avi", "95", "X", "100");
    Insert("/w/d.avi", "95", "Z", "5");
    Insert("/w/e.avi", "95", "Z", "7");
    Paths got = List("", "", SortMovie::SORT_FIND_DUP, true, false);
    // Both rows agree in name and size, the only columns this key sorts by, so either may come
    // first; sorting them makes the comparison independent of that.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (Paths{"/v/a.avi", "/w/b.avi"}));
    EXPECT_TRUE(List("/v/", "", SortMovie::SORT_FIND_DUP, false, false).empty());
}

// The keyword ignores letter case in every script, in paths and comments,
// and keeps LIKE's wildcards.
TEST_P(StoredListing, KeywordIgnoresLetterCaseBeyondAscii)
{
    // Each title holds a letter whose case change is not a matter of one ASCII bit: letters that
    // become two, several that share one folded form, or letters of more than one byte. Osterreich
    // without the umlaut is there to be missed by a search for the one with it.
    struct Row { const char* path; const char* comment; };
    const Row rows[] = {
        {"/v/Skiurlaub \u00d6sterreich.mkv", ""},
        {"/v/Osterreich.mkv", ""},
        {"/v/Stra\u00dfe.mkv", ""},
        {"/v/GRO\u1e9e.mkv", ""},                                  // capital sharp s
        {"/v/\u0130zmir.mkv", ""},                                 // Turkish capital dotted I
        {"/v/I\u015f\u0131k.mkv", ""},                             // Işık: capital I, dotless i
        {"/v/\u039f\u0394\u03a5\u03a3\u03a3\u0395\u0399\u0391.mkv", ""}, // ΟΔΥΣΣΕΙΑ
        {"/v/\u041c\u043e\u0441\u043a\u0432\u0430 \u0451\u043b\u043a\u0430.mkv", ""}, // Москва ёлка
        {"/v/Holiday.avi", ""},
        {"/v/100%.avi", ""},
        {"/v/plain.avi", "Sch\u00f6ne Gr\u00fc\u00dfe aus \u0391\u0398\u0389\u039d\u0391"}, // Schöne Grüße aus ΑΘΉΝΑ
    };
    for (const Row& r : rows)
    {
        const wxString path = wxString::FromUTF8(r.path);
        ASSERT_EQ(Insert(path), 0) << r.path;
        if (*r.comment)
            m_db->UpdateMovieComment(path, wxString::FromUTF8(r.comment));
    }
    struct Case { const char* keyword; std::vector<const char*> expected; };
    // A match needs keyword and stored text folded alike: ß and the capital sharp s both meet
    // "ss", the four Turkish i's meet "i", and final sigma meets the ordinary one, so οδυς finds
    // ΟΔΥΣΣΕΙΑ. Folding leaves accents alone, so αθηνα does not find ΑΘΉΝΑ. The wildcard _ must
    // match the two-byte в as one letter: one underscore finds Москва, two do not.
    const Case cases[] = {
        // German: umlauts in either case; sharp s as ss and the capital sharp s.
        {"\u00f6sterreich", {"/v/Skiurlaub \u00d6sterreich.mkv"}},
        {"SKIURLAUB \u00d6STERREICH", {"/v/Skiurlaub \u00d6sterreich.mkv"}},
        {"\u00d6", {"/v/Skiurlaub \u00d6sterreich.mkv", "/v/plain.avi"}}, // Schöne in the comment
        {"osterreich", {"/v/Osterreich.mkv"}}, // marks still count: O is not Ö
        {"STRASSE", {"/v/Stra\u00dfe.mkv"}},
        {"stra\u00dfe", {"/v/Stra\u00dfe.mkv"}},
        {"gro\u00df", {"/v/GRO\u1e9e.mkv"}},
        {"gross", {"/v/GRO\u1e9e.mkv"}},
        {"GR\u00dcSSE", {"/v/plain.avi"}}, // in the comment
        // Turkish: both i's of either case meet the plain i.
        {"izmir", {"/v/\u0130zmir.mkv"}},
        {"\u0130ZM\u0130R", {"/v/\u0130zmir.mkv"}},
        {"\u0131\u015f\u0131k", {"/v/I\u015f\u0131k.mkv"}},
        {"I\u015eIK", {"/v/I\u015f\u0131k.mkv"}},
        {"i\u015fik", {"/v/I\u015f\u0131k.mkv"}},
        // Greek, final sigma included; accents stay.
        {"\u03bf\u03b4\u03c5\u03c3\u03c3\u03b5\u03b9\u03b1", {"/v/\u039f\u0394\u03a5\u03a3\u03a3\u0395\u0399\u0391.mkv"}},
        {"\u03bf\u03b4\u03c5\u03c2", {"/v/\u039f\u0394\u03a5\u03a3\u03a3\u0395\u0399\u0391.mkv"}},
        {"\u03b1\u03b8\u03ae\u03bd\u03b1", {"/v/plain.avi"}},
        {"\u03b1\u03b8\u03b7\u03bd\u03b1", {}},
        // Cyrillic, with ё.
        {"\u041c\u041e\u0421\u041a\u0412\u0410 \u0401\u041b\u041a\u0410",
         {"/v/\u041c\u043e\u0441\u043a\u0432\u0430 \u0451\u043b\u043a\u0430.mkv"}},
        // _ stands for one letter however many bytes it takes.
        {"\u043c\u043e\u0441\u043a_\u0430", {"/v/\u041c\u043e\u0441\u043a\u0432\u0430 \u0451\u043b\u043a\u0430.mkv"}},
        {"\u043c\u043e\u0441\u043a__\u0430", {}},
        // ASCII as before, wildcards included.
        {"HOLIDAY", {"/v/Holiday.avi"}},
        {"h_liday", {"/v/Holiday.avi"}},
        {"100%.AVI", {"/v/100%.avi"}},
        {"\u00f6%REICH", {"/v/Skiurlaub \u00d6sterreich.mkv"}},
    };
    for (const Case& c : cases)
    {
        Paths expected;
        for (const char* p : c.expected)
            expected.push_back(wxString::FromUTF8(p));
        // Puts the expected paths in order of character value, which is also the order of their
        // UTF-8 bytes and so the one SORT_FILEPATH_A returns.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(List("/v/", wxString::FromUTF8(c.keyword), SortMovie::SORT_FILEPATH_A, false, false), expected)
            << "keyword '" << c.keyword << "'";
    }
}

// Ill-formed bytes must pass through unchanged and must not disturb their neighbours: after the
// three bytes of the surrogate, the Ö that follows is still folded. Folding goes by the length
// given, so a lead byte at the very end must not make it read further.
TEST(FoldCase, BytesThatAreNotUtf8StayAsTheyAre)
{
    const struct { std::string in, out; } cases[] = {
        {"AB\xC3", "ab\xC3"},                     // cut short at the end
        {"\xC3\x96X", "\xC3\xB6x"},               // Ö, then ASCII
        {"\xFF\xC3(", "\xFF\xC3("},               // no lead byte; a lead without its follower
        {"\xED\xA0\x80\xC3\x96", "\xED\xA0\x80\xC3\xB6"}, // a surrogate, then Ö
        {"\xC0\xAF", "\xC0\xAF"},                 // overlong
        {"", ""},
    };
    for (const auto& c : cases)
    {
        // Starts with text in it to show that the function replaces the output instead of
        // appending, for the empty input too.
        std::string out = "left over";
        catalogue::FoldCaseUtf8(c.in.data(), c.in.size(), out);
        EXPECT_EQ(out, c.out) << testing::PrintToString(c.in);
    }
}
