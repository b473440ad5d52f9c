// The movie list in the light theme, and a switch to the dark one while the
// window is open (the desktop changes GTK's theme setting; the toolkit tells
// the windows).
#include "AppFixture.h"
#include "ThemeSupport.h"

#include <dlfcn.h>

namespace
{
// GTK is loaded by the toolkit already; its settings object is reached by name.
bool SetGtkSetting(const char* name, const void* value, bool isString)
{
    using GetDefault = void* (*)();
    using SetProp = void (*)(void*, const char*, ...);
    auto getDefault = reinterpret_cast<GetDefault>(dlsym(RTLD_DEFAULT, "gtk_settings_get_default"));
    auto set = reinterpret_cast<SetProp>(dlsym(RTLD_DEFAULT, "g_object_set"));
    if (!getDefault || !set || !getDefault())
        return false;
    if (isString)
        set(getDefault(), name, static_cast<const char*>(value), nullptr);
    else
        set(getDefault(), name, *static_cast<const int*>(value), nullptr);
    return true;
}

class Theme : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        ForgetEverything();
        v = testsupport::MakeTempFolder("lib") + "/";
        auto db = SeedCatalogue();
        db->InsertIntoWatchRec(Watch(v));
        MovieRec m = Movie(v + "WWWWWWWWWWWWWWWWWWWW.avi");
        m.SCORE = "2";
        m.COMMENT1 = "WWWWWWWWWWWW";
        db->InsertIntoMovieRec(m);
    }
    void TearDown() override
    {
        AppFixture::TearDown();
        ForgetEverything();
    }
    wxString v;
};
}

TEST_F(Theme, ListFollowsASwitchToTheDarkThemeWhileOpen)
{
    Open();
    SelectTree(v);
    ASSERT_EQ(Shown().size(), 1u);
    ASSERT_GE(themetest::Luminance(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX)), 128);
    ExpectReadableList(frame, Page());

    // The dark variant, announced as a desktop announces a theme change.
    const int yes = 1;
    ASSERT_TRUE(SetGtkSetting("gtk-application-prefer-dark-theme", &yes, false));
    ASSERT_TRUE(SetGtkSetting("gtk-theme-name", "Adwaita", true));
    ASSERT_TRUE(RunUntil([] { return themetest::Luminance(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX)) < 128; },
                         5000));
    Yield();
    ExpectReadableList(frame, Page());
    ASSERT_EQ(Shown().size(), 1u) << "the rows are made again, not lost";
}
