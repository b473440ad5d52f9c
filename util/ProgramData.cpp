/*
 * Finds the data and message folders from where nodata.db lies. If it is beside the program, or in
 * neither place, the program folder is used; if it is only in the shared folder, the installed
 * layout is. FolderFor only works the answer out: SetFolder must store it before File uses it.
 */
#include "ProgramData.h"

#include "FilePath.h"

#include <wx/filename.h>

// Relative paths from the installed program folder (set by the build).
#ifndef RS_DATA_FROM_PROGRAM
#define RS_DATA_FROM_PROGRAM "../../share/reelshelf"
#endif
#ifndef RS_LOCALE_FROM_PROGRAM
#define RS_LOCALE_FROM_PROGRAM "../../share/locale"
#endif

namespace
{
wxString g_folder;

// The template catalogue marks a data folder: every layout ships it.
const char* const kMarker = "nodata.db";

wxString Normalised(const wxString& programFolder, const char* relative)
{
    // DirName makes the last part a folder too: /usr/lib/reelshelf with ../../share/reelshelf
    // becomes /usr/share/reelshelf/.
    wxFileName dir = wxFileName::DirName(FilePath::AddPathSeparator(programFolder) + relative);
    dir.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    return FilePath::AddPathSeparator(dir.GetPath());
}

bool Installed(const wxString& programFolder)
{
    // A marker beside the program wins, so a build is not drawn to installed data.
    return !wxFileName::FileExists(FilePath::Combine(programFolder, kMarker)) &&
           wxFileName::FileExists(Normalised(programFolder, RS_DATA_FROM_PROGRAM) + kMarker);
}
}

namespace ProgramData
{
wxString FolderFor(const wxString& programFolder)
{
    return Installed(programFolder) ? Normalised(programFolder, RS_DATA_FROM_PROGRAM)
                                    : FilePath::AddPathSeparator(programFolder);
}

wxString LocaleFolderFor(const wxString& programFolder)
{
    // The same test as in FolderFor, so data and messages come from one layout.
    return Installed(programFolder) ? Normalised(programFolder, RS_LOCALE_FROM_PROGRAM)
                                    : FilePath::AddPathSeparator(programFolder);
}

void SetFolder(const wxString& folder)
{
    g_folder = folder;
}

wxString File(const wxString& name)
{
    if (g_folder.empty())
        return wxFileName(name).GetAbsolutePath(); // the working folder is the program folder
    return FilePath::Combine(g_folder, name);
}
}
