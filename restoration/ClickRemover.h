// The click remover of the restoration chain's click module: one
// ClickDetector per channel finds short impulsive clicks and bridges each with
// a straight line, the output delayed by its 10.5 ms look-ahead; every click
// found is posted as a meter event on its channel's queue. Created and
// deleted with the chain on the host's main thread; the other operations run
// on the audio thread (settings from the chain's cell callbacks).
#pragma once

#include "restoration/ClickDetector.h"

#include <cstdint>

struct MeterQueueSet;

constexpr int kClickRemoverMaxChannels = 2;

struct ClickRemover
{
    int32_t channels;                                       // 0 .. 2
    float sampleRate;                                       // Hz
    ClickDetector* detectors[kClickRemoverMaxChannels];     // owned, one per channel
    MeterQueueSet* queue;                                   // not owned; null until set
};

// Fills a set in storage from the allocation hooks (ClickRemoverDelete frees
// both): one detector per channel at sampleRate Hz, no queue. More than 2
// channels are cut to 2; 0 or fewer create no detector. False, with a log
// line and no detector left, when the rate is unusable or memory is short.
bool ClickRemoverInit (ClickRemover* set, float sampleRate, int channels);

// A new set filled by ClickRemoverInit; null when that fails.
ClickRemover* ClickRemoverCreate (float sampleRate, int channels);

// Click events of channel c go to queue c of the set (null: no events).
void ClickRemoverSetQueue (ClickRemover* set, MeterQueueSet* queue);

// Onset threshold of every channel, dB (the chain's range is 4 .. 20).
void ClickRemoverSetThreshold (ClickRemover* set, float thresholdDb);

// Click length of every channel, ms (the chain's range is 0.5 .. 10); a
// bridge covers 0.5 ms before the click and this length from it on.
void ClickRemoverSetTime (ClickRemover* set, float ms);

// n samples of every channel from inputs to outputs (the same buffers
// allowed), delayed by the latency, clicks bridged. monitors, when not null,
// holds per channel a buffer (or null: none) that receives output minus the
// delayed input.
void ClickRemoverProcess (ClickRemover* set, const float* const* inputs, float* const* outputs,
                          float* const* monitors, int64_t n);

// Every channel idle and silent, no bridge; settings and the queue stay.
void ClickRemoverReset (ClickRemover* set);

// Delay of the output in samples (0.5 ms window + 10 ms look-ahead); 0
// without channels.
int ClickRemoverLatency (const ClickRemover* set);

// Frees every detector and the set; null is ignored.
void ClickRemoverDelete (ClickRemover* set);
