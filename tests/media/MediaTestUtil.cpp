/*
 * Helpers that wait for a condition under a running event loop and prepare files on disk. A 10 ms
 * timer drives the wait: each tick runs the caller's hook, then the condition, then looks at the
 * clock. The sparse file helpers return false when the file cannot be opened or changed.
 */
#include "MediaTestUtil.h"

#include "TestSupport.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <memory>

namespace mediatest
{
bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs, const std::function<void()>& tick)
{
    std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
    wxEventLoopActivator activate(loop.get());
    bool ok = false;
    wxStopWatch sw;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (tick)
            tick();
        // Asked before the clock, so a condition that holds on a late tick still counts as met.
        if (done())
        {
            ok = true;
            loop->Exit();
        }
        else if (sw.Time() > timeoutMs)
        {
            loop->Exit();
        }
    });
    timer.Start(10);
    loop->Run();
    timer.Stop();
    return ok;
}

wxString WriteScript(const wxString& path, const std::string& body)
{
    testsupport::WriteFile(path, "#!/bin/sh\n" + body);
    chmod(path.fn_str(), 0755);
    return path;
}

bool MakeSparseFile(const wxString& path, std::uint64_t size)
{
    const int fd = open(path.fn_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    // Growing an empty file this way writes no data, so on file systems with holes even a huge
    // size takes hardly any space.
    const bool ok = ftruncate(fd, static_cast<off_t>(size)) == 0;
    close(fd);
    return ok;
}

bool PokeByte(const wxString& path, std::uint64_t offset, unsigned char value)
{
    const int fd = open(path.fn_str(), O_WRONLY);
    if (fd < 0)
        return false;
    const bool ok = pwrite(fd, &value, 1, static_cast<off_t>(offset)) == 1;
    close(fd);
    return ok;
}
}
