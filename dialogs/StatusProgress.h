#pragma once

#include <wx/string.h>

class wxButton;
class wxGauge;
class wxSizeEvent;
class wxStaticText;
class wxStatusBar;

// A progress bar with "done/total" in the last field of a status bar, beside
// the texts of the fields before it, and optionally a Stop button (its
// command event travels up to the window like any button's). The field has
// no width while nothing is in progress.
class StatusProgress
{
public:
    // The bar gets one field more for it. stopId: the Stop button's id, or
    // wxID_NONE for none.
    StatusProgress(wxStatusBar* bar, int stopId, const wxString& stopLabel = wxString());
    ~StatusProgress();
    StatusProgress(const StatusProgress&) = delete;
    StatusProgress& operator=(const StatusProgress&) = delete;

    // total <= 0: the amount of work is not known yet; the bar pulses.
    void Show(long done, long total);
    void Hide();
    bool IsShown() const { return m_shown; }

    wxGauge* GetGauge() const { return m_gauge; }
    wxStaticText* GetText() const { return m_text; }
    wxButton* GetStopButton() const { return m_stop; }

private:
    void SetFieldWidth(int width);
    void Place();
    void OnSize(wxSizeEvent& event);

    wxStatusBar* m_bar;
    int m_field;
    wxGauge* m_gauge = nullptr;
    wxStaticText* m_text = nullptr;
    wxButton* m_stop = nullptr;
    bool m_shown = false;
};
