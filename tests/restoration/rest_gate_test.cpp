// The chain's gate stage: off by default with its off events, switching on
// and off while running, the gate monitor as what the gate removes, the gain
// curve with the chain's knee steps, attack and release times and look-ahead
// latency in samples, events while on, reset, block splits, allocation-free
// processing and meter reads from another thread.

#include "dyn_test_util.h"
#include "tone_measure.h"

#include "dsp/MeterEvent.h"
#include "restoration/GateDetector.h"
#include "restoration/GateGainComputer.h"
#include "restoration/RestGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace dyntest;

namespace
{
constexpr double kFs = 48000.0;
constexpr int kP = 72;
constexpr float kFill = -7.0f;

struct QueueDeleter
{
    void operator() (MeterQueueSet* set) const { MeterQueueSetDelete (set); }
};
typedef std::unique_ptr<MeterQueueSet, QueueDeleter> QueuePtr;

// A gate with its queue set, as the chain builds them.
struct Gate
{
    explicit Gate (double fs = kFs, int channels = 1)
        : gate ((float) fs, channels),
          queues (MeterQueueSetCreate ((float) fs, 1, 5333))
    {
        RestGateSetQueue (&gate, queues.get());
    }

    std::vector<MeterEvent> Events()
    {
        std::vector<MeterEvent> events (6000);
        int count = (int) events.size();
        MeterQueueRead (queues.get(), 0, events.data(), &count);
        events.resize ((size_t) count);
        return events;
    }

    RestGate gate;
    QueuePtr queues;
};

// The gate switched on before its first block, so at once, with a
// look-ahead (ms) that is then in place from the start.
void SwitchOnNow (RestGate& gate, float lookMs = 0.0f)
{
    FxParamPost (&gate.enableCell, 1.0f);
    FxParamPost (&gate.lookAheadCell, lookMs);
    gate.DoProcess (nullptr, nullptr, 0);
}

// A square wave of the given amplitude and a period of 24 samples.
Channel Square (double amp, int64_t length)
{
    Channel x ((size_t) length);
    for (int64_t i = 0; i < length; ++i)
        x[(size_t) i] = (float) ((i / 12) % 2 == 0 ? amp : -amp);
    return x;
}

Channel Delayed (const Channel& x, int64_t d)
{
    Channel y (x.size(), 0.0f);
    for (size_t i = (size_t) d; i < x.size(); ++i)
        y[i] = x[i - (size_t) d];
    return y;
}

// Steady gain in dB of a 1 kHz sine at the given peak level.
double SteadyGainDb (RestGate& gate, double levelDb)
{
    const Signal in = { Sine (std::pow (10.0, levelDb / 20.0), 1000.0, gate.GetSampleRate(), 9600) };
    const Signal out = RunFx (gate, in, 512);
    return GainDb (in[0], out[0], 4800, 9600);
}

// Samples from the start of a gain movement until `share` of it is covered,
// for a smoothing coefficient per update and linear ramps over each period.
double ModelCrossing (double coef, int period, double share)
{
    double before = 0.0;
    for (int m = 1;; ++m)
    {
        const double after = 1.0 - std::pow (coef, (double) m);
        if (after >= share)
            return period * ((m - 1) + (share - before) / (after - before));
        before = after;
    }
}

// The first sample at or after `from` where gain y/x has covered `share` of
// the way from `start` to `end`.
int64_t CrossingOf (const Channel& x, const Channel& y, int64_t from, double start, double end, double share)
{
    const double level = start + share * (end - start);
    for (int64_t i = from; i < (int64_t) x.size(); ++i)
    {
        const double g = (double) y[(size_t) i] / (double) x[(size_t) i];
        if (end > start ? g >= level : g <= level)
            return i;
    }
    return -1;
}
} // namespace

TEST (RestGate, NewGatePassesItsInputAndPostsOffEvents)
{
    for (int n : { 1, 2 })
    {
        Gate g (kFs, n);
        EXPECT_EQ (g.gate.GetNumIn(), n);
        EXPECT_EQ (g.gate.GetNumOut(), 2 * n);
        EXPECT_FALSE (DynCFxIsOn (&g.gate));
        EXPECT_EQ (g.gate.enableCell.value, 0.0f);
        EXPECT_EQ (g.gate.enableCell.def, 1.0f);

        Signal in;
        for (int c = 0; c < n; ++c)
            in.push_back (Noise (0.5, 6000, 3u + (unsigned) c));
        // Host blocks of 1500 are cut into internal blocks of 1024 and 476.
        const Signal out = RunFx (g.gate, in, 1500, false, {}, kFill);
        for (int c = 0; c < n; ++c)
        {
            EXPECT_EQ (out[(size_t) c], in[(size_t) c]);
            EXPECT_EQ (out[(size_t) (n + c)], Channel (6000, kFill));   // the monitor is not written
        }

        const std::vector<MeterEvent> events = g.Events();
        ASSERT_EQ (events.size(), 16u);
        const int64_t starts[] = { 0, 1024, 1500, 2524, 3000, 4024, 4500, 5524 };
        for (size_t k = 0; k < 8; ++k)
        {
            EXPECT_EQ (events[2 * k].kind, 1);
            EXPECT_EQ (events[2 * k].value, -160.0f);
            EXPECT_EQ (events[2 * k + 1].kind, 5);
            EXPECT_EQ (events[2 * k + 1].value, 0.0f);
            EXPECT_FLOAT_EQ (events[2 * k].seconds, (float) starts[k] / 48000.0f);
        }
        EXPECT_EQ (g.queues->clock, 6000);
    }
}

TEST (RestGate, SwitchingOnWhileRunningFadesInWithoutSwell)
{
    // A tone well above the threshold: the open gate passes it unchanged, so
    // the switch-on must too, whether the chain runs it in place or not.
    for (bool inPlace : { false, true })
    {
        Gate g;
        const Channel x = Sine (0.5, 440.0, kFs, 8192);
        const Signal out = RunFx (g.gate, { x }, 256, inPlace, { { 2048, &g.gate.enableCell, 1.0f } }, kFill);
        EXPECT_LT (MaxAbsDiff (out[0], x, 0, 8192), 1e-5) << inPlace;
        EXPECT_TRUE (DynCFxIsOn (&g.gate));
        // The monitor is written from the switch-on and carries nothing here.
        EXPECT_EQ (out[1][2047], kFill);
        EXPECT_LT (MaxAbsDiff (out[1], Channel (8192, 0.0f), 2048, 8192), 1e-5);
    }
}

TEST (RestGate, OnFlagTurnsTrueWhenTheSwitchHasEnded)
{
    for (double fs : { 48000.0, 44100.0 })
    {
        Gate g (fs);
        const int64_t length = fs == 48000.0 ? 192 : 176;
        Channel x (4096, 0.1f);
        Channel y (4096);
        Channel m (4096);
        const float* in[1] = { x.data() };
        float* out[2] = { y.data(), m.data() };
        g.gate.DoProcess (in, out, 512);
        FxParamPost (&g.gate.enableCell, 1.0f);
        g.gate.DoProcess (in, out, length);
        EXPECT_FALSE (DynCFxIsOn (&g.gate)) << fs;
        g.gate.DoProcess (in, out, 1);
        EXPECT_TRUE (DynCFxIsOn (&g.gate)) << fs;
    }
}

TEST (RestGate, MonitorCarriesWhatTheGateRemoves)
{
    // Loud tone, quiet noise, loud again: the gated signal and the monitor
    // add up to the input delayed by the look-ahead.
    for (float lookMs : { 0.0f, 2.0f, 5.0f })
    {
        Gate g;
        SwitchOnNow (g.gate, lookMs);
        const Channel x = Concat ({ Sine (0.5, 700.0, kFs, 6000), Noise (0.002, 6000, 8u), Sine (0.3, 300.0, kFs, 6000) });
        const Signal out = RunFx (g.gate, { x }, 300);
        const int64_t d = (int64_t) (kFs * lookMs / 1000.0);
        const Channel delayed = Delayed (x, d);
        Channel sum (x.size());
        for (size_t i = 0; i < x.size(); ++i)
            sum[i] = out[0][i] + out[1][i];
        EXPECT_LT (MaxAbsDiff (sum, delayed, 0, (int64_t) x.size()), 1e-6) << lookMs;

        // The noise reads about -54 dB and keeps about -36 dB of itself; the
        // monitor carries the rest.
        EXPECT_NEAR (GainDb (delayed, out[0], 7000 + d, 11500 + d), -36.0, 3.0) << lookMs;
        EXPECT_NEAR (GainDb (delayed, out[1], 7000 + d, 11500 + d), -0.14, 0.1) << lookMs;
        // In the loud parts nothing.
        EXPECT_LT (Rms (out[1], 1000 + d, 5500 + d), 1e-6);
        EXPECT_NEAR (GainDb (delayed, out[0], 13000 + d, 17500 + d), 0.0, 1e-3);
    }
}

TEST (RestGate, GainCurveWithTheChainsKneeSteps)
{
    // "Gate knee" posts 12 dB (Soft), 6 dB (Medium) or 0 dB (Hard).
    struct Case
    {
        float knee;
        double level;
        double gain;
    };
    const Case cases[] = { { 12.0f, -32.0, -3.797 }, { 6.0f, -32.0, -3.017 }, { 0.0f, -32.0, -3.0 },
                           { 12.0f, -30.0, -2.27 },  { 6.0f, -30.0, -1.135 }, { 0.0f, -30.0, 0.0 },
                           { 6.0f, -50.0, -30.0 },   { 6.0f, -10.0, 0.0 } };
    for (const Case& c : cases)
    {
        Gate g;
        SwitchOnNow (g.gate);
        FxParamPost (&g.gate.kneeCell, c.knee);
        EXPECT_NEAR (SteadyGainDb (g.gate, c.level), c.gain, 0.01) << c.knee << " " << c.level;
    }
}

TEST (RestGate, AttackAndReleaseTimesInSamples)
{
    // A square wave stepping between -60 dB and -20 dB, in host blocks of
    // whole update periods. Opening starts with the period that holds the
    // step; closing starts once the loud half-waves have left the detector's
    // read window. From there 85 % of the gain step is covered in the set
    // time, to within the linear ramps of the periods.
    struct Case
    {
        double fs;
        int period;
        float attackMs;
        float releaseMs;
    };
    for (const Case& c : { Case { 48000.0, 72, 20.0f, 50.0f }, Case { 44100.0, 66, 20.0f, 50.0f },
                           Case { 48000.0, 72, 2.0f, 5.0f }, Case { 48000.0, 72, 10.0f, 200.0f } })
    {
        Gate g (c.fs);
        SwitchOnNow (g.gate);
        FxParamPost (&g.gate.attackCell, c.attackMs);
        FxParamPost (&g.gate.releaseCell, c.releaseMs);
        const int64_t up = 1000 * c.period;
        const int64_t down = 1400 * c.period;
        const Channel x = Concat ({ Square (0.001, up), Square (0.1, down - up), Square (0.001, 400 * c.period) });
        const Signal out = RunFx (g.gate, { x }, 10 * c.period);
        const double closed = std::pow (10.0, -45.0 / 20.0);
        EXPECT_NEAR (out[0][(size_t) up - 1] / x[(size_t) up - 1], closed, 1e-6) << c.fs << " " << c.attackMs;
        EXPECT_NEAR (out[0][(size_t) down - 1] / x[(size_t) down - 1], 1.0, 1e-6) << c.fs << " " << c.attackMs;

        const double attack = c.fs * c.attackMs / 1000.0;
        const double release = c.fs * c.releaseMs / 1000.0;
        const double attackCoef = std::pow (0.15, c.period * 1000.0 / (c.attackMs * c.fs));
        const double releaseCoef = std::pow (0.15, c.period * 1000.0 / (c.releaseMs * c.fs));

        const double opened = (double) (CrossingOf (x, out[0], up, closed, 1.0, 0.85) - up);
        EXPECT_NEAR (opened, ModelCrossing (attackCoef, c.period, 0.85), 1.0) << c.fs << " " << c.attackMs;
        EXPECT_NEAR (opened, attack, c.period / 2.0) << c.fs << " " << c.attackMs;

        const int64_t closing = CrossingOf (x, out[0], down, 1.0, closed, 1e-4) - 1;
        EXPECT_EQ ((closing - down) % c.period, 0);
        EXPECT_GE (closing - down, 4 * c.period) << c.fs;
        EXPECT_LE (closing - down, 5 * c.period) << c.fs;
        const double closedAt = (double) (CrossingOf (x, out[0], down, 1.0, closed, 0.85) - closing);
        EXPECT_NEAR (closedAt, ModelCrossing (releaseCoef, c.period, 0.85), 1.0) << c.fs << " " << c.releaseMs;
        EXPECT_NEAR (closedAt, release, c.period / 2.0) << c.fs << " " << c.releaseMs;
    }
}

TEST (RestGate, LookAheadLatencyMeasuredWithAnImpulse)
{
    // The chain's "Gate look" 0..3 posts 0, 1, 2 and 5 ms.
    struct Case
    {
        double fs;
        float ms;
        int64_t samples;
    };
    const Case cases[] = { { 48000.0, 0.0f, 0 },  { 48000.0, 1.0f, 48 }, { 48000.0, 2.0f, 96 },
                           { 48000.0, 5.0f, 240 }, { 44100.0, 1.0f, 44 }, { 44100.0, 2.0f, 88 },
                           { 44100.0, 5.0f, 220 } };
    for (const Case& c : cases)
    {
        Gate g (c.fs);
        SwitchOnNow (g.gate, c.ms);
        FxParamPost (&g.gate.ratioCell, 1.0f);   // the gate passes everything
        Channel x (3000, 0.0f);
        x[1000] = 1.0f;
        const Signal out = RunFx (g.gate, { x }, 256);
        EXPECT_EQ (FirstAbove (out[0], 0, 1e-6), 1000 + c.samples) << c.fs << " " << c.ms;
        EXPECT_NEAR (out[0][(size_t) (1000 + c.samples)], 1.0f, 1e-6f);
        EXPECT_EQ (FirstAbove (out[1], 0, 1e-6), -1);
    }
}

TEST (RestGate, LookAheadOpensTheGateBeforeAnOnset)
{
    auto onsetGainDb = [] (float lookMs) {
        Gate g;
        SwitchOnNow (g.gate, lookMs);
        const Channel x = Concat ({ Noise (1e-4, 4800, 6u), Sine (0.5, 1000.0, kFs, 2400) });
        const Signal out = RunFx (g.gate, { x }, 512);
        const int64_t d = (int64_t) (kFs * lookMs / 1000.0);
        return GainDb (Delayed (x, d), out[0], 4800 + d, 4800 + d + 48);
    };
    // The first millisecond of the onset: still opening without look-ahead,
    // nearly open 1 ms ahead, open 5 ms ahead.
    const double plain = onsetGainDb (0.0f);
    EXPECT_LT (plain, -2.0);
    EXPECT_GT (onsetGainDb (1.0f), plain + 1.0);
    EXPECT_GT (onsetGainDb (5.0f), -0.2);
}

TEST (RestGate, EventsWhileOnEveryFourUpdates)
{
    // On from the start: one pair per 288 samples, whatever the host blocks;
    // the level of the key and the gain it gets.
    Gate g;
    SwitchOnNow (g.gate);
    const Channel x = Concat ({ Sine (0.1, 1000.0, kFs, 2880), Sine (0.001, 1000.0, kFs, 2880) });
    RunFx (g.gate, { x }, 250);
    const std::vector<MeterEvent> events = g.Events();
    ASSERT_EQ (events.size(), 2u * 20u);
    for (size_t k = 0; k < 20; ++k)
    {
        EXPECT_EQ (events[2 * k].kind, 1);
        EXPECT_EQ (events[2 * k + 1].kind, 5);
        EXPECT_FLOAT_EQ (events[2 * k].seconds, (float) k * 288.0f / 48000.0f);
    }
    EXPECT_NEAR (events[2].value, -20.0f, 0.01f);
    EXPECT_NEAR (events[3].value, 0.0f, 0.01f);
    EXPECT_NEAR (events[38].value, -60.0f, 0.01f);
    EXPECT_NEAR (events[39].value, -45.0f, 0.05f);
    EXPECT_EQ (g.queues->clock, 20 * 288);
}

TEST (RestGate, SwitchingOffReturnsToTheUndelayedInput)
{
    Gate g;
    SwitchOnNow (g.gate, 5.0f);
    const Channel x = Noise (0.3, 12000, 21u);
    const Signal out = RunFx (g.gate, { x }, 256, false, { { 4096, &g.gate.enableCell, 0.0f } }, kFill);
    EXPECT_FALSE (DynCFxIsOn (&g.gate));
    EXPECT_EQ (MaxAbsDiff (out[0], x, 4096 + 192, 12000), 0.0);
    // The monitor stops being written at the end of the switch.
    EXPECT_EQ (out[1][4096 + 191 + 1], kFill);
    EXPECT_NE (out[1][4096 + 191], kFill);

    // Off events again, one pair per block.
    const std::vector<MeterEvent> events = g.Events();
    ASSERT_GE (events.size(), 2u);
    EXPECT_EQ (events[events.size() - 2].value, -160.0f);
    EXPECT_EQ (events.back().value, 0.0f);
}

TEST (RestGate, SwitchingOnAgainStartsFromTheCurrentSignal)
{
    // Off for a while with look-ahead, then on: the gated path picks up the
    // recent input (a constant stays constant) and the gain starts from rest.
    Gate g;
    SwitchOnNow (g.gate, 5.0f);
    const Channel x = Concat ({ Sine (0.9, 300.0, kFs, 4096), Channel (12288, 0.5f) });
    const Signal out = RunFx (g.gate, { x }, 256, false,
                              { { 2048, &g.gate.enableCell, 0.0f }, { 8192, &g.gate.enableCell, 1.0f } });
    EXPECT_TRUE (DynCFxIsOn (&g.gate));
    EXPECT_LT (MaxAbsDiff (out[0], x, 4096 + 240, (int64_t) x.size()), 1e-5);
}

TEST (RestGate, ResetEndsTheSwitchAndRestartsTheGain)
{
    Gate g;
    const Channel x = Noise (0.2, 4096, 2u);
    Channel y (4096);
    Channel m (4096);
    const float* in[1] = { x.data() };
    float* out[2] = { y.data(), m.data() };
    g.gate.DoProcess (in, out, 512);
    FxParamPost (&g.gate.enableCell, 1.0f);
    g.gate.DoProcess (in, out, 100);
    EXPECT_TRUE (g.gate.IsSegmentRunning());
    g.gate.Reset();
    EXPECT_FALSE (g.gate.IsSegmentRunning());
    EXPECT_EQ (g.gate.GetNumQueued(), 0);
    EXPECT_TRUE (DynCFxIsOn (&g.gate));
    EXPECT_FALSE (g.gate.IsActive());
    EXPECT_EQ (GateGainComputerCountdown (g.gate.GetGainComputer()), kP);
    EXPECT_EQ (g.gate.GetGainComputer()->smoothedGain, 1.0f);

    // The next block has no segment: it starts gating at once.
    Gate fresh;
    SwitchOnNow (fresh.gate);
    const Signal a = RunFx (g.gate, { x }, 512);
    const Signal b = RunFx (fresh.gate, { x }, 512);
    EXPECT_EQ (a[0], b[0]);
    EXPECT_EQ (a[1], b[1]);
}

TEST (RestGate, HostBlockSplits)
{
    const Channel x = Concat ({ Noise (0.001, 5000, 31u), Sine (0.7, 500.0, kFs, 5000), Square (0.002, 5000) });

    // Blocks of whole update periods, each at most one internal block: the
    // same samples during every gain movement.
    {
        Gate whole;
        Gate split;
        SwitchOnNow (whole.gate);
        SwitchOnNow (split.gate);
        const Signal a = RunFx (whole.gate, { x }, 1008);
        const Signal b = RunFx (split.gate, { x }, std::vector<int> { 72, 144, 720, 216, 1008, 72 });
        EXPECT_EQ (a[0], b[0]);
        EXPECT_EQ (a[1], b[1]);
    }

    // Any split: the gain reaches the same values at every update point, so
    // wherever it is settled the samples are the same; a cut inside a period
    // only delays that period's ramp.
    {
        Gate whole;
        Gate split;
        SwitchOnNow (whole.gate);
        SwitchOnNow (split.gate);
        const Signal a = RunFx (whole.gate, { x }, 4096);
        const Signal b = RunFx (split.gate, { x }, std::vector<int> { 1, 37, 500, 1023, 2048, 13, 300 });
        EXPECT_EQ (whole.gate.GetGainComputer()->smoothedGain, split.gate.GetGainComputer()->smoothedGain);
        EXPECT_EQ (MaxAbsDiff (a[0], b[0], 7000, 9800), 0.0);    // open on the tone
        EXPECT_EQ (MaxAbsDiff (a[0], b[0], 13000, 15000), 0.0);  // closed on the quiet square
        EXPECT_EQ (MaxAbsDiff (a[1], b[1], 13000, 15000), 0.0);
    }
}

TEST (RestGate, NothingIsAllocatedWhileProcessing)
{
    Gate g (kFs, 2);
    const Signal in = { Noise (0.5, 16384, 1u), Concat ({ Noise (0.001, 8192, 2u), Noise (0.4, 8192, 3u) }) };
    Signal out ((size_t) 4, Channel (16384));
    const std::vector<Post> posts = { { 0, &g.gate.enableCell, 1.0f },     { 1000, &g.gate.kneeCell, 12.0f },
                                      { 2000, &g.gate.lookAheadCell, 5.0f }, { 3000, &g.gate.thresholdCell, -50.0f },
                                      { 4000, &g.gate.ratioCell, 20.0f },   { 5000, &g.gate.makeupCell, 6.0f },
                                      { 6000, &g.gate.attackCell, 50.0f },  { 7000, &g.gate.releaseCell, 500.0f },
                                      { 9000, &g.gate.enableCell, 0.0f },   { 12000, &g.gate.enableCell, 1.0f } };
    size_t next = 0;
    tone::AllocationWatch watch;
    for (int64_t pos = 0; pos < 16384; pos += 256)
    {
        while (next < posts.size() && posts[next].at <= pos)
        {
            FxParamPost (posts[next].cell, posts[next].value);
            ++next;
        }
        const float* x[2] = { in[0].data() + pos, in[1].data() + pos };
        float* y[4] = { out[0].data() + pos, out[1].data() + pos, out[2].data() + pos, out[3].data() + pos };
        g.gate.DoProcess (x, y, 256);
        float lo = 0.0f;
        float hi = 0.0f;
        DynCFxGetDetectorLevels (&g.gate, &lo, &hi);
        DynCFxGetGainLevels (&g.gate, &lo, &hi);
    }
    EXPECT_EQ (watch.Count(), 0);
    EXPECT_EQ (next, posts.size());
}

namespace
{
// DSP allocations counted from 0; the one numbered failAt fails.
int allocationsSeen = 0;
int failAt = -1;

void* failingAlloc (size_t size)
{
    return allocationsSeen++ == failAt ? nullptr : std::malloc (size);
}
} // namespace

TEST (RestGate, CreationShortOfMemoryStillPassesAudio)
{
    // Every allocation of the gate's creation made to fail in turn: the gate
    // is still safe to run and delete, and passes its input through.
    const AllocHooks saved = gAllocHooks;
    gAllocHooks.dspAlloc = failingAlloc;
    allocationsSeen = 0;
    failAt = -1;
    {
        RestGate whole ((float) kFs, 2);
    }
    const int total = allocationsSeen;
    gAllocHooks = saved;
    ASSERT_GT (total, 10);

    const Signal in = { Noise (0.5, 3000, 41u), Noise (0.01, 3000, 42u) };
    for (int k = 0; k < total; ++k)
    {
        gAllocHooks.dspAlloc = failingAlloc;
        allocationsSeen = 0;
        failAt = k;
        RestGate gate ((float) kFs, 2);
        gAllocHooks = saved;

        FxParamPost (&gate.enableCell, 1.0f);
        const Signal out = RunFx (gate, in, 512);
        if (! gate.IsReady())
        {
            EXPECT_EQ (out[0], in[0]) << k;
            EXPECT_EQ (out[1], in[1]) << k;
        }
        for (const Channel& c : out)
            for (float v : c)
                ASSERT_TRUE (std::isfinite (v)) << k;
    }
}

TEST (RestGateThreads, MetersAndEventsAreReadWhileTheGateRuns)
{
    // The audio thread gates two seconds of audio while the reader takes the
    // meters and drains the gate queue, as the dispatcher does.
    Gate g (kFs, 2);
    SwitchOnNow (g.gate);
    const Channel loud = Sine (0.3, 440.0, kFs, 96000);
    const Channel quiet = Noise (0.001, 96000, 4u);
    std::atomic<bool> done { false };
    std::vector<MeterEvent> seen;
    int validReads = 0;

    std::thread reader ([&] {
        MeterEvent buffer[64];
        while (true)
        {
            const bool last = done.load();
            int count = 64;
            MeterQueueRead (g.queues.get(), 0, buffer, &count);
            seen.insert (seen.end(), buffer, buffer + count);
            float lo = 0.0f;
            float hi = 0.0f;
            if (DynCFxGetDetectorLevels (&g.gate, &lo, &hi))
                ++validReads;
            DynCFxGetGainLevels (&g.gate, &lo, &hi);
            if (last && count == 0)
                break;
            std::this_thread::yield();
        }
    });

    Channel y0 (256);
    Channel y1 (256);
    Channel m0 (256);
    Channel m1 (256);
    for (int64_t pos = 0; pos < 96000; pos += 256)
    {
        const int64_t count = std::min ((int64_t) 256, 96000 - pos);
        const float* x[2] = { loud.data() + pos, quiet.data() + pos };
        float* y[4] = { y0.data(), y1.data(), m0.data(), m1.data() };
        g.gate.DoProcess (x, y, count);
    }
    done.store (true);
    reader.join();

    // 96000 samples make 333 full groups of four updates.
    ASSERT_EQ (seen.size(), 2u * 333u);
    for (size_t k = 1; k < seen.size(); ++k)
        EXPECT_GE (seen[k].seconds, seen[k - 1].seconds);
    EXPECT_GT (validReads, 0);
}
