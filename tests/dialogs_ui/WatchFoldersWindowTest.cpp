/*
 * Drives the real watch-folder window through its buttons, grid, drop target and closing path, and
 * compares what the grid shows with the shared list, the database, the files on disk, the message
 * boxes and the commands the parent frame gets. The fixture supplies a temporary root, a config,
 * settings and the parent. A test opens a window, queues replies with Answer before the press that
 * raises the question, then collects the boxes with TakeBoxes. Closing finishes in later event
 * processing, so tests run pending events and idle work before they look at the outcome. A derived
 * fixture repeats the setup on a server catalogue seen by two computer ids.
 */
#include "DialogFixture.h"

#include "CreateID128.h"

#include "SettingsModel.h"
#include "TestSupport.h"
#include "PgServer.h"
#include "frmwatchfolders.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/grid.h>
#include <wx/settings.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/stopwatch.h>
#include <wx/weakref.h>

#include <memory>

#include <unistd.h>

namespace
{
// Stands in for the main window: records the follow-up commands it receives.
class RecordingParent : public wxFrame
{
public:
    RecordingParent() : wxFrame(nullptr, wxID_ANY, "main")
    {
        // The window reports the folder to scan as the string of an ID_UPDATE_CHECK menu command,
        // so storing the string is enough to check both that it came and for which folder.
        Bind(wxEVT_MENU, [this](wxCommandEvent& e) { received.push_back(e.GetString()); },
             frmWatchFolders::ID_UPDATE_CHECK);
    }
    // Strings in order of arrival. Tests that close several windows on one parent must clear it in
    // between, because CloseAndSettle expects it to be empty until pending events run.
    std::vector<wxString> received;
};

// Replaces the folder chooser, so pressing "..." or the local-folder button returns at once
// instead of waiting for a user.
class TestWatchWindow : public frmWatchFolders
{
public:
    using frmWatchFolders::frmWatchFolders;
    // The reply of the next chooser call; left empty it plays a cancelled dialog.
    wxString chosen;
    // The folder the window asked the chooser to begin in, kept so tests can check that choice
    // too.
    wxString start;

protected:
    wxString ChooseFolder(const wxString& from) override
    {
        start = from;
        return chosen;
    }
};

// Three distinct ids, used both in movie rows and as the start of thumbnail file names. The delete
// tests give kIdC to two movies to check that shared thumbnails survive.
const wxString kIdA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const wxString kIdB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
const wxString kIdC = "cccccccccccccccccccccccccccccccc";

class WatchFolders : public DialogTest
{
protected:
    void SetUp() override
    {
        // The base goes first, as its m_db is what Open hands to the window.
        DialogTest::SetUp();
        m_root = testsupport::MakeTempFolder("w");
        m_config = std::make_unique<wxFileConfig>("Reelshelf", "Quillbrook");
        m_settings.SetSettingInfoDir(testsupport::MakeTempFolder("info"));
        m_parent = new RecordingParent;
    }
    void TearDown() override
    {
        // Deleting the frame takes its child windows with it. They were given raw pointers to the
        // config, the list and the database, so this must come before those are released.
        delete m_parent; // and any window still open
        m_config.reset();
        DialogTest::TearDown();
    }

    // Shows a new window and makes it the current one for the helpers below. The numbers 80, 60
    // and 5 reappear in the thumbnail folder name "80x60x5" and in the files _01 to _05 that the
    // delete tests write, so change them together.
    TestWatchWindow* Open(const wxString& initialPath = wxString())
    {
        m_window = new TestWatchWindow(m_parent, m_db.get(), initialPath, m_list, m_config.get(), &m_settings, 80, 60, 5);
        m_window->Show();
        return m_window;
    }
    // Creates the folder with its missing parents; one that exists already is no error, so loops
    // may call it again. The result has no trailing slash while the window stores folders with
    // one, hence the many v + "/" in the expectations.
    wxString Dir(const wxString& rel)
    {
        const wxString path = m_root + "/" + rel;
        wxFileName::Mkdir(path, 0777, wxPATH_MKDIR_FULL);
        return path;
    }
    // Fills the path box and presses Add, or another button given by id. ChangeValue sets the text
    // without sending a text event, unlike SetValue.
    void AddTyped(const wxString& typed, int button = frmWatchFolders::ID_BUTTON_ADD)
    {
        m_window->GetPathBox()->ChangeValue(typed);
        Press(m_window, button);
    }
    // Reads the folder column, column 0, from top to bottom; the state column beside it is left
    // out.
    std::vector<wxString> Rows()
    {
        std::vector<wxString> rows;
        for (int r = 0; r < m_window->GetGrid()->GetNumberRows(); ++r)
            rows.push_back(m_window->GetGrid()->GetCellValue(r, 0));
        return rows;
    }
    // The same folders as the caller's list holds them. Comparing this with Rows checks that list
    // and grid agree in content and in order.
    std::vector<wxString> ListDirs()
    {
        std::vector<wxString> dirs;
        for (const WatchRec& w : m_list)
            dirs.push_back(w.DIR);
        return dirs;
    }
    // Closes like the OK button, then lets queued events and deletions run.
    void CloseAndSettle()
    {
        // The weak reference turns null when the window is destroyed, which is the way to see the
        // deletion without touching a dead pointer.
        wxWeakRef<wxWindow> ref(m_window);
        Press(m_window, frmWatchFolders::ID_BUTTON_OK);
        EXPECT_TRUE(m_parent->received.empty()); // posted, not sent
        // Pending events come first, to deliver the posted command to the parent; the idle pass
        // then deletes the window, since destroying a top-level window is put off until idle time.
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        EXPECT_FALSE(ref) << "window not destroyed";
        // The pointer would dangle from here on; a test has to call Open again before it uses the
        // helpers.
        m_window = nullptr;
    }

    wxString m_root;
    // Handed to the window by address and filled by it, so it still holds the folders after the
    // window is gone.
    WatchList m_list;
    SettingsModel m_settings;
    std::unique_ptr<wxFileConfig> m_config;
    RecordingParent* m_parent = nullptr;
    // Not owned here: the window deletes itself after closing, or goes with m_parent in TearDown.
    TestWatchWindow* m_window = nullptr;
};
}

TEST_F(WatchFolders, OpensWithInitialPathAndSelectsItsRow)
{
    const wxString v = Dir("v");
    const wxString w = Dir("w");
    for (const wxString& d : {v, w})
        ASSERT_EQ(m_db->InsertIntoWatchRec({d + "/", "0", "0", "0"}), 0);
    // A saved path that differs from the initial one, to show that the initial path wins in the
    // box.
    m_config->Write("/watchfolder/AddPath", "/saved/text");
    Open(w);
    // Written as numbers and not as enum names, so that renumbering a control makes the test fail.
    for (int id : {5105, 10050, 10016, 10010, 10048, 10018, 10011, 10127, 10032})
        EXPECT_NE(m_window->FindWindow(id), nullptr) << id;
    EXPECT_EQ(m_window->GetId(), 10123);
    EXPECT_EQ(m_window->GetPathBox()->GetValue(), w);
    EXPECT_EQ(Rows(), (std::vector<wxString>{v + "/", w + "/"}));
    EXPECT_EQ(ListDirs(), Rows());
    EXPECT_FALSE(m_window->GetGrid()->IsInSelection(0, 0));
    // The initial path was given without a slash, yet it has to find the row stored as w + "/".
    EXPECT_TRUE(m_window->GetGrid()->IsInSelection(1, 0));
    EXPECT_TRUE(m_window->GetGrid()->IsReadOnly(1, 0));

    // The path box is what the key keeps.
    m_window->GetPathBox()->SetValue(m_root + "/typed");
    // This folder is not created on disk. Closing with it in the box raises no question, whereas
    // an existing folder that was picked but not added is offered.
    m_window->chosen = m_root + "/picked";
    Press(m_window, frmWatchFolders::ID_BUTTON_PATH);
    EXPECT_EQ(m_window->start, m_root + "/typed");
    EXPECT_EQ(m_window->GetPathBox()->GetValue(), m_root + "/picked");
    CloseAndSettle();
    EXPECT_EQ(m_config->Read("/watchfolder/AddPath", wxString()), m_root + "/picked");
    EXPECT_TRUE(TakeBoxes().empty()); // nothing added: no question
}

TEST_F(WatchFolders, AddingTheSameFolderTwiceIsRefused)
{
    const wxString v = Dir("v");
    Open();
    AddTyped(v);
    EXPECT_TRUE(TakeBoxes().empty());
    EXPECT_EQ(Rows(), std::vector<wxString>{v + "/"});
    EXPECT_EQ(m_window->GetLastAddedPath(), v + "/");
    WatchList stored;
    m_db->SelectFromWatch(stored);
    ASSERT_EQ(stored.size(), 1u);
    // Joins the three flags into one string, so a single comparison shows that each of them is
    // "0".
    EXPECT_EQ(stored[0].AUTO + stored[0].WATCH + stored[0].SUB, "000");

    // Both spellings, with and without the final slash, must lead to the same stored folder and so
    // to the same refusal.
    for (const wxString& typed : {v, v + "/"})
    {
        AddTyped(typed);
        const std::vector<ShownBox> boxes = TakeBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].message, "Folder is already exist in DB(" + v + "/)");
        EXPECT_EQ(boxes[0].caption, "Reel Shelf");
        EXPECT_TRUE(boxes[0].style & wxICON_ERROR);
        EXPECT_EQ(Rows(), std::vector<wxString>{v + "/"});
        EXPECT_EQ(m_list.size(), 1u);
    }

    // A watch folder inside another one is refused just the same.
    const wxString sub = Dir("v/sub");
    // The first add must pass and the second must fail. Taking the boxes once after both shows
    // this: a single box in total, and sub listed once.
    AddTyped(sub);
    AddTyped(sub + "/");
    const std::vector<ShownBox> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Folder is already exist in DB(" + sub + "/)");
    EXPECT_EQ(Rows(), (std::vector<wxString>{v + "/", sub + "/"}));
}

TEST_F(WatchFolders, SubFolderAndParentOfAWatchFolderAreAdded)
{
    const wxString v = Dir("p/v");
    const wxString sub = Dir("p/v/sub");
    const wxString parent = m_root + "/p";
    Open();
    // Added in the order v, sub, parent, but expected as parent, v, sub: the rows follow the path
    // order and not the order of adding.
    AddTyped(v);
    AddTyped(sub);
    AddTyped(parent);
    EXPECT_TRUE(TakeBoxes().empty());
    EXPECT_EQ(Rows(), (std::vector<wxString>{parent + "/", v + "/", sub + "/"}));
    EXPECT_EQ(ListDirs(), Rows());
}

TEST_F(WatchFolders, BlankPathOnlyRefreshesAndTrailingSpacesArePassedOn)
{
    const wxString v = Dir("v");
    Open();
    ASSERT_EQ(m_db->InsertIntoWatchRec({v + "/", "0", "0", "0"}), 0); // behind the window's back
    // Blank text adds nothing but reads the database again, which is how the row inserted above
    // gets into the grid. The last added path stays empty.
    AddTyped("   ");
    EXPECT_TRUE(TakeBoxes().empty());
    EXPECT_EQ(Rows(), std::vector<wxString>{v + "/"});
    EXPECT_EQ(m_window->GetLastAddedPath(), "");

    // The spaces are kept and the slash is put after them, so the window looks for a folder named
    // "v  ", which does not exist. The message shows the spaces as typed.
    AddTyped(v + "  ");
    const std::vector<ShownBox> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Don't exist directory (" + v + "  /)");
}

TEST_F(WatchFolders, AddTreeMakesEveryVisibleFolderAWatchFolder)
{
    const wxString v = Dir("v");
    // Four visible folders result: v, a, a/b and c. The hidden .h is left out, and so is x below
    // it although its own name is visible.
    Dir("v/a/b");
    Dir("v/c");
    Dir("v/.h/x");
    Open();
    // Puts one folder of the tree in place beforehand. A single Add of it would raise the error
    // box; the tree add must pass over it.
    AddTyped(v + "/a");
    AddTyped(v, frmWatchFolders::ID_BUTTON_ADD_TREE);
    EXPECT_TRUE(TakeBoxes().empty()); // the present one is skipped silently
    EXPECT_EQ(Rows(), (std::vector<wxString>{v + "/", v + "/a/", v + "/a/b/", v + "/c/"}));
    EXPECT_EQ(ListDirs(), Rows());
    WatchList stored;
    m_db->SelectFromWatch(stored);
    // Each folder of the tree has a row of its own, with the SUB flag left at "0".
    for (const WatchRec& w : stored)
        EXPECT_EQ(w.SUB, "0") << w.DIR;
    // After a tree add the last added path is the root of the tree, not the folder that was stored
    // last.
    EXPECT_EQ(m_window->GetLastAddedPath(), v + "/");
    EXPECT_EQ(m_window->GetStatusBar()->GetStatusText(), "");
    // These controls, apart from the Add_Tree button itself, are disabled while a tree is being
    // listed; here they must be usable again.
    for (int id : {10010, 10048, 10011, 10127, 10018})
        EXPECT_TRUE(m_window->FindWindow(id)->IsEnabled()) << id;
}

TEST_F(WatchFolders, MissingFolderIsReportedAndStillAskedAboutOnClosing)
{
    const wxString missing = m_root + "/missing";
    for (int button : {frmWatchFolders::ID_BUTTON_ADD, frmWatchFolders::ID_BUTTON_ADD_TREE})
    {
        Open();
        AddTyped(missing, button);
        std::vector<ShownBox> boxes = TakeBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].message, "Don't exist directory (" + missing + "/)");
        EXPECT_EQ(boxes[0].caption, "Reel Shelf");
        EXPECT_TRUE(boxes[0].style & wxICON_ERROR);
        EXPECT_TRUE(Rows().empty());

        // Queued before the close, because the question is raised inside the press of OK.
        Answer({wxNO});
        CloseAndSettle();
        boxes = TakeBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        // The refused folder is still the one the question names, as no other add came before it.
        // The reply No must keep the parent's list empty.
        EXPECT_EQ(boxes[0].message, "Create Thumbnail? " + missing + "/ folder.");
        EXPECT_EQ(boxes[0].caption, "Reel Shelf");
        EXPECT_EQ(boxes[0].style & (wxYES_NO | wxICON_QUESTION), wxYES_NO | wxICON_QUESTION);
        EXPECT_TRUE(m_parent->received.empty());
    }
}

TEST_F(WatchFolders, DroppingAddsTheFoldersAndIgnoresFiles)
{
    const wxString a = Dir("a");
    const wxString b = Dir("b");
    const wxString file = m_root + "/clip.avi";
    ASSERT_TRUE(testsupport::WriteFile(file, "x"));
    Open();
    // The cast also checks that the window installed its own kind of drop target.
    auto* target = dynamic_cast<DnDFile*>(m_window->GetDropTarget());
    ASSERT_NE(target, nullptr);
    wxArrayString names;
    // Dropped as b, file, a. The rows come out sorted, while the last added path is a, the last
    // folder in the drop; the file between them is passed over without a box.
    names.Add(b);
    names.Add(file);
    names.Add(a);
    EXPECT_TRUE(target->OnDropFiles(10, 10, names));
    EXPECT_TRUE(TakeBoxes().empty());
    EXPECT_EQ(Rows(), (std::vector<wxString>{a + "/", b + "/"}));
    EXPECT_EQ(m_window->GetLastAddedPath(), a + "/");
}

TEST_F(WatchFolders, DeleteRemovesOnlyTheFoldersOwnRowsAndThumbnails)
{
    const wxString v = Dir("v");
    const wxString sub = Dir("v/sub");
    const wxString thumbs = m_settings.GetThumbDir() + "/80x60x5/";
    struct Movie { wxString path; wxString id; };
    // m4 shares its id with the sub-folder's movie: those thumbnails stay.
    const Movie movies[] = {{v + "/m1.avi", kIdA}, {v + "/m2.avi", kIdB}, {sub + "/m3.avi", kIdC}, {v + "/m4.avi", kIdC}};
    for (const Movie& m : movies)
    {
        ASSERT_TRUE(testsupport::WriteFile(m.path, "movie"));
        ASSERT_EQ(InsertMovie(m.path, m.id), 0);
    }
    // Three ids with five pictures each, numbered 01 to 05, in the folder that matches the size
    // and count given in Open.
    for (const wxString& id : {kIdA, kIdB, kIdC})
        for (int i = 1; i <= 5; ++i)
            ASSERT_TRUE(testsupport::WriteFile(thumbs + wxString::Format("%s_%02d.jpg", id, i), "jpg"));
    Open();
    AddTyped(v, frmWatchFolders::ID_BUTTON_ADD_TREE);
    ASSERT_EQ(Rows(), (std::vector<wxString>{v + "/", sub + "/"}));

    m_window->GetGrid()->SelectRow(0);
    Answer({wxNO});
    Press(m_window, frmWatchFolders::ID_BUTTON_DELETE);
    std::vector<ShownBox> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "The watch folders will be deleted OK?");
    EXPECT_EQ(boxes[0].caption, "Message");
    EXPECT_EQ(boxes[0].style & (wxYES_NO | wxICON_EXCLAMATION), wxYES_NO | wxICON_EXCLAMATION);
    EXPECT_EQ(Rows().size(), 2u);
    // Counts m1, m2 and m4. The movie m3 lies in the sub-folder, so it is not among the three.
    EXPECT_EQ(CountRows(v + "/", false), 3);

    // No reply is queued for this press, and an unanswered question counts as Yes.
    m_window->GetGrid()->SelectRow(0);
    Press(m_window, frmWatchFolders::ID_BUTTON_DELETE); // Yes
    EXPECT_EQ(Rows(), std::vector<wxString>{sub + "/"});
    EXPECT_EQ(ListDirs(), Rows());
    EXPECT_EQ(CountRows(v + "/", false), 0);
    EXPECT_EQ(CountRows(sub + "/", false), 1);
    // The pictures of kIdA and kIdB go with their rows. Those of kIdC stay, because m3 in the
    // remaining sub-folder uses the same id as the deleted m4.
    for (int i = 1; i <= 5; ++i)
    {
        EXPECT_FALSE(wxFileName::FileExists(thumbs + wxString::Format("%s_%02d.jpg", kIdA, i)));
        EXPECT_FALSE(wxFileName::FileExists(thumbs + wxString::Format("%s_%02d.jpg", kIdB, i)));
        EXPECT_TRUE(wxFileName::FileExists(thumbs + wxString::Format("%s_%02d.jpg", kIdC, i)));
    }
    // Deleting a watch folder touches rows and thumbnails; the movie files must still be there,
    // including those of the deleted folder.
    for (const Movie& m : movies)
        EXPECT_TRUE(wxFileName::FileExists(m.path)) << m.path;
    EXPECT_TRUE(wxFileName::DirExists(sub));
}

// A watch folder whose drive is away: Delete names it and counts what its
// rows hold. No keeps everything; Yes removes its rows and the thumbnails no
// other row shows, and leaves the other folder alone.
TEST_F(WatchFolders, DeleteOfAnOfflineFolderSaysWhatItRemoves)
{
    const wxString gone = Dir("gone");
    const wxString v = Dir("v");
    const wxString thumbs = m_settings.GetThumbDir() + "/80x60x5/";
    // The third movie shares its content with the one that stays.
    const struct { wxString path; wxString id; } movies[] = {
        {gone + "/m1.avi", kIdA}, {gone + "/m2.avi", kIdB}, {gone + "/m3.avi", kIdC}, {v + "/m4.avi", kIdC}};
    for (const auto& m : movies)
    {
        ASSERT_TRUE(testsupport::WriteFile(m.path, "movie"));
        ASSERT_EQ(InsertMovie(m.path, m.id), 0);
    }
    // These calls yield the numbers in the message below: m1 has a score and a comment, m2 a
    // comment, m3 a play, which makes 1 scored, 2 commented and 1 played out of 3 movies.
    m_db->ScoreUpMovie(gone + "/m1.avi");
    m_db->UpdateMovieComment(gone + "/m1.avi", "kept until asked");
    m_db->UpdateMovieComment(gone + "/m2.avi", "mine");
    m_db->ViewCountUp(gone + "/m3.avi");
    for (const wxString& id : {kIdA, kIdB, kIdC})
        for (int i = 1; i <= 5; ++i)
            ASSERT_TRUE(testsupport::WriteFile(thumbs + wxString::Format("%s_%02d.jpg", id, i), "jpg"));
    Open();
    AddTyped(gone);
    AddTyped(v);
    ASSERT_EQ(Rows(), (std::vector<wxString>{gone + "/", v + "/"}));
    // The folder goes away after it was added, as Add refuses a folder that does not exist.
    // UpdateGrid then checks again and greys its row.
    testsupport::RemoveTree(gone);
    m_window->UpdateGrid();
    EXPECT_EQ(m_window->GetGrid()->GetCellTextColour(0, 0), wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    EXPECT_EQ(m_window->GetGrid()->GetCellTextColour(1, 0), m_window->GetGrid()->GetDefaultCellTextColour());

    m_window->GetGrid()->SelectRow(0);
    Answer({wxNO});
    Press(m_window, frmWatchFolders::ID_BUTTON_DELETE);
    std::vector<ShownBox> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message,
              "This watch folder is offline (missing, unreadable or an empty mount point):\n    " + gone +
                  "/\n\n3 movies (1 with a score, 2 with a comment, 1 played) will be removed from the catalogue; "
                  "the files themselves are not touched.\n\nDelete the selected watch folders?");
    // For an offline folder No is the default button, so pressing Enter by habit deletes nothing.
    EXPECT_EQ(boxes[0].style & (wxYES_NO | wxNO_DEFAULT), wxYES_NO | wxNO_DEFAULT);
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(CountRows(gone + "/", false), 3);

    m_window->GetGrid()->SelectRow(0);
    Press(m_window, frmWatchFolders::ID_BUTTON_DELETE); // Yes
    EXPECT_EQ(Rows(), std::vector<wxString>{v + "/"});
    EXPECT_EQ(CountRows(gone + "/", false), 0);
    EXPECT_EQ(CountRows(v + "/", false), 1);
    for (int i = 1; i <= 5; ++i)
    {
        // The pictures of kIdC stay, since v/m4.avi still shows them.
        for (const wxString& id : {kIdA, kIdB})
            EXPECT_FALSE(wxFileName::FileExists(thumbs + wxString::Format("%s_%02d.jpg", id, i)));
        EXPECT_TRUE(wxFileName::FileExists(thumbs + wxString::Format("%s_%02d.jpg", kIdC, i)));
    }
}

TEST_F(WatchFolders, ClosingAfterAnAddPostsTheFollowUpOnYesOnly)
{
    const wxString v = Dir("v");
    struct Case { int answer; size_t events; };
    for (const Case c : {Case{wxYES, 1}, Case{wxNO, 0}})
    {
        // Needed before the next close, which expects no command to have arrived yet.
        m_parent->received.clear();
        Open();
        AddTyped(v);
        // Discards the boxes of the add itself. In the second round v is already stored, so the
        // add is refused with an error box, and closing asks its question all the same.
        TakeBoxes();
        Answer({c.answer});
        CloseAndSettle();
        const std::vector<ShownBox> boxes = TakeBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].message, "Create Thumbnail? " + v + "/ folder.");
        ASSERT_EQ(m_parent->received.size(), c.events);
        if (c.events)
        {
            EXPECT_EQ(m_parent->received[0], v + "/");
        }
    }

    // No add since the window opened: no question, no event.
    m_parent->received.clear();
    // The box holds v from the start and no button is pressed, so there is nothing to ask about.
    Open(v);
    CloseAndSettle();
    EXPECT_TRUE(TakeBoxes().empty());
    EXPECT_TRUE(m_parent->received.empty());
}

// Several folders added: the list opens on the first one, and the question
// names that one (it named the last).
TEST_F(WatchFolders, ClosingQuestionNamesTheFolderTheListOpensOn)
{
    const wxString a = Dir("a");
    const wxString b = Dir("b");
    Open();
    // b is added before a, although a comes first in the sorted grid. The expected name therefore
    // tells the first folder added from the first row.
    AddTyped(b);
    AddTyped(a);
    AddTyped(m_root + "/missing"); // refused: opens nothing
    TakeBoxes();
    CloseAndSettle();
    const std::vector<ShownBox> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Create Thumbnail? " + b + "/ folder.");
    // No reply was queued, so the question counted as Yes and the command must carry the same
    // folder the question named.
    EXPECT_EQ(m_parent->received, std::vector<wxString>{b + "/"});
}

// A folder picked with "..." (or typed) and then OK without Add was dropped
// without a word: closing offers it. Yes adds it (and the scan question
// follows), No drops it, Cancel keeps the window open with the folder in the box.
TEST_F(WatchFolders, FolderChosenButNotAddedIsOfferedOnClosing)
{
    const wxString picked = Dir("picked");
    struct Case
    {
        int answer;
        std::vector<wxString> rows; // after closing
        bool closes;
    } cases[] = {
        {wxYES, {picked + "/"}, true},
        {wxNO, {}, true},
        {wxCANCEL, {}, false},
    };
    for (const Case& c : cases)
    {
        Open();
        m_window->chosen = picked;
        Press(m_window, frmWatchFolders::ID_BUTTON_PATH);
        // The second reply is for the thumbnail question, which follows only when the first reply
        // is Yes and the folder gets added.
        Answer({c.answer, wxNO});
        // The steps of CloseAndSettle are written out here, because that helper demands a
        // destroyed window and the Cancel case keeps it open.
        wxWeakRef<wxWindow> ref(m_window);
        Press(m_window, frmWatchFolders::ID_BUTTON_OK);
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        std::vector<ShownBox> boxes = TakeBoxes();
        ASSERT_GE(boxes.size(), 1u) << c.answer;
        EXPECT_EQ(boxes[0].message, picked + "/ was chosen but not added (Add was not pressed).\n\n"
                                              "Add it as a watch folder?");
        EXPECT_EQ(boxes[0].style & (wxYES_NO | wxCANCEL), wxYES_NO | wxCANCEL);
        EXPECT_EQ(ListDirs(), c.rows) << c.answer;
        if (c.answer == wxYES)
        {
            ASSERT_EQ(boxes.size(), 2u);
            EXPECT_EQ(boxes[1].message, "Create Thumbnail? " + picked + "/ folder.");
        }
        else
        {
            EXPECT_EQ(boxes.size(), 1u) << c.answer;
        }
        // A null reference means the window is gone, so !ref reads as "it closed".
        EXPECT_EQ(!ref, c.closes) << c.answer;
        if (ref)
        {
            // After Cancel the folder is still in the box, and thus offered again on the second
            // close. Answering No drops it and lets the window go.
            EXPECT_EQ(m_window->GetPathBox()->GetValue(), picked);
            Answer({wxNO});
            CloseAndSettle();
            TakeBoxes();
        }
        m_window = nullptr;
        // Takes the stored folder out again, so that the next case starts without it. The loop
        // walks a copy and does not depend on m_list staying as it is.
        for (const WatchRec& w : WatchList(m_list))
            m_db->DeleteWatchRec(w.DIR);
    }

    // Added with Add, or a box that holds what it held at the start: nothing to offer.
    Open(picked);
    // The box still holds the initial path. Its folder exists and is not a watch folder, but it
    // was not chosen in this window.
    CloseAndSettle();
    EXPECT_TRUE(TakeBoxes().empty());
    Open();
    AddTyped(picked);
    Answer({wxNO});
    CloseAndSettle();
    const std::vector<ShownBox> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Create Thumbnail? " + picked + "/ folder.");
}

// On a first start the tree stands on the root: the path box beside Add_Tree
// does not offer it, and "..." starts at the home folder.
TEST_F(WatchFolders, TreeRootIsNotOfferedInThePathBox)
{
    Open("/");
    EXPECT_EQ(m_window->GetPathBox()->GetValue(), "");
    Press(m_window, frmWatchFolders::ID_BUTTON_PATH);
    EXPECT_EQ(m_window->start, wxGetHomeDir());
    CloseAndSettle();

    const wxString v = Dir("v");
    Open(v);
    EXPECT_EQ(m_window->GetPathBox()->GetValue(), v);
    Press(m_window, frmWatchFolders::ID_BUTTON_PATH);
    EXPECT_EQ(m_window->start, v);
}

TEST_F(WatchFolders, CloseDuringTreeAddStopsItThenCloses)
{
    const wxString v = Dir("v");
    Dir("v/a/b");
    Open();
    wxWeakRef<wxWindow> ref(m_window);
    // Filled while the add is running and checked afterwards, in the order of the ids in the loop
    // below.
    std::vector<bool> enabled;
    // Runs at the tree add's first yield to the event loop, as a user's click would.
    m_window->CallAfter([&] {
        // The second id, 10048, is the Add_Tree button. It stays enabled along with the last two,
        // while the other four are off during the listing.
        for (int id : {10010, 10048, 10011, 10127, 10018, 10050, 10016})
            enabled.push_back(m_window->FindWindow(id)->IsEnabled());
        // Closes from within the running add. The window must first end the listing and only then
        // go, as the code that lists the tree still uses it.
        m_window->Close();
    });
    Answer({wxYES});
    AddTyped(v, frmWatchFolders::ID_BUTTON_ADD_TREE);
    // Add_Tree stays usable: it reads Stop while the tree is listed.
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, false, false, false, true, true}));
    // The add was cut short before anything was stored, so the list is empty; the question about
    // the tree's root is asked nevertheless.
    EXPECT_TRUE(ListDirs().empty());
    const std::vector<ShownBox> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Create Thumbnail? " + v + "/ folder.");
    // Close was already called from inside the add, so only the delivery of the command and the
    // deletion remain to be run.
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(ref);
    m_window = nullptr;
    EXPECT_EQ(m_parent->received, std::vector<wxString>{v + "/"});
}

TEST_F(WatchFolders, AddTreeOverALinkLoopAddsEachFolderOnce)
{
    const wxString v = Dir("v");
    Dir("v/a/b");
    // Two links that point upwards: a/up leads to v and a/b/back leads to a. Followed blindly,
    // they would give endless paths such as v/a/up/a/up; expected are the three real folders, each
    // once.
    ASSERT_EQ(symlink(v.fn_str(), (v + "/a/up").fn_str()), 0);
    ASSERT_EQ(symlink((v + "/a").fn_str(), (v + "/a/b/back").fn_str()), 0);
    Open();
    AddTyped(v, frmWatchFolders::ID_BUTTON_ADD_TREE);
    EXPECT_TRUE(TakeBoxes().empty());
    EXPECT_EQ(Rows(), (std::vector<wxString>{v + "/", v + "/a/", v + "/a/b/"}));
}

TEST_F(WatchFolders, StopAndEscapeEndATreeAdd)
{
    const wxString v = Dir("v");
    Dir("v/a/b");
    Dir("v/c");
    for (bool escape : {false, true})
    {
        Open();
        // Records the button text from inside the running add, because it is back to "Add_Tree"
        // when AddTyped returns.
        wxString label;
        m_window->CallAfter([&] {
            wxButton* button = wxDynamicCast(m_window->FindWindow(frmWatchFolders::ID_BUTTON_ADD_TREE), wxButton);
            label = button->GetLabel();
            if (escape)
            {
                // Sent to the window's handler as a char hook event, the way a key reaches a
                // top-level window before its controls see it.
                wxKeyEvent key(wxEVT_CHAR_HOOK);
                key.m_keyCode = WXK_ESCAPE;
                key.SetEventObject(m_window);
                m_window->GetEventHandler()->ProcessEvent(key);
            }
            else
                Press(m_window, frmWatchFolders::ID_BUTTON_ADD_TREE);
        });
        AddTyped(v, frmWatchFolders::ID_BUTTON_ADD_TREE);
        EXPECT_EQ(label, "Stop") << escape;
        // A stopped add stores nothing: folders found up to then are dropped, not kept as a
        // partial tree.
        EXPECT_TRUE(Rows().empty()) << escape;
        EXPECT_EQ(m_window->GetStatusBar()->GetStatusText(), "Stopped.") << escape;
        EXPECT_EQ(m_window->FindWindow(frmWatchFolders::ID_BUTTON_ADD_TREE)->GetLabel(), "Add_Tree") << escape;
        for (int id : {10010, 10048, 10011, 10127, 10018})
            EXPECT_TRUE(m_window->FindWindow(id)->IsEnabled()) << id;

        // The next press adds the whole tree.
        AddTyped(v, frmWatchFolders::ID_BUTTON_ADD_TREE);
        // The folders v, a, a/b and c. This also shows that the stop request of the first press
        // does not linger.
        EXPECT_EQ(Rows().size(), 4u) << escape;
        EXPECT_EQ(m_window->GetStatusBar()->GetStatusText(), "") << escape;
        Answer({wxNO});
        CloseAndSettle();
        // The second round needs an empty catalogue again, or its check that a stopped add leaves
        // no rows would fail.
        for (const WatchRec& w : m_list)
            m_db->DeleteWatchRec(w.DIR);
        TakeBoxes();
    }
}

TEST_F(WatchFolders, ShowsWhetherChangesInEachFolderArePickedUp)
{
    const wxString v = Dir("v") + "/";
    const wxString w = Dir("w") + "/";
    for (const wxString& d : {v, w})
        ASSERT_EQ(m_db->InsertIntoWatchRec({d, "0", "0", "0"}), 0);
    Open();
    EXPECT_EQ(m_window->GetGrid()->GetNumberCols(), 2);
    // The column exists from the start but stays blank until a function that supplies the states
    // is set.
    EXPECT_EQ(m_window->GetGrid()->GetCellValue(0, 1), "");

    m_window->SetWatchStateText([&](const wxString& dir) { return dir == v ? "watched" : "not watched: offline"; });
    EXPECT_EQ(Rows(), (std::vector<wxString>{v, w}));
    EXPECT_EQ(m_window->GetGrid()->GetCellValue(0, 1), "watched");
    EXPECT_EQ(m_window->GetGrid()->GetCellValue(1, 1), "not watched: offline");
    EXPECT_TRUE(m_window->GetGrid()->IsReadOnly(1, 1));
    // Both columns in view: the state column is not pushed out by the folders.
    wxGrid* grid = m_window->GetGrid();
    EXPECT_LE(grid->GetColSize(0) + grid->GetColSize(1), grid->GetClientSize().x);
    // The width must hold the longer of the two texts, so neither is cut here.
    EXPECT_GE(grid->GetColSize(1), grid->GetTextExtent("not watched: offline").x);

    // A reason longer than the window is wide is read whole under the pointer.
    const wxString reason = "no: the system's limit of watched folders is reached (fs.inotify.max_user_watches); "
                            "updated every 10 minutes";
    m_window->SetWatchStateText([&](const wxString& dir) { return dir == v ? "yes" : reason; });
    // Plays a mouse move over a cell and returns the tooltip. CellToRect ignores scrolling, so the
    // position is converted to what is visible; the offset of 3 pixels keeps the point inside the
    // cell and off its border.
    auto hover = [grid](int row, int col) {
        wxMouseEvent motion(wxEVT_MOTION);
        motion.SetPosition(grid->CalcScrolledPosition(grid->CellToRect(row, col).GetPosition() + wxPoint(3, 3)));
        motion.SetEventObject(grid->GetGridWindow());
        grid->GetGridWindow()->GetEventHandler()->ProcessEvent(motion);
        return grid->GetGridWindow()->GetToolTipText();
    };
    EXPECT_EQ(hover(1, 1), reason);
    EXPECT_EQ(hover(0, 1), wxString("yes"));
    // Coming last, this also checks that the tip of the cell visited before is cleared and not
    // left standing.
    EXPECT_EQ(hover(1, 0), wxString()) << "the folder column has no tip of this kind";
}

TEST_F(WatchFolders, AddOfARenamedFolderOffersItsOfflineRows)
{
    struct Case { int answer; bool moved; };
    for (const Case c : {Case{wxNO, false}, Case{wxYES, true}})
    {
        SCOPED_TRACE(c.answer == wxYES ? "yes" : "no");
        const wxString old = Dir("old") + "/";
        const wxString now = m_root + "/now/";
        for (const char* name : {"m1.avi", "m2.avi"})
        {
            // Fills each file with 1000 copies of the second letter of its name, '1' or '2'. The
            // contents differ, so the two movies can be told apart by ids made from the files.
            ASSERT_TRUE(testsupport::WriteFile(old + name, std::string(1000, name[1])));
            ASSERT_EQ(InsertMovie(old + name, CreateID128::CreateID(old + name)), 0);
        }
        ASSERT_EQ(m_db->InsertIntoWatchRec({old, "0", "0", "0"}), 0);
        m_db->ScoreUpMovie(old + "m1.avi");
        m_db->UpdateMovieComment(old + "m2.avi", "mine");
        // The rename makes the stored folder offline while its files live on under the new name,
        // which is the situation the offer is meant for.
        ASSERT_EQ(wxRename(old, now), 0);

        Open();
        Answer({c.answer});
        AddTyped(now);
        const std::vector<ShownBox> boxes = TakeBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].message, "The files of the offline watch folder " + old + " are in " + now +
                                        ". Move its 2 movies, with their scores, comments and plays, to " + now + "?");
        EXPECT_EQ(boxes[0].style & wxYES_NO, wxYES_NO);
        // After No both folders remain, "now" sorted before "old"; after Yes the emptied old
        // folder is gone from the list.
        EXPECT_EQ(Rows(), (c.moved ? std::vector<wxString>{now} : std::vector<wxString>{now, old}));
        EXPECT_EQ(ListDirs(), Rows());
        EXPECT_EQ(CountRows(now, false), c.moved ? 2 : 0);
        EXPECT_EQ(CountRows(old, false), c.moved ? 0 : 2);
        MovieRec rec;
        if (c.moved)
        {
            // The score and the comment were set under the old path, so finding them under the new
            // one shows that the rows were moved and not created afresh.
            ASSERT_TRUE(m_db->GetMovieByPath(now + "m1.avi", rec, true));
            EXPECT_EQ(rec.SCORE, "1");
            ASSERT_TRUE(m_db->GetMovieByPath(now + "m2.avi", rec, true));
            EXPECT_EQ(rec.COMMENT1, "mine");
        }

        // Destroyed directly and not closed with OK, so no thumbnail question comes up.
        m_window->Destroy();
        m_window = nullptr;
        wxTheApp->ProcessIdle();
        // Clears rows, watch folders and files, as the next round builds the same "old" folder and
        // counts its rows from zero.
        m_db->DeleteRowsOfFolder(m_root + "/", true);
        for (const wxString& d : {old, now})
            m_db->DeleteWatchRec(d);
        testsupport::RemoveTree(now);
    }
}

// The watcher takes its folders up after the window opened, and a disk comes
// and goes: the column follows while the window is open (it stayed
// "starting"). A text longer than the column is shown whole: wrapped in its
// row, and in the tooltip (it was cut off).
TEST_F(WatchFolders, StateColumnFollowsTheWatcherAndShowsLongTextsWhole)
{
    const wxString v = Dir("v") + "/";
    const wxString w = Dir("w") + "/";
    for (const wxString& d : {v, w})
        ASSERT_EQ(m_db->InsertIntoWatchRec({d, "0", "0", "0"}), 0);
    const wxString missing = "no: the folder is missing or its disk is not connected; updated every 5 minutes";
    // Captured by reference below, so assigning to it later plays a watcher whose state changes
    // while the window is open.
    wxString stateOfW = "starting";
    Open();
    m_window->SetWatchStateText([&](const wxString& dir) { return dir == v ? wxString("yes") : stateOfW; });
    wxGrid* grid = m_window->GetGrid();
    ASSERT_EQ(grid->GetCellValue(1, 1), "starting");

    stateOfW = missing;
    wxStopWatch clock;
    // Waits for the window's own periodic refresh: Yield lets its events run, and the loop gives
    // up after five refresh periods so that a missing refresh fails the test and does not hang it.
    while (grid->GetCellValue(1, 1) != missing && clock.Time() < 5 * frmWatchFolders::kStateRefreshMs)
    {
        wxTheApp->Yield(true);
        wxMilliSleep(20);
    }
    EXPECT_EQ(grid->GetCellValue(1, 1), missing);
    // The function returns whether a state changed; the periodic refresh has taken this one up
    // already.
    EXPECT_FALSE(m_window->RefreshWatchStates()) << "asked again: nothing new";

    EXPECT_LE(grid->GetColSize(0) + grid->GetColSize(1), grid->GetClientSize().x) << "no column pushed out";
    // Every wrapped line in view: at least as many lines as the text is columns wide.
    const wxSize text = grid->GetTextExtent(missing);
    // Division rounded up: a text 500 pixels wide in a column of 200 gives (500 + 199) / 200 = 3
    // lines.
    const int lines = (text.x + grid->GetColSize(1) - 1) / grid->GetColSize(1);
    // Makes sure the text really needs wrapping; with one line the height check below would prove
    // little.
    EXPECT_GE(lines, 2);
    EXPECT_GE(grid->GetRowSize(1), lines * text.y);
    // Only the row with the long text grows; its neighbour keeps the default height.
    EXPECT_EQ(grid->GetRowSize(0), grid->GetDefaultRowSize());

    // The pointer over it: the state whole in the tooltip too.
    const wxRect cell = grid->CellToRect(1, 1);
    wxMouseEvent move(wxEVT_MOTION);
    move.SetPosition(grid->CalcScrolledPosition(cell.GetPosition()) + wxPoint(3, 3));
    move.SetEventObject(grid->GetGridWindow());
    grid->GetGridWindow()->GetEventHandler()->ProcessEvent(move);
    EXPECT_EQ(grid->GetGridWindow()->GetToolTipText(), missing);

    // Back to one line once the disk is back.
    stateOfW = "yes";
    // Called directly, without waiting for the periodic refresh. It reports a change, and the row
    // must shrink as well as grow.
    EXPECT_TRUE(m_window->RefreshWatchStates());
    EXPECT_EQ(grid->GetRowSize(1), grid->GetDefaultRowSize());
}

// Where each computer finds a watch folder matters for a catalogue on a
// server only: a file catalogue's window has no such button.
TEST_F(WatchFolders, LocalFolderButtonOnlyForACatalogueOnAServer)
{
    ASSERT_EQ(m_db->InsertIntoWatchRec({Dir("v") + "/", "0", "0", "0"}), 0);
    Open();
    ASSERT_NE(m_window->GetLocalFolderButton(), nullptr);
    // The button object exists for a file catalogue too, but hidden; Delete, checked next, shows
    // that ordinary buttons of this window count as shown.
    EXPECT_FALSE(m_window->GetLocalFolderButton()->IsShown());
    EXPECT_TRUE(m_window->FindWindow(frmWatchFolders::ID_BUTTON_DELETE)->IsShown());
}

namespace
{
// Two ids that differ are enough for the catalogue to treat the connections as two computers.
const wxString kFirstComputer = "11111111111111111111111111111111";
const wxString kThisComputer = "22222222222222222222222222222222";

// The window on a catalogue on a server, as a second computer sees it: the
// first computer registered the share, this one mounts it elsewhere.
class SharedWatchFolders : public WatchFolders
{
protected:
    void SetUp() override
    {
        WatchFolders::SetUp();
        m_server = std::make_unique<pgtest::Database>();
        // A fatal failure here skips the test body, while TearDown still runs; the resets there
        // cope with members that were not set.
        ASSERT_TRUE(m_server->Ok()) << pgtest::Server::Get().Error();
        const wxString uri = wxString::FromUTF8(m_server->Uri());
        m_shared = Dir("nas") + "/";
        // A local connection that ends with SetUp. What the second computer sees later must
        // therefore come from the server.
        std::unique_ptr<Catalogue> first = Catalogue::Open(uri, kFirstComputer);
        ASSERT_EQ(first->InsertIntoWatchRec({m_shared, "0", "0", "0"}), 0);
        ASSERT_EQ(first->InsertIntoWatchRec({Dir("other") + "/", "0", "0", "0"}), 0);
        m_here = Catalogue::Open(uri, kThisComputer);
        ASSERT_TRUE(m_here->IsOpen()) << m_here->Problem();
    }
    void TearDown() override
    {
        delete m_parent; // the window goes before its catalogue
        // The base TearDown deletes m_parent again; with a null pointer that does nothing.
        m_parent = nullptr;
        // The catalogue is released before the database it is connected to.
        m_here.reset();
        m_server.reset();
        WatchFolders::TearDown();
    }
    // Like Open, but on the server catalogue m_here in place of m_db, and with no initial path.
    TestWatchWindow* OpenHere()
    {
        m_window = new TestWatchWindow(m_parent, m_here.get(), wxString(), m_list, m_config.get(), &m_settings, 80,
                                       60, 5);
        m_window->Show();
        return m_window;
    }

    std::unique_ptr<pgtest::Database> m_server;
    std::unique_ptr<Catalogue> m_here;
    wxString m_shared;
};
}

TEST_F(SharedWatchFolders, SetLocalFolderMapsTheSelectedWatchFolder)
{
    OpenHere();
    ASSERT_TRUE(m_window->GetLocalFolderButton()->IsShown());
    const wxString other = m_root + "/other/";
    EXPECT_EQ(Rows(), (std::vector<wxString>{m_shared, other}));

    // Nothing selected: told, nothing asked.
    m_window->GetGrid()->ClearSelection();
    // Set to a usable folder on purpose: if the chooser were opened without a selection, a mapping
    // would follow and the box expected below would not appear.
    m_window->chosen = Dir("mnt");
    Press(m_window, frmWatchFolders::ID_BUTTON_LOCAL);
    std::vector<ShownBox> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Select one watch folder first.");

    const struct
    {
        const char* what;
        wxString chosen;
        // Text is a part of the one box expected. Both null (cancelled) and empty (mapped) expect
        // no box.
        const char* says; // empty: mapped
    } cases[] = {
        {"another watch folder's place", other, "is another watch folder"},
        {"a folder that is gone", m_root + "/gone", "/gone/"},
        {"cancelled", wxString(), nullptr},
        {"the share's place here", m_root + "/mnt", ""},
    };
    // The mapping case comes last, because it changes the folder that row 0 shows. The cases
    // before it must leave the row as it was.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_window->GetGrid()->SelectRow(0);
        m_window->chosen = c.chosen;
        Press(m_window, frmWatchFolders::ID_BUTTON_LOCAL);
        boxes = TakeBoxes();
        if (c.says && *c.says)
        {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_TRUE(boxes[0].message.Contains(c.says)) << boxes[0].message;
        }
        else
            EXPECT_TRUE(boxes.empty());
    }
    // Still the shared folder, as the last chooser opened before the mapping took effect; this
    // also shows that the refused and cancelled cases changed nothing.
    EXPECT_EQ(m_window->start, m_shared); // the chooser starts at the folder shown
    // The row shows this computer's folder, the status bar says so, and the
    // first computer still spells it its way.
    EXPECT_EQ(Rows(), (std::vector<wxString>{m_root + "/mnt/", other}));
    EXPECT_TRUE(m_window->GetStatusBar()->GetStatusText().Contains(m_root + "/mnt/"));
    WatchList first;
    // Opens the catalogue once more under the first computer's id. It must read its own spelling,
    // since a mapping belongs to the computer that made it.
    Catalogue::Open(wxString::FromUTF8(m_server->Uri()), kFirstComputer)->SelectFromWatch(first);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].DIR, m_shared);
}
