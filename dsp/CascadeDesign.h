// A filter design as a cascade of second-order sections with monic
// numerators and one overall gain, and its response for drawing. Designs are
// constant data read on the audio thread (loading) and the message thread
// (the display); the response function is pure.
#pragma once

#include "dsp/BiquadResponse.h"

// Section i is (1 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2), with
// (b1, b2) = num[2i], num[2i+1] and (a1, a2) = den[2i], den[2i+1]; the gain
// scales the cascade's output.
struct CascadeDesign
{
    int sections;
    const double* num;
    const double* den;
    double gain;
};

// The same in single precision (the identity design is held this way).
struct CascadeDesignSingle
{
    int sections;
    const float* num;
    const float* den;
    float gain;
};

// One section with all four coefficients 0 and gain 1.
extern const CascadeDesignSingle CascadeDesignIdentity;

// values[i] *= |H|^2 of the whole cascade at z^-1 = points[i] (a
// ComplexExpTable), section by section, the gain multiplied into the last
// section's numerator.
void CascadeDesignResponse (const CascadeDesign& design, const ComplexPoint* points, float* values, int n);
