// Runs the calling thread's event loop (the test programs' main thread is the
// framework's message thread) for a while, so timers fire and posted
// messages are delivered as in a host application that sits idle.
#pragma once

#include <juce_events/juce_events.h>

inline void RunEventLoopFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
