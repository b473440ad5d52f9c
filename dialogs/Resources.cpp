#include "Resources.h"

#include <wx/filefn.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/toplevel.h>

void SetProgramIcon(wxTopLevelWindow* window)
{
    if (!wxFileExists("Reelshelf.ico"))
        return;
    wxLogNull quiet;
    wxIcon icon;
    if (icon.LoadFile("Reelshelf.ico", wxBITMAP_TYPE_ICO))
        window->SetIcon(icon);
}

wxBitmap LoadProgramImage(const wxString& name, wxBitmapType type)
{
    if (!wxFileExists(name))
        return wxNullBitmap;
    wxLogNull quiet;
    wxImage image;
    if (!image.LoadFile(name, type))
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
