#include "FilePath.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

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
