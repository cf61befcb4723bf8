// GUI tests run inside one started toolkit, on its real event loop, in a
// home of their own (under Wine, the runner's). A toolkit assertion fails
// the test that caused it instead of opening a dialog nobody answers.
#include <cstdio>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/debug.h>

#include "frame_ports.h"
#include "gui_support.h"
#ifndef _WIN32
#include "own_home.h"
#endif

namespace {

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str(), line)
        << "toolkit assertion in " << func.utf8_str() << ": " << cond.utf8_str() << " "
        << msg.utf8_str();
}

}  // namespace

int main(int argc, char** argv)
{
#ifndef _WIN32
    const OwnHome home;
#endif
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    frame_test::ResetTestPorts();
    if (!StartToolkit(argc, argv)) {
        fprintf(stderr, "cannot start the toolkit: is there a display?\n");
        return 1;
    }
    wxSetAssertHandler(FailOnAssert);
    int result = RUN_ALL_TESTS();
    StopToolkit();
    return result;
}
