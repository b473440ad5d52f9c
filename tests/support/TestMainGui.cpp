// Entry point of the test programs that open windows (run under Xvfb): a real
// wxApp with the image handlers, HOME isolated, wx log messages on stderr so a
// modal error box can never hang a run.
#include "TestSupport.h"

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>

namespace
{
class TestApp : public wxApp
{
public:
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
    int rc = 2;
    if (wxTheApp->CallOnInit())
        rc = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    testsupport::RemoveTree(home);
    return rc;
}
