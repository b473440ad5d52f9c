#include "DataFolder.h"

#include "FilePath.h"
#include "Util.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

namespace
{
wxString g_dataFolder;

bool IsRootOrEmpty(const wxString& path)
{
    if (path.empty())
        return true;
    wxFileName fn = wxFileName::DirName(path);
    fn.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    return fn.GetDirCount() == 0;
}
}

wxString DataFolder::DocumentsFolder()
{
    wxString docs = wxStandardPaths::Get().GetDocumentsDir();
    if (!IsRootOrEmpty(docs))
        return docs;
    const wxString home = wxGetHomeDir();
    if (!IsRootOrEmpty(home))
        return home;
    // No usable home: keep our files out of "/" all the same.
    return wxFileName::GetTempDir();
}

wxString DataFolder::Resolve()
{
    return AddSep(DocumentsFolder()) + "Reelshelf";
}

const wxString& DataFolder::Get()
{
    return g_dataFolder;
}

void DataFolder::Set(const wxString& folder)
{
    g_dataFolder = folder;
}

wxString DataFolder::Init()
{
    Set(Resolve());
    if (!wxDirExists(g_dataFolder))
        wxFileName::Mkdir(g_dataFolder, 0777, wxPATH_MKDIR_FULL);
    if (!wxDirExists(TempDir()))
        wxFileName::Mkdir(TempDir(), 0777, wxPATH_MKDIR_FULL);
    return g_dataFolder;
}
