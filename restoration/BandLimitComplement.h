// What the hum and buzz module's band limit takes away, for its monitor: the
// low-pass part below the band limit's high-pass cut-off plus the high-pass
// part above its low-pass cut-off, each switched by its own gain ramp.
// Audio thread only, inside the module's processing and parameter callbacks.
#pragma once

#include "dsp/GainRamp.h"
#include "dsp/XfadeFilter.h"

#include <cstdint>

constexpr int kBandLimitComplementMaxChannels = 2;
constexpr int kBandLimitComplementChunk = 512;

struct BandLimitComplement
{
    float sampleRate;
    int32_t channels;              // at most 2
    // Branch A mirrors the band limit's high-pass with low-pass designs.
    int32_t highpassIndex;         // cut-off index into the 147 tabled cut-offs
    int32_t highpassEnabled;
    // Branch B mirrors the band limit's low-pass with high-pass designs.
    int32_t lowpassIndex;
    int32_t lowpassEnabled;
    XfadeFilter* filterA;          // only ever low-pass designs
    XfadeFilter* filterB;          // only ever high-pass designs
    GainRamp* rampA;
    GainRamp* rampB;
    float* scratch[kBandLimitComplementMaxChannels];
};

// A complement for the given channels (at most 2) at sampleRate Hz: both
// branches disabled at cut-off index 0, branch ramps at gain 1 over 128
// samples, 10 ms filter cross-fades. The owner then sets both enables. Null
// when memory is short.
BandLimitComplement* BandLimitComplementCreate (int channels, float sampleRate);

// Branch A, driven by the band limit's high-pass switch and cut-off (Hz).
void BandLimitComplementSetHighpassEnable (BandLimitComplement* comp, bool enable, bool fade);
void BandLimitComplementSetHighpassFreq (BandLimitComplement* comp, float freq, bool fade);

// Branch B, driven by the band limit's low-pass switch and cut-off (Hz).
void BandLimitComplementSetLowpassEnable (BandLimitComplement* comp, bool enable, bool fade);
void BandLimitComplementSetLowpassFreq (BandLimitComplement* comp, float freq, bool fade);

// Cross-fade length of both branch filters, samples; the branch ramps keep
// their 128 samples.
void BandLimitComplementSetFadeLength (BandLimitComplement* comp, int samples);

// Clears both branch filters' state.
void BandLimitComplementReset (BandLimitComplement* comp);

// n samples of every channel; outputs must not be the inputs.
void BandLimitComplementProcess (BandLimitComplement* comp, const float* const* inputs, float* const* outputs,
                                 int64_t n);

// Frees the complement and everything it owns; null is ignored.
void BandLimitComplementDelete (BandLimitComplement* comp);
