#include "DataRecordParser.h"

#include "FilePath.h"
#include "TextFile.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <climits>
#include <string>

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

// Row building runs once per record of lists of 100,000 and more: digits and
// literals go in as wide characters, with no locale conversion on the way.
void AppendInt(wxString& out, long long v)
{
    wchar_t buf[24];
    wchar_t* end = buf + 24;
    wchar_t* p = end;
    const bool negative = v < 0;
    unsigned long long u = negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    do
    {
        *--p = static_cast<wchar_t>(L'0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (negative)
        *--p = L'-';
    out.append(p, static_cast<size_t>(end - p));
}

// "%02d": at least two digits, a minus sign counting as one character.
void AppendInt02(wxString& out, long long v)
{
    if (v >= 0 && v < 10)
        out += L'0';
    AppendInt(out, v);
}

void AppendEscaped(wxString& out, const wxString& text)
{
    const std::wstring& w = text.ToStdWstring();
    size_t from = 0;
    for (;;)
    {
        const size_t at = w.find_first_of(L"&<>\"'", from);
        out.append(w.data() + from, (at == std::wstring::npos ? w.size() : at) - from);
        if (at == std::wstring::npos)
            return;
        switch (w[at])
        {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        default: out += L"&#39;"; break;
        }
        from = at + 1;
    }
}

// The texts that every row repeats, translated once per list.
struct RowTexts
{
    wxString star = _("*");
    wxString plus = _("+");
    wxString stillPicture = _("still picture");
    wxString unknownLength = _("unknown length");
};

wxString ScoreText(long long k, bool showPlus, const RowTexts& t)
{
    wxString out;
    for (int i = 0; i < 4; ++i)
    {
        if (i < k)
            out += t.star;
        else if (showPlus)
            out += t.plus;
    }
    return out;
}

wxString LengthText(long long s)
{
    wxString out;
    out.reserve(12);
    AppendInt02(out, s / 3600);
    out += L':';
    AppendInt02(out, (s % 3600) / 60);
    out += L':';
    AppendInt02(out, s % 60);
    return out;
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
    AppendEscaped(out, text);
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
    return LengthText(LeadingInteger(text));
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
    return ScoreText(LeadingInteger(text), showPlus, RowTexts());
}

namespace
{
struct RowParts
{
    const wxString* thumbId;
    const wxString* fileName;
    const wxString* scoreText;
    const wxString* lengthText;
    const wxString* sizeText;
    const wxString* comment;
    const wxString* dateText;
};

void AppendRow(wxString& out, const wxString& thumbPrefix, const RowParts& p, int width, int height, int count,
               int textWidth, const RowTexts& texts)
{
    out += L"<TABLE cellpadding=\"0\" cellspacing=\"0\" BORDER=\"0\"><TR><TD width=\"";
    AppendInt(out, static_cast<long long>(width) * count + 10);
    out += L"\">";

    for (int i = 1; i <= count; ++i)
    {
        out += L"<img width=\"";
        AppendInt(out, width);
        out += L"\" height=\"";
        AppendInt(out, height);
        out += L"\" src=\"";
        out += thumbPrefix;
        AppendEscaped(out, *p.thumbId);
        out += L'_';
        AppendInt02(out, i);
        out += L".jpg\"/>";
    }

    out += L"</TD><TD><TABLE cellpadding=\"0\" cellspacing=\"0\" BORDER=\"0\"><TR><TD width=\"";
    AppendInt(out, textWidth);
    out += L"\"><FONT SIZE=\"2\">";
    AppendEscaped(out, *p.fileName);
    out += L"</FONT> </TD></TR><TR><TD><FONT SIZE=\"2\">";

    if (*p.lengthText == L"00:00:00")
        AppendEscaped(out, texts.stillPicture);
    else if (*p.lengthText == L"00:00:-1")
        AppendEscaped(out, texts.unknownLength);
    else
        AppendEscaped(out, *p.lengthText);
    out += L" [";
    if (p.dateText->length() > 2)
        AppendEscaped(out, p.dateText->Mid(2)); // a four-digit year shows with two
    out += L"] ";
    AppendEscaped(out, *p.sizeText);
    out += L" </FONT> <FONT SIZE=\"2\" COLOR=\"red\"><B>";
    AppendEscaped(out, *p.scoreText);
    out += L"</B></FONT> <FONT SIZE=\"2\" COLOR=\"blue\"><B>";
    AppendEscaped(out, *p.comment);
    out += L"</B></FONT> </TD></TR></TABLE></TD></TR></TABLE>";
}
}

wxString DataRecordParser::makeHtmlRow(const wxString& thumbRoot, const wxString& thumbId, const wxString& fileName,
                                       const wxString& scoreText, const wxString& lengthText,
                                       const wxString& sizeText, const wxString& comment, int width, int height,
                                       int count, const wxString& dateText)
{
    const RowParts parts{&thumbId, &fileName, &scoreText, &lengthText, &sizeText, &comment, &dateText};
    wxString out;
    AppendRow(out, GetThumbUrlPrefix(thumbRoot, width, height, count), parts, width, height, count,
              m_style_movie.textWidth, RowTexts());
    return out;
}

int DataRecordParser::QueryHtmlFromWatch(const MovieList& list, wxArrayString& rows, const wxString& thumbRoot,
                                         int viewType)
{
    (void)viewType; // one layout only; every record gets its row so rows and paths stay aligned

    const Style style = m_style_movie;
    const wxString prefix = GetThumbUrlPrefix(thumbRoot, style.width, style.height, style.count);
    const wxUniChar sep = FilePath::Separator();
    const RowTexts texts;

    wxArrayString lines;
    lines.reserve(list.size());

    // Each row is built in place in its slot: no copy of a row per record.
    const size_t first = rows.size();
    if (!list.empty())
        rows.Add(wxString(), list.size());
    size_t estimate = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const MovieRec& rec = list[i];
        lines.Add(rec.MOVIE_PATH);

        const wxString fileName = rec.MOVIE_PATH.AfterLast(sep);
        const wxString scoreText = ScoreText(LeadingInteger(rec.SCORE), false, texts);
        const wxString lengthText = LengthText(LeadingInteger(rec.MOVIE_LENGTH));
        const wxString sizeText = ParseSize(rec.MOVIE_SIZE);
        const wxString dateText = ParseFileDate(rec.LAST_DATE);
        const RowParts parts{&rec.MOVIE_NAME, &fileName, &scoreText, &lengthText, &sizeText, &rec.COMMENT1, &dateText};

        wxString& row = rows[first + i];
        if (estimate)
            row.reserve(estimate + fileName.length() + rec.COMMENT1.length());
        AppendRow(row, prefix, parts, style.width, style.height, style.count, style.textWidth, texts);
        if (!estimate)
            estimate = row.length() + 16;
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
