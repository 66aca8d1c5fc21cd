// The editor tests' main: the tests run in a home folder of their own, with
// the framework started on the main thread (see TestHomeRun.h), on an X
// display of this program's own (see VirtualDisplay.h).
//
// A display shared by the test programs that ctest runs side by side resets
// whenever its last client leaves, and with it forgets the window-manager
// atoms that the framework needs: a program that starts during such a reset
// finds them missing and its first window ends it with BadAtom. A server of
// its own, kept from resetting, cannot be reset by the others. Without any
// display every test is skipped with a message saying so. On Windows the
// windows need no display server.
#include "EditorTestSupport.h"

#include "tests/common/TestHomeRun.h"

#include <cstdio>

#if ! defined(_WIN32)
// Last: it removes the X headers' macros again.
  #include "VirtualDisplay.h"
#endif

namespace
{
juce::File testHome;

#if ! defined(_WIN32)
const char* const message = "no X display: the editor tests open windows and need Xvfb installed or DISPLAY set";

class NeedsDisplay : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (TestDisplay::get().ok())
            return;
        // In the form that ctest takes for a skipped test (this version of
        // the test library counts tests skipped here as passed).
        std::printf ("[  SKIPPED ] %s\n", message);
        GTEST_SKIP() << message;
    }
};
#endif

// A driver a test scheduled is not left to act in the next test.
class EndDrivers : public ::testing::EmptyTestEventListener
{
    void OnTestEnd (const ::testing::TestInfo&) override { EndModalDrivers(); }
};

void prepareTests()
{
    ::testing::UnitTest::GetInstance()->listeners().Append (new EndDrivers);
#if ! defined(_WIN32)
    if (TestDisplay::get().ok())
        return;
    ::testing::AddGlobalTestEnvironment (new NeedsDisplay);
#endif
}
}

juce::File TestHome()
{
    return testHome;
}

int main (int argc, char** argv)
{
    return RunTestsInOwnHome (argc, argv, "tarvex_editor_test_", testHome, prepareTests);
}
