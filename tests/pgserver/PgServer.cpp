/*
 * Gives the test process its own PostgreSQL server: a cached cluster is copied into a temporary
 * folder and postgres runs on it as a child process. Server::Get goes through Start to Prepare,
 * which chooses the programs, the system user and the cluster. Two members carry the state: a
 * non-empty m_folder means prepared, a positive m_pid means running. Stop ends only the process,
 * so Start can resume on the same data; Shutdown also drops the folder, so the next Start prepares
 * a new one. Database creates and drops its database by SQL on this server, and DatabaseTest holds
 * one per test.
 */
#include "PgServer.h"

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pgtest
{
namespace
{
// The cluster's superuser: the role every test connects as.
const char* const kRole = "reelshelf";

// A system user to run programs as; where a function takes a pointer to it, null stands for the
// current user.
struct Account
{
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;
};

// Starts argv[0] with argv, as account when one is given, output appended to
// logFile (or dropped). The child gets SIGQUIT when this process ends.
// Returns the child's pid, or -1.
pid_t Spawn(const std::vector<std::string>& argv, const Account* account, const std::string& logFile)
{
    // execv wants a null-terminated array of pointers. It is built before the fork, so the child
    // has no memory to allocate, and it points into argv, which has to stay alive until then.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // O_CLOEXEC closes this descriptor at the exec, but the copies made by dup2 do not carry the
    // flag, so the output still arrives. O_APPEND keeps the earlier log when the server is started
    // again.
    const int out = open(logFile.empty() ? "/dev/null" : logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                         0644);
    if (out < 0)
        return -1;
    if (account)
        (void)fchown(out, account->uid, account->gid);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(out, 1);
        dup2(out, 2);
        const int in = open("/dev/null", O_RDONLY);
        if (in >= 0)
            dup2(in, 0);
        // The order matters: after setuid the process may no longer change its groups. A failure
        // ends the child, so the program never runs with the wrong user.
        if (account && (setgroups(0, nullptr) != 0 || setgid(account->gid) != 0 || setuid(account->uid) != 0))
            _exit(126);
        // Set after the user change, which clears it.
        prctl(PR_SET_PDEATHSIG, SIGQUIT);
        // A parent that ended before the prctl call sends no signal any more. The child then
        // already has another parent, which this comparison detects.
        if (getppid() != parent)
            _exit(125);
        execv(args[0], args.data());
        // Reached only when execv fails. _exit skips the exit handlers and the buffered output
        // that the child copied from the test process.
        _exit(127);
    }
    close(out);
    return pid;
}

// Waits up to timeoutMs for pid; its exit status, or -1 when it still runs.
int WaitFor(pid_t pid, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        int status = 0;
        // WNOHANG returns 0 while the child runs, so the loop looks again every 20 ms until the
        // time is up.
        const pid_t r = waitpid(pid, &status, WNOHANG);
        // Death by a signal is told as 128 plus its number, as shells do: SIGKILL, 9, gives 137.
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // A waitpid error gets its own value, because callers answer -1, the timeout, with a
        // stronger signal.
        if (r < 0)
            return -2;
        if (std::chrono::steady_clock::now() > end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int RunAndWait(const std::vector<std::string>& argv, const Account* account, const std::string& logFile)
{
    const pid_t pid = Spawn(argv, account, logFile);
    if (pid < 0)
        return -1;
    // Five minutes, then the program is killed and reaped, which normally gives 137. Callers take
    // anything but 0 as failure.
    int rc = WaitFor(pid, 300000);
    if (rc == -1)
    {
        kill(pid, SIGKILL);
        rc = WaitFor(pid, 5000);
    }
    return rc;
}

// The newest installed PostgreSQL's programs (RS_PG_BINDIR overrides).
std::string FindBinFolder()
{
    if (const char* env = std::getenv("RS_PG_BINDIR"))
        return env;
    std::string best;
    int bestVersion = -1;
    std::error_code ec;
    // With an error code a missing folder gives an empty loop instead of an exception, and the
    // result stays empty.
    for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec))
    {
        const std::string v = e.path().filename().string();
        // Compared as numbers, so 10 beats 9, which it would not as text. Names without a leading
        // number give 0. A version without initdb is passed over, as no cluster could be made with
        // it.
        const int version = std::atoi(v.c_str());
        if (version > bestVersion && fs::exists(e.path() / "bin" / "initdb"))
        {
            bestVersion = version;
            best = (e.path() / "bin").string();
        }
    }
    return best;
}

std::string MakeTempFolder(const char* hint)
{
    std::string tmpl = std::string("/tmp/") + hint + "-XXXXXX";
    // mkdtemp writes the final name over the six X in place, so it needs a writable buffer with
    // its own closing zero. An empty result means failure.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

bool GiveTo(const std::string& path, const Account* account)
{
    // Only the owner may enter the folder. It must therefore belong to the account that will work
    // in it; with no account it already belongs to this user.
    if (chmod(path.c_str(), 0700) != 0)
        return false;
    return !account || chown(path.c_str(), account->uid, account->gid) == 0;
}

// The system user that runs the server when the tests run as root.
bool ServerAccount(Account& account)
{
    // The first name that exists wins, so Prepare and Start, which both ask, get the same account.
    for (const char* name : {"postgres", "nobody"})
    {
        if (const passwd* pw = getpwnam(name))
        {
            account.uid = pw->pw_uid;
            account.gid = pw->pw_gid;
            account.name = name;
            return true;
        }
    }
    return false;
}

std::string ReadTail(const std::string& file)
{
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f)
        return std::string();
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    std::fclose(f);
    // At most the last 2000 bytes, where the reason for a failure usually stands: a log of 5000
    // bytes is returned from offset 3000.
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

// initdb takes seconds; a cluster made once is kept in the build tree and
// copied for each test process.
#ifndef RS_PG_CACHE
#define RS_PG_CACHE "/tmp/reelshelf-pg-cluster"
#endif

std::string TemplateCluster(const std::string& bin, const Account* account, std::string& error)
{
    // A cluster works only with its own major version and must belong to the user who runs the
    // server, so both go into the cache name. A bin folder /usr/lib/postgresql/15/bin and the user
    // postgres give a name ending in -15-postgres.
    const std::string version = fs::path(bin).parent_path().filename().string();
    const std::string cache =
        std::string(RS_PG_CACHE) + "-" + version + "-" + (account ? account->name : std::to_string(getuid()));
    // The cache folder appears by a rename of a finished copy, so this file being there means the
    // cluster is complete.
    if (fs::exists(cache + "/PG_VERSION"))
        return cache;

    const std::string work = MakeTempFolder("rs-pginit");
    if (work.empty() || !GiveTo(work, account))
    {
        error = "cannot make a folder for initdb";
        return std::string();
    }
    const std::string data = work + "/data";
    const std::string log = work + "/initdb.log";
    // The fixed encoding and locale make sorting and text handling the same on each machine, and
    // no password is asked for.
    const int rc = RunAndWait({bin + "/initdb", "-D", data, "-A", "trust", "-U", kRole, "-E", "UTF8", "--locale=C",
                               "--no-sync", "--no-instructions"},
                              account, log);
    std::string made;
    if (rc == 0)
    {
        // Copied in under a private name and renamed: parallel test
        // processes may make it at the same time; the first rename wins.
        const std::string mine = cache + ".tmp" + std::to_string(getpid());
        fs::create_directories(fs::path(cache).parent_path());
        // Run as the current user, not as the account; -a keeps owner and mode, so the copy still
        // belongs to the server's user.
        if (RunAndWait({"/bin/cp", "-a", data, mine}, nullptr, std::string()) == 0)
        {
            std::error_code ec;
            // A rename cannot replace a folder that has content, so a process that comes late
            // fails here and its own copy is removed. Errors are ignored because only the presence
            // of a cluster counts, whoever made it.
            fs::rename(mine, cache, ec);
            fs::remove_all(mine, ec);
            if (fs::exists(cache + "/PG_VERSION"))
                made = cache;
        }
        if (made.empty())
            error = "cannot keep the initdb cluster in " + cache;
    }
    else
    {
        // The log lies in the work folder, so it has to be read before that is removed below.
        error = "initdb failed (" + std::to_string(rc) + "): " + ReadTail(log);
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    return made;
}

struct StopAtEnd : ::testing::Environment
{
    void TearDown() override;
};

// Registered while statics are set up, before the tests run; gtest owns the object and deletes it.
// It calls TearDown after the tests are done.
StopAtEnd* g_env = static_cast<StopAtEnd*>(::testing::AddGlobalTestEnvironment(new StopAtEnd));
// Set by Server::Instance, so it stays null, and TearDown has nothing to do, when no test used the
// server.
Server* g_server = nullptr;

void StopAtEnd::TearDown()
{
    if (g_server)
        g_server->Shutdown();
}

std::atomic<int> g_databases{0};
}

Server& Server::Instance()
{
    static Server server;
    g_server = &server;
    (void)g_env;
    return server;
}

Server& Server::Get()
{
    // A failed start is not reported here: callers look at Running() and Error(). The next call
    // tries again.
    Server& server = Instance();
    if (!server.Running())
        server.Start();
    return server;
}

bool Server::Prepare()
{
    // m_folder is assigned as the last step, so a value here means that all steps succeeded. A
    // restart then keeps the same cluster and its data.
    if (!m_folder.empty())
        return true;
    m_bin = FindBinFolder();
    if (m_bin.empty())
    {
        m_error = "no PostgreSQL server programs under /usr/lib/postgresql (Debian package postgresql)";
        return false;
    }
    Account account;
    const bool asOther = geteuid() == 0;
    if (asOther && !ServerAccount(account))
    {
        m_error = "running as root, and no unprivileged user for the server";
        return false;
    }
    m_user = asOther ? account.name : std::string();
    const std::string cluster = TemplateCluster(m_bin, asOther ? &account : nullptr, m_error);
    if (cluster.empty())
        return false;
    const std::string folder = MakeTempFolder("rs-pg");
    if (folder.empty() || !GiveTo(folder, asOther ? &account : nullptr))
    {
        m_error = "cannot make the server's folder";
        return false;
    }
    // The server works on its own copy, so tests never write to the cached cluster.
    if (RunAndWait({"/bin/cp", "-a", cluster, folder + "/data"}, nullptr, std::string()) != 0)
    {
        m_error = "cannot copy the cluster " + cluster;
        std::error_code ec;
        fs::remove_all(folder, ec);
        return false;
    }
    m_folder = folder;
    return true;
}

bool Server::Start()
{
    if (Running())
        return true;
    if (!Prepare())
        return false;
    Account account;
    const bool asOther = !m_user.empty() && ServerAccount(account);
    const std::string log = m_folder + "/server.log";
    // Durability is of no use to a cluster that lives as long as the tests.
    const pid_t pid = Spawn({m_bin + "/postgres", "-D", m_folder + "/data", "-k", m_folder, "-c", "listen_addresses=",
                             "-c", "fsync=off", "-c", "synchronous_commit=off", "-c", "full_page_writes=off"},
                            asOther ? &account : nullptr, log);
    if (pid < 0)
    {
        m_error = "cannot start postgres";
        return false;
    }
    // libpq takes a host that begins with a slash as the folder of a unix socket.
    const std::string conninfo = "host=" + m_folder + " dbname=postgres user=" + kRole + " connect_timeout=2";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // A server that is still starting up refuses connections, so only PQPING_OK ends the wait.
    while (PQping(conninfo.c_str()) != PQPING_OK)
    {
        int status = 0;
        // A child that has already exited ends the wait at once instead of after 60 seconds.
        if (waitpid(pid, &status, WNOHANG) == pid || std::chrono::steady_clock::now() > end)
        {
            kill(pid, SIGKILL);
            WaitFor(pid, 5000);
            m_error = "the server did not start: " + ReadTail(log);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    // Stored only once the server answers, so Running() implies that it has accepted connections.
    m_pid = pid;
    m_error.clear();
    return true;
}

void Server::Stop()
{
    if (!Running())
        return;
    const pid_t pid = static_cast<pid_t>(m_pid);
    m_pid = 0;
    kill(pid, SIGINT); // fast shutdown: sessions are ended, the cluster stays sound
    // Only a timeout leads to the next stronger signal: SIGQUIT makes postgres quit without a
    // clean shutdown, and SIGKILL cannot be ignored.
    if (WaitFor(pid, 30000) == -1)
    {
        kill(pid, SIGQUIT);
        if (WaitFor(pid, 5000) == -1)
        {
            kill(pid, SIGKILL);
            WaitFor(pid, 5000);
        }
    }
}

void Server::Shutdown()
{
    Stop();
    if (!m_folder.empty())
    {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
        // The empty name makes the next Start prepare a new cluster; databases of the old one are
        // gone.
        m_folder.clear();
    }
}

std::string Server::Uri(const std::string& db) const
{
    return std::string("postgresql://") + kRole + "@/" + db + "?host=" + m_folder;
}

namespace
{
bool ExecOn(const std::string& uri, const std::string& sql, std::string* error)
{
    // Each call has its own connection, so temporary tables and session settings do not last until
    // the next one.
    PGconn* conn = PQconnectdb(uri.c_str());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (ok)
    {
        PGresult* res = PQexec(conn, sql.c_str());
        ok = PQresultStatus(res) == PGRES_COMMAND_OK || PQresultStatus(res) == PGRES_TUPLES_OK;
        PQclear(res);
    }
    // The text belongs to the connection and must be copied before PQfinish. It covers a failed
    // connection as well as failed SQL.
    if (!ok && error)
        *error = PQerrorMessage(conn);
    PQfinish(conn);
    return ok;
}
}

bool Server::Exec(const std::string& sql, std::string* error) const
{
    // Runs on the postgres database because a database cannot be dropped from a session connected
    // to it.
    return ExecOn(Uri("postgres"), sql, error);
}

bool Database::Exec(const std::string& sql, std::string* error) const
{
    return ExecOn(Uri(), sql, error);
}

Database::Database()
{
    Server& server = Server::Get();
    if (!server.Running())
        return;
    // Process 812 names its third database t812_3; the leading letter lets it stand in SQL without
    // quotes.
    const std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(++g_databases);
    // The name is kept only on success, so Ok() is false otherwise and the destructor has nothing
    // to drop.
    if (server.Exec("CREATE DATABASE " + name))
        m_name = name;
}

Database::~Database()
{
    // A server that is down (a test stopped it, or the program is ending)
    // is not started again for this: its cluster goes whole at the end.
    Server& server = Server::Instance();
    // FORCE ends sessions still open on the database, which would otherwise make the drop fail; IF
    // EXISTS allows for a test that dropped it itself.
    if (!m_name.empty() && server.Running())
        server.Exec("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
}

std::string Database::Uri() const
{
    return Server::Instance().Uri(m_name);
}

void DatabaseTest::SetUp()
{
    m_database = std::make_unique<Database>();
    // A failed assertion in SetUp keeps gtest from running the test body, so tests can rely on
    // having a database.
    ASSERT_TRUE(m_database->Ok()) << "no PostgreSQL server for the tests: " << Server::Get().Error();
}

void DatabaseTest::TearDown()
{
    m_database.reset();
}

std::string DatabaseTest::Uri() const
{
    // Empty once a test has reset m_database itself.
    return m_database ? m_database->Uri() : std::string();
}
}
