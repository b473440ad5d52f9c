#pragma once

#include <wx/string.h>

#include <functional>
#include <memory>

class wxSingleInstanceChecker;
class HandOverServer;

// One Reelshelf per data folder, so that two windows never share one
// catalogue and one temporary folder (each empties it on exit). The first
// start holds a lock in the data folder and listens on a socket beside it;
// a later start hands its folder argument over and ends.
//
// The hand-over is one line, "open <folder>\n" (UTF-8, with "\\" and "\n"
// in the folder written as "\\\\" and "\\n"), answered by "ok\n". The
// listener never waits on a socket: it reads what has come, keeps at most a
// line's worth per connection, and drops a connection that sends more, sends
// something else, or has not finished its line in a few seconds.
class SingleInstance
{
public:
    SingleInstance();
    ~SingleInstance();

    // True when this is the only instance. Otherwise folder (absolute, or
    // empty) has been handed to the running one, which comes to the front;
    // error says what failed when that could not be done.
    bool Acquire(const wxString& dataFolder, const wxString& folder, wxString* error);

    // Hand-overs from later starts reach open on the GUI thread.
    void Serve(std::function<void(const wxString&)> open);

    // The lock and socket names inside the data folder.
    static const char* const kLockName;
    static const char* const kSocketName;

private:
    wxString m_dataFolder;
    std::unique_ptr<wxSingleInstanceChecker> m_checker;
    std::unique_ptr<HandOverServer> m_server;
};
