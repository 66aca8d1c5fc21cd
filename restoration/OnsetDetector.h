// Onset detector: follows the peak envelope of a signal and reports, through a
// callback, every sample at which the envelope jumps above its own smoothed
// copy by the onset threshold. The crack remover runs one per channel; audio
// thread only (creation and deletion on the thread that builds the chain).
#pragma once

#include "dsp/BiquadDesign.h"
#include "dsp/OnePoleSmoother.h"

#include <cstdint>

constexpr int kOnsetChunk = 512;

struct OnsetParams
{
    float decayTime;       // peak follower decay, s
    float smoothingTime;   // envelope smoothing, s (the low-pass sits at 1 / time Hz)
    float onsetDb;         // rise above the smoothed envelope that starts an onset, dB
    float releaseDb;       // level against the smoothed envelope that ends it, dB
    float floorDb;         // envelope level below which nothing is an onset, dB
};

extern const OnsetParams OnsetDefaults;   // {0.1 s, 0.1 s, 9 dB, -1 dB, -40 dB}

// Called with the user pointer and the detector's sample clock at the onset.
typedef void (*OnsetCallback) (void* user, uint32_t samplePosition);

struct OnsetDetector
{
    int32_t channels;           // 1
    PeakFollower* follower;     // owned
    OnsetParams params;
    float sampleRate;           // Hz
    OnsetCallback callback;
    void* user;
    uint32_t clock;             // every sample processed; wraps at 2^32
    BiquadCoefs smoothing;      // envelope low-pass
    double smoothingState[2];
    float* envelope;            // kOnsetChunk floats, owned
    float* smoothed;            // kOnsetChunk floats, owned
    int32_t state;              // 0 quiet, 1 onset
    float onsetRatio;
    float releaseRatio;
    float floor;
};

// A quiet detector for one channel at sampleRate Hz with OnsetDefaults and no
// callback. Null when memory is short.
OnsetDetector* OnsetDetectorCreate (float sampleRate);

// Stores the parameters and recomputes the follower coefficient, the smoothing
// low-pass and the three ratios; the envelope state stays. A decay or
// smoothing time of 0 or less makes that stage follow its input at once.
void OnsetDetectorSetParams (OnsetDetector* detector, const OnsetParams& params);

// The function called at each onset, and its user pointer (null for none).
void OnsetDetectorSetCallback (OnsetDetector* detector, OnsetCallback callback, void* user);

// Audio thread: analyses n samples of the input channels (summed when there
// are several), calling the callback at every onset.
void OnsetDetectorProcess (OnsetDetector* detector, const float* const* inputs, int64_t n);

// Frees the detector and everything it owns; null is ignored.
void OnsetDetectorDelete (OnsetDetector* detector);
