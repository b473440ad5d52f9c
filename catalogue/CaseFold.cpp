/*
 * Folds letter case in UTF-8 text and matches LIKE patterns over the result, so that a keyword
 * search can compare plain bytes. Folding walks the text once: ASCII is converted directly,
 * anything else is decoded to a code point and looked up by binary search in a constant table.
 * Text and pattern must both be folded before they reach the matcher, which knows nothing of
 * letter case.
 */
#include "CaseFold.h"

#include <algorithm>
#include <cstdint>

namespace
{
// The replacement in to is UTF-8 without a terminator; bytes says how much of it counts.
struct Fold
{
    uint32_t from;
    uint8_t bytes;
    char to[7];
};

// Entries must ascend by from, or the binary search in FoldCaseUtf8 misses code points.
const Fold kFolds[] = {
#include "CaseFoldTable.inc"
};

// The code point at text (bytes left: n) and its length in bytes; 0 for a
// byte that does not start well-formed UTF-8.
uint32_t Decode(const unsigned char* s, size_t n, size_t& length)
{
    length = 0;
    const unsigned char c = s[0];
    size_t need;
    uint32_t cp;
    // C0 and C1 could only begin overlong forms, so the range starts at C2. For Ä (C3 84) cp
    // starts as 0x03 and becomes (0x03 << 6) | 0x04 = 0xC4.
    if (c >= 0xC2 && c <= 0xDF)
    {
        need = 2;
        cp = c & 0x1F;
    }
    else if (c >= 0xE0 && c <= 0xEF)
    {
        need = 3;
        cp = c & 0x0F;
    }
    else if (c >= 0xF0 && c <= 0xF4)
    {
        need = 4;
        cp = c & 0x07;
    }
    else
        return 0;
    if (n < need)
        return 0;
    for (size_t i = 1; i < need; ++i)
    {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode are not UTF-8.
    if ((need == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (need == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    length = need;
    return cp;
}
}

namespace catalogue
{
bool IsFoldedAscii(const char* text, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80 || (c >= 'A' && c <= 'Z'))
            return false;
    }
    return true;
}

void FoldCaseUtf8(const char* text, size_t bytes, std::string& out)
{
    out.clear();
    out.reserve(bytes + bytes / 4);
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < bytes)
    {
        const unsigned char c = s[i];
        if (c < 0x80)
        {
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
            ++i;
            continue;
        }
        size_t length;
        const uint32_t cp = Decode(s + i, bytes - i, length);
        if (length == 0)
        {
            // Keeping the byte and stepping over it alone lets decoding pick up again at the very
            // next byte.
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        const Fold* end = std::end(kFolds);
        const Fold* f = std::lower_bound(std::begin(kFolds), end, cp,
                                         [](const Fold& fold, uint32_t v) { return fold.from < v; });
        if (f != end && f->from == cp)
            out.append(f->to, f->bytes);
        else
            out.append(text + i, length);
        i += length;
    }
}

wxString FoldCase(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    std::string folded;
    FoldCaseUtf8(utf8.data(), utf8.length(), folded);
    return wxString::FromUTF8(folded.data(), folded.size());
}

bool LikeFoldedUtf8(const char* t, size_t tn, const char* p, size_t pn)
{
    // One character on: its lead byte and the continuation bytes after it.
    auto next = [](const char* s, size_t n, size_t i) {
        ++i;
        while (i < n && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
        return i;
    };
    // The last % seen and where its run began: a mismatch after it retries
    // with the run one character longer.
    size_t ti = 0, pi = 0, star = std::string::npos, starText = 0;
    while (ti < tn)
    {
        // Wildcards are tested before literals, so a % in the pattern is a wildcard even where the
        // text holds a % too.
        if (pi < pn && p[pi] == '%')
        {
            star = pi++;
            starText = ti;
        }
        else if (pi < pn && p[pi] == '_')
        {
            ti = next(t, tn, ti);
            ++pi;
        }
        else if (pi < pn && p[pi] == t[ti])
        {
            ++ti;
            ++pi;
        }
        else if (star != std::string::npos)
        {
            pi = star + 1;
            // "abab" against "%ab": the pattern is used up at text byte 2, so the run grows to
            // "a", fails on "b", grows to "ab", and the rest matches to the end.
            ti = starText = next(t, tn, starText);
        }
        else
            return false;
    }
    while (pi < pn && p[pi] == '%')
        ++pi;
    return pi == pn;
}
}
