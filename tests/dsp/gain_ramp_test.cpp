/*
 * Exercises GainRamp, which moves a gain to a new target over a set number of samples, and the
 * kernels that multiply the signal. The tests set a target, process one or more blocks of a
 * constant signal and read the gain curve from the output. The ramp's position lives in the
 * GainRamp object between calls, so each test starts with a fresh one and the order of set and
 * process calls decides the result.
 */
#include "dsp/GainRamp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Runs a ramp on a constant 1 signal, so each output sample is the gain
// that sample received. Processes the given block sizes in turn.
std::vector<float> gains (GainRamp& ramp, const std::vector<int>& blocks)
{
    std::vector<float> all;
    for (int n : blocks)
    {
        std::vector<float> buf (n, 1.0f);
        // One channel serves as input and output, so the ramp passed in has to be set up for a
        // single channel.
        float* chans[1] = { buf.data() };
        GainRampProcess (&ramp, chans, chans, n);
        all.insert (all.end(), buf.begin(), buf.end());
    }
    return all;
}

// Returns a ramp resting at gain 1 with the default length of 128 samples, which the sample
// numbers in the tests below rely on.
GainRamp steadyRamp (int channels = 1)
{
    GainRamp ramp;
    GainRampInit (&ramp, channels);
    return ramp;
}
} // namespace

TEST (GainRamp, NewRampIsSteadyAtUnityWithLength128)
{
    GainRamp* ramp = GainRampCreate (2);
    // Stops the test on null, since the next lines read through the pointer.
    ASSERT_NE (ramp, nullptr);
    EXPECT_EQ (ramp->gain, 1.0f);
    EXPECT_EQ (ramp->rampLength, 128);
    EXPECT_FALSE (GainRampIsRamping (ramp));
    GainRampDestroy (ramp);
}

TEST (GainRamp, RampFromOneToZeroSplitAcrossBlocks)
{
    GainRamp ramp = steadyRamp();
    GainRampSet (&ramp, 0.0f, true);
    // The ramp ends 28 samples into the second block, so one call has to handle both the rest of
    // the ramp and the steady part.
    const std::vector<float> g = gains (ramp, { 100, 100 });
    // The first sample still has the old gain and sample 64 has 0.5; the target itself is first
    // heard at sample 128.
    for (int j = 0; j < 128; ++j)
        EXPECT_FLOAT_EQ (g[j], 1.0f - j / 128.0f) << "sample " << j;
    for (int j = 128; j < 200; ++j)
        EXPECT_EQ (g[j], 0.0f) << "sample " << j;
    EXPECT_FALSE (GainRampIsRamping (&ramp));
}

TEST (GainRamp, SplittingDoesNotChangeTheRamp)
{
    GainRamp whole = steadyRamp(), split = steadyRamp();
    GainRampSetRampLength (&whole, 300);
    GainRampSetRampLength (&split, 300);
    GainRampSet (&whole, 0.25f, true);
    GainRampSet (&split, 0.25f, true);
    const std::vector<float> a = gains (whole, { 400 });
    // The sizes add up to 400, and the ramp ends 100 samples into the last block.
    const std::vector<float> b = gains (split, { 1, 7, 64, 128, 200 });
    // Compares exactly, so even a rounding difference caused by a block boundary fails.
    EXPECT_EQ (a, b);
    EXPECT_EQ (a[300], 0.25f);
    EXPECT_EQ (a.back(), 0.25f);
}

TEST (GainRamp, EveryChannelGetsTheSameGains)
{
    GainRamp ramp = steadyRamp (3);
    GainRampSet (&ramp, 3.0f, true);
    std::vector<float> c0 (200, 1.0f), c1 (200, -2.0f), in2 (200, 0.5f), out2 (200, 0.0f);
    const float* in[3] = { c0.data(), c1.data(), in2.data() };
    // The first two channels are processed in place and the third into a separate buffer. Channel
    // 0 starts as all ones, so afterwards it holds the gains that the other two are checked
    // against.
    float* out[3] = { c0.data(), c1.data(), out2.data() };
    GainRampProcess (&ramp, in, out, 200);
    for (int j = 0; j < 200; ++j)
    {
        EXPECT_FLOAT_EQ (c1[j], -2.0f * c0[j]);
        EXPECT_FLOAT_EQ (out2[j], 0.5f * c0[j]);
    }
    EXPECT_EQ (c0[199], 3.0f);
    EXPECT_THAT (in2, ::testing::Each (0.5f));
}

TEST (GainRamp, SteadyRampAppliesItsGain)
{
    GainRamp ramp = steadyRamp();
    GainRampSet (&ramp, 0.5f, false);
    EXPECT_THAT (gains (ramp, { 10 }), ::testing::Each (0.5f));
}

TEST (GainRamp, NewRampStartsFromTheGainReached)
{
    GainRamp ramp = steadyRamp();
    GainRampSet (&ramp, 0.0f, true);
    gains (ramp, { 64 });                    // half way: 0.5
    GainRampSet (&ramp, 1.0f, true);
    // The new ramp runs from 0.5 to 1 over a full 128 samples, which puts 0.75 at sample 64. The
    // 129th sample is needed to see the target.
    const std::vector<float> g = gains (ramp, { 129 });
    EXPECT_FLOAT_EQ (g[0], 0.5f);
    EXPECT_FLOAT_EQ (g[64], 0.75f);
    EXPECT_EQ (g[128], 1.0f);
}

TEST (GainRamp, SameTargetWithRampingLeavesTheRampRunning)
{
    GainRamp ramp = steadyRamp();
    GainRampSet (&ramp, 0.0f, true);
    gains (ramp, { 32 });
    GainRampSet (&ramp, 0.0f, true);
    EXPECT_TRUE (GainRampIsRamping (&ramp));
    // After 32 samples the gain is 0.75 and 96 samples remain, so index 96 is already 0. A
    // restarted ramp would still be at 0.1875 there.
    const std::vector<float> g = gains (ramp, { 100 });
    EXPECT_FLOAT_EQ (g[0], 0.75f);
    EXPECT_EQ (g[96], 0.0f);
}

TEST (GainRamp, WithoutRampingStopsTheRampAtTheNewGain)
{
    GainRamp ramp = steadyRamp();
    GainRampSet (&ramp, 0.0f, true);
    gains (ramp, { 32 });
    GainRampSet (&ramp, 0.75f, false);
    EXPECT_FALSE (GainRampIsRamping (&ramp));
    EXPECT_THAT (gains (ramp, { 200 }), ::testing::Each (0.75f));
}

// A request back to the starting gain, given before the ramp's first sample,
// must win: the path may not end at the abandoned target.
TEST (GainRamp, LastRequestWinsBeforeTheFirstSample)
{
    GainRamp ramp = steadyRamp();
    GainRampSet (&ramp, 0.0f, true);
    GainRampSet (&ramp, 1.0f, true);
    EXPECT_THAT (gains (ramp, { 300 }), ::testing::Each (1.0f));
}

TEST (GainRamp, LastRequestWinsInTheMiddleOfARamp)
{
    GainRamp ramp = steadyRamp();
    GainRampSet (&ramp, 0.0f, true);
    gains (ramp, { 64 });
    // Matching the current gain is no reason to ignore the request, because the running ramp is
    // still heading for 0.
    GainRampSet (&ramp, 0.5f, true);        // exactly the gain reached
    EXPECT_THAT (gains (ramp, { 300 }), ::testing::Each (0.5f));
}

TEST (GainRamp, RampLengthZeroMakesEverySetImmediate)
{
    GainRamp ramp = steadyRamp();
    GainRampSetRampLength (&ramp, 0);
    GainRampSet (&ramp, 0.25f, true);
    EXPECT_FALSE (GainRampIsRamping (&ramp));
    EXPECT_THAT (gains (ramp, { 5 }), ::testing::Each (0.25f));
    // A forced ramp obeys the zero length as well and jumps straight to 2.
    GainRampForceRamp (&ramp, 2.0f);
    EXPECT_THAT (gains (ramp, { 5 }), ::testing::Each (2.0f));
}

TEST (GainRamp, ShorteningToZeroDuringARampLandsOnTheNewGain)
{
    GainRamp ramp = steadyRamp();
    GainRampSet (&ramp, 0.0f, true);
    gains (ramp, { 10 });
    // At this point 118 samples of the old ramp are still due; the next set has to drop them
    // instead of running on towards 0.
    GainRampSetRampLength (&ramp, 0);
    GainRampSet (&ramp, 0.5f, true);
    EXPECT_THAT (gains (ramp, { 200 }), ::testing::Each (0.5f));
}

// NaN equals nothing, itself included, so the comparison with the current target reports a change
// and a ramp starts. The immediate set that follows must leave no NaN behind in the ramp's state.
TEST (GainRamp, NaNCountsAsDifferent)
{
    GainRamp ramp = steadyRamp();
    GainRampSet (&ramp, std::numeric_limits<float>::quiet_NaN(), true);
    EXPECT_TRUE (GainRampIsRamping (&ramp));
    GainRampSet (&ramp, 1.0f, false);
    EXPECT_THAT (gains (ramp, { 4 }), ::testing::Each (1.0f));
}

TEST (GainRamp, ForceRampRampsEvenToTheCurrentGain)
{
    GainRamp ramp = steadyRamp();
    GainRampForceRamp (&ramp, 1.0f);
    // The gain stays at 1 throughout, so the flag is the only sign of the ramp; it clears once 128
    // samples have passed.
    EXPECT_TRUE (GainRampIsRamping (&ramp));
    EXPECT_THAT (gains (ramp, { 200 }), ::testing::Each (1.0f));
    EXPECT_FALSE (GainRampIsRamping (&ramp));
    GainRampSetNow (&ramp, 0.125f);
    EXPECT_THAT (gains (ramp, { 3 }), ::testing::Each (0.125f));
}

TEST (GainKernels, MonoRampReturnsTheGainAfterTheBlock)
{
    std::vector<float> in = { 2, 2, 2, 2 }, out (4);
    // Starts at 0.5 and adds 0.25 per sample: gains 0.5, 0.75, 1.0 and 1.25 on an input of 2. The
    // return value is 0.5 + 4 * 0.25 = 1.5, the gain that the next sample would get.
    const float after = GainRampMono (in.data(), out.data(), 4, 0.5f, 0.25f);
    EXPECT_THAT (out, ::testing::ElementsAre (1.0f, 1.5f, 2.0f, 2.5f));
    EXPECT_FLOAT_EQ (after, 1.5f);

    GainApplyMono (in.data(), out.data(), 4, -1.0f);
    EXPECT_THAT (out, ::testing::Each (-2.0f));

    std::vector<float> other (4, 3.0f);
    const float* ins[2] = { in.data(), other.data() };
    // Mixes a separate output with an in-place one, as both have to work within one call.
    float* outs[2] = { out.data(), other.data() };
    GainApplyMulti (ins, outs, 2, 4, 2.0f);
    EXPECT_THAT (out, ::testing::Each (4.0f));
    EXPECT_THAT (other, ::testing::Each (6.0f));
}
