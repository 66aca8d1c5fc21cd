/*
 * Checks a delay line, reached through free functions on a FracDelay pointer, by comparing its
 * output with the input shifted by the expected number of samples. Most tests create a line from a
 * maximum and a starting delay, feed it a signal or an impulse and ask for exact float equality,
 * which works because a whole-sample delay must hand samples through unaltered. Changes of delay
 * are tested both at once and smoothed, and the linear and cubic kinds with fractional delays.
 */
#include "dsp/FracDelay.h"

#include "dsp_alloc_counter.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Lets unique_ptr give the line back through FracDelayDestroy, so it is also freed when a failed
// ASSERT leaves the test early.
struct FracDelayDeleter
{
    void operator() (FracDelay* fd) const { FracDelayDestroy (fd); }
};
using Line = std::unique_ptr<FracDelay, FracDelayDeleter>;

// Values stay between about 0.1 and 0.912, so a signal sample cannot be mistaken for the zeros of
// an empty line.
std::vector<float> Signal (int n)
{
    std::vector<float> x (n);
    for (int i = 0; i < n; ++i)
        x[i] = (float) (0.5 + 0.4 * std::sin (0.021 * i) + 0.001 * (i % 13));
    return x;
}

// Steady delay in samples, measured with an impulse on a cleared line.
int MeasureDelay (FracDelay* fd, int span)
{
    // Clearing keeps remains of an earlier run from being taken for the impulse.
    FracDelayClear (fd);
    std::vector<float> x (span, 0.0f);
    x[0] = 1.0f;
    std::vector<float> y (span);
    FracDelayProcess (fd, x.data(), y.data(), span);
    // The index of the first nonzero output is the delay. A result of -2 means the impulse came
    // back altered, -1 that it did not come back within span, so span has to be longer than the
    // delay.
    for (int i = 0; i < span; ++i)
        if (y[i] != 0.0f)
            return y[i] == 1.0f ? i : -2;
    return -1;
}
} // namespace

TEST (FracDelay, CreatedDelayIsExact)
{
    Line fd (FracDelayCreate (64.0f, 64.0f));
    ASSERT_NE (nullptr, fd);
    const std::vector<float> x = Signal (1000);
    std::vector<float> y (1000);
    // Ten calls of 100 samples make the line carry its contents from one call to the next.
    for (int done = 0; done < 1000; done += 100)
        FracDelayProcess (fd.get(), x.data() + done, y.data() + done, 100);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (i >= 64 ? x[i - 64] : 0.0f, y[i]) << i;
}

struct RequestCase
{
    float request;
    int delay;
};

std::ostream& operator<< (std::ostream& os, const RequestCase& c)
{
    return os << c.request;
}

class FracDelayRequests : public ::testing::TestWithParam<RequestCase> {};

TEST_P (FracDelayRequests, RoundedAndLimited)
{
    Line fd (FracDelayCreate (64.0f, 64.0f));
    FracDelaySetDelayNow (fd.get(), GetParam().request);
    EXPECT_EQ (GetParam().delay, MeasureDelay (fd.get(), 200)) << GetParam().request;
    // Moving to 10 first makes the next request a real change, since none of the cases expects 10.
    FracDelaySetDelay (fd.get(), 10.0f);
    FracDelaySetDelay (fd.get(), GetParam().request);   // without smoothing: at once
    EXPECT_EQ (GetParam().delay, MeasureDelay (fd.get(), 200)) << GetParam().request;
}

INSTANTIATE_TEST_SUITE_P (Requests, FracDelayRequests, ::testing::Values (
    RequestCase { 2.5f, 3 },
    RequestCase { 2.49f, 2 },
    RequestCase { -1.0f, 0 },
    RequestCase { 0.0f, 0 },
    RequestCase { 64.0f, 64 },
    RequestCase { 1000.0f, 64 },
    RequestCase { 64.4f, 64 }));

TEST (FracDelay, TickAndPeekAgreeWithBlocks)
{
    // Two equal lines are needed because processing advances a line: a runs as one block, b sample
    // by sample.
    Line a (FracDelayCreate (30.0f, 17.0f));
    Line b (FracDelayCreate (30.0f, 17.0f));
    const std::vector<float> x = Signal (300);
    std::vector<float> y (300);
    FracDelayProcess (a.get(), x.data(), y.data(), 300);
    for (int i = 0; i < 300; ++i)
    {
        // Peek has to come before Tick: it shows what the coming Tick will return, without moving
        // the line.
        const float peek = FracDelayPeek (b.get());
        const float out = FracDelayTick (b.get(), x[i]);
        ASSERT_EQ (peek, out) << i;
        ASSERT_EQ (y[i], out) << i;
    }
}

TEST (FracDelay, InPlaceAndClear)
{
    Line fd (FracDelayCreate (8.0f, 8.0f));
    std::vector<float> x = Signal (100);
    const std::vector<float> x0 = x;
    FracDelayProcess (fd.get(), x.data(), x.data(), 100);
    for (int i = 8; i < 100; ++i)
        ASSERT_EQ (x0[i - 8], x[i]);
    FracDelayClear (fd.get());
    // Without the clear, the first 8 outputs would be the last 8 samples of the signal.
    std::vector<float> zeros (20, 0.0f);
    FracDelayProcess (fd.get(), zeros.data(), zeros.data(), 20);
    for (float v : zeros)
        ASSERT_EQ (0.0f, v);
}

TEST (FracDelay, SmoothedChangeGlidesAndLandsOnTheRoundedTarget)
{
    Line fd (FracDelayCreate (100.0f, 10.0f));
    FracDelaySetSmoothLength (fd.get(), 200);
    const int n = 2000;
    std::vector<float> x (n);
    for (int i = 0; i < n; ++i)
        x[i] = (float) std::sin (0.01 * i);
    std::vector<float> y (n);
    FracDelayProcess (fd.get(), x.data(), y.data(), 500);
    FracDelaySetDelay (fd.get(), 40.4f);
    for (int done = 500; done < n; done += 64)
        FracDelayProcess (fd.get(), x.data() + done, y.data() + done, std::min (64, n - done));

    EXPECT_EQ (40.0f, fd->delay);
    // Neighbouring input samples differ by at most 0.01, so 0.02 leaves room for the read position
    // moving during the glide.
    for (int i = 1; i < n; ++i)
        ASSERT_LT (std::fabs (y[i] - y[i - 1]), 0.02f) << i;   // no step in the output
    // Sample 800 is 300 past the change at 500, beyond the smoothing length of 200, so the output
    // must be an exact copy again.
    for (int i = 800; i < n; ++i)
        ASSERT_EQ (x[i - 40], y[i]) << i;
}

TEST (FracDelay, LinearKindReadsBetweenSamples)
{
    // A delay of 2.5 lies halfway between 2 and 3, so the impulse splits into 0.5 at each.
    Line fd (FracDelayCreateKind (16.0f, 2.5f, FRAC_DELAY_LINEAR));
    std::vector<float> x (10, 0.0f), y (10);
    x[0] = 1.0f;
    FracDelayProcess (fd.get(), x.data(), y.data(), 10);
    EXPECT_EQ ((std::vector<float> { 0, 0, 0.5f, 0.5f, 0, 0, 0, 0, 0, 0 }), y);
}

TEST (FracDelay, CubicKindFollowsACubicExactly)
{
    Line fd (FracDelayCreateKind (16.0f, 3.25f, FRAC_DELAY_CUBIC));
    std::vector<float> x (40), y (40);
    for (int i = 0; i < 40; ++i)
        x[i] = (float) (0.001 * i * i * i - 0.02 * i * i + i);
    FracDelayProcess (fd.get(), x.data(), y.data(), 40);
    // The first outputs are left out because the read position there borders on the silence before
    // the signal.
    for (int i = 10; i < 40; ++i)
    {
        const double t = i - 3.25;
        EXPECT_NEAR (0.001 * t * t * t - 0.02 * t * t + t, y[i], 1e-3) << i;
    }
}

TEST (FracDelay, ProcessingAllocatesNothing)
{
    Line fd (FracDelayCreate (480.0f, 480.0f));
    std::vector<float> x = Signal (1024);
    // Made after the line and the buffer, whose own allocations must not count.
    DspAllocCounter allocs;
    FracDelayProcess (fd.get(), x.data(), x.data(), 1024);
    FracDelaySetDelay (fd.get(), 100.0f);
    FracDelayTick (fd.get(), 1.0f);
    FracDelayClear (fd.get());
    EXPECT_EQ (0, allocs.Allocations());
}
