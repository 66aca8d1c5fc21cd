// Runs the calling thread's event loop (the test programs' main thread is the
// framework's message thread) for a while, so timers fire and posted
// messages are delivered as in a host application that sits idle.
#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>

inline void RunEventLoopFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Runs the event loop until condition holds or timeoutMs have passed;
// returns its last result. The time is only a bound for a condition that
// never comes: a loaded machine may take long.
inline bool RunEventLoopUntil (const std::function<bool()>& condition, int timeoutMs = 60000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        RunEventLoopFor (5);
    }
    return true;
}
