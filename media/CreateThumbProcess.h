#pragma once

#include <wx/arrstr.h>
#include <wx/process.h>
#include <wx/string.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

class wxExecuteEnv;

class ThumbProcessList;

// One watched snapper child. Its standard streams are pipes to this program;
// they are drained while it runs so that it never blocks on a full pipe. The
// object destroys itself once its end has been handled.
class CreateThumbProcess : public wxProcess
{
public:
    // `endHandler` receives the end-of-process event (wxEVT_END_PROCESS, id -1).
    CreateThumbProcess(ThumbProcessList* owner, wxEvtHandler* endHandler, const wxString& command);

    // Called by the toolkit when the child has ended: drains the pipes, takes
    // the process off its list, posts the end-of-process event to the end
    // handler, and deletes the object.
    void OnTerminate(int pid, int status) override;

    // Reads what the child's standard output and error hold right now, without
    // waiting, and discards it. True when anything was read.
    virtual bool HasInput();

    // The started command as a display string (for logs and status texts).
    const wxString& GetCommand() const { return m_command; }

private:
    friend class ThumbProcessList;
    ThumbProcessList* m_owner;
    wxEvtHandler* m_endHandler;
    wxString m_command;
    bool m_keepErrors = false;
    std::string m_errors; // the standard error read so far, when kept
    bool m_outEnded = false, m_errEnded = false; // the pipe was read to its end
};

// The running snapper children of the main window. Headless: the window owns
// a wxTimer and calls DrainAll() from its idle handler; this list tells it when
// to start and stop the timer through the running-changed callback.
class ThumbProcessList
{
public:
    // `endHandler` gets every child's end-of-process event (wxEVT_END_PROCESS,
    // id -1, pid, exit status: negative signal number for a killed child),
    // posted to it; by the time its handler runs the child has left the list
    // and its process object is gone. May be null.
    explicit ThumbProcessList(wxEvtHandler* endHandler = nullptr);
    // Children still running are left to finish on their own; their objects no
    // longer report to this list or to the end handler.
    ~ThumbProcessList();

    ThumbProcessList(const ThumbProcessList&) = delete;
    ThumbProcessList& operator=(const ThumbProcessList&) = delete;

    // Also for the children already running.
    void SetEndHandler(wxEvtHandler* handler);

    // Called with true when the first child is registered (start the 100 ms
    // timer) and with false when the last one has ended (stop it).
    void SetRunningChangedCallback(std::function<void(bool running)> callback)
    {
        m_runningChanged = std::move(callback);
    }

    // Starts argv asynchronously as a process-group leader with redirected
    // streams, and registers it. Returns the process id, 0 when it could not
    // be started (nothing registered then). `command` receives the display
    // string of the command when given.
    long Start(const wxArrayString& argv, wxString* command = nullptr);
    // As above, with the child's environment (null: ours) and, with
    // keepErrors, its standard error kept for TakeErrors once it has ended.
    long Start(const wxArrayString& argv, wxString* command, const wxExecuteEnv* env, bool keepErrors);

    // The standard error of an ended child started with keepErrors, as bytes;
    // handed out once.
    std::string TakeErrors(long pid);

    // One draining pass over every running child (call from the idle handler).
    // True when anything was read: ask for more idle events then.
    bool DrainAll();

    bool Running() const { return !m_processes.empty(); }
    size_t Count() const { return m_processes.size(); }
    bool IsRunning(long pid) const;

    // The id returned by the latest successful Start, 0 before any.
    long LastPid() const { return m_lastPid; }

    // Kills one registered child and everything in its process group. Does
    // nothing (false) for an id not in the list. The child still ends through
    // the end-of-process event.
    bool Kill(long pid);
    // Kills every registered child; returns how many were signalled.
    int KillAll();

private:
    friend class CreateThumbProcess;
    void OnProcessTerminated(CreateThumbProcess* process);

    wxEvtHandler* m_endHandler;
    std::vector<CreateThumbProcess*> m_processes;
    std::function<void(bool)> m_runningChanged;
    long m_lastPid = 0;
    std::map<long, std::string> m_keptErrors;
    CreateThumbProcess* m_starting = nullptr; // inside wxExecute
    bool m_startingEnded = false;
};
