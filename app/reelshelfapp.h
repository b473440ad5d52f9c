#pragma once

#include <wx/app.h>
#include "CommandLine.h"

#include <wx/intl.h>

#include <memory>

class SingleInstance;
class frmMain;

class ReelshelfApp : public wxApp
{
public:
    ReelshelfApp();
    ~ReelshelfApp() override;
    // The toolkit starts with every signal blocked: the threads it makes
    // meanwhile (D-Bus, settings) leave signals to the main thread.
    bool Initialize(int& argc, wxChar** argv) override;
    bool OnInit() override;
    int OnExit() override;

private:
    // False when another Reelshelf runs on the same data folder: the folder
    // argument went to it. Otherwise main gets later starts' folders (and
    // this start's own).
    bool BecomeTheOnlyInstance(const wxString& folder);
    void ServeLaterStarts(frmMain* main, const wxString& folder);

    wxLocale m_locale;
    commandline::CatalogueLock m_lock; // windows share it; a command-line update holds it alone
    std::unique_ptr<SingleInstance> m_instance;
};

wxDECLARE_APP(ReelshelfApp);
