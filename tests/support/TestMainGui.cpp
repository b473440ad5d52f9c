// Entry point of the test programs that open windows (run under Xvfb): a real
// wxApp with the image handlers, started as the program's own is, HOME
// isolated, wx log messages on stderr so a modal error box can never hang a
// run, and a failed toolkit assertion a failed test rather than a dialog
// waiting for a click.
#include "Signals.h"
#include "TestSupport.h"

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>

namespace
{
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    fprintf(stderr, "wx assertion failed: %s:%d in %s: %s %s\n", static_cast<const char*>(file.utf8_str()), line,
            static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
            static_cast<const char*>(msg.utf8_str()));
    ADD_FAILURE() << "wx assertion failed: " << file << ":" << line << " " << cond << " " << msg;
}

class TestApp : public wxApp
{
public:
    bool Initialize(int& argc, wxChar** argv) override
    {
        const SignalsBlocked blocked;
        return wxApp::Initialize(argc, argv);
    }
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        return true;
    }
};
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS(); // listing needs no display
    const wxString home = testsupport::IsolateHome();
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv))
    {
        fprintf(stderr, "cannot start the toolkit (DISPLAY=%s)\n", getenv("DISPLAY") ? getenv("DISPLAY") : "");
        return 2;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxSetAssertHandler(FailOnAssert);
    int rc = 2;
    if (wxTheApp->CallOnInit())
        rc = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    testsupport::RemoveTree(home);
    return rc;
}
