// Reelshelf started twice on one data folder: the second start hands its
// folder to the running window and ends; it never opens a window of its own
// on the same catalogue and temporary folder. Whatever else reaches the
// hand-over socket leaves the window running, small, and still listening.
#include "DbAccessor.h"
#include "DesktopSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <cstring>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using testsupport::Argv;

class Instance : public testing::Test
{
protected:
    void SetUp() override
    {
        data = testsupport::Home() + "/Reelshelf/";
        wxFileName::Mkdir(data, 0777, wxPATH_MKDIR_FULL);
        wxCopyFile(testsupport::ProgramDir() + "/nodata.db", data + "Reelshelf.db");
        v = NewWatchFolder();
    }
    void TearDown() override
    {
        if (first > 0)
        {
            kill(-first, SIGKILL);
            waitpid(first, nullptr, 0);
        }
        for (const wxString& folder : made)
            testsupport::RemoveTree(folder);
        testsupport::RemoveTree(data);
        testsupport::RemoveTree(testsupport::Home() + "/.config");
    }
    static wxString Program() { return testsupport::ProgramDir() + "/Reelshelf"; }

    // Made before the first start, which lists only the watch folders it knows.
    wxString NewWatchFolder(const wxString& hint = "lib")
    {
        const wxString folder = testsupport::MakeTempFolder(hint) + "/";
        made.Add(folder);
        DbAccessor db(data + "Reelshelf.db");
        WatchRec w;
        w.DIR = folder;
        w.AUTO = w.WATCH = w.SUB = "0";
        EXPECT_EQ(db.InsertIntoWatchRec(w), 0);
        return folder;
    }

    // The first start, its window on the screen.
    wxString StartFirst()
    {
        const std::string program = std::string(Program().fn_str());
        first = fork();
        if (first == 0)
        {
            setpgid(0, 0);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        EXPECT_TRUE(desktop::WaitFor([] { return Windows().size() == 1; }, 20000));
        return Windows().empty() ? wxString() : Windows()[0];
    }

    // A second start with folder: it ends at once and the window shows the folder.
    void HandOver(const wxString& window, const wxString& folder)
    {
        wxArrayString err;
        EXPECT_EQ(testsupport::Run(Argv({"timeout", "30", Program(), folder}), nullptr, &err), 0) << wxJoin(err, '\n');
        EXPECT_TRUE(desktop::WaitFor([&] { return Title(window).StartsWith(folder + " ("); }, 10000))
            << Title(window);
    }

    // The window's resident memory in KiB.
    long Resident() const
    {
        const std::string status = testsupport::ReadFile(wxString::Format("/proc/%d/status", first));
        const size_t at = status.find("VmRSS:");
        return at == std::string::npos ? -1 : std::stol(status.substr(at + 6));
    }

    // The program's windows on the display. The pointer goes to a corner
    // first: a tooltip under it is a window named after the program too.
    static wxArrayString Windows()
    {
        testsupport::Run(Argv({"xdotool", "mousemove", "0", "0"}));
        wxArrayString out;
        testsupport::Run(Argv({"xdotool", "search", "--onlyvisible", "--name", "Reelshelf$"}), &out);
        return out;
    }
    static wxString Title(const wxString& window)
    {
        wxArrayString out;
        testsupport::Run(Argv({"xdotool", "getwindowname", window}), &out);
        return out.empty() ? wxString() : out[0];
    }

    wxString data, v;
    wxArrayString made;
    pid_t first = 0;
};

int Connect(const wxString& socketPath)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.fn_str(), sizeof(address.sun_path) - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

// What the other end sent before it closed the connection; "(open)" when it
// is still open after ms.
std::string ReadUntilClosed(int fd, int ms)
{
    std::string got;
    const wxLongLong end = wxGetLocalTimeMillis() + ms;
    for (;;)
    {
        const long left = (end - wxGetLocalTimeMillis()).ToLong();
        pollfd p = {fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
            return got + "(open)";
        char buffer[256];
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return got;
        got.append(buffer, static_cast<size_t>(n));
    }
}

std::string Le32(uint32_t n)
{
    return {char(n & 0xff), char((n >> 8) & 0xff), char((n >> 16) & 0xff), char(n >> 24)};
}
}

TEST_F(Instance, SecondStartHandsItsFolderOverAndEnds)
{
    desktop::WindowManager wm;
    const wxString window = StartFirst();
    ASSERT_FALSE(window.empty());
    testsupport::WriteFile(data + "temp/keep.txt", "x"); // the running one's work

    // A relative folder names one below the caller's folder (here: v's parent).
    wxArrayString out, err;
    const wxString cwd = wxFileName::GetCwd();
    wxFileName::SetCwd(wxFileName(v).GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR) + "..");
    const wxString relative = "./" + wxFileName::DirName(v).GetDirs().Last();
    const int rc = testsupport::Run(Argv({"timeout", "20", Program(), relative}), &out, &err);
    wxFileName::SetCwd(cwd);
    EXPECT_EQ(rc, 0) << wxJoin(err, '\n');

    // The running window lists the folder; no second window came up.
    EXPECT_TRUE(desktop::WaitFor([&] { return Title(window).StartsWith(v + " ("); }, 10000)) << Title(window);
    EXPECT_EQ(Windows().size(), 1u);
    EXPECT_TRUE(wxFileExists(data + "temp/keep.txt")) << "the second start left the temporary folder alone";
    EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first one runs on";

    // Without a folder: the window only comes to the front, and a third start is handed over as well.
    EXPECT_EQ(testsupport::Run(Argv({"timeout", "20", Program()})), 0);
    EXPECT_EQ(Windows().size(), 1u);
}

TEST_F(Instance, HostileBytesOnTheSocketLeaveTheWindowRunningSmallAndListening)
{
    wxArrayString folders;
    for (int i = 0; i < 10; ++i)
        folders.Add(NewWatchFolder());
    desktop::WindowManager wm;
    const wxString window = StartFirst();
    ASSERT_FALSE(window.empty());
    const wxString socketPath = data + ".reelshelf.ipc";
    struct stat st;
    ASSERT_EQ(stat(socketPath.fn_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "only its user may connect";
    const long before = Resident();

    // Each is held open for 3 s while the window runs on; a proper hand-over
    // must still come through, and every one of these is closed, answered
    // only when it was a hand-over line.
    const std::string everyByte = [] {
        std::string s;
        for (int i = 0; i < 1024; ++i)
            s += char(i & 0xff);
        return s;
    }();
    struct Case
    {
        const char* what;
        int connections;
        std::string bytes;
        std::string answer = "";
    } cases[] = {
        // The toolkit's own IPC framing: connect to topic "open", then an
        // execute that promises 1,000 bytes and sends 10.
        {"partial execute messages", 2,
         std::string(1, '\x0a') + Le32(4) + "open" + std::string("\x01\x01", 2) + Le32(1000) + std::string(10, 'x')},
        {"a 2 GB length field", 1, std::string(1, '\x0a') + Le32(0x7fffffff) + "open"},
        {"a hand-over line that never ends", 2, "open /tmp/never"},
        {"a line longer than any folder", 1, "open /" + std::string(200000, 'a') + "\n"},
        {"every byte value", 1, everyByte},
        {"a relative folder", 1, "open lib1/\n"},
        {"an unknown escape", 1, "open /tmp/a\\q\n"},
        {"a folder written with both escapes", 1, "open /tmp/a\\\\b\\n\n", "ok\n"},
        {"an unknown verb", 1, "close /tmp\n"},
        {"many idle connections", 200, ""},
    };
    ASSERT_LE(std::size(cases), folders.size());
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        std::vector<int> held;
        for (int n = 0; n < c.connections; ++n)
        {
            const int fd = Connect(socketPath);
            ASSERT_GE(fd, 0);
            held.push_back(fd);
            if (!c.bytes.empty())
                send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
        }
        wxMilliSleep(3000);
        ASSERT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the window is gone";
        EXPECT_LT(Resident(), before + 64 * 1024) << "KiB resident, from " << before;

        HandOver(window, folders[i]);

        // Nothing is held past a few seconds.
        for (int fd : held)
        {
            EXPECT_EQ(ReadUntilClosed(fd, 10000), c.answer);
            close(fd);
        }
    }
    EXPECT_EQ(Windows().size(), 1u);
}

TEST_F(Instance, HandOverReachesADataFolderTooDeepForASocketAddress)
{
    // A unix socket address holds 107 bytes of path; this data folder's socket is longer.
    const wxString top = testsupport::Home() + "/" + wxString('d', 60);
    made.Add(top);
    const wxString documents = top + "/" + wxString('e', 60);
    wxFileName::Mkdir(documents, 0777, wxPATH_MKDIR_FULL);
    testsupport::WriteFile(testsupport::Home() + "/.config/user-dirs.dirs",
                           std::string("XDG_DOCUMENTS_DIR=\"" + documents.ToStdString() + "\"\n"));
    data = documents + "/Reelshelf/";
    wxFileName::Mkdir(data, 0777, wxPATH_MKDIR_FULL);
    wxCopyFile(testsupport::ProgramDir() + "/nodata.db", data + "Reelshelf.db");
    v = NewWatchFolder();

    desktop::WindowManager wm;
    const wxString window = StartFirst();
    ASSERT_FALSE(window.empty());
    HandOver(window, v);
    EXPECT_EQ(Windows().size(), 1u);
}
