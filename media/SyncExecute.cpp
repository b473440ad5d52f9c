#include "SyncExecute.h"

#include "Exec.h"
#include "Tools.h"

#include <wx/filename.h>
#include <wx/utils.h>

#include <vector>

bool CanStartProgram(const wxString& program)
{
    if (program.empty())
        return false;
    // A name with a slash is tested as a path, relative ones against the working folder; a bare
    // name is searched for by FindTool.
    if (program.find('/') != wxString::npos)
        return wxFileName::FileExists(program) && wxFileName::IsFileExecutable(program);
    return !FindTool(program, wxString()).empty();
}

namespace
{
wxString JoinLines(const wxArrayString& lines)
{
    wxString text;
    for (const wxString& l : lines)
    {
        text += l;
        text += '\n';
    }
    return text;
}
}

int SyncExecute(const wxArrayString& argv, wxString& out, wxString& err, bool capture)
{
    out.clear();
    err.clear();
    // exec() failing in the forked child would look like a program that ran
    // and exited with 255; find out beforehand instead.
    if (argv.empty() || !CanStartProgram(argv[0]))
        return capture ? -1 : 0;

    if (!capture)
    {
        const NarrowArgv args(argv);
        const long pid = ExecuteChild(args, wxEXEC_ASYNC);
        return pid > 0 ? static_cast<int>(pid) : 0;
    }

    wxArrayString o, e;
    const long rc = ExecArgv(argv, &o, &e, wxEXEC_NODISABLE, true);
    out = JoinLines(o);
    err = JoinLines(e);
    return static_cast<int>(rc);
}
