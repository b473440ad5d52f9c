#include "DataRecordParser.h"

#include "FilePath.h"
#include "TextFile.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <climits>
#include <cstdio>

DataRecordParser::Style DataRecordParser::m_style_movie;

namespace
{
// Leading decimal digits with an optional sign, after leading blanks; 0 when
// there are none. Saturates instead of overflowing.
long long LeadingInteger(const wxString& text)
{
    size_t i = 0;
    const size_t n = text.length();
    while (i < n && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-'))
    {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < n; ++i)
    {
        const wxUniChar c = text[i];
        if (c < '0' || c > '9')
            break;
        const int digit = static_cast<int>(c.GetValue() - '0');
        if (value > (LLONG_MAX - digit) / 10)
        {
            value = LLONG_MAX;
            break;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

void AppendInt(wxString& out, long long v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld", v);
    out += buf;
}

void AppendInt02(wxString& out, int v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d", v);
    out += buf;
}

wxString StripTrailingSeparators(const wxString& path)
{
    wxString p = path;
    const wxUniChar sep = FilePath::Separator();
    while (p.length() > 1 && p.Last() == sep)
        p.RemoveLast();
    return p;
}
}

wxString DataRecordParser::EscapeHtml(const wxString& text)
{
    bool special = false;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
    {
        const wxUniChar c = *it;
        if (c == '&' || c == '<' || c == '>' || c == '"' || c == '\'')
        {
            special = true;
            break;
        }
    }
    if (!special)
        return text;

    wxString out;
    out.reserve(text.length() + 16);
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
    {
        const wxUniChar c = *it;
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '\'')
            out += "&#39;";
        else
            out += c;
    }
    return out;
}

wxString DataRecordParser::StyleFolderName(int width, int height, int count)
{
    return wxString::Format("%dx%dx%d", width, height, count);
}

wxString DataRecordParser::GetThumbUrlPrefix(const wxString& thumbRoot, int width, int height, int count)
{
    // A file: URL rather than a plain path: the HTML renderer takes '#' and '%'
    // in a plain path for URL syntax and shows nothing.
    const wxString root = StripTrailingSeparators(thumbRoot);
    wxString url = wxFileName::FileNameToURL(wxFileName(root));
    return EscapeHtml(url + "/" + StyleFolderName(width, height, count) + "/");
}

wxString DataRecordParser::GetThumbUrlPrefix(const wxString& thumbRoot)
{
    return GetThumbUrlPrefix(thumbRoot, m_style_movie.width, m_style_movie.height, m_style_movie.count);
}

wxString DataRecordParser::ListFilePath(const wxString& thumbRoot)
{
    const wxString root = StripTrailingSeparators(thumbRoot);
    if (root.empty())
        return wxString();
    const wxString parent = wxFileName(root).GetPath();
    if (parent.empty())
        return wxString();
    return FilePath::Combine(parent, "files-utf8.txt");
}

wxString DataRecordParser::ParseFileDate(const wxString& text)
{
    return text.BeforeFirst(' ');
}

wxString DataRecordParser::ParseLength(const wxString& text)
{
    const long long s = LeadingInteger(text);
    return wxString::Format("%02lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
}

wxString DataRecordParser::ParseSize(const wxString& text)
{
    if (text == "-1")
        return wxString();
    const size_t n = text.length();
    if (n <= 3)
        return text + "Byte";
    if (n <= 6)
        return text.Left(n - 3) + "." + text.Mid(n - 3, 2) + "KB";
    if (n <= 9)
        return text.Left(n - 6) + "." + text.Mid(n - 6, 2) + "MB";
    if (n <= 12)
        return text.Left(n - 9) + "." + text.Mid(n - 9, 2) + "GB";
    return wxString();
}

wxString DataRecordParser::ParseScore(const wxString& text, bool showPlus)
{
    const long long k = LeadingInteger(text);
    wxString out;
    for (int i = 0; i < 4; ++i)
    {
        if (i < k)
            out += _("*");
        else if (showPlus)
            out += _("+");
    }
    return out;
}

void DataRecordParser::AppendRow(wxString& out, const wxString& thumbPrefix, const wxString& thumbId,
                                 const wxString& fileName, const wxString& scoreText, const wxString& lengthText,
                                 const wxString& sizeText, const wxString& comment, int width, int height,
                                 int count, const wxString& dateText)
{
    out += "<TABLE cellpadding=\"0\" cellspacing=\"0\" BORDER=\"0\"><TR><TD width=\"";
    AppendInt(out, static_cast<long long>(width) * count + 10);
    out += "\">";

    const wxString base = thumbPrefix + EscapeHtml(thumbId);
    for (int i = 1; i <= count; ++i)
    {
        out += "<img width=\"";
        AppendInt(out, width);
        out += "\" height=\"";
        AppendInt(out, height);
        out += "\" src=\"";
        out += base;
        out += '_';
        AppendInt02(out, i);
        out += ".jpg\"/>";
    }

    out += "</TD><TD><TABLE cellpadding=\"0\" cellspacing=\"0\" BORDER=\"0\">";
    out += "<TR><TD width=\"";
    AppendInt(out, m_style_movie.textWidth);
    out += "\"><FONT SIZE=\"2\">";
    out += EscapeHtml(fileName);
    out += "</FONT> </TD></TR>";

    wxString shownLength;
    if (lengthText == "00:00:00")
        shownLength = _("still picture");
    else if (lengthText == "00:00:-1")
        shownLength = _("unknown length");
    else
        shownLength = lengthText;

    out += "<TR><TD><FONT SIZE=\"2\">";
    out += EscapeHtml(shownLength);
    out += " [";
    out += EscapeHtml(dateText.Mid(2));
    out += "] ";
    out += EscapeHtml(sizeText);
    out += " </FONT> <FONT SIZE=\"2\" COLOR=\"red\"><B>";
    out += EscapeHtml(scoreText);
    out += "</B></FONT> <FONT SIZE=\"2\" COLOR=\"blue\"><B>";
    out += EscapeHtml(comment);
    out += "</B></FONT> </TD></TR></TABLE></TD></TR></TABLE>";
}

wxString DataRecordParser::makeHtmlRow(const wxString& thumbRoot, const wxString& thumbId, const wxString& fileName,
                                       const wxString& scoreText, const wxString& lengthText,
                                       const wxString& sizeText, const wxString& comment, int width, int height,
                                       int count, const wxString& dateText)
{
    wxString out;
    AppendRow(out, GetThumbUrlPrefix(thumbRoot, width, height, count), thumbId, fileName, scoreText, lengthText,
              sizeText, comment, width, height, count, dateText);
    return out;
}

int DataRecordParser::QueryHtmlFromWatch(const MovieList& list, wxArrayString& rows, const wxString& thumbRoot,
                                         int viewType)
{
    (void)viewType; // one layout only; every record gets its row so rows and paths stay aligned

    const Style style = m_style_movie;
    const wxString prefix = GetThumbUrlPrefix(thumbRoot, style.width, style.height, style.count);
    const wxUniChar sep = FilePath::Separator();

    wxArrayString lines;
    lines.reserve(list.size());
    rows.reserve(rows.size() + list.size());

    wxString row;
    for (const MovieRec& rec : list)
    {
        lines.Add(rec.MOVIE_PATH);

        row.clear();
        AppendRow(row, prefix, rec.MOVIE_NAME, rec.MOVIE_PATH.AfterLast(sep), ParseScore(rec.SCORE, false),
                  ParseLength(rec.MOVIE_LENGTH), ParseSize(rec.MOVIE_SIZE), rec.COMMENT1, style.width,
                  style.height, style.count, ParseFileDate(rec.LAST_DATE));
        rows.Add(row);
    }

    const wxString listFile = ListFilePath(thumbRoot);
    if (!listFile.empty())
    {
        // An unwritable list file must not interrupt the listing.
        wxLogNull quiet;
        WriteTextFileCrlf(listFile, lines);
    }
    return static_cast<int>(list.size());
}

int DataRecordParser::SetMoviePathsFromMovieTable(const MovieList& list, wxArrayString& paths)
{
    paths.clear();
    paths.reserve(list.size());
    for (const MovieRec& rec : list)
        paths.Add(rec.MOVIE_PATH);
    return static_cast<int>(list.size());
}

int DataRecordParser::GetMovieDataRecordFromMovieTable(const MovieList& list, MovieRec& record, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        return -1;
    record = list[static_cast<size_t>(index)];
    return 0;
}

wxString DataRecordParser::GetPropertyTextFromMovieDataRecord(const MovieRec& record)
{
    return wxString::Format(
        _("Path: %s\nLength: %s (%s)\nSize: %s (%s)\nLastDate: %s\nVideo: %s\nAudio: %s\nViewCount: %s\n (ViewDate: %s)\n%s"),
        record.MOVIE_PATH, ParseLength(record.MOVIE_LENGTH), record.MOVIE_LENGTH, ParseSize(record.MOVIE_SIZE),
        record.MOVIE_SIZE, record.LAST_DATE, record.VIDEO, record.AUDIO, record.VIEW_COUNT, record.VIEW_DATE,
        record.NOTE);
}
