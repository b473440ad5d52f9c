#pragma once

#include "DataRecordParser.h"
#include "TestSupport.h"
#include "frmmain.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/htmllbox.h>
#include <wx/settings.h>

#include <map>

namespace themetest
{
inline int Luminance(const wxColour& c)
{
    return (299 * c.Red() + 587 * c.Green() + 114 * c.Blue()) / 1000;
}

// What the screen shows of a window, as a screenshot tool sees it (a
// toolkit screen DC can hand back what was drawn before a theme change).
inline wxImage Grab(wxWindow* window)
{
    const wxRect r = window->GetScreenRect();
    const wxString file = testsupport::Home() + "/grab.png";
    wxArrayString argv;
    for (const wxString& a : {wxString("import"), wxString("-window"), wxString("root"), wxString("-crop"),
                              wxString::Format("%dx%d+%d+%d", r.width, r.height, r.x, r.y), file})
        argv.Add(a);
    if (testsupport::Run(argv) != 0)
        return wxImage();
    wxImage image(file, wxBITMAP_TYPE_PNG);
    wxRemoveFile(file);
    return image;
}

// Pixels of the text column of the first row (right of the strip) that are
// much lighter and much darker than the list's background.
inline void CountTextPixels(const wxImage& image, int x0, int height, int& lighter, int& darker, int& background)
{
    lighter = darker = background = 0;
    if (!image.IsOk())
        return;
    std::map<int, int> seen;
    for (int y = 0; y < std::min(height, image.GetHeight()); ++y)
        for (int x = x0; x < image.GetWidth() - 30; ++x)
            ++seen[(299 * image.GetRed(x, y) + 587 * image.GetGreen(x, y) + 114 * image.GetBlue(x, y)) / 1000];
    background = 0;
    int most = 0;
    for (const auto& [lum, n] : seen)
        if (n > most)
        {
            most = n;
            background = lum;
        }
    for (const auto& [lum, n] : seen)
    {
        if (lum > background + 90)
            lighter += n;
        else if (lum < background - 90)
            darker += n;
    }
}
}

// The list's background is the system's list colour and its text stands out
// from it: drawn text is on the far side of the background from the theme's
// own text colour never.
inline void ExpectReadableList(frmMain* frame, wxSimpleHtmlListBox* page)
{
    using namespace themetest;
    ASSERT_NE(page, nullptr);
    const wxColour listBg = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
    const bool dark = Luminance(listBg) < 128;
    EXPECT_EQ(page->GetBackgroundColour(), listBg);
    const DataRecordParser::Colours& colours = DataRecordParser::m_colours;
    EXPECT_EQ(wxColour(colours.background), listBg);
    const auto rgb = [](const wxColour& c) { return DataRecordParser::Rgb{c.Red(), c.Green(), c.Blue()}; };
    for (const wxString& text : {colours.text, colours.score, colours.comment, colours.offline})
        EXPECT_GE(DataRecordParser::Contrast(rgb(wxColour(text)), rgb(listBg)), 4.5) << text << " on " << colours.background;
    for (const wxString& text : {colours.selectedText, colours.selectedScore, colours.selectedComment})
        EXPECT_GE(DataRecordParser::Contrast(rgb(wxColour(text)), rgb(wxColour(colours.selection))), 4.5)
            << text << " on " << colours.selection;
    EXPECT_EQ(page->GetSelectionBackground(), wxColour(colours.selection));

    page->SetSelection(wxNOT_FOUND);
    page->Refresh();
    // A theme change restyles the windows in later turns of the event loop:
    // the screen is looked at until the list's background shows, for a while.
    const DataRecordParser::Style& style = DataRecordParser::m_style_movie;
    int lighter = 0, darker = 0, background = 0;
    const wxLongLong end = wxGetLocalTimeMillis() + 3000;
    wxGUIEventLoop loop; // a running loop paints; yields alone may not
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        CountTextPixels(Grab(page), style.width * style.count + 12, 40, lighter, darker, background);
        if (std::abs(background - Luminance(listBg)) <= 12 || wxGetLocalTimeMillis() > end)
            loop.ScheduleExit();
    });
    timer.Start(100);
    loop.Run();
    timer.Stop();
    EXPECT_NEAR(background, Luminance(listBg), 12);
    // The file name: text pixels contrast with the background in the theme's direction only.
    if (dark)
    {
        EXPECT_GT(lighter, 50);
        EXPECT_EQ(darker, 0);
    }
    else
    {
        EXPECT_GT(darker, 50);
        EXPECT_EQ(lighter, 0);
    }
    (void)frame;
}
