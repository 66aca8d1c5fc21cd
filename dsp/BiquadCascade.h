// Multichannel runner of a CascadeDesign: every channel through the active
// second-order sections in order, then times the output gain. Coefficients
// and state are double; samples are single. Created with its owner; loaded
// and processed on the owner's audio thread.
#pragma once

#include "dsp/CascadeDesign.h"

struct BiquadCascade
{
    int channels;
    int maxSections;
    int activeSections;
    double outputGain;
    double* coefs;        // maxSections x (a2, b2, a1, b1)
    double** states;      // per channel maxSections x (w2, w1)
};

// A cascade with no active section and everything zeroed; null (with a log
// line) when channels or maxSections is below 1 or memory is short.
BiquadCascade* BiquadCascadeCreate (int channels, int maxSections);
void BiquadCascadeDestroy (BiquadCascade* cascade);

// Loads a design and zeroes every channel's state. A design with more
// sections than the cascade holds, a negative count or missing coefficients
// is refused: false, a log line, and the cascade keeps what it had.
bool BiquadCascadeLoad (BiquadCascade* cascade, const CascadeDesign& design);
bool BiquadCascadeLoadSingle (BiquadCascade* cascade, const CascadeDesignSingle& design);
// The same from (b1, b2) pairs, (a1, a2) pairs and a gain.
bool BiquadCascadeLoadArrays (BiquadCascade* cascade, int sections, const double* num, const double* den,
                              double gain);
bool BiquadCascadeLoadArraysSingle (BiquadCascade* cascade, int sections, const float* num, const float* den,
                                    float gain);
// Runs only the first `sections` loaded sections (clamped to 0 .. maximum).
void BiquadCascadeSetActiveSections (BiquadCascade* cascade, int sections);

// n samples of every channel; the same buffers may stand in both arrays.
void BiquadCascadeProcess (BiquadCascade* cascade, const float* const* inputs, float* const* outputs, int n);
// Zeroes every channel's state.
void BiquadCascadeClear (BiquadCascade* cascade);
