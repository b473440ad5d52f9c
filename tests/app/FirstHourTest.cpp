// What a new user sees before and after the first watch folder: the title,
// the hint in place of an empty list and the first window's size.
#include "AppFixture.h"
#include "DataRecordParser.h"

#include <wx/settings.h>

namespace
{
class FirstHour : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        ForgetEverything();
        v = testsupport::MakeTempFolder("lib") + "/";
        empty = testsupport::MakeTempFolder("none") + "/";
        other = testsupport::MakeTempFolder("other") + "/";
    }
    void TearDown() override
    {
        AppFixture::TearDown();
        ForgetEverything();
    }
    wxString Hint() const { return frame->m_emptyHint->IsShown() ? frame->m_emptyHint->GetLabel() : wxString(); }
    wxString v, empty, other;
};
}

TEST_F(FirstHour, EmptyListSaysWhyAndTitleNamesTheListedFolder)
{
    const wxString app = _("Reel Shelf");
    const wxString single = _("single folder");
    {
        // No watch folders at all: how to add one.
        Open();
        EXPECT_TRUE(Hint().Contains("no watch folders")) << Hint();
        EXPECT_TRUE(Hint().Contains("Create Thumbnail")) << Hint();
        EXPECT_FALSE(frame->m_notebook->IsShown());
        EXPECT_EQ(frame->GetTitle(), app);
        Close();
    }
    {
        auto db = SeedCatalogue();
        db->InsertIntoWatchRec(Watch(v));
        db->InsertIntoWatchRec(Watch(empty));
        db->InsertIntoMovieRec(Movie(v + "a.avi"));
    }
    Open();
    struct Case
    {
        wxString tree;
        wxString filter;
        wxString hint; // a piece of it; empty: the list shows
        wxString title;
    } cases[] = {
        {v, "", "", v + " (" + single + ") - " + app},
        {empty, "", "has no movies", empty + " (" + single + ") - " + app},
        {v, "zzz", "matches the filter \"zzz\"", v + " (" + single + ") - " + app},
        {other, "", "is not a watch folder", app},
    };
    for (const Case& c : cases)
    {
        frame->m_searchCombo->SetValue(c.filter);
        SelectTree(c.tree);
        frame->SearchKeyword();
        Yield();
        if (c.hint.empty())
        {
            EXPECT_EQ(Hint(), "") << c.tree;
            EXPECT_TRUE(frame->m_notebook->IsShown()) << c.tree;
            EXPECT_EQ(Shown().size(), 1u) << c.tree;
        }
        else
        {
            EXPECT_TRUE(Hint().Contains(c.hint)) << c.tree << ": " << Hint();
            EXPECT_FALSE(frame->m_notebook->IsShown()) << c.tree;
        }
        EXPECT_EQ(frame->GetTitle(), c.title) << c.tree;
    }

    // The mode is named too; all folders lists every watch folder.
    frame->m_searchCombo->SetValue("");
    SelectTree(v);
    frame->m_folderModeChoice->SetSelection(1);
    Command(wxEVT_CHOICE, ID_CHOICE_SUBFOLDER, 1);
    EXPECT_EQ(frame->GetTitle(), v + " (" + _("sub folders") + ") - " + app);
}

TEST_F(FirstHour, FirstWindowShowsAWholeRowOfTheDefaultStrip)
{
    Open();
    const DataRecordParser::Style& style = DataRecordParser::m_style_movie;
    ASSERT_GT(style.count, 0);
    const int row = style.width * style.count + 10 + style.textWidth;
    const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, frame);
    EXPECT_GE(frame->m_listPanel->GetClientSize().x, row + scrollBar) << frame->GetSize().x;
    // Within the screen all the same.
    EXPECT_LE(frame->GetSize().x, wxGetClientDisplayRect().width);
}
