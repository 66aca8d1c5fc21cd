// Test helper: counts the DSP layer's allocations while it lives, by
// installing counting hooks in gAllocHooks (and putting the old ones back).
#pragma once

#include "dsp/AllocHooks.h"

#include <atomic>
#include <cstdlib>

class DspAllocCounter
{
public:
    DspAllocCounter() : saved (gAllocHooks)
    {
        count().store (0);
        gAllocHooks.dspAlloc = &DspAllocCounter::countingAlloc;
        gAllocHooks.auxAlloc = &DspAllocCounter::countingAlloc;
    }
    ~DspAllocCounter() { gAllocHooks = saved; }

    DspAllocCounter (const DspAllocCounter&) = delete;
    DspAllocCounter& operator= (const DspAllocCounter&) = delete;

    int Allocations() const { return count().load(); }

private:
    static std::atomic<int>& count()
    {
        static std::atomic<int> n { 0 };
        return n;
    }
    static void* countingAlloc (size_t size)
    {
        count().fetch_add (1);
        return malloc (size);
    }

    AllocHooks saved;
};
