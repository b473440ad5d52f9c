/*
 * Checks two regular-expression helpers: one finds the next match from a given offset, the other
 * gathers one group from every match. The first returns 0 or -1 and moves the offset behind the
 * match, so a caller steps through a text by passing the same variable again. The second returns
 * the number of matches and empties its result array first. The texts hold Japanese letters
 * because both must count and compare whole characters, not bytes.
 */
#include "OniRegEx.h"

#include <gtest/gtest.h>

namespace
{
const wchar_t kReport[] =
    L"Input #0, matroska,webm, from '/films/\u65e5\u672c\u8a9e.mkv':\n"
    L"  Metadata:\n"
    L"    title           : \u6620\u753b\n"
    L"  Duration: 01:23:45.67, start: 0.000000, bitrate: 1411 kb/s\n"
    L"  Stream #0:0: Video: h264 (High), yuv420p, 640x480, 25 tbr\n"
    L"  Stream #0:1: Audio: mp3, 48000 Hz, stereo\n"
    L"  Stream #0:2: Video: mjpeg, 320x240 \u300a\u30b8\u30e3\u30b1\u30c3\u30c8\u300b\n";
}

TEST(OniRegEx, MatchesGivesWholeMatchGroupsAndEndOffset)
{
    wxArrayString m;
    int offset = 0;
    ASSERT_EQ(OnigRegMatches("Input #0, (.*?),.*?Duration: ([0-9][0-9]:[0-9][0-9]:[0-9][0-9])", kReport, m, offset),
              0);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[1], "matroska");
    EXPECT_EQ(m[2], "01:23:45");
    // Offsets are character indexes into the wide text, Japanese letters included.
    const wxString report(kReport);
    EXPECT_EQ(report.Mid(0, offset).Right(8), "01:23:45");
    EXPECT_TRUE(m[0].StartsWith("Input #0, matroska"));
    EXPECT_TRUE(m[0].Contains(L"\u6620\u753b")); // '.' ran across lines and kept the title intact
}

TEST(OniRegEx, GetMatchAllCollectsEveryMatchInOrder)
{
    wxArrayString found;
    // '.' also matches line feeds here, so the lazy '.*?' is what ends each capture at its own
    // line; a greedy one would run on to the last line feed.
    EXPECT_EQ(OnigRegGetMatch_all(": Video: (.*?)\n", kReport, 1, found), 2);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], "h264 (High), yuv420p, 640x480, 25 tbr");
    // U+300A's low byte is a line feed: the search must not see one there.
    EXPECT_EQ(found[1], L"mjpeg, 320x240 \u300a\u30b8\u30e3\u30b1\u30c3\u30c8\u300b");

    EXPECT_EQ(OnigRegGetMatch_all(": Audio: (.*?)\n", kReport, 1, found), 1);
    EXPECT_EQ(found[0], "mp3, 48000 Hz, stereo");

    found.Add("stale");
    EXPECT_EQ(OnigRegGetMatch_all(": Subtitle: (.*?)\n", kReport, 1, found), 0);
    EXPECT_TRUE(found.empty());
}

TEST(OniRegEx, CharactersOutsideLatin1NeverPassForAscii)
{
    // U+3042's low byte is 'B', U+3030's is '0'.
    wxArrayString m;
    int offset = 0;
    EXPECT_EQ(OnigRegMatches("B", L"\u3042", m, offset), -1);
    EXPECT_EQ(OnigRegMatches("[0-9]", L"\u3030", m, offset), -1);
    EXPECT_EQ(OnigRegMatches("x(.)y", L"x\u3042y", m, offset), 0);
    EXPECT_EQ(m[1], L"\u3042");
    // Three characters: x, U+3042 and y. Counted in UTF-8 bytes the end would be 5.
    EXPECT_EQ(offset, 3);
}

TEST(OniRegEx, FailuresLeaveOutputsAlone)
{
    struct Case
    {
        const char* pattern;
        const char* subject;
    };
    const Case cases[] = {
        {"(abc", "abc"},    // does not compile
        {"[a-", "abc"},     // does not compile
        {"xyz", "abc"},     // no match
        {"abc", "abc abc"}, // no match after the offset below
    };
    for (const Case& c : cases)
    {
        wxArrayString m;
        m.Add("kept");
        // In "abc abc" the second match starts at 4, so from 5 only "bc" is left and the search
        // fails.
        int offset = 5;
        EXPECT_EQ(OnigRegMatches(c.pattern, c.subject, m, offset), -1) << c.pattern;
        EXPECT_EQ(offset, 5) << c.pattern;
        ASSERT_EQ(m.size(), 1u) << c.pattern;
        EXPECT_EQ(m[0], "kept");

        wxArrayString all;
        all.Add("old");
        // This call takes no offset and would find "abc" twice, so that row is left out.
        if (std::string(c.pattern) != "abc")
        {
            EXPECT_EQ(OnigRegGetMatch_all(c.pattern, c.subject, 0, all), 0) << c.pattern;
            EXPECT_TRUE(all.empty());
        }
    }
}

TEST(OniRegEx, OffsetResumesBehindThePreviousMatch)
{
    wxArrayString m;
    int offset = 0;
    ASSERT_EQ(OnigRegMatches("a([0-9])", "a1 a2 a3", m, offset), 0);
    EXPECT_EQ(m[1], "1");
    EXPECT_EQ(offset, 2);
    ASSERT_EQ(OnigRegMatches("a([0-9])", "a1 a2 a3", m, offset), 0);
    EXPECT_EQ(m[1], "2");
    // Counted from the start of the text, not from the previous offset: the second match covers
    // indexes 3 and 4.
    EXPECT_EQ(offset, 5);
    offset = 100; // past the end
    EXPECT_EQ(OnigRegMatches("a", "a1", m, offset), -1);
    EXPECT_EQ(offset, 100);
}

TEST(OniRegEx, GroupOutsideTheMatchIsEmpty)
{
    wxArrayString m;
    int offset = 0;
    ASSERT_EQ(OnigRegMatches("(a)|(b)", "b", m, offset), 0);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0], "b");
    // The unused branch keeps its slot as an empty string, so group numbers still equal array
    // indexes.
    EXPECT_EQ(m[1], "");
    EXPECT_EQ(m[2], "b");
}

TEST(OniRegEx, PatternEndsAtItsFirstZeroCharacter)
{
    wxString pattern("ab");
    // Added as a character because a zero inside a literal would end it there.
    pattern += wxUniChar(0);
    pattern += "zzz";
    wxArrayString m;
    int offset = 0;
    EXPECT_EQ(OnigRegMatches(pattern, "xxabyy", m, offset), 0);
    EXPECT_EQ(m[0], "ab");
}

TEST(OniRegEx, EmptyMatchesDoNotLoopForever)
{
    wxArrayString found;
    EXPECT_EQ(OnigRegGetMatch_all("x*", "ab", 0, found), 3);
    // Empty at 0, "aa" from 1 to 3, empty at 3 before the 'b', empty at 4. After an empty match
    // the search must move on by one character, or it would find the same one again.
    EXPECT_EQ(OnigRegGetMatch_all("a*", "baab", 0, found), 4);
    EXPECT_EQ(wxJoin(found, ','), ",aa,,");
}
