#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

// Folder paths travel with a trailing separator; these helpers keep that rule.
class FilePath
{
public:
    static wxString AddPathSeparator(const wxString& path);
    static wxString Combine(const wxString& folder, const wxString& name);
    static void GetFolderTree(const wxString& path, wxArrayString& list);
    static bool IsSameDir(const wxString& a, const wxString& b);
    static bool IsSubDir(const wxString& parent, const wxString& child);

    // The one character that separates path components on this platform.
    static wxUniChar Separator();
};
