// Reelshelf started twice on one data folder: the second start hands its
// folder to the running window and ends; it never opens a window of its own
// on the same catalogue and temporary folder.
#include "DbAccessor.h"
#include "DesktopSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <signal.h>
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
        v = testsupport::MakeTempFolder("lib") + "/";
        wxFileName::Mkdir(data, 0777, wxPATH_MKDIR_FULL);
        wxCopyFile(testsupport::ProgramDir() + "/nodata.db", data + "Reelshelf.db");
        DbAccessor db(data + "Reelshelf.db");
        WatchRec w;
        w.DIR = v;
        w.AUTO = w.WATCH = w.SUB = "0";
        ASSERT_EQ(db.InsertIntoWatchRec(w), 0);
    }
    void TearDown() override
    {
        if (first > 0)
        {
            kill(-first, SIGKILL);
            waitpid(first, nullptr, 0);
        }
    }
    static wxString Program() { return testsupport::ProgramDir() + "/Reelshelf"; }

    // The program's windows on the display.
    static wxArrayString Windows()
    {
        wxArrayString out;
        testsupport::Run(Argv({"xdotool", "search", "--onlyvisible", "--name", "Reel Shelf$"}), &out);
        return out;
    }
    static wxString Title(const wxString& window)
    {
        wxArrayString out;
        testsupport::Run(Argv({"xdotool", "getwindowname", window}), &out);
        return out.empty() ? wxString() : out[0];
    }

    wxString data, v;
    pid_t first = 0;
};
}

TEST_F(Instance, SecondStartHandsItsFolderOverAndEnds)
{
    desktop::WindowManager wm;
    const std::string program = std::string(Program().fn_str());
    first = fork();
    if (first == 0)
    {
        setpgid(0, 0);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_TRUE(desktop::WaitFor([] { return Windows().size() == 1; }, 20000));
    const wxString window = Windows()[0];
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
