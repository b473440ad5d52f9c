// The folder watcher on real folders under a console event loop.
#include "FolderWatcher.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// A steady clock, so that a change of the system time cannot stretch or cut short a wait. Its
// values are good for differences alone.
long long NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Gives -1 when stat fails, so that a file already gone is not taken for an empty one.
long long SizeOf(const wxString& path)
{
    wxStructStat st;
    return wxStat(path, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

wxArrayString One(const wxString& item)
{
    wxArrayString list;
    list.Add(item);
    return list;
}

bool Has(const wxArrayString& list, const wxString& item)
{
    return list.Index(item) != wxNOT_FOUND;
}

// The inotify watches this process holds, as the kernel counts them.
int KernelWatches()
{
    int watches = 0;
    DIR* fds = opendir("/proc/self/fdinfo");
    if (!fds)
        return -1;
    while (const dirent* e = readdir(fds))
    {
        // The fdinfo of an inotify descriptor has one line starting with "inotify wd:" for each
        // watch. Other entries have no such line and add nothing, so all of them can be read
        // alike.
        std::ifstream info(std::string("/proc/self/fdinfo/") + e->d_name);
        for (std::string line; std::getline(info, line);)
            watches += line.rfind("inotify wd:", 0) == 0;
    }
    closedir(fds);
    return watches;
}

// Everything goes out in a single write, because the kernel accepts an id map in one write only. A
// short write counts as failure.
bool WriteProc(const char* path, const std::string& text)
{
    const int fd = open(path, O_WRONLY);
    const bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0)
        close(fd);
    return ok;
}

// Runs fn in a child process with a user namespace of its own, where the
// user may hold at most `limit` inotify watches, and returns what fn wrote
// to its pipe; "unavailable" when no such namespace can be made here.
std::string WithWatchLimit(int limit, const std::function<std::string()>& fn)
{
    int out[2];
    if (pipe(out) != 0)
        return "no pipe";
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(out[0]);
        std::string report = "unavailable";
        if (unshare(CLONE_NEWUSER) == 0 && WriteProc("/proc/self/setgroups", "deny")
            && WriteProc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
            && WriteProc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")
            && WriteProc("/proc/sys/user/max_inotify_watches", std::to_string(limit)))
            report = fn();
        (void)!write(out[1], report.data(), report.size());
        _exit(0);
    }
    close(out[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof(buffer))) > 0;)
        report.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    waitpid(pid, nullptr, 0);
    return report;
}

// Runs a watcher on a temp folder with an event loop that the tests turn by hand. File events are
// taken in while Pump runs; the callbacks collect batches and refused folders in the members,
// which the tests then check and clear between steps.
class FolderWatcherTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_root = testsupport::MakeTempFolder("watch");
        // Makes the loop the active one without running it. A watcher without an active loop does
        // not begin to watch, as the test with folders given early shows.
        m_activator = std::make_unique<wxEventLoopActivator>(&m_loop);
        m_watcher = std::make_unique<FolderWatcher>();
        m_watcher->OnBatch([this](const WatchBatch& b) {
            m_batches.push_back(b);
            // Takes the size at the moment of the report, to be compared later with the final one.
            for (const wxString& f : b.changed)
                m_sizesAtReport[f] = SizeOf(f);
        });
        m_watcher->OnUnwatched([this](const WatchFolderState& s) { m_told.push_back(s); });
    }

    void TearDown() override
    {
        // The watcher goes first, while its loop is still active and the folder still exists, so
        // the clean-up is not reported to it.
        m_watcher.reset();
        m_activator.reset();
        testsupport::RemoveTree(m_root);
    }

    void Pump(int ms)
    {
        const long long end = NowMs() + ms;
        while (NowMs() < end)
        {
            // Waits at most 20 ms for an event, so the end time is checked often even when nothing
            // happens. Pending events are handed out by the application object, which need not
            // exist.
            m_loop.DispatchTimeout(20);
            if (wxTheApp)
                wxTheApp->ProcessPendingEvents();
        }
    }

    bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
    {
        const long long end = NowMs() + timeoutMs;
        while (!done() && NowMs() < end)
            Pump(50);
        // Asks once more, so that a condition met in the last slice still counts although the time
        // is up.
        return done();
    }

    // Waits for one batch, then makes sure no second one follows at once.
    void ExpectOneBatch(int timeoutMs = 10000)
    {
        ASSERT_TRUE(PumpUntil([this] { return !m_batches.empty(); }, timeoutMs));
        // Changes wrongly split over two batches show up as a second one during these 2.5 seconds.
        Pump(2500);
        EXPECT_EQ(m_batches.size(), 1u);
    }

    // Gives the path with a separator at its end, the form in which batches and states name
    // folders. With make false nothing is created.
    wxString Sub(const wxString& name, bool make = true)
    {
        const wxString dir = m_root + wxFILE_SEP_PATH + name + wxFILE_SEP_PATH;
        if (make)
            wxFileName::Mkdir(dir, 0777, wxPATH_MKDIR_FULL);
        return dir;
    }

    void Watch(const wxString& dir, bool tree)
    {
        m_watcher->SetFolders({{dir, tree}});
        // Gives the watcher time to set up before the test changes files, as a change made earlier
        // could go unseen.
        Pump(100);
    }

    wxString m_root;
    // Declared before the activator, which points to it, and so destroyed after it.
    wxConsoleEventLoop m_loop;
    std::unique_ptr<wxEventLoopActivator> m_activator;
    std::unique_ptr<FolderWatcher> m_watcher;
    std::vector<WatchBatch> m_batches;
    std::vector<WatchFolderState> m_told;
    // A later batch with the same file replaces its entry.
    std::map<wxString, long long> m_sizesAtReport;
};

TEST_F(FolderWatcherTest, FileThatGrowsForSecondsIsReportedOnceComplete)
{
    const wxString dir = Sub("movies");
    Watch(dir, false);
    ASSERT_TRUE(m_watcher->StateOf(dir).watching);

    const wxString file = dir + "slow.avi";
    wxFile out(file, wxFile::write);
    // 64 KiB about every 200 ms for three seconds, with the loop turning in between, so the
    // watcher sees the file grow all the while.
    const std::string chunk(64 * 1024, 'x');
    const long long end = NowMs() + 3000;
    while (NowMs() < end)
    {
        out.Write(chunk.data(), chunk.size());
        out.Flush();
        Pump(200);
    }
    out.Close();
    EXPECT_TRUE(m_batches.empty()) << "reported while still growing";

    ExpectOneBatch();
    const WatchBatch& b = m_batches[0];
    EXPECT_EQ(b.folders, One(dir));
    EXPECT_EQ(b.changed, One(file));
    EXPECT_TRUE(b.removed.empty());
    EXPECT_TRUE(Has(b.subFolders, dir));
    // Equal sizes show that the report came after the last write.
    EXPECT_EQ(m_sizesAtReport[file], SizeOf(file));
}

TEST_F(FolderWatcherTest, RenameAndDeleteAreReported)
{
    const wxString dir = Sub("movies");
    ASSERT_TRUE(testsupport::WriteFile(dir + "a.avi", "movie"));
    // Starts after a.avi exists, so that its creation is not part of the first batch.
    Watch(dir, false);

    ASSERT_TRUE(wxRenameFile(dir + "a.avi", dir + "b.avi"));
    ExpectOneBatch();
    // A rename is reported as the old name removed and the new one changed, both in the same
    // batch.
    EXPECT_EQ(m_batches[0].removed, One(dir + "a.avi"));
    EXPECT_TRUE(Has(m_batches[0].changed, dir + "b.avi"));
    EXPECT_EQ(m_batches[0].changed.size(), 1u);

    m_batches.clear();
    ASSERT_TRUE(wxRemoveFile(dir + "b.avi"));
    ExpectOneBatch();
    EXPECT_TRUE(Has(m_batches[0].removed, dir + "b.avi"));
    EXPECT_TRUE(m_batches[0].changed.empty());
    EXPECT_EQ(m_batches[0].folders, One(dir));
}

TEST_F(FolderWatcherTest, NewSubFolderIsWatchedOnlyUnderAWholeTreeFolder)
{
    const wxString tree = Sub("tree");
    const wxString flat = Sub("flat");
    m_watcher->SetFolders({{tree, true}, {flat, false}});
    Pump(100);

    // Made in one go, as a copied folder arrives: the file may land before the watch.
    const wxString deeper = tree + "new" + wxFILE_SEP_PATH + "deeper" + wxFILE_SEP_PATH;
    ASSERT_TRUE(wxFileName::Mkdir(deeper, 0777, wxPATH_MKDIR_FULL));
    ASSERT_TRUE(testsupport::WriteFile(deeper + "one.avi", "movie"));
    ASSERT_TRUE(wxFileName::Mkdir(flat + "inner", 0777, wxPATH_MKDIR_FULL));
    ASSERT_TRUE(testsupport::WriteFile(flat + "inner/ignored.avi", "movie"));
    ExpectOneBatch();
    // Neither the folder made in flat nor the file inside it counts as a change of flat, which is
    // watched without its subfolders.
    EXPECT_EQ(m_batches[0].folders, One(tree));
    EXPECT_EQ(m_batches[0].changed, One(deeper + "one.avi"));
    EXPECT_TRUE(Has(m_batches[0].subFolders, deeper));

    // The new folder now has a watch of its own.
    m_batches.clear();
    ASSERT_TRUE(testsupport::WriteFile(deeper + "two.avi", "movie"));
    ExpectOneBatch();
    EXPECT_EQ(m_batches[0].changed, One(deeper + "two.avi"));

    // Removing it is one change of the tree folder.
    m_batches.clear();
    testsupport::RemoveTree(tree + "new");
    ExpectOneBatch();
    // Both the file seen in the folder earlier and the folder itself are listed, while the tree
    // above stays watched.
    EXPECT_TRUE(Has(m_batches[0].removed, deeper + "one.avi"));
    EXPECT_TRUE(Has(m_batches[0].removed, deeper));
    EXPECT_TRUE(m_watcher->StateOf(tree).watching);
}

TEST_F(FolderWatcherTest, FiveHundredFilesCopiedInAreOneBatch)
{
    const wxString dir = Sub("burst");
    Watch(dir, true);
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(testsupport::WriteFile(dir + wxString::Format("clip%03d.avi", i), std::string(4096, 'm')));
    // Allows 20 seconds instead of 10 for the 500 files, but still demands a single batch.
    ExpectOneBatch(20000);
    EXPECT_EQ(m_batches[0].changed.size(), 500u);
    EXPECT_EQ(m_batches[0].folders, One(dir));
}

TEST_F(FolderWatcherTest, FolderThatCannotBeWatchedIsToldOnceAndRetried)
{
    const wxString missing = Sub("offline", false);
    const wxString remote = Sub("remote");
    const wxString local = Sub("local");
    // Has to be in place before SetFolders, which leads to the question. It makes one local folder
    // look like NFS and gives the others their real type.
    m_watcher->SetFsTypeProbe([remote](const wxString& dir) {
        return dir == remote ? 0x6969L : FolderWatcher::StatFsType(dir);
    });
    m_watcher->SetFolders({{missing, true}, {remote, false}, {local, false}});
    Pump(100);

    EXPECT_FALSE(m_watcher->StateOf(missing).watching);
    EXPECT_FALSE(m_watcher->StateOf(missing).reason.empty());
    EXPECT_FALSE(m_watcher->StateOf(remote).watching);
    EXPECT_TRUE(m_watcher->StateOf(remote).reason.Contains("NFS"));
    EXPECT_TRUE(m_watcher->StateOf(local).watching);
    ASSERT_EQ(m_told.size(), 2u);
    // The refused folders are told in the order in which they were given.
    EXPECT_EQ(m_told[0].path, missing);
    EXPECT_EQ(m_told[1].path, remote);

    // Still missing: not told again. Back (a disk plugged in): watched.
    m_watcher->Retry();
    EXPECT_EQ(m_told.size(), 2u);
    ASSERT_TRUE(wxFileName::Mkdir(missing, 0777, wxPATH_MKDIR_FULL));
    m_watcher->Retry();
    // Checked without turning the loop: Retry takes the folder on before it returns.
    EXPECT_TRUE(m_watcher->StateOf(missing).watching);
    ASSERT_TRUE(testsupport::WriteFile(missing + "back.avi", "movie"));
    ExpectOneBatch();
    EXPECT_EQ(m_batches[0].folders, One(missing));
}

TEST_F(FolderWatcherTest, WatchFolderThatGoesAwayIsReportedAndNoLongerWatched)
{
    const wxString dir = Sub("disk");
    ASSERT_TRUE(testsupport::WriteFile(dir + "a.avi", "movie"));
    Watch(dir, true);
    // Deletes the watched folder itself and not just its content, so its watch is lost with it.
    testsupport::RemoveTree(dir);
    ExpectOneBatch();
    EXPECT_EQ(m_batches[0].folders, One(dir));
    EXPECT_FALSE(m_watcher->StateOf(dir).watching);
    // The loss is also told through OnUnwatched, once, besides the batch.
    ASSERT_EQ(m_told.size(), 1u);
    EXPECT_EQ(m_told[0].path, dir);
}

TEST_F(FolderWatcherTest, FoldersGivenBeforeTheEventLoopRunsAreWatchedOnceItRuns)
{
    // The main window hands its folders over before the application's loop starts.
    const wxString dir = Sub("early");
    m_activator.reset();
    m_watcher->SetFolders({{dir, false}});
    // A yield outside any loop runs the pending calls: that must come back.
    wxTheApp->ProcessPendingEvents();
    // Not watched yet, but no failure either, so OnUnwatched must stay silent.
    EXPECT_FALSE(m_watcher->StateOf(dir).watching);
    EXPECT_TRUE(m_told.empty());

    // SetFolders is not called again: the folders given earlier have to be taken up once a loop is
    // active.
    m_activator = std::make_unique<wxEventLoopActivator>(&m_loop);
    Pump(100);
    EXPECT_TRUE(m_watcher->StateOf(dir).watching);
    ASSERT_TRUE(testsupport::WriteFile(dir + "a.avi", "movie"));
    ExpectOneBatch();
    EXPECT_EQ(m_batches[0].changed, One(dir + "a.avi"));
}

TEST_F(FolderWatcherTest, TreeOverTheWatchLimitGivesUpItsWatchesToOtherFolders)
{
    // 81 folders where 60 watches are allowed; a small folder after it.
    const wxString big = Sub("big");
    for (int i = 0; i < 80; ++i)
        Sub(wxString::Format("big/%02d", i));
    const wxString small = Sub("small");
    // Grows past the limit while watched whole.
    const wxString grows = Sub("grows");
    // With grows itself these are 51 folders, and with small 52, which still fits into 60.
    for (int i = 0; i < 50; ++i)
        Sub(wxString::Format("grows/%02d", i));

    // The child cannot pass failed checks on to the parent's test run, so it puts all it finds
    // into one string that the parent compares. It also builds a watcher of its own instead of
    // using the fixture's.
    const std::string report = WithWatchLimit(60, [&] {
        wxConsoleEventLoop loop; // the parent's loop is not ours to share
        wxEventLoopActivator active(&loop);
        std::vector<wxString> told;
        FolderWatcher watcher;
        watcher.OnUnwatched([&](const WatchFolderState& s) { told.push_back(s.path); });
        // Says "limit" when the reason names max_user_watches, so a folder refused for some other
        // cause shows as "no".
        auto state = [&](const wxString& dir) {
            const WatchFolderState s = watcher.StateOf(dir);
            return std::string(s.watching ? "yes" : s.reason.Contains("max_user_watches") ? "limit" : "no");
        };
        std::string out;
        watcher.SetFolders({{big, true}, {small, false}});
        // A tree that cannot be watched whole must give back the watches it took, or small would
        // find none left. One watch in the kernel's count is the one of small.
        out += "big " + state(big) + ", small " + state(small) + ", watches " + std::to_string(KernelWatches());
        out += ", told " + std::to_string(told.size());

        // Replaces the earlier list, so big is no longer asked for and the count starts again from
        // these two folders.
        watcher.SetFolders({{grows, true}, {small, false}});
        out += " | grows " + state(grows) + ", watches " + std::to_string(KernelWatches());
        // Twenty more folders would need 72 watches. Eight still fit, 52 + 8 = 60, and the ninth
        // goes over the limit.
        for (int i = 0; i < 20; ++i)
            wxFileName::Mkdir(wxString::Format("%snew%02d", grows, i), 0777, 0);
        const long long end = NowMs() + 5000;
        while (watcher.StateOf(grows).watching && NowMs() < end)
            loop.DispatchTimeout(20);
        // At most half a second more: events that arrive late must not bring back watches for a
        // tree already given up.
        for (int i = 0; i < 25; ++i) // the folders made after the limit was reached
            loop.DispatchTimeout(20);
        out += " -> " + state(grows) + ", small " + state(small) + ", watches " + std::to_string(KernelWatches());
        return out;
    });
    if (report == "unavailable")
        GTEST_SKIP() << "no user namespace with an inotify limit of its own here";
    // The tree is watched whole or not at all: big is refused at once and told once, grows drops
    // from 52 to 1 when it no longer fits, and small keeps its watch throughout.
    EXPECT_EQ(report, "big limit, small yes, watches 1, told 1 | grows yes, watches 52 -> limit, small yes, watches 1");
}

TEST(FolderWatcherFsTypes, NetworkAndUserSpaceFileSystemsAreNamed)
{
    // An empty name means that nothing speaks against watching; a failed statfs gets it too. The
    // SMB2 value is negative once a signed 32-bit number is widened to a 64-bit long, so its upper
    // bits are set, while the CIFS value comes unsigned. Both forms have to be recognised, yet -1
    // must match no name.
    const struct
    {
        long type;
        const char* name;
    } cases[] = {
        {0xEF53, ""},                                // ext4
        {0x01021994, ""},                            // tmpfs
        {0x6969, "NFS"},
        {static_cast<long>(0xFF534D42UL), "CIFS"},
        {static_cast<long>(static_cast<int>(0xFE534D42UL)), "SMB2"}, // as a 32-bit f_type gives it
        {0x65735546, "FUSE"},
        {-1, ""},                                    // statfs failed
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderWatcher::NetworkFsName(c.type), wxString(c.name)) << std::hex << c.type;
}
}
