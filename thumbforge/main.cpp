// Thumbforge: cuts the thumbnails of one movie. No windows and no display:
// wx base is initialised without an application object.
#include "Exec.h"
#include "Thumbforge.h"

#include <wx/init.h>

#include <cstdio>

int main(int argc, char** argv)
{
    // Decode the arguments before wx sees them; it may rearrange argv.
    const wxArrayString args = Thumbforge::ArgsFromNarrow(argc, argv);
    wxInitializer init(argc, argv);
    if (!init.IsOk())
    {
        std::fputs("Failed to initialize the wxWidgets library, aborting.\n", stderr);
        return 255;
    }
    // File names as the GUI program hands them over, odd bytes included.
    UseUtf8FileNames();
    // Its tools never outlive it, however it is ended.
    Thumbforge::EndToolsWithThisProcess();
    const int rc = Thumbforge::Run(args);
    return rc < 0 ? 255 : rc;
}
