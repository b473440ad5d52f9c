/*
 * Checks how a file's id is made and how thumbnails are stored under it. The id is sixteen single
 * bytes of the file, taken at evenly spread offsets and written as 32 lower-case hex digits, so it
 * follows the content and not the name or folder. The id tests build files with known bytes, work
 * out the offsets themselves and compare. The store turns a root folder, a style and an id into
 * paths, makes the style folder and deletes the thumbnails of one id.
 */
#include "CreateID128.h"
#include "MediaTestUtil.h"
#include "TestSupport.h"
#include "ThumbStore.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <vector>

namespace
{
// Bytes that differ from their neighbours, so a read one off shows.
std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    // Neighbours differ by 7 or 8 modulo 256. The i / 251 term also shifts each repeat of the
    // 256-byte cycle: index 0 holds 0, index 256 holds 1.
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + i / 251) % 256);
    return s;
}

wxString HexAt(const std::string& content, const std::vector<size_t>& offsets)
{
    wxString id;
    // at() throws for an offset past the end. The unsigned cast keeps bytes from 0x80 up from
    // being widened as negative numbers, which would print more than two digits.
    for (size_t o : offsets)
        id += wxString::Format("%02x", static_cast<unsigned char>(content.at(o)));
    return id;
}

std::vector<size_t> Offsets(std::uint64_t step32)
{
    std::vector<size_t> v;
    // Equals starting at half a step and then, sixteen times, skipping one step and reading one
    // byte; the bytes read add the final i. For 1024 bytes the step is 60, which gives 30 + 60 =
    // 90, then 30 + 120 + 1 = 151.
    for (size_t i = 0; i < 16; ++i)
        v.push_back(step32 / 2 + (i + 1) * step32 + i);
    return v;
}
}

TEST(CreateID128, SamplesTheListedOffsets)
{
    struct Case
    {
        size_t size;
        std::vector<size_t> firstOffsets;
        size_t lastOffset;
    };
    const Case cases[] = {
        {1024, {90, 151, 212}, 1005},
        {1000000, {88234, 147058, 205882}, 88234 + 15 * 58824},
    };
    const wxString dir = testsupport::MakeTempFolder();
    for (const Case& c : cases)
    {
        // The helper is first held against the listed numbers, so a slip in its formula shows
        // before any id is compared.
        const std::vector<size_t> offsets = Offsets(c.size / 17);
        for (size_t i = 0; i < c.firstOffsets.size(); ++i)
            ASSERT_EQ(offsets[i], c.firstOffsets[i]);
        ASSERT_EQ(offsets.back(), c.lastOffset);

        const std::string content = Pattern(c.size);
        const wxString path = wxString::Format("%s/f%zu.bin", dir, c.size);
        ASSERT_TRUE(testsupport::WriteFile(path, content));
        unsigned char bytes[16] = {};
        std::uint64_t size = 0;
        const wxString id = CreateID128::CreateID(path, bytes, 16, size);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(id, HexAt(content, offsets));
        EXPECT_EQ(id.length(), 32u);
        EXPECT_EQ(id, id.Lower());
        EXPECT_EQ(bytes[0], static_cast<unsigned char>(content[offsets[0]]));
        EXPECT_EQ(CreateID128::CreateID(path), id);
    }
}

TEST(CreateID128, SameContentSameIdAnywhere)
{
    const std::string content = Pattern(5000);
    const wxString a = testsupport::MakeTempFolder() + "/movie.avi";
    const wxString b = testsupport::MakeTempFolder() + "/other name.mkv";
    ASSERT_TRUE(testsupport::WriteFile(a, content));
    ASSERT_TRUE(testsupport::WriteFile(b, content));
    EXPECT_EQ(CreateID128::CreateID(a), CreateID128::CreateID(b));
    std::string changed = content;
    // The eighth sample, at 147 + 8 * 294 + 7 = 2506. A change between two samples would leave the
    // id as it was.
    changed[Offsets(5000 / 17)[7]] ^= 0x55;
    ASSERT_TRUE(testsupport::WriteFile(b, changed));
    EXPECT_NE(CreateID128::CreateID(a), CreateID128::CreateID(b));
}

TEST(CreateID128, MissingOrTooShort)
{
    const wxString dir = testsupport::MakeTempFolder();
    unsigned char bytes[16];
    struct Case
    {
        size_t size;
        bool hasId;
    };
    // 16 bytes: step 0. 510 bytes: the last offset lies past the end.
    const Case cases[] = {{0, false}, {16, false}, {510, false}, {511, true}};
    // With 510 and 511 bytes the step is 30 and the last offset 15 + 480 + 15 = 510, an index that
    // only the longer file has.
    for (const Case& c : cases)
    {
        const wxString path = wxString::Format("%s/s%zu", dir, c.size);
        ASSERT_TRUE(testsupport::WriteFile(path, Pattern(c.size)));
        std::uint64_t size = 99;
        EXPECT_EQ(CreateID128::CreateID(path, bytes, 16, size).empty(), !c.hasId) << c.size;
        // The size is set even when the file is too short to get an id.
        EXPECT_EQ(size, c.size);
    }
    std::uint64_t size = 99;
    EXPECT_TRUE(CreateID128::CreateID(dir + "/absent", bytes, 16, size).empty());
    EXPECT_EQ(size, 99u); // nothing written
}

TEST(CreateID128, HugeFileSeeksWithTheLow32BitsOfTheStep)
{
    const wxString path = testsupport::MakeTempFolder() + "/huge.mkv";
    const std::uint64_t size = 100ULL * 1024 * 1024 * 1024; // sparse
    ASSERT_TRUE(mediatest::MakeSparseFile(path, size));
    const std::uint64_t step = size / 17;
    ASSERT_GT(step, 0xFFFFFFFFULL);
    // The step is 6316128376, too large for 32 bits; its low 32 bits are 2021161080, and the
    // samples follow that smaller step. Seeking with the full step would give files of this size
    // other ids.
    const std::uint64_t s = step & 0xFFFFFFFFULL;
    wxString expected;
    for (int i = 0; i < 16; ++i)
    {
        const unsigned char v = static_cast<unsigned char>(0xA0 + i);
        // The rest of the sparse file reads as zeros, so a read at a wrong place shows up as 00
        // among a0 to af.
        ASSERT_TRUE(mediatest::PokeByte(path, s / 2 + (i + 1) * s + i, v));
        expected += wxString::Format("%02x", v);
    }
    std::uint64_t got = 0;
    unsigned char bytes[16];
    EXPECT_EQ(CreateID128::CreateID(path, bytes, 16, got), expected);
    EXPECT_EQ(got, size);
}

TEST(ThumbStore, NamesAndLayout)
{
    // The first three values make up the folder name; the fourth appears in no path.
    const ThumbStyle style{160, 120, 6, 250};
    EXPECT_EQ(ThumbStore::StyleFolderName(style), "160x120x6");
    EXPECT_EQ(ThumbStore::StyleFolder("/data/thum", style), "/data/thum/160x120x6/");
    EXPECT_EQ(ThumbStore::StyleFolder("/data/thum/", style), "/data/thum/160x120x6/");
    EXPECT_EQ(ThumbStore::ThumbFileName("3f09c2", 1), "3f09c2_01.jpg");
    // Two digits are the minimum, not a limit.
    EXPECT_EQ(ThumbStore::ThumbFileName("3f09c2", 100), "3f09c2_100.jpg");
    EXPECT_EQ(ThumbStore::ThumbPath("/data/thum", style, "ab", 3), "/data/thum/160x120x6/ab_03.jpg");
    EXPECT_EQ(ThumbStore::LastThumbPath("/data/thum", style, "ab"), "/data/thum/160x120x6/ab_06.jpg");
    EXPECT_EQ(ThumbStore::ThumbPathInFolder("/data/thum/160x120x6", "ab", 2), "/data/thum/160x120x6/ab_02.jpg");
}

TEST(ThumbStore, StyleFolderIsMadeWithoutParents)
{
    const wxString root = testsupport::MakeTempFolder("thum");
    const ThumbStyle style{80, 60, 5, 250};
    EXPECT_TRUE(ThumbStore::CreateStyleFolder(root, style));
    EXPECT_TRUE(wxDirExists(root + "/80x60x5"));
    EXPECT_TRUE(ThumbStore::CreateStyleFolder(root, style)); // already there
    // Only the last folder is made: a missing root makes the call fail and stays missing.
    EXPECT_FALSE(ThumbStore::CreateStyleFolder(root + "/missing/thum", style));
    EXPECT_FALSE(wxDirExists(root + "/missing"));
}

TEST(ThumbStore, DeleteThumbRemovesOnlyItsIdsFiles)
{
    const wxString root = testsupport::MakeTempFolder("thum");
    const ThumbStyle six{80, 60, 6, 250};
    const ThumbStyle eight{80, 60, 8, 250};
    const wxString id = "3f0912aabbccddeeff00112233445566";
    // Shares its first three characters with id, so matching on too short a prefix would delete
    // these files as well.
    const wxString other = "3f0a12aabbccddeeff00112233445566";
    const wxString folder6 = ThumbStore::StyleFolder(root, six);
    for (int n = 1; n <= 6; ++n)
    {
        testsupport::WriteFile(ThumbStore::ThumbPath(root, six, id, n), "jpg");
        testsupport::WriteFile(ThumbStore::ThumbPath(root, six, other, n), "jpg");
        testsupport::WriteFile(ThumbStore::ThumbPath(root, eight, id, n), "jpg");
    }
    // Two names that begin like thumbnails but must stay: one has a further extension, the other
    // is a folder.
    testsupport::WriteFile(folder6 + id + "_01.jpg.txt", "not a thumbnail");
    wxFileName::Mkdir(folder6 + id + "_dir.jpg", 0777);

    EXPECT_EQ(ThumbStore::DeleteThumb(root, six, id), 6);
    for (int n = 1; n <= 6; ++n)
    {
        EXPECT_FALSE(wxFileExists(ThumbStore::ThumbPath(root, six, id, n)));
        EXPECT_TRUE(wxFileExists(ThumbStore::ThumbPath(root, six, other, n)));
        EXPECT_TRUE(wxFileExists(ThumbStore::ThumbPath(root, eight, id, n))); // other style untouched
    }
    EXPECT_TRUE(wxFileExists(folder6 + id + "_01.jpg.txt"));
    EXPECT_TRUE(wxDirExists(folder6 + id + "_dir.jpg"));

    EXPECT_EQ(ThumbStore::DeleteThumb(root, six, ""), 0);
    // As a file pattern '*' would match every id, so it deletes nothing, and neither does an empty
    // id.
    EXPECT_EQ(ThumbStore::DeleteThumb(root, six, "*"), 0);
    EXPECT_EQ(ThumbStore::DeleteThumb(root + "/absent", six, id), 0);
    EXPECT_TRUE(wxFileExists(ThumbStore::ThumbPath(root, six, other, 1)));
}
