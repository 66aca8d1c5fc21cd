/*
 * Drives the cross-fading filter through its C functions and checks the output against plain
 * biquad cascades run from zero state, against the gain and sample steps of sines, and against the
 * filter's own counters. A test makes a filter, sets a design or the identity with or without a
 * fade, and pushes a signal through in blocks. Fades advance with the samples processed, so the
 * order of set and process calls decides which sample a switch falls on. Positions such as 1512
 * follow from the default fade of 512 samples.
 */
#include "dsp/XfadeFilter.h"

#include "dsp/BandLimitDesign.h"
#include "dsp_alloc_counter.h"
#include "dsp_alloc_failure.h"
#include "log_capture.h"
#include "signal_measure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace signal_measure;

namespace
{
constexpr double rate = 48000.0;

struct FilterDeleter
{
    void operator() (XfadeFilter* f) const { XfadeFilterDestroy (f); }
};
using FilterPtr = std::unique_ptr<XfadeFilter, FilterDeleter>;

struct CascadeDeleter
{
    void operator() (BiquadCascade* c) const { BiquadCascadeDestroy (c); }
};
using CascadePtr = std::unique_ptr<BiquadCascade, CascadeDeleter>;

// Row-0 designs by the frequency (Hz at 48 kHz) nearest to their cut-off.
const CascadeDesign& lowpassAt (float hz)
{
    return BandLimitLowpassDesign (BandLimitNearestIndex (hz, (float) rate));
}

const CascadeDesign& highpassAt (float hz)
{
    return BandLimitHighpassDesign (BandLimitNearestIndex (hz, (float) rate));
}

// Room for 5 is enough for the row-0 designs used here; a filter made with 3 refuses lowpassAt
// (1000).
FilterPtr makeFilter (int channels = 1)
{
    return FilterPtr (XfadeFilterCreate (channels, 5));
}

// Mono processing of x[from, to) in blocks of the given size, in place on y.
void process (XfadeFilter* f, std::vector<float>& y, int from, int to, int block)
{
    // The last block is cut to what remains: 0 to 1000 in blocks of 256 gives 256, 256, 256 and
    // 232. Samples from index to onwards stay unprocessed, so a test can switch the filter and go
    // on with the same buffer.
    for (int i = from; i < to; i += block)
    {
        float* io[1] = { y.data() + i };
        XfadeFilterProcess (f, io, io, std::min (block, to - i));
    }
}

// The reference output: a fresh cascade starts from zero state at from and writes to the same
// indexes as in x, so it compares with the filter's output index by index. Samples before from
// stay 0 and are not part of the result.
std::vector<float> runCascade (const CascadeDesign& d, const std::vector<float>& x, int from, int to)
{
    CascadePtr c (BiquadCascadeCreate (1, 5));
    BiquadCascadeLoad (c.get(), d);
    std::vector<float> y (x.size(), 0.0f);
    const float* in[1] = { x.data() + from };
    float* out[1] = { y.data() + from };
    BiquadCascadeProcess (c.get(), in, out, to - from);
    return y;
}
} // namespace

TEST (XfadeFilter, NewFilterIsIdleAndCopiesExactly)
{
    FilterPtr f = makeFilter (2);
    ASSERT_NE (f, nullptr);
    EXPECT_TRUE (XfadeFilterIsIdle (f.get()));
    EXPECT_EQ (f->fadeLength, 512);
    const std::vector<float> a = sine (300, rate, 1000), b = sine (50, rate, 1000, 0.3);
    std::vector<float> oa (1000, 9.0f), ob (1000, 9.0f);
    const float* in[2] = { a.data(), b.data() };
    float* out[2] = { oa.data(), ob.data() };
    XfadeFilterProcess (f.get(), in, out, 1000);
    EXPECT_EQ (oa, a);
    EXPECT_EQ (ob, b);
}

TEST (XfadeFilter, LoadWithoutFadeTakesEffectAtOnceFromZeroState)
{
    FilterPtr f = makeFilter();
    const std::vector<float> x = sine (440, rate, 3000);
    std::vector<float> y = x;
    // The idle stretch comes first to show that it leaves nothing in the filter state: the
    // reference starts at sample 1000 and must match exactly, although one side runs in blocks of
    // 256 and the other in a single call.
    process (f.get(), y, 0, 1000, 256);
    ASSERT_TRUE (XfadeFilterSetDesign (f.get(), lowpassAt (1000), false));
    EXPECT_FALSE (XfadeFilterIsIdle (f.get()));
    process (f.get(), y, 1000, 3000, 256);
    const std::vector<float> expected = runCascade (lowpassAt (1000), x, 1000, 3000);
    for (int i = 1000; i < 3000; ++i)
        ASSERT_EQ (y[i], expected[i]) << i;
}

// Over a fade of L samples the output is old (1 - j/L) + new (j/L): old the
// running filter continuing, new the loaded one from zero state.
TEST (XfadeFilter, CrossFadeIsLinearBetweenTheTwoFilters)
{
    FilterPtr f = makeFilter();
    XfadeFilterSetDesign (f.get(), lowpassAt (4000), false);
    const std::vector<float> x = sine (700, rate, 4000, 0.9);
    std::vector<float> y = x;
    // The switch at 1500 falls between two blocks of 100, but the fade ends at 2012, 12 samples
    // into a block, so the change to the new filter alone has to happen inside one.
    process (f.get(), y, 0, 1500, 100);
    XfadeFilterSetDesign (f.get(), highpassAt (300), true);
    process (f.get(), y, 1500, 4000, 100);

    const std::vector<float> oldOut = runCascade (lowpassAt (4000), x, 0, 4000);
    const std::vector<float> newOut = runCascade (highpassAt (300), x, 1500, 4000);
    for (int j = 0; j < 512; ++j)
    {
        // At j = 128, t is 0.25 and the mix is 0.75 old plus 0.25 new. The sum is formed in double
        // here, hence the small tolerance; after the fade the new cascade's output must come
        // through exactly.
        const double t = j / 512.0;
        ASSERT_NEAR (y[1500 + j], oldOut[1500 + j] * (1.0 - t) + newOut[1500 + j] * t, 2e-6) << j;
    }
    for (int i = 1500 + 512; i < 4000; ++i)
        ASSERT_EQ (y[i], newOut[i]) << i;
}

struct SwitchCase
{
    const char* what;
    double toneHz;
    float fromHz;            // 0: the identity
    bool fromLowpass;
    float toHz;              // 0: the identity
    bool toLowpass;
    bool clicksWithoutFade;  // a switch at once jumps (a high-pass switched on does not)
};

class XfadeFilterClicks : public ::testing::TestWithParam<SwitchCase>
{
protected:
    static void load (XfadeFilter* f, float hz, bool lowpass, bool fade)
    {
        if (hz > 0)
            XfadeFilterSetDesign (f, lowpass ? lowpassAt (hz) : highpassAt (hz), fade);
        else
            XfadeFilterSetIdentity (f, fade);
    }

    // The largest sample-to-sample step of a sine through the filter around
    // a switch, with or without the cross-fade. The switch comes where the
    // old output peaks, so a switch at once meets the largest jump.
    static double stepAroundSwitch (const SwitchCase& c, bool fade)
    {
        const std::vector<float> x = sine (c.toneHz, rate, 12000);
        int at = 2400;
        {
            FilterPtr probe = makeFilter();
            load (probe.get(), c.fromHz, c.fromLowpass, false);
            std::vector<float> y = x;
            process (probe.get(), y, 0, 4000, 4000);
            // Searches one period of the tone, 96 samples at 500 Hz, starting at 2400 to give the
            // filter time to settle. at is the sample after the peak, so y[at - 1] is the last one
            // from the old filter.
            for (int i = 2400; i < 2400 + (int) (rate / c.toneHz); ++i)
                if (std::fabs (y[i - 1]) > std::fabs (y[at - 1]))
                    at = i;
        }
        FilterPtr f = makeFilter();
        load (f.get(), c.fromHz, c.fromLowpass, false);
        std::vector<float> y = x;
        process (f.get(), y, 0, at, 64);
        load (f.get(), c.toHz, c.toLowpass, fade);
        process (f.get(), y, at, 12000, 64);
        return largestStep (y, 2000, 12000);
    }
};

TEST_P (XfadeFilterClicks, SwitchNeverStepsBeyondTheSine)
{
    const SwitchCase& c = GetParam();
    // The steepest step of a full-scale sine: at 500 Hz about 0.065, so the faded switch may reach
    // 0.072 and the abrupt one must exceed 0.196.
    const double sineStep = 2.0 * pi * c.toneHz / rate;
    EXPECT_LE (stepAroundSwitch (c, true), 1.1 * sineStep) << c.what;
    // The same switch without a fade does click: the measure sees clicks.
    if (c.clicksWithoutFade)
    {
        EXPECT_GT (stepAroundSwitch (c, false), 3.0 * sineStep) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Switches, XfadeFilterClicks,
    ::testing::Values (SwitchCase { "low-pass on", 500, 0, true, 2000, true, true },
                       SwitchCase { "low-pass off", 500, 2000, true, 0, true, true },
                       SwitchCase { "low-pass down over the tone", 1000, 4000, true, 600, true, true },
                       SwitchCase { "low-pass up", 300, 1000, true, 8000, true, true },
                       SwitchCase { "high-pass on under the tone", 200, 0, false, 60, false, false },
                       SwitchCase { "high-pass up over the tone", 200, 30, false, 500, false, true }));

TEST (XfadeFilter, RequestsDuringAFadeWaitAndOnlyTheLastIsLoaded)
{
    FilterPtr f = makeFilter();
    XfadeFilterSetDesign (f.get(), lowpassAt (1000), false);
    std::vector<float> x = sine (6000, rate, 4000), y = x;
    process (f.get(), y, 0, 1000, 64);

    XfadeFilterSetDesign (f.get(), lowpassAt (2000), true);    // fades 1000 .. 1512
    process (f.get(), y, 1000, 1064, 64);
    XfadeFilterSetDesign (f.get(), lowpassAt (1500), true);    // replaced before it is loaded
    XfadeFilterSetDesign (f.get(), lowpassAt (12000), true);   // fades 1512 .. 2024
    // The waiting requests leave the first fade alone: 64 of its 512 samples are done and 448
    // remain, which puts its end at 1512.
    EXPECT_EQ (f->fadeSamplesLeft, 512 - 64);
    process (f.get(), y, 1064, 4000, 64);

    // 6 kHz stays blocked through the first fade and rises through the second
    // one alone; a fade to the skipped design would still block it at the end
    // of the second fade.
    EXPECT_LT (gainDb (x, y, 1100, 1512), -40.0);
    // In these 48 samples the new filter's share climbs only to 48/512, about 0.09 or -20.6 dB.
    EXPECT_LT (gainDb (x, y, 1512, 1560), -20.0);
    // The new filter's share starts here at 448/512 = 0.875, about -1.2 dB, and the old one adds
    // next to nothing at 6 kHz.
    EXPECT_GT (gainDb (x, y, 1960, 2024), -2.0);
    EXPECT_NEAR (gainDb (x, y, 2100, 4000), 0.0, 0.11);
    EXPECT_TRUE (f->fadeSamplesLeft == 0 && !f->loadPending);
}

TEST (XfadeFilter, ChunkingDoesNotChangeTheResult)
{
    const std::vector<float> x = sine (3000, rate, 9000, 0.5);
    std::vector<std::vector<float>> results;
    // The fade of 2500 samples ends inside the first block of 3000, the third of 1024 and the
    // second of 1500, and exactly at the end of the 25th of 100; after 357 blocks of 7 one sample
    // of it is left.
    for (int block : { 3000, 1024, 100, 7, 1500 })
    {
        FilterPtr f = makeFilter();
        XfadeFilterSetFadeLength (f.get(), 2500);
        XfadeFilterSetDesign (f.get(), lowpassAt (1000), true);
        std::vector<float> y = x;
        process (f.get(), y, 0, 9000, block);
        results.push_back (y);
    }
    for (size_t i = 1; i < results.size(); ++i)
        EXPECT_EQ (results[i], results[0]) << "run " << i;
}

TEST (XfadeFilter, FadeLengthSetsTheFadeAndZeroMeansAtOnce)
{
    FilterPtr f = makeFilter();
    XfadeFilterSetFadeLength (f.get(), 100);
    EXPECT_EQ (f->fadeIn.rampLength, 100);
    EXPECT_EQ (f->fadeOut.rampLength, 100);
    XfadeFilterSetDesign (f.get(), lowpassAt (1000), true);
    std::vector<float> y = sine (300, rate, 100);
    process (f.get(), y, 0, 99, 99);
    EXPECT_EQ (f->fadeSamplesLeft, 1);
    process (f.get(), y, 99, 100, 1);
    EXPECT_EQ (f->fadeSamplesLeft, 0);

    // The fade is requested but has no length, so the identity is in place, and the filter idle,
    // before another sample is processed.
    XfadeFilterSetFadeLength (f.get(), 0);
    XfadeFilterSetIdentity (f.get(), true);
    EXPECT_TRUE (XfadeFilterIsIdle (f.get()));
}

TEST (XfadeFilter, IdleOnlyWithTheIdentityAndNoFade)
{
    FilterPtr f = makeFilter();
    XfadeFilterSetDesign (f.get(), lowpassAt (1000), false);
    EXPECT_FALSE (XfadeFilterIsIdle (f.get()));
    XfadeFilterSetIdentity (f.get(), true);
    EXPECT_FALSE (XfadeFilterIsIdle (f.get()));
    std::vector<float> y = sine (300, rate, 600);
    // With 511 of 512 samples done the fade from the low-pass is not over, so the filter must not
    // yet count as idle.
    process (f.get(), y, 0, 511, 511);
    EXPECT_FALSE (XfadeFilterIsIdle (f.get()));
    process (f.get(), y, 511, 600, 89);
    EXPECT_TRUE (XfadeFilterIsIdle (f.get()));
}

TEST (XfadeFilter, ResetClearsTheFilterState)
{
    FilterPtr f = makeFilter();
    XfadeFilterSetDesign (f.get(), lowpassAt (1000), false);
    std::vector<float> first (200, 0.0f);
    first[0] = 1.0f;
    std::vector<float> second = first;
    process (f.get(), first, 0, 200, 200);
    std::vector<float> noise = sine (800, rate, 300);
    process (f.get(), noise, 0, 300, 300);
    // Reset drops the state that the sine left behind but keeps the design, or the second impulse
    // response would not equal the first.
    XfadeFilterReset (f.get());
    process (f.get(), second, 0, 200, 200);
    EXPECT_EQ (first, second);
}

TEST (XfadeFilter, DesignLongerThanTheFilterIsRefusedAndChangesNothing)
{
    FilterPtr f (XfadeFilterCreate (1, 3));
    LogCapture log (VM_LOG_ERROR);
    EXPECT_FALSE (XfadeFilterSetDesign (f.get(), lowpassAt (1000), true));
    EXPECT_EQ (log.Lines().size(), 1u);
    EXPECT_TRUE (XfadeFilterIsIdle (f.get()));
    // A design from row 2 fits into 3, which shows that the refusal was about length and that the
    // filter still takes designs after it.
    const CascadeDesign& fits = BandLimitTypeTable[2].design.lowpass[100];
    EXPECT_TRUE (XfadeFilterSetDesign (f.get(), fits, true));
}

TEST (XfadeFilter, CreateCutsChannelsToEightAndRefusesEmptySizes)
{
    FilterPtr f = makeFilter (12);
    ASSERT_NE (f, nullptr);
    EXPECT_EQ (f->channels, 8);
    LogCapture log (VM_LOG_ERROR);
    EXPECT_EQ (XfadeFilterCreate (0, 5), nullptr);
    EXPECT_EQ (XfadeFilterCreate (2, 0), nullptr);
    EXPECT_EQ (log.Lines().size(), 2u);
}

TEST (XfadeFilter, CreationThatRunsOutOfMemoryLeavesNothingBehind)
{
    const DspAllocFailureSweep sweep = SweepAllocationFailures ([]
    {
        XfadeFilter* f = XfadeFilterCreate (3, 5);
        // Destroy is called even when create returned null, so it has to accept that. More than
        // three cycles are demanded so that a sweep that hardly tried anything cannot pass.
        XfadeFilterDestroy (f);
        return f != nullptr;
    });
    EXPECT_GT (sweep.cycles, 3);
    EXPECT_EQ (sweep.leakingCycles, 0);
    EXPECT_EQ (sweep.madeDespiteFailure, 0);
}

TEST (XfadeFilter, SettingAndProcessingAllocateNothing)
{
    FilterPtr f = makeFilter (2);
    std::vector<float> a = sine (440, rate, 5000), b = a;
    float* io[2] = { a.data(), b.data() };
    DspAllocCounter counter;
    XfadeFilterSetDesign (f.get(), lowpassAt (1000), true);
    XfadeFilterProcess (f.get(), io, io, 300);
    // This request and the next arrive with 212 samples of the first fade left, so they have to
    // wait; the 4700 samples that follow finish that fade and run the one to the identity too.
    XfadeFilterSetDesign (f.get(), highpassAt (100), true);
    XfadeFilterSetIdentity (f.get(), true);
    XfadeFilterProcess (f.get(), io, io, 4700);
    XfadeFilterReset (f.get());
    EXPECT_EQ (counter.Allocations(), 0);
}
