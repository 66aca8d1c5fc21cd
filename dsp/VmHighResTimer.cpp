/*
 * Converts differences of the platform's high-resolution counter to seconds and feeds them into
 * running statistics. Each Stop after a Start adds one value, and Print shows the results in
 * milliseconds.
 */
#include "dsp/VmHighResTimer.h"

#include "dsp/VmLog.h"
#include "dsp/platform/VmPlatform.h"

int RunningStats::Add (double x)
{
    // The first value sets both limits; otherwise the zero left by Clear would remain as the
    // minimum of positive times.
    if (count == 0)
    {
        min = x;
        max = x;
    }
    else
    {
        if (x < min)
            min = x;
        if (x > max)
            max = x;
    }
    ++count;
    total += x;
    return GetCount();
}

void RunningStats::Clear()
{
    min = max = total = 0.0;
    count = 0;
}

void VmHighResTimer::Start()
{
    start = ReadCounter();
}

void VmHighResTimer::Stop()
{
    // A start of 0 stands for a timer that has not been started.
    if (start != 0)
        stats.Add (TicksToSeconds (ReadCounter() - start));
}

void VmHighResTimer::Print (const char* name) const
{
    if (VmLogLevel >= VM_LOG_DETAILED)
        VmLogDetailed ("VmHighResTimer", "%s count %d min %g max %g avg %g ms", name != nullptr ? name : "",
                       stats.GetCount(), stats.GetMin() * 1000.0, stats.GetMax() * 1000.0, stats.GetAverage() * 1000.0);
}

int64_t VmHighResTimer::ReadCounter()      { return VmHighResCounter(); }
int64_t VmHighResTimer::CounterFrequency() { return VmHighResFrequency(); }

double VmHighResTimer::TicksToSeconds (int64_t ticks)
{
    return (double) ticks / (double) CounterFrequency();
}
