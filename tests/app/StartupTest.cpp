#include "DataRecordParser.h"
#include "startup.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/intl.h>
#include <wx/translation.h>
#include <wx/utils.h>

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
    for (const char* lang : {"C", "POSIX", "de_DE.UTF-8", "en_US.UTF-8"})
    {
        wxSetEnv("LANG", lang);
        wxSetEnv("LC_ALL", lang);
        wxSetEnv("LC_MESSAGES", lang);
        wxTranslations::Set(nullptr);
        EXPECT_EQ(startup::LoadMessageCatalogue(testsupport::ProgramDir()), "en") << lang;
        for (const char* key : {"frmConfig", "frmAbout", "frmWatchFolders", "Help_Windows", "0ken", "My Doucment"})
            EXPECT_NE(wxGetTranslation(key), key) << lang << ": " << key;
        EXPECT_EQ(wxString::Format(wxGetTranslation("%5dken"), 12), "   12 movies");
        // Scores read as stars; an unrated movie's are all empty.
        EXPECT_EQ(DataRecordParser::ParseScore("0", true), wxString::FromUTF8("☆☆☆☆")) << lang;
        EXPECT_EQ(DataRecordParser::ParseScore("3", true), wxString::FromUTF8("★★★☆")) << lang;
    }
}
