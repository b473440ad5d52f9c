#include "frmconfig.h"

#include <wx/gdicmn.h>

frmConfig::frmConfig(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                     const wxSize& size, long style)
    : wxFrame(parent, id, caption, pos, size, style), m_model(wxGetDisplaySize().GetWidth())
{
}

void frmConfig::ReadConfig(wxConfigBase* config)
{
    m_model.ReadConfig(config);
}

void frmConfig::WriteConfig(wxConfigBase* config)
{
    m_model.WriteConfig(config);
}
