#include "Util.h"

#include "DataFolder.h"
#include "FilePath.h"

wxString AddSep(const wxString& path)
{
    return FilePath::AddPathSeparator(path);
}

wxString TempDir()
{
    return AddSep(AddSep(DataFolder::Get()) + "temp");
}

size_t ArrayStringAppend(wxArrayString& dst, const wxArrayString& src)
{
    const wxArrayString copy = src; // src may be dst itself
    for (const wxString& s : copy)
        dst.Add(s);
    return dst.GetCount();
}
