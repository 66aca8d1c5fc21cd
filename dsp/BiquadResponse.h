// Frequency-response maths for drawing filter curves without running audio:
// complex exponentials at log-spaced frequencies, the squared magnitude of a
// section at those points, the index of a frequency on that axis and power in
// decibels. Pure functions; the display calls them on the message thread.
#pragma once

#include "dsp/BiquadDesign.h"

// One single-precision complex value.
struct ComplexPoint
{
    float re;
    float im;
};

// A log-spaced frequency axis: count points from fmin (Hz) towards fmax.
struct LogFreqAxis
{
    float sampleRate;
    float fmin;
    float fmax;
    int count;
};

// Fills points[0 .. count-1] with e^(-j w_i), w_0 = 2 pi fmin / sampleRate,
// w_(i+1) = w_i * (fmax/fmin)^(1/count): the axis stops one ratio short of fmax.
void ComplexExpTable (ComplexPoint* points, float sampleRate, float fmin, float fmax, int count);

// Allocates (allocation hooks) and fills the table of an axis; null when
// count is not positive or memory is short. Free with DspFree.
ComplexPoint* ComplexExpTableCreate (const LogFreqAxis& axis);

// values[i] *= |H|^2 of the section at z^-1 = points[i].
void BiquadMagResponse (const BiquadCoefs& coefs, const ComplexPoint* points, float* values, int count);

// Index of frequency f (Hz, at or above fmin) on an axis of n points from
// fmin to fmax, rounded to nearest and limited to n - 1.
int LogFreqIndex (float f, float fmin, float fmax, int n);

// 10 log10(x) for x > 0, else -144.
float PowerToDb (float x);

// PowerToDb on each of count values, in place.
void PowerToDbArray (float* values, int count);

// values[0 .. count-1] = 1.
void ResponseFillOne (float* values, int count);

// count zeroed complex points from the allocation hooks (null on failure).
ComplexPoint* ResponseAllocPoints (int count);

// count floats set to 1 from the allocation hooks (null on failure).
float* ResponseAllocOnes (int count);
