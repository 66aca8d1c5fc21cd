// The framework's X declarations (the windowing system, its Xlib entry
// points and lock) are public only with this set before its first include.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/VmX11EventPump.h"

#if JUCE_LINUX || JUCE_BSD
  #include <juce_events/native/juce_linux_EventLoopInternal.h>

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
