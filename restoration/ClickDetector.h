// One channel of the click remover: a look-ahead delay ring, a detector that
// watches the short-term variance of the signal, and the straight-line bridge
// that replaces a click it accepts. Created and deleted on the owner's thread;
// everything else runs on the audio thread and allocates nothing.
#pragma once

#include <cstdint>

struct MeterQueueSet;

enum ClickDetectorState
{
    CLICK_DETECTOR_IDLE = 0,
    CLICK_DETECTOR_MEASURING = 1,
    CLICK_DETECTOR_CONFIRMING = 2
};

// Ages below are in samples: the ring sample at (position + age) AND mask was
// written age samples ago.
struct ClickDetector
{
    float sampleRate;           // Hz
    float* ring;                // the delay ring, ringSize floats
    int32_t ringSize;           // a power of two above the output offset
    int32_t mask;               // ringSize - 1
    int32_t position;           // index of the newest sample; moves down
    int32_t windowInOffset;     // age of the newest sample in the variance window
    int32_t windowOutOffset;    // age of the sample leaving the window
    int32_t outputOffset;       // age of the sample that is output
    int32_t bridgeEndOffset;    // age of the first good sample after a click
    float tracker;              // decaying maximum of the window variance
    float* trackerHistory;      // tracker values of the last windowLength samples
    int32_t historyIndex;
    int32_t windowLength;       // 0.5 ms
    float varianceScale;        // 1 / (f (f - 1))
    int32_t measuringLength;    // 1 ms
    int32_t confirmLength;      // 1 ms
    int32_t lookAhead;          // 10 ms
    int32_t preRoll;            // the part of a bridge before the click
    int32_t clickLength;        // the part of a bridge from the click on
    int32_t latency;            // samples
    float onsetRatio;           // 10^(T/10)
    float abortRatio;           // 10^(-0.75 T/10)
    float decay;                // tracker factor per sample: 600 dB per second
    int32_t state;              // ClickDetectorState
    float peak;                 // largest window variance since the onset
    int32_t stateCounter;
    MeterQueueSet* queue;       // not owned; null: no events
    int32_t channel;            // the queue of this channel's events
    // Running sums in double precision: in single precision their rounding
    // accumulates over minutes of loud audio into a false variance that
    // masks quiet clicks.
    double windowSum;
    double windowSumSquares;
    float bridgeValue;
    float bridgeStep;
    int32_t bridgeRemaining;    // samples still to be bridged
    int32_t bridgeLength;       // preRoll + clickLength
    int64_t samplesProcessed;
    float clickTime;            // ms
    float threshold;            // dB
};

// A detector at sampleRate Hz with a 12 dB threshold and a 2 ms click time,
// idle and silent. Null when the rate is not a positive number or memory is
// short. Below 6000 Hz the variance window is 3 samples.
ClickDetector* ClickDetectorCreate (float sampleRate);

// Frees the ring, the history and the detector; null is ignored.
void ClickDetectorDelete (ClickDetector* detector);

// Events of accepted clicks go to queue `channel` of the set (null: none).
void ClickDetectorSetQueue (ClickDetector* detector, MeterQueueSet* queue, int channel);

// Onset threshold in dB: how far the window variance must rise above its
// recent maximum. NaN is ignored.
void ClickDetectorSetThreshold (ClickDetector* detector, float thresholdDb);

// Length in ms of the part of a bridge from the click on; the bridge never
// reaches beyond the newest sample (at most the 10 ms look-ahead). NaN is
// ignored.
void ClickDetectorSetTime (ClickDetector* detector, float ms);

// n samples of input to output (the same buffer allowed), delayed by the
// latency and with accepted clicks bridged. monitor (may be null) receives
// output minus the delayed input.
void ClickDetectorProcess (ClickDetector* detector, const float* input, float* output, float* monitor, int64_t n);

// Idle, no bridge, ring, history, sums and tracker zeroed. The threshold,
// click time, queue and sample count stay.
void ClickDetectorReset (ClickDetector* detector);
