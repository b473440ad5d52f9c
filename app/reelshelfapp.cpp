#include "reelshelfapp.h"

#include "frmmain.h"
#include "startup.h"

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>

bool ReelshelfApp::OnInit()
{
    // Everything the program reads by relative name lives in the program folder.
    wxFileName::SetCwd(startup::ProgramFolderFor(argv[0]));

    {
        wxLogNull quiet; // an unknown system locale is not worth a message box
        m_locale.Init(wxLANGUAGE_DEFAULT, wxLOCALE_DONT_LOAD_DEFAULT);
    }
    startup::LoadMessageCatalogue(wxFileName::GetCwd());

    wxImage::AddHandler(new wxXPMHandler);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxGIFHandler);
    wxImage::AddHandler(new wxICOHandler);

    auto* main = new frmMain(nullptr, ID_FRMMAIN, _("Reel Shelf"), wxDefaultPosition, wxSize(930, 600),
                             wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxCLOSE_BOX |
                                 wxRESIZE_BORDER);
    main->Show(true);
    return true;
}

int ReelshelfApp::OnExit()
{
    return wxApp::OnExit();
}
