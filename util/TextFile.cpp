/*
 * Writes text by way of a temporary file and reads it back as lines. WriteTextFileCrlf joins and
 * encodes the lines, then leaves the replacement to WriteTextFileBytes; the target changes only at
 * Commit.
 */
#include "TextFile.h"

#include <wx/ffile.h>
#include <wx/file.h>
#include <wx/filename.h>

bool WriteTextFileCrlf(const wxString& path, const wxArrayString& lines)
{
    wxString text;
    for (const wxString& line : lines)
    {
        text += line;
        text += "\r\n";
    }
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return WriteTextFileBytes(path, utf8.data(), utf8.length());
}

bool WriteTextFileBytes(const wxString& path, const char* data, size_t size)
{
    wxTempFile out;
    if (!out.Open(path))
        return false;
    // A size of 0 skips the write but still commits, so an empty list of lines gives an empty
    // file.
    if (size > 0 && !out.Write(data, size))
    {
        out.Discard();
        return false;
    }
    return out.Commit();
}

bool ReadTextFileLines(const wxString& path, wxArrayString& lines)
{
    lines.clear();
    wxFFile in(path, "rb");
    if (!in.IsOpened())
        return false;
    wxString raw;
    if (!in.ReadAll(&raw, wxConvUTF8))
        return false;
    if (raw.StartsWith(wxString(wxUniChar(0xFEFF))))
        raw.erase(0, 1);
    if (raw.empty())
        return true;

    wxString line;
    for (size_t i = 0; i < raw.length(); ++i)
    {
        const wxUniChar c = raw[i];
        if (c == '\r' || c == '\n')
        {
            lines.Add(line);
            line.clear();
            // CR LF counts as one end, a lone CR or LF as one each: "a\r\n\nb" gives "a", "" and
            // "b".
            if (c == '\r' && i + 1 < raw.length() && raw[i + 1] == '\n')
                ++i;
        }
        else
        {
            line += c;
        }
    }
    // A last line without an end is kept; a final line end adds no empty line.
    if (!line.empty())
        lines.Add(line);
    return true;
}
