/*
 * Independent helpers for paths, string arrays, window geometry, version texts and ASCII case.
 */
#include "Util.h"

#include "DataFolder.h"
#include "FilePath.h"

#include <wx/platinfo.h>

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

namespace
{
// Fits one axis. The size is settled first because the furthest allowed position depends on it: in
// an area from 0 to 1920, position 1800 with size 400 moves to 1520, and size 3000 becomes 1920 at
// position 0.
void FitSpan(int& pos, int& size, int areaPos, int areaSize)
{
    if (size <= 0 || size > areaSize)
        size = areaSize;
    if (pos > areaPos + areaSize - size)
        pos = areaPos + areaSize - size;
    if (pos < areaPos)
        pos = areaPos;
}
}

ScreenRect FitRectInArea(const ScreenRect& window, const ScreenRect& area)
{
    ScreenRect r = window;
    FitSpan(r.x, r.width, area.x, area.width);
    FitSpan(r.y, r.height, area.y, area.height);
    return r;
}

wxString AppVersion::GetString() const
{
    if (m_build != 0)
        return wxString::Format("%d.%d.%d", m_major, m_minor, m_build);
    return wxString::Format("%d.%d", m_major, m_minor);
}

wxString AppVersion::GetRegString() const
{
    // Unlike GetString this keeps a build of 0: 2, 0, 0 gives "2_0_0".
    return wxString::Format("%d_%d_%d", m_major, m_minor, m_build);
}

void OS_INFO::GetVersion(int* major, int* minor, int* build)
{
    // A caller passes null for each number it does not want.
    const wxPlatformInfo& info = wxPlatformInfo::Get();
    if (major)
        *major = info.GetOSMajorVersion();
    if (minor)
        *minor = info.GetOSMinorVersion();
    if (build)
        *build = -1;
}

wxString AsciiLower(const wxString& text)
{
    wxString out(text);
    for (wxString::iterator it = out.begin(); it != out.end(); ++it)
    {
        const wxUniChar c = *it;
        if (c >= 'A' && c <= 'Z')
            *it = static_cast<wxUniChar>(c.GetValue() + ('a' - 'A'));
    }
    return out;
}
