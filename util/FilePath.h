#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <functional>

// Folder paths travel with a trailing separator; these helpers keep that rule.
class FilePath
{
public:
    static wxString AddPathSeparator(const wxString& path);
    static wxString Combine(const wxString& folder, const wxString& name);
    // Appends path and every non-hidden folder below it, parents before their
    // children. Each real folder is listed once: links into the tree are
    // left to the folder's own path, links out of it are walked after the
    // tree. keepGoing is asked after each folder; false ends the walk and
    // the result is false.
    static bool GetFolderTree(const wxString& path, wxArrayString& list,
                              const std::function<bool()>& keepGoing = {});
    static bool IsSameDir(const wxString& a, const wxString& b);
    static bool IsSubDir(const wxString& parent, const wxString& child);

    // The one character that separates path components on this platform.
    static wxUniChar Separator();
};
