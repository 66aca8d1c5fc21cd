// Multichannel gain that moves linearly to a new value over a fixed number of
// samples: how modules, monitor paths and output gains switch without clicks.
// Audio thread: the owner sets and processes on the same thread.
#pragma once

#include <cstdint>

struct GainRamp
{
    int channels;
    float gain;             // current gain
    float step;             // added per sample while ramping
    float target;
    int64_t rampLength;     // samples a ramp takes; 0 = every change immediate
    int64_t samplesLeft;    // 0 = steady
};

// A steady ramp at gain 1 with a ramp length of 128 samples; null when memory
// is short. Release with GainRampDestroy.
GainRamp* GainRampCreate (int channels);
// The same in caller storage.
void GainRampInit (GainRamp* ramp, int channels);
void GainRampDestroy (GainRamp* ramp);

// Samples that later ramps take (a running ramp keeps its step).
void GainRampSetRampLength (GainRamp* ramp, int64_t samples);

// Moves to gain (linear). With ramped set and a non-zero ramp length, a ramp
// starts from the gain reached so far unless gain is already where the ramp
// is heading (the running ramp then continues). Otherwise the gain is set at
// once and any running ramp stops.
void GainRampSet (GainRamp* ramp, float gain, bool ramped);
// Sets gain at once and stops any ramp.
void GainRampSetNow (GainRamp* ramp, float gain);
// Starts a ramp to gain whenever the ramp length is non-zero, even when gain
// is already reached; at once otherwise.
void GainRampForceRamp (GainRamp* ramp, float gain);

// True while a ramp runs.
bool GainRampIsRamping (const GainRamp* ramp);

// outputs[c][i] = g * inputs[c][i] for every channel, g following the ramp;
// the same buffers may stand in both arrays.
void GainRampProcess (GainRamp* ramp, const float* const* inputs, float* const* outputs, int n);

// Kernels, also used directly by effects.
// Every channel times a constant gain.
void GainApplyMulti (const float* const* inputs, float* const* outputs, int channels, int n, float gain);
// One channel: out[i] = g * in[i], g starting at gain and growing by step
// after each sample; returns the gain after the block.
float GainRampMono (const float* in, float* out, int n, float gain, float step);
// One channel times a constant gain.
void GainApplyMono (const float* in, float* out, int n, float gain);
