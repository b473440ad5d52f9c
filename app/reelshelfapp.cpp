#include "reelshelfapp.h"

#include "DataFolder.h"
#include "MessageBox.h"
#include "Signals.h"
#include "frmmain.h"
#include "instance.h"
#include "startup.h"

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/wxcrtvararg.h>

ReelshelfApp::ReelshelfApp() = default;
ReelshelfApp::~ReelshelfApp() = default;

bool ReelshelfApp::Initialize(int& argc, wxChar** argv)
{
    const SignalsBlocked blocked;
    return wxApp::Initialize(argc, argv);
}

bool ReelshelfApp::OnInit()
{
    // Before the working folder changes: a relative folder names one below the caller's.
    const wxString folder = startup::FolderArgument(argc, argv.GetArguments());
    // Everything the program reads by relative name lives in the program folder.
    // The executable's real path: argv[0] may be a bare name found on PATH.
    wxFileName::SetCwd(startup::ProgramFolderFor(wxStandardPaths::Get().GetExecutablePath()));

    {
        wxLogNull quiet; // an unknown system locale is not worth a message box
        m_locale.Init(wxLANGUAGE_DEFAULT, wxLOCALE_DONT_LOAD_DEFAULT);
    }
    startup::LoadMessageCatalogue(startup::UseProgramData(wxFileName::GetCwd()));

    wxImage::AddHandler(new wxXPMHandler);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxGIFHandler);
    wxImage::AddHandler(new wxICOHandler);

    if (!BecomeTheOnlyInstance(folder))
    {
        CallAfter([this] { ExitMainLoop(); }); // no window: the hand-over was all
        return true;
    }
    // A command-line update holds the catalogue alone while it runs.
    if (!m_lock.TryShared(DataFolder::Resolve()))
    {
        ShowMessageBox(_("A command-line update of the catalogue is running. Start Reelshelf again when it has ended."),
                       _("Reel Shelf"), wxOK | wxICON_EXCLAMATION, nullptr);
        return false;
    }

    auto* main = new frmMain(nullptr, ID_FRMMAIN, _("Reel Shelf"), wxDefaultPosition, wxSize(930, 600),
                             wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxCLOSE_BOX |
                                 wxRESIZE_BORDER);
    main->Show(true);
    // Raised at once: wxGTK otherwise holds a first show back until the window
    // manager reports the frame's size, then lays the controls out in a 2x1
    // window first (criticals about a scroll bar and a spin button) and
    // loses the centred position.
    main->Raise();
    ServeLaterStarts(main, folder);
    return true;
}

bool ReelshelfApp::BecomeTheOnlyInstance(const wxString& folder)
{
    m_instance = std::make_unique<SingleInstance>();
    wxString error;
    if (m_instance->Acquire(DataFolder::Init(), folder, &error))
        return true;
    if (!error.empty())
        wxFprintf(stderr, "%s\n", error);
    return false;
}

void ReelshelfApp::ServeLaterStarts(frmMain* main, const wxString& folder)
{
    m_instance->Serve([main](const wxString& f) { main->ShowFolderFromOutside(f); });
    if (!folder.empty())
        main->ShowFolderFromOutside(folder);
}

int ReelshelfApp::OnExit()
{
    return wxApp::OnExit();
}
