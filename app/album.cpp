/*
 * Turns header texts and ready-made HTML rows into the lines of one album page, escaping the
 * former, rewriting the latter for relative thumbnails, and returning the lines without writing
 * them to disk.
 */
#include "album.h"

#include "DataRecordParser.h"

#include <wx/intl.h>

wxArrayString BuildAlbumLines(const AlbumHeader& header, const wxArrayString& rows, const wxString& thumbPrefix,
                              const wxString& styleFolderName)
{
    wxArrayString lines;
    lines.Add("<html><head>");
    lines.Add("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
    // The page has the list's colours, which its rows are written for.
    const DataRecordParser::Colours& colours = DataRecordParser::m_colours;
    wxString body = "<body";
    if (!colours.background.empty())
        body += " bgcolor=\"" + DataRecordParser::EscapeHtml(colours.background) + "\"";
    if (!colours.text.empty())
        body += " text=\"" + DataRecordParser::EscapeHtml(colours.text) + "\"";
    lines.Add("<title>Reelshelf</title></head>" + body + ">");
    lines.Add("<font size=2>");
    lines.Add(DataRecordParser::EscapeHtml(header.folderText));
    if (!header.keyword.empty())
    {
        lines.Add("  (");
        lines.Add(_("Keyword"));
        lines.Add("=" + DataRecordParser::EscapeHtml(header.keyword) + ")");
    }
    lines.Add("  [" + DataRecordParser::EscapeHtml(header.sortLabel) + "]");
    lines.Add("</font><br/><font size=1><br/></font>");
    const wxString relative = "thum/" + styleFolderName + "/";
    // Each row is taken by value, because the replacements edit it in place and the caller's rows
    // must stay as they are.
    for (wxString row : rows)
    {
        // The prefix has to end with its separator, as the replacement does: with style "small",
        // "/t/small/a.jpg" and the prefix "/t/small/" give "thum/small/a.jpg".
        row.Replace(thumbPrefix, relative, true);
        row.Replace("CELLSPACING=\"0\"", "CELLSPACING=\"2\"", true);
        lines.Add(row);
    }
    lines.Add("<small><a href=\"files-utf8.txt\" target=_blank>files-utf8.txt</a></small>");
    lines.Add("</body></html>");
    return lines;
}
