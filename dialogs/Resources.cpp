/*
 * Loads the icon and images from the program's data files and lets Escape close a window.
 */
#include "Resources.h"

#include "ProgramData.h"

#include <wx/filefn.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/toplevel.h>

void SetProgramIcon(wxTopLevelWindow* window)
{
    const wxString file = ProgramData::File("Reelshelf.ico");
    if (!wxFileExists(file))
        return;
    // Silences wx's own error messages until the function returns, so a damaged file brings up no
    // log window.
    wxLogNull quiet;
    wxIcon icon;
    if (icon.LoadFile(file, wxBITMAP_TYPE_ICO))
        window->SetIcon(icon);
}

wxBitmap LoadProgramImage(const wxString& name, wxBitmapType type)
{
    const wxString file = ProgramData::File(name);
    if (!wxFileExists(file))
        return wxNullBitmap;
    wxLogNull quiet;
    wxImage image;
    if (!image.LoadFile(file, type))
        return wxNullBitmap;
    return wxBitmap(image);
}

void CloseOnEscape(wxTopLevelWindow* window)
{
    window->Bind(wxEVT_CHAR_HOOK, [window](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers())
            window->Close();
        else
            event.Skip();
    });
}
