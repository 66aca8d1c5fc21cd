/*
 * Runs the gate on top of the dynamics effect's block processing and keeps the gate queue fed
 * while the gate is off. ProcessCore cuts a block into pieces timed by the gain computer and
 * passes each piece through the detector, the look-ahead delay and the gain computer, in that
 * order. The queue set is shared with the gain computer, so RestGateSetQueue hands it to both.
 */
#include "restoration/RestGate.h"

#include "dsp/MeterEvent.h"
#include "dsp/MultiDelay.h"
#include "restoration/GateDetector.h"
#include "restoration/GateGainComputer.h"
#include "restoration/RestFx.h"

#include <algorithm>

namespace
{
// Keeps the count within the fixed pointer arrays of ProcessCore: 5 becomes 2 channels with 4
// outputs, 0 becomes 1 with 2.
int clampChannels (int n)
{
    return n < 1 ? 1 : (n > kRestGateMaxChannels ? kRestGateMaxChannels : n);
}
} // namespace

RestGate::RestGate (float sampleRate, int numChannels)
    : DynCFx (sampleRate, clampChannels (numChannels), 2 * clampChannels (numChannels))
{
    FxParamSetNow (&enableCell, FxParamClamp (&enableCell, 0.0f));
}

RestGate::~RestGate() = default;

void RestGate::ProcessSteady (const float* const* inputs, float* const* outputs, int64_t n)
{
    DynCFx::ProcessSteady (inputs, outputs, n);
    if (IsOn() || gateQueues == nullptr)
        return;
    MeterQueuePush (gateQueues, 0, REST_EVENT_LEVEL, kRestEventFloorDb);
    MeterQueuePush (gateQueues, 0, REST_EVENT_GATE_GAIN, 0.0f);
    MeterQueueSetAdvanceClock (gateQueues, (int) n);
}

void RestGate::ProcessCore (const float* const* inputs, float* const* outputs, int64_t n)
{
    const float* signal[kRestGateMaxChannels];
    float* delayed[kRestGateMaxChannels];
    float* out[2 * kRestGateMaxChannels];
    for (int c = 0; c < channels; ++c)
    {
        signal[c] = inputs[c];
        delayed[c] = keyBuffers[c];
        out[c] = outputs[c];
        out[channels + c] = outputs[channels + c];
    }

    for (int64_t left = n; left > 0;)
    {
        const int64_t countdown = GateGainComputerCountdown (gainComputer);
        // With 100 samples left and a countdown of 30 the piece is 30; at a countdown of 0
        // detectorWindow sets the length, which must be positive or the loop would never end.
        const int64_t piece = std::min (left, countdown == 0 ? detectorWindow : countdown);

        // The detector sees each sample the look-ahead time before the gain
        // reaches it.
        GateDetectorProcess (detector, signal, piece);
        MultiDelayProcess (lookAhead, signal, delayed, piece);
        GateGainComputerProcess (gainComputer, delayed, out, piece);

        // The pointers advance together, so the next piece continues where this one stopped.
        for (int c = 0; c < channels; ++c)
        {
            signal[c] += piece;
            delayed[c] += piece;
        }
        for (int c = 0; c < 2 * channels; ++c)
            out[c] += piece;
        left -= piece;
    }
}

void RestGateSetQueue (RestGate* gate, MeterQueueSet* queues)
{
    gate->gateQueues = queues;
    if (gate->GetGainComputer() != nullptr)
        GateGainComputerSetQueue (gate->GetGainComputer(), queues);
}
