#include "Signals.h"

#include <cerrno>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// The handlers passed on to, by signal; written before ours is set.
struct sigaction g_kept[NSIG];

void PassOn(int sig, siginfo_t* info, void* context)
{
    const int saved = errno;
    const pid_t process = getpid(); // the main thread's id is the process's
    if (static_cast<pid_t>(syscall(SYS_gettid)) != process)
        syscall(SYS_tgkill, process, process, sig);
    else if (g_kept[sig].sa_flags & SA_SIGINFO)
        g_kept[sig].sa_sigaction(sig, info, context);
    else if (g_kept[sig].sa_handler != SIG_DFL && g_kept[sig].sa_handler != SIG_IGN)
        g_kept[sig].sa_handler(sig);
    errno = saved;
}
}

SignalsBlocked::SignalsBlocked()
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &m_old);
}

SignalsBlocked::~SignalsBlocked()
{
    pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
}

void KeepSignalOnMainThread(int sig)
{
    if (sig <= 0 || sig >= NSIG)
        return;
    struct sigaction now;
    if (sigaction(sig, nullptr, &now) != 0)
        return;
    if ((now.sa_flags & SA_SIGINFO) && now.sa_sigaction == PassOn)
        return; // kept already
    if (!(now.sa_flags & SA_SIGINFO) && (now.sa_handler == SIG_DFL || now.sa_handler == SIG_IGN))
        return; // nothing runs for it
    g_kept[sig] = now;
    struct sigaction ours = now;
    ours.sa_sigaction = PassOn;
    ours.sa_flags = now.sa_flags | SA_SIGINFO;
    sigaction(sig, &ours, nullptr);
}
