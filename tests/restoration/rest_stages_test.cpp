// The click, crack, noise and gate stages of the chain, driven through the
// container's records and dispatcher as the plug-in shell would drive them:
// latencies measured on signals, the dry-path compensation of "Bypass delay",
// switching fades, removal of clicks, cracks and noise, the monitors, host
// block splits and allocation-free processing.

#include "rest_test_util.h"
#include "tone_measure.h"

#include "../dsp/log_capture.h"
#include "dsp/MeterEvent.h"
#include "restoration/ClickRemover.h"
#include "restoration/CrackRemover.h"
#include "restoration/Denoise.h"
#include "restoration/RestFx.h"
#include "restoration/RestGate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace resttest;

namespace
{
typedef std::vector<std::pair<int, float>> Settings;

// x delayed by d samples, zeros before.
Channel Delayed (const Channel& x, int64_t d)
{
    Channel y (x.size(), 0.0f);
    for (size_t i = (size_t) d; i < x.size(); ++i)
        y[i] = x[i - (size_t) d];
    return y;
}

double Rms (const Channel& x, int64_t from, int64_t count)
{
    double sum = 0.0;
    for (int64_t i = from; i < from + count; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return std::sqrt (sum / (double) count);
}

// Largest |a[i] - b[i]| over [from, to).
double MaxDeviation (const Channel& a, const Channel& b, int64_t from, int64_t to)
{
    double m = 0.0;
    for (int64_t i = from; i < to; ++i)
        m = std::max (m, (double) std::fabs (a[(size_t) i] - b[(size_t) i]));
    return m;
}

// The lag (0 .. maxLag) at which y[from ..] best matches x, by normalised
// cross-correlation over window samples.
int64_t MeasuredDelay (const Channel& x, const Channel& y, int64_t from, int64_t window, int64_t maxLag)
{
    int64_t best = -1;
    double bestScore = -1.0;
    for (int64_t lag = 0; lag <= maxLag; ++lag)
    {
        double xy = 0.0;
        double xx = 0.0;
        for (int64_t i = from; i < from + window; ++i)
        {
            const double a = x[(size_t) (i - lag)];
            xy += a * y[(size_t) i];
            xx += a * a;
        }
        const double score = xy / std::sqrt (std::max (xx, 1e-30));
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

void Apply (Engine& e, const Settings& settings)
{
    for (const auto& s : settings)
        e.Set (s.first, s.second);
}

std::vector<MeterEvent> ReadEvents (VmRestC& c, int opcode, int queue)
{
    std::vector<MeterEvent> events (20000);
    int count = (int) events.size();
    c.Dispatcher (opcode, queue, 0, events.data(), &count);
    events.resize ((size_t) count);
    return events;
}

std::vector<MeterEvent> OfKind (const std::vector<MeterEvent>& events, int kind)
{
    std::vector<MeterEvent> found;
    for (const MeterEvent& ev : events)
        if (ev.kind == kind)
            found.push_back (ev);
    return found;
}

// Settings under which each stage passes tones and noise unchanged apart
// from its delay.
const Settings kClickPlain = { { RecKelponEnable, 1 }, { RecClickEnable, 1 }, { RecClickThresh, 20 } };
const Settings kCrackPlain = { { RecKelponEnable, 1 }, { RecCrackEnable, 1 }, { RecCrackThresh, 40 } };
const Settings kNoisePlain = { { RecSumbraEnable, 1 }, { RecNoiseAmount, 0 } };
const Settings kGatePlain = { { RecValdetEnable, 1 }, { RecGateRatio, 1 } };

Settings Joined (std::initializer_list<Settings> parts)
{
    Settings all;
    for (const Settings& p : parts)
        all.insert (all.end(), p.begin(), p.end());
    return all;
}
} // namespace

// ---------------------------------------------------------------------------
// Latency

TEST (RestStagesLatency, EachStageDelaysTheSignalByItsLatency)
{
    for (float fs : { 44100.0f, 48000.0f })
    {
        Engine probe (fs, 1);
        RestFx* chain = probe.container.GetChain();
        const int click = ClickRemoverLatency (chain->GetClickRemover());
        const int crack = CrackRemoverLatency (chain->GetCrackRemovers());
        const int noise = DenoiseGetLatency (chain->GetDenoise());
        const int gateLongest = fs == 48000.0f ? 240 : 220;
        EXPECT_EQ (RestFxLatency (chain), click + crack + noise + gateLongest);
        EXPECT_EQ (chain->bypassDelayCell.max, (float) RestFxLatency (chain));

        struct Case
        {
            const char* name;
            Settings settings;
            int64_t delay;
        };
        const Case cases[] = {
            { "click", kClickPlain, click },
            { "crack", kCrackPlain, crack },
            { "click and crack", Joined ({ kClickPlain, kCrackPlain }), click + crack },
            { "noise", kNoisePlain, noise },
            { "gate", kGatePlain, 0 },
            { "gate, look 1 ms", Joined ({ kGatePlain, { { RecGateLook, 1 } } }), (int64_t) (fs / 1000.0f) },
            { "gate, look 2 ms", Joined ({ kGatePlain, { { RecGateLook, 2 } } }), (int64_t) (fs * 2 / 1000.0f) },
            { "gate, look 5 ms", Joined ({ kGatePlain, { { RecGateLook, 3 } } }), gateLongest },
            { "every stage", Joined ({ kClickPlain, kCrackPlain, kNoisePlain, kGatePlain, { { RecGateLook, 3 } } }),
              RestFxLatency (chain) },
        };
        for (const Case& k : cases)
        {
            SCOPED_TRACE (std::string (k.name) + " at " + std::to_string ((int) fs));
            Engine e (fs, 2);
            Apply (e, k.settings);
            const Channel x = Noise (24000, 31, 0.3f);
            const Signal out = e.Run (e.Spread (x), 512);
            for (int c = 0; c < 2; ++c)
            {
                const Channel& y = out[(size_t) c];
                EXPECT_EQ (MeasuredDelay (x, y, 16000, 2048, 1700), k.delay) << "channel " << c;
                // Aligned, the output is the input (the noise reducer's DC
                // blocker aside).
                const Channel d = Delayed (x, k.delay);
                double err = 0.0;
                for (int64_t i = 12000; i < 24000; ++i)
                    err += std::pow ((double) y[(size_t) i] - d[(size_t) i], 2.0);
                EXPECT_LT (Db (std::sqrt (err / 12000.0) / Rms (d, 12000, 12000)), -25.0) << "channel " << c;
            }
        }
    }
}

// With "Bypass delay" at the chain's latency the dry path of the master
// switch lines up with the stages: switching the master off and on again
// keeps the output the delayed input, with no gap and no echo.
TEST (RestStagesLatency, BypassDelayLinesTheDryPathUpWithTheStages)
{
    const float fs = 48000.0f;
    const std::vector<Tone> tones = { { 1000.0, 0.2, 0.0 }, { 2750.0, 0.1, 0.5 }, { 6100.0, 0.05, 1.0 } };
    const Channel x = MakeTones (tones, fs, 40000);
    const Settings all = Joined ({ kClickPlain, kCrackPlain, kNoisePlain, kGatePlain, { { RecGateLook, 3 } } });
    for (bool compensated : { true, false })
    {
        SCOPED_TRACE (compensated);
        LogCapture log (VM_LOG_INFO);
        Engine e (fs, 1);
        Apply (e, all);
        RestFx* chain = e.container.GetChain();
        const int64_t latency = RestFxLatency (chain);
        if (compensated)
            FxParamPost (&chain->bypassDelayCell, (float) latency);
        const Signal out = e.Run ({ x }, 256, { { 12000, RecEnable, 0.0f }, { 24000, RecEnable, 1.0f } });
        const Channel d = Delayed (x, latency);
        const double deviation = MaxDeviation (out[0], d, 6000, 40000);
        if (compensated)
        {
            EXPECT_LT (deviation, 0.01);
            int lines = 0;
            for (const std::string& t : log.Texts())
                lines += t.find ("SetBypassDelay: delay " + std::to_string (latency) + " interp 0") != std::string::npos;
            EXPECT_EQ (lines, 1);
        }
        else
        {
            EXPECT_GT (deviation, 0.2);
        }
        const double bound = StepBound (tones, fs);
        EXPECT_LE (MaxStep (out[0], 6000, 40000), bound * 1.1);
    }

    // The dry path alone, measured with an impulse: a delay set while the
    // master is off fades in and is logged with interp 1.
    LogCapture log (VM_LOG_INFO);
    Engine e (fs, 1);
    e.Set (RecEnable, 0.0f);
    e.Run ({ Channel (1024, 0.0f) }, 256);
    RestFx* chain = e.container.GetChain();
    FxParamPost (&chain->bypassDelayCell, 300.0f);
    Channel impulse (4000, 0.0f);
    impulse[2000] = 1.0f;
    const Signal out = e.Run ({ impulse }, 256);
    EXPECT_EQ (out[0][2300], 1.0f);
    EXPECT_EQ (MaxAbs (out[0], 0, 2300), 0.0);
    EXPECT_EQ (MaxAbs (out[0], 2301, 4000), 0.0);
    int lines = 0;
    for (const std::string& t : log.Texts())
        lines += t.find ("SetBypassDelay: delay 300 interp 1") != std::string::npos;
    EXPECT_EQ (lines, 1);
    // The cell's range keeps the delay within the line.
    FxParamPost (&chain->bypassDelayCell, 1e6f);
    e.Run ({ Channel (256, 0.0f) }, 256);
    EXPECT_EQ (chain->bypassDelayCell.value, (float) RestFxLatency (chain));
}

// ---------------------------------------------------------------------------
// Switching

// Switched on, a stage first runs unheard until its delay has filled, then
// cross-fades from the dry signal to its own output over one segment;
// switched off, it fades back at once over one segment. No click either way.
TEST (RestStagesSwitching, EachStageFadesInAndOutOverOneSegment)
{
    const float fs = 48000.0f;
    const int64_t l = 480;
    const std::vector<Tone> tones = { { 1000.0, 0.2, 0.0 }, { 2500.0, 0.1, 0.3 } };
    const Channel x = MakeTones (tones, fs, 30000);
    Engine probe (fs, 1);
    RestFx* chain = probe.container.GetChain();
    const int64_t click = ClickRemoverLatency (chain->GetClickRemover());
    const int64_t crack = CrackRemoverLatency (chain->GetCrackRemovers());
    const int64_t noise = DenoiseGetLatency (chain->GetDenoise());

    struct Case
    {
        const char* name;
        Settings setup;
        int record;
        int64_t delay;
        int64_t fade;      // samples
        bool primes;       // waits for the delay before it fades
        double tolerance;  // of the stage's output against the delayed input
    };
    const Case cases[] = {
        { "click stage", { { RecKelponEnable, 1 }, { RecClickThresh, 20 } }, RecClickEnable, click, l, true, 1e-6 },
        { "crack stage", { { RecKelponEnable, 1 }, { RecCrackThresh, 40 } }, RecCrackEnable, crack, l, true, 1e-6 },
        { "click module", { { RecClickEnable, 1 }, { RecCrackEnable, 1 }, { RecClickThresh, 20 }, { RecCrackThresh, 40 } },
          RecKelponEnable, click + crack, l, true, 1e-6 },
        { "noise stage", { { RecNoiseAmount, 0 } }, RecSumbraEnable, noise, l, true, 0.006 },
        // The gate has its own 4 ms switch; its look-ahead line never stops.
        { "gate", { { RecGateRatio, 1 }, { RecGateLook, 3 } }, RecValdetEnable, 240, 192, false, 1e-6 },
    };
    for (const Case& k : cases)
        for (int block : { 256, 77 })
        {
            SCOPED_TRACE (std::string (k.name) + ", blocks of " + std::to_string (block));
            const int64_t on = 6001;
            const int64_t off = 18003;
            Engine e (fs, 1);
            Apply (e, k.setup);
            const Channel y = e.Run ({ x }, block, { { on, k.record, 1.0f }, { off, k.record, 0.0f } })[0];
            const Channel d = Delayed (x, k.delay);
            const int64_t primed = k.primes ? (k.delay + l - 1) / l * l : 0;
            const int64_t fadeIn = on + primed;

            EXPECT_EQ (MaxDeviation (y, x, 0, fadeIn), 0.0);
            for (int64_t j = 0; j < k.fade; ++j)
            {
                const double g = (double) j / (double) k.fade;
                ASSERT_NEAR (y[(size_t) (fadeIn + j)], (1.0 - g) * x[(size_t) (fadeIn + j)] + g * d[(size_t) (fadeIn + j)],
                             k.tolerance + 5e-5)
                    << j;
            }
            EXPECT_LT (MaxDeviation (y, d, fadeIn + k.fade, off), k.tolerance);
            for (int64_t j = 0; j < k.fade; ++j)
            {
                const double g = (double) j / (double) k.fade;
                ASSERT_NEAR (y[(size_t) (off + j)], (1.0 - g) * d[(size_t) (off + j)] + g * x[(size_t) (off + j)],
                             k.tolerance + 5e-5)
                    << j;
            }
            EXPECT_EQ (MaxDeviation (y, x, off + k.fade, (int64_t) x.size()), 0.0);
            // The fades move by one step of the gain a sample at most.
            EXPECT_LE (MaxStep (y, 1, (int64_t) y.size()), StepBound (tones, fs) * 1.1 + 0.6 / (double) k.fade);
        }
}

// Switching the master on over running stages restarts them from cleared
// state: the output waits on the dry path until they carry the signal.
TEST (RestStagesSwitching, MasterOnOverRunningStagesHasNoGap)
{
    const float fs = 48000.0f;
    const std::vector<Tone> tones = { { 1000.0, 0.2, 0.0 }, { 2500.0, 0.1, 0.3 } };
    const Channel x = MakeTones (tones, fs, 30000);
    Engine e (fs, 1);
    Apply (e, Joined ({ kNoisePlain, kClickPlain }));
    const Channel y = e.Run ({ x }, 256, { { 6000, RecEnable, 0.0f }, { 12000, RecEnable, 1.0f } })[0];
    // Without a bypass delay the output moves between the input and the
    // delayed input; it never falls silent.
    double quietest = 1e9;
    for (int64_t i = 12000; i < 20000; i += 48)
        quietest = std::min (quietest, MaxAbs (y, i, i + 48));
    EXPECT_GT (quietest, 0.1);
    EXPECT_LE (MaxStep (y, 1, (int64_t) y.size()), StepBound (tones, fs) * 1.1 + 0.6 / 480.0);
}

// A reset (the host's releaseResources) while a switch-on waits for the
// stage's delay ends the switch at once: the stage is on at full level.
TEST (RestStagesSwitching, ResetWhileAStageFillsItsDelayEndsTheSwitch)
{
    const float fs = 48000.0f;
    Engine e (fs, 1);
    e.Set (RecNoiseAmount, 0.0f);
    RestFx* chain = e.container.GetChain();
    const int64_t latency = DenoiseGetLatency (chain->GetDenoise());
    e.Run ({ Channel (1024, 0.0f) }, 256);
    e.Set (RecSumbraEnable, 1.0f);
    e.Run ({ Channel (300, 0.1f) }, 100);
    ASSERT_TRUE (chain->IsSegmentRunning());
    e.container.Reset();
    EXPECT_FALSE (chain->IsSegmentRunning());
    EXPECT_EQ (chain->GetNumQueued(), 0);
    EXPECT_TRUE (chain->IsNoiseStageOn());
    const Channel x = MakeTones ({ { 1000.0, 0.3, 0.0 } }, fs, 6000);
    const Channel y = e.Run ({ x }, 256)[0];
    // Restarted from cleared rings: silent for its delay, then the input.
    EXPECT_LT (MaxAbs (y, 0, latency), 1e-5);
    EXPECT_LT (MaxDeviation (y, Delayed (x, latency), latency + 1000, 6000), 0.006);
}

// ---------------------------------------------------------------------------
// What the stages remove

TEST (RestStagesAudio, ClicksAreRemovedThroughTheChain)
{
    const float fs = 48000.0f;
    Engine e (fs, 2);
    Apply (e, { { RecKelponEnable, 1 }, { RecClickEnable, 1 } });
    const int64_t latency = ClickRemoverLatency (e.container.GetChain()->GetClickRemover());
    const Channel clean = MakeTones ({ { 60.0, 0.3, 0.0 } }, fs, 48000);
    Signal in = e.Spread (clean);
    const int64_t first[2] = { 2403, 3210 };
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 8; ++k)
            in[(size_t) c][(size_t) (first[c] + 5000 * k)] += (c == 0 ? 0.6f : -0.5f);
    const Signal out = e.Run (in, 256);
    const Channel d = Delayed (clean, latency);
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE (c);
        // A straight bridge over 2.5 ms of a 60 Hz tone of 0.3 misses its
        // arc by up to 0.033; the clicks of 0.5 and 0.6 are gone.
        EXPECT_LT (MaxDeviation (out[(size_t) c], d, latency, 48000), 0.035);
        const std::vector<MeterEvent> clicks = OfKind (ReadEvents (e.container, OpReadLevelEvents, c), REST_EVENT_CLICK);
        ASSERT_EQ (clicks.size(), 8u);
        for (int k = 0; k < 8; ++k)
        {
            const double at = (double) clicks[(size_t) k].seconds * fs;
            EXPECT_GT (at, (double) (first[c] + 5000 * k) - 256.0);
            EXPECT_LT (at, (double) (first[c] + 5000 * k + latency));
        }
    }

    // "Kelpon mon" hears what was taken out, at "Kelpon mon gain" and "Mon
    // gain": the clicks with inverted polarity.
    Engine m (fs, 2);
    Apply (m, { { RecKelponEnable, 1 }, { RecClickEnable, 1 }, { RecKelponMon, 1 }, { RecKelponMonGain, -6 } });
    const Signal heard = m.Run (in, 256);
    const double monGain = std::pow (10.0, -6.0 / 20.0);
    for (int c = 0; c < 2; ++c)
    {
        double worst = 0.0;
        for (int64_t i = latency; i < 48000; ++i)
        {
            const double removed = (double) out[(size_t) c][(size_t) i] - Delayed (in[(size_t) c], latency)[(size_t) i];
            worst = std::max (worst, std::fabs (heard[(size_t) c][(size_t) i] - monGain * removed));
            if (i > latency + 2000)
                break;
        }
        EXPECT_LT (worst, 1e-5);
        EXPECT_NEAR (MaxAbs (heard[(size_t) c], latency, 48000), monGain * (c == 0 ? 0.6 : 0.5), 0.01);
    }
}

TEST (RestStagesAudio, CracksAreReplacedThroughTheChain)
{
    const float fs = 44100.0f;
    Engine e (fs, 1);
    Apply (e, { { RecKelponEnable, 1 }, { RecCrackEnable, 1 }, { RecOnsetBypass, 0 }, { RecKelponGain, -6 } });
    const int64_t latency = CrackRemoverLatency (e.container.GetChain()->GetCrackRemovers());
    Channel x (44100, 0.5f);
    for (int k = 0; k < 5; ++k)
        x[(size_t) (8000 + 7000 * k)] += 0.5f;
    const Channel y = e.Run ({ x }, 256)[0];
    const double gain = std::pow (10.0, -6.0 / 20.0);
    // The impulses are gone: what is left is the low-passed copy's share.
    EXPECT_LT (MaxDeviation (y, Channel (y.size(), (float) (0.5 * gain)), 4000, 44100), 0.05 * gain);
    const std::vector<MeterEvent> events = ReadEvents (e.container, OpReadLevelEvents, 0);
    EXPECT_EQ (OfKind (events, REST_EVENT_CRACK).size(), 5u);
    EXPECT_GT (latency, 0);

    // "Onset bypass" on (the default): an impulse out of silence fires the
    // onset detector, so the crack it makes is reported and kept.
    for (float bypass : { 1.0f, 0.0f })
    {
        SCOPED_TRACE (bypass);
        Engine o (fs, 1);
        Apply (o, { { RecKelponEnable, 1 }, { RecCrackEnable, 1 }, { RecOnsetBypass, bypass } });
        Channel impulse (8820, 0.0f);
        impulse[4410] = 1.0f;
        const Channel out = o.Run ({ impulse }, 256)[0];
        const std::vector<MeterEvent> got = ReadEvents (o.container, OpReadLevelEvents, 0);
        EXPECT_EQ (OfKind (got, REST_EVENT_ONSET).size(), 1u);
        EXPECT_EQ (OfKind (got, REST_EVENT_CRACK).size(), 1u);
        EXPECT_EQ (OfKind (got, REST_EVENT_ONSET)[0].value, 0.0f);
        if (bypass != 0.0f)
        {
            EXPECT_EQ (out[(size_t) (4410 + latency)], 1.0f);
        }
        else
        {
            EXPECT_LT (MaxAbs (out, 0, 8820), 0.1);
        }
    }
}

// Floors set through the records at the level of a white noise: the noise
// falls by "Noise amount", then rises by "Sumbra gain"; "Sumbra mon" hears
// the rest of the input.
TEST (RestStagesAudio, NoiseFallsByTheAmount)
{
    const float fs = 48000.0f;
    const double amp = 0.01;
    // (4/N)^2 x variance x the Hann window's sum of squares (3N/8), N = 512.
    const double floorDb = 10.0 * std::log10 (amp * amp / 3.0 * (4.0 / 512.0) * (4.0 / 512.0) * (3.0 * 512.0 / 8.0));
    const Signal in = { Noise (96000, 20, (float) amp), Noise (96000, 21, (float) amp) };
    struct Case
    {
        float amount;
        float gain;
        double tolerance;
    };
    for (const Case& k : { Case { 12, 0, 0.3 }, Case { 24, 0, 0.5 }, Case { 24, 6, 0.5 } })
    {
        SCOPED_TRACE (std::to_string (k.amount) + " dB, gain " + std::to_string (k.gain));
        Engine e (fs, 2);
        Engine m (fs, 2);
        for (Engine* p : { &e, &m })
        {
            for (int band = 0; band < 31; ++band)
            {
                p->Set (RecFloorL1 + band, (float) floorDb);
                p->Set (RecFloorR1 + band, (float) floorDb);
            }
            Apply (*p, { { RecSumbraEnable, 1 }, { RecNoiseAmount, k.amount }, { RecSumbraGain, k.gain } });
        }
        m.Set (RecSumbraMon, 1.0f);
        const Signal out = e.Run (in, 480);
        const Signal heard = m.Run (in, 480);
        const int64_t latency = DenoiseGetLatency (e.container.GetChain()->GetDenoise());
        for (int c = 0; c < 2; ++c)
        {
            const double gain = Db (Rms (out[(size_t) c], 24000 + latency, 60000) / Rms (in[(size_t) c], 24000, 60000));
            EXPECT_NEAR (gain, k.gain - k.amount, k.tolerance) << c;
            // What was removed and what was kept make up the input again.
            const double g = std::pow (10.0, k.gain / 20.0);
            const Channel d = Delayed (in[(size_t) c], latency);
            double err = 0.0;
            for (int64_t i = 24000; i < 84000; ++i)
                err += std::pow ((double) heard[(size_t) c][(size_t) i] + out[(size_t) c][(size_t) i] / g - d[(size_t) i], 2.0);
            EXPECT_LT (Db (std::sqrt (err / 60000.0) / amp), -25.0) << c;
        }
    }
}

// ---------------------------------------------------------------------------
// The gate monitor

// The gate monitor follows the gate's own switch: it comes in and goes out
// with the gate's fade, not at full level when the switch ends.
TEST (RestStagesMonitor, GateMonitorFadesWithTheGateSwitch)
{
    const float fs = 48000.0f;
    const std::vector<Tone> tones = { { 500.0, 0.01, 0.0 } };   // -40 dB: gated by 15 dB
    const Channel x = MakeTones (tones, fs, 24000);
    Engine e (fs, 1);
    e.Set (RecValdetMon, 1.0f);
    const Channel y = e.Run ({ x }, 256, { { 6000, RecValdetEnable, 1.0f }, { 15000, RecValdetEnable, 0.0f } })[0];
    EXPECT_EQ (MaxAbs (y, 0, 6000), 0.0);
    const double removed = 0.01 * (1.0 - std::pow (10.0, -15.0 / 20.0));
    EXPECT_NEAR (MaxAbs (y, 10000, 15000), removed, 0.0005);
    EXPECT_EQ (MaxAbs (y, 15192, 24000), 0.0);
    EXPECT_LE (MaxStep (y, 1, (int64_t) y.size()), StepBound (tones, fs) * 1.1 + 0.02 / 192.0);
}

// During a segment of the chain the gate monitor joins the monitor sum only
// when "Valdet mon" asks for it.
TEST (RestStagesMonitor, GateMonitorStaysOutOfOtherMonitorsDuringSegments)
{
    const float fs = 48000.0f;
    Engine e (fs, 1);
    Apply (e, { { RecValdetEnable, 1 }, { RecSumbraMon, 1 } });
    const Channel x = MakeTones ({ { 500.0, 0.01, 0.0 } }, fs, 24000);
    // Monitoring a noise stage that is off: silence, also while unrelated
    // switches run their segments.
    const Channel y = e.Run ({ x }, 256, { { 8000, RecClickEnable, 1.0f }, { 12000, RecKelponEnable, 1.0f },
                                           { 16000, RecValdetMon, 1.0f } })[0];
    EXPECT_EQ (MaxAbs (y, 4000, 16000), 0.0);
    // Asked for, it fades in with the monitor fade.
    EXPECT_GT (MaxAbs (y, 17000, 24000), 0.005);
    EXPECT_LE (MaxStep (y, 1, (int64_t) y.size()), StepBound ({ { 500.0, 0.01, 0.0 } }, fs) * 1.1 + 0.02 / 480.0);
}

// ---------------------------------------------------------------------------
// Host blocks and allocation

namespace
{
const Settings kStageMoves = {
    { RecKelponEnable, 1 }, { RecClickEnable, 1 },  { RecCrackEnable, 1 },    { RecKelponGain, -3 },
    { RecSumbraEnable, 1 }, { RecNoiseAmount, 20 }, { RecFloorL1 + 12, -70 }, { RecKelponMon, 1 },
    { RecSumbraMon, 1 },    { RecKelponMon, 0 },    { RecSumbraMon, 0 },      { RecNoiseLearn, 1 },
    { RecClickThresh, 6 },  { RecCrackThresh, 20 }, { RecEnable, 0 },         { RecEnable, 1 },
    { RecTarvexEnable, 1 }, { RecHumEnable, 1 },    { RecClickEnable, 0 },    { RecKelponEnable, 0 },
    { RecSumbraEnable, 0 },
};

const Settings kGateMoves = {
    { RecValdetEnable, 1 }, { RecGateLook, 3 }, { RecGateKnee, 0 },      { RecValdetMon, 1 },
    { RecValdetMon, 0 },    { RecGateLook, 1 }, { RecValdetEnable, 0 },
};

std::vector<RecordWrite> Session (const Settings& moves, int64_t spacing)
{
    std::vector<RecordWrite> writes;
    int64_t at = spacing;
    for (const auto& m : moves)
    {
        writes.push_back ({ at, m.first, m.second });
        at += spacing;
    }
    return writes;
}

// The output of the session for every host block size, against the first.
void ExpectSameForAnySplit (float fs, const std::vector<RecordWrite>& writes, int64_t length, double tolerance)
{
    std::vector<Tone> tones = HumTones (60.0, 3, 0.05);
    tones.push_back ({ 700.0, 0.2, 0.0 });
    Signal in = { MakeTones (tones, fs, length), Noise (length, 5, 0.2f) };
    for (int64_t i = 1000; i < length; i += 4321)
        in[0][(size_t) i] += 0.5f;
    Signal reference;
    for (int block : { 4096, 480, 37, 1 })
    {
        Engine e (fs, 2);
        const Signal out = e.Run (in, block, writes);
        if (reference.empty())
        {
            reference = out;
            continue;
        }
        for (int c = 0; c < 2; ++c)
        {
            if (tolerance == 0.0)
            {
                ASSERT_EQ (memcmp (out[(size_t) c].data(), reference[(size_t) c].data(), sizeof (float) * (size_t) length), 0)
                    << fs << " Hz, blocks of " << block << ", channel " << c;
            }
            else
            {
                EXPECT_LT (MaxDeviation (out[(size_t) c], reference[(size_t) c], 0, length), tolerance)
                    << fs << " Hz, blocks of " << block << ", channel " << c;
            }
        }
    }
}
} // namespace

// Writes land at the same samples whatever the split, spaced so that none
// arrives while a switch (with the stages' delays) runs.
TEST (RestStagesBlocks, OutputIsTheSameForAnyHostBlockSplit)
{
    for (float fs : { 44100.0f, 48000.0f })
    {
        const std::vector<RecordWrite> writes = Session (kStageMoves, 3000);
        ExpectSameForAnySplit (fs, writes, 3000 * (int64_t) (writes.size() + 1), 0.0);
    }
}

// The gate's gain computer starts each gain ramp with the piece of audio it
// is given, so while its gain settles the split moves a ramp by part of an
// update period: over program well above the threshold that stays in the
// last bits.
TEST (RestStagesBlocks, GateOutputFollowsTheSplitOnlyInItsLastBits)
{
    const std::vector<RecordWrite> writes = Session (kGateMoves, 3000);
    ExpectSameForAnySplit (48000.0f, writes, 3000 * (int64_t) (writes.size() + 1), 1e-6);
}

TEST (RestStagesAllocation, ProcessingSwitchingAndLearningAllocateNothing)
{
    const float fs = 48000.0f;
    Engine e (fs, 2);
    e.Set (RecNoiseLearnTime, 0.0f);
    std::vector<RecordWrite> writes = Session (kStageMoves, 2500);
    for (RecordWrite w : Session (kGateMoves, 2500))
    {
        w.position += 2500 * (int64_t) kStageMoves.size();
        writes.push_back (w);
    }
    const int64_t length = 2500 * (int64_t) (writes.size() + 1);
    Signal io = { Noise (length, 8, 0.2f), Noise (length, 9, 0.2f) };
    std::vector<MeterEvent> events (512);
    int64_t allocations = 0;
    {
        tone::AllocationWatch watch;
        size_t next = 0;
        for (int64_t pos = 0; pos < length; pos += 250)
        {
            while (next < writes.size() && writes[next].position <= pos)
            {
                e.Set (writes[next].record, writes[next].value);
                ++next;
            }
            float* p[2] = { io[0].data() + pos, io[1].data() + pos };
            e.container.Process (p, p, 250);
            int count = (int) events.size();
            e.container.Dispatcher (OpReadLevelEvents, 0, 0, events.data(), &count);
        }
        allocations = watch.Count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (e.container.IsLearnDone());
}
