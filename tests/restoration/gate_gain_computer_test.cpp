// The gate's gain computer: time coefficients, the step response of the
// smoothed gain, the per-period linear ramps, the monitor as the removed
// part, events on the gate queue, meters and reset.

#include "dsp/GainRamp.h"
#include "dsp/MeterEvent.h"
#include "restoration/GateDetector.h"
#include "restoration/GateGainComputer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr float kFs = 48000.0f;
constexpr int kP = 72;   // 1.5 ms at 48000 Hz

double Db (double a)
{
    return 20.0 * std::log10 (a);
}

// A mono detector and gain computer set up as the gate sets them: peak mode,
// threshold -30 dB, ratio 2.5 (passed as 0.4), knee 6 dB, attack 2 ms,
// release 5 ms.
struct GateParts
{
    explicit GateParts (float fs = kFs, int channels = 1)
    {
        const int w = (int) ((double) (int) fs * 1.5 / 1000.0);
        detector = GateDetectorCreate (channels, w);
        gc = GateGainComputerCreate (fs, channels, 0.0f, 1.5f, detector);
        GateDetectorSetMode (detector, false);
        GateGainComputerSetThreshold (gc, -30.0f);
        GateGainComputerSetRatio (gc, 1.0f / 2.5f);
        GateGainComputerSetMakeup (gc, 0.0f);
        GateGainComputerSetKnee (gc, 6.0f);
        GateGainComputerSetAttack (gc, 2.0f);
        GateGainComputerSetRelease (gc, 5.0f);
    }
    ~GateParts()
    {
        GateGainComputerDelete (gc);
        GateDetectorDelete (detector);
    }
    GateParts (const GateParts&) = delete;
    GateParts& operator= (const GateParts&) = delete;

    // Runs a mono signal as the gate does: pieces that end at update points,
    // the detector first. Returns the gated output and the monitor.
    void Run (const std::vector<float>& x, std::vector<float>& gated, std::vector<float>& monitor, int block = 1 << 30)
    {
        gated.assign (x.size(), -7.0f);
        monitor.assign (x.size(), -7.0f);
        for (size_t pos = 0; pos < x.size();)
        {
            const int64_t blockEnd = (int64_t) std::min (x.size(), pos + (size_t) block);
            while ((int64_t) pos < blockEnd)
            {
                const int64_t countdown = GateGainComputerCountdown (gc);
                const int64_t piece = std::min (blockEnd - (int64_t) pos, countdown == 0 ? (int64_t) kP : countdown);
                const float* in = x.data() + pos;
                float* out[2] = { gated.data() + pos, monitor.data() + pos };
                GateDetectorProcess (detector, &in, piece);
                GateGainComputerProcess (gc, &in, out, piece);
                pos += (size_t) piece;
            }
        }
    }

    GateDetector* detector = nullptr;
    GateGainComputer* gc = nullptr;
};

// Settles the smoothed gain on a level (dB).
void Settle (GateGainComputer* gc, float level)
{
    for (int i = 0; i < 400; ++i)
        GateGainComputerUpdate (gc, level);
}

// A constant key of 0.001 (-60 dB) stepping to `loud` after `quiet`
// periods, `total` periods long.
std::vector<float> Step (float loud, int quiet, int total)
{
    std::vector<float> x ((size_t) (total * kP), 0.001f);
    for (size_t i = (size_t) (quiet * kP); i < x.size(); ++i)
        x[i] = loud;
    return x;
}

std::vector<MeterEvent> ReadAll (MeterQueueSet* set)
{
    std::vector<MeterEvent> events (10000);
    int count = (int) events.size();
    MeterQueueRead (set, 0, events.data(), &count);
    events.resize ((size_t) count);
    return events;
}
} // namespace

TEST (GateGainComputer, PeriodAndTimeCoefficientsByRate)
{
    struct Case
    {
        float fs;
        int period;
        float ms;
        float coef;
    };
    const Case cases[] = {
        { 48000.0f, 72, 2.0f, 0.24103f },   { 48000.0f, 72, 5.0f, 0.56601f },   { 48000.0f, 72, 20.0f, 0.86737f },
        { 48000.0f, 72, 80.0f, 0.96505f },  { 44100.0f, 66, 2.0f, 0.24173f },   { 96000.0f, 144, 5.0f, 0.56601f },
        { 48000.0f, 72, 0.0f, 0.0f },
    };
    for (const Case& c : cases)
    {
        GateGainComputer* gc = GateGainComputerCreate (c.fs, 1, 0.0f, 1.5f, nullptr);
        ASSERT_NE (gc, nullptr);
        EXPECT_EQ (gc->period, c.period) << c.fs;
        EXPECT_NEAR (GateTimeCoef (gc, c.ms), c.coef, 2e-4f) << c.fs << " " << c.ms;
        // The initial times, and the detector it made for itself in energy mode.
        EXPECT_EQ (gc->attackMs, 20.0f);
        EXPECT_EQ (gc->releaseMs, 80.0f);
        EXPECT_EQ (gc->detector->energyMode, 1);
        GateGainComputerDelete (gc);
    }
}

TEST (GateGainComputer, AttackOpensAndReleaseClosesBySteps)
{
    GateParts parts;
    GateGainComputer* gc = parts.gc;

    // Closed on a -60 dB key: gain -45 dB.
    Settle (gc, -60.0f);
    const double closed = gc->smoothedGain;
    EXPECT_NEAR (Db (closed), -45.0, 1e-3);

    // A key at -20 dB opens it with the attack time: 75.9 % of the step in
    // linear gain at the first update, 94.2 % at the second.
    GateGainComputerUpdate (gc, -20.0f);
    EXPECT_NEAR ((gc->smoothedGain - closed) / (1.0 - closed), 0.759, 1e-3);
    GateGainComputerUpdate (gc, -20.0f);
    EXPECT_NEAR ((gc->smoothedGain - closed) / (1.0 - closed), 0.942, 1e-3);

    // Back to -60 dB closes it with the release time (coefficient 0.566).
    Settle (gc, -20.0f);
    GateGainComputerUpdate (gc, -60.0f);
    EXPECT_NEAR ((1.0 - gc->smoothedGain) / (1.0 - closed), 1.0 - 0.566, 1e-3);

    // 85 % of a step is covered in the set time: 20 ms = 13.3 updates.
    GateGainComputerSetAttack (gc, 20.0f);
    Settle (gc, -60.0f);
    int updates = 0;
    while ((gc->smoothedGain - closed) / (1.0 - closed) < 0.85)
    {
        GateGainComputerUpdate (gc, -20.0f);
        ++updates;
    }
    EXPECT_EQ (updates, 14);   // 960 samples / 72 = 13.33
}

TEST (GateGainComputer, CompressorRatioSwapsAttackAndRelease)
{
    // With a ratio above 1 a falling gain is the attack.
    GateGainComputer* gc = GateGainComputerCreate (kFs, 1, 0.0f, 1.5f, nullptr);
    GateGainComputerSetRatio (gc, 4.0f);
    GateGainComputerSetThreshold (gc, -20.0f);
    GateGainComputerSetAttack (gc, 2.0f);
    GateGainComputerSetRelease (gc, 80.0f);
    Settle (gc, -40.0f);
    EXPECT_NEAR (gc->smoothedGain, 1.0f, 1e-5f);
    GateGainComputerUpdate (gc, 0.0f);
    const double target = std::pow (10.0, -15.0 / 20.0);
    EXPECT_NEAR ((1.0 - gc->smoothedGain) / (1.0 - target), 1.0 - 0.241, 1e-3);
    GateGainComputerDelete (gc);
}

TEST (GateGainComputer, GainRampsOncePerPeriodAndMonitorCarriesTheRest)
{
    // A constant key steps from -60 dB to -20 dB at sample 2880 (40 periods):
    // the applied gain is output / input, sample by sample.
    GateParts parts;
    const size_t step = 40 * kP;
    const std::vector<float> x = Step (0.1f, 40, 70);
    std::vector<float> gated;
    std::vector<float> monitor;
    parts.Run (x, gated, monitor);

    std::vector<double> gain (x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        gain[i] = gated[i] / x[i];
        // Gated signal and monitor add up to the input from the first sample
        // (within the rounding of two ramps that add their steps).
        EXPECT_NEAR (gated[i] + monitor[i], x[i], 5e-6 * std::fabs (x[i])) << i;
    }

    // The gain starts moving in the first period and is linear within each
    // period: constant second differences except at period starts.
    EXPECT_LT (gain[1], 1.0);
    for (size_t i = 1; i + 1 < x.size(); ++i)
    {
        if ((i + 1) % kP != 0 && i % kP != 0)
        {
            EXPECT_NEAR (gain[i + 1] - 2.0 * gain[i] + gain[i - 1], 0.0, 1e-5) << i;
        }
    }

    // Closed before the step; the update that reads the step is the one that
    // ends the step's first period, whose ramp starts with that period (the
    // detector has taken the period before the gain reaches it).
    EXPECT_NEAR (Db (gain[step - 1]), -45.0, 0.05);
    const double closed = gain[step];
    EXPECT_NEAR ((gain[step + kP - 1] - closed) / (1.0 - closed), 0.759 * (kP - 1) / kP, 2e-3);
    EXPECT_NEAR ((gain[step + kP] - closed) / (1.0 - closed), 0.759, 2e-3);
    EXPECT_NEAR ((gain[step + 2 * kP] - closed) / (1.0 - closed), 0.942, 2e-3);
    EXPECT_NEAR (gain.back(), 1.0, 1e-4);
}

TEST (GateGainComputer, EventsEveryFourUpdatesWithTheirTimes)
{
    MeterQueueSet* set = MeterQueueSetCreate (kFs, 1, 100);
    GateParts parts;
    GateGainComputerSetQueue (parts.gc, set);

    // One update at the end of every period of 72 samples: 40 periods make
    // ten pairs.
    const std::vector<float> x = Step (0.5f, 20, 40);
    std::vector<float> gated;
    std::vector<float> monitor;
    parts.Run (x, gated, monitor);

    const std::vector<MeterEvent> events = ReadAll (set);
    ASSERT_EQ (events.size(), 2u * 10u);
    for (size_t k = 0; k < events.size(); k += 2)
    {
        EXPECT_EQ (events[k].kind, 1);
        EXPECT_EQ (events[k + 1].kind, 5);
        const float seconds = (float) (k / 2) * 288.0f / kFs;
        EXPECT_FLOAT_EQ (events[k].seconds, seconds);
        EXPECT_FLOAT_EQ (events[k + 1].seconds, seconds);
    }
    EXPECT_EQ (set->clock, 10 * 288);

    // The level events carry the key level, the gain events the lowest gain
    // of their four updates: closed (-45 dB) before the step, opening after.
    EXPECT_NEAR (events[0].value, -60.0, 1e-3);
    EXPECT_NEAR (events[8].value, -60.0, 1e-3);
    EXPECT_NEAR (events[18].value, Db (0.5), 1e-3);
    EXPECT_LT (events[9].value, -30.0f);
    EXPECT_NEAR (events[19].value, 0.0, 0.01);
    MeterQueueSetDelete (set);
}

TEST (GateGainComputer, MetersTakeTheNormalisedGainRange)
{
    GateParts parts;
    GateGainComputerSetMakeup (parts.gc, 6.0f);
    const std::vector<float> x = Step (0.5f, 40, 60);
    std::vector<float> gated;
    std::vector<float> monitor;
    parts.Run (x, gated, monitor);

    // The makeup shows in the audio, not in the meters.
    EXPECT_NEAR (gated.back() / x.back(), std::pow (10.0, 6.0 / 20.0), 1e-3);
    float lo = 1.0f;
    float hi = 1.0f;
    GateGainComputerTakeGainRange (parts.gc, &lo, &hi);
    EXPECT_TRUE (GateGainComputerTakeValid (parts.gc));
    EXPECT_NEAR (lo, -45.0f, 0.05f);
    EXPECT_NEAR (hi, 0.0f, 0.01f);

    // Nothing processed since: not valid, and the reset values read back.
    EXPECT_FALSE (GateGainComputerTakeValid (parts.gc));
    GateGainComputerTakeGainRange (parts.gc, &lo, &hi);
    EXPECT_EQ (lo, 0.0f);
    EXPECT_NEAR (hi, -200.0f, 1e-3f);
}

TEST (GateGainComputer, ResetStartsOpenAndMovesInTheFirstPeriod)
{
    GateParts parts;
    std::vector<float> quiet (30 * kP, 0.001f);
    std::vector<float> gated;
    std::vector<float> monitor;
    parts.Run (quiet, gated, monitor);
    EXPECT_NEAR (Db (gated.back() / quiet.back()), -45.0, 0.05);

    GateGainComputerReset (parts.gc);
    EXPECT_EQ (GateGainComputerCountdown (parts.gc), kP);
    EXPECT_EQ (parts.gc->smoothedGain, 1.0f);

    // From gain 1 the first piece already moves down, and the monitor stays
    // the complement of the gain from the first sample.
    parts.Run (quiet, gated, monitor);
    EXPECT_EQ (gated[0], quiet[0]);
    EXPECT_LT (gated[kP - 1], 0.9f * quiet[0]);
    for (size_t i = 0; i < quiet.size(); ++i)
        EXPECT_NEAR (gated[i] + monitor[i], quiet[i], 2e-9) << i;
}

TEST (GateGainComputer, UpdatesDoNotDependOnHowTheCallsAreCut)
{
    // The same signal in pieces of one period, or in odd pieces starting
    // with a single sample: every update reads the same level, so the gain
    // takes the same values at the update points and settles identically;
    // only a ramp cut by a call starts later within its period.
    const int periods = 80;
    std::vector<float> x ((size_t) (periods * kP));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) ((i / 1500) % 2 == 0 ? 0.003 : 0.4) * (float) std::sin (0.07 * (double) i);
    GateParts whole;
    GateParts cut;
    std::vector<float> gatedWhole;
    std::vector<float> gatedCut;
    std::vector<float> monitor;
    std::vector<float> gainsWhole;   // smoothed gain after each period
    for (int k = 0; k < periods; ++k)
    {
        const std::vector<float> part (x.begin() + k * kP, x.begin() + (k + 1) * kP);
        whole.Run (part, gatedWhole, monitor);
        gainsWhole.push_back (whole.gc->smoothedGain);
    }
    const int sizes[] = { 1, 71, 13, 50, 81, 5, 67 };
    int compared = 0;
    for (size_t pos = 0, i = 0; pos < x.size(); ++i)
    {
        const size_t count = std::min ((size_t) sizes[i % 7], x.size() - pos);
        const std::vector<float> part (x.begin() + (long) pos, x.begin() + (long) (pos + count));
        cut.Run (part, gatedCut, monitor);
        pos += count;
        // Not every period end falls on a cut; compare those that do.
        if (pos % kP == 0)
        {
            EXPECT_EQ (cut.gc->smoothedGain, gainsWhole[pos / kP - 1]) << pos;
            ++compared;
        }
    }
    EXPECT_GT (compared, 5);
    EXPECT_EQ (whole.gc->smoothedGain, cut.gc->smoothedGain);
}

TEST (GateGainComputer, PlainFormAppliesTheSameGainInPlace)
{
    GateParts gate;
    GateParts plain;
    MeterQueueSet* set = MeterQueueSetCreate (kFs, 1, 100);
    GateGainComputerSetQueue (plain.gc, set);

    std::vector<float> x (3000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) ((i / 500) % 2 == 0 ? 0.002 : 0.3) * (float) std::sin (0.05 * (double) i);
    std::vector<float> gated;
    std::vector<float> monitor;
    gate.Run (x, gated, monitor);

    std::vector<float> y = x;
    for (size_t pos = 0; pos < y.size();)
    {
        const int64_t countdown = GateGainComputerCountdown (plain.gc);
        const int64_t piece = std::min ((int64_t) (y.size() - pos), countdown == 0 ? (int64_t) kP : countdown);
        float* p = y.data() + pos;
        const float* key = p;
        GateDetectorProcess (plain.detector, &key, piece);
        GateGainComputerProcessInPlace (plain.gc, &p, piece);
        pos += (size_t) piece;
    }
    EXPECT_EQ (y, gated);
    EXPECT_EQ (set->queues[0]->count.load(), 0);
    MeterQueueSetDelete (set);
}

TEST (GateGainComputer, TwoChannelsShareOneGain)
{
    // A loud left channel opens the gate for a quiet right one as well.
    GateParts parts (kFs, 2);
    const int n = 20 * kP;
    std::vector<float> left (n, 0.5f);
    std::vector<float> right (n, 0.001f);
    std::vector<float> outL (n);
    std::vector<float> outR (n);
    std::vector<float> monL (n);
    std::vector<float> monR (n);
    for (int pos = 0; pos < n;)
    {
        const int64_t countdown = GateGainComputerCountdown (parts.gc);
        const int64_t piece = std::min ((int64_t) (n - pos), countdown == 0 ? (int64_t) kP : countdown);
        const float* in[2] = { left.data() + pos, right.data() + pos };
        float* out[4] = { outL.data() + pos, outR.data() + pos, monL.data() + pos, monR.data() + pos };
        GateDetectorProcess (parts.detector, in, piece);
        GateGainComputerProcess (parts.gc, in, out, piece);
        pos += (int) piece;
    }
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR (outL[(size_t) i] / left[(size_t) i], outR[(size_t) i] / right[(size_t) i], 1e-5) << i;
    EXPECT_NEAR (outR.back(), right.back(), 1e-6);
    EXPECT_NEAR (monR.back(), 0.0f, 1e-6);
}
