// What the plug-in asks of the operating system, kept in one place: the
// platform and build texts of the start-up log lines, the per-user and
// machine-wide data folders, opening a document with the system's default
// application, and the editor's X event pump. Called on the host's main
// thread or the message thread.
#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

// The per-user application data folder: ~/.config on Linux, the roaming
// application data folder on Windows (APPDATA, else the shell's known
// folder). The product's files go in its "Velmar/Tarvex 6" folder, which
// plugin/core/ProductPaths builds.
juce::File VmUserAppDataFolder();

// The machine-wide (all users) application data folder (on Windows
// ProgramData, else the shell's known folder).
juce::File VmCommonAppDataFolder();

// The operating system the module runs on: "Windows", "Linux" or "macOS".
const char* VmPlatformName();

// The build's word size, "64-bit" or "32-bit".
const char* VmWordSizeText();

// The processor family the module is built for: "x86" (32 or 64 bit) or "arm".
const char* VmArchitectureText();

// "Release" or "Debug", after the build's assertion setting.
const char* VmBuildTypeText();

// Opens an existing document (the user manual) with the default application;
// false when the file is missing or could not be handed over.
bool VmOpenDocument (const juce::File& document);

// Linux: hands the framework the X events that wait in Xlib's queue with
// nothing left on the display's socket to announce them.
//
// The framework reads X events when the host's run loop (or a modal loop of
// the editor's own) finds the display's socket readable. A call that waits
// for the server's reply (the pointer position that the tooltip and menu
// timers ask for, a window's geometry) also reads the events that came
// meanwhile into Xlib's queue and leaves the socket empty: a click made just
// before then waits for the next X event, and when the user does not move
// the mouse on, it is never handled. The pump looks at the queue every few
// milliseconds on the message thread, modal loops included, and dispatches
// what it finds.
//
// One pump serves every editor of the process; elsewhere it does nothing.
class VmX11EventPump
{
public:
    VmX11EventPump();
    ~VmX11EventPump();

    // Milliseconds between looks at the queue.
    static constexpr int periodMs = 10;

private:
    struct Shared;
    juce::SharedResourcePointer<Shared> shared;

    JUCE_DECLARE_NON_COPYABLE (VmX11EventPump)
};
