#include "instance.h"

#include "FilePath.h"

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/ipc.h>
#include <wx/log.h>
#include <wx/snglinst.h>
#include <wx/utils.h>

const char* const SingleInstance::kLockName = ".reelshelf.lock";
const char* const SingleInstance::kSocketName = ".reelshelf.ipc";

namespace
{
const char* const kTopic = "open";

class HandOver : public wxConnection
{
public:
    explicit HandOver(std::function<void(const wxString&)> open) : m_open(std::move(open)) {}

    bool OnExecute(const wxString&, const void* data, size_t size, wxIPCFormat format) override
    {
        const wxString folder = GetTextFromData(data, size, format);
        auto open = m_open;
        // Not inside the socket's handler: opening a folder may yield.
        wxTheApp->CallAfter([open, folder] { open(folder); });
        return true;
    }

private:
    std::function<void(const wxString&)> m_open;
};

class HandOverServer : public wxServer
{
public:
    explicit HandOverServer(std::function<void(const wxString&)> open) : m_open(std::move(open)) {}

    wxConnectionBase* OnAcceptConnection(const wxString& topic) override
    {
        return topic == kTopic ? new HandOver(m_open) : nullptr;
    }

private:
    std::function<void(const wxString&)> m_open;
};

bool Send(const wxString& socket, const wxString& folder)
{
    wxClient client;
    wxLogNull quiet; // a refused connection is tried again
    std::unique_ptr<wxConnectionBase> connection(client.MakeConnection("localhost", socket, kTopic));
    if (!connection)
        return false;
    const bool sent = connection->Execute(folder);
    connection->Disconnect();
    return sent;
}
}

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance()
{
    m_server.reset();
    if (m_checker && !m_socket.empty())
    {
        wxLogNull quiet;
        wxRemoveFile(m_socket);
    }
}

bool SingleInstance::Acquire(const wxString& dataFolder, const wxString& folder, wxString* error)
{
    m_socket = FilePath::Combine(dataFolder, kSocketName);
    auto checker = std::make_unique<wxSingleInstanceChecker>();
    {
        wxLogNull quiet;
        // A lock the toolkit cannot make at all does not keep the program from starting.
        if (!checker->Create(kLockName, dataFolder) || !checker->IsAnotherRunning())
        {
            m_checker = std::move(checker);
            return true;
        }
    }
    // The other one may be starting still: its socket comes a moment after its lock.
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        if (Send(m_socket, folder))
            return false;
        wxMilliSleep(100);
    }
    if (error)
        *error = wxString::Format(_("Reelshelf is running already, but does not answer (%s)."), m_socket);
    m_socket.clear();
    return false;
}

void SingleInstance::Serve(std::function<void(const wxString&)> open)
{
    if (!m_checker || m_socket.empty())
        return;
    auto server = std::make_unique<HandOverServer>(std::move(open));
    wxLogNull quiet; // later starts then simply find no one to hand over to
    // We hold the lock: a socket file there is left from a run that crashed.
    if (wxFileExists(m_socket))
        wxRemoveFile(m_socket);
    if (server->Create(m_socket))
        m_server = std::move(server);
}
