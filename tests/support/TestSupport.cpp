/*
 * Keeps a test process off the user's own files and gives tests the folders, files, child
 * processes, clips and locales they need. IsolateHome runs first: it sets the shared home path
 * that Home returns and below which MakeTempFolder creates its folders. Commands go through Run as
 * argument vectors, which is how UseLocale reaches the locale tools and MakeClip reaches ffmpeg.
 * Failures come back as false, an empty value or an exit code, leaving the test to decide.
 */
#include "TestSupport.h"

#include "Exec.h"

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <clocale>
#include <cstdio>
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
    // mkdtemp replaces the X's in place, so this must be a writable array; made points into it.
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
    // One counter serves every hint: "a" and then "b" give a1 and b2.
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
    // A bare file name has no folder part to create.
    if (!fn.GetPath().empty())
        wxFileName::Mkdir(fn.GetPath(), 0777, wxPATH_MKDIR_FULL);
    wxFFile f(path, "wb");
    if (!f.IsOpened())
        return false;
    // Opening with "wb" has already created or truncated the file, so empty content needs no
    // write.
    return bytes.empty() || f.Write(bytes.data(), bytes.size()) == bytes.size();
}

std::string ReadFile(const wxString& path)
{
    // A file that cannot be opened reads as an empty string, the same as an empty file.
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
    // The command name in parentheses may itself hold spaces or ')', so the last ')' is the one
    // that ends it. In "42 (sh) Z 1" it sits at index 6 and the state at index 8. A process that
    // vanished since the kill gives an empty text and counts as ended.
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

bool UseLocale(const wxString& name)
{
    // The C library remembers a locale it once failed to find: the place to
    // look is settled before it is asked.
    const auto normalised = [](const wxString& locale) {
        // "tr_TR.UTF-8" and the listed "tr_TR.utf8" both become "tr_tr.utf8".
        wxString n = locale;
        n.Replace("-", "");
        return n.Lower();
    };
    wxArrayString installed;
    Run(Argv({"locale", "-a"}), &installed);
    bool system = false;
    for (const wxString& l : installed)
        system = system || normalised(l) == normalised(name);
    if (system)
    {
        // A LOCPATH left by an earlier call would steer the lookup away from the system's locales.
        unsetenv("LOCPATH");
    }
    else
    {
        // Compiled once per build tree, beside the test programs; another
        // test process may be compiling the same one, so each writes its
        // own copy and the first to finish names it.
        const wxString folder = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() + "/locales";
        const wxString target = folder + "/" + name;
        if (!wxDirExists(target))
        {
            wxFileName::Mkdir(folder, 0777, wxPATH_MKDIR_FULL);
            const wxString mine = wxString::Format("%s/.%s.%ld", folder, name, wxGetProcessId());
            // "tr_TR.UTF-8": the source "tr_TR", the character map "UTF-8".
            Run(Argv({"localedef", "-i", name.BeforeFirst('.'), "-f", name.AfterFirst('.'), mine}));
            if (!wxDirExists(mine))
                return false;
            // Renaming onto a filled folder fails, so a process that finishes later drops its own
            // copy and uses the one already there.
            if (std::rename(mine.fn_str(), target.fn_str()) != 0)
                RemoveTree(mine);
        }
        setenv("LOCPATH", folder.fn_str(), 1);
    }
    return std::setlocale(LC_ALL, name.ToStdString().c_str()) != nullptr;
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
        // Splitting at spaces means no single argument can contain one; doubled spaces yield empty
        // words, which are skipped. These words follow the inputs and precede the output path, so
        // ffmpeg applies them to the output.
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
