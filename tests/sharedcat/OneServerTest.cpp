// Two computers on one server catalogue, as two homes on this machine: the
// real program, a real server of the tests' own. Strips cut on one are shown
// by the other, updates at once lose nothing, a server that goes away mid-run
// loses nothing.
#include "Catalogue.h"
#include "PgServer.h"
#include "StripShare.h"
#include "StripStore.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <chrono>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
using Clock = std::chrono::steady_clock;

struct Ran
{
    int rc = -1;
    wxString out, err;
};

// A TCP door to the test server's unix socket that can be made to go
// silent: it then passes nothing on, in either direction, and answers no new
// connection, while every socket stays open (a frozen server, a network that
// swallows everything).
class SilentProxy
{
public:
    explicit SilentProxy(const std::string& upstream) : m_upstream(upstream)
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(m_listen, 16) == 0 &&
            getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
            m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Loop(); });
    }
    ~SilentProxy()
    {
        m_stop = true;
        m_thread.join();
        for (int fd : m_open)
            close(fd);
        close(m_listen);
    }
    int Port() const { return m_port; }
    void GoSilent() { m_silent = true; }

private:
    void Loop()
    {
        std::map<int, int> peer; // each side of a passed-on connection to the other
        while (!m_stop)
        {
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            if (!m_silent)
                for (const auto& p : peer)
                    fds.push_back({p.first, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            if (fds[0].revents & POLLIN)
            {
                const int client = accept(m_listen, nullptr, nullptr);
                m_open.push_back(client);
                const int server = m_silent ? -1 : Upstream();
                if (server >= 0)
                {
                    m_open.push_back(server);
                    peer[client] = server;
                    peer[server] = client;
                }
            }
            for (size_t i = 1; i < fds.size(); ++i)
            {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)) || !peer.count(fds[i].fd))
                    continue;
                char buffer[65536];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                const int other = peer[fds[i].fd];
                if (n <= 0)
                {
                    shutdown(other, SHUT_RDWR);
                    peer.erase(other);
                    peer.erase(fds[i].fd);
                    continue;
                }
                for (ssize_t done = 0; done < n;)
                {
                    const ssize_t w = write(other, buffer + done, static_cast<size_t>(n - done));
                    if (w <= 0)
                        break;
                    done += w;
                }
            }
        }
    }
    int Upstream() const
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, m_upstream.c_str(), sizeof addr.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        {
            close(fd);
            return -1;
        }
        return fd;
    }

    std::string m_upstream;
    int m_listen = -1;
    int m_port = 0;
    std::vector<int> m_open;
    std::atomic<bool> m_stop{false}, m_silent{false};
    std::thread m_thread;
};

class OneServer : public pgtest::DatabaseTest
{
protected:
    void SetUp() override
    {
        pgtest::DatabaseTest::SetUp();
        wxUnsetEnv("DISPLAY");
        wxUnsetEnv("WAYLAND_DISPLAY");
        uri = wxString::FromUTF8(Uri());
        films = testsupport::MakeTempFolder("films") + "/";
    }
    void TearDown() override
    {
        proxy.reset(); // its connections go before the database
        for (const wxString& home : homes)
            testsupport::RemoveTree(home);
        testsupport::RemoveTree(films);
        pgtest::DatabaseTest::TearDown();
    }

    // A computer: a home of its own, so settings, thumbnails and id of its own.
    wxString NewComputer()
    {
        homes.push_back(testsupport::MakeTempFolder("home"));
        return homes.back();
    }

    // Starts the program as computer home; its output goes to files.
    long Start(const wxString& home, std::initializer_list<wxString> args,
               std::initializer_list<std::string> env = {})
    {
        std::vector<std::string> words{(testsupport::ProgramDir() + "/Reelshelf").ToStdString()};
        words.push_back("--catalogue");
        words.push_back(uri.ToStdString());
        for (const wxString& a : args)
            words.push_back(std::string(a.utf8_str()));
        std::vector<std::string> vars;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "HOME=", 5) != 0)
                vars.push_back(*e);
        vars.push_back("HOME=" + std::string(home.utf8_str()));
        vars.insert(vars.end(), env.begin(), env.end());
        std::vector<char*> argv, envp;
        for (std::string& w : words)
            argv.push_back(&w[0]);
        argv.push_back(nullptr);
        for (std::string& v : vars)
            envp.push_back(&v[0]);
        envp.push_back(nullptr);
        const std::string out = std::string(home.utf8_str()) + "/out.txt";
        const std::string err = std::string(home.utf8_str()) + "/err.txt";
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&files);
        EXPECT_EQ(rc, 0);
        running[pid] = home;
        return rc == 0 ? pid : -1;
    }
    // A run still going after limit is ended: rc -2.
    Ran Wait(long pid, std::chrono::seconds limit = std::chrono::seconds(300))
    {
        Ran ran;
        int status = 0;
        const auto until = Clock::now() + limit;
        pid_t ended = 0;
        while (pid > 0 && (ended = waitpid(static_cast<pid_t>(pid), &status, WNOHANG)) == 0 && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (ended == 0 && pid > 0)
        {
            kill(static_cast<pid_t>(pid), SIGKILL);
            waitpid(static_cast<pid_t>(pid), &status, 0);
            ran.rc = -2;
        }
        else if (ended == pid && WIFEXITED(status))
            ran.rc = WEXITSTATUS(status);
        const wxString home = running[pid];
        running.erase(pid);
        ran.out = wxString::FromUTF8(testsupport::ReadFile(home + "/out.txt").c_str());
        ran.err = wxString::FromUTF8(testsupport::ReadFile(home + "/err.txt").c_str());
        return ran;
    }
    Ran Run(const wxString& home, std::initializer_list<wxString> args, std::initializer_list<std::string> env = {})
    {
        return Wait(Start(home, args, env));
    }
    // The same command on every computer at once, with meanwhile done while
    // they run; each must end well.
    std::vector<Ran> RunAtOnce(const std::vector<wxString>& computers, std::initializer_list<wxString> args,
                               const std::function<void()>& meanwhile = {})
    {
        std::vector<long> pids;
        for (const wxString& home : computers)
            pids.push_back(Start(home, args));
        if (meanwhile)
            meanwhile();
        std::vector<Ran> ran;
        for (const long pid : pids)
        {
            ran.push_back(Wait(pid));
            EXPECT_EQ(ran.back().rc, 0) << ran.back().out << ran.back().err;
        }
        return ran;
    }

    // Distinct clips (each its own content id) in the films folder.
    void MakeClips(int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(testsupport::MakeClip(films + wxString::Format("clip%d.avi", i), 1.0 + 0.25 * i, 160, 120,
                                              false));
    }

    // The strip files of a computer, by "<style>/<file>", with their bytes.
    static std::map<wxString, std::string> Strips(const wxString& home)
    {
        std::map<wxString, std::string> strips;
        wxArrayString files;
        wxDir::GetAllFiles(home, &files, "*.jpg");
        for (const wxString& f : files)
            if (f.Contains("/thum/"))
                strips[f.AfterLast('/').Prepend(f.BeforeLast('/').AfterLast('/') + "/")] = testsupport::ReadFile(f);
        return strips;
    }

    MovieList Rows()
    {
        MovieList rows;
        std::unique_ptr<Catalogue> db = Catalogue::Open(uri);
        EXPECT_TRUE(db->IsOpen()) << db->Problem();
        db->SelectFromMovie(rows, "", "", SortMovie::SORT_FILEPATH_A, true, true);
        return rows;
    }
    // The catalogue through a proxy of the test server's socket.
    wxString ThroughProxy()
    {
        const wxString direct = uri;
        const wxString role = direct.AfterFirst('/').AfterFirst('/').BeforeFirst('@');
        const wxString db = direct.AfterFirst('@').AfterFirst('/').BeforeFirst('?');
        const wxString folder = direct.AfterFirst('?').AfterFirst('=');
        proxy = std::make_unique<SilentProxy>(std::string((folder + "/.s.PGSQL.5432").utf8_str()));
        return wxString::Format("postgresql://%s@127.0.0.1:%d/%s", role, proxy->Port(), db);
    }

    wxString uri, films;
    std::unique_ptr<SilentProxy> proxy;
    std::vector<wxString> homes;
    std::map<long, wxString> running;
};

// The rows and strips of the server: the same for whoever looks.
struct Seen
{
    size_t rows = 0;
    std::set<wxString> paths;
    std::map<wxString, StripStore::Frames> strips;
};

Seen Look(const wxString& uri, const wxString& style, int count)
{
    Seen seen;
    std::unique_ptr<Catalogue> db = Catalogue::Open(uri);
    EXPECT_TRUE(db->IsOpen()) << db->Problem();
    MovieList rows;
    db->SelectFromMovie(rows, "", "", SortMovie::SORT_FILEPATH_A, true, true);
    seen.rows = rows.size();
    std::vector<wxString> ids;
    for (const MovieRec& r : rows)
    {
        seen.paths.insert(r.MOVIE_PATH);
        ids.push_back(r.MOVIE_NAME);
    }
    if (StripStore* strips = db->SharedStrips())
        strips->FetchStrips(ids, style, count, seen.strips);
    return seen;
}

// The style folder name of a computer's strips ("<w>x<h>x<n>") and its count.
std::pair<wxString, int> StyleOf(const std::map<wxString, std::string>& strips)
{
    if (strips.empty())
        return {wxString(), 0};
    const wxString style = strips.begin()->first.BeforeFirst('/');
    return {style, wxAtoi(style.AfterLast('x'))};
}

// What one computer cut, another takes from the server: the same JPEG bytes,
// and nothing cut, whether its rows are there already (the job list finds
// the strip missing) or the files are new to it (the scan's probe would cut
// it), by the media worker's road or the tools'.
TEST_F(OneServer, AStripCutOnOneComputerIsTakenByTheOtherInsteadOfCutAgain)
{
    MakeClips(3);
    const wxString a = NewComputer();
    ASSERT_EQ(Run(a, {"--add-watch", films}).rc, 0);
    const Ran first = Run(a, {"--update"});
    ASSERT_EQ(first.rc, 0) << first.err;
    EXPECT_TRUE(first.out.Contains("added 3, updated 0, removed 0, thumbnail sets made 3, failed 0")) << first.out;
    const std::map<wxString, std::string> cut = Strips(a);
    const auto style = StyleOf(cut);
    ASSERT_GT(style.second, 0) << "no strips cut";
    ASSERT_EQ(cut.size(), 3u * style.second);
    // Every strip is on the server, byte for byte.
    const Seen server = Look(uri, style.first, style.second);
    ASSERT_EQ(server.strips.size(), 3u);
    for (const auto& s : server.strips)
        for (int n = 1; n <= style.second; ++n)
            EXPECT_EQ(s.second[n - 1], cut.at(style.first + "/" + s.first + wxString::Format("_%02d.jpg", n)));

    const struct
    {
        const char* what;
        bool rowsThere;
        std::string road;
    } cases[] = {
        {"rows there, worker", true, "REELSHELF_MEDIA_WORKER=on"},
        {"rows there, tools", true, "REELSHELF_MEDIA_WORKER=off"},
        {"new files, worker", false, "REELSHELF_MEDIA_WORKER=on"},
        {"new files, tools", false, "REELSHELF_MEDIA_WORKER=off"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (!c.rowsThere)
        {
            std::unique_ptr<Catalogue> db = Catalogue::Open(uri);
            ASSERT_EQ(db->DeleteRowsOfFolder(films, true), 0);
        }
        const wxString b = NewComputer();
        const Ran update = Run(b, {"--update"}, {c.road});
        ASSERT_EQ(update.rc, 0) << update.err;
        EXPECT_TRUE(update.out.Contains(wxString::Format("added %d, updated 0, removed 0, thumbnail sets made 0, "
                                                         "failed 0",
                                                         c.rowsThere ? 0 : 3)))
            << update.out;
        EXPECT_FALSE(update.out.Contains("Thumbnails made")) << update.out;
        // Thumbforge never started: it leaves its command in the log.
        wxArrayString logs;
        wxDir::GetAllFiles(b, &logs, "CommandLog.txt");
        EXPECT_TRUE(logs.empty()) << logs[0];
        EXPECT_EQ(Strips(b), cut);
        EXPECT_EQ(Look(uri, style.first, style.second).strips.size(), 3u);
    }
}

// Fetching takes whole strips only; storing again replaces; removing a row's
// strip waits until no row of any computer shows it.
TEST_F(OneServer, SharedStripsAreWholeReplacedAndKeptWhileARowShowsThem)
{
    std::unique_ptr<Catalogue> db = Catalogue::Open(uri);
    ASSERT_TRUE(db->IsOpen()) << db->Problem();
    StripStore* strips = db->SharedStrips();
    ASSERT_NE(strips, nullptr);
    const wxString id1(32, 'a'), id2(32, 'b'), id3(32, 'c');
    ASSERT_EQ(strips->StoreStrip(id1, "80x60x3", {"one", std::string("t\0o", 3), "three"}), 0);
    ASSERT_EQ(strips->StoreStrip(id2, "80x60x3", {"x", "y"}), 0);                // short of a frame
    ASSERT_EQ(strips->StoreStrip(id3, "80x60x2", {"p", "q"}), 0);                // another style
    ASSERT_EQ(strips->StoreStrip(id1, "80x60x3", {"ONE", "TWO", "THREE"}), 0);   // re-cut
    std::map<wxString, StripStore::Frames> found;
    ASSERT_EQ(strips->FetchStrips({id1, id2, id3, "x\"y\\z,{}"}, "80x60x3", 3, found), 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[id1], (StripStore::Frames{"ONE", "TWO", "THREE"}));

    // Two rows show id1 (a file and its copy): the first row's removal keeps
    // the strip, the second's takes it.
    for (const char* path : {"/films/a.avi", "/films/copy of a.avi"})
    {
        MovieRec r;
        r.MOVIE_NAME = id1;
        r.MOVIE_PATH = path;
        r.MOVIE_LENGTH = "10";
        r.MOVIE_SIZE = "100";
        ASSERT_EQ(db->InsertIntoMovieRec(r), 0);
    }
    const wxString thumbs = testsupport::MakeTempFolder("thum");
    db->DeleteThumbFile(id1, thumbs, 80, 60, 3);
    ASSERT_EQ(db->DeleteMovieRec("/films/a.avi"), 0);
    found.clear();
    strips->FetchStrips({id1}, "80x60x3", 3, found);
    EXPECT_EQ(found.size(), 1u);
    db->DeleteThumbFile(id1, thumbs, 80, 60, 3);
    ASSERT_EQ(db->DeleteMovieRec("/films/copy of a.avi"), 0);
    found.clear();
    strips->FetchStrips({id1}, "80x60x3", 3, found);
    EXPECT_TRUE(found.empty());
    // The other style's strip is not touched.
    strips->FetchStrips({id3}, "80x60x2", 2, found);
    EXPECT_EQ(found.size(), 1u);
}
}

namespace
{
// The ids of the rows by path.
std::map<wxString, MovieRec> ByPath(const MovieList& rows)
{
    std::map<wxString, MovieRec> by;
    for (const MovieRec& r : rows)
        by[r.MOVIE_PATH] = r;
    return by;
}

int AddedOf(const wxString& out)
{
    const int at = out.Find(", added ");
    return at == wxNOT_FOUND ? -1 : wxAtoi(out.Mid(at + 8));
}

// Two computers updating one folder at once make one row per file, none
// lost, none failed; a comment or score set meanwhile on a third survives
// their scans, the rows of files whose content changed included.
TEST_F(OneServer, UpdatesAtOnceMakeOneRowPerFileAndKeepWhatUsersWroteMeanwhile)
{
    MakeClips(6);
    // Copies: rows of their own with one content id.
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_TRUE(wxCopyFile(films + wxString::Format("clip%d.avi", i),
                                   films + wxString::Format("copy%d-%d.avi", c, i)));
    const size_t files = 24;
    const wxString a = NewComputer(), b = NewComputer();
    ASSERT_EQ(Run(a, {"--add-watch", films}).rc, 0);

    const std::vector<Ran> first = RunAtOnce({a, b}, {"--update", "--jobs", "2"});
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(AddedOf(first[0].out) + AddedOf(first[1].out), static_cast<int>(files))
        << first[0].out << "\n" << first[1].out;
    MovieList rows = Rows();
    ASSERT_EQ(rows.size(), files);
    EXPECT_EQ(ByPath(rows).size(), files);
    std::set<wxString> ids;
    for (const MovieRec& r : rows)
        ids.insert(r.MOVIE_NAME);
    EXPECT_EQ(ids.size(), 6u);
    const auto style = StyleOf(Strips(a));
    EXPECT_EQ(Look(uri, style.first, style.second).strips.size(), 6u);
    EXPECT_EQ(Strips(a).size(), Strips(b).size());

    // What users give the rows, written by a third computer while both scan
    // again; four files have new content by then (a changed size: read anew).
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(wxCopyFile(films + wxString::Format("clip%d.avi", 5 - i),
                               films + wxString::Format("copy0-%d.avi", i), true));
    std::unique_ptr<Catalogue> user = Catalogue::Open(uri);
    ASSERT_TRUE(user->IsOpen()) << user->Problem();
    std::map<wxString, wxString> written;
    RunAtOnce({a, b}, {"--update"}, [&] {
        for (int round = 0; round < 3; ++round)
            for (const MovieRec& r : rows)
            {
                const wxString text = wxString::Format("round %d of %s", round, r.MOVIE_PATH.AfterLast('/'));
                ASSERT_EQ(user->UpdateMovieComment(r.MOVIE_PATH, text), 0);
                written[r.MOVIE_PATH] = text;
                if (round == 0)
                {
                    ASSERT_EQ(user->ScoreUpMovie(r.MOVIE_PATH), 0);
                }
            }
    });
    ASSERT_FALSE(HasFatalFailure());
    const std::map<wxString, MovieRec> after = ByPath(Rows());
    ASSERT_EQ(after.size(), files);
    const std::map<wxString, MovieRec> before = ByPath(rows);
    for (const auto& w : written)
    {
        SCOPED_TRACE(w.first);
        const MovieRec& r = after.at(w.first);
        EXPECT_EQ(r.COMMENT1, w.second);
        EXPECT_EQ(r.SCORE, "1");
    }
    // The changed files were read anew: their rows carry the new content's id.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(after.at(films + wxString::Format("copy0-%d.avi", i)).MOVIE_NAME,
                  before.at(films + wxString::Format("clip%d.avi", 5 - i)).MOVIE_NAME);
}

// A comment written on two computers: the later write is the text, never a
// mix; each computer reads it back at its next look.
TEST_F(OneServer, TheLaterCommentWins)
{
    std::unique_ptr<Catalogue> a = Catalogue::Open(uri), b = Catalogue::Open(uri);
    ASSERT_TRUE(a->IsOpen() && b->IsOpen());
    MovieRec r;
    r.MOVIE_NAME = wxString(32, 'd');
    r.MOVIE_PATH = "/films/x.avi";
    r.MOVIE_LENGTH = "10";
    ASSERT_EQ(a->InsertIntoMovieRec(r), 0);
    const struct
    {
        Catalogue* writer;
        const char* text;
    } writes[] = {{a.get(), "from a"}, {b.get(), "from b"}, {b.get(), ""}, {a.get(), "a again"}, {b.get(), "b last"}};
    for (const auto& w : writes)
    {
        ASSERT_EQ(w.writer->UpdateMovieComment(r.MOVIE_PATH, wxString::FromUTF8(w.text)), 0);
        for (Catalogue* reader : {a.get(), b.get()})
        {
            MovieRec seen;
            ASSERT_TRUE(reader->GetMovieByPath(r.MOVIE_PATH, seen, false));
            EXPECT_EQ(seen.COMMENT1, wxString::FromUTF8(w.text));
        }
    }
}

// The server stopped and started while an update writes its rows: what was
// written stays, nothing is half-written, the run ends (with a message and
// exit 1 when rows could not be written), and the next update completes.
TEST_F(OneServer, ServerStoppedAndStartedMidRunLosesNothing)
{
    ASSERT_TRUE(testsupport::MakeClip(films + "clip.avi", 1.0, 160, 120, false));
    const size_t files = 200;
    for (size_t i = 1; i < files; ++i)
        ASSERT_TRUE(wxCopyFile(films + "clip.avi", films + wxString::Format("copy%03d.avi", static_cast<int>(i))));
    const wxString a = NewComputer();
    ASSERT_EQ(Run(a, {"--add-watch", films}).rc, 0);

    const auto started = Clock::now();
    const long run = Start(a, {"--update", "--jobs", "1"});
    size_t before = 0;
    {
        std::unique_ptr<Catalogue> look = Catalogue::Open(uri);
        while (before < 10 && Clock::now() - started < std::chrono::seconds(60))
        {
            MovieList rows;
            look->SelectFromMovie(rows, "", "", -1, true, true);
            before = rows.size();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ASSERT_GE(before, 10u);
    ASSERT_LT(before, files) << "the run ended before the server could be stopped";
    pgtest::Server::Get().Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(pgtest::Server::Get().Start());
    const Ran ran = Wait(run);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(90));
    if (ran.rc != 0)
    {
        EXPECT_EQ(ran.rc, 1);
        EXPECT_TRUE(ran.err.Contains("cannot be reached")) << ran.err;
    }
    MovieList rows = Rows();
    EXPECT_GE(rows.size(), before);
    for (const MovieRec& r : rows)
    {
        SCOPED_TRACE(r.MOVIE_PATH);
        EXPECT_EQ(r.MOVIE_NAME.length(), 32u);
        EXPECT_FALSE(r.MOVIE_LENGTH.empty());
        EXPECT_EQ(r.MOVIE_SIZE, rows[0].MOVIE_SIZE);
    }
    const Ran next = Run(a, {"--update"});
    EXPECT_EQ(next.rc, 0) << next.err;
    rows = Rows();
    EXPECT_EQ(rows.size(), files);
    EXPECT_EQ(ByPath(rows).size(), files);
}
}

namespace
{
// A server that takes the connection and never answers (a computer that
// hangs, a port forwarded to nothing): the command line gives up after the
// connection's time limit, its own or the one the URI gives, and says so.
TEST_F(OneServer, AServerThatNeverAnswersEndsTheCommandLineInSeconds)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 8), 0); // connections wait in the backlog, unanswered
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length), 0);
    const wxString silent = wxString::Format("postgresql://reelshelf@127.0.0.1:%d/films", ntohs(addr.sin_port));
    const struct
    {
        wxString uri;
        int withinSeconds;
    } cases[] = {{silent, 10}, {silent + "?connect_timeout=2", 5}};
    const wxString home = NewComputer();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.uri);
        uri = c.uri;
        const auto start = Clock::now();
        const Ran ran = Run(home, {"--update"});
        EXPECT_EQ(ran.rc, 1);
        EXPECT_TRUE(ran.err.Contains("cannot be reached")) << ran.err;
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(c.withinSeconds));
    }
    close(listener);
}
}

namespace
{
// The server freezes mid-update (or the network swallows everything): the
// update gives the statement up after a while, tries no more for each file,
// and ends with a message and exit 1; what was written stays.
TEST_F(OneServer, AServerThatFreezesMidRunEndsTheUpdateWithAMessage)
{
    ASSERT_TRUE(testsupport::MakeClip(films + "clip.avi", 1.0, 160, 120, false));
    const size_t files = 300;
    for (size_t i = 1; i < files; ++i)
        ASSERT_TRUE(wxCopyFile(films + "clip.avi", films + wxString::Format("copy%03d.avi", static_cast<int>(i))));
    const wxString a = NewComputer();
    ASSERT_EQ(Run(a, {"--add-watch", films}).rc, 0);
    const wxString direct = uri;
    uri = ThroughProxy();
    const long run = Start(a, {"--update", "--jobs", "1"});
    uri = direct;
    size_t before = 0;
    {
        const auto started = Clock::now();
        std::unique_ptr<Catalogue> look = Catalogue::Open(uri);
        while (before < 10 && Clock::now() - started < std::chrono::seconds(60))
        {
            MovieList rows;
            look->SelectFromMovie(rows, "", "", -1, true, true);
            before = rows.size();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ASSERT_GE(before, 10u);
    ASSERT_LT(before, files) << "the run ended before the server could freeze";
    proxy->GoSilent();
    const auto frozen = Clock::now();
    const Ran ran = Wait(run, std::chrono::seconds(120));
    EXPECT_LT(Clock::now() - frozen, std::chrono::seconds(60));
    EXPECT_EQ(ran.rc, 1) << ran.out << ran.err;
    EXPECT_TRUE(ran.err.Contains("cannot be reached")) << ran.err;
    proxy.reset();
    EXPECT_GE(Rows().size(), before);
    const Ran next = Run(a, {"--update"});
    EXPECT_EQ(next.rc, 0) << next.err;
    EXPECT_EQ(ByPath(Rows()).size(), files);
}
}

namespace
{
// A file whose content changed gets a new strip; the old one stays, here and
// on the server, while a copy of the old content still shows it.
TEST_F(OneServer, TheStripOfChangedContentStaysWhileACopyShowsIt)
{
    MakeClips(2);
    ASSERT_TRUE(wxCopyFile(films + "clip0.avi", films + "copy of clip0.avi"));
    const wxString a = NewComputer();
    ASSERT_EQ(Run(a, {"--add-watch", films}).rc, 0);
    ASSERT_EQ(Run(a, {"--update"}).rc, 0);
    const std::map<wxString, std::string> before = Strips(a);
    const auto style = StyleOf(before);
    ASSERT_EQ(before.size(), 2u * style.second);

    ASSERT_TRUE(testsupport::MakeClip(films + "clip0.avi", 2.75, 160, 120, false)); // new content
    const Ran update = Run(a, {"--update"});
    ASSERT_EQ(update.rc, 0) << update.err;
    // Only the new content was cut: the copy's strip was never taken away.
    EXPECT_TRUE(update.out.Contains("updated 1, removed 0, thumbnail sets made 1, failed 0")) << update.out;
    const std::map<wxString, std::string> after = Strips(a);
    EXPECT_EQ(after.size(), 3u * style.second);
    for (const auto& s : before)
        EXPECT_EQ(after.count(s.first), 1u) << s.first;
    EXPECT_EQ(Look(uri, style.first, style.second).strips.size(), 3u);
}
}

namespace
{
// A window's refresh fills the strips its rows lack from the server, in one
// request, up to its limit; a strip already here is never written over, and
// a row without an id or without a strip on the server is passed over.
TEST_F(OneServer, ARefreshFillsTheStripsItsRowsLack)
{
    std::unique_ptr<Catalogue> db = Catalogue::Open(uri);
    ASSERT_TRUE(db->IsOpen()) << db->Problem();
    StripStore* strips = db->SharedStrips();
    ASSERT_NE(strips, nullptr);
    const wxString folder = testsupport::MakeTempFolder("thum") + "/80x60x2";
    const wxString jpeg = testsupport::ProgramDir() + "/error.jpg";
    const std::string picture = testsupport::ReadFile(jpeg);
    MovieList rows;
    for (int i = 1; i <= 5; ++i)
    {
        MovieRec r;
        r.MOVIE_NAME = wxString::Format("%032x", i);
        rows.push_back(r);
        if (i != 4) // the fourth's strip is nowhere
        {
            ASSERT_EQ(strips->StoreStrip(r.MOVIE_NAME, "80x60x2", {picture, picture}), 0);
        }
    }
    rows.push_back(MovieRec()); // no id yet
    rows.back().MOVIE_NAME = Catalogue::kIncompleteId;
    const wxString mine = folder + wxString::Format("/%032x_0", 2);
    ASSERT_TRUE(testsupport::WriteFile(mine + "1.jpg", "mine 1") && testsupport::WriteFile(mine + "2.jpg", "mine 2"));

    const struct
    {
        size_t limit;
        int written;
        std::vector<int> there; // rows whose sets are here afterwards
    } steps[] = {{1, 1, {1, 2}}, {10, 2, {1, 2, 3, 5}}, {10, 0, {1, 2, 3, 5}}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.limit);
        EXPECT_EQ(StripShare::FillMissing(*strips, rows, folder, 2, step.limit), step.written);
        for (int i = 1; i <= 5; ++i)
        {
            const bool there = std::count(step.there.begin(), step.there.end(), i) > 0;
            EXPECT_EQ(wxFileExists(folder + wxString::Format("/%032x_02.jpg", i)), there) << i;
        }
    }
    EXPECT_EQ(testsupport::ReadFile(folder + wxString::Format("/%032x_01.jpg", 1)), picture);
    EXPECT_EQ(testsupport::ReadFile(mine + "1.jpg"), "mine 1");
    // Nothing half-written is left beside the strips.
    wxArrayString parts;
    wxDir::GetAllFiles(folder, &parts, "*.part");
    EXPECT_TRUE(parts.empty());
}
}
