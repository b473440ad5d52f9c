/*
 * Checks what the main window remembers between two starts, by changing it, closing it and opening
 * it again on the same settings file. SetUp seeds a catalogue with one watch folder and one movie,
 * so a start has a folder to show. Closing is what stores the state, so a change must be made and
 * its events handled before Close, and is checked only after the next Open.
 */
#include "AppFixture.h"
#include "BrowserTabDataManager.h"
#include "SortMovie.h"

#include <wx/config.h>
#include <wx/fileconf.h>

namespace
{
class WindowState : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        v = testsupport::MakeTempFolder("lib") + "/";
        auto db = SeedCatalogue();
        db->InsertIntoWatchRec(Watch(v));
        db->InsertIntoMovieRec(Movie(v + "a.avi"));
    }
    wxString v;
};
}

TEST_F(WindowState, FirstStartUsesDefaults)
{
    Open();
    EXPECT_EQ(frame->GetSize(), frame->DefaultFrameSize());
    EXPECT_EQ(frame->m_outerSplitter->GetSashPosition(), frmMain::kDefaultTreeWidth);
    // The sash position counts from the top, so 278 pixels of the frame's height lie below it.
    EXPECT_EQ(frame->m_innerSplitter->GetSashPosition(), frame->GetSize().y - 278);
    EXPECT_EQ(frame->GetSortKey(), 0);
    ASSERT_EQ(frame->m_searchCombo->GetCount(), 1u);
    EXPECT_EQ(frame->m_searchCombo->GetString(0), _("(clear history)"));
    // No folder stored: the watch folder is what there is to see.
    EXPECT_EQ(frame->m_notebook->GetPageCount(), 1u);
    EXPECT_EQ(frame->GetTabs()->GetActiveBrowerTabFolderName(), v);
}

TEST_F(WindowState, RestartRestoresWhatTheUserLeft)
{
    Open();
    frame->SetSize(40, 50, 1000, 700);
    Yield();
    frame->m_outerSplitter->SetSashPosition(250);
    frame->m_dirCtrl->SetPath(v);
    Yield();
    ASSERT_EQ(frame->m_notebook->GetPageCount(), 1u);
    frame->m_sortChoice->SetSelection(SortMovie::SORT_SIZE_D);
    // SetSelection sends no event, so the choice is also sent by hand, as a user's click would.
    Command(wxEVT_CHOICE, ID_CHOICE_SORT_MOVIE, SortMovie::SORT_SIZE_D);
    // One word more than the history keeps: k4, k3 and k2 stay, newest first, and k1 drops out.
    // With the entry that clears the history, that makes the 4 strings expected after the restart.
    for (const char* k : {"k1", "k2", "k3", "k4"})
    {
        frame->m_searchCombo->SetValue(k);
        frame->SearchKeyword();
    }
    // The user drags the detail panel's sash, then resizes: the panel keeps its height.
    frame->m_innerSplitter->SetSashPosition(500);
    // Moving the sash from code does not count as a drag, so the event is built by hand.
    wxSplitterEvent drag(wxEVT_SPLITTER_SASH_POS_CHANGED, frame->m_innerSplitter);
    drag.SetSashPosition(500);
    frame->m_innerSplitter->GetEventHandler()->ProcessEvent(drag);
    frame->SetSize(40, 50, 1000, 650);
    Yield();
    // At height 700 the sash at 500 left 200 below it; at 650 the same 200 puts it at 450.
    EXPECT_EQ(frame->m_innerSplitter->GetSashPosition(), 450);
    Close();

    Open();
    EXPECT_EQ(frame->GetPosition(), wxPoint(40, 50));
    EXPECT_EQ(frame->GetSize(), wxSize(1000, 650));
    EXPECT_EQ(frame->m_outerSplitter->GetSashPosition(), 250);
    EXPECT_EQ(frame->m_innerSplitter->GetSashPosition(), 450);
    EXPECT_EQ(frame->GetSortKey(), SortMovie::SORT_SIZE_D);
    EXPECT_EQ(frame->m_sortChoice->GetSelection(), SortMovie::SORT_SIZE_D);
    wxArrayString history = frame->m_searchCombo->GetStrings();
    ASSERT_EQ(history.size(), 4u);
    EXPECT_EQ(history[0], "k4");
    EXPECT_EQ(history[2], "k2");
    EXPECT_EQ(frame->m_notebook->GetPageCount(), 1u) << "the last folder opens again";
    EXPECT_EQ(frame->GetTabs()->GetActiveBrowerTabFolderName(), v);
}

TEST_F(WindowState, SpecialOrderAndEdgePositionAreNotKept)
{
    Open();
    frame->SetSize(40, 50, 1000, 700);
    Yield();
    Close();

    Open();
    frame->SetSize(0, 0, 900, 500); // at the screen's edge, as a maximised window is
    Yield();
    frame->m_sortChoice->SetSelection(SortMovie::SORT_FIND_DUP);
    Command(wxEVT_CHOICE, ID_CHOICE_SORT_MOVIE, SortMovie::SORT_FIND_DUP);
    EXPECT_EQ(frame->GetSortKey(), SortMovie::SORT_FIND_DUP);
    Close();

    Open();
    // The size comes from the first session, since the 900x500 window at 0,0 was not stored.
    EXPECT_EQ(frame->GetSize(), wxSize(1000, 700));
    EXPECT_EQ(frame->GetSortKey(), 0);
}

TEST_F(WindowState, StoredHistoryIsReadUpToThree)
{
    {
        wxFileConfig config("Reelshelf", "Quillbrook");
        config.Write("SerchKeywordCounts", 5);
        for (int i = 0; i < 5; ++i)
            config.Write(wxString::Format("SearchKeyword#%d", i), wxString::Format("w%d", i));
        // This folder exists but is not watched. With no folder stored at all, the window would
        // open the watch folder instead, as on a first start.
        config.Write("SelectedTreeDir", testsupport::Home());
    }
    Open();
    wxArrayString history = frame->m_searchCombo->GetStrings();
    ASSERT_EQ(history.size(), 4u);
    EXPECT_EQ(history[0], "w0");
    EXPECT_EQ(history[2], "w2");
    EXPECT_EQ(frame->m_notebook->GetPageCount(), 0u) << "a folder that is no watch folder opens no tab";
}
