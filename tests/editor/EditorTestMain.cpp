// The editor tests' main: the tests run in a home folder of their own, with
// the framework started on the main thread (see TestHomeRun.h), once the
// display has the window-manager atoms the framework looks up.
#include "EditorTestSupport.h"

#include "tests/common/TestHomeRun.h"

#if ! defined(_WIN32)
  #include <dlfcn.h>
#endif

#include <cstdlib>

namespace
{
juce::File testHome;

#if ! defined(_WIN32)
// The connection that keeps the atoms below alive; open for the program's
// life.
void* atomKeeper = nullptr;
#endif

// A bare X server, as the virtual display of the test run is, has never seen
// a window manager, so the window-manager atoms that the framework only looks
// up do not exist and its first window fails on them. Creating them first,
// on a connection that stays open so that the server keeps them, gives the
// framework the display it expects. Without a display nothing happens, and
// on Windows there is no X server to prepare.
void prepareDisplay()
{
#if ! defined(_WIN32)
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
#endif
}
}

juce::File TestHome()
{
    return testHome;
}

int main (int argc, char** argv)
{
    return RunTestsInOwnHome (argc, argv, "tarvex_editor_test_", testHome, prepareDisplay);
}
