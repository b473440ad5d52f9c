#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdio>

// Reelshelf without a window: register watch folders and update the
// catalogue from a shell, a script or a timer.
namespace commandline
{
// Exit statuses.
constexpr int kOk = 0;
constexpr int kFailed = 1; // the catalogue cannot be opened, a folder is refused, ...
constexpr int kUsage = 2;  // an unknown option or a missing value

// Whether these arguments (args[0] is the program) are for the command line;
// otherwise the window opens (on the folder given as the only argument).
bool WantsCommandLine(const wxArrayString& args);

// Runs the command line with wx base initialised and no display; returns
// the exit status. programDir holds nodata.db, error.jpg and cores/.
int Run(const wxArrayString& args, const wxString& programDir, FILE* out = stdout, FILE* err = stderr);

// The lock that keeps a command-line update and a window off one catalogue
// at the same time: windows share it, an update holds it alone. Released
// when the object goes (or the process ends).
class CatalogueLock
{
public:
    // In the data folder; false when the lock is held the other way.
    bool TryShared(const wxString& dataFolder);
    bool TryExclusive(const wxString& dataFolder);
    ~CatalogueLock();
    CatalogueLock() = default;
    CatalogueLock(const CatalogueLock&) = delete;
    CatalogueLock& operator=(const CatalogueLock&) = delete;

    static wxString LockFile(const wxString& dataFolder);

private:
    bool Take(const wxString& dataFolder, int how);
    int m_fd = -1;
};
}
