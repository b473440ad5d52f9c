#pragma once

#include "Util.h"

#include <wx/frame.h>

class wxStaticText;

// The About window: logo, name, version and a notice. "&Close" only hides it.
class frmAbout : public wxFrame
{
    wxDECLARE_EVENT_TABLE();

public:
    frmAbout(wxWindow* parent, const AppVersion& version, wxWindowID id = 10031,
             const wxString& caption = _("frmAbout"), const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxSize(400, 300),
             long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);

    wxString GetVersionText() const;
    void OnOkClick(wxCommandEvent& event);

private:
    void CreateControls();
    wxStaticText* m_versionText = nullptr;
};
