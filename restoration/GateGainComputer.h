// Gain computer of the dynamics effect and the gate: once per update period
// it turns the detector's level into a gain through the static curve, smooths
// it with the attack and release times and ramps the applied gain to it over
// the next period. The gate form also writes the part the gain removed and
// posts level and gain events. Audio thread, except the meter takes (the
// dispatcher's thread, without a lock).
#pragma once

#include "restoration/GainCurve.h"

#include <atomic>
#include <cstdint>

struct GainRamp;
struct GateDetector;
struct MeterQueueSet;

enum GateGainComputerFlags
{
    GATE_GC_FLAGS_INITIAL = 16,
    GATE_GC_DETECTOR_BORROWED = 4,   // the detector belongs to the caller
    GATE_GC_AUTO_MAKEUP = 8
};

// Share of a gain step that the attack or release time covers.
constexpr float kGateSettleFraction = 0.85f;
// Updates whose level and gain make up one pair of events.
constexpr int kGateUpdatesPerEvent = 4;
// Lowest gain an update computes, dB.
constexpr float kGateGainFloorDb = -144.0f;

struct GateGainComputer
{
    float sampleRate;        // Hz
    int channels;
    int flags;               // GateGainComputerFlags
    int lookAheadSamples;    // stored only; the effects delay the signal themselves
    int period;              // P: samples between updates, at least 1

    float makeup;            // dB
    float threshold;         // dB
    float ratio;             // as passed: the effects pass 1 / ratio for an expander
    float cornerGain;        // linear gain at the corner (the makeup), for the meters
    float attackMs;
    float releaseMs;
    float knee;              // dB

    GainRamp* gainRamp;      // applied gain
    GainRamp* monitorRamp;   // 1 - applied gain

    GateDetector* detector;
    float lastLevel;         // dB
    float curveGain;         // dB
    float targetGain;        // linear
    float smoothedGain;      // linear
    int64_t countdown;       // samples to the next update; one period after a reset

    float attackCoef;        // share of a step left after one update
    float releaseCoef;
    float settleFraction;

    // Meters of the normalised gain (smoothed / corner gain), taken by the
    // reader; relaxed, a take can lose one update's contribution.
    std::atomic<float> lowestGain;    // reset 1
    std::atomic<float> highestGain;   // reset 1e-10
    std::atomic<int64_t> sampleCount;

    GainCurve curve;

    MeterQueueSet* queues;   // not owned; null: no events
    int updateCount;
    int updatesPerEvent;
    float lowestEventGain;   // linear, reset 1
    float highestEventLevel; // dB, reset -160
};

// Fills caller storage for sampleRate Hz and channels channels, updating every
// periodMs; uses detector (kept by the caller) or, when it is null, creates
// its own. Expander curve at ratio 1 (flat), attack 20 ms, release 80 ms,
// detector in energy mode. False when memory is short (the record must then
// only be destroyed).
bool GateGainComputerInit (GateGainComputer* gc, float sampleRate, int channels, float lookAheadMs, float periodMs,
                           GateDetector* detector);
// The same in a record of its own from DspMalloc; null when memory is short.
GateGainComputer* GateGainComputerCreate (float sampleRate, int channels, float lookAheadMs, float periodMs,
                                          GateDetector* detector);
// Frees the ramps and an owned detector.
void GateGainComputerDestroy (GateGainComputer* gc);
// GateGainComputerDestroy, then frees the record.
void GateGainComputerDelete (GateGainComputer* gc);

// Curve settings (ratio as described above; the others dB); each rebuilds
// the curve at once.
void GateGainComputerSetRatio (GateGainComputer* gc, float ratio);
void GateGainComputerSetThreshold (GateGainComputer* gc, float db);
void GateGainComputerSetMakeup (GateGainComputer* gc, float db);
void GateGainComputerSetKnee (GateGainComputer* gc, float db);
// Rebuilds the curve and the corner gain from the fields.
void GateGainComputerSetCurve (GateGainComputer* gc);
// Times in ms in which 85 % of a gain step is covered.
void GateGainComputerSetAttack (GateGainComputer* gc, float ms);
void GateGainComputerSetRelease (GateGainComputer* gc, float ms);
// Share of a step left after one update for a time of ms (0 for ms <= 0).
float GateTimeCoef (const GateGainComputer* gc, float ms);

// One update on the detector level x (dB): curve, smoothing, meters, and a
// ramp of the applied gain to the smoothed gain over the next period.
void GateGainComputerUpdate (GateGainComputer* gc, float x);
// Gate form: outputs[c] = inputs[c] x gain, outputs[channels + c] =
// inputs[c] x (1 - gain), updating whenever the countdown runs out; posts an
// event pair every four updates when a queue set is given. The detector must
// already have taken the same samples.
void GateGainComputerProcess (GateGainComputer* gc, const float* const* inputs, float* const* outputs, int64_t count);
// Plain form: the gain applied in place; no monitor, no events.
void GateGainComputerProcessInPlace (GateGainComputer* gc, float* const* channels, int64_t count);

// Back to rest: detector cleared, gain 1, the first update one period on.
void GateGainComputerReset (GateGainComputer* gc);
void GateGainComputerSetQueue (GateGainComputer* gc, MeterQueueSet* queues);
// Samples to the next update.
int64_t GateGainComputerCountdown (const GateGainComputer* gc);

// Reader: lowest and highest normalised gain since the last take, dB (-1e10
// for a gain not above 0); both then reset.
void GateGainComputerTakeGainRange (GateGainComputer* gc, float* minDb, float* maxDb);
// Reader: whether samples were processed since the last take.
bool GateGainComputerTakeValid (GateGainComputer* gc);
