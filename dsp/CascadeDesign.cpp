/*
 * Multiplies a cascade's power response into an array section by section, turning each stored
 * monic section into a biquad.
 */
#include "dsp/CascadeDesign.h"

namespace
{
const float identityPair[2] = { 0.0f, 0.0f };
}

const CascadeDesignSingle CascadeDesignIdentity = { 1, identityPair, identityPair, 1.0f };

void CascadeDesignResponse (const CascadeDesign& design, const ComplexPoint* points, float* values, int n)
{
    if (design.sections <= 0)
    {
        // Without sections only the gain remains, squared because the values hold power: a gain of
        // 0.5 multiplies each by 0.25.
        const float power = (float) (design.gain * design.gain);
        for (int i = 0; i < n; ++i)
            values[i] *= power;
        return;
    }
    for (int s = 0; s < design.sections; ++s)
    {
        const double g = s == design.sections - 1 ? design.gain : 1.0;
        const BiquadCoefs coefs = { g, g * design.num[2 * s], g * design.num[2 * s + 1],
                                    design.den[2 * s], design.den[2 * s + 1] };
        BiquadMagResponse (coefs, points, values, n);
    }
}
