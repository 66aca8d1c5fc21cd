// Single-channel delay line whose read operations come from a function table
// chosen by interpolation kind (rounded whole-sample, linear, cubic). The crack
// remover and the gate use it as a fixed delay; audio thread only.
#pragma once

#include <cstdint>

enum FracDelayKind
{
    FRAC_DELAY_ROUNDED = 0,   // rounded to whole samples
    FRAC_DELAY_LINEAR = 1,
    FRAC_DELAY_CUBIC = 2
};

struct FracDelay;

struct FracDelayFunctions
{
    void (*process) (FracDelay* fd, const float* in, float* out, int n);
    float (*tick) (FracDelay* fd, float x);
    float (*peek) (const FracDelay* fd);
    void (*setDelay) (FracDelay* fd, float delay);
    void (*setDelayNow) (FracDelay* fd, float delay);
};

struct FracDelay
{
    int kind;               // FracDelayKind
    float delay;            // current, samples
    float targetDelay;
    float delayStep;        // per sample while smoothing
    int64_t smoothLength;   // samples; 0 = every change at once
    int64_t smoothLeft;
    int whole;              // whole part of the delay
    float fraction;
    float cubic[4];         // Lagrange weights of the cubic kind
    float* buffer;
    int size;               // power of two, at least maxDelay + 2 and 4
    int mask;
    int writePos;
    FracDelayFunctions fn;
    float maxDelay;         // longest delay accepted, samples
};

// Rounded whole-sample delay line holding up to maxDelay samples, set to delay
// (cut to maxDelay). Null when memory is short.
FracDelay* FracDelayCreate (float maxDelay, float delay);

// As FracDelayCreate with another interpolation kind.
FracDelay* FracDelayCreateKind (float maxDelay, float delay, int kind);

void FracDelayDestroy (FracDelay* fd);

// Zeroes the buffer and the write position.
void FracDelayClear (FracDelay* fd);

// Samples over which FracDelaySetDelay moves the delay (0 at creation).
void FracDelaySetSmoothLength (FracDelay* fd, int64_t samples);

// Delays n samples; in and out may be the same buffer.
void FracDelayProcess (FracDelay* fd, const float* in, float* out, int n);

// One sample in, one sample out.
float FracDelayTick (FracDelay* fd, float x);

// The sample the next tick returns (for a delay of at least 1).
float FracDelayPeek (const FracDelay* fd);

// New delay in samples, smoothed when a smoothing length is set; below 0
// gives 0, above the maximum the maximum.
void FracDelaySetDelay (FracDelay* fd, float delay);

// New delay in samples at once, limited the same way.
void FracDelaySetDelayNow (FracDelay* fd, float delay);

// Longest delay accepted, samples (the maxDelay of creation).
float FracDelayMaxDelay (const FracDelay* fd);
