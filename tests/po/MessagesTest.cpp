#include "Messages.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/arrstr.h>
#include <wx/filefn.h>
#include <wx/intl.h>
#include <wx/translation.h>
#include <wx/utils.h>

namespace
{
// Sets the locale variables for one case and puts them and the translations
// back afterwards.
class Locale
{
public:
    Locale()
    {
        for (int i = 0; i < 3; ++i)
            m_had[i] = wxGetEnv(kNames[i], &m_values[i]);
    }
    ~Locale()
    {
        for (int i = 0; i < 3; ++i)
        {
            if (m_had[i])
                wxSetEnv(kNames[i], m_values[i]);
            else
                wxUnsetEnv(kNames[i]);
        }
        wxTranslations::Set(nullptr);
    }
    void Use(const char* lang)
    {
        for (const char* name : kNames)
            wxSetEnv(name, lang);
        wxTranslations::Set(nullptr);
    }

private:
    static constexpr const char* kNames[3] = {"LANG", "LC_ALL", "LC_MESSAGES"};
    wxString m_values[3];
    bool m_had[3];
};

wxString Count(unsigned n)
{
    return wxString::Format(wxGetTranslation("%5dken", "%5dken", n), static_cast<int>(n));
}
}

// Minimal images and localepurge leave no locale file at all: the keys still
// read as English, plurals and contexts included.
TEST(Messages, EnglishWithoutAnyLocaleFile)
{
    const wxString empty = testsupport::MakeTempFolder("locale");
    Locale locale;
    for (const char* lang : {"C", "POSIX", "en_US.UTF-8", "en_GB.UTF-8", "de_DE.UTF-8", "tr_TR.UTF-8"})
    {
        locale.Use(lang);
        EXPECT_EQ(messages::Load(empty), "en") << lang;
        const struct
        {
            const char* key;
            const char* english;
        } cases[] = {
            {"Reel Shelf", "Reelshelf"},
            {"0ken", "0 movies"},
            {"Access D", "Newest first"},
            {"My Doucment", "Documents"},
            {"frmAbout", "About Reelshelf"},
            {"Help_Windows", "&Help"},
            {"&ReCreate Thumbnail 1", "&Remake thumbnails with MPlayer"},
            {"Cancel", "Cancel"},
        };
        for (const auto& c : cases)
            EXPECT_EQ(wxGetTranslation(c.key), c.english) << lang << ": " << c.key;
        EXPECT_EQ(Count(1), "    1 movie") << lang;
        EXPECT_EQ(Count(0), "    0 movies") << lang;
        EXPECT_EQ(Count(12), "   12 movies") << lang;
        EXPECT_EQ(wxGetTranslation("Cancel", wxString(), "status"), "Cancelled") << lang;
        EXPECT_EQ(wxGetTranslation("*"), wxString::FromUTF8("★")) << lang;
    }
}

// One display name: no English text a user reads spells it "Reel Shelf".
TEST(Messages, EnglishSpellsTheNameOneWay)
{
    wxString text = wxString::FromUTF8(testsupport::ReadFile(testsupport::SourceDir() + "/po/en.po"));
    ASSERT_FALSE(text.empty());
    // Only the English: msgstr lines and the lines that continue them.
    bool inMsgstr = false;
    for (const wxString& line : wxSplit(text, '\n', '\0'))
    {
        if (line.StartsWith("msgstr"))
            inMsgstr = true;
        else if (!line.StartsWith("\""))
            inMsgstr = false;
        if (inMsgstr)
        {
            EXPECT_FALSE(line.Contains("Reel Shelf")) << line;
        }
    }
}

// A language shipped as a file goes over English; what it lacks stays English.
TEST(Messages, AUserLanguageGoesOverEnglish)
{
    const wxString folder = testsupport::MakeTempFolder("locale");
    const wxString po = folder + "/de.po";
    ASSERT_TRUE(testsupport::WriteFile(po, "msgid \"\"\nmsgstr \"\"\n"
                                           "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
                                           "\"Plural-Forms: nplurals=2; plural=(n != 1);\\n\"\n\n"
                                           "msgid \"Access D\"\nmsgstr \"Neueste zuerst\"\n\n"
                                           "msgid \"%5dken\"\nmsgid_plural \"%5dken\"\n"
                                           "msgstr[0] \"%5d Film\"\nmsgstr[1] \"%5d Filme\"\n"));
    ASSERT_TRUE(wxMkdir(folder + "/de"));
    ASSERT_EQ(testsupport::Run(testsupport::Argv({"msgfmt", "-o", folder + "/de/Reelshelf.mo", po})), 0);

    // By name: the test machine need not have a German locale installed.
    struct Drop
    {
        ~Drop() { wxTranslations::Set(nullptr); }
    } drop;
    wxTranslations::Set(nullptr);
    EXPECT_EQ(messages::LoadFor(folder, "de_DE"), "de");
    EXPECT_EQ(wxGetTranslation("Access D"), "Neueste zuerst");
    EXPECT_EQ(wxGetTranslation("Access A"), "Oldest first") << "missing in German: English, not the key";
    EXPECT_EQ(Count(1), "    1 Film");
    EXPECT_EQ(Count(3), "    3 Filme");

    wxTranslations::Set(nullptr);
    EXPECT_EQ(messages::LoadFor(folder, "fr_FR"), "en");
    EXPECT_EQ(wxGetTranslation("Access D"), "Newest first");
}
