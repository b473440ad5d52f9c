#include "DataRecordParser.h"
#include "TestSupport.h"
#include "TextFile.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

namespace
{
MovieRec Movie(const wxString& path, const wxString& id = "0123456789abcdef0123456789abcdef")
{
    MovieRec m;
    m.movie_id = "1";
    m.MOVIE_NAME = id;
    m.MOVIE_PATH = path;
    m.MOVIE_LENGTH = "3725";
    m.MOVIE_SIZE = "1234567";
    m.LAST_DATE = "2009-03-01 21:05:09";
    m.SCORE = "2";
    m.VIEW_COUNT = "3";
    m.VIEW_DATE = "2010-01-02 03:04:05";
    m.VIDEO = "mpeg4, 640x480";
    m.AUDIO = "mp3, 44100 Hz";
    m.COMMENT1 = "nice";
    return m;
}

class DataRecordParserTest : public ::testing::Test
{
protected:
    void SetUp() override { DataRecordParser::m_style_movie = {160, 120, 2, 300}; }
    void TearDown() override { DataRecordParser::m_colours = DataRecordParser::Colours(); }
};
}

TEST(DataRecordParserText, SizeForms)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"-1", ""},         {"0", "0Byte"},          {"999", "999Byte"},       {"1000", "1.00KB"},
        {"123456", "123.45KB"}, {"999999", "999.99KB"}, {"1000000", "1.00MB"}, {"1234567", "1.23MB"},
        {"1234567890", "1.23GB"}, {"999999999999", "999.99GB"}, {"1234567890123", ""}, {"", "Byte"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DataRecordParser::ParseSize(c.in), wxString(c.out)) << c.in;
}

TEST(DataRecordParserText, LengthForms)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"0", "00:00:00"},   {"-1", "00:00:-1"}, {"3725", "01:02:05"}, {"59", "00:00:59"},
        {"360000", "100:00:00"}, {"", "00:00:00"}, {"abc", "00:00:00"}, {"90s", "00:01:30"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DataRecordParser::ParseLength(c.in), wxString(c.out)) << c.in;
}

TEST(DataRecordParserText, ScoreForms)
{
    const struct
    {
        const char* in;
        bool plus;
        const char* out;
    } cases[] = {
        {"0", true, "++++"}, {"1", true, "*+++"}, {"2", true, "**++"}, {"2", false, "**"}, {"4", true, "****"},
        {"5", false, "****"}, {"-1", true, "++++"}, {"-1", false, ""}, {"", true, "++++"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DataRecordParser::ParseScore(c.in, c.plus), wxString(c.out)) << c.in << " " << c.plus;
}

TEST(DataRecordParserText, DateForms)
{
    EXPECT_EQ(DataRecordParser::ParseFileDate("2009-03-01 21:05:09"), "2009-03-01");
    EXPECT_EQ(DataRecordParser::ParseFileDate("2009-03-01"), "2009-03-01");
    EXPECT_EQ(DataRecordParser::ParseFileDate(""), "");
}

TEST_F(DataRecordParserTest, ExactRowMarkup)
{
    const wxString row = DataRecordParser::makeHtmlRow("/data/thum", "abc", "movie.avi", "**", "01:02:05", "1.23MB",
                                                       "nice", 160, 120, 2, "2009-03-01");
    const wxString expected =
        "<TABLE cellpadding=\"0\" cellspacing=\"0\" BORDER=\"0\"><TR><TD width=\"330\">"
        "<img width=\"160\" height=\"120\" src=\"file:///data/thum/160x120x2/abc_01.jpg\"/>"
        "<img width=\"160\" height=\"120\" src=\"file:///data/thum/160x120x2/abc_02.jpg\"/>"
        "</TD><TD><TABLE cellpadding=\"0\" cellspacing=\"0\" BORDER=\"0\">"
        "<TR><TD width=\"300\"><FONT SIZE=\"2\">movie.avi</FONT> </TD></TR>"
        "<TR><TD><FONT SIZE=\"2\">01:02:05 [09-03-01] 1.23MB </FONT> "
        "<FONT SIZE=\"2\" COLOR=\"red\"><B>**</B></FONT> "
        "<FONT SIZE=\"2\" COLOR=\"blue\"><B>nice</B></FONT> </TD></TR></TABLE></TD></TR></TABLE>";
    EXPECT_EQ(row, expected);
}

TEST_F(DataRecordParserTest, RowsTakeTheListColoursAndStayReadableOnDarkBackgrounds)
{
    // The renderer draws black unless the markup says otherwise: a dark list
    // needs its text colour in every row, and score and comment colours that
    // show on it.
    struct Case
    {
        const char* text;
        const char* background;
        int luminance;
        const char* score;
        const char* comment;
    } cases[] = {
        {"#000000", "#ffffff", 255, "red", "blue"},
        {"#eeeeec", "#2d2d2d", 45, "#ff7b72", "#79c0ff"},
        {"#ffffff", "#000000", 0, "#ff7b72", "#79c0ff"},
    };
    for (const Case& c : cases)
    {
        DataRecordParser::m_colours = DataRecordParser::ColoursFor(c.text, c.background, c.luminance);
        EXPECT_EQ(DataRecordParser::m_colours.background, c.background);
        const wxString row = DataRecordParser::makeHtmlRow("/data/thum", "abc", "movie.avi", "**", "01:02:05",
                                                           "1.23MB", "nice", 160, 120, 2, "2009-03-01");
        EXPECT_TRUE(row.StartsWith(wxString::Format("<FONT COLOR=\"%s\"><TABLE ", c.text))) << row;
        EXPECT_TRUE(row.EndsWith("</TABLE></FONT>")) << row;
        EXPECT_TRUE(row.Contains(wxString::Format("COLOR=\"%s\"><B>**</B>", c.score))) << row;
        EXPECT_TRUE(row.Contains(wxString::Format("COLOR=\"%s\"><B>nice</B>", c.comment))) << row;

        // The list's rows are the same markup.
        MovieList list(1);
        list[0].MOVIE_PATH = "/v/movie.avi";
        list[0].SCORE = "2";
        wxArrayString rows;
        DataRecordParser::QueryHtmlFromWatch(list, rows, "", 1);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_TRUE(rows[0].StartsWith(wxString::Format("<FONT COLOR=\"%s\">", c.text))) << rows[0];
        EXPECT_TRUE(rows[0].Contains(wxString::Format("COLOR=\"%s\"><B>**</B>", c.score))) << rows[0];
    }
}

TEST_F(DataRecordParserTest, ZeroCountRowHasNarrowEmptyStrip)
{
    const wxString row = DataRecordParser::makeHtmlRow("/data/thum", "abc", "m.avi", "", "00:00:00", "1Byte", "",
                                                       160, 120, 0, "2009-03-01");
    EXPECT_TRUE(row.StartsWith("<TABLE cellpadding=\"0\" cellspacing=\"0\" BORDER=\"0\"><TR><TD width=\"10\"></TD>"))
        << row;
    EXPECT_EQ(row.Find("<img"), wxNOT_FOUND);
}

TEST_F(DataRecordParserTest, LengthLabels)
{
    const wxString still = DataRecordParser::makeHtmlRow("/t", "a", "p.jpg", "", "00:00:00", "", "", 1, 1, 1, "");
    const wxString unknown = DataRecordParser::makeHtmlRow("/t", "a", "m.avi", "", "00:00:-1", "", "", 1, 1, 1, "");
    EXPECT_NE(still.Find("<FONT SIZE=\"2\">still picture [] "), wxNOT_FOUND) << still;
    EXPECT_NE(unknown.Find("<FONT SIZE=\"2\">unknown length [] "), wxNOT_FOUND) << unknown;
}

TEST_F(DataRecordParserTest, NamesAndCommentsAreEscaped)
{
    MovieList list;
    MovieRec m = Movie("/v/a<b>&c\"d'.avi", "<img src=x>");
    m.COMMENT1 = "<script>alert(1)</script> & <b>bold</b>";
    list.push_back(m);
    wxArrayString rows;
    const wxString thumbRoot = testsupport::MakeTempFolder() + "/thum";
    DataRecordParser::QueryHtmlFromWatch(list, rows, thumbRoot, 1);
    ASSERT_EQ(rows.size(), 1u);
    const wxString& row = rows[0];
    EXPECT_NE(row.Find("a&lt;b&gt;&amp;c&quot;d&#39;.avi"), wxNOT_FOUND) << row;
    EXPECT_NE(row.Find("&lt;script&gt;alert(1)&lt;/script&gt; &amp; &lt;b&gt;bold&lt;/b&gt;"), wxNOT_FOUND) << row;
    EXPECT_EQ(row.Find("<script"), wxNOT_FOUND);
    EXPECT_EQ(row.Find("<b>"), wxNOT_FOUND);
    EXPECT_EQ(row.Find("<img src=x"), wxNOT_FOUND);
    EXPECT_NE(row.Find("/&lt;img src=x&gt;_01.jpg\""), wxNOT_FOUND) << row;
    // Markup is balanced: every '<' opens one of our own tags.
    EXPECT_EQ(row.Freq('<'), row.Freq('>'));
}

TEST_F(DataRecordParserTest, ThumbPrefixSurvivesAwkwardFolderAndAlbumRewrite)
{
    const wxString root = wxString::FromUTF8("/home/me/my #1 100% \xC3\xA9t\xC3\xA9 & \"x\"/thum");
    const wxString prefix = DataRecordParser::GetThumbUrlPrefix(root, 160, 120, 2);
    EXPECT_TRUE(prefix.StartsWith("file:///home/me/")) << prefix;
    EXPECT_TRUE(prefix.EndsWith("/thum/160x120x2/")) << prefix;
    for (const char* bad : {" ", "#", "\"", "<", "&"})
        EXPECT_EQ(prefix.Find(bad), wxNOT_FOUND) << bad << " in " << prefix;

    // The URL leads back to the folder.
    const wxString url = prefix.BeforeLast('/').BeforeLast('/');
    EXPECT_EQ(wxFileName::URLToFileName(url).GetFullPath(), root);

    wxString row = DataRecordParser::makeHtmlRow(root, "abc", "m.avi", "", "", "", "", 160, 120, 2, "");
    EXPECT_EQ(row.Replace(prefix, "thum/160x120x2/"), 2u);
    EXPECT_NE(row.Find("src=\"thum/160x120x2/abc_01.jpg\""), wxNOT_FOUND) << row;
    EXPECT_NE(row.Find("src=\"thum/160x120x2/abc_02.jpg\""), wxNOT_FOUND) << row;

    DataRecordParser::m_style_movie = {160, 120, 2, 300};
    EXPECT_EQ(DataRecordParser::GetThumbUrlPrefix(root), prefix);
}

TEST_F(DataRecordParserTest, RowsPathsAndListFileAgree)
{
    const wxString info = testsupport::MakeTempFolder("info");
    const wxString thumbRoot = info + "/thum";
    const char* paths[] = {"/v/b.avi", "/v/a.avi", "/v/\xC3\xA9t\xC3\xA9 \xE6\x98\xA0\xE7\x94\xBB.mkv", "/v/c.mp4"};

    MovieList list;
    for (const char* p : paths)
        list.push_back(Movie(wxString::FromUTF8(p)));

    wxArrayString rows;
    rows.Add("earlier row");
    EXPECT_EQ(DataRecordParser::QueryHtmlFromWatch(list, rows, thumbRoot, 1), 4);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "earlier row");

    wxArrayString moviePaths;
    moviePaths.Add("stale");
    EXPECT_EQ(DataRecordParser::SetMoviePathsFromMovieTable(list, moviePaths), 4);
    ASSERT_EQ(moviePaths.size(), 4u);

    const std::string bytes = testsupport::ReadFile(info + "/files-utf8.txt");
    std::string expected;
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(moviePaths[i], wxString::FromUTF8(paths[i]));
        const wxString name = wxString::FromUTF8(paths[i]).AfterLast('/');
        EXPECT_NE(rows[i + 1].Find(">" + name + "<"), wxNOT_FOUND) << rows[i + 1];
        expected += paths[i];
        expected += "\r\n";
    }
    EXPECT_EQ(bytes, expected);

    // One row made alone leaves the list file to the list.
    EXPECT_EQ(DataRecordParser::HtmlRowOf(list[1], thumbRoot), rows[2]);
    EXPECT_EQ(testsupport::ReadFile(info + "/files-utf8.txt"), expected);

    // An empty list empties the file.
    wxArrayString none;
    EXPECT_EQ(DataRecordParser::QueryHtmlFromWatch(MovieList(), none, thumbRoot, 1), 0);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(wxFileExists(info + "/files-utf8.txt"));
    EXPECT_EQ(testsupport::ReadFile(info + "/files-utf8.txt"), "");
}

// Each listed row is exactly the row makeHtmlRow builds from the record's text
// forms, whatever the record holds.
TEST_F(DataRecordParserTest, ListedRowsMatchSingleRowForm)
{
    const wxString thumbRoot = testsupport::MakeTempFolder("info") + "/thum";
    struct Case
    {
        const char* path;
        const char* length;
        const char* size;
        const char* date;
        const char* score;
        const char* comment;
        const char* id;
    };
    const Case cases[] = {
        {"/v/a.avi", "3725", "1234567", "2009-03-01 21:05:09", "2", "nice", "0123456789abcdef0123456789abcdef"},
        {"/v/still.jpg", "0", "999", "2009-03-01", "0", "", "abc"},
        {"/v/unknown.avi", "-1", "-1", "", "4", "", ""},
        {"/v/odd.avi", "abc", "", "09 x", "7", "<b> & 'q' \"x\"", "<id>"},
        {"/v/neg.avi", "-3725", "1234567890123", "2", "-2", "", "abc"},
        {"/v/\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80.mkv", "59", "123456", "2010-12-31 00:00:00", "1",
         "\xE6\x98\xA0\xE7\x94\xBB", "abc"},
        {"no-separator.avi", "360000", "1000", "2011-01-01 00:00:00", "3", "", "abc"},
        {"/v/sub/", "60", "12", "2011-01-01", "", "", "abc"},
    };
    for (int count : {7, 1, 0})
    {
        DataRecordParser::m_style_movie = {80, 60, count, 250};
        MovieList list;
        for (const Case& c : cases)
        {
            MovieRec m = Movie(wxString::FromUTF8(c.path), c.id);
            m.MOVIE_LENGTH = c.length;
            m.MOVIE_SIZE = c.size;
            m.LAST_DATE = c.date;
            m.SCORE = c.score;
            m.COMMENT1 = wxString::FromUTF8(c.comment);
            list.push_back(m);
        }
        wxArrayString rows;
        ASSERT_EQ(DataRecordParser::QueryHtmlFromWatch(list, rows, thumbRoot, 1), static_cast<int>(list.size()));
        ASSERT_EQ(rows.size(), list.size());
        for (size_t i = 0; i < list.size(); ++i)
        {
            const MovieRec& m = list[i];
            const wxString single = DataRecordParser::makeHtmlRow(
                thumbRoot, m.MOVIE_NAME, m.MOVIE_PATH.AfterLast('/'), DataRecordParser::ParseScore(m.SCORE, false),
                DataRecordParser::ParseLength(m.MOVIE_LENGTH), DataRecordParser::ParseSize(m.MOVIE_SIZE), m.COMMENT1,
                80, 60, count, DataRecordParser::ParseFileDate(m.LAST_DATE));
            EXPECT_EQ(rows[i], single) << cases[i].path << " count " << count;
            EXPECT_EQ(DataRecordParser::HtmlRowOf(m, thumbRoot), rows[i]) << cases[i].path << " count " << count;
        }
    }
}

TEST_F(DataRecordParserTest, UnwritableListFileStillGivesRows)
{
    MovieList list;
    list.push_back(Movie("/v/a.avi"));
    wxArrayString rows;
    EXPECT_EQ(DataRecordParser::QueryHtmlFromWatch(list, rows, "/nonexistent-folder/x/thum", 1), 1);
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_FALSE(wxFileExists("/nonexistent-folder/x/files-utf8.txt"));
}

TEST_F(DataRecordParserTest, RecordByIndex)
{
    MovieList list;
    list.push_back(Movie("/v/a.avi"));
    list.push_back(Movie("/v/b.avi"));
    MovieRec rec;
    rec.MOVIE_PATH = "untouched";
    EXPECT_EQ(DataRecordParser::GetMovieDataRecordFromMovieTable(list, rec, 2), -1);
    EXPECT_EQ(DataRecordParser::GetMovieDataRecordFromMovieTable(list, rec, -1), -1);
    EXPECT_EQ(rec.MOVIE_PATH, "untouched");
    EXPECT_EQ(DataRecordParser::GetMovieDataRecordFromMovieTable(list, rec, 1), 0);
    EXPECT_EQ(rec.MOVIE_PATH, "/v/b.avi");
    EXPECT_EQ(rec.COMMENT1, "nice");
}

TEST_F(DataRecordParserTest, PropertyText)
{
    MovieRec m = Movie("/v/a <&> b.avi");
    m.NOTE = "last";
    EXPECT_EQ(DataRecordParser::GetPropertyTextFromMovieDataRecord(m),
              "Path: /v/a <&> b.avi\nLength: 01:02:05 (3725)\nSize: 1.23MB (1234567)\nLastDate: 2009-03-01 21:05:09\n"
              "Video: mpeg4, 640x480\nAudio: mp3, 44100 Hz\nViewCount: 3\n (ViewDate: 2010-01-02 03:04:05)\nlast");
}

// A thumbnail that is there but cannot be shown gets the placeholder; one
// still missing, or one that is whole, is left as it is.
TEST(DataRecordParserThumbs, BadThumbnailUrlsAreEmptyOrCutShortFiles)
{
    const wxString folder = testsupport::MakeTempFolder("thumbs");
    const std::string jpeg = testsupport::ReadFile(testsupport::ProgramDir() + "/error.jpg");
    ASSERT_TRUE(testsupport::WriteFile(folder + "/whole #1.jpg", jpeg));
    ASSERT_TRUE(testsupport::WriteFile(folder + "/empty #1.jpg", ""));
    ASSERT_TRUE(testsupport::WriteFile(folder + "/cut #1.jpg", jpeg.substr(0, jpeg.size() / 2)));
    const auto url = [&](const char* name) { return wxFileName::FileNameToURL(wxFileName(folder + "/" + name)); };
    EXPECT_FALSE(DataRecordParser::IsBadThumbUrl(url("whole #1.jpg")));
    EXPECT_TRUE(DataRecordParser::IsBadThumbUrl(url("empty #1.jpg")));
    EXPECT_TRUE(DataRecordParser::IsBadThumbUrl(url("cut #1.jpg")));
    EXPECT_FALSE(DataRecordParser::IsBadThumbUrl(url("missing.jpg")));
    EXPECT_FALSE(DataRecordParser::IsBadThumbUrl("memory:logo.png"));
}

// Movies of a drive that is away keep their rows, muted and marked; a folder
// whose name only begins like an offline one is not offline.
TEST_F(DataRecordParserTest, RowsOfOfflineFoldersAreMutedAndMarked)
{
    const wxString thumbRoot = testsupport::MakeTempFolder("info") + "/thum";
    MovieList list;
    for (const char* p : {"/drive/a.avi", "/drive/sub/b.avi", "/drive2/c.avi", "/home/d.avi"})
        list.push_back(Movie(p));
    const wxString saved = DataRecordParser::m_offlineColour;
    DataRecordParser::m_offlineColour = "#8a8a8a";

    wxArrayString rows;
    ASSERT_EQ(DataRecordParser::QueryHtmlFromWatch(list, rows, thumbRoot, 1, {"/drive/", "/gone/"}), 4);
    const wxString marked = "<FONT COLOR=\"#8a8a8a\">%s <I>Offline</I></FONT>";
    EXPECT_NE(rows[0].Find(wxString::Format(marked, "a.avi")), wxNOT_FOUND) << rows[0];
    EXPECT_NE(rows[1].Find(wxString::Format(marked, "b.avi")), wxNOT_FOUND) << rows[1];
    for (size_t i : {2u, 3u})
    {
        EXPECT_EQ(rows[i].Find("Offline"), wxNOT_FOUND) << rows[i];
        EXPECT_EQ(rows[i].Find("#8a8a8a"), wxNOT_FOUND) << rows[i];
    }
    EXPECT_EQ(rows[0].Freq('<'), rows[0].Freq('>'));
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(DataRecordParser::HtmlRowOf(list[i], thumbRoot, {"/drive/", "/gone/"}), rows[i]) << i;

    // Without offline folders the rows are the rows of before.
    wxArrayString plain;
    DataRecordParser::QueryHtmlFromWatch(list, plain, thumbRoot, 1);
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(plain[i].Find("Offline"), wxNOT_FOUND) << plain[i];
    EXPECT_EQ(plain[2], rows[2]);
    DataRecordParser::m_offlineColour = saved;
}
