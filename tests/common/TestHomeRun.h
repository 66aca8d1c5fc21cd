// The body of the editor and plug-in test programs' main: gives the program
// a home folder of its own, so the plug-in's per-user files (preferences,
// presets, log) go there and never into the real user's, and programs run in
// parallel do not share them; then runs the tests with the framework started
// on the main thread, which thereby becomes the message thread.
#pragma once

#include <juce_events/juce_events.h>

#include <gmock/gmock.h>

// After the framework: it brings <windows.h> on Windows.
#include "tests/common/TestPlatform.h"

#include <cstdio>
#include <string>

// Runs every test in a fresh folder under the temporary folder, named from
// folderPrefix, that is the process's home (TestUseHomeFolder); home holds
// the folder while the tests run, and the folder is removed afterwards.
// beforeFramework (may be null) runs after the home is set and before the
// framework starts. Returns the program's exit status.
inline int RunTestsInOwnHome (int argc, char** argv, const char* folderPrefix, juce::File& home,
                              void (*beforeFramework)())
{
    testing::InitGoogleMock (&argc, argv);

    // Made where it is picked, because test programs start side by side and
    // a name picked first and created after could be taken in between.
    const std::filesystem::path folder = TestMakeUniqueFolder (folderPrefix);
    if (folder.empty() || ! TestUseHomeFolder (folder))
    {
        std::fprintf (stderr, "cannot make a home folder for the tests (%s)\n", folderPrefix);
        return 1;
    }
    home = juce::File (juce::String (folder.u8string().c_str()));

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
