// The whole road a new user takes, driven through the controls' own events:
// register a folder of clips, wait for the thumbnails, browse, search, sort,
// score, comment, play from a thumbnail, export the album, restart.
#include "AppFixture.h"
#include "BrowserTabDataManager.h"
#include "DataRecordParser.h"
#include "SortMovie.h"
#include "TextFile.h"
#include "frmconfig.h"
#include "frmwatchfolders.h"

#include <wx/fileconf.h>
#include <wx/htmllbox.h>
#include <wx/image.h>
#include <wx/regex.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

namespace
{
class Road : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        clips = testsupport::MakeTempFolder("clips") + "/";
        ASSERT_TRUE(testsupport::MakeClip(clips + "one.avi", 4));
        ASSERT_TRUE(testsupport::MakeClip(clips + "two.mp4", 6));
        ASSERT_TRUE(testsupport::MakeClip(clips + wxString::FromUTF8("drei ü.mkv"), 8));

        // A player that records how it was started, and a desktop opener that records what it opens.
        bin = testsupport::MakeTempFolder("bin") + "/";
        played = bin + "played.txt";
        opened = bin + "opened.txt";
        WriteRecordingProgram(bin, "mpv", played);
        WriteRecordingProgram(bin, "xdg-open", opened);
        PrependToPath(bin);
        wxFileConfig config("Reelshelf", "Quillbrook");
        config.Write("config/Player1Path", bin + "mpv");
        config.Write("config/ThumbNum", "4");
    }
    // Clicks a button of another window the way the button reports it.
    static void Button(wxWindow* window, int id)
    {
        wxCommandEvent e(wxEVT_BUTTON, id);
        e.SetEventObject(window->FindWindow(id));
        window->GetEventHandler()->ProcessEvent(e);
    }

    wxString clips;
    wxString bin;
    wxString played;
    wxString opened;
};
}

TEST_F(Road, NewUserFromFolderToAlbumAndBack)
{
    Open();

    // "Edit watch folder": add the clips folder, close with Yes.
    Command(wxEVT_MENU, ID_MENUITEM_EDIT_WATCH_FOLDER);
    auto* watch = dynamic_cast<frmWatchFolders*>(wxWindow::FindWindowById(10123));
    ASSERT_NE(watch, nullptr);
    watch->GetPathBox()->ChangeValue(clips);
    Button(watch, frmWatchFolders::ID_BUTTON_ADD);
    EXPECT_EQ(frame->GetWatchFolders().size(), 1u);
    answer = wxYES;
    Button(watch, frmWatchFolders::ID_BUTTON_OK);

    // The scan and every thumbnail run to the end.
    ASSERT_TRUE(RunUntil([&] { return frame->m_statusBar->GetStatusText() == "Completed"; }, 120000))
        << frame->m_statusBar->GetStatusText();
    EXPECT_FALSE(frame->m_stopButton->IsEnabled());
    ASSERT_EQ(Shown().size(), 3u) << "the added folder is open";
    frame->m_dirCtrl->SetPath(clips); // and picked in the tree
    Yield();
    ASSERT_EQ(Shown().size(), 3u);

    // Every row's strip points at real JPEG frames of the style's size.
    const wxString thumbRoot = frame->GetSettings()->Model().GetThumbDir();
    const wxString prefix = DataRecordParser::GetThumbUrlPrefix(thumbRoot);
    const std::string errorJpg = testsupport::ReadFile(testsupport::ProgramDir() + "/error.jpg");
    for (unsigned row = 0; row < Page()->GetItemCount(); ++row)
    {
        wxString html = Page()->GetString(row);
        wxRegEx src("SRC=\"([^\"]*)\"");
        int images = 0;
        while (src.Matches(html))
        {
            wxString link = src.GetMatch(html, 1);
            ASSERT_TRUE(link.StartsWith(prefix)) << link;
            const wxString file = wxFileName::URLToFileName(link).GetFullPath();
            EXPECT_NE(testsupport::ReadFile(file), errorJpg) << file << " is a placeholder";
            wxImage image(file, wxBITMAP_TYPE_JPEG);
            ASSERT_TRUE(image.IsOk()) << file;
            EXPECT_EQ(image.GetWidth(), 80);
            EXPECT_EQ(image.GetHeight(), 60);
            size_t start, len;
            src.GetMatch(&start, &len, 0);
            html = html.Mid(start + len);
            ++images;
        }
        EXPECT_EQ(images, 4) << "row " << row;
    }

    // Search, then every sort order.
    frame->m_searchCombo->SetValue("two");
    Command(wxEVT_BUTTON, ID_BUTTON_SEARCH);
    ASSERT_EQ(Shown().size(), 1u);
    frame->m_searchCombo->SetValue("");
    Command(wxEVT_BUTTON, ID_BUTTON_SEARCH);
    ASSERT_EQ(Shown().size(), 3u);
    for (unsigned key = 0; key < frame->m_sortChoice->GetCount(); ++key)
    {
        frame->m_sortChoice->SetSelection(key);
        Command(wxEVT_CHOICE, ID_CHOICE_SORT_MOVIE, key);
        EXPECT_EQ(frame->GetSortKey(), static_cast<int>(key));
        if (key < SortMovie::SORT_FIND_DUP)
        {
            EXPECT_EQ(Shown().size(), 3u) << "sort key " << key;
        }
    }
    frame->m_sortChoice->SetSelection(SortMovie::SORT_FILEPATH_A);
    Command(wxEVT_CHOICE, ID_CHOICE_SORT_MOVIE, SortMovie::SORT_FILEPATH_A);
    ASSERT_EQ(Shown()[1], clips + "one.avi");

    // Score, comment, and play from the third thumbnail.
    SelectRow(1);
    wxSpinEvent up(wxEVT_SPIN_UP, ID_SPINBUTTON_SCORE);
    frame->GetEventHandler()->ProcessEvent(up);
    frame->GetEventHandler()->ProcessEvent(up);
    frame->m_commentText->ChangeValue("seen it");
    Command(wxEVT_BUTTON, ID_BUTTON_COMMENT_COMMIT);

    wxMouseEvent dclick(wxEVT_LEFT_DCLICK);
    dclick.SetEventObject(Page());
    dclick.SetId(Page()->GetId());
    dclick.m_x = 2 * 80 + 5;
    dclick.m_y = 10;
    Page()->GetEventHandler()->ProcessEvent(dclick);
    ASSERT_TRUE(RunUntil([&] { return wxFileExists(played); }, 5000));
    wxArrayString args;
    ReadTextFileLines(played, args);
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0], "--start=2.000000") << "4 s clip, 4 thumbnails: the third starts at 2 s";
    EXPECT_EQ(args[1], clips + "one.avi");

    // The album opens in the browser.
    Command(wxEVT_MENU, ID_MENUITEM_SHOW_HTML);
    ASSERT_TRUE(RunUntil([&] { return wxFileExists(opened); }, 5000));
    EXPECT_TRUE(wxFileExists(frame->AlbumPath()));

    frame->SetSize(60, 70, 990, 640);
    Yield();
    Close();

    // A restart finds everything as it was left.
    Open();
    EXPECT_EQ(frame->GetPosition(), wxPoint(60, 70));
    EXPECT_EQ(frame->GetSize(), wxSize(990, 640));
    EXPECT_EQ(frame->GetSortKey(), SortMovie::SORT_FILEPATH_A);
    EXPECT_EQ(frame->m_searchCombo->GetString(0), "two");
    ASSERT_EQ(Shown().size(), 3u) << "the same folder is open";
    MovieRec rec;
    ASSERT_TRUE(frame->GetDb()->GetMovieByPath(clips + "one.avi", rec, false));
    EXPECT_EQ(rec.SCORE, "2");
    EXPECT_EQ(rec.COMMENT1, "seen it");
    EXPECT_EQ(rec.VIEW_COUNT, "1");
    EXPECT_FALSE(rec.VIEW_DATE.empty());
}
