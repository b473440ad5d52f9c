/*
 * Works out the per-user folder, keeps its path in one file-level variable and restricts who may
 * enter it. Init runs the whole sequence: resolve, store, then make the data and temporary folders
 * private.
 */
#include "DataFolder.h"

#include "FilePath.h"
#include "Util.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
wxString g_dataFolder;

// Normalising removes the dots, so "/" and "/home/.." both end with no folder components and count
// as the root.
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
    MakePrivate(g_dataFolder);
    MakePrivate(TempDir());
    return g_dataFolder;
}

bool DataFolder::MakePrivate(const wxString& folder)
{
    if (folder.empty())
        return false;
    // GetPath drops the trailing separator; with it, the parent taken below would be the folder
    // itself.
    const wxString path = wxFileName::DirName(folder).GetPath();
    if (!wxDirExists(path))
    {
        const wxString parent = wxFileName(path).GetPath();
        if (!parent.empty() && !wxDirExists(parent))
            wxFileName::Mkdir(parent, 0777, wxPATH_MKDIR_FULL);
        mkdir(path.fn_str(), 0700);
    }
    // The result of mkdir is not looked at: stat decides, which also covers a folder another
    // process made in between.
    struct stat st;
    if (stat(path.fn_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // A folder someone else made (or shares with us) is theirs to set.
    if (st.st_uid == geteuid() && (st.st_mode & 077) != 0)
        chmod(path.fn_str(), st.st_mode & 07700);
    return true;
}
