/*
 * Looks for a program in a preferred folder and then along PATH, taking the first runnable file,
 * and names the running executable's folder.
 */
#include "Tools.h"

#include "FilePath.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

namespace
{
bool IsRunnable(const wxString& path)
{
    // Both tests are needed: a folder can carry the execute permission too.
    return wxFileName::FileExists(path) && wxFileName::IsFileExecutable(path);
}
}

wxString FindTool(const wxString& name, const wxString& preferredFolder)
{
    if (!preferredFolder.empty())
    {
        const wxString local = FilePath::Combine(preferredFolder, name);
        if (IsRunnable(local))
        {
            // Made absolute so the result still holds when the working folder changes.
            wxFileName fn(local);
            fn.MakeAbsolute();
            return fn.GetFullPath();
        }
    }
    wxString pathVar;
    if (!wxGetEnv("PATH", &pathVar))
        return wxString();
    // This mode skips empty entries: "/usr/bin::/bin" gives two folders, not the working folder
    // between them.
    wxStringTokenizer dirs(pathVar, ":", wxTOKEN_STRTOK);
    while (dirs.HasMoreTokens())
    {
        const wxString candidate = FilePath::Combine(dirs.GetNextToken(), name);
        if (IsRunnable(candidate))
            return candidate;
    }
    return wxString();
}

wxString ExecutableFolder()
{
    wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
    return FilePath::AddPathSeparator(exe.GetPath());
}
