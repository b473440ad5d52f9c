#include "accessible.h"

#include <wx/window.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace accessible
{
#ifdef __WXGTK__
namespace
{
// The accessible object of the widget that takes the focus: that is the one a
// screen reader announces (a list's drawing area, a text view, not the
// scrolled frame around them).
AtkObject* AccessibleOf(wxWindow* window)
{
    if (!window)
        return nullptr;
    GtkWidget* widget = window->m_focusWidget ? window->m_focusWidget
                        : window->m_wxwindow  ? window->m_wxwindow
                                              : window->m_widget;
    if (widget && GTK_IS_SCROLLED_WINDOW(widget))
        if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget)))
            widget = child;
    return widget ? gtk_widget_get_accessible(widget) : nullptr;
}
}

void SetName(wxWindow* window, const wxString& name)
{
    if (AtkObject* a = AccessibleOf(window))
    {
        const wxScopedCharBuffer utf8 = name.utf8_str();
        // Unchanged: no event, so a screen reader does not say it again.
        if (g_strcmp0(atk_object_get_name(a), utf8.data()) != 0)
            atk_object_set_name(a, utf8.data());
    }
}

void SetDescription(wxWindow* window, const wxString& description)
{
    if (AtkObject* a = AccessibleOf(window))
    {
        const wxScopedCharBuffer utf8 = description.utf8_str();
        if (g_strcmp0(atk_object_get_description(a), utf8.data()) != 0)
            atk_object_set_description(a, utf8.data());
    }
}

wxString GetName(wxWindow* window)
{
    AtkObject* a = AccessibleOf(window);
    const char* name = a ? atk_object_get_name(a) : nullptr;
    return name ? wxString::FromUTF8(name) : wxString();
}
#else
void SetName(wxWindow*, const wxString&) {}
void SetDescription(wxWindow*, const wxString&) {}
wxString GetName(wxWindow*)
{
    return wxString();
}
#endif
}
