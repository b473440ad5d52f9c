#include "DialogFixture.h"
#include "SettingsModel.h"
#include "TestSupport.h"
#include "frmconfig.h"
#include "frmwatchfolders.h"

#include <wx/fileconf.h>
#include <wx/frame.h>

#include <memory>

namespace
{
// A control whose label says nothing ("...") carries a name and a tooltip
// that do, for assistive tools and the eye.
void ExpectNamed(wxWindow* window, int id)
{
    wxWindow* control = window->FindWindow(id);
    ASSERT_NE(control, nullptr) << id;
    EXPECT_TRUE(control->GetName().Contains(" ")) << id << ": " << control->GetName().utf8_string();
    EXPECT_EQ(control->GetToolTipText(), control->GetName()) << id;
}
}

using AccessibleNames = DialogTest;

TEST_F(AccessibleNames, BrowseButtonsOfBothWindows)
{
    auto config = std::make_unique<wxFileConfig>("Reelshelf", "Quillbrook", testsupport::MakeTempFolder("c") + "/s.conf",
                                                 wxString(), wxCONFIG_USE_LOCAL_FILE);
    {
        std::unique_ptr<frmConfig> settings(new frmConfig(nullptr));
        for (int id : {frmConfig::ID_PLAYER1_BROWSE, frmConfig::ID_PLAYER4_BROWSE, frmConfig::ID_VIEWER1_BROWSE,
                       frmConfig::ID_SETTING_INFO_DIR_BROWSE})
            ExpectNamed(settings.get(), id);
    }
    auto* parent = new wxFrame(nullptr, wxID_ANY, "parent");
    SettingsModel model;
    WatchList list;
    auto* watch = new frmWatchFolders(parent, m_db.get(), wxString(), list, config.get(), &model, 80, 60, 5);
    ExpectNamed(watch, frmWatchFolders::ID_BUTTON_PATH);
    delete parent; // and the watch-folder window with it
}
