/*
 * Runs sines, a step and a short peak sequence through the smoother and the peak follower, and
 * compares the outputs with values worked out by hand. Both keep their state in a caller-owned
 * struct that has to be initialised first; each tick or block then continues from the state the
 * previous one left.
 */
#include "dsp/OnePoleSmoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Gain in dB of the smoother at freq (Hz): a sine through it, the steady
// amplitude compared with the input's.
double gainDb (float sampleRate, float time, double freq)
{
    OnePoleSmoother s;
    OnePoleSmootherInit (&s, sampleRate, time);
    const int n = (int) sampleRate * 4;
    double peak = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double y = OnePoleSmootherTick (&s, std::sin (2.0 * M_PI * freq * i / sampleRate));
        // The first two of the four seconds are skipped, so the start-up transient from rest can't
        // raise the measured peak.
        if (i > n / 2)
            peak = std::max (peak, std::fabs (y));
    }
    return 20.0 * std::log10 (peak);
}
} // namespace

TEST (OnePoleSmoother, CornerAtOneOverTime)
{
    // 10 ms: -3 dB at 100 Hz, flat well below, falling above.
    EXPECT_NEAR (gainDb (48000.0f, 0.01f, 100.0), -3.01, 0.05);
    EXPECT_NEAR (gainDb (48000.0f, 0.01f, 5.0), 0.0, 0.05);
    // Ten times the corner frequency gives about -20 dB for one pole, so -19 leaves a small
    // margin.
    EXPECT_LT (gainDb (48000.0f, 0.01f, 1000.0), -19.0);
}

TEST (OnePoleSmoother, StepSettlesOnTheInputFromRest)
{
    OnePoleSmoother* s = OnePoleSmootherCreate (1000.0f, 0.05f);
    ASSERT_NE (s, nullptr);
    EXPECT_EQ (s->state, 0.0);
    double y = 0.0, previous = 0.0;
    for (int i = 0; i < 2000; ++i)
    {
        y = OnePoleSmootherTick (s, 1.0);
        ASSERT_GE (y, previous);
        previous = y;
    }
    EXPECT_NEAR (y, 1.0, 1e-9);
    OnePoleSmootherFree (s);
}

TEST (OnePoleSmoother, NewTimeKeepsStateAndNonPositiveTimeFollowsAtOnce)
{
    OnePoleSmoother s;
    OnePoleSmootherInit (&s, 48000.0f, 0.1f);
    OnePoleSmootherTick (&s, 1.0);
    const double state = s.state;
    OnePoleSmootherSetTime (&s, 0.001f);
    EXPECT_EQ (s.state, state);
    EXPECT_LT (s.coef, 0.9);
    // NaN compares false with everything, so a plain "time <= 0" check would not catch it.
    for (float t : { 0.0f, -1.0f, std::nanf ("") })
    {
        OnePoleSmootherSetTime (&s, t);
        EXPECT_EQ (OnePoleSmootherTick (&s, 0.25), 0.25) << t;
    }
}

TEST (PeakFollower, InstantAttackExponentialRelease)
{
    PeakFollower f;
    PeakFollowerInit (&f, 0.5);
    std::vector<float> in = { 0.2f, -1.0f, 0.0f, 0.0f, 0.3f, 0.0f }, out (6);
    PeakFollowerProcess (&f, in.data(), out.data(), 6);
    EXPECT_FLOAT_EQ (out[0], 0.2f);
    EXPECT_FLOAT_EQ (out[1], 1.0f);
    EXPECT_FLOAT_EQ (out[2], 0.5f);
    EXPECT_FLOAT_EQ (out[3], 0.25f);
    // The release alone would give 0.125 here; the input 0.3 is higher and takes over, then halves
    // to 0.15.
    EXPECT_FLOAT_EQ (out[4], 0.3f);
    EXPECT_FLOAT_EQ (out[5], 0.15f);

    PeakFollowerProcess (&f, in.data(), in.data(), 2);   // in place, state carried
    EXPECT_FLOAT_EQ (in[0], 0.2f);
    EXPECT_FLOAT_EQ (in[1], 1.0f);
}
