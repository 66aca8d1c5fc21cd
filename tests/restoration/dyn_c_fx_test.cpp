// The dynamics effect on its own: the expander's static gain through the
// cells, look-ahead latency, switching without swells or stale audio, the
// listen switch, the key filter and hook, meters, reset, block splits and
// allocation-free processing.

#include "dyn_test_util.h"
#include "tone_measure.h"

#include "dsp/GainRamp.h"
#include "restoration/DynCFx.h"
#include "restoration/GateDetector.h"
#include "restoration/GateGainComputer.h"

#include <gtest/gtest.h>

#include <memory>

using namespace dyntest;

namespace
{
constexpr double kFs = 48000.0;

// Steady gain in dB of a 1 kHz sine at the given peak level.
double SteadyGainDb (DynCFx& fx, double levelDb)
{
    const Signal in = { Sine (std::pow (10.0, levelDb / 20.0), 1000.0, fx.GetSampleRate(), 9600) };
    const Signal out = RunFx (fx, in, 512);
    return GainDb (in[0], out[0], 4800, 9600);
}
} // namespace

TEST (DynCFx, NewEffectIsOnWithItsDefaults)
{
    struct Case
    {
        float fs;
        int64_t window;
        int64_t interp;
        int64_t maxLook;
    };
    for (const Case& c : { Case { 48000.0f, 72, 192, 240 }, Case { 44100.0f, 66, 176, 220 },
                           Case { 96000.0f, 144, 384, 480 } })
    {
        DynCFx fx (c.fs, 2);
        EXPECT_TRUE (fx.IsReady());
        EXPECT_TRUE (DynCFxIsOn (&fx));
        EXPECT_FALSE (fx.IsListening());
        EXPECT_EQ (fx.GetNumIn(), 2);
        EXPECT_EQ (fx.GetNumOut(), 2);
        EXPECT_EQ (fx.GetBlockSize(), 1024);
        EXPECT_TRUE (fx.UsesFixedBlocks());
        EXPECT_EQ (fx.GetInterpLength(), c.interp);
        EXPECT_EQ (fx.GetDetectorWindow(), c.window);
        EXPECT_EQ (fx.GetGainComputer()->period, c.window);
        EXPECT_EQ (fx.GetMaxLookAheadSamples(), c.maxLook);
        EXPECT_EQ (fx.GetNumParams(), 14);
        EXPECT_EQ (fx.GetParam (0), &fx.enableCell);
        EXPECT_EQ (fx.GetParam (13), &fx.keyFilterWidthCell);
        // The cells reached the gain computer: peak mode, ratio as 1/2.5.
        EXPECT_EQ (fx.GetDetector()->energyMode, 0);
        EXPECT_FLOAT_EQ (fx.GetGainComputer()->ratio, 0.4f);
        EXPECT_FLOAT_EQ (fx.GetGainComputer()->threshold, -30.0f);
        EXPECT_FLOAT_EQ (fx.GetGainComputer()->attackMs, 2.0f);
        EXPECT_FLOAT_EQ (fx.GetGainComputer()->releaseMs, 5.0f);
    }
}

TEST (DynCFx, StaticGainOfTheExpanderThroughItsCells)
{
    struct Case
    {
        float knee;
        double level;   // dB peak
        double gain;    // dB
    };
    const Case cases[] = {
        { 6.0f, -20.0, 0.0 },   { 6.0f, -28.0, -0.275 }, { 6.0f, -32.0, -3.017 }, { 6.0f, -40.0, -15.0 },
        { 6.0f, -60.0, -45.0 }, { 0.0f, -30.0, 0.0 },    { 0.0f, -32.0, -3.0 },   { 12.0f, -30.0, -2.27 },
        { 12.0f, -26.0, -0.55 },
    };
    for (const Case& c : cases)
    {
        DynCFx fx ((float) kFs, 1);
        FxParamPost (&fx.kneeCell, c.knee);
        EXPECT_NEAR (SteadyGainDb (fx, c.level), c.gain, 0.01) << c.knee << " " << c.level;
    }

    // Threshold, ratio and makeup move the curve: -50 dB at threshold -40 and
    // ratio 4 loses 30 dB; makeup lifts everything.
    DynCFx moved ((float) kFs, 1);
    FxParamPost (&moved.thresholdCell, -40.0f);
    FxParamPost (&moved.ratioCell, 4.0f);
    FxParamPost (&moved.makeupCell, 3.0f);
    EXPECT_NEAR (SteadyGainDb (moved, -50.0), -27.0, 0.01);
    EXPECT_NEAR (SteadyGainDb (moved, -20.0), 3.0, 0.01);

    // Ratio 1: no gain change at any level.
    DynCFx flat ((float) kFs, 1);
    FxParamPost (&flat.ratioCell, 1.0f);
    for (double level : { -70.0, -30.0, -3.0 })
        EXPECT_NEAR (SteadyGainDb (flat, level), 0.0, 1e-4) << level;
}

TEST (DynCFx, MakeupIsClampedToTheCellsRange)
{
    // As the container narrows it: a posted 20 dB is taken as 12 dB.
    DynCFx fx ((float) kFs, 1);
    fx.makeupCell.min = -12.0f;
    fx.makeupCell.max = 12.0f;
    FxParamPost (&fx.makeupCell, 20.0f);
    EXPECT_NEAR (SteadyGainDb (fx, -10.0), 12.0, 0.01);
    EXPECT_EQ (fx.makeupCell.value, 12.0f);
}

TEST (DynCFx, LookAheadLatencyMeasuredWithAnImpulse)
{
    struct Case
    {
        float fs;
        float ms;
        int64_t samples;
    };
    const Case cases[] = { { 48000.0f, 0.0f, 0 },  { 48000.0f, 1.0f, 48 },  { 48000.0f, 2.0f, 96 },
                           { 48000.0f, 5.0f, 240 }, { 44100.0f, 1.0f, 44 }, { 44100.0f, 5.0f, 220 },
                           { 48000.0f, 9.0f, 240 } };
    for (const Case& c : cases)
    {
        // Ratio 1 makes the gain path a pure delay.
        DynCFx fx (c.fs, 1);
        FxParamPost (&fx.ratioCell, 1.0f);
        FxParamPost (&fx.lookAheadCell, c.ms);
        Channel x (2000, 0.0f);
        x[300] = 1.0f;
        const Signal out = RunFx (fx, { x }, 256);
        EXPECT_EQ (FirstAbove (out[0], 0, 1e-6), 300 + c.samples) << c.fs << " " << c.ms;
        EXPECT_NEAR (out[0][(size_t) (300 + c.samples)], 1.0f, 1e-6f);
        EXPECT_EQ (fx.GetLookAheadSamples(), c.samples);
    }

    // Changed while running, the delay fades over the 4 ms switch length
    // and then holds the new latency.
    DynCFx fx ((float) kFs, 1);
    FxParamPost (&fx.ratioCell, 1.0f);
    Channel x (6000, 0.0f);
    x[4000] = 1.0f;
    const Signal out = RunFx (fx, { x }, 256, false, { { 1024, &fx.lookAheadCell, 2.0f } });
    EXPECT_EQ (FirstAbove (out[0], 0, 1e-6), 4096);
}

TEST (DynCFx, LookAheadOpensTheGateBeforeAnOnset)
{
    // Silence, then a 0 dB burst: without look-ahead the gate is still
    // opening when the onset passes; 5 ms ahead it is open already.
    auto onsetGainDb = [] (float lookMs) {
        DynCFx fx ((float) kFs, 1);
        FxParamPost (&fx.lookAheadCell, lookMs);
        const Channel x = Concat ({ Channel (4800, 0.0f), Sine (1.0, 1000.0, kFs, 4800) });
        const Signal out = RunFx (fx, { x }, 512);
        const int64_t shift = (int64_t) (kFs * lookMs / 1000.0);
        Channel delayed (x.size(), 0.0f);
        for (size_t i = (size_t) shift; i < x.size(); ++i)
            delayed[i] = x[i - (size_t) shift];
        return GainDb (delayed, out[0], 4800 + shift, 4800 + shift + 48);
    };
    const double plain = onsetGainDb (0.0f);
    const double ahead = onsetGainDb (5.0f);
    EXPECT_LT (plain, -2.0);
    EXPECT_GT (ahead, -0.1);
}

TEST (DynCFx, SwitchingCrossFadesWithoutSwell)
{
    // Ratio 1 and no look-ahead: the gain path and the key both equal the
    // input, so every switch must leave the signal untouched, in place or not.
    for (bool inPlace : { false, true })
    {
        DynCFx fx ((float) kFs, 1);
        FxParamPost (&fx.ratioCell, 1.0f);
        const Channel x = Sine (0.8, 440.0, kFs, 8000);
        const Signal out = RunFx (fx, { x }, 256, inPlace,
                                  { { 1024, &fx.enableCell, 0.0f }, { 4096, &fx.enableCell, 1.0f },
                                    { 5120, &fx.listenCell, 1.0f }, { 6144, &fx.listenCell, 0.0f } });
        EXPECT_LT (MaxAbsDiff (out[0], x, 0, 8000), 1e-5) << inPlace;
        EXPECT_TRUE (DynCFxIsOn (&fx));
    }
}

TEST (DynCFx, OnFlagFollowsTheEndOfTheSwitch)
{
    DynCFx fx ((float) kFs, 1);
    const Signal in = { Sine (0.5, 440.0, kFs, 4096) };
    RunFx (fx, in, 256);
    FxParamPost (&fx.enableCell, 0.0f);
    const float* x[1] = { in[0].data() };
    Channel y (4096);
    float* out[1] = { y.data() };
    fx.DoProcess (x, out, 191);
    EXPECT_TRUE (DynCFxIsOn (&fx));
    fx.DoProcess (x, out, 1);
    EXPECT_TRUE (DynCFxIsOn (&fx));   // the end command runs before the next sample
    fx.DoProcess (x, out, 1);
    EXPECT_FALSE (DynCFxIsOn (&fx));
}

TEST (DynCFx, OffPathIsTheUndelayedInputAndSwitchOnMeetsTheCurrentSignal)
{
    // Off, the output is the input itself, whatever the look-ahead. Switched
    // on again, the look-ahead line holds the recent input, not what it held
    // when the effect was switched off: a constant stays constant.
    DynCFx fx ((float) kFs, 1);
    FxParamPost (&fx.ratioCell, 1.0f);
    FxParamPost (&fx.lookAheadCell, 5.0f);
    const Channel x = Concat ({ Sine (0.9, 300.0, kFs, 4096), Channel (8192, 0.5f) });
    const Signal out = RunFx (fx, { x }, 256, false,
                            { { 2048, &fx.enableCell, 0.0f }, { 8192, &fx.enableCell, 1.0f } });
    EXPECT_EQ (MaxAbsDiff (out[0], x, 2048 + 192, 8192), 0.0);
    EXPECT_LT (MaxAbsDiff (out[0], x, 4096 + 240, (int64_t) x.size()), 1e-5);
}

TEST (DynCFx, ListenSendsTheKeyToTheOutput)
{
    // Key through the inverted band-pass at 1 kHz: a 1 kHz tone comes out
    // inverted, a 100 Hz tone strongly reduced.
    for (double freq : { 1000.0, 100.0 })
    {
        DynCFx fx ((float) kFs, 1);
        FxParamPost (&fx.keySourceCell, 1.0f);
        FxParamPost (&fx.listenCell, 1.0f);
        const Channel x = Sine (0.5, freq, kFs, 9600);
        const Signal out = RunFx (fx, { x }, 480);
        EXPECT_TRUE (fx.IsListening());
        if (freq == 1000.0)
        {
            Channel inverted (x.size());
            for (size_t i = 0; i < x.size(); ++i)
                inverted[i] = -x[i];
            EXPECT_LT (MaxAbsDiff (out[0], inverted, 4800, 9600), 0.01);
        }
        else
            EXPECT_LT (GainDb (x, out[0], 4800, 9600), -15.0);
    }

    // Source 0: the key is the input itself.
    DynCFx plain ((float) kFs, 1);
    FxParamPost (&plain.listenCell, 1.0f);
    FxParamPost (&plain.lookAheadCell, 2.0f);
    const Channel x = Noise (0.3, 4096, 4u);
    const Signal out = RunFx (plain, { x }, 333);
    EXPECT_EQ (MaxAbsDiff (out[0], x, 1024, 4096), 0.0);
}

TEST (DynCFx, KeyFilterDecidesWhatOpensTheGate)
{
    // A 100 Hz tone at -20 dB opens the gate on its own level; through the
    // 1 kHz key filter it reads far lower and is gated down.
    const Channel x = Sine (0.1, 100.0, kFs, 19200);
    DynCFx direct ((float) kFs, 1);
    DynCFx filtered ((float) kFs, 1);
    FxParamPost (&filtered.keySourceCell, 1.0f);
    const Signal a = RunFx (direct, { x }, 512);
    const Signal b = RunFx (filtered, { x }, 512);
    EXPECT_NEAR (GainDb (x, a[0], 9600, 19200), 0.0, 0.01);
    EXPECT_LT (GainDb (x, b[0], 9600, 19200), -6.0);

    // Moving the key filter to 100 Hz opens it again.
    FxParamPost (&filtered.keyFilterFreqCell, 100.0f);
    const Signal c = RunFx (filtered, { x }, 512);
    EXPECT_NEAR (GainDb (x, c[0], 9600, 19200), 0.0, 0.05);
}

TEST (DynCFx, KeyHookSeesTheKeyBeforeOrAfterTheFilter)
{
    struct Seen
    {
        Channel samples;
        int channels = 0;
    };
    auto hook = [] (void* user, const float* const* key, int64_t count, int channels) {
        Seen* seen = static_cast<Seen*> (user);
        seen->channels = channels;
        seen->samples.insert (seen->samples.end(), key[0], key[0] + count);
    };
    const Channel x = Sine (0.5, 1000.0, kFs, 3000);
    for (bool before : { true, false })
    {
        DynCFx fx ((float) kFs, 1);
        Seen seen;
        fx.SetKeyHook (hook, &seen, before);
        FxParamPost (&fx.keySourceCell, 1.0f);
        RunFx (fx, { x }, 700);
        ASSERT_EQ (seen.samples.size(), x.size());
        EXPECT_EQ (seen.channels, 1);
        if (before)
            EXPECT_EQ (seen.samples, x);
        else
            EXPECT_NEAR (seen.samples[2000], -x[2000], 0.02);   // the inverted band-pass at its centre
    }
}

TEST (DynCFx, MetersReadAndReset)
{
    DynCFx fx ((float) kFs, 2);
    const Signal in = { Sine (0.1, 1000.0, kFs, 9600), Sine (0.01, 1000.0, kFs, 9600) };
    RunFx (fx, in, 512);
    float lo = 99.0f;
    float hi = 99.0f;
    ASSERT_TRUE (DynCFxGetDetectorLevels (&fx, &lo, &hi));
    EXPECT_NEAR (hi, -20.0f, 0.01f);
    EXPECT_NEAR (lo, -20.0f, 0.01f);
    ASSERT_TRUE (DynCFxGetGainLevels (&fx, &lo, &hi));
    EXPECT_NEAR (hi, 0.0f, 0.01f);
    EXPECT_LE (lo, 0.0f);

    // Nothing processed since: false, and the values are left alone.
    lo = 99.0f;
    hi = 99.0f;
    EXPECT_FALSE (DynCFxGetDetectorLevels (&fx, &lo, &hi));
    EXPECT_FALSE (DynCFxGetGainLevels (&fx, &lo, &hi));
    EXPECT_EQ (lo, 99.0f);
    EXPECT_EQ (hi, 99.0f);
}

TEST (DynCFx, ResetStartsTheGainPathAfresh)
{
    // After Reset the effect answers a signal as a new one does.
    const Channel x = Concat ({ Noise (0.01, 3000, 1u), Sine (0.5, 700.0, kFs, 3000), Noise (0.001, 3000, 2u) });
    DynCFx used ((float) kFs, 1);
    DynCFx fresh ((float) kFs, 1);
    FxParamPost (&used.lookAheadCell, 2.0f);
    FxParamPost (&fresh.lookAheadCell, 2.0f);
    RunFx (used, { Noise (0.5, 5000, 7u) }, 512);
    used.Reset();
    EXPECT_EQ (GateGainComputerCountdown (used.GetGainComputer()), 72);
    EXPECT_FALSE (used.IsSegmentRunning());
    const Signal a = RunFx (used, { x }, 512);
    const Signal b = RunFx (fresh, { x }, 512);
    EXPECT_EQ (a[0], b[0]);
}

TEST (DynCFx, HostBlockSplitsOnTheUpdateGridGiveIdenticalOutput)
{
    // The gain is updated every 72 samples; host blocks made of whole update
    // periods (and at most one internal block) cut nothing in between.
    const Channel x = Concat ({ Noise (0.001, 5000, 11u), Sine (0.7, 500.0, kFs, 5000), Noise (0.003, 5000, 12u) });
    DynCFx whole ((float) kFs, 1);
    DynCFx split ((float) kFs, 1);
    const Signal a = RunFx (whole, { x }, 1008);
    const Signal b = RunFx (split, { x }, std::vector<int> { 72, 144, 720, 216, 1008, 72 });
    EXPECT_EQ (a[0], b[0]);
}

TEST (DynCFx, HostBlockSplitsDoNotMatterWhileTheGainIsSteady)
{
    // Fully open on a loud tone: any split, including cuts inside update
    // periods and at internal block ends, gives the same samples.
    const Channel x = Sine (0.5, 1000.0, kFs, 12000);
    DynCFx whole ((float) kFs, 1);
    DynCFx split ((float) kFs, 1);
    FxParamPost (&whole.lookAheadCell, 1.0f);
    FxParamPost (&split.lookAheadCell, 1.0f);
    const Signal a = RunFx (whole, { x }, 4096);
    const Signal b = RunFx (split, { x }, std::vector<int> { 1, 37, 500, 1023, 2048, 13 });
    EXPECT_EQ (MaxAbsDiff (a[0], b[0], 2000, 12000), 0.0);
}

TEST (DynCFx, NothingIsAllocatedWhileProcessing)
{
    DynCFx fx ((float) kFs, 2);
    const Signal in = { Noise (0.5, 8192, 1u), Noise (0.05, 8192, 2u) };
    RunFx (fx, in, 512);
    Channel left (8192);
    Channel right (8192);
    const std::vector<Post> posts = { { 100, &fx.kneeCell, 12.0f },        { 200, &fx.thresholdCell, -40.0f },
                                      { 300, &fx.ratioCell, 10.0f },       { 400, &fx.attackCell, 10.0f },
                                      { 500, &fx.releaseCell, 100.0f },    { 600, &fx.lookAheadCell, 3.0f },
                                      { 1200, &fx.keySourceCell, 2.0f },   { 1300, &fx.keyFilterFreqCell, 300.0f },
                                      { 1400, &fx.keyFilterTypeCell, 3.0f }, { 2000, &fx.listenCell, 1.0f },
                                      { 3000, &fx.enableCell, 0.0f },      { 4000, &fx.listenCell, 0.0f },
                                      { 5000, &fx.enableCell, 1.0f },      { 6000, &fx.detectorModeCell, 0.0f } };
    size_t next = 0;
    tone::AllocationWatch watch;
    for (int64_t pos = 0; pos < 8192; pos += 100)
    {
        while (next < posts.size() && posts[next].at <= pos)
        {
            FxParamPost (posts[next].cell, posts[next].value);
            ++next;
        }
        const int64_t count = std::min ((int64_t) 100, 8192 - pos);
        const float* x[2] = { in[0].data() + pos, in[1].data() + pos };
        float* y[2] = { left.data() + pos, right.data() + pos };
        fx.DoProcess (x, y, count);
    }
    EXPECT_EQ (watch.Count(), 0);
    EXPECT_EQ (next, posts.size());
}
