// Broadband noise reduction in the short-time spectrum with noise-floor
// learning: every bin of a Hann-windowed, zero-padded frame is weighted by a
// gain that compares its power with a per-bin noise floor held as 31 band
// levels per channel. Init and destroy run on the main thread while no block
// is processed; processing, the settings and the learn-complete callback run
// on the audio thread; the three spectra are read on the editor's thread.
#pragma once

#include "dsp/BiquadDesign.h"
#include "dsp/RealFft.h"
#include "dsp/SpectData.h"
#include "dsp/TableLookupLinear.h"
#include "restoration/KneeCurve.h"
#include "restoration/ScaleCurve.h"

#include <cstdint>

constexpr int kDenoiseMaxChannels = 2;
constexpr int kDenoiseBandCount = 31;
constexpr int kDenoiseHistoryLength = 4;
// The floor of a band that is unset, above half the rate or outside the
// channels, dB on the display scale.
constexpr float kDenoiseFloorNone = -160.0f;

// Called with its user pointer on the audio thread, inside DenoiseProcess,
// when a learning run completes; the new floors are then readable with
// DenoiseGetFloor.
typedef void (*DenoiseLearnCallback) (void* user);

// Sizes are fixed at initialisation: frame N by rate family (128 .. 2048),
// hop H = N/4, FFT M = 4N, bins B = M/2 + 1. Internal powers are |X|^2 of the
// frame; times s^2 (s = 4/N) they are on the display scale of the spectra,
// where a sine of peak amplitude a reads a^2. norm = -20 log10 s dB.
struct Denoise
{
    float sampleRate;
    int channels;
    int frameSize;
    int hop;
    int fftSize;
    int bins;

    float scale;
    float norm;

    float* inputRing[kDenoiseMaxChannels];     // DC-blocked input, N + H samples
    int inputRingLength;
    int inputWrite;
    int hopPosition;                           // samples of the current hop taken in

    float* outputRing[kDenoiseMaxChannels];    // overlap-added output, N + 2H samples
    int outputRingLength;
    int outputRead;

    float* work;                               // 2M: frame, spectrum, resynthesised frame
    float* power;                              // B: the current frame's bin powers

    float* learnSum[kDenoiseMaxChannels];      // B each: summed powers of the run
    float* noisePower[kDenoiseMaxChannels];    // B each: per-bin noise floor, internal scale

    float* window;                             // N: analysis window
    float* fadeIn;                             // H: taper of the wrapped-round part
    float* fadeOut;                            // H: taper of the tail

    float* outputPower;                        // B: a row on the display scale

    SpectDataSize spectSize;                   // {M, C}
    SpectData* inputSpect;
    SpectData* outputSpect;                    // the input spectrum while learning
    SpectData* floorSpect;

    int bandCount;
    LinearTablePoint* bandTable[kDenoiseMaxChannels];   // {Hz, dB internal} per band
    LinearLookupTable bandLookup[kDenoiseMaxChannels];

    int floorsDirty;
    float bandFloor[kDenoiseMaxChannels][kDenoiseBandCount];   // dB, display scale

    const KneeCurve* knee;

    int learnMode;
    int learning;
    int manualMode;
    int learnedFrames;
    int framesToLearn;
    float learnTime;                           // seconds
    int autoAttack;
    float frameRate;                           // frames per second

    float* gain[kDenoiseMaxChannels];          // B each: smoothed gain per bin

    int scalePointBins[kScalePointCount];
    ScaleCurve threshold;
    ScaleCurve amount;
    ScaleCurve attack;
    ScaleCurve release;

    float energyHistory[kDenoiseMaxChannels][kDenoiseHistoryLength];
    float peakHistory[kDenoiseMaxChannels][kDenoiseHistoryLength];
    float peakDecay;                           // per frame
    int historyIndex;                          // 0 .. 3

    double dcState[kDenoiseMaxChannels];
    FirstOrderCoefs dcBlocker;                 // 10 Hz high-pass

    void* learnUser;
    DenoiseLearnCallback learnCallback;

    RealFft* fft;                              // size M, full complex layout

    // Storage of the learned spectrum's smoothing, so that completing a run
    // allocates nothing on the audio thread.
    float* smoothed;                           // B
    float* smoothWindow;
    int smoothWindowCapacity;
};

// Life cycle (main thread, no block in progress).

// Fills caller storage for sampleRate Hz and channels (at most 2 are kept):
// threshold 9 dB, amount 24 dB, attack 10 ms, release 100 ms, soft knee, auto
// attack, timed learning of 0.5 s, every floor -160 dB. False, with a log
// line and the record zeroed (it then processes nothing), for a sample rate
// that is not a positive number, no channels or short memory. The record
// must not hold a live initialisation.
bool DenoiseInit (Denoise* r, float sampleRate, int channels);

// DenoiseInit in a record from DspMalloc; null on failure.
Denoise* DenoiseCreate (float sampleRate, int channels);

// Frees everything the record owns (not the record) and zeroes it; safe to
// repeat.
void DenoiseDestroy (Denoise* r);

// DenoiseDestroy and DspFree of the record; nothing for null.
void DenoiseDelete (Denoise* r);

// Audio thread.

// n samples of every channel: outputs (which may be the inputs) receive the
// reduced signal, delayed by DenoiseGetLatency; monitors (other buffers than
// the inputs and outputs; a null array or channel pointer writes none)
// receive what was removed: the delayed DC-blocked input minus the output.
void DenoiseProcess (Denoise* r, const float* const* inputs, float* const* outputs, float* const* monitors,
                     int64_t n);

// Clears the signal history (rings, positions, DC blocker); gains, onset
// histories, floors, spectra and the learning state carry on.
void DenoiseReset (Denoise* r);

// Delay of the output in samples: N + N/4.
int DenoiseGetLatency (const Denoise* r);

// Settings, audio thread between blocks; they take effect from the next
// DenoiseProcess.

// Power ratio above the noise floor (dB) from which a bin keeps its level.
void DenoiseSetThreshold (Denoise* r, float db);
// Largest reduction of a bin (dB).
void DenoiseSetAmount (Denoise* r, float db);
// Time constant of rising gains (ms).
void DenoiseSetAttack (Denoise* r, float ms);
// Time constant of falling gains (ms).
void DenoiseSetRelease (Denoise* r, float ms);
// Scale point i (0 .. 10, at 20 Hz .. 20 kHz) of each shaped setting; other
// indices are ignored.
void DenoiseSetThrScale (Denoise* r, int i, float factor);
void DenoiseSetAmtScale (Denoise* r, int i, float factor);
void DenoiseSetAttScale (Denoise* r, int i, float factor);
void DenoiseSetRelScale (Denoise* r, int i, float factor);
// 0 soft, 1 medium, 2 hard; clamped.
void DenoiseSetKnee (Denoise* r, int index);
// Floor of band 0 .. 30 of channel ch (dB, display scale); a channel or band
// the module lacks and a value that is not a number are ignored.
void DenoiseSetFloor (Denoise* r, int ch, int band, float db);
// The band floor (dB, display scale); -160 for a channel or band it lacks.
float DenoiseGetFloor (const Denoise* r, int ch, int band);
// Arms learning (on) or, off, ends a manual run (new floors at the next
// frame) or abandons a timed run (old floors kept).
void DenoiseSetLearnMode (Denoise* r, bool on);
// Manual runs last while learn mode is on; timed runs last seconds.
void DenoiseSetLearnTime (Denoise* r, bool manual, float seconds);
// Gains jump at onsets and offsets when on; switching on clears the onset
// histories.
void DenoiseSetAutoAttack (Denoise* r, bool on);
// Zeroes the energy and peak histories of every channel.
void DenoiseClearOnsetHistory (Denoise* r);
// The learn-complete callback and its user pointer (null: none).
void DenoiseSetLearnCallback (Denoise* r, DenoiseLearnCallback callback, void* user);

// Spectra, any thread: each has one row of B bins per channel on the display
// scale. A read copies every row into out[r] and returns true when a new
// spectrum is ready (and clears the ready flag), else false.
SpectDataSize DenoiseGetSpectSize (const Denoise* r);
bool DenoiseReadInputSpect (Denoise* r, float* const* out);
bool DenoiseReadOutputSpect (Denoise* r, float* const* out);
bool DenoiseReadFloorSpect (Denoise* r, float* const* out);
