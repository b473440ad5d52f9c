#include "OniRegEx.h"

#include <oniguruma.h>

#include <mutex>
#include <string>

namespace
{
void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        OnigEncoding encodings[] = {ONIG_ENCODING_ASCII};
        onig_initialize(encodings, 1);
    });
}

// One byte per character, so byte offsets are character indexes. Characters
// outside Latin-1 become one fixed non-ASCII byte: taking only their low 8 bits
// would turn some of them into ASCII letters or even a line feed (U+300A), and
// the search would then see text that is not there.
std::string Narrow(const wxString& text)
{
    std::string bytes;
    bytes.reserve(text.length() + 1);
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
    {
        const wxUniChar::value_type c = (*it).GetValue();
        bytes.push_back(static_cast<char>(c < 0x100 ? c : 0xBF));
    }
    return bytes;
}

struct Regex
{
    regex_t* reg = nullptr;
    ~Regex()
    {
        if (reg)
            onig_free(reg);
    }
};

struct Region
{
    OnigRegion* region = onig_region_new();
    ~Region()
    {
        if (region)
            onig_region_free(region, 1);
    }
};
}

namespace
{
// The pattern compiled once for any number of searches; null when it does not compile.
bool Compile(const wxString& pattern, Regex& re)
{
    InitOnce();
    const std::string pat = Narrow(pattern);
    // The pattern ends at its first zero byte, as a C string would.
    const size_t patLen = pat.find('\0') == std::string::npos ? pat.size() : pat.find('\0');
    const auto* patStart = reinterpret_cast<const OnigUChar*>(pat.data());
    OnigErrorInfo einfo;
    if (onig_new(&re.reg, patStart, patStart + patLen, ONIG_OPTION_MULTILINE, ONIG_ENCODING_ASCII,
                 ONIG_SYNTAX_DEFAULT, &einfo) != ONIG_NORMAL)
    {
        re.reg = nullptr;
        return false;
    }
    return true;
}

// One search from offset in subject (subj is its narrowed copy).
int Search(const Regex& re, const wxString& subject, const std::string& subj, wxArrayString& matches, int& offset)
{
    if (offset < 0 || static_cast<size_t>(offset) > subj.size())
        return -1;
    Region rg;
    if (!rg.region)
        return -1;
    const auto* str = reinterpret_cast<const OnigUChar*>(subj.data());
    const OnigUChar* end = str + subj.size();
    const int r = onig_search(re.reg, str, end, str + offset, end, rg.region, ONIG_OPTION_NONE);
    if (r < 0) // ONIG_MISMATCH or an error
        return -1;

    matches.clear();
    for (int k = 0; k < rg.region->num_regs; ++k)
    {
        const int b = rg.region->beg[k];
        const int e = rg.region->end[k];
        if (b < 0 || e < b)
            matches.Add(wxString());
        else
            matches.Add(subject.Mid(b, e - b));
    }
    offset = rg.region->end[0];
    return 0;
}
}

int OnigRegMatches(wxString pattern, wxString subject, wxArrayString& matches, int& offset)
{
    Regex re;
    if (!Compile(pattern, re))
        return -1;
    return Search(re, subject, Narrow(subject), matches, offset);
}

int OnigRegGetMatch_all(wxString pattern, wxString subject, int index, wxArrayString& result)
{
    result.clear();
    // Compiled and narrowed once: a report is searched for each of its streams.
    Regex re;
    if (!Compile(pattern, re))
        return 0;
    const std::string subj = Narrow(subject);
    int offset = 0;
    int count = 0;
    wxArrayString local;
    while (true)
    {
        const int before = offset;
        if (Search(re, subject, subj, local, offset) != 0)
            break;
        result.Add(index >= 0 && static_cast<size_t>(index) < local.size() ? local[index] : wxString());
        ++count;
        // An empty match would be found again at the same place for ever.
        if (offset == before)
        {
            if (static_cast<size_t>(offset) >= subject.length())
                break;
            ++offset;
        }
    }
    return count;
}
