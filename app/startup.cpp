/*
 * Works out the folders, messages and players a start needs. The executable's path gives the
 * program folder, from which the data and locale folders follow; the locale folder returned by
 * UseProgramData can go straight into LoadMessageCatalogue.
 */
#include "startup.h"

#include "FilePath.h"
#include "InvokePlayer.h"
#include "Messages.h"
#include "ProgramData.h"
#include "SettingsModel.h"
#include "Tools.h"

#include <wx/confbase.h>

#include <wx/filename.h>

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
    // One pass can leave a marker behind, since neighbouring markers share a separator:
    // "/a/bin-debug/bin-debug/" becomes "/a/bin-debug/" first and "/a/" on the second pass.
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
        // DirName takes the whole text as a folder, so the last part of "clips.old" is not split
        // off as a file name.
        wxFileName dir = wxFileName::DirName(a);
        dir.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_TILDE);
        return dir.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
    }
    return wxString();
}

wxString LoadMessageCatalogue(const wxString& programDir)
{
    return messages::Load(programDir);
}

void UseInstalledPlayers(wxConfigBase* config, SettingsModel& model)
{
    const wxArrayString players =
        FirstStartPlayers([](const wxString& name) { return !FindTool(name, wxString()).empty(); });
    model.SetDefaultPlayers(players[0], players[1]);
    // Player 1's entry alone decides: once it exists neither path is written, though the model's
    // defaults above are still set.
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
