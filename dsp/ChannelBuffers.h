// Per-channel sample and state buffers of a DSP record: one zeroed block per
// channel from the allocation hooks, made and released together. Called when
// the owning record is created and destroyed, never while processing.
#pragma once

#include "dsp/AllocHooks.h"

#include <cstddef>

// Releases buffers[0 .. count-1] (null entries are skipped) and leaves them null.
template <typename T>
void ChannelBuffersFree (T** buffers, int count)
{
    for (int c = 0; c < count; ++c)
    {
        DspFree (buffers[c]);
        buffers[c] = nullptr;
    }
}

// Fills buffers[0 .. count-1] with zeroed blocks of `elements` values each.
// When one cannot be had, releases those made, leaves every entry null and
// returns false.
template <typename T>
bool ChannelBuffersAlloc (T** buffers, int count, size_t elements)
{
    for (int c = 0; c < count; ++c)
        buffers[c] = nullptr;
    for (int c = 0; c < count; ++c)
    {
        buffers[c] = static_cast<T*> (DspCalloc (elements * sizeof (T)));
        if (buffers[c] == nullptr)
        {
            ChannelBuffersFree (buffers, count);
            return false;
        }
    }
    return true;
}
