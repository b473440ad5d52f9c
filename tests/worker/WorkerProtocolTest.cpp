// The line protocol: fields survive any byte a path may hold, and the worker
// refuses what is malformed or out of bounds and goes on.
#include "WorkerClips.h"

#include "TestSupport.h"
#include "WorkerClient.h"
#include "WorkerProtocol.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Two kinds of test drive the same protocol. One spawns the worker program on a socket pair and
// exchanges raw lines with it, so a request can be malformed in ways a client class would not
// produce; the others check the field functions by themselves and a full request through
// WorkerClient. A raw exchange starts by taking the ready line, then pairs one request with one
// reply. The environment declared here is handed on to the spawned worker.
extern char** environ;

using namespace mediaworker;

namespace
{
// The worker on a socket, talked to line by line.
class RawWorker
{
public:
    RawWorker()
    {
        int sv[2];
        // Both ends close on exec, but the copies that dup2 makes on descriptors 0 and 1 do not
        // carry that flag. The worker therefore keeps the socket as its input and output only.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, sv[1], 0);
        posix_spawn_file_actions_adddup2(&actions, sv[1], 1);
        std::string program = workertest::WorkerProgram();
        char* argv[] = {&program[0], nullptr};
        // posix_spawn returns an error number and may leave the pid unspecified. Zero marks that
        // there is no child, and the destructor must not pass it to kill, where 0 means the
        // caller's whole process group.
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's copy of the worker's end closed, the worker's exit shows up as end of
        // file in Reply instead of a wait for the full time limit.
        close(sv[1]);
        m_fd = sv[0];
    }
    ~RawWorker()
    {
        close(m_fd);
        if (m_pid > 0)
        {
            kill(m_pid, SIGKILL);
            // Reaps the killed child, which would otherwise stay a zombie until the test program
            // ends.
            waitpid(m_pid, nullptr, 0);
        }
    }

    void Send(const std::string& line)
    {
        const std::string bytes = line + "\n";
        size_t done = 0;
        while (done < bytes.size())
        {
            // A send may take only part of a long line, hence the loop. MSG_NOSIGNAL turns a write
            // to a dead worker into an error instead of a SIGPIPE that would end the test program;
            // the caller then notices by the empty reply.
            const ssize_t n = send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }

    // The next reply split into fields; empty when none came within 10 s.
    std::vector<std::string> Reply()
    {
        // One read may bring half a line or several. Bytes past the first line feed stay in m_in
        // for the next call, and the 10 s start anew with each chunk.
        while (m_in.find('\n') == std::string::npos)
        {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0)
                return {};
            char chunk[4096];
            const ssize_t n = read(m_fd, chunk, sizeof chunk);
            if (n <= 0)
                return {};
            m_in.append(chunk, static_cast<size_t>(n));
        }
        const size_t nl = m_in.find('\n');
        const std::string line = m_in.substr(0, nl);
        m_in.erase(0, nl + 1);
        std::vector<std::string> fields;
        EXPECT_TRUE(SplitFields(line, fields)) << line;
        return fields;
    }

private:
    pid_t m_pid = 0;
    int m_fd = -1;
    std::string m_in;
};
}

TEST(WorkerProtocol, FieldsSurviveEveryByteAPathMayHold)
{
    // The seventh field is a backslash followed by the letter t: if backslashes were not escaped
    // themselves, it would come back as a tab. The last holds bytes that are not valid UTF-8, and
    // the empty one must keep its place.
    const std::vector<std::string> fields = {"plain", "tab\there", "line\nfeed", "carriage\rreturn",
                                             "back\\slash\\", "", "\\t not an escape", "\xff\xfe bytes"};
    std::vector<std::string> back;
    ASSERT_TRUE(SplitFields(JoinFields(fields), back));
    EXPECT_EQ(back, fields);
    // A line feed ends a request, so none may remain inside the joined fields.
    EXPECT_EQ(JoinFields(fields).find('\n'), std::string::npos);

    // Broken escapes are refused, not guessed at.
    for (const char* broken : {"ends in \\", "unknown \\q", "\\"})
    {
        std::string out;
        EXPECT_FALSE(Unescape(broken, out)) << broken;
    }
}

TEST(WorkerProtocol, MalformedRequestsAreRefusedAndTheWorkerGoesOn)
{
    const std::string clip = workertest::Bytes(workertest::Clip("plain.avi"));
    const std::string folder = workertest::Bytes(testsupport::MakeTempFolder("out"));
    struct Case
    {
        std::string line;
        const char* kind; // the reply's first field
    };
    // Each line breaks one rule. A strip request carries limit, clip, duration, count, width,
    // height, folder and id, so "3\t0\t160\t120" asks for 0 thumbnails. A line that is too long or
    // has a broken escape gets "bad" as its kind; otherwise the reply repeats the request's first
    // word, even the unknown "rewind".
    const Case cases[] = {
        {std::string(kMaxRequestLine + 10, 'x'), "bad"},
        {"probe\tsoon\t" + clip, "probe"},
        {"probe\t1000\trelative/clip.avi", "probe"},
        {"probe\t1000\t" + clip + "\textra", "probe"},
        {"probe\t1000\t" + std::string(kMaxPath + 1, '/'), "probe"},
        {"strip\t1000\t" + clip + "\t3\t0\t160\t120\t" + folder + "\tid", "strip"},
        {"strip\t1000\t" + clip + "\t3\t1000\t160\t120\t" + folder + "\tid", "strip"},
        {"strip\t1000\t" + clip + "\t3\t2\t160\t0\t" + folder + "\tid", "strip"},
        {"strip\t1000\t" + clip + "\t3\t2\t99999\t120\t" + folder + "\tid", "strip"},
        {"strip\t1000\t" + clip + "\t3\t2\t160\t120\t" + folder + "/missing\tid", "strip"},
        {"strip\t1000\t" + clip + "\t3\t2\t160\t120\t" + folder + "\t../escape", "strip"},
        {"strip\t1000\t" + clip + "\t3\t2\t160\t120\t" + folder + "\tsub/id", "strip"},
        {"strip\t1000\t" + clip + "\tthree\t2\t160\t120\t" + folder + "\tid", "strip"},
        {"rewind\t1000", "rewind"},
        {"probe\\q\t1000\t" + clip, "bad"},
    };
    RawWorker worker;
    // The ready line has to be taken first, or each later reply would be matched with the wrong
    // request.
    ASSERT_EQ(worker.Reply(), (std::vector<std::string>{"ready", std::to_string(kProtocolVersion)}));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line.substr(0, 120));
        worker.Send(c.line);
        const std::vector<std::string> reply = worker.Reply();
        // An empty reply, from a worker that died or stayed silent, stops the test here before the
        // fields are indexed.
        ASSERT_GE(reply.size(), 2u);
        EXPECT_EQ(reply[0], c.kind);
        EXPECT_EQ(reply[1], "bad");
    }
    // Nothing was written, and a good request still gets its answer.
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(folder.c_str()) + "/id_01.jpg"));
    worker.Send("probe\t10000\t" + clip);
    const std::vector<std::string> reply = worker.Reply();
    ASSERT_EQ(reply.size(), 7u);
    EXPECT_EQ(reply[1], "ok");
}

TEST(WorkerProtocol, PathsWithTabsLineFeedsAndBackslashesReachTheWorker)
{
    // The folder's name holds a tab and ends in a backslash, right before the field separator in
    // the request.
    const wxString folder = testsupport::MakeTempFolder("odd") + "/out\tput\\";
    ASSERT_TRUE(wxFileName::Mkdir(folder));
    const wxString clip = folder + "/a\nclip\t\\.avi";
    ASSERT_TRUE(wxCopyFile(workertest::Clip("plain.avi"), clip));
    WorkerClient client(workertest::WorkerOptions());
    StripTarget target;
    target.count = 2;
    target.width = 160;
    target.height = 120;
    target.folder = workertest::Bytes(folder);
    target.id = "id";
    const ProbeResult r = client.Probe(workertest::Bytes(clip), 10000, &target, 10000);
    ASSERT_EQ(r.status, Status::Ok) << r.message;
    // The text looked for starts after the line feed in the clip's name, so the check does not
    // depend on how the report shows that line feed.
    EXPECT_NE(r.report.find("clip\t\\.avi"), std::string::npos);
    EXPECT_EQ(r.strip.written, (std::vector<int>{1, 2}));
    EXPECT_TRUE(wxFileExists(folder + "/id_02.jpg"));
}
