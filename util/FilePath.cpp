#include "FilePath.h"

#include <wx/dir.h>
#include <wx/filename.h>

wxUniChar FilePath::Separator()
{
    return wxFileName::GetPathSeparators(wxPATH_NATIVE)[0];
}

wxString FilePath::AddPathSeparator(const wxString& path)
{
    const wxUniChar sep = Separator();
    if (!path.empty() && path.Last() == sep)
        return path;
    return path + sep;
}

wxString FilePath::Combine(const wxString& folder, const wxString& name)
{
    return AddPathSeparator(folder) + name;
}

void FilePath::GetFolderTree(const wxString& path, wxArrayString& list)
{
    if (!wxDir::Exists(path))
        return;
    list.Add(path);

    wxDir dir(path);
    if (!dir.IsOpened())
        return;
    // Collect first: recursing while enumerating would keep many handles open.
    wxArrayString names;
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_DIRS); more; more = dir.GetNext(&name))
        names.Add(name);
    for (const wxString& n : names)
        GetFolderTree(AddPathSeparator(Combine(path, n)), list);
}

namespace
{
// Both sides normalised the way the platform names files; a text ending in a
// separator names a folder, one that does not names its last part as a file.
bool SamePath(const wxString& a, const wxString& b)
{
    wxFileName fa(a);
    wxFileName fb(b);
    const int flags = wxPATH_NORM_ENV_VARS | wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE |
                      wxPATH_NORM_LONG | wxPATH_NORM_CASE | wxPATH_NORM_TILDE;
    fa.Normalize(flags);
    fb.Normalize(flags);
    return fa.GetFullPath() == fb.GetFullPath();
}
}

bool FilePath::IsSameDir(const wxString& a, const wxString& b)
{
    return SamePath(AddPathSeparator(a), AddPathSeparator(b));
}

bool FilePath::IsSubDir(const wxString& parent, const wxString& child)
{
    const wxUniChar sep = Separator();
    const wxString p = AddPathSeparator(parent);
    if (SamePath(p, child))
        return false;

    wxString w = AddPathSeparator(child);
    while (!w.empty() && w.Last() == sep)
        w.RemoveLast();

    while (!w.empty())
    {
        if (SamePath(p, AddPathSeparator(w)))
            return true;
        const int cut = w.Find(sep, true);
        if (cut == wxNOT_FOUND)
            w.clear();
        else if (cut == 0 && w.length() > 1)
            w = sep; // the root folder, whose text before its separator is empty
        else
            w = w.Left(cut); // the root itself cuts to nothing: the walk ends
    }
    return false;
}
