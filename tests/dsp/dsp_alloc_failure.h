// Test helper: makes the k-th allocation of the DSP layer fail, for every k
// in turn, and reports the blocks that a create-then-destroy cycle leaves
// behind. Installs its hooks in gAllocHooks only for each cycle.
#pragma once

#include "dsp/AllocHooks.h"

#include <cstdlib>
#include <functional>
#include <set>

struct DspAllocFailureSweep
{
    // Cycles run (one per allocation the successful creation makes, plus it).
    int cycles = 0;
    // Cycles that left a block unreleased.
    int leakingCycles = 0;
    // Cycles whose creation succeeded although an allocation failed.
    int madeDespiteFailure = 0;
};

namespace dsp_alloc_failure
{
struct State
{
    std::set<void*> live;
    int calls = 0;
    int failAt = -1;
};

inline State& state()
{
    static State s;
    return s;
}

inline void* failingAlloc (size_t size)
{
    State& s = state();
    if (s.calls++ == s.failAt)
        return nullptr;
    void* p = malloc (size);
    if (p != nullptr)
        s.live.insert (p);
    return p;
}

inline void trackingFree (void* p)
{
    state().live.erase (p);
    free (p);
}
} // namespace dsp_alloc_failure

// createAndDestroy creates the object with the allocations failing as set up,
// destroys what it made and returns whether the creation succeeded.
inline DspAllocFailureSweep SweepAllocationFailures (const std::function<bool()>& createAndDestroy)
{
    using namespace dsp_alloc_failure;
    DspAllocFailureSweep result;
    for (int failAt = 0;; ++failAt)
    {
        State& s = state();
        s.live.clear();
        s.calls = 0;
        s.failAt = failAt;
        const AllocHooks saved = gAllocHooks;
        gAllocHooks.dspAlloc = failingAlloc;
        gAllocHooks.auxAlloc = failingAlloc;
        gAllocHooks.dspFree = trackingFree;
        gAllocHooks.auxFree = trackingFree;
        const bool made = createAndDestroy();
        gAllocHooks = saved;

        ++result.cycles;
        if (! s.live.empty())
            ++result.leakingCycles;
        const bool failed = s.calls > failAt;
        if (failed && made)
            ++result.madeDespiteFailure;
        if (! failed)
            return result;
    }
}
