/*
 * Builds a fixed set of controls in the constructor and fills in the version text as the last
 * step. CreateControls must run first, because it makes the sizer and the label that the later
 * steps use. The close button carries wxID_OK, which the event table leads to OnOkClick, so the
 * frame is hidden and can be shown again.
 */
#include "frmabout.h"

#include "Resources.h"

#include <wx/button.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

wxBEGIN_EVENT_TABLE(frmAbout, wxFrame)
    EVT_BUTTON(wxID_OK, frmAbout::OnOkClick)
wxEND_EVENT_TABLE()

frmAbout::frmAbout(wxWindow* parent, const AppVersion& version, wxWindowID id, const wxString& caption,
                   const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(parent, id, caption, pos, size, style)
{
    CreateControls();
    SetProgramIcon(this);
    CloseOnEscape(this);
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    Centre();
    // CreateControls leaves this label empty, so the version comes in here and GetVersionText
    // reads it back.
    m_versionText->SetLabel(version.GetString());
}

void frmAbout::CreateControls()
{
    auto* panel = new wxPanel(this);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    auto* box = new wxStaticBoxSizer(new wxStaticBox(panel, wxID_ANY, wxEmptyString), wxVERTICAL);
    outer->Add(box, 1, wxGROW | wxALL, 5);

    box->Add(new wxStaticBitmap(panel, wxID_STATIC, LoadProgramImage("about_logo.png")), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    auto* line = new wxBoxSizer(wxHORIZONTAL);
    line->Add(new wxStaticText(panel, wxID_STATIC, _("Reelshelf Ver.")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_versionText = new wxStaticText(panel, wxID_STATIC, wxEmptyString);
    line->Add(m_versionText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    box->Add(line, 0, wxALIGN_CENTER_HORIZONTAL);
    box->Add(new wxStaticText(panel, wxID_STATIC,
                              _("Copyright (c) 2026 The Reelshelf developers. Released under the MIT License.")),
             0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    auto* close = new wxButton(panel, wxID_OK, _("&Close"));
    box->Add(close, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    panel->SetSizer(outer);

    // The panel fills the frame through this second sizer, which is the one that SetSizeHints in
    // the constructor measures.
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(panel, 1, wxGROW);
    SetSizer(frameSizer);
    SetBackgroundColour(close->GetBackgroundColour());
}

// The label is the one place where this class keeps the version, so there is no second copy to
// update.
wxString frmAbout::GetVersionText() const
{
    return m_versionText->GetLabel();
}

void frmAbout::OnOkClick(wxCommandEvent&)
{
    Hide();
}
