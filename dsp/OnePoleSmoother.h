// One-pole smoothing of control values: OnePoleSmoother (a one-pole low-pass
// with its -3 dB point at 1/time) and PeakFollower (instant attack,
// exponential release). Audio thread of the owner.
#pragma once

struct OnePoleSmoother
{
    float sampleRate;   // Hz
    float time;         // seconds
    double coef;        // pole, OnePoleCoef (sampleRate, 1 / time)
    double state;
};

// A smoother at rest (state 0); null when memory is short. Release with
// OnePoleSmootherFree.
OnePoleSmoother* OnePoleSmootherCreate (float sampleRate, float time);
// The same in caller storage.
void OnePoleSmootherInit (OnePoleSmoother* smoother, float sampleRate, float time);
void OnePoleSmootherFree (OnePoleSmoother* smoother);
// New time constant (seconds); the state stays. A time of 0 or less (or NaN)
// makes the smoother follow its input at once.
void OnePoleSmootherSetTime (OnePoleSmoother* smoother, float time);
// One sample: state moves towards x by (1 - coef) of the distance; returns
// the new state.
double OnePoleSmootherTick (OnePoleSmoother* smoother, double x);

struct PeakFollower
{
    double coef;        // per-sample decay factor, 0 .. 1
    double state;
};

// A follower at rest with the given decay factor (clamped to 0 .. 1).
void PeakFollowerInit (PeakFollower* follower, double coef);
// Per sample: state = coef * state, raised to |in| when that is larger;
// out = state. in and out may be the same buffer.
void PeakFollowerProcess (PeakFollower* follower, const float* in, float* out, int n);
