/*
 * Checks the FIR filter against its own coefficients, a directly computed convolution and
 * hand-worked sequences. The filter keeps its most recent inputs between process calls, so tests
 * cut signals into blocks of various sizes and call FirFilterClear where a fresh start is needed.
 * Further tests cover gradual coefficient changes, changes of order, and the logging of missing
 * arguments.
 */
#include "dsp/FirFilter.h"

#include "dsp_alloc_counter.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct FirDeleter
{
    void operator() (FirFilter* f) const { FirFilterDestroy (f); }
};
using Fir = std::unique_ptr<FirFilter, FirDeleter>;

std::vector<float> Noise (int n, uint32_t seed)
{
    std::vector<float> x (n);
    for (int i = 0; i < n; ++i)
    {
        // Wraps modulo 2^32 by design, so a seed gives repeatable values in [-0.5, 0.5).
        seed = seed * 1664525u + 1013904223u;
        x[i] = (float) ((double) (seed >> 8) / 16777216.0 - 0.5);
    }
    return x;
}

// The filter's past is not cleared here, so successive calls continue one signal. The last block
// may be shorter: 3000 samples in blocks of 256 end with one of 184.
std::vector<float> Filter (FirFilter* f, const std::vector<float>& x, int block)
{
    std::vector<float> y (x.size());
    for (size_t done = 0; done < x.size(); done += (size_t) block)
    {
        const int len = (int) std::min<size_t> ((size_t) block, x.size() - done);
        FirFilterProcess (f, x.data() + done, y.data() + done, len);
    }
    return y;
}
} // namespace

TEST (FirFilter, ImpulseGivesTheCoefficients)
{
    const float b[] = { 0.25f, 0.5f, 0.25f };
    Fir f (FirFilterCreate (2, b));
    ASSERT_NE (nullptr, f);
    std::vector<float> x (6, 0.0f);
    x[0] = 1.0f;
    EXPECT_EQ ((std::vector<float> { 0.25f, 0.5f, 0.25f, 0.0f, 0.0f, 0.0f }), Filter (f.get(), x, 6));
}

class FirFilterSplits : public ::testing::TestWithParam<int> {};

TEST_P (FirFilterSplits, ImpulseResponseAndConvolutionForAnySplit)
{
    const int order = 31;
    // An order of 31 means 32 coefficients, one for the current input and one for each of the 31
    // past ones.
    const std::vector<float> taps = Noise (order + 1, 5);
    Fir f (FirFilterCreate (order, taps.data()));

    std::vector<float> impulse (100, 0.0f);
    impulse[0] = 1.0f;
    const std::vector<float> h = Filter (f.get(), impulse, GetParam());
    for (int m = 0; m <= order; ++m)
        ASSERT_EQ (taps[m], h[m]) << m;
    for (int i = order + 1; i < 100; ++i)
        ASSERT_EQ (0.0f, h[i]) << i;

    FirFilterClear (f.get());
    const std::vector<float> x = Noise (3000, 9);
    const std::vector<float> y = Filter (f.get(), x, GetParam());
    for (int i = 0; i < 3000; ++i)
    {
        double expected = 0.0;
        // The sum stops at m = i because inputs before the start count as zero after the clear.
        for (int m = 0; m <= order && m <= i; ++m)
            expected += (double) taps[m] * x[i - m];
        ASSERT_NEAR (expected, y[i], 1e-6) << i;
    }

    // One call over the whole signal must give exactly the same floats as the split run, which is
    // stricter than the tolerance above.
    Fir whole (FirFilterCreate (order, taps.data()));
    EXPECT_EQ (Filter (whole.get(), x, 3000), y);
}

// Blocks of 1 and 7 are shorter than the 31 inputs of history, so the past spans several calls.
// 4096 is longer than either signal and gives a single call.
INSTANTIATE_TEST_SUITE_P (Splits, FirFilterSplits, ::testing::Values (1, 7, 37, 256, 4096));

TEST (FirFilter, InPlace)
{
    const float b[] = { 1.0f, -1.0f };
    Fir f (FirFilterCreate (1, b));
    std::vector<float> x = { 1, 3, 6, 10, 15 };
    // The filter must use the original inputs although the output overwrites them: the third
    // result is 6 - 3 = 3, whereas reading back the written 2 would give 4.
    FirFilterProcess (f.get(), x.data(), x.data(), 5);
    EXPECT_EQ ((std::vector<float> { 1, 2, 3, 4, 5 }), x);
}

TEST (FirFilter, OrderZeroIsAGain)
{
    const float b[] = { 0.5f };
    Fir f (FirFilterCreate (0, b));
    std::vector<float> x = { 2, 4, -6 };
    FirFilterProcess (f.get(), x.data(), x.data(), 3);
    EXPECT_EQ ((std::vector<float> { 1, 2, -3 }), x);
}

TEST (FirFilter, ClearForgetsThePast)
{
    const float b[] = { 0.0f, 0.0f, 1.0f };
    Fir f (FirFilterCreate (2, b));
    std::vector<float> x = { 5, 6, 7 };
    Filter (f.get(), x, 3);
    // These coefficients delay the input by two samples, so without the clear the zeros would come
    // out as 6, 7, 0.
    FirFilterClear (f.get());
    std::vector<float> zeros (3, 0.0f);
    EXPECT_EQ (zeros, Filter (f.get(), zeros, 3));
}

TEST (FirFilter, CreatedWithoutCoefficientsIsSilent)
{
    Fir f (FirFilterCreate (4, nullptr));
    ASSERT_NE (nullptr, f);
    std::vector<float> x = { 1, 2, 3 };
    EXPECT_EQ ((std::vector<float> { 0, 0, 0 }), Filter (f.get(), x, 3));
    // A negative order is refused with a null result, unlike missing coefficients, which still
    // yield a usable filter.
    EXPECT_EQ (nullptr, FirFilterCreate (-1, nullptr));
}

TEST (FirFilter, MissingFilterOrCoefficientsIsLoggedAndIgnored)
{
    LogCapture log (VM_LOG_ERROR);
    const float b[] = { 1.0f, 2.0f };
    FirFilterSetCoeff (nullptr, b);
    const float keep[] = { 0.5f, 0.25f, 0.125f, 0.0625f };
    Fir f (FirFilterCreate (3, keep));
    // The order in the message comes from the filter, so it is 3 here and 0 when the filter itself
    // is missing. The existing coefficients must stay in force.
    FirFilterSetCoeff (f.get(), nullptr);
    const std::vector<std::string> lines = log.Texts();
    ASSERT_EQ (2u, lines.size());
    EXPECT_NE (std::string::npos, lines[0].find ("FirFilter"));
    EXPECT_NE (std::string::npos, lines[0].find ("FirFilterSetCoeff: f "));
    EXPECT_NE (std::string::npos, lines[0].find (" order 0"));
    EXPECT_NE (std::string::npos, lines[1].find (" order 3"));
    std::vector<float> x = { 1, 0, 0, 0 };
    EXPECT_EQ ((std::vector<float> { 0.5f, 0.25f, 0.125f, 0.0625f }), Filter (f.get(), x, 4));
}

TEST (FirFilter, MissingFilterIsQuietBelowTheErrorLevel)
{
    LogCapture log (VM_LOG_CRITICAL);
    FirFilterSetCoeff (nullptr, nullptr);
    EXPECT_TRUE (log.Texts().empty());
}

TEST (FirFilter, CoefficientsMoveLinearlyToNewValues)
{
    const float from[] = { 1.0f, 0.0f };
    const float to[] = { 0.0f, 1.0f };
    Fir f (FirFilterCreate (1, from));
    FirFilterInterpolateCoeff (f.get(), to, 1, 4);
    std::vector<float> x (8, 1.0f);
    // Each coefficient moves right after it is used: b0 = 1, .75, .5, .25 and
    // b1 = 0, .25, .5, .75 for the four samples.
    const std::vector<float> y = Filter (f.get(), x, 3);
    EXPECT_EQ ((std::vector<float> { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f }), y);
    std::vector<float> impulse (3, 0.0f);
    impulse[0] = 1.0f;
    // The last input was 1, and the new coefficients output the previous input, so without the
    // clear the first result would be 1 instead of 0.
    FirFilterClear (f.get());
    EXPECT_EQ ((std::vector<float> { 0.0f, 1.0f, 0.0f }), Filter (f.get(), impulse, 3));
}

TEST (FirFilter, OrderChangeKeepsTheRecentPastInTimeOrder)
{
    float pick2[5] = { 0, 0, 1, 0, 0 };   // y = x[n - 2]
    Fir f (FirFilterCreate (4, pick2));
    std::vector<float> ramp (20);
    for (int i = 0; i < 20; ++i)
        ramp[i] = (float) (i + 1);
    std::vector<float> y (20);
    FirFilterProcess (f.get(), ramp.data(), y.data(), 7);

    // A length of 0 switches at once. Of the past inputs, 6 and 7 must survive in that order,
    // because the next two outputs are exactly these values.
    FirFilterInterpolateCoeff (f.get(), pick2, 2, 0);   // shrink: the last two inputs stay
    EXPECT_EQ (2, f->order);
    FirFilterProcess (f.get(), ramp.data() + 7, y.data() + 7, 5);
    for (int i = 2; i < 12; ++i)
        ASSERT_EQ (ramp[i - 2], y[i]) << i;

    const float pick4[5] = { 0, 0, 0, 0, 1 };   // grow: the two older inputs are gone
    FirFilterInterpolateCoeff (f.get(), pick4, 4, 0);
    EXPECT_EQ (4, f->order);
    FirFilterProcess (f.get(), ramp.data() + 12, y.data() + 12, 8);
    // These outputs would need the inputs 9 and 10, which the order of 2 no longer held, so zeros
    // take their place. The next output is 11, the older of the two inputs kept.
    EXPECT_EQ (0.0f, y[12]);
    EXPECT_EQ (0.0f, y[13]);
    for (int i = 14; i < 20; ++i)
        ASSERT_EQ (ramp[i - 4], y[i]) << i;
}

TEST (FirFilter, ProcessingAllocatesNothing)
{
    const std::vector<float> taps = Noise (64, 3);
    Fir f (FirFilterCreate (63, taps.data()));
    std::vector<float> x = Noise (1024, 4);
    // Starts counting after the filter exists, so creation is left out and only processing and
    // clearing are measured.
    DspAllocCounter allocs;
    FirFilterProcess (f.get(), x.data(), x.data(), 1024);
    FirFilterClear (f.get());
    EXPECT_EQ (0, allocs.Allocations());
}
