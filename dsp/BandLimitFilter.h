// The band limiter: a steep high-pass then a steep low-pass, each switched on
// and off and moved between the tabled cut-offs by cross-fades, so that no
// change clicks. Created with its owner; set and processed on the owner's
// audio thread. Nothing allocates after creation.
#pragma once

#include "dsp/BandLimitDesign.h"
#include "dsp/XfadeFilter.h"

struct BandLimitFilter
{
    float sampleRate;          // Hz
    int channels;
    const BandLimitTypeRow* type;
    float lowpassFreq;         // Hz
    int lowpassIndex;
    int lowpassEnabled;
    float highpassFreq;        // Hz
    int highpassIndex;
    int highpassEnabled;
    XfadeFilter* lowpass;
    XfadeFilter* highpass;
};

// Both filters off (the identity), both frequencies 0, cross-fades of 10 ms.
// Null, with a log line, when the rate is not positive, channels is below 1
// or memory is short. Release with BandLimitDestroy.
BandLimitFilter* BandLimitCreate (int channels, float sampleRate);
// The same in caller storage; false on failure. Release with BandLimitRelease.
bool BandLimitInit (BandLimitFilter* filter, int channels, float sampleRate);
void BandLimitRelease (BandLimitFilter* filter);
void BandLimitDestroy (BandLimitFilter* filter);

// Cut-off frequencies (Hz), moved to the nearest tabled cut-off; a frequency
// that maps to the cut-off in use changes nothing. A filter that is off only
// stores the new cut-off. fade asks for a cross-fade.
void BandLimitSetLowpassFreq (BandLimitFilter* filter, float freq, bool fade);
void BandLimitSetHighpassFreq (BandLimitFilter* filter, float freq, bool fade);
// Switches a filter on (at its stored cut-off) or off.
void BandLimitSetLowpassEnable (BandLimitFilter* filter, bool on, bool fade);
void BandLimitSetHighpassEnable (BandLimitFilter* filter, bool on, bool fade);
// Picks the row of BandLimitTypeTable (0 .. 3; others are ignored) and
// re-applies both frequencies at once, without cross-fades.
void BandLimitSelectType (BandLimitFilter* filter, int row);

// n samples of every channel, high-pass first; the same buffers may stand
// in both arrays. Channels beyond 8 pass unfiltered.
void BandLimitProcess (BandLimitFilter* filter, const float* const* inputs, float* const* outputs, int n);
// Clears both filters' state; frequencies and switches stay.
void BandLimitReset (BandLimitFilter* filter);
// Cross-fade length of both filters, samples.
void BandLimitSetFadeLength (BandLimitFilter* filter, int samples);
// True when both filters are off with nothing waiting and no fade running.
bool BandLimitIsIdle (const BandLimitFilter* filter);
