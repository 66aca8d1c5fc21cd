/*
 * Compares the interpolating equaliser section with a plain biquad built from BiquadDesign and run
 * by BiquadRun. Tests create a section, give it settings, process deterministic signals and watch
 * samplesLeft, the flags and the deferred fields as a change advances. A setting takes effect at
 * once, starts a change that interpolates coefficients or cross-fades two filters, or waits while
 * a started change runs. Filter state and pending settings carry over between process calls, so
 * call order and block sizes are part of what is tested.
 */
#include "dsp/EqObjInterp.h"

#include "dsp_alloc_counter.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr float kRate = 48000.0f;
// Length of a change in samples: 480 at 48000 Hz is 10 ms. The block sizes and the expected
// remaining counts in the tests are worked out from it.
constexpr int64_t kLength = 480;

BiquadParams Params (float freq, float shape = 0.1f, float gainDb = 0.0f, float outGain = 1.0f)
{
    return { kRate, freq, shape, gainDb, outGain };
}

// Compares the raw bytes, so even a last-bit rounding difference or 0.0 against -0.0 counts as
// unequal. A change has to end on the designed coefficients themselves, not merely close to them.
bool SameCoefs (const BiquadCoefs& a, const BiquadCoefs& b)
{
    return memcmp (&a, &b, sizeof (BiquadCoefs)) == 0;
}

// Deterministic test signal: two sines and a little noise.
std::vector<float> Signal (int n, int seed)
{
    std::vector<float> x (n);
    uint32_t r = 12345u + (uint32_t) seed * 7919u;
    for (int i = 0; i < n; ++i)
    {
        // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same sequence on any
        // platform. The top 24 bits divided by 2^24 lie in [0, 1), which makes the noise range
        // from -0.05 to just under 0.05.
        r = r * 1664525u + 1013904223u;
        const double noise = ((double) (r >> 8) / 16777216.0 - 0.5) * 0.1;
        x[i] = (float) (0.5 * std::sin (2.0 * 3.14159265358979 * (50.0 + 10 * seed) * i / kRate)
                        + 0.3 * std::sin (0.37 * i) + noise);
    }
    return x;
}

struct SectionDeleter
{
    void operator() (EqObjInterp* eq) const { EqObjInterpDelete (eq); }
};
using Section = std::unique_ptr<EqObjInterp, SectionDeleter>;

// Sets the length before the parameters and passes false for interpolation, so the section starts
// settled on its first setting and a later interpolated setting begins a change of the given
// length.
Section MakeSection (int type, int channels, const BiquadParams& first, int64_t length = kLength)
{
    Section eq (EqObjInterpCreate (type, channels));
    EqObjInterpSetInterpLength (eq.get(), length);
    EqObjInterpSetParams (eq.get(), first, false);
    return eq;
}

// Mono processing helper; returns the process call's result.
int Process (EqObjInterp* eq, const float* in, float* out, int64_t n)
{
    // Only one channel pointer is supplied, so the section passed in must have been created with
    // one channel.
    const float* ins[1] = { in };
    float* outs[1] = { out };
    return EqObjInterpProcess (eq, ins, outs, n);
}

// The same signal through a plain section with the given coefficients, from the
// given state.
std::vector<float> Reference (const BiquadCoefs& c, const float* in, int n, double* state)
{
    // The state holds two doubles. Callers zero it to stand for a filter that has seen no input
    // yet.
    std::vector<float> y (n);
    BiquadRun (in, y.data(), n, c, state);
    return y;
}
} // namespace

// Runs in place on nonzero signals, so the zeros found afterwards must have been written by the
// section, not left over from an empty output buffer.
TEST (EqObjInterp, NewSectionIsSilentUntilItsFirstSetting)
{
    Section eq (EqObjInterpCreate (BIQUAD_NOTCH, 2));
    ASSERT_NE (nullptr, eq);
    std::vector<float> a = Signal (256, 1), b = Signal (256, 2);
    float* bufs[2] = { a.data(), b.data() };
    EXPECT_EQ (0, EqObjInterpProcess (eq.get(), bufs, bufs, 256));
    for (int i = 0; i < 256; ++i)
    {
        EXPECT_EQ (0.0f, a[i]);
        EXPECT_EQ (0.0f, b[i]);
    }
}

TEST (EqObjInterp, ChannelCountIsKeptWithinOneToEight)
{
    // Requests outside the range are clamped rather than refused: 12 becomes 8 and 0 becomes 1.
    Section many (EqObjInterpCreate (BIQUAD_NOTCH, 12));
    Section none (EqObjInterpCreate (BIQUAD_NOTCH, 0));
    EXPECT_EQ (8, many->channels);
    EXPECT_EQ (1, none->channels);
}

TEST (EqObjInterp, InitialisedInCallerStorage)
{
    EqObjInterp eq;
    ASSERT_TRUE (EqObjInterpInit (&eq, BIQUAD_PEAK, 1));
    EqObjInterpSetParams (&eq, Params (1000.0f, 1.0f, 6.0f), false);
    std::vector<float> x = Signal (300, 3), y (300);
    Process (&eq, x.data(), y.data(), 300);
    double state[2] = { 0.0, 0.0 };
    EXPECT_EQ (Reference (BiquadDesign (BIQUAD_PEAK, Params (1000.0f, 1.0f, 6.0f)), x.data(), 300, state), y);
    // The struct lives on the stack, so only its buffers are released here; EqObjInterpDelete is
    // for sections that came from EqObjInterpCreate. The state pointer must be null afterwards.
    EqObjInterpFreeBuffers (&eq);
    EXPECT_EQ (nullptr, eq.state);
}

TEST (EqObjInterp, SettingWithoutInterpolationFiltersAtOnce)
{
    Section eq = MakeSection (BIQUAD_NOTCH, 1, Params (50.0f));
    std::vector<float> x = Signal (2000, 4), y (2000);
    EXPECT_EQ (0, Process (eq.get(), x.data(), y.data(), 2000));
    double state[2] = { 0.0, 0.0 };
    EXPECT_EQ (Reference (BiquadDesign (BIQUAD_NOTCH, Params (50.0f)), x.data(), 2000, state), y);
}

// One change of parameters and whether it is expected to cross-fade rather than interpolate
// coefficients.
struct ModeCase
{
    const char* what;
    BiquadParams from;
    BiquadParams to;
    bool xfade;
};

// Lets GoogleTest print the case by its description instead of dumping the bytes of the struct.
std::ostream& operator<< (std::ostream& os, const ModeCase& c)
{
    return os << c.what;
}

class EqObjInterpModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P (EqObjInterpModes, ChoosesInterpolationOrCrossFade)
{
    const ModeCase& c = GetParam();
    Section eq = MakeSection (BIQUAD_PEAK, 1, c.from);
    EqObjInterpSetParams (eq.get(), c.to, true);
    // The flag set on the section and the standalone predicate must agree. Both kinds of change
    // start with the full length left, because no sample has been processed yet.
    EXPECT_EQ (c.xfade, (eq->flags & EQ_XFADE) != 0) << c.what;
    EXPECT_EQ (c.xfade, EqObjInterpWantsXfade (c.from, c.to)) << c.what;
    EXPECT_EQ (kLength, eq->samplesLeft) << c.what;
}

// The limits are exclusive: a frequency ratio of 2, a shape step of 0.5 or a gain step of 12 dB
// still interpolates, and going past one of them is enough to cross-fade. So 1000 to 2000 Hz
// interpolates while 1000 to 2001 Hz fades. With 0 Hz on either side these limits are not applied,
// and even a 20 dB step interpolates.
INSTANTIATE_TEST_SUITE_P (Changes, EqObjInterpModes, ::testing::Values (
    ModeCase { "frequency ratio exactly 2 up", Params (1000.0f, 1.0f), Params (2000.0f, 1.0f), false },
    ModeCase { "frequency ratio exactly 2 down", Params (1000.0f, 1.0f), Params (500.0f, 1.0f), false },
    ModeCase { "frequency ratio above 2 up", Params (1000.0f, 1.0f), Params (2001.0f, 1.0f), true },
    ModeCase { "frequency ratio above 2 down", Params (1000.0f, 1.0f), Params (499.0f, 1.0f), true },
    ModeCase { "shape step exactly 0.5", Params (1000.0f, 1.0f), Params (1000.0f, 1.5f), false },
    ModeCase { "shape step above 0.5", Params (1000.0f, 1.0f), Params (1000.0f, 1.5001f), true },
    ModeCase { "gain step exactly 12 dB", Params (1000.0f, 1.0f, 0.0f), Params (1000.0f, 1.0f, -12.0f), false },
    ModeCase { "gain step above 12 dB", Params (1000.0f, 1.0f, 0.0f), Params (1000.0f, 1.0f, 12.01f), true },
    ModeCase { "small move", Params (1000.0f, 1.0f, 3.0f), Params (1100.0f, 1.2f, 5.0f), false },
    ModeCase { "from 0 Hz only type and bypass decide", Params (0.0f, 1.0f, 0.0f), Params (9000.0f, 3.0f, 20.0f), false },
    ModeCase { "to 0 Hz only type and bypass decide", Params (9000.0f, 3.0f, 20.0f), Params (0.0f, 1.0f, 0.0f), false }));

TEST (EqObjInterp, TypeChangeAndBypassCrossFade)
{
    Section eq = MakeSection (BIQUAD_NOTCH, 1, Params (100.0f));
    // The parameters stay the same, so the type alone forces the cross-fade. EqObjInterpGetType
    // reports the target at once, while currentType keeps the old type because the change has not
    // finished.
    EqObjInterpSetType (eq.get(), BIQUAD_BANDPASS_INVERTED, true);
    EXPECT_NE (0, eq->flags & EQ_XFADE);
    EXPECT_EQ (BIQUAD_BANDPASS_INVERTED, EqObjInterpGetType (eq.get()));
    EXPECT_EQ (BIQUAD_NOTCH, eq->currentType);

    Section other = MakeSection (BIQUAD_NOTCH, 1, Params (100.0f));
    EqObjInterpSetBypass (other.get(), true, true);
    EXPECT_NE (0, other->flags & EQ_XFADE);
}

TEST (EqObjInterp, ZeroLengthMakesEverySettingImmediate)
{
    Section eq = MakeSection (BIQUAD_NOTCH, 1, Params (100.0f), 0);
    // Interpolation is requested, but a length of 0 leaves no samples to spread the change over,
    // so the coefficients are already the new design before any processing.
    EqObjInterpSetParams (eq.get(), Params (5000.0f, 1.0f), true);
    EXPECT_EQ (0, eq->samplesLeft);
    EXPECT_TRUE (SameCoefs (BiquadDesign (BIQUAD_NOTCH, Params (5000.0f, 1.0f)), eq->current));
    EqObjInterpSetType (eq.get(), BIQUAD_PEAK, true);
    EqObjInterpSetBypass (eq.get(), true, true);
    EXPECT_TRUE (EqObjInterpIsBypassed (eq.get()));
    std::vector<float> x = Signal (100, 5), y (100);
    EXPECT_EQ (0, Process (eq.get(), x.data(), y.data(), 100));
    EXPECT_EQ (x, y);
}

TEST (EqObjInterp, CrossFadeMixesOldAndNewFiltersThenContinuesWithTheNewOne)
{
    const BiquadParams from = Params (100.0f, 0.5f);
    const BiquadParams to = Params (3000.0f, 0.5f);
    Section eq = MakeSection (BIQUAD_NOTCH, 1, from);
    const int lead = 300;
    const int n = lead + (int) kLength + 500;
    std::vector<float> x = Signal (n, 6), y (n);
    // Gives the old filter 300 samples of history, so the fade starts from a running filter and
    // not from a cleared one.
    Process (eq.get(), x.data(), y.data(), lead);

    EqObjInterpSetParams (eq.get(), to, true);
    ASSERT_NE (0, eq->flags & EQ_XFADE);
    int64_t done = lead;
    // Blocks of 128 do not divide 480: the fade ends 96 samples into its fourth block, which
    // exercises the switch to the new filter in the middle of a call.
    while (done < n)
    {
        const int64_t block = std::min<int64_t> (128, n - done);
        Process (eq.get(), x.data() + done, y.data() + done, block);
        done += block;
    }

    // The old filter's reference covers the whole signal and so keeps its history through the
    // fade. The new filter's reference starts at the change with zero state, which is how the
    // section must start it too.
    double oldState[2] = { 0.0, 0.0 };
    const std::vector<float> oldOut = Reference (BiquadDesign (BIQUAD_NOTCH, from), x.data(), n, oldState);
    double newState[2] = { 0.0, 0.0 };
    const std::vector<float> newOut =
        Reference (BiquadDesign (BIQUAD_NOTCH, to), x.data() + lead, n - lead, newState);

    // The weight starts at 0, so the first faded sample comes from the old filter alone and the
    // last still has about 1/480 of it. Adding the step repeatedly in float rounds a little, hence
    // the small tolerance.
    const float step = (float) (1.0 / (double) kLength);
    float pos = 0.0f;
    for (int j = 0; j < kLength; ++j)
    {
        const float expected = (1.0f - pos) * oldOut[lead + j] + pos * newOut[j];
        ASSERT_NEAR (expected, y[lead + j], 1e-6f) << j;
        pos += step;
    }
    // Once the fade is over the match must be exact: the new filter continues with the state it
    // built up during the fade, and no trace of the old one is mixed in.
    for (int j = (int) kLength; j < n - lead; ++j)
        ASSERT_EQ (newOut[j], y[lead + j]) << j;
    EXPECT_TRUE (SameCoefs (BiquadDesign (BIQUAD_NOTCH, to), eq->current));
    EXPECT_EQ (0, eq->samplesLeft);
}

TEST (EqObjInterp, InterpolationLandsExactlyOnTheTargetAndReportsWhileRunning)
{
    const BiquadParams to = Params (60.0f, 0.15f);
    Section eq = MakeSection (BIQUAD_NOTCH, 2, Params (50.0f));
    EqObjInterpSetParams (eq.get(), to, true);
    ASSERT_EQ (0, eq->flags & EQ_XFADE);
    // While a change runs, currentParams still holds the starting values and EqObjInterpGetParams
    // returns the target.
    EXPECT_EQ (50.0f, eq->currentParams.freq);
    EXPECT_EQ (60.0f, EqObjInterpGetParams (eq.get()).freq);

    std::vector<float> a = Signal (100, 7), b = Signal (100, 8);
    float* bufs[2] = { a.data(), b.data() };
    std::vector<int> results;
    for (int block = 0; block < 6; ++block)
        results.push_back (EqObjInterpProcess (eq.get(), bufs, bufs, 100));
    // After four blocks of 100 there are 80 of the 480 samples left, so the calls report 1. The
    // fifth block ends the change and reports 0. The result describes the state after the block,
    // not whether a change ran during it.
    EXPECT_EQ ((std::vector<int> { 1, 1, 1, 1, 0, 0 }), results);
    EXPECT_TRUE (SameCoefs (BiquadDesign (BIQUAD_NOTCH, to), eq->current));
    EXPECT_EQ (60.0f, eq->currentParams.freq);
}

// Checks the boundary on a cross-fade, since 50 to 4000 Hz is far beyond a ratio of 2. After 479
// samples one is left and the call reports 1; that last sample brings the result to 0.
TEST (EqObjInterp, BlockEndingOnTheLastSampleOfTheChangeReportsItDone)
{
    Section eq = MakeSection (BIQUAD_NOTCH, 1, Params (50.0f));
    EqObjInterpSetParams (eq.get(), Params (4000.0f), true);
    std::vector<float> x = Signal ((int) kLength, 9), y (kLength);
    EXPECT_EQ (1, Process (eq.get(), x.data(), y.data(), kLength - 1));
    EXPECT_EQ (0, Process (eq.get(), x.data(), y.data(), 1));
}

TEST (EqObjInterp, SecondSettingBeforeTheFirstSampleRestartsTheChange)
{
    Section eq = MakeSection (BIQUAD_NOTCH, 1, Params (50.0f));
    EqObjInterpSetParams (eq.get(), Params (55.0f), true);
    EXPECT_TRUE (EqObjInterpCanChange (eq.get()));
    // No sample of the first change has been processed, so the new target replaces it instead of
    // being deferred, and the count starts again at the full 480.
    EqObjInterpSetParams (eq.get(), Params (70.0f), true);
    EXPECT_EQ (0, eq->deferredParamsPending);
    EXPECT_EQ (kLength, eq->samplesLeft);

    std::vector<float> x = Signal ((int) kLength, 10), y (kLength);
    EXPECT_EQ (1, Process (eq.get(), x.data(), y.data(), kLength - 1));
    EXPECT_EQ (0, Process (eq.get(), x.data(), y.data(), 1));
    EXPECT_TRUE (SameCoefs (BiquadDesign (BIQUAD_NOTCH, Params (70.0f)), eq->current));
}

TEST (EqObjInterp, SettingDuringAStartedChangeWaitsForTheNextCallAfterItEnds)
{
    Section eq = MakeSection (BIQUAD_NOTCH, 1, Params (50.0f));
    std::vector<float> x = Signal (2000, 11), y (2000);
    EqObjInterpSetParams (eq.get(), Params (55.0f), true);
    // Ten samples are enough to make the change a started one, with 470 left. From here on a new
    // setting has to wait.
    Process (eq.get(), x.data(), y.data(), 10);
    EXPECT_FALSE (EqObjInterpCanChange (eq.get()));

    EqObjInterpSetParams (eq.get(), Params (65.0f), true);
    EqObjInterpSetParams (eq.get(), Params (62.0f), true);   // overwrites the first deferred value
    EXPECT_EQ (1, eq->deferredParamsPending);
    EXPECT_EQ (55.0f, EqObjInterpGetParams (eq.get()).freq);

    // This call ends the first change; the deferred value still waits.
    EXPECT_EQ (0, Process (eq.get(), x.data() + 10, y.data() + 10, 600));
    EXPECT_TRUE (SameCoefs (BiquadDesign (BIQUAD_NOTCH, Params (55.0f)), eq->current));
    EXPECT_EQ (1, eq->deferredParamsPending);

    // The next call starts it.
    EXPECT_EQ (1, Process (eq.get(), x.data() + 610, y.data() + 610, 10));
    EXPECT_EQ (0, eq->deferredParamsPending);
    EXPECT_EQ (62.0f, EqObjInterpGetParams (eq.get()).freq);
    EXPECT_EQ (0, Process (eq.get(), x.data() + 620, y.data() + 620, 600));
    EXPECT_TRUE (SameCoefs (BiquadDesign (BIQUAD_NOTCH, Params (62.0f)), eq->current));
}

TEST (EqObjInterp, DeferredTypeAndBypassApplyInOrder)
{
    Section eq = MakeSection (BIQUAD_NOTCH, 1, Params (50.0f));
    std::vector<float> x = Signal (3000, 12), y (3000);
    EqObjInterpSetParams (eq.get(), Params (60.0f), true);
    // A single sample starts the change, so both settings that follow are deferred, and the getter
    // keeps reporting the old type until the deferred one is taken up.
    Process (eq.get(), x.data(), y.data(), 1);
    EqObjInterpSetType (eq.get(), BIQUAD_BANDPASS_INVERTED, true);
    EqObjInterpSetBypass (eq.get(), true, true);
    EXPECT_EQ (1, eq->deferredTypePending);
    EXPECT_EQ (1, eq->deferredBypassPending);
    EXPECT_EQ (BIQUAD_NOTCH, EqObjInterpGetType (eq.get()));

    // Leaves ample room: the running change and two more of 480 samples, each begun at a block
    // start, would take about 1500 of the 3000 samples.
    for (int64_t done = 1; done < 3000; done += 100)
        Process (eq.get(), x.data() + done, y.data() + done, std::min<int64_t> (100, 3000 - done));
    EXPECT_TRUE (EqObjInterpIsBypassed (eq.get()));
    EXPECT_EQ (BIQUAD_BANDPASS_INVERTED, EqObjInterpGetType (eq.get()));
    EXPECT_TRUE (SameCoefs (kBiquadIdentity, eq->current));
}

TEST (EqObjInterp, BypassFadesToTheIdentityAndInterpolatesBack)
{
    const BiquadParams p = Params (200.0f, 0.5f);
    Section eq = MakeSection (BIQUAD_NOTCH, 1, p);
    std::vector<float> x = Signal (4000, 13), y (4000);
    Process (eq.get(), x.data(), y.data(), 500);

    EqObjInterpSetBypass (eq.get(), true, true);
    EXPECT_NE (0, eq->flags & EQ_XFADE);
    Process (eq.get(), x.data() + 500, y.data() + 500, 100);
    // Only 100 of the 480 fade samples are done, and the section does not count as bypassed until
    // the fade has ended. The next 400 samples take it past the end.
    EXPECT_FALSE (EqObjInterpIsBypassed (eq.get()));
    Process (eq.get(), x.data() + 600, y.data() + 600, 400);
    EXPECT_TRUE (EqObjInterpIsBypassed (eq.get()));
    Process (eq.get(), x.data() + 1000, y.data() + 1000, 1000);
    // The identity coefficients must pass the input through bit for bit, so exact equality is
    // required.
    for (int i = 1000; i < 2000; ++i)
        ASSERT_EQ (x[i], y[i]) << i;

    // Leaving bypass differs from entering it: the section stops reporting bypass at once and
    // interpolates from the identity instead of cross-fading.
    EqObjInterpSetBypass (eq.get(), false, true);
    EXPECT_FALSE (EqObjInterpIsBypassed (eq.get()));
    EXPECT_EQ (0, eq->flags & EQ_XFADE);
    Process (eq.get(), x.data() + 2000, y.data() + 2000, 2000);
    EXPECT_TRUE (SameCoefs (BiquadDesign (BIQUAD_NOTCH, p), eq->current));
}

TEST (EqObjInterp, ImmediateBypassTakesEffectAtOnce)
{
    Section eq = MakeSection (BIQUAD_NOTCH, 1, Params (200.0f));
    EqObjInterpSetBypass (eq.get(), true, false);
    EXPECT_TRUE (EqObjInterpIsBypassed (eq.get()));
    std::vector<float> x = Signal (256, 14), y (256);
    EXPECT_EQ (0, Process (eq.get(), x.data(), y.data(), 256));
    EXPECT_EQ (x, y);
    // The parameters survive the bypass: switching it off restores the 200 Hz design without
    // setting them again.
    EqObjInterpSetBypass (eq.get(), false, false);
    EXPECT_FALSE (EqObjInterpIsBypassed (eq.get()));
    EXPECT_TRUE (SameCoefs (BiquadDesign (BIQUAD_NOTCH, Params (200.0f)), eq->current));
}

TEST (EqObjInterp, ResetMidChangeLandsOnTheTargetAppliesDeferredAndClearsState)
{
    Section eq = MakeSection (BIQUAD_NOTCH, 2, Params (50.0f));
    std::vector<float> a = Signal (600, 15), b = Signal (600, 16);
    float* bufs[2] = { a.data(), b.data() };
    EqObjInterpSetParams (eq.get(), Params (3000.0f, 1.0f), true);   // a cross-fade
    EqObjInterpProcess (eq.get(), bufs, bufs, 100);
    EqObjInterpSetParams (eq.get(), Params (3100.0f, 1.0f), true);   // deferred

    // The reset has to skip the 380 samples left of the fade and also take up the deferred value,
    // so it lands on 3100 Hz, not on the 3000 Hz the fade was heading for.
    EqObjInterpReset (eq.get());
    EXPECT_EQ (0, eq->samplesLeft);
    EXPECT_EQ (0, eq->deferredParamsPending);
    EXPECT_TRUE (SameCoefs (BiquadDesign (BIQUAD_NOTCH, Params (3100.0f, 1.0f)), eq->current));

    // Zeroed state: an impulse gives the fresh section's impulse response.
    std::vector<float> impulse (64, 0.0f);
    impulse[0] = 1.0f;
    std::vector<float> l = impulse, r = impulse;
    float* out[2] = { l.data(), r.data() };
    EqObjInterpProcess (eq.get(), out, out, 64);
    double state[2] = { 0.0, 0.0 };
    const std::vector<float> fresh =
        Reference (BiquadDesign (BIQUAD_NOTCH, Params (3100.0f, 1.0f)), impulse.data(), 64, state);
    EXPECT_EQ (fresh, l);
    EXPECT_EQ (fresh, r);
}

TEST (EqObjInterp, CompleteLandsOnTheTargetAndKeepsTheFilterRunning)
{
    Section eq = MakeSection (BIQUAD_NOTCH, 1, Params (50.0f));
    std::vector<float> x = Signal (1000, 17), y (1000);
    EqObjInterpSetParams (eq.get(), Params (52.0f), true);
    Process (eq.get(), x.data(), y.data(), 100);
    // Read before completing, so that it can show the filter memory is untouched. This is the
    // difference from a reset, which clears it. The final check that it is nonzero keeps the
    // comparison from passing on a cleared state.
    const double w1 = eq->state[0];
    EqObjInterpComplete (eq.get());
    EXPECT_EQ (0, eq->samplesLeft);
    EXPECT_TRUE (SameCoefs (BiquadDesign (BIQUAD_NOTCH, Params (52.0f)), eq->current));
    EXPECT_EQ (w1, eq->state[0]);
    EXPECT_NE (0.0, w1);
}

// The change that is under way when an immediate setting arrives: one case interpolates and the
// other cross-fades.
struct ImmediateCase
{
    const char* what;
    BiquadParams running;   // target of the change under way
};

std::ostream& operator<< (std::ostream& os, const ImmediateCase& c)
{
    return os << c.what;
}

class EqObjInterpImmediateDuringChange : public ::testing::TestWithParam<ImmediateCase> {};

TEST_P (EqObjInterpImmediateDuringChange, EndsTheChangeThenHoldsTheNewSetting)
{
    const BiquadParams now = Params (90.0f, 0.2f);
    Section eq = MakeSection (BIQUAD_NOTCH, 1, Params (50.0f));
    std::vector<float> x = Signal (3000, 18), y (3000);
    EqObjInterpSetParams (eq.get(), GetParam().running, true);
    Process (eq.get(), x.data(), y.data(), 100);
    // Makes sure the change is still running, with 380 samples left, or the immediate setting
    // would have nothing to end.
    ASSERT_NE (0, eq->samplesLeft);

    EqObjInterpSetParams (eq.get(), now, false);
    const BiquadCoefs design = BiquadDesign (BIQUAD_NOTCH, now);
    EXPECT_EQ (0, eq->samplesLeft) << GetParam().what;
    EXPECT_TRUE (SameCoefs (design, eq->current)) << GetParam().what;
    EXPECT_EQ (90.0f, EqObjInterpGetParams (eq.get()).freq);

    // Nothing of the ended change is applied later.
    EXPECT_EQ (0, Process (eq.get(), x.data() + 100, y.data() + 100, 2900));
    EXPECT_TRUE (SameCoefs (design, eq->current)) << GetParam().what;
    EXPECT_EQ (90.0f, eq->currentParams.freq);
}

INSTANTIATE_TEST_SUITE_P (Changes, EqObjInterpImmediateDuringChange, ::testing::Values (
    ImmediateCase { "coefficient interpolation", Params (60.0f) },
    ImmediateCase { "cross-fade", Params (5000.0f, 1.0f) }));

TEST (EqObjInterp, DirectSetDuringAStartedChangeIsLoggedAndApplied)
{
    LogCapture log (VM_LOG_DEBUG);
    Section eq = MakeSection (BIQUAD_NOTCH, 1, Params (50.0f));
    std::vector<float> x = Signal (100, 19), y (100);
    EqObjInterpSetParams (eq.get(), Params (60.0f), true);
    Process (eq.get(), x.data(), y.data(), 10);
    // Calling EqObjInterpSet directly goes around the deferral that EqObjInterpSetParams performs.
    // With 10 of 480 samples done it logs the remaining 470, then starts the new change at full
    // length anyway.
    EqObjInterpSet (eq.get(), Params (70.0f), BIQUAD_NOTCH, true);
    const std::vector<std::string> lines = log.Texts();
    ASSERT_EQ (1u, lines.size());
    EXPECT_NE (std::string::npos, lines[0].find ("EqObjInterp"));
    EXPECT_NE (std::string::npos, lines[0].find ("unexpected interpCount 470"));
    EXPECT_EQ (70.0f, EqObjInterpGetParams (eq.get()).freq);
    EXPECT_EQ (kLength, eq->samplesLeft);
}

namespace
{
// A setting to apply just before the sample at the given position is processed.
struct Event
{
    int64_t at;
    std::function<void (EqObjInterp*)> apply;
};

// A stereo notch section driven through a script of settings, processed in
// host blocks of `split` samples (cut also where a setting is given).
std::vector<std::vector<float>> RunScript (int split, BiquadCoefs* finalCoefs)
{
    const int64_t n = 12000;
    Section eq = MakeSection (BIQUAD_NOTCH, 2, Params (50.0f));
    // Must be sorted by position, since the script is only walked forwards. The changes are at
    // least 1500 samples apart, so each ends before the next and none is deferred; a deferred one
    // would start at a call boundary and make the output depend on the split. The two settings at
    // 9000 test a restart before the first sample.
    const std::vector<Event> events = {
        { 0, [] (EqObjInterp* e) { EqObjInterpSetParams (e, Params (60.0f, 0.12f), true); } },
        { 2000, [] (EqObjInterp* e) { EqObjInterpSetType (e, BIQUAD_BANDPASS_INVERTED, true); } },
        { 3500, [] (EqObjInterp* e) { EqObjInterpSetType (e, BIQUAD_NOTCH, true); } },
        { 5000, [] (EqObjInterp* e) { EqObjInterpSetBypass (e, true, true); } },
        { 7000, [] (EqObjInterp* e) { EqObjInterpSetBypass (e, false, true); } },
        { 9000, [] (EqObjInterp* e) { EqObjInterpSetParams (e, Params (900.0f, 0.4f), true); } },
        { 9000, [] (EqObjInterp* e) { EqObjInterpSetParams (e, Params (950.0f, 0.4f), true); } },
    };
    std::vector<std::vector<float>> out = { Signal ((int) n, 20), Signal ((int) n, 21) };
    size_t next = 0;
    int64_t done = 0;
    while (done < n)
    {
        // A loop, because several settings can share one position. The test is for equality, so it
        // relies on blocks never running past the next event.
        while (next < events.size() && events[next].at == done)
            events[next++].apply (eq.get());
        int64_t block = std::min<int64_t> (split, n - done);
        // Cuts the block at the next event. With a split of 4096 at the start, the first block is
        // 2000 samples long.
        if (next < events.size())
            block = std::min (block, events[next].at - done);
        float* bufs[2] = { out[0].data() + done, out[1].data() + done };
        EqObjInterpProcess (eq.get(), bufs, bufs, block);
        done += block;
    }
    *finalCoefs = eq->current;
    return out;
}
} // namespace

class EqObjInterpHostSplits : public ::testing::TestWithParam<int> {};

TEST_P (EqObjInterpHostSplits, OutputIsTheSameForAnyBlockSplit)
{
    BiquadCoefs whole, split;
    const std::vector<std::vector<float>> reference = RunScript (12000, &whole);
    const std::vector<std::vector<float>> result = RunScript (GetParam(), &split);
    // Compared exactly: neither the filter state nor the progress of a change may depend on where
    // the calls are cut.
    EXPECT_EQ (reference[0], result[0]);
    EXPECT_EQ (reference[1], result[1]);
    EXPECT_TRUE (SameCoefs (BiquadDesign (BIQUAD_NOTCH, Params (950.0f, 0.4f)), split));
}

// A split of 1 puts a call boundary after every sample, and 37 does not divide 480, so changes end
// inside a block. 4096 exceeds the longest gap of 3000, so there the events alone set the block
// sizes.
INSTANTIATE_TEST_SUITE_P (Splits, EqObjInterpHostSplits, ::testing::Values (1, 37, 256, 4096));

TEST (EqObjInterp, SettingAndProcessingAllocateNothing)
{
    Section eq = MakeSection (BIQUAD_NOTCH, 2, Params (50.0f));
    std::vector<float> a = Signal (1024, 22), b = Signal (1024, 23);
    float* bufs[2] = { a.data(), b.data() };

    // Created after the section, whose own allocations would otherwise be counted. The calls below
    // then cover a change, three deferred settings, their later start, a reset and an immediate
    // setting.
    DspAllocCounter dspAllocs;
    EqObjInterpSetParams (eq.get(), Params (60.0f), true);
    EqObjInterpProcess (eq.get(), bufs, bufs, 100);
    EqObjInterpSetParams (eq.get(), Params (70.0f), true);
    EqObjInterpSetType (eq.get(), BIQUAD_BANDPASS_INVERTED, true);
    EqObjInterpSetBypass (eq.get(), true, true);
    EqObjInterpProcess (eq.get(), bufs, bufs, 1024);
    EqObjInterpProcess (eq.get(), bufs, bufs, 1024);
    EqObjInterpReset (eq.get());
    EqObjInterpSetParams (eq.get(), Params (80.0f), false);
    EqObjInterpProcess (eq.get(), bufs, bufs, 1024);
    EXPECT_EQ (0, dspAllocs.Allocations());
}
