/*
 * Replaces non-finite samples with the last good output value and fades back to the signal once it
 * is finite again. A block that is finite with no fade running is left untouched, and only its
 * last samples are remembered; otherwise the channels are reworked sample by sample. The state per
 * channel carries over between blocks, so a hold or fade can span several. SampleGuardInit must
 * run first, as it sets the lengths and clears that state.
 */
#include "dsp/SampleGuard.h"

#include "dsp/VectorOps.h"

#include <cmath>

namespace
{
int clampChannels (int n)
{
    return n < 1 ? 1 : (n > SAMPLE_GUARD_MAX_CHANNELS ? SAMPLE_GUARD_MAX_CHANNELS : n);
}

// One channel of a block that has a bad sample or a fade running.
void concealChannel (SampleGuard* guard, int c, float* x, int n)
{
    // fadeLeft encodes the state: equal to the length means holding, between 0 and the length
    // means fading, 0 means steady.
    const int length = guard->fadeLength;
    float last = guard->last[c];
    float held = guard->held[c];
    int left = guard->fadeLeft[c];
    for (int i = 0; i < n; ++i)
    {
        float v = x[i];
        if (! std::isfinite (v))
        {
            // A bad stretch holds the value the output last had, also when
            // it begins during the fade of an earlier one.
            if (left != length)
                held = last;
            left = length;
            v = held;
        }
        else if (left > 0)
        {
            // Counting down before computing g makes the first good sample move already: with a
            // length of 4, g runs 0.25, 0.5, 0.75, 1, and the last step gives the input itself.
            --left;
            const float g = (float) (length - left) / (float) length;
            v = held + (v - held) * g;
        }
        x[i] = v;
        last = v;
    }
    guard->last[c] = last;
    guard->held[c] = held;
    guard->fadeLeft[c] = left;
}
} // namespace

void SampleGuardInit (SampleGuard* guard, int channels, int fadeLength)
{
    guard->channels = clampChannels (channels);
    // At least 1, which keeps the division by the length valid and the steady state (0) distinct
    // from holding.
    guard->fadeLength = fadeLength < 1 ? 1 : fadeLength;
    SampleGuardReset (guard);
}

void SampleGuardSetFadeLength (SampleGuard* guard, int fadeLength)
{
    const int length = fadeLength < 1 ? 1 : fadeLength;
    // A channel holding keeps holding; a fade runs on within the new length.
    for (int c = 0; c < SAMPLE_GUARD_MAX_CHANNELS; ++c)
    {
        int& left = guard->fadeLeft[c];
        // Holding is recognised by equality with the old length, so fadeLength may change only
        // after the loop. Going from 64 to 16, a fade with 40 left gets 15, since 16 would read as
        // holding.
        if (left == guard->fadeLength)
            left = length;
        else if (left >= length)
            left = length - 1;
    }
    guard->fadeLength = length;
}

void SampleGuardReset (SampleGuard* guard)
{
    for (int c = 0; c < SAMPLE_GUARD_MAX_CHANNELS; ++c)
    {
        guard->last[c] = 0.0f;
        guard->held[c] = 0.0f;
        guard->fadeLeft[c] = 0;
    }
    guard->fading = false;
}

bool SampleGuardProcess (SampleGuard* guard, float* const* bufs, int n)
{
    return SampleGuardProcessFirst (guard, bufs, guard->channels, n);
}

bool SampleGuardProcessFirst (SampleGuard* guard, float* const* bufs, int count, int n)
{
    if (n <= 0)
        return false;
    const int channels = count < guard->channels ? (count < 0 ? 0 : count) : guard->channels;
    const bool finite = VecMultiAllFinite (bufs, channels, n);
    if (finite && ! guard->fading)
    {
        // Remembers the final sample, so that a bad one opening the next block has a value to
        // hold.
        for (int c = 0; c < channels; ++c)
            guard->last[c] = bufs[c][n - 1];
        return false;
    }
    bool fading = false;
    for (int c = 0; c < channels; ++c)
    {
        concealChannel (guard, c, bufs[c], n);
        fading = fading || guard->fadeLeft[c] > 0;
    }
    guard->fading = fading;
    // Reports bad input in this block only; a block that merely continues a fade returns false
    // although its samples were changed.
    return ! finite;
}
