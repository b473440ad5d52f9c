// A row as the list's HTML renderer lays it out: where its texts land.
#include "DataRecordParser.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/html/htmlcell.h>
#include <wx/html/winpars.h>

#include <clocale>
#include <memory>
#include <vector>

namespace
{
struct Piece
{
    wxString text;
    int x;
    int y;
    bool operator==(const Piece& o) const { return text == o.text && x == o.x && y == o.y; }
};

void Collect(const wxHtmlCell* cell, int x0, int y0, std::vector<Piece>& out)
{
    for (; cell; cell = cell->GetNext())
    {
        const int x = x0 + cell->GetPosX();
        const int y = y0 + cell->GetPosY();
        if (cell->GetFirstChild())
        {
            Collect(cell->GetFirstChild(), x, y, out);
            continue;
        }
        wxString text = cell->ConvertToText(nullptr);
        text.Trim();
        if (!text.empty())
            out.push_back({text, x, y});
    }
}

// The texts of row laid out at width pixels, as the list box parses and
// lays out each row.
std::vector<Piece> Layout(const wxString& row, int width)
{
    wxBitmap bitmap(16, 16);
    wxMemoryDC dc(bitmap);
    wxHtmlWinParser parser;
    parser.SetDC(&dc);
    std::unique_ptr<wxHtmlContainerCell> cell(static_cast<wxHtmlContainerCell*>(parser.Parse(row)));
    cell->Layout(width);
    std::vector<Piece> pieces;
    Collect(cell.get(), 0, 0, pieces);
    return pieces;
}

const Piece* Find(const std::vector<Piece>& pieces, const wxString& text)
{
    for (const Piece& p : pieces)
        if (p.text == text)
            return &p;
    return nullptr;
}

MovieRec Movie()
{
    MovieRec m;
    m.MOVIE_NAME = "0123456789abcdef0123456789abcdef";
    m.MOVIE_PATH = "/v/clip.avi";
    m.MOVIE_LENGTH = "3725";
    m.MOVIE_SIZE = "1234567";
    m.SCORE = "2";
    m.COMMENT1 = "seen twice with the family and liked by everyone who watched it to the very end";
    return m;
}

class RowLayout : public ::testing::Test
{
protected:
    void SetUp() override { DataRecordParser::m_style_movie = {160, 120, 2, 250}; }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};
}

// Under a Turkish locale the renderer lost every attribute with an "i" in its
// name ("width", "height", "cellpadding"): the text column shrank, the text
// wrapped and the size went to a line of its own. The same row lays out the
// same in every locale.
TEST_F(RowLayout, IsTheSameInEveryLocale)
{
    const wxString row = DataRecordParser::HtmlRowOf(Movie(), "/data/thum");
    const std::vector<Piece> plain = Layout(row, 900);
    const Piece* length = Find(plain, "01:02:05");
    const Piece* size = Find(plain, "1.23MB");
    ASSERT_TRUE(length && size);
    EXPECT_EQ(size->y, length->y) << "the size shares the length's line";
    EXPECT_EQ(length->x, 330) << "the text column starts after the strip cell";
    for (const char* locale : {"tr_TR.UTF-8", "az_AZ.UTF-8"})
    {
        ASSERT_TRUE(testsupport::UseLocale(locale)) << locale;
        EXPECT_EQ(Layout(row, 900), plain) << locale;
    }
}

// The comment has the whole row to the list's right edge, not only the text
// column's own width; a list narrower than the strip and the text column
// still gives the text column its width.
TEST_F(RowLayout, CommentsWrapAtTheListsEdge)
{
    const wxString row = DataRecordParser::HtmlRowOf(Movie(), "/data/thum");
    const std::vector<Piece> wide = Layout(row, 1400);
    const Piece* first = Find(wide, "seen");
    const Piece* last = Find(wide, "end");
    ASSERT_TRUE(first && last);
    EXPECT_EQ(first->y, last->y) << "a comment that fits the row stays on one line";
    EXPECT_GT(last->x, 330 + 250);

    const std::vector<Piece> narrow = Layout(row, 400);
    int right = 0;
    for (const Piece& p : narrow)
        right = std::max(right, p.x);
    const Piece* name = Find(narrow, "clip.avi");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->x, 330);
    EXPECT_LT(right, 330 + 250);
    EXPECT_GT(Find(narrow, "end")->y, Find(narrow, "seen")->y);
}
