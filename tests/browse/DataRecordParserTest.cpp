/*
 * Pins down the texts, colours and markup that DataRecordParser makes from movie records, along
 * with the file of movie paths it writes beside the thumbnail folder. Tables of input and expected
 * output cover the single field texts; the row tests then hold QueryHtmlFromWatch, HtmlRowOf and
 * makeHtmlRow to the same markup for the same record. Thumbnail style and colours are shared
 * static settings of the parser, so the fixture sets the style before each of its tests and resets
 * the colours afterwards. The C locale is shared by the whole process too, and tests that change
 * it must put it back.
 */
#include "DataRecordParser.h"
#include "TestSupport.h"
#include "TextFile.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <clocale>

namespace
{
// Fills a record with plausible stored text for tests to override field by field. MOVIE_NAME holds
// the id that names the thumbnail files; the name shown in a row is taken from the end of
// MOVIE_PATH.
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

// Puts the C library back to "C" however a test ends.
struct CLocaleAfterwards
{
    // A failed ASSERT leaves the test body early, and a destructor still runs then, where a call
    // on the last line would be passed over.
    ~CLocaleAfterwards() { std::setlocale(LC_ALL, "C"); }
};

class DataRecordParserTest : public ::testing::Test
{
protected:
    // In order: thumbnail width, height, number per row, and width of the text cell. These values
    // lead to the folder name 160x120x2 and to a cell with WIDTH="300".
    void SetUp() override { DataRecordParser::m_style_movie = {160, 120, 2, 300}; }
    // Without this reset, colours set by one test would appear in the next, and the exact markup
    // test expects the default red and blue.
    void TearDown() override { DataRecordParser::m_colours = DataRecordParser::Colours(); }
};
}

// Units step by 1000, and the two decimals are cut off, not rounded: 999999 gives 999.99KB. Twelve
// digits still fit into GB, while thirteen give an empty text, as -1 does. An empty size leaves
// the bare unit "Byte".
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

// Seconds become hours, minutes and seconds: 3725 = 1 * 3600 + 2 * 60 + 5. Hours may grow past two
// digits. Leading digits are read and the rest ignored, so "90s" counts as 90 and "abc" as 0. The
// odd form "00:00:-1" is kept on purpose, since the row markup recognises it as an unknown length.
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

// A score is shown as up to four stars, and the flag asks for padding with plus signs to a width
// of four. Scores above 4 are capped and negative or empty ones count as 0, so 5 gives "****" and
// -1 gives four plus signs or nothing.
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
    // The time is cut off at the blank; a text without one passes through whole, and an empty text
    // stays empty.
    EXPECT_EQ(DataRecordParser::ParseFileDate("2009-03-01 21:05:09"), "2009-03-01");
    EXPECT_EQ(DataRecordParser::ParseFileDate("2009-03-01"), "2009-03-01");
    EXPECT_EQ(DataRecordParser::ParseFileDate(""), "");
}

// Dates show as the user's locale writes them; with no locale (C), as ISO
// 8601 rather than the C library's ambiguous "03/01/09". Texts that are no
// stored date are shown as they are.
TEST(DataRecordParserText, DatesInTheLocalesForm)
{
    // The last rows show how failures are told apart. 30 February is no date, so both forms keep
    // the stored text. With the hour 25 only the time is wrong: the date alone is still put in the
    // locale's form, while date and time together stay as stored. "not a date" is cut at its first
    // blank when just the date is wanted.
    const struct
    {
        const char* locale;
        const char* stored;
        const char* date;
        const char* dateTime;
    } cases[] = {
        {"C", "2009-03-01 21:05:09", "2009-03-01", "2009-03-01 21:05:09"},
        {"C", "2026-12-14", "2026-12-14", "2026-12-14"},
        {"C.UTF-8", "2026-12-14 08:00:00", "2026-12-14", "2026-12-14 08:00:00"},
        {"tr_TR.UTF-8", "2009-03-01 21:05:09", "01-03-2009", "01-03-2009 21:05:09"},
        {"en_US.UTF-8", "2026-12-14 21:05:09", "12/14/2026", "12/14/2026 09:05:09 PM"},
        {"de_DE.UTF-8", "2026-12-14 21:05:09", "14.12.2026", "14.12.2026 21:05:09"},
        {"tr_TR.UTF-8", "", "", ""},
        {"tr_TR.UTF-8", "not a date", "not", "not a date"},
        {"tr_TR.UTF-8", "2009-02-30 10:00:00", "2009-02-30", "2009-02-30 10:00:00"},
        {"tr_TR.UTF-8", "2009-03-01 25:00:00", "01-03-2009", "2009-03-01 25:00:00"},
    };
    CLocaleAfterwards restore;
    for (const auto& c : cases)
    {
        ASSERT_TRUE(testsupport::UseLocale(c.locale)) << c.locale << ": is the \"locales\" package there?";
        EXPECT_EQ(DataRecordParser::DateText(c.stored), wxString(c.date)) << c.locale << " " << c.stored;
        EXPECT_EQ(DataRecordParser::DateTimeText(c.stored), wxString(c.dateTime)) << c.locale << " " << c.stored;
    }
    std::setlocale(LC_ALL, "C");
}

// The list, the album (made from the rows) and the details show the same date.
TEST_F(DataRecordParserTest, RowsAndDetailsShowTheLocalesDate)
{
    CLocaleAfterwards restore;
    ASSERT_TRUE(testsupport::UseLocale("tr_TR.UTF-8"));
    MovieList list{Movie("/v/a.avi"), Movie("/v/b.avi"), Movie("/v/c.avi")};
    // The first and third records share a day but not a time, and the second differs. A date text
    // wrongly carried over from the row before would show up in one of them.
    list[1].LAST_DATE = "2026-12-14 10:00:00";
    list[2].LAST_DATE = "2009-03-01 08:00:00";
    wxArrayString rows;
    DataRecordParser::QueryHtmlFromWatch(list, rows, testsupport::MakeTempFolder() + "/thum", 1);
    const wxString details = DataRecordParser::GetPropertyTextFromMovieDataRecord(list[1]);
    // Both texts are built by now, so the checks themselves run under the plain C locale.
    std::setlocale(LC_ALL, "C");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NE(rows[0].Find(" [01-03-2009] "), wxNOT_FOUND) << rows[0];
    EXPECT_NE(rows[1].Find(" [14-12-2026] "), wxNOT_FOUND) << rows[1];
    EXPECT_NE(rows[2].Find(" [01-03-2009] "), wxNOT_FOUND) << rows[2];
    EXPECT_NE(details.Find("14-12-2026 10:00:00"), wxNOT_FOUND) << details;
    EXPECT_NE(details.Find("02-01-2010 03:04:05"), wxNOT_FOUND) << details;
    // The record itself keeps the stored form.
    EXPECT_EQ(list[1].LAST_DATE, "2026-12-14 10:00:00");
}

// The renderer reads tag and attribute names through the C library's upper
// casing, which under a Turkish locale turns "width" into "WİDTH" and loses
// the attribute: every name the rows write is in capitals already, and a
// row is the same in every locale but for its date.
TEST_F(DataRecordParserTest, RowMarkupIsTheSameInEveryLocale)
{
    MovieRec m = Movie("/v/Iğdır İzmir.avi");
    // The date is the one part of a row that may differ between locales, so it is emptied for the
    // comparison. Path and comment carry dotted and dotless letters i, the ones Turkish casing
    // treats differently.
    m.LAST_DATE.clear();
    m.COMMENT1 = "istanbul I i";
    // Setting colours brings the extra FONT tags into the row, so their names are checked as well.
    DataRecordParser::m_colours =
        DataRecordParser::ColoursFor({0, 0, 0}, {255, 255, 255}, {53, 132, 228}, {255, 255, 255}, {128, 128, 128});
    // The reference row is made before any locale is set. Passing "/v/" as an offline folder puts
    // the offline mark into the markup too.
    const wxString plain = DataRecordParser::HtmlRowOf(m, "/data/thum", {"/v/"});
    CLocaleAfterwards restore;
    for (const char* locale : {"tr_TR.UTF-8", "az_AZ.UTF-8", "en_US.UTF-8"})
    {
        ASSERT_TRUE(testsupport::UseLocale(locale)) << locale;
        EXPECT_EQ(DataRecordParser::HtmlRowOf(m, "/data/thum", {"/v/"}), plain) << locale;
    }
    std::setlocale(LC_ALL, "C");

    // Names of tags and attributes: the text after '<' or '/' up to a blank,
    // '>' or '=', outside quoted values.
    bool quoted = false, inTag = false, inName = false;
    wxString name, names;
    // One pass with three flags. For <TD WIDTH="330"> the '<' starts a name, the blank stores TD
    // and starts the next, '=' stores WIDTH and stops collecting, and the quotes hide 330. Text
    // between tags is passed over because inTag is false there.
    for (const wxUniChar c : plain)
    {
        if (inTag && c == '"')
            quoted = !quoted;
        if (quoted)
            continue;
        if (c == '<')
        {
            inTag = inName = true;
            continue;
        }
        if (!inTag)
            continue;
        if (c == '>' || c == ' ' || c == '=' || c == '/')
        {
            if (!name.empty())
                names += name + " ";
            name.clear();
            // A blank or a slash starts the next name, so the one in </TD> is collected too. In
            // <IMG .../> the '>' right after the slash finds an empty name, and nothing is stored.
            inName = c == ' ' || (c == '/' && name.empty());
            inTag = c != '>';
            continue;
        }
        if (inName)
            name += c;
    }
    // Makes sure the scan found names at all; the loop below would pass on an empty string.
    EXPECT_NE(names.Find("WIDTH"), wxNOT_FOUND) << names;
    for (const wxUniChar c : names)
        EXPECT_FALSE(c >= 'a' && c <= 'z') << "a name in small letters: " << names;
}

TEST_F(DataRecordParserTest, ExactRowMarkup)
{
    // The image cell is 330 wide: 2 thumbnails of 160 plus 10. The text cell's 300 is not an
    // argument here; it comes from the style the fixture sets. With default colours there is no
    // FONT tag around the table.
    const wxString row = DataRecordParser::makeHtmlRow("/data/thum", "abc", "movie.avi", "**", "01:02:05", "1.23MB",
                                                       "nice", 160, 120, 2, "2009-03-01");
    const wxString expected =
        "<TABLE CELLPADDING=\"0\" CELLSPACING=\"0\" BORDER=\"0\" WIDTH=\"100%\"><TR><TD WIDTH=\"330\">"
        "<IMG WIDTH=\"160\" HEIGHT=\"120\" SRC=\"file:///data/thum/160x120x2/abc_01.jpg\"/>"
        "<IMG WIDTH=\"160\" HEIGHT=\"120\" SRC=\"file:///data/thum/160x120x2/abc_02.jpg\"/>"
        "</TD><TD WIDTH=\"300\"><TABLE CELLPADDING=\"0\" CELLSPACING=\"0\" BORDER=\"0\" WIDTH=\"100%\">"
        "<TR><TD><FONT SIZE=\"2\">movie.avi</FONT> </TD></TR>"
        "<TR><TD><FONT SIZE=\"2\">01:02:05 [2009-03-01] 1.23MB </FONT> "
        "<FONT SIZE=\"2\" COLOR=\"red\"><B>**</B></FONT> "
        "<FONT SIZE=\"2\" COLOR=\"blue\"><B>nice</B></FONT> </TD></TR></TABLE></TD></TR></TABLE>";
    EXPECT_EQ(row, expected);
}

namespace
{
// Turns "#rrggbb" into its three bytes by dropping the '#' and shifting the hex number: "#3584e4"
// gives 53, 132 and 228. The function shares its name with the parser's type, so the type has to
// be written with its class in front.
DataRecordParser::Rgb Rgb(const wxString& html)
{
    unsigned long v = 0;
    html.Mid(1).ToULong(&v, 16);
    return {static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}
}

TEST(DataRecordParserColours, ContrastAsTheGuidelinesReadIt)
{
    const struct
    {
        const char* a;
        const char* b;
        double ratio;
    } cases[] = {
        {"#000000", "#ffffff", 21.0}, {"#ffffff", "#ffffff", 1.0},
        {"#0000ff", "#3584e4", 2.3},  // the comment on the selected row, before
        {"#ffffff", "#3584e4", 3.8},  // the light theme's own selection
        {"#ff0000", "#ffffff", 4.0},
    };
    // Ratios run from 1 for equal colours to 21 for black on white, and both orders of the pair
    // must agree. The expected values are written to one decimal, hence the tolerance of 0.05.
    for (const auto& c : cases)
    {
        EXPECT_NEAR(DataRecordParser::Contrast(Rgb(c.a), Rgb(c.b)), c.ratio, 0.05) << c.a << " on " << c.b;
        EXPECT_NEAR(DataRecordParser::Contrast(Rgb(c.b), Rgb(c.a)), c.ratio, 0.05) << "either order";
    }
    // A colour that reads already is kept; one that does not moves the least
    // toward white or black.
    EXPECT_EQ(DataRecordParser::Readable(Rgb("#0000ff"), Rgb("#ffffff")), Rgb("#0000ff"));
    // Pure red on white reaches only 4.0, so it has to be changed to reach 4.5. The result must do
    // so and still have more than three times as much red as green or blue.
    const DataRecordParser::Rgb red = DataRecordParser::Readable(Rgb("#ff0000"), Rgb("#ffffff"));
    EXPECT_GE(DataRecordParser::Contrast(red, Rgb("#ffffff")), 4.5);
    EXPECT_GT(red.r, 3 * std::max(red.g, red.b)) << "still red";
    // No pair of colours reaches 30, since 21 is the most there is. The result is then the better
    // of the two extremes, and on this middle grey black contrasts more than white.
    EXPECT_EQ(DataRecordParser::Readable(Rgb("#808080"), Rgb("#7f7f7f"), 30), Rgb("#000000")) << "the best there is";
}

// Every text of the list reads at 4.5:1 at least, selected or not, in the
// light and the dark theme (the themes' own colours as GTK gives them).
TEST_F(DataRecordParserTest, EveryTextOfTheListReadsInBothThemes)
{
    const struct
    {
        const char* theme;
        const char* text;
        const char* background;
        const char* highlight;
        const char* highlightText;
        const char* grey;
    } themes[] = {
        {"Adwaita", "#000000", "#ffffff", "#3584e4", "#ffffff", "#8b8e8f"},
        {"Adwaita:dark", "#ffffff", "#2d2d2d", "#15539e", "#ffffff", "#919190"},
        {"HighContrast", "#000000", "#ffffff", "#000000", "#ffffff", "#4c4c4c"},
        {"a light selection", "#000000", "#ffffff", "#c0dcf3", "#000000", "#8b8e8f"},
    };
    for (const auto& t : themes)
    {
        const DataRecordParser::Colours c = DataRecordParser::ColoursFor(Rgb(t.text), Rgb(t.background),
                                                                         Rgb(t.highlight), Rgb(t.highlightText), Rgb(t.grey));
        EXPECT_EQ(c.background, t.background);
        // When the theme's pair is too weak, it is the selection background that gives way: white
        // on #3584e4 is about 3.8, so with the text kept the background must differ from the
        // highlight to reach 4.5.
        EXPECT_EQ(c.selectedText, t.highlightText) << "the selection keeps the theme's text colour";
        // Each entry is a label, a text colour and the background it is drawn on. The selected
        // colours are measured against the selection, not against the list background.
        const wxString pairs[][3] = {
            {"text", c.text, c.background},
            {"score", c.score, c.background},
            {"comment", c.comment, c.background},
            {"offline", c.offline, c.background},
            {"selected text", c.selectedText, c.selection},
            {"selected score", c.selectedScore, c.selection},
            {"selected comment", c.selectedComment, c.selection},
            {"selected offline", c.selectedOffline, c.selection},
        };
        for (const auto& p : pairs)
            EXPECT_GE(DataRecordParser::Contrast(Rgb(p[1]), Rgb(p[2])), 4.5)
                << t.theme << ": " << p[0] << " " << p[1] << " on " << p[2];
        // Score and comment keep their hues.
        const DataRecordParser::Rgb score = Rgb(c.score), comment = Rgb(c.comment);
        EXPECT_GT(score.r, std::max(score.g, score.b)) << t.theme << " " << c.score;
        EXPECT_GT(comment.b, std::max(comment.r, comment.g)) << t.theme << " " << c.comment;
    }
}

TEST_F(DataRecordParserTest, RowsTakeTheListColours)
{
    // The renderer draws black unless the markup says otherwise: a dark list
    // needs its text colour in every row.
    for (const char* text : {"#000000", "#ffffff"})
    {
        // The second character tells the two cases apart: "#000000" has a '0' there and gets a
        // white background, "#ffffff" gets a black one.
        DataRecordParser::m_colours = DataRecordParser::ColoursFor(
            Rgb(text), Rgb(text[1] == '0' ? "#ffffff" : "#000000"), Rgb("#3584e4"), Rgb("#ffffff"), Rgb("#808080"));
        const DataRecordParser::Colours& c = DataRecordParser::m_colours;
        const wxString row = DataRecordParser::makeHtmlRow("/data/thum", "abc", "movie.avi", "**", "01:02:05",
                                                           "1.23MB", "nice", 160, 120, 2, "2009-03-01");
        // The text colour is set by one FONT tag around the whole table. Score and comment
        // override it with tags of their own inside.
        EXPECT_TRUE(row.StartsWith(wxString::Format("<FONT COLOR=\"%s\"><TABLE ", text))) << row;
        EXPECT_TRUE(row.EndsWith("</TABLE></FONT>")) << row;
        EXPECT_TRUE(row.Contains(wxString::Format("COLOR=\"%s\"><B>**</B>", c.score))) << row;
        EXPECT_TRUE(row.Contains(wxString::Format("COLOR=\"%s\"><B>nice</B>", c.comment))) << row;

        // The list's rows are the same markup.
        MovieList list(1);
        list[0].MOVIE_PATH = "/v/movie.avi";
        list[0].SCORE = "2";
        wxArrayString rows;
        // With "/v/" passed as offline, the movie's name takes the offline colour, so three
        // colours can be checked in a single row.
        DataRecordParser::QueryHtmlFromWatch(list, rows, "", 1, {"/v/"});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_TRUE(rows[0].StartsWith(wxString::Format("<FONT COLOR=\"%s\">", text))) << rows[0];
        EXPECT_TRUE(rows[0].Contains(wxString::Format("COLOR=\"%s\"><B>**</B>", c.score))) << rows[0];
        EXPECT_TRUE(rows[0].Contains(wxString::Format("<FONT COLOR=\"%s\">movie.avi <I>", c.offline))) << rows[0];
    }
}

TEST_F(DataRecordParserTest, ZeroCountRowHasNarrowEmptyStrip)
{
    // Follows the same sum as a full strip: 0 thumbnails plus 10 gives a cell 10 wide. The cell
    // stays in the row although it holds no image.
    const wxString row = DataRecordParser::makeHtmlRow("/data/thum", "abc", "m.avi", "", "00:00:00", "1Byte", "",
                                                       160, 120, 0, "2009-03-01");
    EXPECT_TRUE(row.StartsWith("<TABLE CELLPADDING=\"0\" CELLSPACING=\"0\" BORDER=\"0\" WIDTH=\"100%\"><TR><TD WIDTH=\"10\"></TD>"))
        << row;
    EXPECT_EQ(row.Find("<IMG"), wxNOT_FOUND);
}

TEST_F(DataRecordParserTest, LengthLabels)
{
    // The label is chosen by the formatted length: "00:00:00" reads as a still picture and
    // "00:00:-1" as an unknown length. ParseLength also gives "00:00:00" for empty or unreadable
    // text, so such a record is labelled a still picture. An empty date leaves the brackets empty.
    const wxString still = DataRecordParser::makeHtmlRow("/t", "a", "p.jpg", "", "00:00:00", "", "", 1, 1, 1, "");
    const wxString unknown = DataRecordParser::makeHtmlRow("/t", "a", "m.avi", "", "00:00:-1", "", "", 1, 1, 1, "");
    EXPECT_NE(still.Find("<FONT SIZE=\"2\">still picture [] "), wxNOT_FOUND) << still;
    EXPECT_NE(unknown.Find("<FONT SIZE=\"2\">unknown length [] "), wxNOT_FOUND) << unknown;
}

TEST_F(DataRecordParserTest, NamesAndCommentsAreEscaped)
{
    MovieList list;
    // The id holds markup as well, because it ends up inside the SRC attribute of the thumbnails.
    MovieRec m = Movie("/v/a<b>&c\"d'.avi", "<img src=x>");
    // The tags here are in small letters while the parser writes its own in capitals, so a search
    // for "<b>" cannot hit the row's own "<B>".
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
    // A blank, '#', '%', quotes, '&' and accented letters each need encoding, either in a URL or
    // inside a quoted attribute.
    const wxString root = wxString::FromUTF8("/home/me/my #1 100% \xC3\xA9t\xC3\xA9 & \"x\"/thum");
    const wxString prefix = DataRecordParser::GetThumbUrlPrefix(root, 160, 120, 2);
    EXPECT_TRUE(prefix.StartsWith("file:///home/me/")) << prefix;
    EXPECT_TRUE(prefix.EndsWith("/thum/160x120x2/")) << prefix;
    for (const char* bad : {" ", "#", "\"", "<", "&"})
        EXPECT_EQ(prefix.Find(bad), wxNOT_FOUND) << bad << " in " << prefix;

    // The URL leads back to the folder.
    const wxString url = prefix.BeforeLast('/').BeforeLast('/');
    // The two cuts above remove the final slash and then the size folder, so ".../thum/160x120x2/"
    // has become ".../thum". Decoding must give back exactly the folder that went in.
    EXPECT_EQ(wxFileName::URLToFileName(url).GetFullPath(), root);

    wxString row = DataRecordParser::makeHtmlRow(root, "abc", "m.avi", "", "", "", "", 160, 120, 2, "");
    // Two thumbnails make two replacements. This works only while GetThumbUrlPrefix returns,
    // character for character, what makeHtmlRow writes into SRC; a difference in encoding would
    // leave the count at 0.
    EXPECT_EQ(row.Replace(prefix, "thum/160x120x2/"), 2u);
    EXPECT_NE(row.Find("SRC=\"thum/160x120x2/abc_01.jpg\""), wxNOT_FOUND) << row;
    EXPECT_NE(row.Find("SRC=\"thum/160x120x2/abc_02.jpg\""), wxNOT_FOUND) << row;

    DataRecordParser::m_style_movie = {160, 120, 2, 300};
    // The form without sizes takes them from m_style_movie and must lead to the same prefix.
    EXPECT_EQ(DataRecordParser::GetThumbUrlPrefix(root), prefix);
}

TEST_F(DataRecordParserTest, RowsPathsAndListFileAgree)
{
    const wxString info = testsupport::MakeTempFolder("info");
    const wxString thumbRoot = info + "/thum";
    // The names are not in alphabetical order, so any sorting would break the checks below. Rows,
    // paths and file must all keep the order of the list.
    const char* paths[] = {"/v/b.avi", "/v/a.avi", "/v/\xC3\xA9t\xC3\xA9 \xE6\x98\xA0\xE7\x94\xBB.mkv", "/v/c.mp4"};

    MovieList list;
    for (const char* p : paths)
        list.push_back(Movie(wxString::FromUTF8(p)));

    wxArrayString rows;
    // The two calls treat their output differently: rows are added after what is already there,
    // while the path list is emptied first, which is why "stale" must be gone.
    rows.Add("earlier row");
    EXPECT_EQ(DataRecordParser::QueryHtmlFromWatch(list, rows, thumbRoot, 1), 4);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "earlier row");

    wxArrayString moviePaths;
    moviePaths.Add("stale");
    EXPECT_EQ(DataRecordParser::SetMoviePathsFromMovieTable(list, moviePaths), 4);
    ASSERT_EQ(moviePaths.size(), 4u);

    // The file lies in the parent of the thumbnail folder. It holds one full path per line in
    // UTF-8, with "\r\n" after the last one too. Comparing bytes catches any change of encoding or
    // line ending.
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
    // The file was written for four movies, so it would hold a single line if making one row wrote
    // it again.
    EXPECT_EQ(testsupport::ReadFile(info + "/files-utf8.txt"), expected);

    // An empty list empties the file.
    wxArrayString none;
    EXPECT_EQ(DataRecordParser::QueryHtmlFromWatch(MovieList(), none, thumbRoot, 1), 0);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(wxFileExists(info + "/files-utf8.txt"));
    // The file is emptied and not removed, so its existence is checked before its contents.
    EXPECT_EQ(testsupport::ReadFile(info + "/files-utf8.txt"), "");
}

// Each listed row is exactly the row makeHtmlRow builds from the record's text
// forms, whatever the record holds.
TEST_F(DataRecordParserTest, ListedRowsMatchSingleRowForm)
{
    const wxString thumbRoot = testsupport::MakeTempFolder("info") + "/thum";
    // Values are kept as raw text, as in a record, so that unreadable ones can be given too.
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
    // The cases take the paths that differ from an ordinary row: still and unknown lengths,
    // unreadable and negative numbers, a size too long to show, scores outside 0 to 4, markup in
    // comment and id, and characters beyond ASCII. A path without a slash is its own file name,
    // while one ending in a slash has an empty name.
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
    // Several thumbnails, a single one, and none at all, which is the narrow strip without images.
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
            // Builds the row by hand from the single field functions. makeHtmlRow gets sizes and
            // count as arguments while the list call reads them from m_style_movie, so the numbers
            // here must repeat the style set above. The score is asked for without its plus signs.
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
    // The parent folder does not exist, so the list file cannot be written. The row and the count
    // must come back all the same, and the folder is not created.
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
    // Valid indexes for two movies are 0 and 1. Anything else returns -1 and leaves the caller's
    // record as it was. Success returns 0, not the index.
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
    // This is plain text, so the path appears unescaped, unlike in a row. Length and size show the
    // readable form with the stored value behind it. The note comes last, without a label or a
    // line end.
    EXPECT_EQ(DataRecordParser::GetPropertyTextFromMovieDataRecord(m),
              "Path: /v/a <&> b.avi\nLength: 01:02:05 (3725)\nSize: 1.23MB (1234567)\nLastDate: 2009-03-01 21:05:09\n"
              "Video: mpeg4, 640x480\nAudio: mp3, 44100 Hz\nViewCount: 3\n (ViewDate: 2010-01-02 03:04:05)\nlast");
}

// A thumbnail that is there but cannot be shown gets the placeholder; one
// still missing, or one that is whole, is left as it is.
TEST(DataRecordParserThumbs, BadThumbnailUrlsAreEmptyOrCutShortFiles)
{
    const wxString folder = testsupport::MakeTempFolder("thumbs");
    // A whole JPEG from the program's folder serves as the sample; half of its bytes make the file
    // that was cut short.
    const std::string jpeg = testsupport::ReadFile(testsupport::ProgramDir() + "/error.jpg");
    ASSERT_TRUE(testsupport::WriteFile(folder + "/whole #1.jpg", jpeg));
    ASSERT_TRUE(testsupport::WriteFile(folder + "/empty #1.jpg", ""));
    ASSERT_TRUE(testsupport::WriteFile(folder + "/cut #1.jpg", jpeg.substr(0, jpeg.size() / 2)));
    // The blank and '#' in the names mean that the URL must be decoded to reach the file. If it
    // were not, the empty and cut files would seem to be missing, and a missing file is not
    // reported as bad.
    const auto url = [&](const char* name) { return wxFileName::FileNameToURL(wxFileName(folder + "/" + name)); };
    EXPECT_FALSE(DataRecordParser::IsBadThumbUrl(url("whole #1.jpg")));
    EXPECT_TRUE(DataRecordParser::IsBadThumbUrl(url("empty #1.jpg")));
    EXPECT_TRUE(DataRecordParser::IsBadThumbUrl(url("cut #1.jpg")));
    EXPECT_FALSE(DataRecordParser::IsBadThumbUrl(url("missing.jpg")));
    // An address that is not a file URL is never treated as a bad thumbnail here, whatever stands
    // behind it.
    EXPECT_FALSE(DataRecordParser::IsBadThumbUrl("memory:logo.png"));
}

// Movies of a drive that is away keep their rows, muted and marked; a folder
// whose name only begins like an offline one is not offline.
TEST_F(DataRecordParserTest, RowsOfOfflineFoldersAreMutedAndMarked)
{
    const wxString thumbRoot = testsupport::MakeTempFolder("info") + "/thum";
    MovieList list;
    // Subfolders count as offline with their parent. "/drive2/" begins with "/drive" but not with
    // "/drive/", so the closing slash in the folder's name is what keeps it apart.
    for (const char* p : {"/drive/a.avi", "/drive/sub/b.avi", "/drive2/c.avi", "/home/d.avi"})
        list.push_back(Movie(p));
    // A colour of its own makes muted rows easy to find, and its absence shows that the other rows
    // are untouched.
    DataRecordParser::m_colours.offline = "#8a8a8a";

    wxArrayString rows;
    // "/gone/" holds no listed movie and must have no effect on the rows.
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
    // A row made alone must carry the same mark, so it needs the same list of offline folders as
    // the whole list did.
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(DataRecordParser::HtmlRowOf(list[i], thumbRoot, {"/drive/", "/gone/"}), rows[i]) << i;

    // Without offline folders the rows are the rows of before.
    wxArrayString plain;
    DataRecordParser::QueryHtmlFromWatch(list, plain, thumbRoot, 1);
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(plain[i].Find("Offline"), wxNOT_FOUND) << plain[i];
    // A movie outside the offline folders gets an identical row whether or not such folders are
    // passed.
    EXPECT_EQ(plain[2], rows[2]);
}
