#include "Launch.h"

#include "Exec.h"
#include "Tools.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/process.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <vector>

namespace
{
// On Unix wxExecute forks before it finds out that exec fails, so a missing
// program would look started; look first.
bool CanStart(const wxString& program)
{
    if (program.Find('/') != wxNOT_FOUND)
        return wxFileName::FileExists(program) && wxFileName::IsFileExecutable(program);
    return !FindTool(program, wxString()).empty();
}

long Execute(const wxArrayString& argv, wxProcess* process, const wxString& cwd = wxString())
{
    if (argv.empty())
        return 0;
    if (!CanStart(argv[0]))
    {
        wxLogError(_("Cannot start \"%s\": no such program."), argv[0]);
        return 0;
    }
    const NarrowArgv args(argv);
    wxExecuteEnv env; // an empty variable map keeps our environment
    env.cwd = cwd;
    return ExecuteChild(args, wxEXEC_ASYNC, process, cwd.empty() ? nullptr : &env);
}

// One FileManager1.ShowItems call in flight. Deletes itself when dbus-send
// ends; opens the folder when the call failed or had to be cut short.
class ShowItemsCall : public wxProcess
{
public:
    ShowItemsCall(const wxString& folder, int timeoutMs) : m_folder(folder), m_timer(this)
    {
        Bind(wxEVT_TIMER, &ShowItemsCall::OnTimeout, this);
        m_timer.StartOnce(timeoutMs);
    }
    void SetPid(long pid) { m_pid = pid; }
    void OnTerminate(int, int status) override
    {
        m_timer.Stop();
        if (status != 0)
            OpenWithDesktop(m_folder);
        delete this;
    }

private:
    void OnTimeout(wxTimerEvent&)
    {
        // Its end (by signal, so a failure) still arrives in OnTerminate.
        if (m_pid > 0)
            wxProcess::Kill(static_cast<int>(m_pid), wxSIGKILL);
    }

    wxString m_folder;
    wxTimer m_timer;
    long m_pid = 0;
};
}

long LaunchArgv(const wxArrayString& argv, wxProcess* process, const wxString& cwd)
{
    return Execute(argv, process, cwd);
}

long OpenWithDesktop(const wxString& target)
{
    wxArrayString argv;
    argv.Add("xdg-open");
    argv.Add(target);
    return LaunchArgv(argv);
}

wxString FileUri(const wxString& path)
{
    static const char hex[] = "0123456789ABCDEF";
    wxString uri = "file://";
    const wxScopedCharBuffer utf8 = path.utf8_str();
    for (size_t i = 0; i < utf8.length(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(utf8.data()[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/')
        {
            uri += static_cast<char>(c);
        }
        else
        {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

wxArrayString ShowItemsArgv(const wxString& file, int replyTimeoutMs)
{
    wxArrayString argv;
    argv.Add("dbus-send");
    argv.Add("--session");
    argv.Add("--print-reply");
    argv.Add(wxString::Format("--reply-timeout=%d", replyTimeoutMs));
    argv.Add("--dest=org.freedesktop.FileManager1");
    argv.Add("/org/freedesktop/FileManager1");
    argv.Add("org.freedesktop.FileManager1.ShowItems");
    argv.Add("array:string:" + FileUri(file));
    argv.Add("string:");
    return argv;
}

bool ShowInFileManager(const wxString& file, int timeoutMs)
{
    const wxString folder = wxFileName(file).GetPath();
    // dbus-send gives up on the reply itself; the timer only catches a call
    // stuck before it (a session bus being started, say).
    auto* call = new ShowItemsCall(folder, timeoutMs + 2000);
    call->Redirect(); // its printed reply goes nowhere visible
    const long pid = Execute(ShowItemsArgv(file, timeoutMs), call);
    if (pid <= 0)
    {
        delete call;
        OpenWithDesktop(folder);
        return false;
    }
    call->SetPid(pid);
    return true;
}
