#include "DataRecordParser.h"

#include "FilePath.h"
#include "ImageFile.h"
#include "TextFile.h"

#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <string>
#include <unordered_map>

DataRecordParser::Style DataRecordParser::m_style_movie;
DataRecordParser::Colours DataRecordParser::m_colours;

namespace
{
double Linear(unsigned char channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(DataRecordParser::Rgb c)
{
    return 0.2126 * Linear(c.r) + 0.7152 * Linear(c.g) + 0.0722 * Linear(c.b);
}

DataRecordParser::Rgb Mix(DataRecordParser::Rgb from, DataRecordParser::Rgb to, int step, int steps)
{
    const auto channel = [step, steps](unsigned char a, unsigned char b) {
        return static_cast<unsigned char>((a * (steps - step) + b * step + steps / 2) / steps);
    };
    return {channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b)};
}
}

double DataRecordParser::Contrast(Rgb a, Rgb b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

DataRecordParser::Rgb DataRecordParser::Readable(Rgb colour, Rgb background, double minimum)
{
    if (Contrast(colour, background) >= minimum)
        return colour;
    // Toward the end that stands out more from the background first: light
    // text on dark, dark on light, as the theme's own text is.
    const Rgb white{255, 255, 255}, black{0, 0, 0};
    const bool lightFirst = Contrast(white, background) >= Contrast(black, background);
    const Rgb ends[] = {lightFirst ? white : black, lightFirst ? black : white};
    constexpr int kSteps = 64;
    for (const Rgb& end : ends)
    {
        for (int step = 1; step <= kSteps; ++step)
        {
            const Rgb mixed = Mix(colour, end, step, kSteps);
            if (Contrast(mixed, background) >= minimum)
                return mixed;
        }
    }
    return ends[0];
}

wxString DataRecordParser::Html(Rgb c)
{
    return wxString::Format("#%02x%02x%02x", c.r, c.g, c.b);
}

DataRecordParser::Colours DataRecordParser::ColoursFor(Rgb text, Rgb background, Rgb highlight, Rgb highlightText,
                                                       Rgb grey)
{
    const bool dark = Luminance(background) < 0.2;
    const Rgb score = dark ? Rgb{0xff, 0x7b, 0x72} : Rgb{0xff, 0x00, 0x00};
    const Rgb comment = dark ? Rgb{0x79, 0xc0, 0xff} : Rgb{0x00, 0x00, 0xff};
    // The selection keeps the theme's text colour; its background gives way.
    const Rgb selection = Readable(highlight, highlightText);
    Colours c;
    c.text = Html(Readable(text, background));
    c.background = Html(background);
    c.score = Html(Readable(score, background));
    c.comment = Html(Readable(comment, background));
    c.offline = Html(Readable(grey, background));
    c.selection = Html(selection);
    c.selectedText = Html(highlightText);
    c.selectedScore = Html(Readable(score, selection));
    c.selectedComment = Html(Readable(comment, selection));
    c.selectedOffline = Html(Readable(grey, selection));
    return c;
}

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

// Row building runs once per record of lists of 100,000 and more: every piece
// goes straight into the row as wide characters, with no temporary strings and
// no locale conversion on the way.
static_assert(wxUSE_UNICODE_WCHAR, "rows are assembled from wide-character spans");

// A run of characters inside some string that outlives its use.
struct Span
{
    const wchar_t* p = nullptr;
    size_t n = 0;
};

Span Of(const wxString& s)
{
    return {s.wc_str(), s.length()};
}

bool Equals(Span s, const wchar_t* literal)
{
    return std::wcslen(literal) == s.n && std::wmemcmp(s.p, literal, s.n) == 0;
}

// Digits of v, written backwards so that they end at end.
wchar_t* FormatInt(wchar_t* end, long long v)
{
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
    return p;
}

void AppendInt(wxString& out, long long v)
{
    wchar_t buf[24];
    const wchar_t* p = FormatInt(buf + 24, v);
    out.append(p, static_cast<size_t>(buf + 24 - p));
}

// "%02d": at least two digits, a minus sign counting as one character.
void AppendInt02(wchar_t*& out, long long v)
{
    if (v >= 0 && v < 10)
        *out++ = L'0';
    wchar_t buf[24];
    const wchar_t* p = FormatInt(buf + 24, v);
    while (p < buf + 24)
        *out++ = *p++;
}

void AppendEscaped(wxString& out, Span s)
{
    const wchar_t* run = s.p;
    const wchar_t* const end = s.p + s.n;
    for (const wchar_t* c = s.p; c < end; ++c)
    {
        const wchar_t* entity;
        switch (*c)
        {
        case L'&': entity = L"&amp;"; break;
        case L'<': entity = L"&lt;"; break;
        case L'>': entity = L"&gt;"; break;
        case L'"': entity = L"&quot;"; break;
        case L'\'': entity = L"&#39;"; break;
        default: continue;
        }
        out.append(run, static_cast<size_t>(c - run));
        out.append(entity);
        run = c + 1;
    }
    out.append(run, static_cast<size_t>(end - run));
}

void AppendEscaped(wxString& out, const wxString& text)
{
    AppendEscaped(out, Of(text));
}

// The texts that every row repeats, translated once per list.
struct RowTexts
{
    wxString star = _("*");
    wxString plus = _("+");
    wxString stillPicture = _("still picture");
    wxString unknownLength = _("unknown length");
    wxString offline = _("Offline");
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

// "%02d:%02d:%02d" of hours, minutes and seconds (truncating, remainders
// with the sign of s) into buf, which holds 80 characters.
Span LengthText(long long s, wchar_t* buf)
{
    wchar_t* o = buf;
    AppendInt02(o, s / 3600);
    *o++ = L':';
    AppendInt02(o, (s % 3600) / 60);
    *o++ = L':';
    AppendInt02(o, s % 60);
    return {buf, static_cast<size_t>(o - buf)};
}

// Size by its count of decimal digits, cut, never rounded; buf holds 32
// characters.
Span SizeText(Span t, wchar_t* buf)
{
    if (Equals(t, L"-1") || t.n > 12)
        return {buf, 0};
    wchar_t* o = buf;
    if (t.n <= 3)
    {
        o = std::wmemcpy(o, t.p, t.n) + t.n;
        o = std::wmemcpy(o, L"Byte", 4) + 4;
        return {buf, static_cast<size_t>(o - buf)};
    }
    const size_t whole = t.n <= 6 ? t.n - 3 : t.n <= 9 ? t.n - 6 : t.n - 9;
    const wchar_t* unit = t.n <= 6 ? L"KB" : t.n <= 9 ? L"MB" : L"GB";
    o = std::wmemcpy(o, t.p, whole) + whole;
    *o++ = L'.';
    o = std::wmemcpy(o, t.p + whole, 2) + 2;
    o = std::wmemcpy(o, unit, 2) + 2;
    return {buf, static_cast<size_t>(o - buf)};
}

// The date part: the text before the first blank.
Span DatePart(Span t)
{
    const wchar_t* blank = std::wmemchr(t.p, L' ', t.n);
    return {t.p, blank ? static_cast<size_t>(blank - t.p) : t.n};
}

// A stored date "YYYY-MM-DD", optionally followed by " HH:MM:SS", read into
// a calendar date; false for any other text (it then shows as it is).
bool ReadStoredDate(Span t, wxDateTime& out, bool withTime)
{
    const auto digits = [&t](size_t at, size_t n, int& value) {
        value = 0;
        for (size_t i = at; i < at + n; ++i)
        {
            if (i >= t.n || t.p[i] < L'0' || t.p[i] > L'9')
                return false;
            value = value * 10 + static_cast<int>(t.p[i] - L'0');
        }
        return true;
    };
    int y, mo, d;
    if (t.n < 10 || t.p[4] != L'-' || t.p[7] != L'-' || !digits(0, 4, y) || !digits(5, 2, mo) || !digits(8, 2, d))
        return false;
    if (mo < 1 || mo > 12 || d < 1 || d > wxDateTime::GetNumberOfDays(static_cast<wxDateTime::Month>(mo - 1), y))
        return false;
    int h = 0, mi = 0, s = 0;
    if (withTime && t.n >= 19 && t.p[10] == L' ' && t.p[13] == L':' && t.p[16] == L':' && digits(11, 2, h) &&
        digits(14, 2, mi) && digits(17, 2, s) && h < 24 && mi < 60 && s < 62)
    {
        out.Set(static_cast<wxDateTime::wxDateTime_t>(d), static_cast<wxDateTime::Month>(mo - 1), y,
                static_cast<wxDateTime::wxDateTime_t>(h), static_cast<wxDateTime::wxDateTime_t>(mi),
                static_cast<wxDateTime::wxDateTime_t>(s > 59 ? 59 : s));
        return out.IsValid();
    }
    if (withTime && t.n > 10)
        return false; // a time that is not one: the text shows as stored
    out.Set(static_cast<wxDateTime::wxDateTime_t>(d), static_cast<wxDateTime::Month>(mo - 1), y);
    return out.IsValid();
}

// With no locale chosen (C or POSIX) the C library's short date is the
// ambiguous "12/14/26": ISO 8601 then.
bool UsesLocaleDates()
{
    const char* name = std::setlocale(LC_TIME, nullptr);
    if (!name)
        return false;
    return std::strcmp(name, "C") != 0 && std::strcmp(name, "POSIX") != 0 && std::strncmp(name, "C.", 2) != 0;
}

wxString FormatStoredDate(Span t, bool withTime, bool localeDates)
{
    wxDateTime when;
    if (!ReadStoredDate(t, when, withTime))
        return wxString(t.p, t.n);
    if (localeDates)
        return when.Format(withTime && t.n > 10 ? "%x %X" : "%x");
    return when.Format(withTime && t.n > 10 ? "%Y-%m-%d %H:%M:%S" : "%Y-%m-%d");
}

// Row dates of one list: each day is formatted once, however many files share it.
class DateTexts
{
public:
    Span Show(Span stored)
    {
        const Span day = DatePart(stored);
        if (day.n != 10)
            return day;
        const std::wstring key(day.p, day.n);
        auto found = m_days.find(key);
        if (found == m_days.end())
            found = m_days.emplace(key, FormatStoredDate(day, false, m_localeDates)).first;
        return {found->second.wc_str(), found->second.length()};
    }

private:
    const bool m_localeDates = UsesLocaleDates();
    std::unordered_map<std::wstring, wxString> m_days;
};

// The UTF-8 form of s. Values that name no character (surrogates, above
// U+10FFFF) become U+FFFD rather than spoiling the file.
void AppendUtf8(std::string& out, Span s)
{
    for (const wchar_t* c = s.p; c < s.p + s.n; ++c)
    {
        wxUint32 cp = static_cast<wxUint32>(*c);
        if (cp < 0x80)
        {
            out += static_cast<char>(cp);
            continue;
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = 0xFFFD;
        if (cp < 0x800)
        {
            out += static_cast<char>(0xC0 | (cp >> 6));
        }
        else if (cp < 0x10000)
        {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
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
    AppendEscaped(out, Of(text));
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

bool DataRecordParser::IsBadThumbUrl(const wxString& url)
{
    if (!url.StartsWith("file:"))
        return false;
    const wxString path = wxFileName::URLToFileName(url).GetFullPath();
    return wxFileName::FileExists(path) && !IsWholeImageFile(path);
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
    const Span date = DatePart(Of(text));
    return wxString(date.p, date.n);
}

wxString DataRecordParser::DateText(const wxString& stored)
{
    return FormatStoredDate(DatePart(Of(stored)), false, UsesLocaleDates());
}

wxString DataRecordParser::DateTimeText(const wxString& stored)
{
    return FormatStoredDate(Of(stored), true, UsesLocaleDates());
}

wxString DataRecordParser::ParseLength(const wxString& text)
{
    wchar_t buf[80];
    const Span length = LengthText(LeadingInteger(text), buf);
    return wxString(length.p, length.n);
}

wxString DataRecordParser::ParseSize(const wxString& text)
{
    wchar_t buf[32];
    const Span size = SizeText(Of(text), buf);
    return wxString(size.p, size.n);
}

wxString DataRecordParser::ParseScore(const wxString& text, bool showPlus)
{
    return ScoreText(LeadingInteger(text), showPlus, RowTexts());
}

namespace
{
// What every row of one list shares: the markup around the fields, built once.
struct RowFrame
{
    wxString head;      // up to the strip cell's contents
    wxString imgHead;   // "<img ... src=\"" and the thumbnail folder's URL
    wxString imgTail[100]; // "_NN.jpg\"/>" for NN = 1 .. 99 (slot 0 unused)
    int count = 0;
    wxString nameHead;  // between the strip and the file name
    wxString lineHead;  // between the file name and the length
    wxString stillPicture;
    wxString unknownLength;
    wxString id; // the row's escaped thumbnail id; its storage serves every row
    wxString offlineHead; // before an offline row's name
    wxString offlineTail; // after it: the mark

    wxString scoreHead;   // the score's font, before the score
    wxString commentHead; // between the score and the comment
    wxString tail;        // after the comment

    RowFrame(const wxString& thumbPrefix, int width, int height, int thumbCount, int textWidth,
             const RowTexts& texts)
        : count(thumbCount)
    {
        const DataRecordParser::Colours& colours = DataRecordParser::m_colours;
        if (!colours.text.empty())
        {
            head = L"<FONT COLOR=\"";
            AppendEscaped(head, colours.text);
            head += L"\">";
        }
        // Attribute names in capitals: the renderer upper-cases the names it
        // reads with the C library, which turns "width" into "WİDTH" under a
        // Turkish locale and the attribute is lost; capitals stay as they are.
        // The text column is at least textWidth wide and takes the rest of
        // the row, so comments wrap only where the list ends.
        head += L"<TABLE CELLPADDING=\"0\" CELLSPACING=\"0\" BORDER=\"0\" WIDTH=\"100%\"><TR><TD WIDTH=\"";
        AppendInt(head, static_cast<long long>(width) * thumbCount + 10);
        head += L"\">";
        imgHead = L"<IMG WIDTH=\"";
        AppendInt(imgHead, width);
        imgHead += L"\" HEIGHT=\"";
        AppendInt(imgHead, height);
        imgHead += L"\" SRC=\"";
        imgHead += thumbPrefix;
        nameHead = L"</TD><TD WIDTH=\"";
        AppendInt(nameHead, textWidth);
        nameHead += L"\"><TABLE CELLPADDING=\"0\" CELLSPACING=\"0\" BORDER=\"0\" WIDTH=\"100%\"><TR><TD><FONT SIZE=\"2\">";
        lineHead = L"</FONT> </TD></TR><TR><TD><FONT SIZE=\"2\">";
        AppendEscaped(stillPicture, texts.stillPicture);
        AppendEscaped(unknownLength, texts.unknownLength);
        offlineHead = L"<FONT COLOR=\"";
        AppendEscaped(offlineHead, colours.offline);
        offlineHead += L"\">";
        offlineTail = L" <I>";
        AppendEscaped(offlineTail, texts.offline);
        offlineTail += L"</I></FONT>";
        scoreHead = L" </FONT> <FONT SIZE=\"2\" COLOR=\"";
        AppendEscaped(scoreHead, colours.score);
        scoreHead += L"\"><B>";
        commentHead = L"</B></FONT> <FONT SIZE=\"2\" COLOR=\"";
        AppendEscaped(commentHead, colours.comment);
        commentHead += L"\"><B>";
        tail = L"</B></FONT> </TD></TR></TABLE></TD></TR></TABLE>";
        if (!colours.text.empty())
            tail += L"</FONT>";
    }

    // "_NN.jpg\"/>"; numbers past 99 are formatted when they come.
    void AppendImgTail(wxString& out, int i)
    {
        if (i < 100)
        {
            wxString& tail = imgTail[i];
            if (tail.empty())
                tail = MakeImgTail(i);
            out += tail;
        }
        else
            out += MakeImgTail(i);
    }

    static wxString MakeImgTail(int i)
    {
        wchar_t buf[32];
        wchar_t* o = buf;
        *o++ = L'_';
        AppendInt02(o, i);
        wxString tail(buf, static_cast<size_t>(o - buf));
        tail += L".jpg\"/>";
        return tail;
    }
};

// The fields of one row, unescaped, as the row shows them.
struct RowFields
{
    Span thumbId;
    Span fileName;
    Span score;  // already escaped (built from translated texts once per list)
    Span length;
    Span size;
    Span date;   // as the user reads it (DataRecordParser::DateText)
    Span comment;
    bool offline = false; // the file lies in an offline watch folder
};

void AppendRow(wxString& out, RowFrame& frame, const RowFields& f)
{
    out += frame.head;
    if (frame.count > 0)
    {
        // The id goes into every image reference: escape it once.
        frame.id.clear();
        AppendEscaped(frame.id, f.thumbId);
        for (int i = 1; i <= frame.count; ++i)
        {
            out += frame.imgHead;
            out += frame.id;
            frame.AppendImgTail(out, i);
        }
    }
    out += frame.nameHead;
    if (f.offline)
        out += frame.offlineHead;
    AppendEscaped(out, f.fileName);
    if (f.offline)
        out += frame.offlineTail;
    out += frame.lineHead;

    if (Equals(f.length, L"00:00:00"))
        out += frame.stillPicture;
    else if (Equals(f.length, L"00:00:-1"))
        out += frame.unknownLength;
    else
        AppendEscaped(out, f.length);
    out += L" [";
    AppendEscaped(out, f.date);
    out += L"] ";
    AppendEscaped(out, f.size);
    out += frame.scoreHead;
    out.append(f.score.p, f.score.n);
    out += frame.commentHead;
    AppendEscaped(out, f.comment);
    out += frame.tail;
}
}

wxString DataRecordParser::makeHtmlRow(const wxString& thumbRoot, const wxString& thumbId, const wxString& fileName,
                                       const wxString& scoreText, const wxString& lengthText,
                                       const wxString& sizeText, const wxString& comment, int width, int height,
                                       int count, const wxString& dateText)
{
    RowFrame frame(GetThumbUrlPrefix(thumbRoot, width, height, count), width, height, count,
                   m_style_movie.textWidth, RowTexts());
    wxString score;
    AppendEscaped(score, scoreText);
    RowFields f;
    f.thumbId = Of(thumbId);
    f.fileName = Of(fileName);
    f.score = Of(score);
    f.length = Of(lengthText);
    f.size = Of(sizeText);
    const wxString date = DateText(dateText);
    f.date = Of(date);
    f.comment = Of(comment);
    wxString out;
    AppendRow(out, frame, f);
    return out;
}

namespace
{
// Rows in the current style, one record at a time.
class RowMaker
{
public:
    RowMaker(const wxString& thumbRoot, const std::vector<wxString>& offlineFolders)
        : m_offlineFolders(offlineFolders)
        , m_frame(DataRecordParser::GetThumbUrlPrefix(thumbRoot), DataRecordParser::m_style_movie.width,
                  DataRecordParser::m_style_movie.height, DataRecordParser::m_style_movie.count,
                  DataRecordParser::m_style_movie.textWidth, m_texts)
        , m_sep(static_cast<wchar_t>(FilePath::Separator().GetValue()))
    {
        // The five score texts (0 to 4 stars), escaped once.
        for (int k = 0; k < 5; ++k)
            AppendEscaped(m_scores[k], ScoreText(k, false, m_texts));
    }

    // Appends rec's row to row, reserving reserve characters more than its
    // name and comment take (0: none).
    void Make(const MovieRec& rec, wxString& row, size_t reserve)
    {
        wchar_t lengthBuf[80];
        wchar_t sizeBuf[32];
        const long long score = LeadingInteger(rec.SCORE);
        RowFields f;
        f.thumbId = Of(rec.MOVIE_NAME);
        const Span path = Of(rec.MOVIE_PATH);
        const wchar_t* name = path.p + path.n;
        while (name > path.p && name[-1] != m_sep)
            --name;
        f.fileName = {name, static_cast<size_t>(path.p + path.n - name)};
        f.score = Of(m_scores[score < 0 ? 0 : score > 4 ? 4 : score]);
        f.length = LengthText(LeadingInteger(rec.MOVIE_LENGTH), lengthBuf);
        f.size = SizeText(Of(rec.MOVIE_SIZE), sizeBuf);
        f.date = m_dates.Show(Of(rec.LAST_DATE));
        f.comment = Of(rec.COMMENT1);
        for (const wxString& folder : m_offlineFolders)
        {
            if (folder.length() < path.n && std::wmemcmp(path.p, folder.wc_str(), folder.length()) == 0)
            {
                f.offline = true;
                break;
            }
        }
        if (reserve)
            row.reserve(reserve + f.fileName.n + f.comment.n);
        AppendRow(row, m_frame, f);
    }

private:
    const std::vector<wxString>& m_offlineFolders;
    const RowTexts m_texts;
    RowFrame m_frame;
    wxString m_scores[5];
    DateTexts m_dates;
    const wchar_t m_sep;
};
}

int DataRecordParser::QueryHtmlFromWatch(const MovieList& list, wxArrayString& rows, const wxString& thumbRoot,
                                         int viewType, const std::vector<wxString>& offlineFolders)
{
    (void)viewType; // one layout only; every record gets its row so rows and paths stay aligned

    RowMaker maker(thumbRoot, offlineFolders);

    // The list file's bytes, encoded as the rows are built.
    std::string lines;

    // Each row is built in place in its slot: no copy of a row per record.
    const size_t first = rows.size();
    if (!list.empty())
        rows.Add(wxString(), list.size());
    size_t estimate = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const MovieRec& rec = list[i];
        const Span path = Of(rec.MOVIE_PATH);
        if (i == 0)
            lines.reserve(list.size() * (path.n + 8));
        AppendUtf8(lines, path);
        lines += "\r\n";

        wxString& row = rows[first + i];
        maker.Make(rec, row, estimate);
        if (!estimate)
            estimate = row.length() + 16;
    }

    const wxString listFile = ListFilePath(thumbRoot);
    if (!listFile.empty())
    {
        // An unwritable list file must not interrupt the listing.
        wxLogNull quiet;
        WriteTextFileBytes(listFile, lines.data(), lines.size());
    }
    return static_cast<int>(list.size());
}

wxString DataRecordParser::HtmlRowOf(const MovieRec& record, const wxString& thumbRoot,
                                     const std::vector<wxString>& offlineFolders)
{
    wxString row;
    RowMaker(thumbRoot, offlineFolders).Make(record, row, 0);
    return row;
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
        record.MOVIE_SIZE, DateTimeText(record.LAST_DATE), record.VIDEO, record.AUDIO, record.VIEW_COUNT,
        DateTimeText(record.VIEW_DATE),
        record.NOTE);
}
