#pragma once

#include <wx/app.h>
#include <wx/intl.h>

class ReelshelfApp : public wxApp
{
public:
    bool OnInit() override;
    int OnExit() override;

private:
    wxLocale m_locale;
};

wxDECLARE_APP(ReelshelfApp);
