// The body of the editor and plug-in test programs' main: gives the program
// a home folder of its own, so the plug-in's per-user files (preferences,
// presets, log) go there and never into the real user's, and programs run in
// parallel do not share them; then runs the tests with the framework started
// on the main thread, which thereby becomes the message thread.
#pragma once

#include <juce_events/juce_events.h>

#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Runs every test in a fresh folder under the temporary folder, made from
// folderPattern (a name ending in "XXXXXX"), with HOME pointing at it; home
// holds the folder while the tests run, and the folder is removed afterwards.
// beforeFramework (may be null) runs after HOME is set and before the
// framework starts. Returns the program's exit status.
inline int RunTestsInOwnHome (int argc, char** argv, const char* folderPattern, juce::File& home,
                              void (*beforeFramework)())
{
    testing::InitGoogleMock (&argc, argv);

    // mkdtemp, because test programs start side by side and a name picked
    // first and created after could be taken by another in between.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile (folderPattern)
                       .getFullPathName()
                       .toStdString();
    if (mkdtemp (pattern.data()) == nullptr || setenv ("HOME", pattern.c_str(), 1) != 0)
    {
        std::fprintf (stderr, "cannot make a home folder for the tests at %s\n", pattern.c_str());
        return 1;
    }
    home = juce::File (pattern);

    if (beforeFramework != nullptr)
        beforeFramework();

    int result;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
