#include "CreateThumbProcess.h"

#include "Exec.h"
#include "SyncExecute.h"

#include <wx/file.h>
#include <wx/stream.h>
#include <wx/utils.h>
#include <wx/wfstream.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace
{
// Set only while the toolkit forks one of our children: the fork hook below
// then makes that child die with this program. Players are started
// elsewhere and outlive us, as a user expects.
volatile bool g_forkingToolChild = false;
pid_t g_forkingParent = 0;

extern "C" void OnForkedChild()
{
    if (!g_forkingToolChild)
        return;
    // A tool left running after its run died would write into the next
    // run's files; it goes with us. Asked after the fork, so a parent that
    // died meanwhile is caught by the check that follows.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != g_forkingParent)
        _exit(255);
}

void HookForks()
{
    static const bool hooked = pthread_atfork(nullptr, nullptr, &OnForkedChild) == 0;
    (void)hooked;
}

// Reads what is there now and no more: never waits for a line end. Plain
// system calls on the pipe: the toolkit's stream looks at it again inside
// its Read(), and a signal then (another child's end) makes it log
// "Impossible to get child process input", an error box in the window.
bool DrainAvailable(wxInputStream* in, bool& ended, std::string* keep = nullptr)
{
    const auto* pipe = dynamic_cast<wxFileInputStream*>(in);
    if (ended || !pipe || !pipe->GetFile() || !pipe->GetFile()->IsOpened())
        return false;
    const int fd = pipe->GetFile()->fd();
    bool any = false;
    char buf[16384];
    // A bound per call keeps the idle handler short with a very chatty child.
    for (int rounds = 0; rounds < 16; ++rounds)
    {
        pollfd p{fd, POLLIN, 0};
        int ready;
        do
            ready = ::poll(&p, 1, 0);
        while (ready < 0 && errno == EINTR);
        if (ready <= 0)
            break;
        ssize_t n;
        do
            n = ::read(fd, buf, sizeof buf);
        while (n < 0 && errno == EINTR);
        if (n <= 0)
        {
            ended = n == 0 || errno != EAGAIN;
            break;
        }
        any = true;
        if (keep)
            keep->append(buf, static_cast<size_t>(n));
    }
    return any;
}
}

CreateThumbProcess::CreateThumbProcess(ThumbProcessList* owner, wxEvtHandler* endHandler, const wxString& command)
    : wxProcess(nullptr, wxID_ANY), m_owner(owner), m_endHandler(endHandler), m_command(command)
{
    Redirect();
}

bool CreateThumbProcess::HasInput()
{
    bool any = false;
    any = DrainAvailable(GetInputStream(), m_outEnded) || any;
    any = DrainAvailable(GetErrorStream(), m_errEnded, m_keepErrors ? &m_errors : nullptr) || any;
    return any;
}

void CreateThumbProcess::OnTerminate(int pid, int status)
{
    SetPid(pid); // a child that ended inside its own start has no id stored yet
    // What the child left in the pipes is finite; a grandchild that goes on
    // writing into them is not, hence the bound.
    for (int pass = 0; pass < 64 && HasInput(); ++pass)
    {
    }
    if (m_owner)
        m_owner->OnProcessTerminated(this);
    // Posted, not sent: the window's handler then runs from its own event
    // loop, not inside the toolkit's child-exit handling, where a nested
    // event loop (a list refresh yields) could see other children end.
    if (m_endHandler)
        wxQueueEvent(m_endHandler, new wxProcessEvent(m_id, pid, status));
    delete this;
}

ThumbProcessList::ThumbProcessList(wxEvtHandler* endHandler) : m_endHandler(endHandler)
{
}

ThumbProcessList::~ThumbProcessList()
{
    for (CreateThumbProcess* p : m_processes)
    {
        // No report to a list or a handler that may be gone.
        p->m_owner = nullptr;
        p->m_endHandler = nullptr;
    }
}

void ThumbProcessList::SetEndHandler(wxEvtHandler* handler)
{
    m_endHandler = handler;
    for (CreateThumbProcess* p : m_processes)
        p->m_endHandler = handler;
}

long ThumbProcessList::Start(const wxArrayString& argv, wxString* command)
{
    return Start(argv, command, nullptr, false);
}

std::string ThumbProcessList::TakeErrors(long pid)
{
    std::string text;
    auto it = m_keptErrors.find(pid);
    if (it != m_keptErrors.end())
    {
        text.swap(it->second);
        m_keptErrors.erase(it);
    }
    return text;
}

long ThumbProcessList::Start(const wxArrayString& argv, wxString* command, const wxExecuteEnv* env, bool keepErrors)
{
    const wxString display = ArgvDisplayString(argv);
    if (command)
        *command = display;
    if (argv.empty() || !CanStartProgram(argv[0]))
        return 0;

    auto* process = new CreateThumbProcess(this, m_endHandler, display);
    process->m_keepErrors = keepErrors;
    const NarrowArgv args(argv);

    // A child that ends before wxExecute has returned is handled inside it:
    // OnTerminate runs and deletes the object there. So the process is on the
    // list before the start, and marked as starting, to learn of that.
    const bool wasEmpty = m_processes.empty();
    m_processes.push_back(process);
    m_starting = process;
    m_startingEnded = false;
    // Group leader, so that a kill takes the tools it started too.
    HookForks();
    g_forkingParent = getpid();
    g_forkingToolChild = true;
    const long pid = ExecuteChild(args, wxEXEC_ASYNC | wxEXEC_MAKE_GROUP_LEADER, process, env);
    g_forkingToolChild = false;
    m_starting = nullptr;
    if (m_startingEnded)
    {
        // Started and already over; its end event is on its way.
        m_lastPid = pid;
        return pid > 0 ? pid : 0;
    }
    if (pid <= 0)
    {
        m_processes.pop_back();
        delete process;
        return 0;
    }
    // Nothing is ever written to the child: it sees the end of its input at once.
    process->CloseOutput();
    m_lastPid = pid;
    if (wasEmpty && m_runningChanged)
        m_runningChanged(true);
    return pid;
}

void ThumbProcessList::OnProcessTerminated(CreateThumbProcess* process)
{
    auto it = std::find(m_processes.begin(), m_processes.end(), process);
    if (it == m_processes.end())
        return;
    m_processes.erase(it);
    if (process->m_keepErrors)
        m_keptErrors[process->GetPid()].swap(process->m_errors);
    if (process == m_starting)
    {
        // Ended inside its own start: the timer was never started for it.
        m_startingEnded = true;
        return;
    }
    if (m_processes.empty() && m_runningChanged)
        m_runningChanged(false);
}

bool ThumbProcessList::DrainAll()
{
    bool any = false;
    // HasInput never ends a process, so the list stays as it is during the pass.
    for (CreateThumbProcess* p : m_processes)
        any = p->HasInput() || any;
    return any;
}

bool ThumbProcessList::IsRunning(long pid) const
{
    return pid > 0 && std::any_of(m_processes.begin(), m_processes.end(),
                                  [pid](const CreateThumbProcess* p) { return p->GetPid() == pid; });
}

bool ThumbProcessList::Kill(long pid)
{
    if (!IsRunning(pid))
        return false;
    if (wxProcess::Kill(static_cast<int>(pid), wxSIGKILL, wxKILL_CHILDREN) == wxKILL_OK)
        return true;
    // Just started, the child may not lead its group yet: end it alone.
    return wxProcess::Kill(static_cast<int>(pid), wxSIGKILL, wxKILL_NOCHILDREN) == wxKILL_OK;
}

int ThumbProcessList::KillAll()
{
    std::vector<long> pids;
    for (const CreateThumbProcess* p : m_processes)
        pids.push_back(p->GetPid());
    int n = 0;
    for (long pid : pids)
        n += Kill(pid) ? 1 : 0;
    return n;
}
