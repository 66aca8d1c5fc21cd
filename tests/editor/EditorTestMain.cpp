// The editor tests' main. Each test program gets a home folder of its own,
// so the plug-in's per-user files (preferences, presets, log) go there and
// never into the real user's, and programs run in parallel do not share
// them. The framework is then started on the main thread, which thereby
// becomes the message thread.
#include "EditorTestSupport.h"

#include <gmock/gmock.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
juce::File testHome;

// The connection that keeps the atoms below alive; open for the program's
// life.
void* atomKeeper = nullptr;

// A bare X server, as the virtual display of the test run is, has never seen
// a window manager, so the window-manager atoms that the framework only looks
// up do not exist and its first window fails on them. Creating them first,
// on a connection that stays open so that the server keeps them, gives the
// framework the display it expects. Without a display nothing happens.
void prepareDisplay()
{
    void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (x11 == nullptr || std::getenv ("DISPLAY") == nullptr)
        return;
    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
    if (openDisplay == nullptr || internAtom == nullptr || (atomKeeper = openDisplay (nullptr)) == nullptr)
        return;
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                              "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                              "_NET_WM_STATE_HIDDEN" })
        internAtom (atomKeeper, name, 0);
}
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
                       .getChildFile ("tarvex_editor_test_XXXXXX")
                       .getFullPathName()
                       .toStdString();
    if (mkdtemp (pattern.data()) == nullptr || setenv ("HOME", pattern.c_str(), 1) != 0)
    {
        std::fprintf (stderr, "cannot make a home folder for the tests at %s\n", pattern.c_str());
        return 1;
    }
    testHome = juce::File (pattern);

    prepareDisplay();

    int result;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        result = RUN_ALL_TESTS();
    }
    testHome.deleteRecursively();
    return result;
}
