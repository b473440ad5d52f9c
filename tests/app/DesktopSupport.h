#pragma once

// Real keys for real windows: a window manager on the test's display (focus
// moves between top-level windows only with one) and xdotool.
#include "TestSupport.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>

#include <functional>
#include <initializer_list>

namespace desktop
{
// Lets the window handle what arrived for ms milliseconds.
inline void Pump(int ms)
{
    const wxLongLong end = wxGetLocalTimeMillis() + ms;
    while (wxGetLocalTimeMillis() < end)
    {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
}

inline bool WaitFor(const std::function<bool()>& done, int ms = 5000)
{
    const wxLongLong end = wxGetLocalTimeMillis() + ms;
    while (!done())
    {
        if (wxGetLocalTimeMillis() > end)
            return false;
        Pump(20);
    }
    return true;
}

// openbox for the duration of a test.
class WindowManager
{
public:
    WindowManager()
    {
        const char* argv[] = {"openbox", "--sm-disable", nullptr};
        m_pid = wxExecute(const_cast<char**>(argv), wxEXEC_ASYNC | wxEXEC_MAKE_GROUP_LEADER);
        Pump(700); // it takes the screen over
    }
    ~WindowManager()
    {
        if (m_pid <= 0)
            return;
        kill(static_cast<pid_t>(m_pid), SIGTERM);
        // Gone before the next test: a window manager left running moves its windows.
        for (int i = 0; i < 100 && Running(); ++i)
            Pump(20);
    }
    bool Running() const { return m_pid > 0 && kill(static_cast<pid_t>(m_pid), 0) == 0; }

private:
    long m_pid = 0;
};

// The X window id of a top-level window (GTK is loaded by the toolkit).
inline wxString WindowId(wxTopLevelWindow* window)
{
    using GetWindow = void* (*)(void*);
    using GetXid = unsigned long (*)(void*);
    auto getWindow = reinterpret_cast<GetWindow>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    auto getXid = reinterpret_cast<GetXid>(dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
    if (!getWindow || !getXid || !window->GetHandle())
        return wxString();
    void* gdkWindow = getWindow(window->GetHandle());
    return gdkWindow ? wxString::Format("%lu", getXid(gdkWindow)) : wxString();
}

inline bool Xdotool(std::initializer_list<const char*> args)
{
    wxArrayString argv;
    argv.Add("xdotool");
    for (const char* a : args)
        argv.Add(a);
    return testsupport::Run(argv) == 0;
}

// Gives the window the keyboard, through the window manager.
inline bool Activate(wxTopLevelWindow* window)
{
    window->Raise();
    Pump(100);
    const wxString id = WindowId(window);
    if (id.empty())
        return false;
    const std::string s = id.ToStdString();
    Xdotool({"windowactivate", "--sync", s.c_str()});
    return WaitFor([window] { return window->IsActive(); }, 3000);
}

inline void Key(const char* keys)
{
    Xdotool({"key", "--clearmodifiers", keys});
    Pump(300);
}

inline void Type(const char* text)
{
    Xdotool({"type", "--delay", "20", text});
    Pump(300);
}
}
