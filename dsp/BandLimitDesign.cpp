/*
 * Turns a frequency into an index by a linear search through ascending cut-offs, then uses that
 * index to pick a design or evaluate its response. The display helpers are fixed to row 0,
 * whatever type a filter has selected.
 */
#include "dsp/BandLimitDesign.h"

int BandLimitNearestCutoff (const BandLimitDesign& design, float freq, float sampleRate)
{
    const float* cutoff = design.cutoffs;
    // Cut-offs are fractions of half the sample rate: 12000 Hz at 48000 Hz becomes 0.5.
    const float x = 2.0f * freq / sampleRate;
    if (cutoff[0] >= x)
        return 0;
    for (int i = 0; i < design.count - 1; ++i)
    {
        if (x == cutoff[i])
            return i;
        if (cutoff[i] < x && x < cutoff[i + 1])
            return x - cutoff[i] > cutoff[i + 1] - x ? i + 1 : i;
    }
    // Reached when x is at or above the last cut-off.
    return design.count - 1;
}

int BandLimitNearestIndex (float freq, float sampleRate)
{
    return BandLimitNearestCutoff (BandLimitTypeTable[0].design, freq, sampleRate);
}

namespace
{
// With 147 cut-offs, -3 becomes 0 and 200 becomes 146.
int clampIndex (int index)
{
    const int last = BandLimitTypeTable[0].design.count - 1;
    return index < 0 ? 0 : (index > last ? last : index);
}
}

const CascadeDesign& BandLimitLowpassDesign (int index)
{
    return BandLimitTypeTable[0].design.lowpass[clampIndex (index)];
}

const CascadeDesign& BandLimitHighpassDesign (int index)
{
    return BandLimitTypeTable[0].design.highpass[clampIndex (index)];
}

void BandLimitLowpassResponse (float freq, float sampleRate, const ComplexPoint* points, float* values, int n)
{
    CascadeDesignResponse (BandLimitLowpassDesign (BandLimitNearestIndex (freq, sampleRate)), points, values, n);
}

void BandLimitHighpassResponse (float freq, float sampleRate, const ComplexPoint* points, float* values, int n)
{
    CascadeDesignResponse (BandLimitHighpassDesign (BandLimitNearestIndex (freq, sampleRate)), points, values, n);
}
