// The plug-in tests' main. Each test program gets a home folder of its own,
// so the plug-in's per-user files (preferences, presets, log) go there and
// never into the real user's, and programs run in parallel do not share
// them. The framework is then started on the main thread, which thereby
// becomes the message thread that the VST3 hosting code expects.
#include "TestHome.h"

#include <juce_events/juce_events.h>

#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
juce::File testHome;
}

juce::File TestHome()
{
    return testHome;
}

int main (int argc, char** argv)
{
    testing::InitGoogleMock (&argc, argv);

    // mkdtemp, because test programs start side by side and a name picked
    // first and created after could be taken by another in between.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("tarvex_plugin_test_XXXXXX")
                       .getFullPathName()
                       .toStdString();
    if (mkdtemp (pattern.data()) == nullptr || setenv ("HOME", pattern.c_str(), 1) != 0)
    {
        std::fprintf (stderr, "cannot make a home folder for the tests at %s\n", pattern.c_str());
        return 1;
    }
    testHome = juce::File (pattern);

    // A program given no display stays off every X server: the framework
    // (the plug-in's copy too) would otherwise try ":0", which may be another
    // test program's private server that goes away, and this program with it.
    if (std::getenv ("DISPLAY") == nullptr)
        setenv ("DISPLAY", ":65535", 1);

    int result;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        result = RUN_ALL_TESTS();
    }
    testHome.deleteRecursively();
    return result;
}
