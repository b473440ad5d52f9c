// The movie list in the dark Adwaita theme: this program starts the toolkit
// with GTK_THEME set, as a user of a dark desktop does.
#include "AppFixture.h"
#include "DataRecordParser.h"
#include "ThemeSupport.h"

#include <cstdlib>

namespace
{
// Before main: the toolkit reads the theme once, when it starts.
const bool kDarkTheme = [] { return setenv("GTK_THEME", "Adwaita:dark", 1) == 0; }();

using DarkTheme = AppFixture;
}

TEST_F(DarkTheme, ListRowsAreLightOnTheDarkList)
{
    ASSERT_TRUE(kDarkTheme);
    const wxString v = testsupport::MakeTempFolder("lib") + "/";
    {
        auto db = SeedCatalogue();
        db->InsertIntoWatchRec(Watch(v));
        MovieRec m = Movie(v + "WWWWWWWWWWWWWWWWWWWW.avi");
        m.SCORE = "2";
        m.COMMENT1 = "WWWWWWWWWWWW";
        db->InsertIntoMovieRec(m);
    }
    Open();
    SelectTree(v);
    ASSERT_EQ(Shown().size(), 1u);
    ExpectReadableList(frame, Page());
    // The header logo's dark end would vanish on the dark window: the variant with a light edge.
    EXPECT_EQ(frmMain::LogoName(), "logo_dark.png");
    EXPECT_TRUE(frmMain::GetBitmapResource(frmMain::LogoName()).IsOk());
}
