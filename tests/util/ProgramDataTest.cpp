/*
 * Checks where the program finds its data files and translations. Both folders are worked out from
 * the program's own folder: data lying beside it serves for both, an installed program uses the
 * share folders of its prefix, and without either the program folder itself is taken. File then
 * joins a name to the folder set for the whole process.
 */
#include "ProgramData.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

namespace
{
// Resets the process-wide data folder when a test ends.
class ProgramDataTest : public ::testing::Test
{
protected:
    // The empty string means unset, the state in which File falls back to the working folder; the
    // first check of FilesComeFromTheChosenFolder needs it.
    void TearDown() override { ProgramData::SetFolder(wxString()); }
};
}

TEST_F(ProgramDataTest, BuildFolderOrInstalledShareFolders)
{
    // A build: the data lies beside the executable.
    const wxString build = testsupport::MakeTempFolder("build") + "/program/";
    testsupport::WriteFile(build + "nodata.db", "x");
    // An install: <prefix>/lib/reelshelf holds the program, <prefix>/share the rest.
    const wxString prefix = testsupport::MakeTempFolder("prefix");
    testsupport::WriteFile(prefix + "/share/reelshelf/nodata.db", "x");
    testsupport::WriteFile(prefix + "/lib/reelshelf/Reelshelf", "x");
    // Neither: the program folder, as before.
    const wxString bare = testsupport::MakeTempFolder("bare") + "/";

    // The build and the install are given with and without a separator at the end, and the answers
    // end in one either way.
    struct Case
    {
        wxString program;
        wxString data;
        wxString locale;
    } cases[] = {
        {build, build, build},
        {build.Left(build.length() - 1), build, build},
        {prefix + "/lib/reelshelf/", prefix + "/share/reelshelf/", prefix + "/share/locale/"},
        {prefix + "/lib/reelshelf", prefix + "/share/reelshelf/", prefix + "/share/locale/"},
        {bare, bare, bare},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ProgramData::FolderFor(c.program).ToStdString(), c.data.ToStdString());
        EXPECT_EQ(ProgramData::LocaleFolderFor(c.program).ToStdString(), c.locale.ToStdString());
    }
}

TEST_F(ProgramDataTest, FilesComeFromTheChosenFolder)
{
    EXPECT_EQ(ProgramData::File("manual.html"), wxFileName::GetCwd() + "/manual.html")
        << "unset: the working folder (the program folder)";
    ProgramData::SetFolder("/usr/share/reelshelf/");
    EXPECT_EQ(ProgramData::File("error.jpg"), "/usr/share/reelshelf/error.jpg");
}
