#pragma once

#include <wx/app.h>
#include "CommandLine.h"

#include <wx/intl.h>

class ReelshelfApp : public wxApp
{
public:
    bool OnInit() override;
    int OnExit() override;

private:
    wxLocale m_locale;
    commandline::CatalogueLock m_lock; // windows share it; a command-line update holds it alone
};

wxDECLARE_APP(ReelshelfApp);
