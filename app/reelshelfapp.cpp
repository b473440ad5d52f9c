#include "reelshelfapp.h"

#include "DataFolder.h"
#include "MessageBox.h"
#include "frmmain.h"
#include "startup.h"

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

bool ReelshelfApp::OnInit()
{
    // Everything the program reads by relative name lives in the program folder.
    // The executable's real path: argv[0] may be a bare name found on PATH.
    wxFileName::SetCwd(startup::ProgramFolderFor(wxStandardPaths::Get().GetExecutablePath()));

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
    // Started with a folder: the window opens on it.
    if (argc == 2 && wxDirExists(argv[1]))
    {
        wxFileName folder = wxFileName::DirName(argv[1]);
        folder.MakeAbsolute();
        main->m_dirCtrl->SetPath(folder.GetPath());
    }
    return true;
}

int ReelshelfApp::OnExit()
{
    return wxApp::OnExit();
}
