// Keys pressed and the pointer clicked for real (xdotool, with openbox giving
// windows the focus): the menu accelerators, Escape in the extra windows and
// the filter, Enter in the boxes, the list's context menu.
#include "AppFixture.h"
#include "DesktopSupport.h"
#include "frmabout.h"
#include "frmconfig.h"
#include "frmwatchfolders.h"

#include <wx/grid.h>
#include <wx/menu.h>

#include <string>
#include <vector>

namespace
{
class Keyboard : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        ForgetEverything();
        v = testsupport::MakeTempFolder("lib") + "/";
        {
            auto db = SeedCatalogue();
            db->InsertIntoWatchRec(Watch(v));
            MovieRec a = Movie(v + "apple.avi");
            MovieRec b = Movie(v + "berry.avi");
            b.MOVIE_NAME = "fedcba9876543210fedcba9876543210";
            db->InsertIntoMovieRec(a);
            db->InsertIntoMovieRec(b);
        }
        wm = std::make_unique<desktop::WindowManager>();
        Open();
        SelectTree(v);
        ASSERT_EQ(Shown().size(), 2u);
        ASSERT_TRUE(desktop::Activate(frame)) << "openbox and xdotool are needed";
    }
    void TearDown() override
    {
        AppFixture::TearDown();
        wm.reset();
        ForgetEverything();
    }
    // The newest top-level window of this class, other than the main window.
    template <class T>
    T* Newest()
    {
        T* found = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* t = dynamic_cast<T*>(w); t && !w->IsBeingDeleted())
                found = t;
        return found;
    }
    // Right-clicks the middle of a row with the real pointer; once the menu
    // is up, menuKeys are pressed in it (the menu holds the event loop).
    void RightClickRow(int row, std::vector<std::string> menuKeys)
    {
        wxSimpleHtmlListBox* page = Page();
        const wxRect r = page->GetItemRect(row);
        const wxPoint at = page->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
        const std::string x = std::to_string(at.x), y = std::to_string(at.y);
        wxTimer keys;
        keys.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (const std::string& k : menuKeys)
                desktop::Xdotool({"key", k.c_str()});
        });
        keys.StartOnce(700);
        // Not --sync: that waits for a move, and the pointer may be there already.
        desktop::Xdotool({"mousemove", x.c_str(), y.c_str()});
        desktop::Pump(100);
        desktop::Xdotool({"click", "3"});
        desktop::Pump(1500);
    }

    std::unique_ptr<desktop::WindowManager> wm;
    wxString v;
};
}

TEST_F(Keyboard, MenusShowTheirAccelerators)
{
    const struct
    {
        int id;
        int flags;
        int key;
    } cases[] = {
        {ID_MENUITEM_FOCUS_FILTER, wxACCEL_CTRL, 'F'}, {ID_MENUITEM_REFRESH, wxACCEL_NORMAL, WXK_F5},
        {ID_MENUITEM_EXIT, wxACCEL_CTRL, 'Q'},          {ID_MENUITEM_MANUAL, wxACCEL_NORMAL, WXK_F1},
        {ID_MENUITEM_COMMON_SETTING, wxACCEL_CTRL, ','},
    };
    for (const auto& c : cases)
    {
        wxMenuItem* item = frame->GetMenuBar()->FindItem(c.id);
        ASSERT_NE(item, nullptr) << c.id;
        std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
        ASSERT_TRUE(accel) << item->GetItemLabel();
        EXPECT_EQ(accel->GetFlags(), c.flags) << item->GetItemLabel();
        EXPECT_EQ(accel->GetKeyCode(), c.key) << item->GetItemLabel();
    }
}

TEST_F(Keyboard, AcceleratorsWorkFromTheList)
{
    Page()->SetFocus();
    desktop::Pump(100);

    // Ctrl+F: the filter takes the keys; F5 lists what matches.
    desktop::Key("ctrl+f");
    wxWindow* focus = wxWindow::FindFocus();
    ASSERT_TRUE(focus && (focus == frame->m_searchCombo || focus->GetParent() == frame->m_searchCombo));
    desktop::Type("berry");
    desktop::Key("F5");
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0], v + "berry.avi");

    // Ctrl+, opens the settings; Escape closes them as their close box does.
    desktop::Key("ctrl+comma");
    ASSERT_TRUE(desktop::WaitFor([this] { return frame->GetSettings()->IsShown(); }));
    ASSERT_TRUE(desktop::Activate(frame->GetSettings()));
    desktop::Key("Escape");
    EXPECT_TRUE(desktop::WaitFor([this] { return !frame->GetSettings()->IsShown(); }));

    // F1 and Ctrl+Q reach their commands (held here: no browser, no exit).
    ASSERT_TRUE(desktop::Activate(frame));
    wxArrayInt commands;
    frame->Bind(wxEVT_MENU, [&](wxCommandEvent& e) { commands.Add(e.GetId()); }, ID_MENUITEM_MANUAL);
    frame->Bind(wxEVT_MENU, [&](wxCommandEvent& e) { commands.Add(e.GetId()); }, ID_MENUITEM_EXIT);
    desktop::Key("F1");
    desktop::Key("ctrl+q");
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], ID_MENUITEM_MANUAL);
    EXPECT_EQ(commands[1], ID_MENUITEM_EXIT);
    EXPECT_TRUE(frame->IsShown());
}

TEST_F(Keyboard, EscapeClosesAboutAndEnterAddsTheTypedWatchFolder)
{
    Command(wxEVT_MENU, wxID_ABOUT);
    ASSERT_NE(Newest<wxFrame>(), frame);
    wxFrame* about = frame->GetLastAbout();
    ASSERT_TRUE(desktop::Activate(about));
    desktop::Key("Escape");
    EXPECT_TRUE(desktop::WaitFor([] { return wxWindow::FindWindowById(ID_FRMABOUT) == nullptr; }));

    // The watch-folder window: a typed path and Enter add it; Escape closes the window.
    const wxString added = testsupport::MakeTempFolder("added") + "/";
    Command(wxEVT_MENU, ID_MENUITEM_EDIT_WATCH_FOLDER);
    frmWatchFolders* watch = Newest<frmWatchFolders>();
    ASSERT_NE(watch, nullptr);
    ASSERT_TRUE(desktop::Activate(watch));
    watch->GetPathBox()->SetFocus();
    watch->GetPathBox()->ChangeValue(wxString());
    desktop::Pump(100);
    desktop::Type(added.utf8_str());
    desktop::Key("Return");
    EXPECT_EQ(watch->GetPathBox()->GetValue(), added);
    EXPECT_EQ(watch->GetGrid()->GetNumberRows(), 2) << "the typed folder is a watch folder now";
    answer = wxNO; // the closing question: no thumbnails now
    desktop::Key("Escape");
    EXPECT_TRUE(desktop::WaitFor([this] { return Newest<frmWatchFolders>() == nullptr; }));
    EXPECT_EQ(frame->GetWatchFolders().size(), 2u);
}

TEST_F(Keyboard, EnterInTheCommentCommitsAndInTheListPlays)
{
    SelectRow(0);
    const wxString path = Shown()[0];
    frame->m_commentText->SetFocus();
    desktop::Pump(100);
    desktop::Type("good one");
    desktop::Key("Return");
    MovieRec rec;
    ASSERT_TRUE(frame->GetDb()->GetMovieByPath(path, rec, false));
    EXPECT_EQ(rec.COMMENT1, "good one");

    // Enter in the list still plays (the player is a stand-in that records).
    const wxString bin = testsupport::MakeTempFolder("bin");
    const wxString record = bin + "/played.txt";
    frame->GetSettings()->Model().SetPlayerPath(1, WriteRecordingProgram(bin, "player", record));
    testsupport::WriteFile(path, "x");
    SelectRow(0);
    Page()->SetFocus();
    desktop::Pump(100);
    desktop::Key("Return");
    EXPECT_TRUE(desktop::WaitFor([&] { return wxFileExists(record); }));
}

TEST_F(Keyboard, EscapeInTheFilterClearsTheSearch)
{
    struct Case
    {
        const char* name;
        std::function<void()> before; // with "berry" applied and the filter box focused
    } cases[] = {
        {"keyword in the box", [] {}},
        {"box emptied by hand", [] {
             desktop::Key("ctrl+a");
             desktop::Key("BackSpace");
         }},
        {"another keyword typed, not applied", [] { desktop::Type("x"); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(desktop::Activate(frame));
        desktop::Key("ctrl+f");
        desktop::Type("berry");
        desktop::Key("Return");
        ASSERT_EQ(Shown().size(), 1u);
        c.before();
        desktop::Key("Escape");
        EXPECT_EQ(frame->m_searchCombo->GetValue(), wxString());
        EXPECT_EQ(Shown().size(), 2u) << "the whole folder is listed again";
    }
}

TEST_F(Keyboard, ContextMenuActsOnTheRowUnderThePointer)
{
    const wxString bin = testsupport::MakeTempFolder("bin");
    const wxString record = bin + "/played.txt";
    frame->GetSettings()->Model().SetPlayerPath(1, WriteRecordingProgram(bin, "player", record));
    const wxString apple = v + "apple.avi", berry = v + "berry.avi";
    testsupport::WriteFile(apple, "x");
    testsupport::WriteFile(berry, "x");
    answer = wxNO; // keep the file when asked

    struct Case
    {
        const char* name;
        std::vector<std::string> menuKeys;
        std::function<bool()> done; // the command reached the pointed-at movie
    } cases[] = {
        {"Remove movie file", {"Up", "Return"},
         [&] {
             return messages.size() == 1 && messages[0].Contains(berry) && !messages[0].Contains(apple);
         }},
        {"Play Movie", {"Down", "Return"},
         [&] {
             return desktop::WaitFor([&] { return wxFileExists(record); }) &&
                    wxString::FromUTF8(testsupport::ReadFile(record)).Contains(berry);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        messages.clear();
        SelectRow(Shown().Index(apple));
        ASSERT_EQ(frame->GetSelectedMoviePath(), apple);
        ASSERT_TRUE(desktop::Activate(frame));

        RightClickRow(Shown().Index(berry), c.menuKeys);
        EXPECT_EQ(frame->GetSelectedMoviePath(), berry) << "the row under the pointer is selected";
        EXPECT_TRUE(frame->m_propertyText->GetValue().Contains(berry)) << "and its details shown";
        EXPECT_TRUE(c.done()) << (messages.empty() ? wxString() : messages[0]);
    }
}

// A click made while a score press, a comment commit or F5 is being handled
// waits for it and then selects its row; the next score press goes to that movie.
TEST_F(Keyboard, ClickMadeDuringAChangeSelectsItsRow)
{
    const wxString apple = v + "apple.avi", berry = v + "berry.avi";
    auto scoreUp = [this] {
        wxSpinEvent e(wxEVT_SPIN_UP, ID_SPINBUTTON_SCORE);
        frame->GetEventHandler()->ProcessEvent(e);
    };
    auto score = [this](const wxString& path) {
        MovieRec rec;
        frame->GetDb()->GetMovieByPath(path, rec, false);
        return wxAtoi(rec.SCORE);
    };
    struct Road
    {
        const char* name;
        std::function<void()> run;
    } roads[] = {
        {"score press", scoreUp},
        {"comment commit",
         [this] {
             frame->m_commentText->ChangeValue("seen");
             frame->m_commentText->MarkDirty();
             Command(wxEVT_BUTTON, ID_BUTTON_COMMENT_COMMIT);
         }},
        {"F5", [this] { frame->SearchKeyword(); }},
    };
    for (const Road& road : roads)
    {
        SCOPED_TRACE(road.name);
        ASSERT_TRUE(desktop::Activate(frame));
        SelectRow(Shown().Index(apple));
        const int berryScore = score(berry);

        // The click is queued before the change runs, as one made while the
        // window is busy is.
        wxSimpleHtmlListBox* page = Page();
        const wxRect r = page->GetItemRect(Shown().Index(berry));
        const wxPoint at = page->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
        const std::string x = std::to_string(at.x), y = std::to_string(at.y);
        desktop::Xdotool({"mousemove", x.c_str(), y.c_str()});
        desktop::Xdotool({"click", "1"});
        road.run();
        desktop::Pump(500);
        EXPECT_EQ(frame->GetSelectedMoviePath(), berry);

        const int appleScore = score(apple);
        scoreUp();
        EXPECT_EQ(score(berry), berryScore + 1) << "the score press after the click";
        EXPECT_EQ(score(apple), appleScore);
    }
}
