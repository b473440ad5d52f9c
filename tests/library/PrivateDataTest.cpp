// What other users of the machine reach of ours: nothing in the data folder,
// so none of them reads the catalogue or holds its lock against us.
#include "DataFolder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <string>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
class PrivateData : public testing::Test
{
protected:
    void SetUp() override
    {
        wxUnsetEnv("DISPLAY");
        wxUnsetEnv("WAYLAND_DISPLAY");
        data = DataFolder::Resolve() + "/";
        // A home folder others may pass through, as most are.
        struct stat st;
        ASSERT_EQ(stat(testsupport::Home().fn_str(), &st), 0);
        homeMode = st.st_mode & 07777;
        chmod(testsupport::Home().fn_str(), 0755);
    }
    void TearDown() override
    {
        chmod(testsupport::Home().fn_str(), homeMode);
        testsupport::RemoveTree(data);
        testsupport::RemoveTree(testsupport::Home() + "/.config");
    }

    static int Reelshelf(const wxString& option)
    {
        return testsupport::Run(testsupport::Argv({testsupport::ProgramDir() + "/Reelshelf", option}));
    }

    static int Mode(const wxString& path)
    {
        struct stat st;
        return stat(path.fn_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    }

    // Opens path as the user "nobody" and takes its lock: 0 when that worked,
    // else the errno that stopped it.
    static int OpenAsAnotherUser(const wxString& path)
    {
        const std::string p(path.fn_str());
        const pid_t pid = fork();
        if (pid == 0)
        {
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                _exit(255);
            const int fd = open(p.c_str(), O_RDONLY);
            if (fd < 0)
                _exit(errno);
            _exit(flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    wxString data;
    mode_t homeMode = 0700;
};
}

TEST_F(PrivateData, DataFolderLockAndCatalogueAreTheUsersAlone)
{
    // First start: all is made here. Earlier version: the folder, the lock
    // and the catalogue open to every user.
    const wxString earlier = "earlier";
    for (const wxString& start : {wxString("first"), earlier})
    {
        SCOPED_TRACE(start);
        testsupport::RemoveTree(data);
        if (start == earlier)
        {
            wxFileName::Mkdir(data + "temp", 0777, wxPATH_MKDIR_FULL);
            wxCopyFile(testsupport::ProgramDir() + "/nodata.db", data + "Reelshelf.db");
            testsupport::WriteFile(data + "Reelshelf.lock", "");
            const struct
            {
                const char* name;
                mode_t mode;
            } modes[] = {{"", 0755}, {"temp", 0755}, {"Reelshelf.db", 0644}, {"Reelshelf.lock", 0644}};
            for (const auto& m : modes)
                ASSERT_EQ(chmod((data + m.name).fn_str(), m.mode), 0);
        }
        ASSERT_EQ(Reelshelf("--update"), 0);

        EXPECT_EQ(Mode(data), 0700);
        EXPECT_EQ(Mode(data + "temp") & 077, 0);
        if (start != earlier)
        {
            EXPECT_EQ(Mode(data + "Reelshelf.lock"), 0600);
            EXPECT_EQ(Mode(data + "Reelshelf.db"), 0600);
        }
        if (geteuid() != 0)
            continue; // no other user to be here
        for (const char* name : {"Reelshelf.lock", "Reelshelf.db"})
            EXPECT_EQ(OpenAsAnotherUser(data + name), EACCES) << name;
    }
}
