// The framework's X declarations (the windowing system, its Xlib entry
// points and lock) are public only with this set before its first include.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "plugin/VmPluginPlatform.h"

#if JUCE_LINUX || JUCE_BSD
  #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace
{
// The system's folder of that kind. On Windows the environment that every
// process is given names it first (APPDATA, ProgramData: the same folders as
// the shell's known folders), so that a portable set-up or a test can move
// them; the known folder is the fallback when the variable is missing.
juce::File systemFolder (const char* windowsVariable, juce::File::SpecialLocationType location)
{
#if JUCE_WINDOWS
    const juce::String value = juce::SystemStats::getEnvironmentVariable (windowsVariable, {});
    if (value.isNotEmpty() && juce::File::isAbsolutePath (value))
        return juce::File (value);
#else
    juce::ignoreUnused (windowsVariable);
#endif
    return juce::File::getSpecialLocation (location);
}
}

juce::File VmUserAppDataFolder()
{
    // Only the base: the framework's own default for properties files
    // (~/.config/<name> on Linux) leaves out the maker's folder, so the
    // product builds its paths from this base itself.
    return systemFolder ("APPDATA", juce::File::userApplicationDataDirectory);
}

juce::File VmCommonAppDataFolder()
{
    return systemFolder ("ProgramData", juce::File::commonApplicationDataDirectory);
}

const char* VmPlatformName()
{
#if JUCE_WINDOWS
    return "Windows";
#elif JUCE_MAC
    return "macOS";
#elif JUCE_LINUX
    return "Linux";
#else
    return "unknown";
#endif
}

const char* VmWordSizeText()
{
    return sizeof (void*) == 8 ? "64-bit" : "32-bit";
}

const char* VmArchitectureText()
{
#if JUCE_INTEL
    return "x86";
#elif JUCE_ARM
    return "arm";
#else
    return "unknown";
#endif
}

const char* VmBuildTypeText()
{
#if JUCE_DEBUG
    return "Debug";
#else
    return "Release";
#endif
}

bool VmOpenDocument (const juce::File& document)
{
    return document.existsAsFile() && document.startAsProcess();
}

#if JUCE_LINUX || JUCE_BSD
struct VmX11EventPump::Shared : private juce::Timer
{
    Shared() { startTimer (periodMs); }
    ~Shared() override { stopTimer(); }

private:
    void timerCallback() override
    {
        auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
        ::Display* display = windowing != nullptr ? windowing->getDisplay() : nullptr;
        if (display == nullptr)
            return;
        auto* x = juce::X11Symbols::getInstance();
        int queued = 0;
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            queued = x->xEventsQueued (display, QueuedAlready);
        }
        // The framework's own handler for the socket: it takes events while
        // Xlib has any.
        if (queued > 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x->xConnectionNumber (display));
    }
};
#else
struct VmX11EventPump::Shared
{
};
#endif

VmX11EventPump::VmX11EventPump() = default;

VmX11EventPump::~VmX11EventPump() = default;
