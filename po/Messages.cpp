/*
 * Installs the program's translations in wx, with English from a catalogue built into the program
 * and other languages from files. Load finds the system language and passes it to LoadFor, which
 * adds English and then at most one more catalogue on top. wx calls back into Loader during this,
 * so the loader has to be set before a catalogue is added.
 */
#include "Messages.h"

#include <wx/arrstr.h>
#include <wx/intl.h>
#include <wx/translation.h>

#include <cstddef>

namespace messages
{
extern const unsigned char kEnglishCatalogue[];
extern const std::size_t kEnglishCatalogueSize;

const char* const kDomain = "Reelshelf";

namespace
{
bool IsEnglish(const wxString& lang)
{
    // "en" as the loader is asked for it, perhaps with an encoding ("en.UTF-8").
    return lang.BeforeFirst('.') == "en";
}

// Files for every language but English, which comes from the program itself.
class Loader : public wxFileTranslationsLoader
{
public:
    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& lang) override
    {
        // The buffer only points at the built-in array, which lives as long as the program, so
        // nothing is freed.
        if (domain == kDomain && IsEnglish(lang))
            return wxMsgCatalog::CreateFromData(
                wxScopedCharBuffer::CreateNonOwned(reinterpret_cast<const char*>(kEnglishCatalogue),
                                                   kEnglishCatalogueSize),
                domain);
        return wxFileTranslationsLoader::LoadCatalog(domain, lang);
    }

    wxArrayString GetAvailableTranslations(const wxString& domain) const override
    {
        wxArrayString langs = wxFileTranslationsLoader::GetAvailableTranslations(domain);
        // English needs no file, so the base class may not list it; the check avoids a second
        // entry.
        if (domain == kDomain && langs.Index("en") == wxNOT_FOUND)
            langs.Add("en");
        return langs;
    }
};
}

wxString LoadFor(const wxString& localeFolder, const wxString& full)
{
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(localeFolder);
    wxTranslations* translations = wxTranslations::Get();
    if (!translations)
    {
        translations = new wxTranslations;
        wxTranslations::Set(translations);
    }
    // wx owns the loader from here on.
    translations->SetLoader(new Loader);

    // English first: later catalogues are searched before it.
    translations->SetLanguage("en");
    // wxLANGUAGE_UNKNOWN keeps wx from accepting the keys themselves as English texts. An empty
    // result means that not even English was loaded.
    if (!translations->AddCatalog(kDomain, wxLANGUAGE_UNKNOWN))
        return wxString();

    if (full.empty())
        return "en";
    const wxArrayString available = translations->GetAvailableTranslations(kDomain);
    const wxString base = full.BeforeFirst('_');
    wxString lang;
    // The full name wins over its base: "de_AT" becomes "de" when only that is available.
    if (available.Index(full) != wxNOT_FOUND)
        lang = full;
    else if (available.Index(base) != wxNOT_FOUND)
        lang = base;
    if (lang.empty() || IsEnglish(lang))
        return "en";
    translations->SetLanguage(lang);
    if (!translations->AddCatalog(kDomain, wxLANGUAGE_UNKNOWN))
    {
        // Puts the language back to the one whose catalogue did load.
        translations->SetLanguage("en");
        return "en";
    }
    return lang;
}

wxString Load(const wxString& localeFolder)
{
    const wxLanguageInfo* sys = wxLocale::GetLanguageInfo(wxLocale::GetSystemLanguage());
    return LoadFor(localeFolder, sys ? sys->CanonicalName : wxString());
}
}
