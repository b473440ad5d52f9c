/*
 * Picks the way to run: main asks whether the arguments call for the command line, then either
 * runs that on a console app object or hands the unchanged argc and argv to wxEntry, which starts
 * the GUI.
 */
#include "CommandLine.h"
#include "reelshelfapp.h"
#include "startup.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include "Exec.h"

wxIMPLEMENT_APP_NO_MAIN(ReelshelfApp);

namespace
{
// The command line runs on wx base alone: no display is needed and nothing
// of the toolkit is started.
int RunCommandLine(int argc, char** argv)
{
    // Set before wxInitializer, which would otherwise create the GUI app object registered by
    // wxIMPLEMENT_APP_NO_MAIN.
    wxApp::SetInstance(new wxAppConsole);
    wxInitializer init(argc, argv);
    if (!init.IsOk())
    {
        std::fputs("Reelshelf: cannot initialise\n", stderr);
        return commandline::kFailed;
    }
    UseUtf8FileNames();
    delete wxLog::SetActiveTarget(new wxLogStderr);
    const wxString programDir = startup::ProgramFolderFor(wxStandardPaths::Get().GetExecutablePath());
    wxLocale locale;
    {
        wxLogNull quiet;
        locale.Init(wxLANGUAGE_DEFAULT, wxLOCALE_DONT_LOAD_DEFAULT);
    }
    startup::LoadMessageCatalogue(programDir);
    wxArrayString args;
    // Converted afresh from argv, after UseUtf8FileNames, because main's copies only served to
    // choose the mode.
    for (int i = 0; i < argc; ++i)
        args.Add(wxString(argv[i], *wxConvFileName));
    return commandline::Run(args, programDir);
}
}

int main(int argc, char** argv)
{
    wxArrayString args;
    for (int i = 0; i < argc; ++i)
        args.Add(wxString::FromUTF8(argv[i]));
    if (commandline::WantsCommandLine(args))
        return RunCommandLine(argc, argv);
    return wxEntry(argc, argv);
}
