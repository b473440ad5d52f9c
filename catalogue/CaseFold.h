#pragma once

#include <wx/string.h>

#include <cstddef>
#include <string>

namespace catalogue
{
// Letter case folded for the keyword search, in every script: Unicode's full
// case folding (so ß and ẞ read as "ss" and a final ς as σ), with both Turkish
// i's (İ and ı) read as the plain i so that Turkish and other spellings of a
// name meet. Marks stay (ö is not o); no locale is consulted. Bytes that are
// not UTF-8 are kept as they are.
void FoldCaseUtf8(const char* text, size_t bytes, std::string& out);
wxString FoldCase(const wxString& text);
// Whether FoldCaseUtf8 would return the text unchanged (plain ASCII without
// capitals), checked without building anything.
bool IsFoldedAscii(const char* text, size_t bytes);
// SQLite's LIKE (no escape character) over UTF-8 texts both folded as above:
// % any run of characters, _ one character, everything else itself.
bool LikeFoldedUtf8(const char* text, size_t textBytes, const char* pattern, size_t patternBytes);
}
