// The restoration chain's gate stage: the dynamics effect detecting on its
// own input, with a second set of n outputs carrying what the gate removed
// (the gate monitor), and level and gain events on the chain's gate queue.
// The chain builds it (main thread), runs it with DoProcess on its audio
// thread and reads DynCFxIsOn there.
#pragma once

#include "restoration/DynCFx.h"

struct MeterQueueSet;

constexpr int kRestGateMaxChannels = 2;

class RestGate : public DynCFx
{
public:
    // channels (1 or 2) in at sampleRate Hz; outputs 0..n-1 the gated
    // signal, n..2n-1 the gate monitor. Starts off (the enable cell's value
    // is 0, its default stays 1).
    RestGate (float sampleRate, int channels);
    ~RestGate() override;

    // As the dynamics effect; while off, also an event pair (level -160 dB,
    // gain 0 dB) per call on the gate queue and its clock moved on by n.
    void ProcessSteady (const float* const* inputs, float* const* outputs, int64_t n) override;
    // Detector on the input, look-ahead into the key buffers, then the gated
    // signal and the removed part.
    void ProcessCore (const float* const* inputs, float* const* outputs, int64_t n) override;

    MeterQueueSet* GetQueues() const { return gateQueues; }

private:
    friend void RestGateSetQueue (RestGate* gate, MeterQueueSet* queues);

    MeterQueueSet* gateQueues = nullptr;
};

// The gate queue set (owned by the chain) for the gate and its gain
// computer; the chain sets it once, right after creating the set.
void RestGateSetQueue (RestGate* gate, MeterQueueSet* queues);
