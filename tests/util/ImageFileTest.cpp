/*
 * Checks the test for a complete image file by writing small files and asking about each one. A
 * JPEG needs its end as well as its start, while the PNG and BMP cases pass with nothing but
 * filler after their signature.
 */
#include "ImageFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct ImageCase
{
    const char* name;
    std::string bytes; // nothing written when name is "missing"
    bool whole;
};
}

TEST(ImageFile, WholeOnlyWithSignatureAndJpegEnd)
{
    const std::string jpeg = testsupport::ReadFile(testsupport::ProgramDir() + "/error.jpg");
    // An unreadable sample would be empty and make the cut-off cases meaningless, so the test
    // stops here.
    ASSERT_GT(jpeg.size(), 100u);
    const ImageCase cases[] = {
        {"missing", "", false},
        {"empty", "", false},
        {"jpeg", jpeg, true},
        {"jpeg-padded", jpeg + std::string(8, '\0'), true},
        {"jpeg-cut-in-half", jpeg.substr(0, jpeg.size() / 2), false},
        {"jpeg-header-only", jpeg.substr(0, 3), false},
        {"zeros", std::string(4096, '\0'), false},
        {"text", "Unknown image data format", false},
        {"png", std::string("\x89PNG\r\n\x1a\n", 8) + "rest", true},
        {"bmp", "BM rest", true},
    };
    const wxString folder = testsupport::MakeTempFolder("img");
    for (const ImageCase& c : cases)
    {
        const wxString path = folder + "/" + c.name + ".jpg";
        // Writing nothing keeps this case apart from "empty", where the file exists with no bytes.
        if (std::string(c.name) != "missing")
        {
            ASSERT_TRUE(testsupport::WriteFile(path, c.bytes));
        }
        EXPECT_EQ(IsWholeImageFile(path), c.whole) << c.name;
    }
    EXPECT_FALSE(IsWholeImageFile(folder)) << "a folder";
}
