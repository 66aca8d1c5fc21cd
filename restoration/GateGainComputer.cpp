/*
 * Turns a signal level into a smoothed gain once per period and applies it to the audio. runPieces
 * cuts each call where the countdown reaches zero; there updateNow reads the detector,
 * GateGainComputerUpdate moves smoothedGain towards the curve's value, and the ramps receive the
 * result. The samples are not fed to the detector here, so that has to happen before they are
 * processed. The setters rewrite plain fields without a lock, while the meters cross to their
 * reader through relaxed atomics.
 */
#include "restoration/GateGainComputer.h"

#include "dsp/AllocHooks.h"
#include "dsp/GainRamp.h"
#include "dsp/MeterEvent.h"
#include "restoration/GateDetector.h"
#include "restoration/RestFx.h"

#include <cmath>
#include <new>

namespace
{
constexpr float initialAttackMs = 20.0f;
constexpr float initialReleaseMs = 80.0f;
constexpr float lowestGainReset = 1.0f;
constexpr float highestGainReset = 1e-10f;
constexpr float noGainDb = -1e10f;

// The comparison also sends a NaN to noGainDb and keeps 0 away from log10, which would return
// minus infinity. A gain of 0.5 gives about -6 dB.
float gainToDb (float gain)
{
    return gain > 0.0f ? 20.0f * std::log10 (gain) : noGainDb;
}

// Starts a new group of updates. The gain starts at 1, so a group whose gain stays above 1 through
// makeup reports 0 dB.
void clearEventAccumulators (GateGainComputer* gc)
{
    gc->updateCount = 0;
    gc->lowestEventGain = 1.0f;
    gc->highestEventLevel = kRestEventFloorDb;
}

// Work of one update point: the new gain for both ramps, then the events.
void updateNow (GateGainComputer* gc, bool withMonitor)
{
    // The period is at least 1, so after an update runPieces has samples to move on by.
    gc->countdown = gc->period;
    gc->lastLevel = GateDetectorLevel (gc->detector);
    GateGainComputerUpdate (gc, gc->lastLevel);
    if (! withMonitor)
        return;
    // Both ramps have the period as their length and get new targets at the same update, and the
    // two targets add up to 1: a gain of 0.3 leaves 0.7 for the monitor.
    GainRampSet (gc->monitorRamp, 1.0f - gc->smoothedGain, true);

    MeterQueueSet* queues = gc->queues;
    if (queues == nullptr)
        return;
    // The events carry the extremes of the group, not its last values, so a short dip between two
    // events still shows. This gain includes the makeup, unlike the meters, which divide by the
    // corner gain.
    if (gc->smoothedGain < gc->lowestEventGain)
        gc->lowestEventGain = gc->smoothedGain;
    if (gc->lastLevel > gc->highestEventLevel)
        gc->highestEventLevel = gc->lastLevel;
    if (++gc->updateCount < gc->updatesPerEvent)
        return;
    MeterQueuePush (queues, 0, REST_EVENT_LEVEL, gc->highestEventLevel);
    MeterQueuePush (queues, 0, REST_EVENT_GATE_GAIN, gainToDb (gc->lowestEventGain));
    // The clock moves after both pushes, by the samples the group spans: 4 updates of 480 samples
    // advance it by 1920.
    MeterQueueSetAdvanceClock (queues, gc->updatesPerEvent * gc->period);
    clearEventAccumulators (gc);
}

// The shared loop of both forms: pieces end at update points, and an update
// comes before the samples of the piece that reaches it.
void runPieces (GateGainComputer* gc, const float* const* inputs, float* const* gated, float* const* monitor,
                int64_t count)
{
    const int n = gc->channels;
    // These copies are advanced instead of the caller's arrays. Their size is the limit to which
    // GateGainComputerInit clamps the channel count.
    const float* in[kGateDetectorMaxChannels];
    float* out[kGateDetectorMaxChannels];
    float* mon[kGateDetectorMaxChannels];
    for (int c = 0; c < n; ++c)
    {
        in[c] = inputs[c];
        out[c] = gated[c];
        mon[c] = monitor != nullptr ? monitor[c] : nullptr;
    }

    int64_t left = count;
    while (left > 0)
    {
        // With a period of 100 and a fresh countdown, 250 samples run as 100, 100 and 50, with an
        // update before each of the first two. Both updates read the same level, since the
        // detector takes no samples in between.
        const int64_t piece = left < gc->countdown ? left : gc->countdown;
        gc->countdown -= piece;
        if (gc->countdown == 0)
            updateNow (gc, monitor != nullptr);
        if (piece == 0)
            continue;

        // The monitor first: in place, the gated output overwrites the input.
        if (monitor != nullptr)
            GainRampProcess (gc->monitorRamp, in, mon, (int) piece);
        // A piece is never longer than the period, which is an int, so the cast loses nothing.
        GainRampProcess (gc->gainRamp, in, out, (int) piece);
        for (int c = 0; c < n; ++c)
        {
            in[c] += piece;
            out[c] += piece;
            if (monitor != nullptr)
                mon[c] += piece;
        }
        gc->sampleCount.fetch_add (piece, std::memory_order_relaxed);
        left -= piece;
    }
}
} // namespace

bool GateGainComputerInit (GateGainComputer* gc, float sampleRate, int channels, float lookAheadMs, float periodMs,
                           GateDetector* detector)
{
    // Constructs the record in raw storage. On a live record this would drop its ramps and
    // detector without freeing them.
    new (gc) GateGainComputer {};
    gc->sampleRate = sampleRate;
    gc->channels = channels < 1 ? 1 : (channels > kGateDetectorMaxChannels ? kGateDetectorMaxChannels : channels);
    gc->flags = GATE_GC_FLAGS_INITIAL;
    gc->ratio = 1.0f;
    gc->smoothedGain = 1.0f;
    gc->settleFraction = kGateSettleFraction;
    gc->lookAheadSamples = (int) (sampleRate * lookAheadMs / 1000.0f);
    gc->period = (int) (sampleRate * periodMs / 1000.0f);
    // At very low rates the period would be empty and the loop would never
    // move on.
    if (gc->period < 1)
        gc->period = 1;
    gc->lowestGain.store (lowestGainReset, std::memory_order_relaxed);
    gc->highestGain.store (highestGainReset, std::memory_order_relaxed);
    clearEventAccumulators (gc);
    gc->updatesPerEvent = kGateUpdatesPerEvent;
    gc->countdown = gc->period;

    gc->gainRamp = GainRampCreate (gc->channels);
    gc->monitorRamp = GainRampCreate (gc->channels);
    if (detector != nullptr)
    {
        gc->detector = detector;
        gc->flags |= GATE_GC_DETECTOR_BORROWED;
    }
    else
    {
        // The period is also the bin length, so a level read covers at least four periods.
        gc->detector = GateDetectorCreate (gc->channels, gc->period);
        gc->flags &= ~GATE_GC_DETECTOR_BORROWED;
    }
    if (gc->gainRamp == nullptr || gc->monitorRamp == nullptr || gc->detector == nullptr)
        return false;

    GainRampSetRampLength (gc->gainRamp, gc->period);
    GainRampSetRampLength (gc->monitorRamp, gc->period);
    // The monitor carries 1 - gain from the first sample on, so that gated
    // output and monitor always add up to the input.
    GainRampSetNow (gc->monitorRamp, 0.0f);

    // The time setters need period, sampleRate and settleFraction in place already.
    GateGainComputerSetRelease (gc, initialReleaseMs);
    GateGainComputerSetAttack (gc, initialAttackMs);
    GateGainComputerSetCurve (gc);
    // Changing the mode also clears the detector, a borrowed one included.
    GateDetectorSetMode (gc->detector, true);
    return true;
}

GateGainComputer* GateGainComputerCreate (float sampleRate, int channels, float lookAheadMs, float periodMs,
                                          GateDetector* detector)
{
    GateGainComputer* gc = static_cast<GateGainComputer*> (DspMalloc (sizeof (GateGainComputer)));
    if (gc == nullptr)
        return nullptr;
    if (! GateGainComputerInit (gc, sampleRate, channels, lookAheadMs, periodMs, detector))
    {
        GateGainComputerDelete (gc);
        return nullptr;
    }
    return gc;
}

void GateGainComputerDestroy (GateGainComputer* gc)
{
    if (gc == nullptr)
        return;
    GainRampDestroy (gc->gainRamp);
    GainRampDestroy (gc->monitorRamp);
    gc->gainRamp = nullptr;
    gc->monitorRamp = nullptr;
    // A borrowed detector stays with the caller and has to outlive its use here.
    if ((gc->flags & GATE_GC_DETECTOR_BORROWED) == 0)
        GateDetectorDelete (gc->detector);
    gc->detector = nullptr;
}

void GateGainComputerDelete (GateGainComputer* gc)
{
    if (gc == nullptr)
        return;
    GateGainComputerDestroy (gc);
    gc->~GateGainComputer();
    DspFree (gc);
}

// The ratio also decides in GateGainComputerUpdate which direction counts as attack, so crossing 1
// swaps the roles of the two times.
void GateGainComputerSetRatio (GateGainComputer* gc, float ratio)
{
    gc->ratio = ratio;
    GateGainComputerSetCurve (gc);
}

void GateGainComputerSetThreshold (GateGainComputer* gc, float db)
{
    gc->threshold = db;
    GateGainComputerSetCurve (gc);
}

void GateGainComputerSetMakeup (GateGainComputer* gc, float db)
{
    gc->makeup = db;
    GateGainComputerSetCurve (gc);
}

void GateGainComputerSetKnee (GateGainComputer* gc, float db)
{
    gc->knee = db;
    GateGainComputerSetCurve (gc);
}

void GateGainComputerSetCurve (GateGainComputer* gc)
{
    const GainCurveParams params = { (gc->flags & GATE_GC_AUTO_MAKEUP) != 0, gc->ratio, gc->threshold, gc->makeup,
                                     gc->knee };
    GainCurveBuild (&gc->curve, params);
    // The curve is in dB, so y - x is the gain at the corner: 6 dB gives about 2.0.
    gc->cornerGain = std::pow (10.0f, (gc->curve.corner.y - gc->curve.corner.x) / 20.0f);
}

float GateTimeCoef (const GateGainComputer* gc, float ms)
{
    // A time of 0 (which the cells never pass) reaches the target at once.
    if (! (ms > 0.0f))
        return 0.0f;
    // One update's share of the time. At 48000 Hz, a period of 480 and 20 ms give 0.5, so the
    // coefficient is 0.15 to the power 0.5, about 0.387; two updates leave 0.15 of the step.
    const float exponent = (float) gc->period * 1000.0f / (ms * gc->sampleRate);
    return (float) std::pow ((double) (1.0f - gc->settleFraction), (double) exponent);
}

void GateGainComputerSetAttack (GateGainComputer* gc, float ms)
{
    gc->attackMs = ms;
    gc->attackCoef = GateTimeCoef (gc, ms);
}

void GateGainComputerSetRelease (GateGainComputer* gc, float ms)
{
    gc->releaseMs = ms;
    gc->releaseCoef = GateTimeCoef (gc, ms);
}

void GateGainComputerUpdate (GateGainComputer* gc, float x)
{
    // The curve returns an output level, so the gain is the difference: -60 dB in and -80 dB out
    // is -20 dB, a targetGain of 0.1.
    float g = GainCurveEval (&gc->curve, x) - x;
    // Written so that a NaN (from an infinite level) also lands on the floor.
    if (! (g >= kGateGainFloorDb))
        g = kGateGainFloorDb;
    gc->curveGain = g;
    gc->targetGain = std::pow (10.0f, g / 20.0f);

    // A gate opens (gain rises) with the attack time; a compressor's attack
    // is a falling gain.
    const bool rising = gc->targetGain > gc->smoothedGain;
    // Above ratio 1 a rising gain takes the release and a falling one the attack; at 1 or below it
    // is the other way round.
    const float coef = ((gc->ratio > 1.0f) == rising) ? gc->releaseCoef : gc->attackCoef;
    // The coefficient is the part of the distance that remains: from 1 towards 0.1 with 0.387 the
    // gain becomes 0.1 + 0.9 x 0.387, about 0.448. A coefficient of 0 lands on the target.
    gc->smoothedGain = gc->targetGain - (gc->targetGain - gc->smoothedGain) * coef;

    // Dividing by the corner gain takes the makeup out of the meters.
    const float normalised = gc->smoothedGain / gc->cornerGain;
    if (normalised < gc->lowestGain.load (std::memory_order_relaxed))
        gc->lowestGain.store (normalised, std::memory_order_relaxed);
    if (normalised > gc->highestGain.load (std::memory_order_relaxed))
        gc->highestGain.store (normalised, std::memory_order_relaxed);

    GainRampSet (gc->gainRamp, gc->smoothedGain, true);
}

void GateGainComputerProcess (GateGainComputer* gc, const float* const* inputs, float* const* outputs, int64_t count)
{
    // outputs must hold twice as many pointers as there are channels, the monitor's in the second
    // half.
    runPieces (gc, inputs, outputs, outputs + gc->channels, count);
}

void GateGainComputerProcessInPlace (GateGainComputer* gc, float* const* channels, int64_t count)
{
    runPieces (gc, channels, channels, nullptr, count);
}

void GateGainComputerReset (GateGainComputer* gc)
{
    // Settings, queue set and sample count survive a reset.
    GateDetectorReset (gc->detector);
    gc->lowestGain.store (lowestGainReset, std::memory_order_relaxed);
    gc->highestGain.store (highestGainReset, std::memory_order_relaxed);
    clearEventAccumulators (gc);
    // The first update comes once a whole period has been seen, so it never
    // acts on a nearly empty detector and falls on the same samples however
    // the calls are cut.
    gc->countdown = gc->period;
    // smoothedGain and the ramp have to agree, or the next update would smooth from a gain that is
    // not being applied.
    gc->smoothedGain = 1.0f;
    GainRampSetNow (gc->gainRamp, 1.0f);
    // Kept complementary to the gain ramp (see GateGainComputerInit).
    GainRampSetNow (gc->monitorRamp, 0.0f);
}

void GateGainComputerSetQueue (GateGainComputer* gc, MeterQueueSet* queues)
{
    gc->queues = queues;
}

int64_t GateGainComputerCountdown (const GateGainComputer* gc)
{
    // Feeding the detector and this computer in steps of this length gives each update a fresh
    // level.
    return gc->countdown;
}

// With no update since the last take the result is 0 dB and -200 dB, the reset values.
void GateGainComputerTakeGainRange (GateGainComputer* gc, float* minDb, float* maxDb)
{
    *minDb = gainToDb (gc->lowestGain.exchange (lowestGainReset, std::memory_order_relaxed));
    *maxDb = gainToDb (gc->highestGain.exchange (highestGainReset, std::memory_order_relaxed));
}

bool GateGainComputerTakeValid (GateGainComputer* gc)
{
    return gc->sampleCount.exchange (0, std::memory_order_relaxed) != 0;
}
