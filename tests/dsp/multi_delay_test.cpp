/*
 * Feeds known signals through MultiDelay and compares the output sample by sample with the input
 * shifted by the expected delay. Signal makes audio without zeros, RunMono passes it through in
 * blocks, and MeasureDelay finds the steady delay from an impulse. With the default fade a change
 * takes 256 samples of fade-out and 256 of fade-in, which sets the boundaries in the expected
 * ranges. A delay line keeps its past between calls, so a test that measures after audio has run
 * clears it first.
 */
#include "dsp/MultiDelay.h"

#include "dsp_alloc_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
struct DelayDeleter
{
    void operator() (MultiDelay* md) const { MultiDelayDestroy (md); }
};
using Delay = std::unique_ptr<MultiDelay, DelayDeleter>;

// Distinct non-zero samples, so a misplaced sample shows.
std::vector<float> Signal (int n, int seed = 0)
{
    // Values stay between about 0.3 and 0.91, so silence cannot be mistaken for signal. seed
    // shifts the sine's phase, which makes the runs of one test differ.
    std::vector<float> x (n);
    for (int i = 0; i < n; ++i)
        x[i] = (float) (0.6 + 0.3 * std::sin (0.013 * i + seed) + 0.0001 * (i % 97));
    return x;
}

// Runs x through every channel of the delay in blocks; returns channel 0.
std::vector<float> RunMono (MultiDelay* md, const std::vector<float>& x, int block = 1 << 30)
{
    const int64_t n = (int64_t) x.size();
    // Every channel gets the same input but its own output, so channels cannot overwrite one
    // another. The default block is longer than the test signals and gives one call.
    std::vector<std::vector<float>> ys (md->channels, std::vector<float> (x.size()));
    std::vector<const float*> in (md->channels);
    std::vector<float*> out (md->channels);
    int64_t done = 0;
    while (done < n)
    {
        const int64_t len = std::min<int64_t> (block, n - done);
        for (int ch = 0; ch < md->channels; ++ch)
        {
            in[ch] = x.data() + done;
            out[ch] = ys[ch].data() + done;
        }
        MultiDelayProcess (md, in.data(), out.data(), len);
        done += len;
    }
    return ys[0];
}

// Steady delay in samples, measured with an impulse (-1 when none comes out).
int MeasureDelay (MultiDelay* md, int span)
{
    // Expects a silent line, since older audio would come out before the impulse. -2 marks a first
    // non-zero sample that is not exactly 1, as during a fade; span has to exceed the delay or the
    // result is -1.
    std::vector<float> x (span, 0.0f);
    x[0] = 1.0f;
    const std::vector<float> y = RunMono (md, x);
    for (int i = 0; i < span; ++i)
        if (y[i] != 0.0f)
            return y[i] == 1.0f ? i : -2;
    return -1;
}
} // namespace

TEST (MultiDelay, AtDelayZeroCopiesAndInPlaceWritesNothing)
{
    Delay md (MultiDelayCreate (2, 1000));
    ASSERT_NE (nullptr, md);
    const std::vector<float> x = Signal (500);
    EXPECT_EQ (x, RunMono (md.get(), x));

    std::vector<float> a = Signal (500, 1), b = Signal (500, 2);
    const std::vector<float> a0 = a, b0 = b;
    float* bufs[2] = { a.data(), b.data() };
    // In place at delay 0 the samples are already where they belong, so the line is left unwritten
    // and its buffers keep their zeros.
    MultiDelayProcess (md.get(), bufs, bufs, 500);
    EXPECT_EQ (a0, a);
    EXPECT_EQ (b0, b);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < md->lines[ch].size; ++i)
            ASSERT_EQ (0.0f, md->lines[ch].buffer[i]);
}

TEST (MultiDelay, ExactDelaysFromOneToTheMaximum)
{
    for (int64_t d : { 1, 2, 255, 256, 1000 })
    {
        Delay md (MultiDelayCreate (1, 1000));
        MultiDelaySetDelay (md.get(), d, false);
        const std::vector<float> x = Signal (3000);
        const std::vector<float> y = RunMono (md.get(), x, 333);
        for (int i = 0; i < 3000; ++i)
            ASSERT_EQ (i >= d ? x[i - d] : 0.0f, y[i]) << "delay " << d << " at " << i;
    }
}

TEST (MultiDelay, FadedChangeFromZeroFadesOutThenRisesFromSilence)
{
    Delay md (MultiDelayCreate (1, 2000));
    const std::vector<float> warm = Signal (3000, 3);
    RunMono (md.get(), warm);

    MultiDelaySetDelay (md.get(), 480, true);
    const std::vector<float> x = Signal (2000, 4);
    const std::vector<float> y = RunMono (md.get(), x, 100);
    for (int j = 0; j < 256; ++j)
        ASSERT_NEAR (x[j] * (1.0 - j / 256.0), y[j], 1e-5) << j;
    // The new delay counts from sample 256, once the dry signal is gone. With a delay of 480,
    // x[256] is due at 736; until then the output is silent, and the fade-in runs from there to
    // 992.
    for (int i = 256; i < 256 + 480; ++i)
        ASSERT_EQ (0.0f, y[i]) << i;
    for (int j = 0; j < 256; ++j)
        ASSERT_NEAR (x[256 + j] * (j / 256.0), y[256 + 480 + j], 1e-5) << j;
    for (int i = 256 + 480 + 256; i < 2000; ++i)
        ASSERT_EQ (x[i - 480], y[i]) << i;
}

TEST (MultiDelay, FadedChangeBetweenDelaysFadesOutAndIn)
{
    Delay md (MultiDelayCreate (1, 1000));
    MultiDelaySetDelay (md.get(), 300, false);
    const std::vector<float> x = Signal (3000, 5);
    std::vector<float> y (3000);
    {
        const float* in[1] = { x.data() };
        float* out[1] = { y.data() };
        MultiDelayProcess (md.get(), in, out, 1000);
    }
    MultiDelaySetDelay (md.get(), 100, true);
    {
        const float* in[1] = { x.data() + 1000 };
        float* out[1] = { y.data() + 1000 };
        MultiDelayProcess (md.get(), in, out, 2000);
    }
    // Here the line already holds the past, so there is no silent stretch: 256 samples of the old
    // delay fade out from 1000, then the new one fades in from 1256 and is exact from 1512. At j =
    // 128 both gains are 0.5.
    for (int j = 0; j < 256; ++j)
        ASSERT_NEAR (x[1000 + j - 300] * (1.0 - j / 256.0), y[1000 + j], 1e-5) << j;
    for (int j = 0; j < 256; ++j)
        ASSERT_NEAR (x[1256 + j - 100] * (j / 256.0), y[1256 + j], 1e-5) << j;
    for (int i = 1512; i < 3000; ++i)
        ASSERT_EQ (x[i - 100], y[i]) << i;
}

TEST (MultiDelay, JumpWithoutFadeKeepsTheRecentPast)
{
    Delay md (MultiDelayCreate (1, 1000));
    MultiDelaySetDelay (md.get(), 300, false);
    const std::vector<float> x = Signal (2000, 6);
    std::vector<float> y (2000);
    const float* in[1] = { x.data() };
    float* out[1] = { y.data() };
    MultiDelayProcess (md.get(), in, out, 1000);
    // No fade, so the new delay holds from the next sample: output 1000 is input 900, which went
    // in before the jump.
    MultiDelaySetDelay (md.get(), 100, false);
    in[0] = x.data() + 1000;
    out[0] = y.data() + 1000;
    MultiDelayProcess (md.get(), in, out, 1000);
    for (int i = 1000; i < 2000; ++i)
        ASSERT_EQ (x[i - 100], y[i]) << i;
}

TEST (MultiDelay, JumpFromZeroWithoutFadeNeverReplaysOldAudio)
{
    Delay md (MultiDelayCreate (1, 1000));
    MultiDelaySetDelay (md.get(), 200, false);
    RunMono (md.get(), Signal (1000, 7));   // the line fills with audio
    MultiDelaySetDelay (md.get(), 0, false);
    RunMono (md.get(), Signal (500, 8));    // at delay 0 the line is not written

    // The first 200 outputs reach back before this point, to a time when the line was not fed, so
    // silence is expected until new input has travelled through.
    MultiDelaySetDelay (md.get(), 200, false);
    const std::vector<float> x = Signal (600, 9);
    const std::vector<float> y = RunMono (md.get(), x);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ (0.0f, y[i]) << i;
    for (int i = 200; i < 600; ++i)
        ASSERT_EQ (x[i - 200], y[i]) << i;
}

TEST (MultiDelay, OnlyTheLastOfSeveralRequestsCounts)
{
    Delay md (MultiDelayCreate (1, 1000));
    MultiDelaySetDelay (md.get(), 300, false);
    MultiDelaySetDelay (md.get(), 700, true);
    // No block runs between the requests, so the earlier two have no effect, faded or not.
    MultiDelaySetDelay (md.get(), 123, false);
    EXPECT_EQ (123, MeasureDelay (md.get(), 1000));
}

TEST (MultiDelay, RequestsBeyondTheRangeGiveTheMaximum)
{
    Delay md (MultiDelayCreate (1, 500));
    MultiDelaySetDelay (md.get(), 100000, false);
    EXPECT_EQ (500, MeasureDelay (md.get(), 1000));

    Delay other (MultiDelayCreate (1, 500));
    // A negative request is treated like one that is too large. Below, a maximum of 0 is raised to
    // 1, so the request for 5 gives 1.
    MultiDelaySetDelay (other.get(), -3, false);
    EXPECT_EQ (500, MeasureDelay (other.get(), 1000));

    Delay tiny (MultiDelayCreate (1, 0));
    MultiDelaySetDelay (tiny.get(), 5, false);
    EXPECT_EQ (1, MeasureDelay (tiny.get(), 10));
}

TEST (MultiDelay, RequestDuringAChangeWaitsForItToEnd)
{
    Delay md (MultiDelayCreate (1, 1000));
    MultiDelaySetDelay (md.get(), 100, false);
    const std::vector<float> x = Signal (4000, 11);
    std::vector<float> y (4000);
    auto process = [&] (int64_t from, int64_t len)
    {
        const float* in[1] = { x.data() + from };
        float* out[1] = { y.data() + from };
        MultiDelayProcess (md.get(), in, out, len);
    };
    process (0, 1000);

    MultiDelaySetDelay (md.get(), 400, true);
    // The change started at 1000 covers 1000 to 1511. This call stops at 1300, 44 samples into the
    // fade-in, so the request for 50 arrives while 212 samples of the change remain.
    process (1000, 300);   // into the fade-in
    MultiDelaySetDelay (md.get(), 50, true);
    process (1300, 212);   // ends the first change
    // The first change ran its full course to 400.
    for (int j = 0; j < 256; ++j)
        ASSERT_NEAR (x[1256 + j - 400] * (j / 256.0), y[1256 + j], 1e-5) << j;

    process (1512, 2488);  // the second change
    // The second change takes its own 512 samples from 1512, hence exact output from 2024.
    for (int i = 1512 + 512; i < 4000; ++i)
        ASSERT_EQ (x[i - 50], y[i]) << i;
}

TEST (MultiDelay, ClearForgetsThePast)
{
    Delay md (MultiDelayCreate (2, 1000));
    MultiDelaySetDelay (md.get(), 250, false);
    std::vector<float> a = Signal (800, 12), b = Signal (800, 13);
    float* bufs[2] = { a.data(), b.data() };
    MultiDelayProcess (md.get(), bufs, bufs, 800);
    MultiDelayClear (md.get());
    std::vector<float> za (800, 0.0f), zb (800, 0.0f);
    float* zeros[2] = { za.data(), zb.data() };
    // 800 zeros are more than the delay of 250, so anything left in the line would come out here.
    // The measurement afterwards shows that clearing keeps the delay.
    MultiDelayProcess (md.get(), zeros, zeros, 800);
    for (int i = 0; i < 800; ++i)
    {
        ASSERT_EQ (0.0f, za[i]);
        ASSERT_EQ (0.0f, zb[i]);
    }
    EXPECT_EQ (250, MeasureDelay (md.get(), 1000));
}

TEST (MultiDelay, ZeroFadeLengthJumps)
{
    Delay md (MultiDelayCreate (1, 1000));
    MultiDelaySetFadeLength (md.get(), 0);
    // With a length of 0 even a faded request acts at once, so the impulse comes out whole at 77.
    MultiDelaySetDelay (md.get(), 77, true);
    EXPECT_EQ (77, MeasureDelay (md.get(), 500));
}

TEST (MultiDelay, NewFadeLengthDuringAChangeWaitsForTheNextChange)
{
    for (int64_t newLength : { 16, 2048 })
    {
        Delay md (MultiDelayCreate (1, 1000));
        MultiDelaySetDelay (md.get(), 300, true);
        RunMono (md.get(), Signal (100, 14));
        MultiDelaySetFadeLength (md.get(), newLength);
        // 100 + 412 = 512 samples finish the change at its original length, whether the new one is
        // shorter or longer.
        RunMono (md.get(), Signal (412, 15));   // the change of 2 x 256 samples ends
        EXPECT_EQ (0, md->lines[0].changeLeft) << newLength;
        MultiDelayClear (md.get());
        EXPECT_EQ (300, MeasureDelay (md.get(), 1000)) << newLength;

        MultiDelaySetDelay (md.get(), 100, true);
        RunMono (md.get(), Signal (1, 16));
        // changeLeft counts both halves and one sample has passed: 31 for a length of 16, 4095 for
        // 2048.
        EXPECT_EQ (2 * newLength - 1, md->lines[0].changeLeft) << newLength;
    }
}

TEST (MultiDelay, MaximumBeyondTheLargestBufferIsRefused)
{
    EXPECT_EQ (nullptr, MultiDelayCreate (1, INT64_MAX));
    // A maximum equal to the buffer limit is refused too, not just one above it.
    EXPECT_EQ (nullptr, MultiDelayCreate (2, kDelayMaxBufferSize));
    EXPECT_EQ (nullptr, DelayChannelCreate (INT64_MAX));
}

TEST (MultiDelay, FadeLengthTooLongToCountStillStartsAFade)
{
    Delay md (MultiDelayCreate (1, 1000));
    MultiDelaySetFadeLength (md.get(), INT64_MAX);
    MultiDelaySetDelay (md.get(), 300, true);
    const std::vector<float> x = Signal (10, 22);
    const std::vector<float> y = RunMono (md.get(), x);
    // The length is cut to kDelayMaxFadeLength, and ten samples of the two halves have passed. The
    // first sample has gain 1, so it equals the input exactly.
    EXPECT_EQ (2 * kDelayMaxFadeLength - 10, md->lines[0].changeLeft);
    EXPECT_EQ (x[0], y[0]);   // the dry signal begins to fade out
}

class MultiDelayHostSplits : public ::testing::TestWithParam<int> {};

TEST_P (MultiDelayHostSplits, ChangeIsTheSameForAnyBlockSplit)
{
    auto run = [] (int block)
    {
        Delay md (MultiDelayCreate (2, 2000));
        MultiDelaySetDelay (md.get(), 600, false);
        MultiDelaySetDelay (md.get(), 1500, true);
        std::vector<float> a = Signal (5000, 17), b = Signal (5000, 18);
        for (int64_t done = 0; done < 5000; done += block)
        {
            const int64_t len = std::min<int64_t> (block, 5000 - done);
            float* bufs[2] = { a.data() + done, b.data() + done };
            MultiDelayProcess (md.get(), bufs, bufs, len);
        }
        return std::vector<std::vector<float>> { a, b };
    };
    // The comparison is exact: a fade whose position depended on where a call starts would fail
    // it, as the run covers the whole change.
    EXPECT_EQ (run (5000), run (GetParam()));
}

INSTANTIATE_TEST_SUITE_P (Splits, MultiDelayHostSplits, ::testing::Values (1, 37, 256, 4096));

TEST (DelayChannel, SingleChannelFormBehavesLikeOneChannel)
{
    DelayChannel* dc = DelayChannelCreate (1000);
    ASSERT_NE (nullptr, dc);
    Delay md (MultiDelayCreate (1, 1000));
    DelayChannelSetDelay (dc, 480, true);
    MultiDelaySetDelay (md.get(), 480, true);
    const std::vector<float> x = Signal (2000, 19);
    std::vector<float> y (2000);
    for (int64_t done = 0; done < 2000; done += 250)
        DelayChannelProcess (dc, x.data() + done, y.data() + done, 250);
    EXPECT_EQ (RunMono (md.get(), x, 250), y);
    DelayChannelClear (dc);
    DelayChannelFree (dc);
}

TEST (MultiDelay, ProcessingAndChangesAllocateNothing)
{
    Delay md (MultiDelayCreate (2, 4000));
    std::vector<float> a = Signal (1024, 20), b = Signal (1024, 21);
    float* bufs[2] = { a.data(), b.data() };
    // Made after the delay and the buffers, whose allocations are not under test. The four blocks
    // below are 4096 samples, enough for the 256 + 1000 + 256 of the faded change.
    DspAllocCounter allocs;
    MultiDelaySetDelay (md.get(), 1000, true);
    for (int i = 0; i < 4; ++i)
        MultiDelayProcess (md.get(), bufs, bufs, 1024);
    MultiDelaySetDelay (md.get(), 0, false);
    MultiDelayProcess (md.get(), bufs, bufs, 1024);
    MultiDelaySetDelay (md.get(), 10, false);
    MultiDelayProcess (md.get(), bufs, bufs, 1024);
    MultiDelayClear (md.get());
    EXPECT_EQ (0, allocs.Allocations());
}
