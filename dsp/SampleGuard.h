// Conceals samples that are not finite numbers (NaN, +Inf, -Inf) before they
// reach recursive filter state, which would keep them for good. A bad sample
// is replaced by the last good one; when the input is good again the output
// cross-fades from that held value back to the input. Finite input with no
// fade running passes untouched. Plain record initialised in place; audio
// thread, allocation-free.
#pragma once

#include <cstdint>

constexpr int SAMPLE_GUARD_MAX_CHANNELS = 4;

struct SampleGuard
{
    int channels;                                // 1 .. SAMPLE_GUARD_MAX_CHANNELS
    int fadeLength;                              // samples of the cross-fade back, at least 1
    float last[SAMPLE_GUARD_MAX_CHANNELS];       // each channel's last output sample
    float held[SAMPLE_GUARD_MAX_CHANNELS];       // the value standing in for bad samples
    int fadeLeft[SAMPLE_GUARD_MAX_CHANNELS];     // samples of the fade still to run
    bool fading;                                 // any channel holds or fades
};

// channels (clamped to 1..4), fadeLength samples (at least 1); then reset.
void SampleGuardInit (SampleGuard* guard, int channels, int fadeLength);
// A new cross-fade length, samples (at least 1); a running fade keeps its own.
void SampleGuardSetFadeLength (SampleGuard* guard, int fadeLength);
// Forgets the last samples (a bad one next is held at 0) and ends any fade.
void SampleGuardReset (SampleGuard* guard);
// In place on n samples of each channel. Returns true when a sample of the
// block was not finite.
bool SampleGuardProcess (SampleGuard* guard, float* const* bufs, int n);
// The same on the first count channels only (clamped to the guard's), for a
// block whose other channels are known to be silent.
bool SampleGuardProcessFirst (SampleGuard* guard, float* const* bufs, int count, int n);
