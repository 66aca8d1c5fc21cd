/*
 * Checks a guard that replaces NaN and infinite samples in place, and the vector scans that look
 * for them. A bad stretch repeats the last good sample, then the output fades back to the input
 * over a set number of samples; outside that range the input must pass unchanged. The guard
 * carries its state from one call to the next, so the tests cut signals into blocks of several
 * sizes and put bad samples on and across the block borders.
 */
#include "dsp/SampleGuard.h"
#include "dsp/VectorOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr double kPi = 3.14159265358979323846;
// Fade length in samples: 10 ms at 44100 Hz.
constexpr int kFade = 441;

std::vector<float> sine (int length, double freq, double fs, double amp)
{
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = (float) (amp * std::sin (2.0 * kPi * freq * i / fs));
    return x;
}

// Largest change between neighbours for i in [begin, end). begin is raised to 1 because sample 0
// has no predecessor.
double maxStep (const std::vector<float>& x, int begin, int end)
{
    double m = 0.0;
    for (int i = std::max (begin, 1); i < end; ++i)
        m = std::max (m, (double) std::fabs (x[(size_t) i] - x[(size_t) i - 1]));
    return m;
}

// Compares the bytes, since == would take -0.0 and 0.0 as equal.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

// Runs the guard in place over one channel in blocks of block samples;
// counts the blocks it reported.
int runGuard (SampleGuard& guard, std::vector<float>& x, int block)
{
    int reported = 0;
    for (size_t pos = 0; pos < x.size(); pos += (size_t) block)
    {
        float* chans[1] = { x.data() + pos };
        // The last block may be shorter: 4000 samples in blocks of 256 end with one of 160.
        if (SampleGuardProcess (&guard, chans, (int) std::min (x.size() - pos, (size_t) block)))
            ++reported;
    }
    return reported;
}
} // namespace

TEST (VecAllFinite, FindsEveryKindOfBadSampleAtEveryPosition)
{
    // Lengths across the eight-sample lanes and their tail.
    const float bad[] = { kNaN, -kNaN, kInf, -kInf };
    // Finite extremes that must not be taken for bad ones, including both zeros, the largest
    // magnitudes and the subnormal 1e-45.
    const float good[] = { 0.0f, -0.0f, 1.0f, -FLT_MAX, FLT_MAX, FLT_MIN, 1e-45f };
    // Up to 19 = 8 + 8 + 3, so tails of zero to seven samples all occur.
    for (int length = 1; length <= 19; ++length)
    {
        for (float g : good)
        {
            std::vector<float> x ((size_t) length, g);
            EXPECT_TRUE (VecAllFinite (x.data(), length)) << g;
        }
        for (float b : bad)
            for (int at = 0; at < length; ++at)
            {
                std::vector<float> x ((size_t) length, 0.25f);
                x[(size_t) at] = b;
                // With at = 0 the second check scans no samples, which counts as all finite.
                EXPECT_FALSE (VecAllFinite (x.data(), length)) << "length " << length << " at " << at;
                // Only the samples asked about count.
                EXPECT_TRUE (VecAllFinite (x.data(), at));
            }
    }
    std::vector<float> a (40, 1.0f), b (40, 1.0f);
    const float* both[2] = { a.data(), b.data() };
    EXPECT_TRUE (VecMultiAllFinite (both, 2, 40));
    // The last sample of the second channel, so it is found with two channels and ignored with
    // one.
    b[39] = kNaN;
    EXPECT_FALSE (VecMultiAllFinite (both, 2, 40));
    EXPECT_TRUE (VecMultiAllFinite (both, 1, 40));
}

TEST (SampleGuard, FiniteInputPassesBitForBit)
{
    SampleGuard guard;
    SampleGuardInit (&guard, 2, kFade);
    std::vector<float> x = sine (5000, 997.0, 44100.0, 0.7);
    // Huge jumps and a subnormal: the guard must react to non-finite values only, not to level or
    // step size.
    x[100] = FLT_MAX;
    x[101] = -FLT_MAX;
    x[102] = 1e-45f;
    x[103] = -0.0f;
    // The reversed copy gives the channels different content, so mixing them up would show.
    std::vector<float> y (x.rbegin(), x.rend());
    // Copied before the loop because the guard works in place.
    const std::vector<float> x0 = x, y0 = y;
    for (int pos = 0; pos < 5000; pos += 256)
    {
        float* chans[2] = { x.data() + pos, y.data() + pos };
        EXPECT_FALSE (SampleGuardProcess (&guard, chans, std::min (256, 5000 - pos)));
    }
    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_TRUE (sameBits (x[i], x0[i])) << i;
        ASSERT_TRUE (sameBits (y[i], y0[i])) << i;
    }
}

TEST (SampleGuard, BadStretchesAreHeldAndFadedBackWithoutAStep)
{
    struct Case
    {
        const char* name;
        // Must be ascending and not empty, as front() and back() serve as the first and last bad
        // position.
        std::vector<int> badAt;   // positions of bad samples
        float value;
        int block;
    };
    auto burst = [] (int from, int count) {
        std::vector<int> at;
        for (int i = 0; i < count; ++i)
            at.push_back (from + i);
        return at;
    };
    // Bad at 1000 to 1009 and again from 1200, which is 191 samples after the first stretch and so
    // inside its 441-sample fade.
    std::vector<int> twoStretches = burst (1000, 10);
    for (int i : burst (1200, 30))
        twoStretches.push_back (i);
    const Case cases[] = {
        { "one NaN", { 1000 }, kNaN, 256 },
        { "one +Inf", { 1000 }, kInf, 256 },
        { "one -Inf", { 1000 }, -kInf, 256 },
        { "100 NaNs", burst (1000, 100), kNaN, 256 },
        { "first sample of a block", { 1024 }, kNaN, 256 },
        { "burst across blocks", burst (1000, 100), kInf, 64 },
        { "fade cut into three host blocks", burst (1000, 100), kNaN, 7 },
        { "second stretch during the fade", twoStretches, kNaN, 256 },
    };
    const double fs = 44100.0;
    const std::vector<float> clean = sine (4000, 1000.0, fs, 0.5);
    // About 0.071 for this sine, the step that the untouched signal already makes.
    const double ownStep = maxStep (clean, 1, 4000);
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> x = clean;
        for (int i : c.badAt)
            x[(size_t) i] = c.value;
        SampleGuard guard;
        SampleGuardInit (&guard, 1, kFade);
        const int reported = runGuard (guard, x, c.block);
        // The count depends on how many blocks the stretch and the fade touch, so only a minimum
        // is checked.
        EXPECT_GE (reported, 1);

        for (float v : x)
            ASSERT_TRUE (std::isfinite (v));
        const int first = c.badAt.front();
        const int last = c.badAt.back();
        // The bad stretch holds the sample before it, with no step.
        EXPECT_EQ (x[(size_t) first], clean[(size_t) first - 1]);
        // The fade back steps at most by the signal's own largest step plus
        // an even share of the distance it closes.
        EXPECT_LE (maxStep (x, first, last + kFade + 2), ownStep + 1.0 / kFade + 1e-6);
        // Then the input passes untouched again.
        for (int i = 0; i < first; ++i)
            ASSERT_EQ (x[(size_t) i], clean[(size_t) i]) << i;
        // The fade takes the kFade samples after the last bad one. For a single NaN at 1000 that
        // is 1001 to 1441, so exact equality starts at 1442.
        for (int i = last + kFade + 1; i < 4000; ++i)
            ASSERT_EQ (x[(size_t) i], clean[(size_t) i]) << i;
    }
}

TEST (SampleGuard, ChannelsAreGuardedApartAndResetHoldsZero)
{
    SampleGuard guard;
    SampleGuardInit (&guard, 2, 8);
    std::vector<float> a (64, 0.5f), b (64, -0.25f);
    a[10] = kNaN;
    float* chans[2] = { a.data(), b.data() };
    EXPECT_TRUE (SampleGuardProcess (&guard, chans, 64));
    EXPECT_EQ (a[10], 0.5f);
    // The NaN in the other channel must not start a hold or a fade here.
    EXPECT_EQ (b, std::vector<float> (64, -0.25f));

    // Forgets the held 0.5. The all-infinite block that follows has no good sample before it, so
    // it comes out as zeros.
    SampleGuardReset (&guard);
    std::vector<float> c (4, kInf), d (4, 1.0f);
    float* next[2] = { c.data(), d.data() };
    EXPECT_TRUE (SampleGuardProcess (&guard, next, 4));
    EXPECT_EQ (c, std::vector<float> (4, 0.0f));
    // The second channel passes at once, with no fade from its earlier -0.25.
    EXPECT_EQ (d, std::vector<float> (4, 1.0f));
}
