/*
 * Smooths control values with two small recursive filters that keep their state between calls.
 * OnePoleSmoother turns a time into a pole whenever the time is set, so each tick costs one
 * multiplication; PeakFollower takes its decay factor directly and works on blocks.
 */
#include "dsp/OnePoleSmoother.h"

#include "dsp/AllocHooks.h"
#include "dsp/BiquadDesign.h"

#include <cmath>

OnePoleSmoother* OnePoleSmootherCreate (float sampleRate, float time)
{
    OnePoleSmoother* smoother = static_cast<OnePoleSmoother*> (DspCalloc (sizeof (OnePoleSmoother)));
    if (smoother != nullptr)
        OnePoleSmootherInit (smoother, sampleRate, time);
    return smoother;
}

void OnePoleSmootherInit (OnePoleSmoother* smoother, float sampleRate, float time)
{
    smoother->sampleRate = sampleRate;
    smoother->state = 0.0;
    // The sample rate must be stored first, because the pole is computed from it.
    OnePoleSmootherSetTime (smoother, time);
}

void OnePoleSmootherFree (OnePoleSmoother* smoother)
{
    DspFree (smoother);
}

void OnePoleSmootherSetTime (OnePoleSmoother* smoother, float time)
{
    smoother->time = time;
    // 1/time would be infinite or NaN here and so would the pole.
    if (!(time > 0.0f))
        smoother->coef = 0.0;
    else
        smoother->coef = OnePoleCoef (smoother->sampleRate, 1.0 / (double) time);
}

double OnePoleSmootherTick (OnePoleSmoother* smoother, double x)
{
    // With coef 0.9, state 0 and a constant input of 1, the states are 0.1, then 0.19; coef 0
    // returns x at once.
    smoother->state = x + smoother->coef * (smoother->state - x);
    return smoother->state;
}

void PeakFollowerInit (PeakFollower* follower, double coef)
{
    follower->coef = coef < 0.0 ? 0.0 : (coef > 1.0 ? 1.0 : coef);
    follower->state = 0.0;
}

void PeakFollowerProcess (PeakFollower* follower, const float* in, float* out, int n)
{
    double state = follower->state;
    for (int i = 0; i < n; ++i)
    {
        const double magnitude = std::fabs ((double) in[i]);
        // Decay comes before the comparison: with coef 0.5, inputs 1, 0, 0.75 give 1, 0.5, 0.75.
        state *= follower->coef;
        if (magnitude > state)
            state = magnitude;
        out[i] = (float) state;
    }
    follower->state = state;
}
