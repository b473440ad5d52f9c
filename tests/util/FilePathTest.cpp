#include "FilePath.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <unistd.h>

#include <utility>
#include <vector>

TEST(FilePath, AddPathSeparatorAndAddSep)
{
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"/movies", "/movies/"},
        {"/movies/", "/movies/"},
        {"", "/"},
        {"relative/dir", "relative/dir/"},
        {"/a b/ü", "/a b/ü/"},
    };
    for (const Case& c : cases)
    {
        const wxString in = wxString::FromUTF8(c.in);
        EXPECT_EQ(FilePath::AddPathSeparator(in), wxString::FromUTF8(c.out)) << c.in;
    }
}

TEST(FilePath, CombineKeepsNameAsGiven)
{
    EXPECT_EQ(FilePath::Combine("/m", "a.avi"), "/m/a.avi");
    EXPECT_EQ(FilePath::Combine("/m/", "a.avi"), "/m/a.avi");
    EXPECT_EQ(FilePath::Combine("/m", "/a.avi"), "/m//a.avi");
}

TEST(FilePath, GetFolderTreeDepthFirstWithoutHidden)
{
    const wxString root = testsupport::MakeTempFolder("tree");
    for (const char* d : {"x/y", "z", ".h/inner"})
        wxFileName::Mkdir(root + "/" + d, 0777, wxPATH_MKDIR_FULL);

    wxArrayString list;
    FilePath::GetFolderTree(root + "/", list);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], root + "/");
    // The order of siblings is the file system's; parents always precede children.
    const int x = list.Index(root + "/x/");
    const int y = list.Index(root + "/x/y/");
    const int z = list.Index(root + "/z/");
    ASSERT_NE(x, wxNOT_FOUND);
    ASSERT_NE(y, wxNOT_FOUND);
    ASSERT_NE(z, wxNOT_FOUND);
    EXPECT_EQ(y, x + 1);
    EXPECT_EQ(list.Index(root + "/.h/"), wxNOT_FOUND);

    wxArrayString none;
    FilePath::GetFolderTree(root + "/missing/", none);
    EXPECT_TRUE(none.empty());
}

TEST(FilePath, GetFolderTreeListsEachRealFolderOnce)
{
    // Links back to a parent made the walk list bogus folders, and with two of
    // them it never ended. Every real folder is listed once, by its real path
    // when it lies inside the tree; a folder outside is listed by its link.
    // Paths below a base holding "tree" (the root listed: a/c and b) and
    // "outside" (with y).
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> links; // link -> target
        std::vector<const char*> extra;                          // listed besides the tree's own folders
    } cases[] = {
        {"a link to the root", {{"tree/a/up", "tree"}}, {}},
        {"two links to parents", {{"tree/a/up", "tree"}, {"tree/a/c/back", "tree/a"}}, {}},
        {"two links to one folder", {{"tree/a/tob", "tree/b"}, {"tree/a/c/tob", "tree/b"}}, {}},
        {"a loop through a folder outside", {{"tree/a/out", "outside"}, {"outside/back", "tree"}},
         {"tree/a/out/", "tree/a/out/y/"}},
        {"a link to itself", {{"tree/a/self", "tree/a/self"}}, {}},
    };
    for (const Case& c : cases)
    {
        const wxString base = testsupport::MakeTempFolder("loops");
        for (const char* d : {"tree/a/c", "tree/b", "outside/y"})
            wxFileName::Mkdir(base + "/" + d, 0777, wxPATH_MKDIR_FULL);
        for (const auto& [link, target] : c.links)
            ASSERT_EQ(symlink((base + "/" + target).fn_str(), (base + "/" + link).fn_str()), 0) << link;

        wxArrayString list;
        EXPECT_TRUE(FilePath::GetFolderTree(base + "/tree/", list)) << c.name;
        ASSERT_FALSE(list.empty()) << c.name;
        EXPECT_EQ(list[0], base + "/tree/") << c.name;
        wxArrayString want;
        for (const char* e : {"tree/", "tree/a/", "tree/a/c/", "tree/b/"})
            want.Add(base + "/" + e);
        for (const char* e : c.extra)
            want.Add(base + "/" + e);
        want.Sort();
        list.Sort();
        EXPECT_EQ(wxJoin(list, '\n'), wxJoin(want, '\n')) << c.name;
    }
}

TEST(FilePath, GetFolderTreeStopsWhenAsked)
{
    const wxString root = testsupport::MakeTempFolder("stop");
    for (const char* d : {"a/b/c", "d", "e"})
        wxFileName::Mkdir(root + "/" + d, 0777, wxPATH_MKDIR_FULL);

    int asked = 0;
    wxArrayString list;
    EXPECT_FALSE(FilePath::GetFolderTree(root + "/", list, [&] { return ++asked < 3; }));
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(list.size(), 3u); // asked after each folder listed

    wxArrayString all;
    EXPECT_TRUE(FilePath::GetFolderTree(root + "/", all, [] { return true; }));
    EXPECT_EQ(all.size(), 6u);
}

TEST(FilePath, SameDirAndSubDir)
{
    const wxString cwd = wxFileName::GetCwd();
    struct Case
    {
        const char* a;
        const char* b;
        bool same;
    } same[] = {
        {"/Movies", "/Movies/", true},
        {"/Movies", "/movies/", false}, // Linux file names are case-sensitive
        {"/a/b/../c", "/a/c", true},
        {"/a/./c/", "/a/c", true},
    };
    for (const auto& c : same)
        EXPECT_EQ(FilePath::IsSameDir(c.a, c.b), c.same) << c.a << " ~ " << c.b;
    EXPECT_TRUE(FilePath::IsSameDir(".", cwd));

    struct SubCase
    {
        const char* parent;
        const char* child;
        bool sub;
    } subs[] = {
        {"/a", "/a/b/c", true}, {"/a", "/ab", false},  {"/a/b", "/a", false},
        {"/a", "/a", true},     {"/a", "/a/", false},  {"/a/", "/a/b/", true},
        {"/A", "/a/b", false},
        // The root folder holds every absolute path but not itself.
        {"/", "/a/", true},     {"/", "/a/b/c", true}, {"", "/a", true},
        {"/", "/", false},      {"/", "//", false},    {"/a", "/", false},
    };
    for (const auto& c : subs)
        EXPECT_EQ(FilePath::IsSubDir(c.parent, c.child), c.sub) << c.parent << " > " << c.child;
}
