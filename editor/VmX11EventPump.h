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
#pragma once

#include <juce_events/juce_events.h>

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
