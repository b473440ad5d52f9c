#include "startup.h"

#include "FilePath.h"
#include "InvokePlayer.h"
#include "ProgramData.h"
#include "SettingsModel.h"
#include "Tools.h"

#include <wx/confbase.h>

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/translation.h>

namespace startup
{
const char* const kBuildOutputFolder = "bin-debug";

wxString ProgramFolderFor(const wxString& executablePath)
{
    wxFileName exe(executablePath);
    exe.MakeAbsolute();
    wxString folder = FilePath::AddPathSeparator(exe.GetPath(wxPATH_GET_VOLUME));
    // Whole folder names only: "/bin-debugger/" is another folder.
    const wxString sep(FilePath::Separator());
    const wxString marker = sep + kBuildOutputFolder + sep;
    while (folder.Contains(marker))
        folder.Replace(marker, sep, true);
    return folder;
}

wxString FolderArgument(int argc, const wxArrayString& argv)
{
    for (int i = 1; i < argc && i < static_cast<int>(argv.size()); ++i)
    {
        const wxString& a = argv[i];
        if (a.empty() || a.StartsWith("-"))
            continue;
        wxFileName dir = wxFileName::DirName(a);
        dir.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_TILDE);
        return dir.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
    }
    return wxString();
}

wxString LoadMessageCatalogue(const wxString& programDir)
{
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(programDir);
    wxTranslations* translations = wxTranslations::Get();
    if (!translations)
    {
        translations = new wxTranslations;
        wxTranslations::Set(translations);
    }

    const wxArrayString available = translations->GetAvailableTranslations("Reelshelf");
    wxString lang;
    const wxLanguageInfo* sys = wxLocale::GetLanguageInfo(wxLocale::GetSystemLanguage());
    if (sys)
    {
        const wxString full = sys->CanonicalName;
        const wxString base = full.BeforeFirst('_');
        if (available.Index(full) != wxNOT_FOUND)
            lang = full;
        else if (available.Index(base) != wxNOT_FOUND)
            lang = base;
    }
    if (lang.empty() && available.Index("en") != wxNOT_FOUND)
        lang = "en";
    if (lang.empty())
        return wxString();

    translations->SetLanguage(lang);
    // Our msgids are text keys, not English: the English catalogue must load too.
    if (!translations->AddCatalog("Reelshelf", wxLANGUAGE_UNKNOWN))
        return wxString();
    return lang;
}

void UseInstalledPlayers(wxConfigBase* config, SettingsModel& model)
{
    const wxArrayString players =
        FirstStartPlayers([](const wxString& name) { return !FindTool(name, wxString()).empty(); });
    model.SetDefaultPlayers(players[0], players[1]);
    if (!config || config->HasEntry("/config/Player1Path"))
        return;
    config->Write("/config/Player1Path", players[0]);
    config->Write("/config/Player2Path", players[1]);
    config->Flush();
}

wxString UseProgramData(const wxString& programFolder)
{
    ProgramData::SetFolder(ProgramData::FolderFor(programFolder));
    return ProgramData::LocaleFolderFor(programFolder);
}
}
