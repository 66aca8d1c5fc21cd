// Second-order (and first-order) filter sections: the coefficient designs of
// every section type and the runners that filter float audio through them.
// Designs are pure functions, called on the audio thread by the owning effects
// and on the message thread by the response display; runners are audio-thread.
#pragma once

#include "dsp/TableLookupLinear.h"

#include <cstdint>

// Input of every design.
struct BiquadParams
{
    float sampleRate;   // Hz
    float freq;         // corner, centre or cut-off frequency, Hz
    float shape;        // octaves (peak bandwidth, notch and band width) or Q (shelves)
    float gainDb;       // dB, peak and shelves
    float outGain;      // linear factor on the whole numerator; 1 for unity
};

// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct BiquadCoefs
{
    double b0;
    double b1;
    double b2;
    double a1;
    double a2;
};

// H(z) = (b0 + b1 z^-1) / (1 + a1 z^-1).
struct FirstOrderCoefs
{
    double b0;
    double b1;
    double a1;
};

// Section types of BiquadDesign.
enum BiquadType
{
    BIQUAD_LOWPASS_ONE_ZERO = 0,    // two-pole low-pass, one zero at half the rate
    BIQUAD_LOWPASS = 1,             // two-pole low-pass, double zero at half the rate
    BIQUAD_HIGHPASS = 2,            // two-pole high-pass, double zero at 0 Hz
    BIQUAD_PEAK = 3,                // bell; shape = bandwidth in octaves
    BIQUAD_NOTCH = 4,               // shape = width in octaves
    BIQUAD_BANDPASS_INVERTED = 5,   // -(what the notch removes); shape = width in octaves
    BIQUAD_LOW_SHELF = 6,           // Q 0.70710677
    BIQUAD_HIGH_SHELF = 7,          // Q 0.70710677
    BIQUAD_LOW_SHELF_BUMP = 8,      // with counter-bump, Q from shape
    BIQUAD_HIGH_SHELF_BUMP = 9,     // with counter-bump, Q from shape
    BIQUAD_LOW_SHELF_Q = 10,        // Q = shape
    BIQUAD_HIGH_SHELF_Q = 11,       // Q = shape
    BIQUAD_TYPE_COUNT = 12
};

constexpr BiquadCoefs kBiquadIdentity = { 1.0, 0.0, 0.0, 0.0, 0.0 };

// Pi in double precision, for the designs and the response maths.
constexpr double kBiquadPi = 3.14159265358979323846;

// Guarded arithmetic of the designs: a zero divisor gives +1e10 or -1e10 by the
// sign of the numerator, the log of a non-positive value -1e10, the root of a
// negative value 0.
double SafeDiv (double a, double b);
double SafeTan (double x);
double SafeLog (double x);
double SafeSqrt (double x);
// -x for x < 0, else 0.
double NegPart (double x);

// Coefficients of a section of the given type (BiquadType); any other type
// value gives the identity. Never fails.
BiquadCoefs BiquadDesign (int type, const BiquadParams& params);

// Type 0 for (sampleRate Hz, freq Hz, linear gain).
BiquadCoefs LowpassBiquadDesign (float sampleRate, float freq, float gain);

// Pole of a one-pole low-pass with its -3 dB point at freq (Hz); in (0, 1],
// 1 at 0 Hz.
double OnePoleCoef (double sampleRate, double freq);

// First-order high-pass with gain `gain` at half the rate and zero at 0 Hz;
// {gain, 0, 0} for a frequency at or below 0.
FirstOrderCoefs FirstOrderHighpassDesign (float sampleRate, float freq, float gain);

// Shelf (low when high is false) with its half-dB point at freq, Q as given.
BiquadCoefs ShelfDesign (float sampleRate, float freq, float gainDb, float q, float outGain, bool high);

// Shelf with the counter-bump of types 8 and 9; q is the shape.
BiquadCoefs ShelfDesignBump (float sampleRate, float freq, float gainDb, float q, float outGain, bool high);

// (Q, frequency factor) points of the counter-bump shelves, looked up with
// TableLookupLinear.
extern const LinearLookupTable ShelfFreqTable;

// One channel, n samples; state is {w1, w2}. in and out may be the same buffer.
void BiquadRun (const float* in, float* out, int n, const BiquadCoefs& coefs, double* state);

// One channel through a first-order section; state is {w1}.
void FirstOrderRun (const float* in, float* out, int n, const FirstOrderCoefs& coefs, double* state);

// Multichannel kernels. Each channel c runs from inputs[c] to outputs[c]
// (which may be the same buffer) with its state states[c] = {w1, w2}; both
// pointer arrays are advanced by n on return.

// One coefficient set.
void BiquadRunMulti (int channels, const float** inputs, float** outputs, int n,
                     const BiquadCoefs& coefs, double* const* states);

// Sections in series, section k with coefs[k] and its states in states[k]
// (channels x {w1, w2}): exactly BiquadRunMulti for each section in turn, the
// first from inputs to outputs and the rest in place on outputs, every
// section's output rounded to float. No section copies inputs to outputs.
void BiquadRunMultiSeries (int sections, int channels, const float** inputs, float** outputs, int n,
                           const BiquadCoefs* const* coefs, double* const* states);

// Before each sample every coefficient grows by its increment; the advanced
// coefficients are stored back into coefs.
void BiquadRunMultiInterp (int channels, const float** inputs, float** outputs, int n,
                           BiquadCoefs& coefs, const BiquadCoefs& increments, double* const* states);

// y = (1 - pos) * y_old + pos * y_new per sample, pos growing by step after
// each sample from the same start in every channel; returns the position after
// the last sample.
float BiquadRunMultiXfade (int channels, const float** inputs, float** outputs, int n,
                           const BiquadCoefs& oldCoefs, double* const* oldStates,
                           const BiquadCoefs& newCoefs, double* const* newStates,
                           float pos, float step);
