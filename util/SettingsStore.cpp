#include "SettingsStore.h"

#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

namespace
{
const char* const kApp = "Reelshelf";
const char* const kVendor = "Quillbrook";
}

namespace SettingsStore
{
wxString Path()
{
    // wx's own sub-folder option names the folder after the running
    // executable; the store's folder is named after the application.
    wxStandardPaths& paths = wxStandardPaths::Get();
    const wxStandardPaths::FileLayout before = paths.GetFileLayout();
    paths.SetFileLayout(wxStandardPaths::FileLayout_XDG);
    wxFileName file(paths.GetUserConfigDir(), paths.MakeConfigFileName(kApp, wxStandardPaths::ConfigFileConv_Ext));
    paths.SetFileLayout(before); // other users of wxStandardPaths keep theirs
    file.AppendDir(kApp);
    return file.GetFullPath();
}

wxString LegacyPath()
{
    wxStandardPaths& paths = wxStandardPaths::Get();
    const wxStandardPaths::FileLayout before = paths.GetFileLayout();
    paths.SetFileLayout(wxStandardPaths::FileLayout_Classic);
    const wxString file = wxFileConfig::GetLocalFileName(kApp);
    paths.SetFileLayout(before);
    return file;
}

bool MoveLegacyStore()
{
    const wxString target = Path();
    const wxString legacy = LegacyPath();
    if (wxFileExists(target) || !wxFileExists(legacy))
        return true;
    wxLogNull quiet; // a failure is answered by reading the legacy file
    const wxString folder = wxFileName(target).GetPath();
    if (!wxFileName::DirExists(folder) && !wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL))
        return false;
    return wxRenameFile(legacy, target, false);
}

std::unique_ptr<wxFileConfig> Open()
{
    const wxString file = MoveLegacyStore() ? Path() : LegacyPath();
    const wxString folder = wxFileName(file).GetPath();
    if (!wxFileName::DirExists(folder))
    {
        wxLogNull quiet; // an unwritable store is the settings folder's known fault, not ours to report
        wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
    }
    return std::make_unique<wxFileConfig>(kApp, kVendor, file, wxString(), wxCONFIG_USE_LOCAL_FILE);
}
}
