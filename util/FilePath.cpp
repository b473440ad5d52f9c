#include "FilePath.h"

#include <wx/dir.h>
#include <wx/filename.h>

#include <set>
#include <utility>

#include <sys/stat.h>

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

namespace
{
// Walks a folder tree by folder identity (device, inode), as the scan's file
// lister does, so a link loop or a second link to a folder adds nothing.
class FolderTreeWalk
{
public:
    FolderTreeWalk(wxArrayString& list, const std::function<bool()>& keepGoing) : m_list(list), m_keepGoing(keepGoing)
    {
    }

    bool Run(const wxString& path)
    {
        if (!Walk(path))
            return false;
        // Links last: by then every folder of the tree is known by its own path.
        for (size_t i = 0; i < m_links.size(); ++i)
            if (!Walk(m_links[i]))
                return false;
        return true;
    }

private:
    bool Walk(const wxString& path)
    {
        struct stat st;
        if (stat(path.fn_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return true;
        if (!m_seen.insert(std::make_pair(st.st_dev, st.st_ino)).second)
            return true;
        m_list.Add(path);
        if (m_keepGoing && !m_keepGoing())
            return false;

        wxArrayString names;
        {
            wxDir dir(path);
            if (!dir.IsOpened())
                return true;
            // Collected first: recursing while enumerating would keep many handles open.
            wxString name;
            for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_DIRS); more; more = dir.GetNext(&name))
                names.Add(name);
        }
        for (const wxString& n : names)
        {
            const wxString entry = FilePath::Combine(path, n);
            const wxString sub = FilePath::AddPathSeparator(entry);
            struct stat lst;
            if (lstat(entry.fn_str(), &lst) == 0 && S_ISLNK(lst.st_mode))
                m_links.Add(sub);
            else if (!Walk(sub))
                return false;
        }
        return true;
    }

    wxArrayString& m_list;
    const std::function<bool()>& m_keepGoing;
    std::set<std::pair<dev_t, ino_t>> m_seen;
    wxArrayString m_links;
};
}

bool FilePath::GetFolderTree(const wxString& path, wxArrayString& list, const std::function<bool()>& keepGoing)
{
    if (!wxDir::Exists(path))
        return true;
    return FolderTreeWalk(list, keepGoing).Run(path);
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
