#include "DataRecordParser.h"
#include "startup.h"
#include "SettingsModel.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/intl.h>
#include <wx/translation.h>
#include <wx/utils.h>

#include <functional>

#include <sys/stat.h>

TEST(Startup, ProgramFolderDropsBuildOutputFolder)
{
    struct Case
    {
        const char* exe;
        const char* folder;
    } cases[] = {
        {"/opt/rs/Reelshelf", "/opt/rs/"},
        {"/opt/rs/bin-debug/Reelshelf", "/opt/rs/"},
        {"/opt/bin-debug/rs/bin-debug/Reelshelf", "/opt/rs/"},
        {"/opt/bin-debugger/Reelshelf", "/opt/bin-debugger/"}, // only the whole folder name counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(startup::ProgramFolderFor(c.exe), c.folder) << c.exe;
}

TEST(Startup, MessageCatalogueLoadsUnderEveryLocale)
{
    // The locale and the catalogue go back as they were for the tests after this one.
    struct Restore
    {
        wxString values[3];
        bool had[3];
        const char* names[3] = {"LANG", "LC_ALL", "LC_MESSAGES"};
        Restore()
        {
            for (int i = 0; i < 3; ++i)
                had[i] = wxGetEnv(names[i], &values[i]);
        }
        ~Restore()
        {
            for (int i = 0; i < 3; ++i)
            {
                if (had[i])
                    wxSetEnv(names[i], values[i]);
                else
                    wxUnsetEnv(names[i]);
            }
            wxTranslations::Set(nullptr);
        }
    } restore;
    for (const char* lang : {"C", "POSIX", "de_DE.UTF-8", "en_US.UTF-8"})
    {
        wxSetEnv("LANG", lang);
        wxSetEnv("LC_ALL", lang);
        wxSetEnv("LC_MESSAGES", lang);
        wxTranslations::Set(nullptr);
        EXPECT_EQ(startup::LoadMessageCatalogue(testsupport::ProgramDir()), "en") << lang;
        for (const char* key : {"frmConfig", "frmAbout", "frmWatchFolders", "Help_Windows", "0ken", "My Doucment"})
            EXPECT_NE(wxGetTranslation(key), key) << lang << ": " << key;
        EXPECT_EQ(wxString::Format(wxGetTranslation("%5dken", "%5dken", 12), 12), "   12 movies");
        // Scores read as stars; an unrated movie's are all empty.
        EXPECT_EQ(DataRecordParser::ParseScore("0", true), wxString::FromUTF8("☆☆☆☆")) << lang;
        EXPECT_EQ(DataRecordParser::ParseScore("3", true), wxString::FromUTF8("★★★☆")) << lang;
    }
}

// An installed program whose locale files were left out (minimal images,
// localepurge) still reads as English.
TEST(Startup, MessageCatalogueNeedsNoLocaleFile)
{
    const wxString locale = testsupport::MakeTempFolder("share") + "/locale";
    wxTranslations::Set(nullptr);
    EXPECT_EQ(startup::LoadMessageCatalogue(locale), "en");
    EXPECT_EQ(wxGetTranslation("0ken"), "0 movies");
    EXPECT_EQ(wxGetTranslation("Reel Shelf"), "Reelshelf");
    wxTranslations::Set(nullptr);
}

// The first start takes the first two installed desktop players and stores
// them; a later start keeps them although a better player came meanwhile.
TEST(Startup, FirstStartStoresTheInstalledPlayers)
{
    wxString oldPath;
    wxGetEnv("PATH", &oldPath);
    const wxString bin = testsupport::MakeTempFolder("bin");
    auto install = [&](const char* name) {
        testsupport::WriteFile(bin + "/" + name, "#!/bin/sh\n");
        chmod((bin + "/" + name).fn_str(), 0755);
    };
    install("mplayer");
    install("celluloid");
    install("totem");
    wxSetEnv("PATH", bin);

    // One start of the program on a settings file, then a look at its settings.
    const auto start = [](const wxString& path, const std::function<void(SettingsModel&)>& check) {
        wxFileConfig store("Reelshelf", "Quillbrook", path, wxString(), wxCONFIG_USE_LOCAL_FILE);
        SettingsModel model;
        startup::UseInstalledPlayers(&store, model);
        model.ReadConfig(&store);
        check(model);
    };
    const wxString file = testsupport::MakeTempFolder("cfg") + "/Reelshelf.conf";
    start(file, [](SettingsModel& model) {
        EXPECT_EQ(model.GetPlayerPath(1), "celluloid");
        EXPECT_EQ(model.GetPlayerPath(2), "mplayer");
        model.SetPlayerPath(1, "/opt/x/player");
        model.ResetToDefaults();
        EXPECT_EQ(model.GetPlayerPath(1), "celluloid") << "a reset goes back to the installed players";
    });
    EXPECT_NE(testsupport::ReadFile(file).find("Player1Path=celluloid"), std::string::npos) << "stored at once";

    install("mpv");
    start(file, [](SettingsModel& model) {
        EXPECT_EQ(model.GetPlayerPath(1), "celluloid");
        EXPECT_EQ(model.GetPlayerPath(2), "mplayer");
    });

    // Nothing installed: the desktop's opener.
    testsupport::RemoveTree(bin);
    start(file + ".2", [](SettingsModel& model) {
        EXPECT_EQ(model.GetPlayerPath(1), "xdg-open");
        EXPECT_EQ(model.GetPlayerPath(2), "");
    });
    wxSetEnv("PATH", oldPath);
}
