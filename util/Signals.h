#pragma once

#include <csignal>

// Signals are the main thread's: a thread made within this scope blocks
// every signal the process may get. The toolkit notes a child's end
// (SIGCHLD) by writing one byte to its wake-up pipe, and two handlers
// running at once on two threads write two, which it takes for a fault
// ("Too many writes to wake-up pipe?"). While the main thread runs its
// handler, the signal is blocked there, so the kernel hands the next one to
// any thread that does not block it.
class SignalsBlocked
{
public:
    SignalsBlocked();
    ~SignalsBlocked();
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t m_old;
};

// Keeps the handler now set for sig (the toolkit's) on the main thread: a
// signal that another thread takes is sent on to the main one, where it waits
// while a handler runs there. The toolkit sets its handler anew with every
// child it starts: ExecuteChild (Exec.h) calls this after each start.
void KeepSignalOnMainThread(int sig);
