// The one rule for a whole set of thumbnails, shared by the job queue and
// Thumbforge.
#include "TestSupport.h"
#include "ThumbSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// 32 hex digits, the part of the file name that ties the thumbnails of one set together.
const char* const kId = "0123456789abcdef0123456789abcdef";

std::string Jpeg()
{
    return testsupport::ReadFile(testsupport::ProgramDir() + "/error.jpg");
}
}

// A right start is not enough for IsReadableJpeg: a file that lacks just its last two bytes fails,
// and so does one of full length whose bytes are zero from 300 on. The PNG case fails as well,
// since the set holds JPEG files.
TEST(ThumbSet, ReadableJpegDecodesWhole)
{
    const std::string jpeg = Jpeg();
    ASSERT_GT(jpeg.size(), 100u);
    struct Case
    {
        const char* name;
        std::string bytes;
        bool readable;
    };
    const Case cases[] = {
        {"jpeg", jpeg, true},
        {"empty", "", false},
        {"cut in half", jpeg.substr(0, jpeg.size() / 2), false},
        {"end marker cut off", jpeg.substr(0, jpeg.size() - 2), false},
        {"header only", jpeg.substr(0, 300), false},
        {"zeros after the header", jpeg.substr(0, 300) + std::string(jpeg.size() - 300, '\0'), false},
        {"text", "REAL", false},
        {"png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, 'p'), false},
    };
    const wxString folder = testsupport::MakeTempFolder("jpeg");
    for (const Case& c : cases)
    {
        const wxString path = folder + "/" + c.name + ".jpg";
        ASSERT_TRUE(testsupport::WriteFile(path, c.bytes));
        EXPECT_EQ(IsReadableJpeg(path), c.readable) << c.name;
    }

    // What is not a regular file: never read, never waited on.
    EXPECT_FALSE(IsReadableJpeg(folder + "/missing.jpg"));
    EXPECT_FALSE(IsReadableJpeg(folder)) << "a folder";
    // Opening a pipe for reading normally blocks until somebody opens it for writing, so a check
    // that simply opened the path would hang here.
    ASSERT_EQ(::mkfifo((folder + "/pipe.jpg").fn_str(), 0600), 0);
    EXPECT_FALSE(IsReadableJpeg(folder + "/pipe.jpg")) << "a pipe nobody writes to";
    // Links are followed; this one leads to the file that the first case wrote.
    ASSERT_EQ(::symlink((folder + "/jpeg.jpg").fn_str(), (folder + "/link.jpg").fn_str()), 0);
    EXPECT_TRUE(IsReadableJpeg(folder + "/link.jpg")) << "a link to a whole picture";
}

TEST(ThumbSet, WholeOnlyWithEveryThumbnailReadable)
{
    const std::string jpeg = Jpeg();
    const wxString folder = testsupport::MakeTempFolder("style");
    // Numbers are padded to two digits and may grow longer: 3 gives _03 and 100 gives _100. A
    // separator at the end of the folder is not doubled.
    EXPECT_EQ(ThumbSetFile(folder, kId, 3), folder + "/" + kId + "_03.jpg");
    EXPECT_EQ(ThumbSetFile(folder + "/", kId, 100), folder + "/" + kId + "_100.jpg");

    // A set of six with one thumbnail spoilt, in each place and each way.
    struct Spoilt
    {
        const char* how;
        // True deletes the thumbnail, and bytes is then not used.
        bool remove;
        std::string bytes;
    };
    const Spoilt ways[] = {
        {"missing", true, ""},
        {"empty", false, ""},
        {"cut short", false, jpeg.substr(0, jpeg.size() / 2)},
        {"not a picture", false, "REAL"},
    };
    // The first, a middle and the last of six, to catch a check that starts late or stops early.
    for (long spoilt : {1L, 3L, 6L})
        for (const Spoilt& w : ways)
        {
            // Writes the full set again in each round, so that the damage of the round before is
            // gone and exactly one thumbnail is bad.
            for (long n = 1; n <= 6; ++n)
                ASSERT_TRUE(testsupport::WriteFile(ThumbSetFile(folder, kId, n), jpeg));
            if (w.remove)
                ASSERT_EQ(::unlink(ThumbSetFile(folder, kId, spoilt).fn_str()), 0);
            else
                ASSERT_TRUE(testsupport::WriteFile(ThumbSetFile(folder, kId, spoilt), w.bytes));
            EXPECT_FALSE(ThumbSetIsWhole(folder, kId, 6)) << "thumbnail " << spoilt << " " << w.how;
            // The count sets how far the check looks: with thumbnail 3 spoilt, a count of 2 covers
            // 1 and 2 and passes. With thumbnail 1 spoilt the count is 0, which needs no file.
            EXPECT_EQ(ThumbSetIsWhole(folder, kId, spoilt - 1), true) << "the thumbnails before it";
        }

    for (long n = 1; n <= 6; ++n)
        ASSERT_TRUE(testsupport::WriteFile(ThumbSetFile(folder, kId, n), jpeg));
    EXPECT_TRUE(ThumbSetIsWhole(folder, kId, 6));
    // Thumbnail 7 was not written, so six good files do not pass for a set of seven.
    EXPECT_FALSE(ThumbSetIsWhole(folder, kId, 7)) << "a larger set of the same id";
    EXPECT_FALSE(ThumbSetIsWhole(folder, "fedcba9876543210fedcba9876543210", 1)) << "another id";
    EXPECT_TRUE(ThumbSetIsWhole(folder, kId, 0)) << "nothing to make";
}

// A set the worker has just reported written is judged by its files alone.
TEST(ThumbSet, PresentWhenEveryThumbnailIsANonEmptyFile)
{
    const wxString folder = testsupport::MakeTempFolder("present");
    auto lay = [&](long count) {
        for (long n = 1; n <= count; ++n)
            ASSERT_TRUE(testsupport::WriteFile(ThumbSetFile(folder, kId, n), "x"));
    };
    lay(3);
    EXPECT_TRUE(ThumbSetIsPresent(folder, kId, 3));
    EXPECT_TRUE(ThumbSetIsPresent(folder + "/", kId, 3)) << "the folder with its separator";
    EXPECT_TRUE(ThumbSetIsPresent(folder, kId, 0)) << "nothing to make";
    EXPECT_FALSE(ThumbSetIsPresent(folder, kId, 4)) << "one more than there is";
    EXPECT_FALSE(ThumbSetIsPresent(folder, "fedcba9876543210fedcba9876543210", 1)) << "another id";

    struct Spoilt
    {
        const char* how;
        std::function<bool(const wxString&)> spoil;
    };
    const Spoilt ways[] = {
        {"missing", [](const wxString& p) { return ::unlink(p.fn_str()) == 0; }},
        {"empty", [](const wxString& p) { return testsupport::WriteFile(p, ""); }},
        {"a folder", [](const wxString& p) { return ::unlink(p.fn_str()) == 0 && ::mkdir(p.fn_str(), 0700) == 0; }},
    };
    for (const Spoilt& w : ways)
    {
        const wxString second = ThumbSetFile(folder, kId, 2);
        ::rmdir(second.fn_str());
        lay(3);
        ASSERT_TRUE(w.spoil(second)) << w.how;
        EXPECT_FALSE(ThumbSetIsPresent(folder, kId, 3)) << w.how;
        EXPECT_TRUE(ThumbSetIsPresent(folder, kId, 1)) << "the thumbnail before it, " << w.how;
    }

    // Numbers above 99 take more digits, as the set's names do.
    ::rmdir(ThumbSetFile(folder, kId, 2).fn_str());
    lay(101);
    EXPECT_TRUE(ThumbSetIsPresent(folder, kId, 101));
    ASSERT_EQ(::unlink(ThumbSetFile(folder, kId, 100).fn_str()), 0);
    EXPECT_FALSE(ThumbSetIsPresent(folder, kId, 101));
}
