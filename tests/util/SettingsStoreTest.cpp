/*
 * Checks where the settings lie, that a new store is created along with its folder, and that an
 * old store in the home folder is moved there once. Open does the move by itself before it hands
 * out the store. Inner blocks let a store go before its files are checked or opened again.
 */
#include "SettingsStore.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <cstdlib>

namespace
{
// Restores XDG_CONFIG_HOME (unset in every test's fresh HOME) when it ends.
struct ConfigHome
{
    explicit ConfigHome(const char* value)
    {
        if (value)
            setenv("XDG_CONFIG_HOME", value, 1);
    }
    // Removes the variable whatever it held before, so two of these must not overlap.
    ~ConfigHome() { unsetenv("XDG_CONFIG_HOME"); }
};

// Spelt out by hand, so that SettingsStore::LegacyPath can be checked against it.
wxString Legacy()
{
    return testsupport::Home() + "/.Reelshelf";
}

// Leaves neither store behind for the next test of this process.
class SettingsStoreTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        wxRemoveFile(Legacy());
        // The ConfigHome objects live inside the test bodies, so by now the variable is unset
        // again and Path names the store under the home folder. GetPath drops the file name, and
        // the whole folder goes.
        testsupport::RemoveTree(wxFileName(SettingsStore::Path()).GetPath());
    }
};
}

TEST_F(SettingsStoreTest, LivesUnderTheXdgConfigFolder)
{
    const wxString home = testsupport::Home();
    {
        ConfigHome unset(nullptr);
        EXPECT_EQ(SettingsStore::Path().ToStdString(), (home + "/.config/Reelshelf/Reelshelf.conf").ToStdString());
    }
    {
        const wxString custom = testsupport::MakeTempFolder("cfg");
        ConfigHome set(custom.utf8_str());
        EXPECT_EQ(SettingsStore::Path().ToStdString(), (custom + "/Reelshelf/Reelshelf.conf").ToStdString());
    }
    EXPECT_EQ(SettingsStore::LegacyPath(), Legacy());
    // wxStandardPaths keeps its file layout for the whole process. A layout changed to find the
    // new path and not put back would send other users of wxFileConfig to a different file.
    EXPECT_EQ(wxFileConfig::GetLocalFileName("Reelshelf"), Legacy()) << "no layout is left behind for others";
}

TEST_F(SettingsStoreTest, NewStoreIsCreatedWithItsFolder)
{
    {
        auto store = SettingsStore::Open();
        store->Write("/config/ThumbNum", "6");
    }
    ASSERT_TRUE(wxFileExists(SettingsStore::Path()));
    EXPECT_FALSE(wxFileExists(Legacy()));
    EXPECT_EQ(SettingsStore::Open()->Read("/config/ThumbNum", ""), "6");
}

TEST_F(SettingsStoreTest, LegacyStoreIsMovedOnce)
{
    testsupport::WriteFile(Legacy(), "[config]\nPlayer1Path=/opt/my player/mpv\nThumbNum=4\n");
    {
        auto store = SettingsStore::Open();
        EXPECT_EQ(store->Read("/config/Player1Path", ""), "/opt/my player/mpv");
        EXPECT_EQ(store->Read("/config/ThumbNum", ""), "4");
    }
    EXPECT_FALSE(wxFileExists(Legacy())) << "moved, not copied";
    ASSERT_TRUE(wxFileExists(SettingsStore::Path()));

    // A legacy file that shows up again (an older version ran) never
    // overwrites the store.
    testsupport::WriteFile(Legacy(), "[config]\nThumbNum=9\n");
    EXPECT_EQ(SettingsStore::Open()->Read("/config/ThumbNum", ""), "4");
    EXPECT_TRUE(wxFileExists(Legacy()));
}

TEST_F(SettingsStoreTest, LegacyStoreIsReadWhenTheMoveFails)
{
    testsupport::WriteFile(Legacy(), "[config]\nThumbNum=4\n");
    // No folder can be created under /proc, even by root, so the move is bound to fail. Open must
    // then read the old file where it lies and leave it there.
    ConfigHome blocked("/proc/reelshelf-no-such-folder");
    EXPECT_FALSE(SettingsStore::MoveLegacyStore());
    EXPECT_EQ(SettingsStore::Open()->Read("/config/ThumbNum", ""), "4");
    EXPECT_TRUE(wxFileExists(Legacy()));
}
