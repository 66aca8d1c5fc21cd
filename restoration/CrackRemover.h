// Crack remover: finds each short impulse of crackle from a sudden rise of the
// signal's second-difference energy and, while it lasts, cross-fades the
// output (the input delayed by about 3 ms) over to a copy low-passed near
// 1 kHz. An onset detector per channel lets it leave alone the cracks that
// follow a musical onset. Created and deleted on the thread that builds the
// chain; processing, settings and reset run on the audio thread.
#pragma once

#include "dsp/BiquadDesign.h"

#include <cstdint>

struct FirFilter;
struct FracDelay;
struct MeterQueueSet;
struct OnsetDetector;

constexpr int kCrackRemoverMaxChannels = 8;
constexpr int kCrackChunk = 512;
// Samples after which the slow envelope settles from the fast rate to 4 Hz.
constexpr int64_t kCrackWarmUp = 512;
constexpr float kCrackDefaultThresholdDb = 18.0f;

// One linear-phase low-pass FIR set of the crack filter table.
struct CrackFilterSet
{
    float rate;           // Hz
    int32_t taps;         // N
    const float* coefs;   // N floats, symmetric
};

constexpr int kCrackFilterSets = 10;
extern const CrackFilterSet kCrackFilterTable[kCrackFilterSets];

// Index of the set for sampleRate Hz: the nearest table rate, a tie taking
// the lower one.
int CrackFilterIndex (float sampleRate);

// Replacement states of one channel.
enum CrackReplacementState
{
    CRACK_DRY = 0,
    CRACK_FADE_IN = 1,        // crack on
    CRACK_FADE_IN_ENDED = 2,  // crack over while fading in
    CRACK_REPLACING = 3,      // crack on
    CRACK_HOLD_AFTER = 4,
    CRACK_FADE_OUT = 5
};

// One channel.
struct CrackRemover
{
    float sampleRate;                 // Hz

    BiquadCoefs onsetLowpass;         // 500 Hz
    double onsetLowpassState[2];
    FracDelay* onsetDelayLine;        // owned
    int32_t onsetDelay;               // samples
    int32_t detectionOffsetBase;      // D as first computed, samples
    OnsetDetector* onsetDetector;     // owned
    int64_t onsetPending;
    int64_t onsetPosition;            // on the samples-processed clock
    int64_t samplesProcessed;

    int32_t firDelay;                 // samples, M - H
    FracDelay* firDelayLine;          // owned
    FirFilter* fir;                   // owned, N taps
    int32_t firTaps;                  // N

    float* firBuffer;                 // kCrackChunk floats, owned
    float* onsetBuffer;               // kCrackChunk floats, owned
    int32_t chunkSize;                // kCrackChunk

    float* ring;                      // owned
    int32_t ringSize;                 // power of two above the output delay
    int32_t ringMask;
    int32_t position;                 // newest sample; moves down by one per sample

    int32_t detectionOffset;          // samples, in use
    int32_t outputDelay;              // M, samples; the latency

    float previous;                   // detection samples
    float beforePrevious;

    float fastEnvelope;               // t
    float fastCoef;
    float slowEnvelope;               // u
    float slowCoef;                   // in use
    float settledSlowCoef;            // 4 Hz

    int64_t warmUp;                   // samples

    int32_t crackActive;
    int32_t onsetHoldActive;
    int32_t crackIgnored;
    int32_t onsetHoldCounter;
    int32_t onsetHoldLength;          // samples, 25 ms

    float thresholdRatio;             // 10^(T / 20)
    float diffGain[3];                // E, -2E, E

    MeterQueueSet* queue;             // not owned
    int32_t channel;                  // queue index

    int32_t state;                    // CrackReplacementState
    int32_t counter;
    int32_t crackLength;              // samples the crack has been on while fading in
    float mix;                        // 0 dry, 1 low-passed
    float mixStep;

    int32_t fadeLength;               // F, samples
    int32_t holdAfterLength;          // F, samples

    float thresholdDb;                // T
    int32_t onsetAware;
};

struct CrackRemoverSet
{
    int32_t channels;                 // at most 8
    float sampleRate;                 // Hz
    CrackRemover* removers[kCrackRemoverMaxChannels];
    MeterQueueSet* queue;             // not owned
};

// A set of channels (cut to 0 .. 8) crack removers at sampleRate Hz, each at
// threshold 18 dB with onset bypass off, dry and cleared. Null, with a log
// line, when memory is short.
CrackRemoverSet* CrackRemoverCreateSet (float sampleRate, int channels);

// Builds one channel in zeroed storage. False when memory is short; what was
// built stays in the record, which the set's deletion frees.
bool CrackRemoverInit (CrackRemover* remover, float sampleRate);

// The queue set (not owned; null for none) on which channel c pushes its crack
// events (value: 20 log10 of the fast energy) and onset events (value 0), to
// queue c.
void CrackRemoverSetQueue (CrackRemoverSet* set, MeterQueueSet* queue);

// Detection threshold in dB: a crack starts where the fast second-difference
// energy exceeds the slow one by 10^(T / 20).
void CrackRemoverSetThreshold (CrackRemoverSet* set, float thresholdDb);

// Onset threshold of every channel's onset detector, in dB.
void CrackRemoverSetOnsetThreshold (CrackRemoverSet* set, float thresholdDb);

// With the flag set, cracks that begin within 25 ms after an onset are
// reported but not replaced.
void CrackRemoverSetOnsetBypass (CrackRemoverSet* set, bool onsetAware);

// Audio thread: n samples of every channel from inputs to outputs (which may
// be the same buffers), delayed by the latency. monitors may be null, and so
// may any of its entries; a channel's monitor receives the delayed input minus
// the output.
void CrackRemoverProcess (CrackRemoverSet* set, const float* const* inputs, float* const* outputs,
                          float* const* monitors, int64_t n);

// Clears every filter, delay line, envelope and replacement; the onset
// detectors and the sample counts run on.
void CrackRemoverReset (CrackRemoverSet* set);

// The output delay of the first channel in samples (0 for an empty set).
int CrackRemoverLatency (const CrackRemoverSet* set);

// Frees the set and everything it owns; null is ignored.
void CrackRemoverDeleteSet (CrackRemoverSet* set);
