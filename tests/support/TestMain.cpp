// Entry point of the headless test programs: wx base initialised, HOME isolated,
// wx log messages on stderr.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/log.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const wxString home = testsupport::IsolateHome();
    int rc = 0;
    {
        wxInitializer init(argc, argv);
        if (!init.IsOk())
            return 2;
        delete wxLog::SetActiveTarget(new wxLogStderr);
        rc = RUN_ALL_TESTS();
    }
    testsupport::RemoveTree(home);
    return rc;
}
