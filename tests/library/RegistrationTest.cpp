// Registering watch folders: the one road the main window, the watch-folder
// window and the command line share.
#include "DbAccessor.h"
#include "FilePath.h"
#include "Registration.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include <memory>

namespace
{
class Registration : public testing::Test
{
protected:
    void SetUp() override
    {
        root = testsupport::MakeTempFolder("reg") + "/";
        for (const char* dir : {"v/a/deep", "v/b", "w"})
            wxFileName::Mkdir(root + dir, 0777, wxPATH_MKDIR_FULL);
        wxCopyFile(testsupport::ProgramDir() + "/nodata.db", root + "cat.db");
        db = std::make_unique<DbAccessor>(root + "cat.db");
    }
    void TearDown() override
    {
        db.reset();
        testsupport::RemoveTree(root);
    }
    std::vector<wxString> Stored()
    {
        WatchList rows;
        db->SelectFromWatch(rows);
        std::vector<wxString> dirs;
        for (const WatchRec& r : rows)
            dirs.push_back(r.DIR.Mid(root.length()) + " " + r.AUTO + r.WATCH + r.SUB);
        std::sort(dirs.begin(), dirs.end());
        return dirs;
    }

    wxString root;
    std::unique_ptr<DbAccessor> db;
};

TEST_F(Registration, OneFolderIsStoredOnceHoweverItIsSpelled)
{
    using registration::Outcome;
    registration::Flags window;
    window.autoUpdate = window.watch = true;
    struct Case
    {
        wxString typed;
        Outcome outcome;
    };
    const std::vector<Case> cases = {
        {root + "v", Outcome::Added},
        {root + "v/", Outcome::Known},
        {root + "v/./", Outcome::Known},
        {root + "w/../v", Outcome::Known},
        {root + "v/a", Outcome::Added}, // inside a watch folder: a folder of its own
        {root + "missing", Outcome::Missing},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        const registration::Result r = registration::AddFolder(*db, registration::NormalFolder(c.typed), window);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.added.size(), c.outcome == Outcome::Added ? 1u : 0u);
        EXPECT_EQ(registration::Message(r).empty(), c.outcome == Outcome::Added);
    }
    EXPECT_EQ(Stored(), (std::vector<wxString>{"v/ 110", "v/a/ 110"}));
    EXPECT_EQ(registration::Message(registration::AddFolder(*db, root + "missing/", {})),
              wxString::Format(_("Don't exist directory (%s)"), root + "missing/"));
    EXPECT_EQ(registration::Message(registration::AddFolder(*db, root + "v/", {})),
              wxString::Format(_("Folder is already exist in DB(%s)"), root + "v/"));
}

TEST_F(Registration, TreeAddsEveryFolderNotYetKnownAndStopsWhenAsked)
{
    using registration::Outcome;
    ASSERT_EQ(registration::AddFolder(*db, root + "v/a/", {}).outcome, Outcome::Added);

    // Stopped at once: nothing is stored.
    registration::Result r = registration::AddTree(*db, root + "v/", {}, [] { return false; });
    EXPECT_EQ(r.outcome, Outcome::Stopped);
    EXPECT_EQ(Stored(), (std::vector<wxString>{"v/a/ 000"}));

    std::vector<wxString> told;
    r = registration::AddTree(*db, root + "v", {}, {}, [&](const wxString& folder, size_t done, size_t total) {
        told.push_back(wxString::Format("%s %zu/%zu", folder.Mid(root.length()), done, total));
    });
    EXPECT_EQ(r.outcome, Outcome::Added);
    EXPECT_EQ(r.added.size(), 3u);
    EXPECT_EQ(Stored(), (std::vector<wxString>{"v/ 000", "v/a/ 000", "v/a/deep/ 000", "v/b/ 000"}));
    EXPECT_EQ(told.size(), 4u);
    EXPECT_EQ(told.front(), "v/ 1/4");

    // Again: every folder is known.
    r = registration::AddTree(*db, root + "v/", {});
    EXPECT_EQ(r.outcome, Outcome::Known);
    EXPECT_TRUE(r.added.empty());
    EXPECT_EQ(registration::AddTree(*db, root + "missing/", {}).outcome, Outcome::Missing);
}

TEST_F(Registration, MediaAreCountedAsTheScanWouldTakeThem)
{
    for (const char* name : {"a.avi", "b.mkv", "c.jpg", "notes.txt", "b/inside.avi"})
        ASSERT_TRUE(testsupport::WriteFile(root + "v/" + name, "x"));
    const auto type = [](const wxString& path) {
        const wxString ext = wxFileName(path).GetExt();
        return ext == "avi" || ext == "mkv" ? 1 : ext == "jpg" ? 2 : 0;
    };
    EXPECT_EQ(registration::CountMedia(root + "v/", type, false), 2);
    EXPECT_EQ(registration::CountMedia(root + "v/", type, true), 3);
    EXPECT_EQ(registration::CountMedia(root + "w/", type, true), 0);
}
}
