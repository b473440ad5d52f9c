#include "TestSupport.h"

#include "Exec.h"

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <cstdlib>
#include <signal.h>
#include <string>

namespace testsupport
{
namespace
{
wxString g_home;
}

wxString IsolateHome()
{
    char tmpl[] = "/tmp/reelshelf-test-XXXXXX";
    const char* made = mkdtemp(tmpl);
    g_home = made ? wxString::FromUTF8(made) : wxString("/tmp");
    setenv("HOME", made ? made : "/tmp", 1);
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR",
                            "XDG_DESKTOP_DIR"})
        unsetenv(var);
    return g_home;
}

const wxString& Home()
{
    return g_home;
}

void RemoveTree(const wxString& path)
{
    if (!path.empty() && wxDirExists(path))
        wxFileName::Rmdir(path, wxPATH_RMDIR_RECURSIVE);
}

wxString MakeTempFolder(const wxString& hint)
{
    static int counter = 0;
    wxString path;
    do
        path = wxString::Format("%s/%s%d", g_home, hint, ++counter);
    while (wxFileName::Exists(path));
    wxFileName::Mkdir(path, 0777, wxPATH_MKDIR_FULL);
    return path;
}

bool WriteFile(const wxString& path, const std::string& bytes)
{
    wxFileName fn(path);
    if (!fn.GetPath().empty())
        wxFileName::Mkdir(fn.GetPath(), 0777, wxPATH_MKDIR_FULL);
    wxFFile f(path, "wb");
    if (!f.IsOpened())
        return false;
    return bytes.empty() || f.Write(bytes.data(), bytes.size()) == bytes.size();
}

std::string ReadFile(const wxString& path)
{
    wxFFile f(path, "rb");
    std::string out;
    if (!f.IsOpened())
        return out;
    char buf[65536];
    size_t n;
    while ((n = f.Read(buf, sizeof buf)) > 0)
        out.append(buf, n);
    return out;
}

bool PidAlive(long pid)
{
    // Asked first, so that no missing /proc entry is ever opened (and logged).
    if (pid <= 0 || kill(static_cast<pid_t>(pid), 0) != 0)
        return false;
    const std::string stat = ReadFile(wxString::Format("/proc/%ld/stat", pid));
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

wxArrayString Argv(std::initializer_list<wxString> words)
{
    wxArrayString argv;
    for (const wxString& w : words)
        argv.Add(w);
    return argv;
}

int Run(const wxArrayString& argv, wxArrayString* out, wxArrayString* err)
{
    wxArrayString o, e;
    const long rc = ExecArgv(argv, &o, &e);
    if (out)
        *out = o;
    if (err)
        *err = e;
    return static_cast<int>(rc);
}

bool MakeClip(const wxString& path, double seconds, int width, int height, bool audio,
              const wxString& extraCodecArgs)
{
    wxArrayString argv;
    for (const char* a : {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i"})
        argv.Add(a);
    argv.Add(wxString::Format("testsrc=duration=%g:size=%dx%d:rate=25", seconds, width, height));
    if (audio)
    {
        argv.Add("-f");
        argv.Add("lavfi");
        argv.Add("-i");
        argv.Add(wxString::Format("sine=frequency=440:duration=%g", seconds));
    }
    if (!extraCodecArgs.empty())
    {
        wxArrayString extra = wxSplit(extraCodecArgs, ' ');
        for (const wxString& a : extra)
            if (!a.empty())
                argv.Add(a);
    }
    argv.Add(path);
    return Run(argv) == 0 && wxFileExists(path);
}

wxString ProgramDir()
{
#ifdef RS_PROGRAM_DIR
    return wxString::FromUTF8(RS_PROGRAM_DIR);
#else
    return wxString();
#endif
}

wxString SourceDir()
{
#ifdef RS_SOURCE_DIR
    return wxString::FromUTF8(RS_SOURCE_DIR);
#else
    return wxString();
#endif
}
}
