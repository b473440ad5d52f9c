#include "AppFixture.h"
#include "BrowserTabDataManager.h"
#include "DataRecordParser.h"
#include "FilePath.h"
#include "SortMovie.h"

#include <wx/htmllbox.h>

namespace
{
// A library on disk: watch folder v with a sub-folder s, and a parent p of v.
class Browse : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        root = testsupport::MakeTempFolder("lib");
        v = root + "/v/";
        wxFileName::Mkdir(v + "s", 0777, wxPATH_MKDIR_FULL);
        wxFileName::Mkdir(root + "/other", 0777, wxPATH_MKDIR_FULL);
        auto db = SeedCatalogue();
        db->InsertIntoWatchRec(Watch(v));
        db->InsertIntoMovieRec(Movie(v + "b.avi", "2024-01-02 10:00:00", "60", "300"));
        db->InsertIntoMovieRec(Movie(v + "a.avi", "2024-01-01 10:00:00", "90", "200"));
        db->InsertIntoMovieRec(Movie(v + "s/c.avi", "2024-01-03 10:00:00", "30", "100"));
        db->InsertIntoMovieRec(Movie(root + "/other/d.avi"));
    }

    void SetMode(int mode) { frame->m_folderModeChoice->SetSelection(mode); }

    wxString root;
    wxString v;
};
}

TEST_F(Browse, TreeSelectionOpensOnlyWatchFolders)
{
    Open();
    SelectTree(v);
    EXPECT_EQ(frame->m_notebook->GetPageCount(), 1u);
    EXPECT_EQ(Shown().size(), 2u) << "single folder: sub-folder files are not listed";
    EXPECT_EQ(Page()->GetItemCount(), 2u);
    EXPECT_EQ(frame->m_countText->GetLabel(), wxString::Format(_("%5dken"), 2));
    EXPECT_EQ(frame->GetTabs()->GetActiveBrowserTabId(), 12049);

    SelectTree(v + "s");
    EXPECT_EQ(frame->m_notebook->GetPageCount(), 0u) << "a folder below a watch folder clears the list";

    SelectTree(root);
    EXPECT_EQ(frame->m_notebook->GetPageCount(), 0u) << "a parent opens only in sub folders mode";

    SetMode(1);
    SelectTree(root + "/other");
    SelectTree(root);
    ASSERT_EQ(frame->m_notebook->GetPageCount(), 1u);
    EXPECT_EQ(Shown().size(), 4u) << "sub folders mode lists the whole tree below the parent";
    EXPECT_EQ(frame->GetTabs()->GetActiveBrowserTabId(), 12049) << "the slot is reused";
}

TEST_F(Browse, AllFoldersSwitchesBackOnTreeSelection)
{
    Open();
    SelectTree(v);
    SetMode(2);
    Command(wxEVT_CHOICE, ID_CHOICE_SUBFOLDER, 2);
    EXPECT_EQ(Shown().size(), 4u) << "all folders lists the whole catalogue";

    SelectTree(root + "/other");
    EXPECT_EQ(frame->m_folderModeChoice->GetSelection(), 0);
    EXPECT_EQ(Shown().size(), 2u) << "the open tab is re-listed, the new folder is not opened";
    EXPECT_TRUE(::FilePath::IsSameDir(frame->GetTabs()->GetActiveBrowerTabFolderName(), v));
}

TEST_F(Browse, SortAndSearchRelist)
{
    Open();
    SelectTree(v);
    EXPECT_EQ(Shown()[0], v + "b.avi") << "newest first by default";

    frame->m_sortChoice->SetSelection(SortMovie::SORT_FILEPATH_A);
    Command(wxEVT_CHOICE, ID_CHOICE_SORT_MOVIE, SortMovie::SORT_FILEPATH_A);
    EXPECT_EQ(frame->GetSortKey(), SortMovie::SORT_FILEPATH_A);
    EXPECT_EQ(Shown()[0], v + "a.avi");

    frame->m_searchCombo->SetValue("b.av  ");
    Command(wxEVT_BUTTON, ID_BUTTON_SEARCH);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0], v + "b.avi");
    EXPECT_EQ(frame->m_searchCombo->GetString(0), "b.av") << "trailing blanks are dropped";
}

TEST_F(Browse, SearchHistoryKeepsThreeMostRecent)
{
    Open();
    SelectTree(v);
    for (const char* k : {"one", "two", "one", "three", "four"})
    {
        frame->m_searchCombo->SetValue(k);
        frame->SearchKeyword();
    }
    wxArrayString items = frame->m_searchCombo->GetStrings();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], "four");
    EXPECT_EQ(items[1], "three");
    EXPECT_EQ(items[2], "one");
    EXPECT_EQ(items[3], _("(clear history)"));

    frame->m_searchCombo->SetSelection(3);
    Command(wxEVT_COMBOBOX, ID_COMBOBOX_SEARCH, 3);
    EXPECT_EQ(frame->m_searchCombo->GetCount(), 1u);
    EXPECT_EQ(frame->m_searchCombo->GetValue(), wxString());
}

TEST_F(Browse, SelectionFillsDetailsAndScoreAndCommentStick)
{
    Open();
    SelectTree(v);
    SelectRow(1); // a.avi
    EXPECT_TRUE(frame->m_commentText->IsEnabled());
    EXPECT_TRUE(frame->m_propertyText->GetValue().Contains(v + "a.avi"));
    EXPECT_EQ(frame->m_scoreText->GetLabel(), DataRecordParser::ParseScore("0", true));
    EXPECT_EQ(frame->GetSelectedMoviePath(), v + "a.avi");

    for (int i = 0; i < 6; ++i) // past the upper bound: still refreshes
    {
        wxSpinEvent e(wxEVT_SPIN_UP, ID_SPINBUTTON_SCORE);
        frame->GetEventHandler()->ProcessEvent(e);
    }
    MovieRec rec;
    ASSERT_TRUE(frame->GetDb()->GetMovieByPath(v + "a.avi", rec, false));
    EXPECT_EQ(rec.SCORE, "4");
    EXPECT_EQ(frame->m_scoreText->GetLabel(), DataRecordParser::ParseScore("4", true));
    EXPECT_EQ(Page()->GetSelection(), 1) << "the refresh keeps the selection";

    frame->m_commentText->ChangeValue(wxString::FromUTF8("It's <great> & \"fun\" 日本"));
    Command(wxEVT_BUTTON, ID_BUTTON_COMMENT_COMMIT);
    ASSERT_TRUE(frame->GetDb()->GetMovieByPath(v + "a.avi", rec, false));
    EXPECT_EQ(rec.COMMENT1, wxString::FromUTF8("It's <great> & \"fun\" 日本"));

    SelectTree(root + "/other");
    EXPECT_FALSE(frame->m_commentText->IsEnabled());
}

TEST_F(Browse, SelectionFollowsMovedMovie)
{
    Open();
    SelectTree(v);
    SelectRow(0); // b.avi, newest
    frame->m_sortChoice->SetSelection(SortMovie::SORT_FILEPATH_A);
    Command(wxEVT_CHOICE, ID_CHOICE_SORT_MOVIE, SortMovie::SORT_FILEPATH_A);
    EXPECT_EQ(Page()->GetSelection(), 1);
    EXPECT_EQ(frame->GetSelectedMoviePath(), v + "b.avi");
}

TEST(ClickMapping, ThumbnailStartsPlaybackAtItsShare)
{
    struct Case
    {
        double duration;
        int count, width, x;
        double start;
    } cases[] = {
        {400, 4, 160, 0, 0},   {400, 4, 160, 170, 100}, {400, 4, 160, 639, 300},
        {400, 4, 160, 640, 400}, {400, 4, 160, 641, 0}, {0, 4, 160, 170, 0},
        {-1, 4, 160, 170, 0},  {400, 0, 160, 170, 0},   {400, 4, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(frmMain::StartTimeForClick(c.duration, c.count, c.width, c.x), c.start)
            << c.duration << " " << c.count << " " << c.width << " " << c.x;
}
