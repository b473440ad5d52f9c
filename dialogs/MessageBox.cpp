/*
 * Sends each message box to an installed handler, or to wxMessageBox when there is none.
 */
#include "MessageBox.h"

#include <wx/msgdlg.h>

namespace
{
MessageBoxHandler& Handler()
{
    // Built on first use, so it is ready whenever a caller first needs it.
    static MessageBoxHandler handler;
    return handler;
}
}

int ShowMessageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent)
{
    if (Handler())
        return Handler()(message, caption, style);
    return wxMessageBox(message, caption, style, parent);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    MessageBoxHandler old = Handler();
    Handler() = std::move(handler);
    return old;
}
