#include "DialogFixture.h"

#include "TestSupport.h"
#include "frmconfig.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/gdicmn.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <map>
#include <memory>
#include <unistd.h>

namespace
{
// Every text box of the window, by id.
const int kTextBoxes[] = {
    frmConfig::ID_PLAYER1_PATH, frmConfig::ID_PLAYER2_PATH, frmConfig::ID_PLAYER3_PATH, frmConfig::ID_PLAYER4_PATH,
    frmConfig::ID_PLAYER2_EXT,  frmConfig::ID_PLAYER3_EXT,  frmConfig::ID_PLAYER4_EXT,  frmConfig::ID_MOVIE_FILTER,
    frmConfig::ID_VIEWER1_PATH, frmConfig::ID_VIEWER2_PATH, frmConfig::ID_VIEWER3_PATH, frmConfig::ID_VIEWER4_PATH,
    frmConfig::ID_VIEWER2_EXT,  frmConfig::ID_VIEWER3_EXT,  frmConfig::ID_VIEWER4_EXT,  frmConfig::ID_IMAGE_FILTER,
    frmConfig::ID_THUMB_WIDTH,  frmConfig::ID_THUMB_HEIGHT, frmConfig::ID_THUMB_NUM,    frmConfig::ID_TEXT_WIDTH,
    frmConfig::ID_SETTING_INFO_DIR,
};
const int kCheckBoxes[] = {frmConfig::ID_MANAGE_IMAGE, frmConfig::ID_USE_VIEW_COUNTER};

// The settings window with its choosers answered by the test.
class TestConfigWindow : public frmConfig
{
public:
    using frmConfig::frmConfig;
    wxString chosenFile;
    wxString chosenFolder;
    wxString folderStart;

protected:
    wxString ChooseFile() override { return chosenFile; }
    wxString ChooseFolder(const wxString& start) override
    {
        folderStart = start;
        return chosenFolder;
    }
};

class SettingsWindow : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        m_config = std::make_unique<wxFileConfig>("Reelshelf", "Quillbrook");
    }
    void TearDown() override
    {
        m_window.reset(); // before its parent, which would delete it too
        m_parent.reset();
        m_config.reset();
        DialogTest::TearDown();
    }

    // Reads the store as the main window does at start-up.
    // With a parent standing in for the main window, which counts the
    // requests to make thumbnails of a new style.
    TestConfigWindow* Open(bool withParent = false)
    {
        m_window.reset();
        if (withParent && !m_parent)
        {
            m_parent = std::make_unique<wxFrame>(nullptr, wxID_ANY, "main");
            m_parent->Bind(wxEVT_MENU, [this](wxCommandEvent&) { ++m_remakeRequests; },
                           frmConfig::ID_REMAKE_THUMBNAILS);
        }
        m_window.reset(new TestConfigWindow(withParent ? m_parent.get() : nullptr));
        m_window->ReadConfig(m_config.get());
        m_window->SetDatabase(m_db.get());
        return m_window.get();
    }
    void Store(const char* key, const wxString& value) { m_config->Write(wxString("/config/") + key, value); }

    wxTextCtrl* Box(int id) { return wxDynamicCast(m_window->FindWindow(id), wxTextCtrl); }
    wxCheckBox* Check(int id) { return wxDynamicCast(m_window->FindWindow(id), wxCheckBox); }
    void Type(int id, const wxString& text)
    {
        ASSERT_NE(Box(id), nullptr) << id;
        Box(id)->ChangeValue(text);
    }

    std::unique_ptr<wxFileConfig> m_config;
    std::unique_ptr<wxFrame> m_parent;
    std::unique_ptr<TestConfigWindow> m_window;
    int m_remakeRequests = 0;
};
}

TEST_F(SettingsWindow, HasEveryControlAndShowsTheModel)
{
    Store("Player3Ext", "MKV,ogm");
    Store("ThumbWidth", "080");
    Store("ManageImage", "1");
    Open();
    for (int id : kTextBoxes)
        EXPECT_NE(Box(id), nullptr) << id;
    for (int id : kCheckBoxes)
        EXPECT_NE(Check(id), nullptr) << id;
    for (int id : {10056, 10075, 10076, 10105, 10088, 10083, 10084, 10085, 10091, 10099, 10100, 10101, 10027, 10034,
                   10089, 10055, 10107, 10109, 10029, int(wxID_APPLY), int(wxID_CANCEL), int(wxID_OK)})
        EXPECT_NE(m_window->FindWindow(id), nullptr) << id;
    EXPECT_FALSE(m_window->IsShown());
    EXPECT_EQ(Box(frmConfig::ID_PLAYER1_PATH)->GetValue(), "smplayer");
    EXPECT_EQ(Box(frmConfig::ID_PLAYER3_EXT)->GetValue(), "mkv,ogm");
    EXPECT_EQ(Box(frmConfig::ID_THUMB_WIDTH)->GetValue(), "080");
    EXPECT_EQ(Box(frmConfig::ID_MOVIE_FILTER)->GetValue(), SettingsModel::kDefaultMovieExtFilter);
    EXPECT_EQ(Box(frmConfig::ID_SETTING_INFO_DIR)->GetValue(), m_dataFolder);
    EXPECT_TRUE(Check(frmConfig::ID_MANAGE_IMAGE)->GetValue());
    EXPECT_TRUE(Check(frmConfig::ID_USE_VIEW_COUNTER)->GetValue());
}

TEST_F(SettingsWindow, NewThumbnailStyleOffersToMakeThemNow)
{
    // The note said thumbnails "are then made again" but nothing made them:
    // a changed size or count now asks, and Yes asks the main window for it.
    struct Case { int id; const char* typed; bool asked; int answer; };
    const Case cases[] = {
        {frmConfig::ID_TEXT_WIDTH, "300", false, wxYES},
        {frmConfig::ID_THUMB_NUM, "5", false, wxYES}, // as stored
        {frmConfig::ID_THUMB_NUM, "7", true, wxYES},
        {frmConfig::ID_THUMB_WIDTH, "080", true, wxNO}, // text comparison
        {frmConfig::ID_THUMB_HEIGHT, "61", true, wxYES},
    };
    Store("ThumbNum", "5");
    for (const Case& c : cases)
    {
        Open(true);
        Type(c.id, c.typed);
        Answer({c.answer});
        m_remakeRequests = 0;
        Press(m_window.get(), wxID_APPLY);
        const std::vector<ShownBox> boxes = TakeBoxes();
        if (c.asked)
        {
            ASSERT_EQ(boxes.size(), 1u) << c.typed;
            EXPECT_EQ(boxes[0].message,
                      "The thumbnail size or count has changed. Make the thumbnails of the new size now?");
            EXPECT_EQ(boxes[0].caption, "Message");
            EXPECT_TRUE(boxes[0].style & wxYES_NO);
        }
        else
            EXPECT_TRUE(boxes.empty()) << c.typed;
        EXPECT_EQ(Box(c.id)->GetValue(), c.typed);
        EXPECT_EQ(m_remakeRequests, 0) << "posted, not sent";
        wxTheApp->ProcessPendingEvents();
        EXPECT_EQ(m_remakeRequests, c.asked && c.answer == wxYES ? 1 : 0) << c.typed;

        // Applied already: OK asks nothing more.
        Press(m_window.get(), wxID_OK);
        EXPECT_TRUE(TakeBoxes().empty()) << c.typed;
    }
    // Without a main window to do it, nothing is asked.
    Open();
    Type(frmConfig::ID_THUMB_NUM, "9");
    Press(m_window.get(), wxID_APPLY);
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(SettingsWindow, NumbersOutOfRangeAreKeptInRange)
{
    Store("ThumbNum", "100000");
    Store("ThumbWidth", "100000");
    Open();
    EXPECT_EQ(Box(frmConfig::ID_THUMB_NUM)->GetValue(), "50");
    EXPECT_EQ(Box(frmConfig::ID_THUMB_WIDTH)->GetValue(), "640");

    struct Case { int id; const char* typed; const char* kept; };
    const Case cases[] = {
        {frmConfig::ID_THUMB_NUM, "100000", "50"},
        {frmConfig::ID_THUMB_WIDTH, "0", "16"},
        {frmConfig::ID_THUMB_HEIGHT, "many", "60"},
        {frmConfig::ID_TEXT_WIDTH, "100000", "2000"},
        {frmConfig::ID_TEXT_WIDTH, "0300", "0300"},
    };
    for (const Case& c : cases)
    {
        Type(c.id, c.typed);
        Press(m_window.get(), wxID_APPLY);
        TakeBoxes();
        EXPECT_EQ(Box(c.id)->GetValue(), c.kept) << c.typed;
    }
    const SettingsModel& model = m_window->Model();
    EXPECT_EQ(model.GetThumbNum(), "50");
    EXPECT_EQ(model.GetThumbWidth(), "16");
    EXPECT_EQ(model.GetThumbHeight(), "60");
    EXPECT_EQ(model.GetTextWidth(), "0300");
}

TEST_F(SettingsWindow, FolderThatCannotBeMadeKeepsThePreviousOne)
{
    const wxString base = testsupport::MakeTempFolder("dirs");
    ASSERT_TRUE(testsupport::WriteFile(base + "/plain", "x"));
    std::vector<wxString> bad = {base + "/plain/sub", "", "   "};
    if (geteuid() != 0) // root writes into read-only folders
    {
        wxFileName::Mkdir(base + "/locked", 0555);
        bad.push_back(base + "/locked/sub");
    }
    for (const wxString& typed : bad)
    {
        Open();
        Type(frmConfig::ID_SETTING_INFO_DIR, typed);
        Type(frmConfig::ID_PLAYER1_PATH, "/usr/bin/mpv");
        Check(frmConfig::ID_MANAGE_IMAGE)->SetValue(true);
        Press(m_window.get(), wxID_OK);
        const std::vector<ShownBox> boxes = TakeBoxes();
        ASSERT_EQ(boxes.size(), 1u) << typed;
        EXPECT_EQ(boxes[0].message, "Cannot Create Dir");
        EXPECT_EQ(boxes[0].caption, "ERROR");
        EXPECT_TRUE(boxes[0].style & wxICON_ERROR);
        const SettingsModel& model = m_window->Model();
        EXPECT_EQ(model.GetSettingInfoDir(), m_dataFolder) << typed;
        EXPECT_EQ(model.GetPlayerPath(1), "/usr/bin/mpv");
        EXPECT_TRUE(model.GetManageImage());
        EXPECT_EQ(Box(frmConfig::ID_SETTING_INFO_DIR)->GetValue(), typed);
        EXPECT_FALSE(wxFileName::DirExists(base + "/plain/sub"));
    }

    // A folder that can be made is made, with its parents.
    Open();
    const wxString good = base + "/new/deeper";
    Type(frmConfig::ID_SETTING_INFO_DIR, good);
    Press(m_window.get(), wxID_APPLY);
    EXPECT_TRUE(TakeBoxes().empty());
    EXPECT_TRUE(wxFileName::DirExists(good));
    EXPECT_EQ(m_window->Model().GetSettingInfoDir(), good);
    EXPECT_EQ(m_window->Model().GetThumbDir(), good + "/thum");
}

TEST_F(SettingsWindow, MovieResetButtonsThenOk)
{
    Store("Player1Path", "/opt/a");
    Store("Player3Path", "/opt/c");
    Store("Player4Ext", "mkv");
    Store("MovieExtFilter", "avi");
    for (bool swapped : {true, false})
    {
        Open();
        m_window->Show();
        Press(m_window.get(), swapped ? frmConfig::ID_MOVIE_INIT2 : frmConfig::ID_MOVIE_INIT);
        EXPECT_EQ(m_window->Model().GetPlayerPath(1), "/opt/a"); // boxes only until OK
        Press(m_window.get(), wxID_OK);
        EXPECT_FALSE(m_window->IsShown());
        const SettingsModel& model = m_window->Model();
        EXPECT_EQ(model.GetPlayerPath(1), swapped ? "gmplayer" : "smplayer");
        EXPECT_EQ(model.GetPlayerPath(2), swapped ? "smplayer" : "gmplayer");
        EXPECT_EQ(model.GetPlayerPath(3), "");
        EXPECT_TRUE(model.GetPlayerExt(4).empty());
        EXPECT_EQ(SettingsModel::ExtArray2CsvText(model.GetMovieExtFilter()), SettingsModel::kDefaultMovieExtFilter);
        EXPECT_TRUE(TakeBoxes().empty());
    }
}

TEST_F(SettingsWindow, OtherResetButtonsChangeOnlyTheBoxes)
{
    const wxString elsewhere = testsupport::MakeTempFolder("info");
    Store("Viewer1Path", "/opt/v");
    Store("Viewer2Path", "/opt/w");
    Store("Viewer3Ext", "tif");
    Store("ImageExtFilter", "png");
    Store("ManageImage", "1");
    Store("ThumbWidth", "120");
    Store("ThumbHeight", "90");
    Store("ThumbNum", "9");
    Store("TextWidth", "400");
    Store("SettingInfoDir", elsewhere);
    Open();
    Press(m_window.get(), frmConfig::ID_IMAGE_INIT);
    Press(m_window.get(), frmConfig::ID_GUI_INIT);
    Press(m_window.get(), frmConfig::ID_SETTING_INFO_DIR_INIT);

    EXPECT_EQ(Box(frmConfig::ID_VIEWER1_PATH)->GetValue(), "xdg-open");
    EXPECT_EQ(Box(frmConfig::ID_VIEWER2_PATH)->GetValue(), "");
    EXPECT_EQ(Box(frmConfig::ID_VIEWER3_EXT)->GetValue(), "");
    EXPECT_EQ(Box(frmConfig::ID_IMAGE_FILTER)->GetValue(), "jpg,gif,png,bmp,jpeg");
    EXPECT_FALSE(Check(frmConfig::ID_MANAGE_IMAGE)->GetValue());
    EXPECT_EQ(Box(frmConfig::ID_THUMB_WIDTH)->GetValue(), "80");
    EXPECT_EQ(Box(frmConfig::ID_THUMB_HEIGHT)->GetValue(), "60");
    EXPECT_EQ(Box(frmConfig::ID_THUMB_NUM)->GetValue(), m_window->Model().GetDefaultThumbNum());
    EXPECT_EQ(Box(frmConfig::ID_TEXT_WIDTH)->GetValue(), "250");
    EXPECT_EQ(Box(frmConfig::ID_SETTING_INFO_DIR)->GetValue(), m_dataFolder);

    const SettingsModel& model = m_window->Model();
    EXPECT_EQ(model.GetViewerPath(1), "/opt/v");
    EXPECT_EQ(model.GetThumbNum(), "9");
    EXPECT_EQ(model.GetSettingInfoDir(), elsewhere);
    EXPECT_TRUE(model.GetManageImage());
}

TEST_F(SettingsWindow, ChoosersFillTheirOwnBox)
{
    const std::map<int, int> pairs = {
        {frmConfig::ID_PLAYER1_BROWSE, frmConfig::ID_PLAYER1_PATH}, {frmConfig::ID_PLAYER2_BROWSE, frmConfig::ID_PLAYER2_PATH},
        {frmConfig::ID_PLAYER3_BROWSE, frmConfig::ID_PLAYER3_PATH}, {frmConfig::ID_PLAYER4_BROWSE, frmConfig::ID_PLAYER4_PATH},
        {frmConfig::ID_VIEWER1_BROWSE, frmConfig::ID_VIEWER1_PATH}, {frmConfig::ID_VIEWER2_BROWSE, frmConfig::ID_VIEWER2_PATH},
        {frmConfig::ID_VIEWER3_BROWSE, frmConfig::ID_VIEWER3_PATH}, {frmConfig::ID_VIEWER4_BROWSE, frmConfig::ID_VIEWER4_PATH},
    };
    TestConfigWindow* window = Open();
    for (const auto& [button, box] : pairs)
    {
        window->chosenFile = wxString::Format("/opt/chosen%d", button);
        Press(window, button);
    }
    for (const auto& [button, box] : pairs)
        EXPECT_EQ(Box(box)->GetValue(), wxString::Format("/opt/chosen%d", button)) << box;

    window->chosenFile.clear(); // cancelled
    Press(window, frmConfig::ID_PLAYER1_BROWSE);
    EXPECT_EQ(Box(frmConfig::ID_PLAYER1_PATH)->GetValue(), wxString::Format("/opt/chosen%d", frmConfig::ID_PLAYER1_BROWSE));

    // The folder chooser starts at the stored folder, not the typed text.
    Type(frmConfig::ID_SETTING_INFO_DIR, "/typed");
    window->chosenFolder = "/chosen/folder";
    Press(window, frmConfig::ID_SETTING_INFO_DIR_BROWSE);
    EXPECT_EQ(window->folderStart, m_dataFolder);
    EXPECT_EQ(Box(frmConfig::ID_SETTING_INFO_DIR)->GetValue(), "/chosen/folder");
    window->chosenFolder.clear();
    Press(window, frmConfig::ID_SETTING_INFO_DIR_BROWSE);
    EXPECT_EQ(Box(frmConfig::ID_SETTING_INFO_DIR)->GetValue(), "/chosen/folder");
}

TEST_F(SettingsWindow, TargetExtensionsAreStoredCleanAndShownCleanAfterCancel)
{
    Open();
    Type(frmConfig::ID_PLAYER2_EXT, "MKV, Avi,mkv");
    Type(frmConfig::ID_VIEWER4_EXT, " TIF ,toolongext");
    Press(m_window.get(), wxID_APPLY);
    EXPECT_EQ(SettingsModel::ExtArray2CsvText(m_window->Model().GetPlayerExt(2)), "mkv,avi");
    EXPECT_EQ(SettingsModel::ExtArray2CsvText(m_window->Model().GetViewerExt(4)), "tif");
    EXPECT_EQ(m_window->Model().GetMediaPlayerPath("/v/a.MKV"), "gmplayer");
    EXPECT_EQ(Box(frmConfig::ID_PLAYER2_EXT)->GetValue(), "MKV, Avi,mkv");
    Press(m_window.get(), wxID_CANCEL);
    EXPECT_EQ(Box(frmConfig::ID_PLAYER2_EXT)->GetValue(), "mkv,avi");
    EXPECT_EQ(Box(frmConfig::ID_VIEWER4_EXT)->GetValue(), "tif");

    // And after the next start.
    m_window->WriteConfig(m_config.get());
    Open();
    EXPECT_EQ(Box(frmConfig::ID_PLAYER2_EXT)->GetValue(), "mkv,avi");
}

TEST_F(SettingsWindow, CancelRestoresEveryBox)
{
    Store("Player4Path", "/opt/p4");
    Store("Viewer2Ext", "tif");
    Store("ManageImage", "1");
    Store("UseViewCounter", "0");
    Store("ThumbNum", "9");
    Open();
    m_window->Show();
    std::map<int, wxString> before;
    for (int id : kTextBoxes)
        before[id] = Box(id)->GetValue();
    const bool manage = Check(frmConfig::ID_MANAGE_IMAGE)->GetValue();
    const bool counter = Check(frmConfig::ID_USE_VIEW_COUNTER)->GetValue();

    for (int id : kTextBoxes)
        Type(id, "edited");
    Check(frmConfig::ID_MANAGE_IMAGE)->SetValue(!manage);
    Check(frmConfig::ID_USE_VIEW_COUNTER)->SetValue(!counter);
    Press(m_window.get(), wxID_CANCEL);

    EXPECT_FALSE(m_window->IsShown());
    for (int id : kTextBoxes)
        EXPECT_EQ(Box(id)->GetValue(), before[id]) << id;
    EXPECT_EQ(Check(frmConfig::ID_MANAGE_IMAGE)->GetValue(), manage);
    EXPECT_EQ(Check(frmConfig::ID_USE_VIEW_COUNTER)->GetValue(), counter);
    EXPECT_EQ(m_window->Model().GetPlayerPath(4), "/opt/p4");
    EXPECT_FALSE(m_window->Model().GetUseViewCounter());
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(SettingsWindow, CloseBoxOnlyHidesAndKeepsEdits)
{
    Open();
    m_window->Show();
    Type(frmConfig::ID_TEXT_WIDTH, "999");
    m_window->Close(); // vetoed: the window only hides
    EXPECT_FALSE(m_window->IsShown());
    EXPECT_FALSE(m_window->IsBeingDeleted());
    EXPECT_EQ(Box(frmConfig::ID_TEXT_WIDTH)->GetValue(), "999");
    EXPECT_EQ(m_window->Model().GetTextWidth(), "250");
}

TEST_F(SettingsWindow, ViewCountResetActsAtOnceOnYesOnly)
{
    const wxString paths[] = {"/v/a.avi", "/v/b.avi"};
    for (const wxString& p : paths)
    {
        ASSERT_EQ(InsertMovie(p, "0123456789abcdef0123456789abcdef"), 0);
        m_db->ViewCountUp(p);
        m_db->ViewCountUp(p);
        m_db->UpdateViewDate(p, "2020-01-01 10:00:00");
    }
    auto counts = [&] {
        wxString out;
        for (const wxString& p : paths)
        {
            MovieRec r;
            EXPECT_TRUE(m_db->GetMovieByPath(p, r, true));
            out += r.VIEW_COUNT + "/" + r.VIEW_DATE + ";";
        }
        return out;
    };
    Open();
    Answer({wxNO});
    Press(m_window.get(), frmConfig::ID_VIEW_COUNT_RESET);
    std::vector<ShownBox> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "View counter will be reset. OK?");
    EXPECT_EQ(boxes[0].caption, "Message");
    EXPECT_EQ(boxes[0].style & (wxYES_NO | wxICON_EXCLAMATION), wxYES_NO | wxICON_EXCLAMATION);
    EXPECT_EQ(counts(), "2/2020-01-01 10:00:00;2/2020-01-01 10:00:00;");

    Press(m_window.get(), frmConfig::ID_VIEW_COUNT_RESET); // answered Yes
    EXPECT_EQ(counts(), "0/;0/;");
    Press(m_window.get(), wxID_CANCEL);
    EXPECT_EQ(counts(), "0/;0/;");
}

TEST_F(SettingsWindow, InitializeSettingErasesTheStoreAndLeavesTheCatalogue)
{
    // A changed setting of every kind, and a key of the main window.
    Store("Player1Path", "/opt/p1");
    Store("Player2Ext", "mkv");
    Store("MovieExtFilter", "avi");
    Store("Viewer4Path", "/opt/v4");
    Store("ImageExtFilter", "png");
    Store("SettingInfoDir", testsupport::MakeTempFolder("info"));
    Store("ThumbWidth", "120");
    Store("TextWidth", "400");
    Store("ManageImage", "1");
    Store("UseViewCounter", "0");
    m_config->Write("/MainWindow/Width", 700L);
    Open();
    m_window->WriteConfig(m_config.get());
    ASSERT_TRUE(m_config->Flush());
    const wxString file = wxFileConfig::GetLocalFileName("Reelshelf");
    ASSERT_TRUE(wxFileName::FileExists(file)) << file;
    ASSERT_EQ(InsertMovie("/v/a.avi", "0123456789abcdef0123456789abcdef"), 0);
    ASSERT_EQ(InsertMovie("/v/b.avi", "0123456789abcdef0123456789abcdee"), 0);
    const std::string catalogueBefore = testsupport::ReadFile(m_dbPath);

    Answer({wxNO});
    EXPECT_FALSE(frmConfig::InitializeSetting(m_config.get(), m_window.get()));
    EXPECT_TRUE(wxFileName::FileExists(file));
    EXPECT_EQ(m_config->Read("/config/Player1Path", wxString()), "/opt/p1");

    EXPECT_TRUE(frmConfig::InitializeSetting(m_config.get(), m_window.get()));
    const std::vector<ShownBox> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    for (const ShownBox& box : boxes)
    {
        EXPECT_EQ(box.message, "Initialize and quit OK?");
        EXPECT_EQ(box.caption, "Message");
        EXPECT_EQ(box.style & (wxYES_NO | wxICON_EXCLAMATION), wxYES_NO | wxICON_EXCLAMATION);
    }
    // The program ends here without writing anything back.
    EXPECT_FALSE(wxFileName::FileExists(file));
    m_window.reset();
    m_config.reset();
    EXPECT_FALSE(wxFileName::FileExists(file));

    // The next start: every setting at its default, the catalogue as it was.
    m_config = std::make_unique<wxFileConfig>("Reelshelf", "Quillbrook");
    EXPECT_FALSE(m_config->Exists("/MainWindow"));
    Open();
    SettingsModel defaults(wxGetDisplaySize().GetWidth());
    const SettingsModel& model = m_window->Model();
    for (int n = 1; n <= 4; ++n)
    {
        EXPECT_EQ(model.GetPlayerPath(n), defaults.GetPlayerPath(n)) << n;
        EXPECT_EQ(model.GetViewerPath(n), defaults.GetViewerPath(n)) << n;
        EXPECT_EQ(model.GetPlayerExt(n), defaults.GetPlayerExt(n)) << n;
        EXPECT_EQ(model.GetViewerExt(n), defaults.GetViewerExt(n)) << n;
    }
    EXPECT_EQ(model.GetMovieExtFilter(), defaults.GetMovieExtFilter());
    EXPECT_EQ(model.GetImageExtFilter(), defaults.GetImageExtFilter());
    EXPECT_EQ(model.GetSettingInfoDir(), m_dataFolder);
    EXPECT_EQ(model.GetThumbWidth(), "80");
    EXPECT_EQ(model.GetThumbHeight(), "60");
    EXPECT_EQ(model.GetThumbNum(), defaults.GetDefaultThumbNum());
    EXPECT_EQ(model.GetTextWidth(), "250");
    EXPECT_FALSE(model.GetManageImage());
    EXPECT_TRUE(model.GetUseViewCounter());
    EXPECT_EQ(Box(frmConfig::ID_PLAYER1_PATH)->GetValue(), "smplayer");
    EXPECT_EQ(Box(frmConfig::ID_PLAYER2_EXT)->GetValue(), "");
    EXPECT_TRUE(Check(frmConfig::ID_USE_VIEW_COUNTER)->GetValue());

    EXPECT_EQ(testsupport::ReadFile(m_dbPath), catalogueBefore);
    EXPECT_EQ(CountRows("/v/", false), 2);
}

TEST_F(SettingsWindow, FolderWatchingSwitchAndIntervalGoToTheModelAndAreAnnounced)
{
    Open();
    auto* watch = Check(frmConfig::ID_WATCH_FOLDERS);
    auto* minutes = wxDynamicCast(m_window->FindWindow(frmConfig::ID_WATCH_UPDATE_MINUTES), wxSpinCtrl);
    ASSERT_NE(watch, nullptr);
    ASSERT_NE(minutes, nullptr);
    EXPECT_TRUE(watch->GetValue());
    EXPECT_EQ(minutes->GetValue(), 30);

    int applied = 0;
    m_window->SetAppliedCallback([&] { ++applied; });
    watch->SetValue(false);
    minutes->SetValue(5);
    Press(m_window.get(), wxID_OK);
    EXPECT_EQ(applied, 1);
    EXPECT_FALSE(m_window->Model().GetWatchFolders());
    EXPECT_EQ(m_window->Model().GetWatchUpdateMinutes(), 5);

    // Cancel puts the model back into the boxes, and tells nobody.
    watch->SetValue(true);
    minutes->SetValue(99);
    Press(m_window.get(), wxID_CANCEL);
    EXPECT_EQ(applied, 1);
    EXPECT_FALSE(watch->GetValue());
    EXPECT_EQ(minutes->GetValue(), 5);
}

namespace
{
wxRadioButton* Radio(wxWindow* window, int id)
{
    return wxDynamicCast(window->FindWindow(id), wxRadioButton);
}

void Pick(wxWindow* window, int id)
{
    wxRadioButton* radio = Radio(window, id);
    ASSERT_NE(radio, nullptr) << id;
    radio->SetValue(true);
    wxCommandEvent e(wxEVT_RADIOBUTTON, id);
    e.SetEventObject(radio);
    radio->GetEventHandler()->ProcessEvent(e);
}

const int kServerBoxes[] = {frmConfig::ID_SERVER_HOST, frmConfig::ID_SERVER_PORT, frmConfig::ID_SERVER_DATABASE,
                            frmConfig::ID_SERVER_USER};
}

TEST_F(SettingsWindow, CatalogueChoiceShowsTheStoreAndServerBoxesFollowIt)
{
    Open();
    EXPECT_TRUE(Radio(m_window.get(), frmConfig::ID_CATALOGUE_LOCAL)->GetValue());
    for (int id : kServerBoxes)
        EXPECT_FALSE(Box(id)->IsEnabled()) << id;
    Pick(m_window.get(), frmConfig::ID_CATALOGUE_SERVER);
    for (int id : kServerBoxes)
        EXPECT_TRUE(Box(id)->IsEnabled()) << id;

    Store("CatalogueOnServer", "1");
    Store("CatalogueServerHost", "nas");
    Store("CatalogueServerDatabase", wxString::FromUTF8("Filmothèque"));
    Store("CatalogueServerUser", "anna@home");
    Open();
    EXPECT_TRUE(Radio(m_window.get(), frmConfig::ID_CATALOGUE_SERVER)->GetValue());
    EXPECT_EQ(Box(frmConfig::ID_SERVER_HOST)->GetValue(), "nas");
    EXPECT_EQ(Box(frmConfig::ID_SERVER_PORT)->GetValue(), "");
    EXPECT_EQ(Box(frmConfig::ID_SERVER_DATABASE)->GetValue(), wxString::FromUTF8("Filmothèque"));
    EXPECT_EQ(Box(frmConfig::ID_SERVER_USER)->GetValue(), "anna@home");
    for (int id : kServerBoxes)
        EXPECT_TRUE(Box(id)->IsEnabled()) << id;
}

TEST_F(SettingsWindow, CatalogueBoxesThatCannotBeTakenApplyNothing)
{
    struct Case
    {
        const char* host;
        const char* port;
        const char* message; // its start
    };
    const Case cases[] = {
        {"nas", "54x", "The port must be a number from 1 to 65535"},
        {"nas", "70000", "The port must be a number from 1 to 65535"},
        {"postgresql://[::1/films", "", "The address postgresql://[::1/films cannot be read"},
        {"postgresql://nas/films?nosuchoption=1", "", "The address postgresql://nas/films?nosuchoption=1 cannot"},
    };
    for (const Case& c : cases)
    {
        Open();
        int changes = 0;
        m_window->SetCatalogueChangeHandler([&] { return ++changes > 0; });
        m_window->Show();
        Type(frmConfig::ID_TEXT_WIDTH, "300");
        Pick(m_window.get(), frmConfig::ID_CATALOGUE_SERVER);
        Type(frmConfig::ID_SERVER_HOST, c.host);
        Type(frmConfig::ID_SERVER_PORT, c.port);
        Press(m_window.get(), wxID_OK);
        const std::vector<ShownBox> boxes = TakeBoxes();
        ASSERT_EQ(boxes.size(), 1u) << c.host << " " << c.port;
        EXPECT_TRUE(boxes[0].message.StartsWith(c.message)) << boxes[0].message;
        EXPECT_TRUE(m_window->IsShown()) << "OK left the window with what it could not take";
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(m_window->Model().GetCatalogueStore(), SettingsModel::CatalogueStore::ThisComputer);
        EXPECT_EQ(m_window->Model().GetTextWidth(), "250") << "nothing else was applied either";
        EXPECT_EQ(Box(frmConfig::ID_SERVER_HOST)->GetValue(), c.host) << "the typing stays to be mended";
        m_window->Hide();
    }
}

TEST_F(SettingsWindow, APastedAddressFillsTheBoxesWithoutItsPassword)
{
    Open();
    int changes = 0;
    m_window->SetCatalogueChangeHandler([&] { return ++changes > 0; });
    Pick(m_window.get(), frmConfig::ID_CATALOGUE_SERVER);
    Type(frmConfig::ID_SERVER_HOST, "postgresql://anna%40home:s3cret@nas:5433/Films%202024");
    Press(m_window.get(), wxID_APPLY);
    const std::vector<ShownBox> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].message.StartsWith("The password in the address was not kept")) << boxes[0].message;
    EXPECT_EQ(Box(frmConfig::ID_SERVER_HOST)->GetValue(), "nas");
    EXPECT_EQ(Box(frmConfig::ID_SERVER_PORT)->GetValue(), "5433");
    EXPECT_EQ(Box(frmConfig::ID_SERVER_DATABASE)->GetValue(), "Films 2024");
    EXPECT_EQ(Box(frmConfig::ID_SERVER_USER)->GetValue(), "anna@home");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(m_window->Model().GetServerUri(), "postgresql://anna%40home@nas:5433/Films%202024");

    m_window->WriteConfig(m_config.get());
    m_config->Flush();
    EXPECT_EQ(testsupport::ReadFile(m_config->GetLocalFile("Reelshelf").GetFullPath()).find("s3cret"),
              std::string::npos);
}

TEST_F(SettingsWindow, OnlyAChangedCatalogueIsAskedForAndARefusalPutsTheBoxesBack)
{
    Store("CatalogueOnServer", "1");
    Store("CatalogueServerHost", "nas");
    Store("CatalogueServerDatabase", "films");
    Open();
    std::vector<wxString> asked; // the model's URI each time the window asks
    bool allow = true;
    m_window->SetCatalogueChangeHandler([&] {
        asked.push_back(m_window->Model().GetServerUri());
        return allow;
    });
    struct Step
    {
        int pick;         // the choice made, 0: none
        const char* host; // typed, null: left
        bool asks;
        bool allowed;
        const char* uri; // the model's after Apply
    };
    const Step steps[] = {
        {0, nullptr, false, true, "postgresql://nas/films"},                      // nothing changed
        {0, "nas2", true, true, "postgresql://nas2/films"},                       // another server
        {frmConfig::ID_CATALOGUE_LOCAL, nullptr, true, true, ""},                 // this computer
        {0, "nas3", false, true, ""},                                             // boxes of a server not chosen
        {frmConfig::ID_CATALOGUE_SERVER, nullptr, true, false, ""},               // refused: back to this computer
        {frmConfig::ID_CATALOGUE_SERVER, nullptr, true, true, "postgresql://nas3/films"},
    };
    for (const Step& s : steps)
    {
        asked.clear();
        allow = s.allowed;
        if (s.pick)
            Pick(m_window.get(), s.pick);
        if (s.host)
            Type(frmConfig::ID_SERVER_HOST, s.host);
        Press(m_window.get(), wxID_APPLY);
        EXPECT_TRUE(TakeBoxes().empty());
        EXPECT_EQ(asked.size(), s.asks ? 1u : 0u) << s.uri;
        EXPECT_EQ(m_window->Model().GetServerUri(), s.uri);
        const bool server = m_window->Model().GetCatalogueStore() == SettingsModel::CatalogueStore::Server;
        EXPECT_EQ(Radio(m_window.get(), frmConfig::ID_CATALOGUE_SERVER)->GetValue(), server) << s.uri;
        EXPECT_EQ(Box(frmConfig::ID_SERVER_HOST)->IsEnabled(), server) << s.uri;
    }
}
