#pragma once

#include "SettingsModel.h"

#include <wx/frame.h>

class wxConfigBase;

// The settings window. It holds the settings model for the whole run; every
// settings question of the program is asked of Model().
class frmConfig : public wxFrame
{
public:
    frmConfig(wxWindow* parent, wxWindowID id = 10003, const wxString& caption = _("frmConfig"),
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
              long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);

    SettingsModel& Model() { return m_model; }
    const SettingsModel& Model() const { return m_model; }

    void ReadConfig(wxConfigBase* config);
    void WriteConfig(wxConfigBase* config);
    void SetDatabase(DbAccessor* db) { m_model.SetDatabase(db); }

private:
    SettingsModel m_model;
};
