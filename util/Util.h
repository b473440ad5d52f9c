#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

wxString AddSep(const wxString& path);

// The text with A-Z in small letters and nothing else changed: extensions,
// program names and keys then compare the same in every locale (the C
// library's lower case makes "AVI" "avı" under a Turkish locale).
wxString AsciiLower(const wxString& text);

// The data folder's "temp" sub-folder, with its trailing separator.
wxString TempDir();

size_t ArrayStringAppend(wxArrayString& dst, const wxArrayString& src);

// A rectangle in screen pixels.
struct ScreenRect
{
    int x;
    int y;
    int width;
    int height;
    bool operator==(const ScreenRect& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};
// The window shrunk to the area where it is larger (a size of 0 or less
// takes the whole area) and moved so all of it lies inside: a geometry
// stored on a larger screen, or a broken store, must not leave the title
// bar and close box out of reach.
ScreenRect FitRectInArea(const ScreenRect& window, const ScreenRect& area);

// The program version: "1.1.2", or "2.0" when the build number is 0.
class AppVersion
{
public:
    AppVersion(int major, int minor, int build) : m_major(major), m_minor(minor), m_build(build) {}
    wxString GetString() const;
    // All three numbers joined by underscores, as the update page expects.
    wxString GetRegString() const;
    int Major() const { return m_major; }
    int Minor() const { return m_minor; }
    int Build() const { return m_build; }

private:
    int m_major;
    int m_minor;
    int m_build;
};

// The operating system's version as the toolkit reports it; build is always -1.
struct OS_INFO
{
    static void GetVersion(int* major, int* minor, int* build);
};
