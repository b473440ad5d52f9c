#include "Launch.h"

#include <wx/utils.h>

#include <vector>

long LaunchArgv(const wxArrayString& argv)
{
    if (argv.empty())
        return 0;
    std::vector<wxString> keep(argv.begin(), argv.end());
    std::vector<const wchar_t*> args;
    for (const wxString& a : keep)
        args.push_back(a.wc_str());
    args.push_back(nullptr);
    // No process object: nothing in our memory has to outlive the child.
    return wxExecute(args.data(), wxEXEC_ASYNC);
}

long OpenWithDesktop(const wxString& target)
{
    wxArrayString argv;
    argv.Add("xdg-open");
    argv.Add(target);
    return LaunchArgv(argv);
}
