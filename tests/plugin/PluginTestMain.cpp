// The plug-in tests' main: the tests run in a home folder of their own, with
// the framework started on the main thread (see TestHomeRun.h), which is the
// message thread that the VST3 hosting code expects.
#include "TestHome.h"

#include "tests/common/TestHomeRun.h"

#include <cstdlib>
#include <string>

namespace
{
juce::File testHome;

// A program given no display stays off every X server: the framework
// (the plug-in's copy too) would otherwise try ":0", which may be another
// test program's private server that goes away, and this program with it.
void keepOffOtherDisplays()
{
    if (std::getenv ("DISPLAY") == nullptr)
        TestSetEnv ("DISPLAY", ":65535");
}
}

juce::File TestHome()
{
    return testHome;
}

int main (int argc, char** argv)
{
    // The other process of the inter-process lock tests: exits 0 when it got
    // the named lock at once, 3 when another process holds it.
    if (argc == 3 && std::string (argv[1]) == "--try-lock")
    {
        juce::InterProcessLock lock (argv[2]);
        return lock.enter (0) ? 0 : 3;
    }
    return RunTestsInOwnHome (argc, argv, "tarvex_plugin_test_", testHome, keepOffOtherDisplays);
}
