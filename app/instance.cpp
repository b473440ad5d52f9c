#include "instance.h"

#include "FilePath.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/snglinst.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

const char* const SingleInstance::kLockName = ".reelshelf.lock";
const char* const SingleInstance::kSocketName = ".reelshelf.ipc";

namespace
{
const char* const kVerb = "open ";
const char* const kAnswer = "ok\n";
// A folder is at most PATH_MAX (4 KiB) bytes; escaped, twice that at worst.
const size_t kMaxLine = 16 * 1024;
// A later start writes its line at once: one that has not come whole by then never will.
const long long kStallMs = 5000;
// Connections open at once; a newer one pushes the oldest out.
const size_t kMaxConnections = 16;
// How long a later start tries to reach a running one (it may be starting still, or busy).
const long long kAnswerMs = 15000;

long long NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// False for an escape that Escape() never writes.
bool Unescape(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\')
        {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        if (text[i] == '\\')
            out += '\\';
        else if (text[i] == 'n')
            out += '\n';
        else
            return false;
    }
    return true;
}

// The folder a hand-over line names; false when the line is not one.
bool ParseLine(const std::string& line, wxString& folder)
{
    const size_t verb = std::strlen(kVerb);
    std::string bytes;
    if (line.compare(0, verb, kVerb) != 0 || !Unescape(line.substr(verb), bytes))
        return false;
    if (bytes.find('\0') != std::string::npos)
        return false;
    folder = wxString::FromUTF8(bytes.data(), bytes.size());
    if (folder.empty() != bytes.empty())
        return false; // not UTF-8
    return folder.empty() || folder.StartsWith("/");
}

// A unix socket address for a name in a folder. sun_path holds 107 bytes; a
// longer path is reached through a descriptor of the folder.
class SocketName
{
public:
    SocketName(const wxString& folder, const char* name)
    {
        std::memset(&m_addr, 0, sizeof(m_addr));
        m_addr.sun_family = AF_UNIX;
        std::string path = std::string(FilePath::Combine(folder, name).fn_str());
        if (path.size() >= sizeof(m_addr.sun_path))
        {
            m_dir = open(folder.fn_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (m_dir < 0)
                return;
            path = "/proc/self/fd/" + std::to_string(m_dir) + "/" + name;
        }
        if (path.size() >= sizeof(m_addr.sun_path))
            return;
        std::memcpy(m_addr.sun_path, path.c_str(), path.size() + 1);
        m_length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    }
    ~SocketName()
    {
        if (m_dir >= 0)
            close(m_dir);
    }
    SocketName(const SocketName&) = delete;
    SocketName& operator=(const SocketName&) = delete;

    bool Ok() const { return m_length > 0; }
    const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&m_addr); }
    socklen_t Length() const { return m_length; }

private:
    sockaddr_un m_addr;
    socklen_t m_length = 0;
    int m_dir = -1;
};

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Waits until fd is ready for events, or until deadline.
bool WaitFor(int fd, short events, long long deadline)
{
    for (;;)
    {
        const long long left = deadline - NowMs();
        if (left <= 0)
            return false;
        pollfd p = {fd, events, 0};
        const int rc = poll(&p, 1, static_cast<int>(left));
        if (rc > 0)
            return true; // a hang-up shows as a failed read or write
        if (rc < 0 && errno != EINTR)
            return false;
    }
}

// One hand-over from a later start: true once the running one answered.
bool Send(const wxString& dataFolder, const std::string& line, long long deadline)
{
    SocketName name(dataFolder, SingleInstance::kSocketName);
    if (!name.Ok())
        return false;
    Descriptor fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.Get() < 0)
        return false;
    // Refused or full: the caller tries again.
    if (connect(fd.Get(), name.Address(), name.Length()) != 0)
        return false;
    size_t sent = 0;
    while (sent < line.size())
    {
        if (!WaitFor(fd.Get(), POLLOUT, deadline))
            return false;
        const ssize_t n = send(fd.Get(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            return false;
        if (n > 0)
            sent += static_cast<size_t>(n);
    }
    std::string answer;
    while (answer.size() < std::strlen(kAnswer))
    {
        if (!WaitFor(fd.Get(), POLLIN, deadline))
            return false;
        char buffer[16];
        const ssize_t n = recv(fd.Get(), buffer, sizeof(buffer), 0);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            return false;
        if (n > 0)
            answer.append(buffer, static_cast<size_t>(n));
    }
    return answer.compare(0, std::strlen(kAnswer), kAnswer) == 0;
}
}

// Listens on the socket from the event loop: every read and accept returns
// at once, so neither a slow nor a hostile peer can hold the window.
class HandOverServer : public wxEvtHandler, private wxEventLoopSourceHandler
{
public:
    using OpenFn = std::function<void(const wxString&)>;

    HandOverServer(int listener, OpenFn open) : m_listener(listener), m_open(std::move(open))
    {
        m_tick.SetOwner(this);
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTick(); }, m_tick.GetId());
    }
    ~HandOverServer() override
    {
        m_tick.Stop();
        m_source.reset();
        for (auto& c : m_connections)
        {
            c->source.reset();
            if (c->fd >= 0)
                close(c->fd);
        }
        close(m_listener);
    }

    bool Start()
    {
        m_source.reset(wxEventLoopBase::AddSourceForFD(m_listener, this, wxEVENT_SOURCE_INPUT));
        return m_source != nullptr;
    }

private:
    struct Connection : wxEventLoopSourceHandler
    {
        Connection(HandOverServer& s, int f) : server(s), fd(f), deadline(NowMs() + kStallMs) {}
        void OnReadWaiting() override { server.Read(*this); }
        void OnWriteWaiting() override {}
        void OnExceptionWaiting() override { server.Drop(*this); }

        HandOverServer& server;
        int fd;
        long long deadline;
        std::string line;
        std::unique_ptr<wxEventLoopSource> source;
    };

    // New connections.
    void OnReadWaiting() override
    {
        Sweep();
        // A bounded number per call: the loop comes back while more wait.
        for (int i = 0; i < 64; ++i)
        {
            const int fd = accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
            {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                {
                    // Out of descriptors: make room, or rest a moment rather than spin.
                    if (!DropOldest())
                        Pause();
                }
                return;
            }
            ucred peer;
            socklen_t size = sizeof(peer);
            if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid())
            {
                close(fd);
                continue;
            }
            if (Live() >= kMaxConnections)
                DropOldest();
            auto c = std::make_unique<Connection>(*this, fd);
            c->source.reset(
                wxEventLoopBase::AddSourceForFD(fd, c.get(), wxEVENT_SOURCE_INPUT | wxEVENT_SOURCE_EXCEPTION));
            if (!c->source)
            {
                close(fd);
                continue;
            }
            m_connections.push_back(std::move(c));
            if (!m_tick.IsRunning())
                m_tick.Start(500);
        }
    }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {}

    void Read(Connection& c)
    {
        char buffer[4096];
        while (c.fd >= 0)
        {
            const ssize_t n = recv(c.fd, buffer, sizeof(buffer), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return; // the rest comes later, or the deadline ends it
            if (n <= 0)
            {
                Drop(c); // gone before its line was whole
                return;
            }
            const size_t had = c.line.size();
            c.line.append(buffer, static_cast<size_t>(n));
            const size_t end = c.line.find('\n', had);
            if (end == std::string::npos)
            {
                if (c.line.size() > kMaxLine)
                    Drop(c);
                continue;
            }
            wxString folder;
            if (end <= kMaxLine && ParseLine(c.line.substr(0, end), folder))
            {
                send(c.fd, kAnswer, std::strlen(kAnswer), MSG_NOSIGNAL | MSG_DONTWAIT);
                auto open = m_open;
                // Not inside the socket's handler: opening a folder may yield.
                CallAfter([open, folder] { open(folder); });
            }
            Drop(c);
        }
    }

    // Closes at once; the object goes at the next sweep, as its handler may be
    // the one running now.
    void Drop(Connection& c)
    {
        if (c.fd < 0)
            return;
        c.source.reset();
        close(c.fd);
        c.fd = -1;
    }

    // Never called from a connection's own handler.
    void Sweep()
    {
        m_connections.erase(std::remove_if(m_connections.begin(), m_connections.end(),
                                           [](const std::unique_ptr<Connection>& c) { return c->fd < 0; }),
                            m_connections.end());
    }

    size_t Live() const
    {
        return static_cast<size_t>(std::count_if(m_connections.begin(), m_connections.end(),
                                                 [](const std::unique_ptr<Connection>& c) { return c->fd >= 0; }));
    }

    bool DropOldest()
    {
        for (auto& c : m_connections)
            if (c->fd >= 0)
            {
                Drop(*c);
                return true;
            }
        return false;
    }

    void Pause()
    {
        m_source.reset();
        m_paused = true;
        if (!m_tick.IsRunning())
            m_tick.Start(500);
    }

    void OnTick()
    {
        const long long now = NowMs();
        for (auto& c : m_connections)
        {
            if (c->fd < 0 || now < c->deadline)
                continue;
            Read(*c); // the window may have been busy while the line came
            Drop(*c);
        }
        Sweep();
        if (m_paused)
            m_paused = !Start();
        if (!m_paused && m_connections.empty())
            m_tick.Stop();
    }

    int m_listener;
    OpenFn m_open;
    std::unique_ptr<wxEventLoopSource> m_source;
    std::vector<std::unique_ptr<Connection>> m_connections;
    wxTimer m_tick;
    bool m_paused = false;
};

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance()
{
    if (!m_server)
        return;
    m_server.reset();
    unlink(FilePath::Combine(m_dataFolder, kSocketName).fn_str());
}

bool SingleInstance::Acquire(const wxString& dataFolder, const wxString& folder, wxString* error)
{
    m_dataFolder = dataFolder;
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
    // The other one may be starting still (its socket comes a moment after
    // its lock) or busy: it answers once its event loop runs again.
    const std::string line = kVerb + Escape(std::string(folder.utf8_str())) + "\n";
    const long long deadline = NowMs() + kAnswerMs;
    while (!Send(dataFolder, line, deadline))
    {
        if (NowMs() >= deadline)
        {
            if (error)
                *error = wxString::Format(_("Reelshelf is running already, but does not answer (%s)."),
                                          FilePath::Combine(dataFolder, kSocketName));
            return false;
        }
        wxMilliSleep(100);
    }
    return false;
}

void SingleInstance::Serve(std::function<void(const wxString&)> open)
{
    if (!m_checker || m_server)
        return;
    // We hold the lock: a socket file there is left from a run that crashed.
    const wxString path = FilePath::Combine(m_dataFolder, kSocketName);
    unlink(path.fn_str());
    SocketName name(m_dataFolder, kSocketName);
    if (!name.Ok())
        return; // later starts then find no one to hand over to, and say so
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    // Only this user may connect: the file is made without rights for others.
    const mode_t saved = umask(077);
    const bool bound = bind(fd, name.Address(), name.Length()) == 0;
    umask(saved);
    if (!bound || chmod(path.fn_str(), 0600) != 0 || listen(fd, SOMAXCONN) != 0)
    {
        close(fd);
        return;
    }
    auto server = std::make_unique<HandOverServer>(fd, std::move(open));
    if (server->Start())
        m_server = std::move(server);
    else
        unlink(path.fn_str());
}
