// Running statistics (count, minimum, maximum, average) and a timer on the
// high-resolution counter that feeds them with elapsed seconds. Each object
// belongs to one owner and is not locked.
#pragma once

#include <climits>
#include <cstdint>

class RunningStats
{
public:
    // Adds one value; returns the new count (held at INT_MAX once reached).
    int Add (double x);
    void Clear();

    int GetCount() const { return count > INT_MAX ? INT_MAX : (int) count; }
    double GetMin() const { return min; }
    double GetMax() const { return max; }
    double GetTotal() const { return total; }
    // total / count; 0 while nothing was added.
    double GetAverage() const { return count > 0 ? total / (double) count : 0.0; }

private:
    double min = 0.0;
    double max = 0.0;
    double total = 0.0;
    // 64-bit inside: a host that runs for days with tiny blocks passes 2^31
    // blocks, and the average must stay right.
    int64_t count = 0;
};

class VmHighResTimer
{
public:
    // Takes the counter reading that Stop measures from.
    void Start();
    // Adds the seconds since Start to the statistics; nothing before any
    // Start. The start stays, so a second Stop measures from the same point.
    void Stop();
    // At "Detailed" level: "<name> count .. min .. max .. avg .. ms".
    void Print (const char* name) const;

    RunningStats& GetStats() { return stats; }
    const RunningStats& GetStats() const { return stats; }

    static int64_t ReadCounter();
    static int64_t CounterFrequency();
    static double TicksToSeconds (int64_t ticks);

private:
    RunningStats stats;
    int64_t start = 0;
};
