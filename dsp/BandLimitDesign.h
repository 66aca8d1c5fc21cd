// The band limiter's precomputed designs: for each filter type a low-pass and
// a high-pass cascade at each of 147 cut-offs a semitone apart, the rule that
// picks the cut-off nearest to a frequency, and row-0 shortcuts for the
// response display. Constant tables and pure functions, read on the audio
// thread and on the message thread.
#pragma once

#include "dsp/CascadeDesign.h"

constexpr int BAND_LIMIT_CUTOFF_COUNT = 147;
constexpr int BAND_LIMIT_TYPE_COUNT = 4;

struct BandLimitDesign
{
    int maxSections;                 // largest section count of the designs
    int count;                       // cut-offs, 147
    const float* cutoffs;            // 2^(k/12) / 4800 of half the rate
    const CascadeDesign* lowpass;    // one per cut-off
    const CascadeDesign* highpass;
};

struct BandLimitTypeRow
{
    const char* name;
    BandLimitDesign design;
};

// Row 0 "60 dB/oct, 10th order elliptical" (what every band limiter uses),
// then 8th, 6th and 4th order Butterworth. Generated into
// dsp/tables/BandLimitTables.cpp by scripts/gen_bandlimit_tables.py.
extern const BandLimitTypeRow BandLimitTypeTable[BAND_LIMIT_TYPE_COUNT];

// Index of the cut-off nearest to freq (Hz) at sampleRate (Hz); a frequency
// exactly between two cut-offs takes the lower one, one below the first 0
// and one above the last count - 1.
int BandLimitNearestCutoff (const BandLimitDesign& design, float freq, float sampleRate);

// Row 0 shortcuts for the display.
// The nearest cut-off index on row 0.
int BandLimitNearestIndex (float freq, float sampleRate);
// The row-0 design at index (clamped to the table).
const CascadeDesign& BandLimitLowpassDesign (int index);
const CascadeDesign& BandLimitHighpassDesign (int index);
// values[i] *= |H|^2 of the row-0 design nearest to freq (Hz) at the points
// of a ComplexExpTable for sampleRate.
void BandLimitLowpassResponse (float freq, float sampleRate, const ComplexPoint* points, float* values, int n);
void BandLimitHighpassResponse (float freq, float sampleRate, const ComplexPoint* points, float* values, int n);
