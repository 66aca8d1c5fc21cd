// A noise-reducer setting shaped across frequency: a value (dB or ms) times
// eleven scale points at fixed frequencies from 20 Hz to 20 kHz, mapped and
// interpolated into one factor per FFT bin. Set and updated on the audio
// thread by the noise reducer (settings between blocks, updates per block).
#pragma once

constexpr int kScalePointCount = 11;

// Turns a scaled setting into its per-bin factor; framePeriod is the time
// between two analysis frames in seconds (used by the time-constant map).
typedef float (*ScaleCurveMap) (float value, float framePeriod);

struct ScaleCurve
{
    float value;                        // dB (threshold, amount) or ms (attack, release)
    float* perBin;                      // one factor per bin
    float points[kScalePointCount];     // scale factors, initially 1
    float mapped[kScalePointCount];     // map (points[i] * value)
    int dirty;                          // set by every write, cleared by ScaleCurveUpdate
};

// Power ratio above the noise floor: max (1, 10^(dB/10)).
float ThresholdMap (float db, float framePeriod);
// Gain floor: min (1, 10^(-dB/20)).
float AmountMap (float db, float framePeriod);
// Per-frame smoothing coefficient of a time constant in ms: 1 up to one
// frame period, framePeriod / time beyond.
float TimeConstantMap (float ms, float framePeriod);

// Hz of scale point i: 20 r^i with r = 1000^0.1, the product formed step by
// step in single precision (20 .. 20000 Hz).
float ScalePointFrequency (int i);

// The bin of every scale point, round (fftSize f_i / sampleRate); points above
// half the rate lie at or beyond the bin count.
void ScalePointBins (float sampleRate, int fftSize, int* bins);

// A curve of the value with every point 1 and its per-bin array of binCount
// floats from the allocation hooks (creation time); dirty. False when memory
// is short (perBin stays null).
bool ScaleCurveInit (ScaleCurve* curve, float value, int binCount);

// Frees the per-bin array; nothing for a curve without one.
void ScaleCurveDestroy (ScaleCurve* curve);

// Value in the curve's unit; marks the curve dirty.
void ScaleCurveSetValue (ScaleCurve* curve, float value);

// Scale point i (0 .. 10) := factor; other indices are ignored. Marks the
// curve dirty.
void ScaleCurveSetPoint (ScaleCurve* curve, int i, float factor);

// Rebuilds the per-bin factors: below the first point's bin the first mapped
// point, between two points' bins linear in the bin index, from the last
// point's bin on the last mapped point; bins from binCount on are not
// touched. Clears dirty.
void ScaleCurveUpdate (ScaleCurve* curve, ScaleCurveMap map, float framePeriod, const int* pointBins, int binCount);
