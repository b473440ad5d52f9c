/*
 * Adds a field at the end of a status bar and keeps a gauge, a count and an optional Stop button
 * placed over it. The first Show widens the field and reveals the controls, later ones only update
 * the values, and Hide shrinks the field to nothing again. A resize of the bar places the controls
 * anew. The bar owns the controls as their parent and must outlive this object, whose destructor
 * still uses it.
 */
#include "StatusProgress.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include <vector>

namespace
{
constexpr int kGaugeWidth = 160;
constexpr int kGap = 6;
}

StatusProgress::StatusProgress(wxStatusBar* bar, int stopId, const wxString& stopLabel) : m_bar(bar)
{
    // The old count is the index of the new field: a bar with two fields gets its third at index
    // 2.
    m_field = m_bar->GetFieldsCount();
    // A negative width is a share of the space left over by the fixed fields, so -1 lets a field
    // stretch.
    std::vector<int> widths(static_cast<size_t>(m_field) + 1, -1);
    // A field never given a width reads 0: kept as 0 it would be a fixed
    // field of no pixels, and the status text would never show.
    for (int i = 0; i < m_field; ++i)
    {
        const int width = m_bar->GetStatusWidth(i);
        widths[static_cast<size_t>(i)] = width == 0 ? -1 : width;
    }
    widths.back() = 0;
    m_bar->SetFieldsCount(m_field + 1, widths.data());

    m_gauge = new wxGauge(m_bar, wxID_ANY, 100, wxDefaultPosition, wxSize(kGaugeWidth, -1),
                          wxGA_HORIZONTAL | wxGA_SMOOTH | wxGA_PROGRESS);
    // The widest text of a long run, so the field never has to grow.
    m_text = new wxStaticText(m_bar, wxID_ANY, "000000/000000", wxDefaultPosition, wxDefaultSize,
                              wxST_NO_AUTORESIZE | wxALIGN_RIGHT);
    m_text->SetMinSize(m_text->GetBestSize());
    // Without a button m_stop stays null, which is why each later use tests it.
    if (stopId != wxID_NONE)
        m_stop = new wxButton(m_bar, stopId, stopLabel, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    m_gauge->Hide();
    m_text->Hide();
    if (m_stop)
        m_stop->Hide();
    m_bar->Bind(wxEVT_SIZE, &StatusProgress::OnSize, this);
}

StatusProgress::~StatusProgress()
{
    // The bar lives on, and its next resize would otherwise call into a destroyed object.
    m_bar->Unbind(wxEVT_SIZE, &StatusProgress::OnSize, this);
}

void StatusProgress::SetFieldWidth(int width)
{
    // The bar takes the widths of all its fields at once, so the others are read back and passed
    // on unchanged.
    const int count = m_bar->GetFieldsCount();
    std::vector<int> widths(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        widths[static_cast<size_t>(i)] = m_bar->GetStatusWidth(i);
    widths[static_cast<size_t>(m_field)] = width;
    m_bar->SetStatusWidths(count, widths.data());
}

void StatusProgress::Show(long done, long total)
{
    if (!m_shown)
    {
        // Set before Place, which returns at once while this is false.
        m_shown = true;
        // Must match the steps in Place: with gaps of 6 this is 178 plus the text's width, and a
        // Stop button adds its own width and one more gap.
        int width = kGaugeWidth + kGap + m_text->GetMinSize().x + 2 * kGap;
        if (m_stop)
            width += m_stop->GetBestSize().x + kGap;
        SetFieldWidth(width);
        m_gauge->Show();
        m_text->Show();
        if (m_stop)
            m_stop->Show();
        Place();
    }
    if (total > 0)
    {
        if (done < 0)
            done = 0;
        if (done > total)
            done = total;
        // Gauges hold an int range: large counts are scaled down.
        const long range = total > 1000000 ? 1000000 : total;
        m_gauge->SetRange(static_cast<int>(range));
        // Scaled only above a million: 1000 of 2000000 sets the gauge to 500 of 1000000, while the
        // label keeps the real counts.
        m_gauge->SetValue(static_cast<int>(range == total ? done : done * range / total));
        m_text->SetLabel(wxString::Format("%ld/%ld", done, total));
    }
    else
    {
        m_gauge->Pulse();
        m_text->SetLabel(done > 0 ? wxString::Format("%ld", done) : wxString());
    }
}

void StatusProgress::Hide()
{
    if (!m_shown)
        return;
    m_shown = false;
    m_gauge->Hide();
    m_text->Hide();
    if (m_stop)
        m_stop->Hide();
    // Clears the last run's values, so the next one does not open on them.
    m_gauge->SetValue(0);
    m_text->SetLabel(wxString());
    SetFieldWidth(0);
}

void StatusProgress::Place()
{
    if (!m_shown)
        return;
    // The field is the last one, at the right before the size grip; the bar
    // recomputes its fields' rectangles only after its own size handler.
    const wxSize client = m_bar->GetClientSize();
    const int width = m_bar->GetStatusWidth(m_field);
    // The size grip is taken to be as wide as the bar is high.
    const int grip = m_bar->HasFlag(wxSTB_SIZEGRIP) ? client.y : 0;
    const wxRect field(client.x - grip - width, 0, width, client.y);
    int x = field.x + kGap;
    const auto centre = [&field](wxWindow* w, int x0, int width) {
        // Never taller than the field, then centred in it: a height of 16 in a field of 24 starts
        // 4 down.
        const int h = std::min(w->GetBestSize().y, field.height);
        w->SetSize(x0, field.y + (field.height - h) / 2, width, h);
    };
    centre(m_gauge, x, kGaugeWidth);
    x += kGaugeWidth + kGap;
    centre(m_text, x, m_text->GetMinSize().x);
    x += m_text->GetMinSize().x + kGap;
    if (m_stop)
        centre(m_stop, x, m_stop->GetBestSize().x);
}

void StatusProgress::OnSize(wxSizeEvent& event)
{
    // Lets the bar's own size handling run as well.
    event.Skip();
    Place();
}
