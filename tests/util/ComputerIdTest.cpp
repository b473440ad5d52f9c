/*
 * Checks that a computer id is made when first asked for, stays the same for one settings file and
 * differs for another, and that a stored value of the wrong form gives way to a new id. Each test
 * keeps its settings files in a temp folder that it removes at the end.
 */
#include "ComputerId.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/fileconf.h>

namespace
{
// A settings file of its own per "home".
std::unique_ptr<wxFileConfig> Settings(const wxString& file)
{
    return std::make_unique<wxFileConfig>("Reelshelf", "Quillbrook", file, wxString(), wxCONFIG_USE_LOCAL_FILE);
}

TEST(ComputerIdTest, MadeOnFirstNeedThenKeptAndPerHome)
{
    const wxString folder = testsupport::MakeTempFolder("ids");
    wxString first;
    {
        auto settings = Settings(folder + "/a.conf");
        first = ComputerId::Get(settings.get());
        EXPECT_TRUE(ComputerId::IsWellFormed(first)) << first;
    }
    // Written at once: a program that ends without saving its settings keeps it.
    EXPECT_EQ(ComputerId::Get(Settings(folder + "/a.conf").get()), first);
    EXPECT_NE(ComputerId::Get(Settings(folder + "/b.conf").get()), first);
    testsupport::RemoveTree(folder);
}

TEST(ComputerIdTest, AnIdNotOfItsFormIsReplaced)
{
    const wxString folder = testsupport::MakeTempFolder("ids");
    // Besides the empty and the short value: capital letters, 32 characters of which the last is g
    // and so no hex digit, and 33 hex digits, one too many.
    const char* bad[] = {"", "abc", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "0123456789abcdef0123456789abcdeg",
                         "0123456789abcdef0123456789abcdef0"};
    for (const char* stored : bad)
    {
        SCOPED_TRACE(stored);
        auto settings = Settings(folder + "/c.conf");
        settings->Write(ComputerId::kKey, stored);
        const wxString id = ComputerId::Get(settings.get());
        EXPECT_TRUE(ComputerId::IsWellFormed(id)) << id;
        // The new id has to be in the settings too, or the next call would make yet another one.
        EXPECT_EQ(settings->Read(ComputerId::kKey, wxString()), id);
    }
    testsupport::RemoveTree(folder);
}
}
