/*
 * Checks that making a folder private creates it when it is missing, takes the rights of group and
 * others away when it is ours, and leaves another user's folder as it is. A table gives each
 * folder a starting mode and compares the mode afterwards.
 */
#include "DataFolder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Returns the permission bits together with set-id and sticky bits, or -1 when stat fails, which
// matches no expected mode.
int Mode(const wxString& path)
{
    struct stat st;
    return stat(path.fn_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}
}

TEST(DataFolderPrivate, MadeOrClosedToOthersButNeverTakenFromItsOwner)
{
    const wxString root = testsupport::MakeTempFolder("private");
    struct Case
    {
        const char* what;
        const char* folder;
        int before; // -1: missing
        bool othersOwn;
        int after;
    } cases[] = {
        {"missing, with a missing parent", "a/new", -1, false, 0700},
        {"ours, open to all", "open", 0755, false, 0700},
        {"ours, read-only for us too", "readonly", 0555, false, 0500},
        {"ours, set-group-id kept", "shared", 02775, false, 02700},
        {"someone else's", "theirs", 0755, true, 0755},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const wxString folder = root + "/" + c.folder;
        if (c.before >= 0)
        {
            wxFileName::Mkdir(folder, 0777, wxPATH_MKDIR_FULL);
            // Sets the exact mode, because the umask cuts bits from the one given to Mkdir: with
            // umask 022, 0777 becomes 0755.
            ASSERT_EQ(chmod(folder.fn_str(), c.before), 0);
            if (c.othersOwn && (geteuid() != 0 || chown(folder.fn_str(), 65534, 65534) != 0))
                continue; // only root can give a folder away
        }
        // Also true for someone else's folder: leaving that one alone counts as success.
        EXPECT_TRUE(DataFolder::MakePrivate(folder));
        EXPECT_EQ(Mode(folder), c.after) << std::oct << Mode(folder);
    }
    // The umask can be read only by setting it, so the old one is put back at once.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(Mode(root + "/a"), static_cast<int>(0777 & ~mask)) << "a parent is made as any folder";
    testsupport::WriteFile(root + "/file", "x");
    EXPECT_FALSE(DataFolder::MakePrivate(root + "/file"));
    EXPECT_FALSE(DataFolder::MakePrivate(root + "/file/below"));
    testsupport::RemoveTree(root);
}
