/*
 * Computes filter curves for drawing by evaluating transfer functions directly. A table of
 * unit-circle points is built for a log-spaced axis, a value array starts at one, each section
 * multiplies its squared magnitude into that array, and the product is finally converted to
 * decibels in place.
 */
#include "dsp/BiquadResponse.h"

#include "dsp/AllocHooks.h"

#include <cmath>

void ComplexExpTable (ComplexPoint* points, float sampleRate, float fmin, float fmax, int count)
{
    if (points == nullptr || count <= 0)
        return;

    // The frequency is stepped by repeated single-precision multiplication, so rounding
    // accumulates along the axis. From 20 Hz to 20480 Hz with 10 points each step doubles, and the
    // last point is 10240 Hz.
    float w = (float) (2.0 * kBiquadPi * (double) fmin / (double) sampleRate);
    const float ratio = std::pow (fmax / fmin, 1.0f / (float) count);
    for (int i = 0; i < count; ++i)
    {
        points[i].re = (float) std::cos ((double) w);
        points[i].im = (float) -std::sin ((double) w);
        w *= ratio;
    }
}

ComplexPoint* ComplexExpTableCreate (const LogFreqAxis& axis)
{
    ComplexPoint* points = ResponseAllocPoints (axis.count);
    if (points != nullptr)
        ComplexExpTable (points, axis.sampleRate, axis.fmin, axis.fmax, axis.count);
    return points;
}

void BiquadMagResponse (const BiquadCoefs& c, const ComplexPoint* points, float* values, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // z^-1 = points[i], z^-2 = its square; every partial result single.
        const float zr = points[i].re;
        const float zi = points[i].im;
        const float z2r = zr * zr - zi * zi;
        const float z2i = 2.0f * zr * zi;

        const float numRe = (float) (c.b0 + c.b1 * zr + c.b2 * z2r);
        const float numIm = (float) (c.b1 * zi + c.b2 * z2i);
        const float denRe = (float) (1.0 + c.a1 * zr + c.a2 * z2r);
        const float denIm = (float) (c.a1 * zi + c.a2 * z2i);

        const float num = numRe * numRe + numIm * numIm;
        const float den = denRe * denRe + denIm * denIm;
        values[i] *= num / den;
    }
}

int LogFreqIndex (float f, float fmin, float fmax, int n)
{
    // Inverts the spacing of the table: on that same axis 80 Hz gives 10 * log 4 / log 1024 = 2,
    // while 20480 Hz gives 10 and is limited to 9.
    const double e = std::log ((double) (f / fmin)) * (double) n / std::log ((double) (fmax / fmin));
    const long index = std::lround (e);
    return index < n ? (int) index : n - 1;
}

float PowerToDb (float x)
{
    // The factor is 10 because the input is already a squared magnitude; zero and NaN both fail
    // the test and give the floor.
    return x > 0.0f ? 10.0f * std::log10 (x) : -144.0f;
}

void PowerToDbArray (float* values, int count)
{
    for (int i = 0; i < count; ++i)
        values[i] = PowerToDb (values[i]);
}

void ResponseFillOne (float* values, int count)
{
    for (int i = 0; i < count; ++i)
        values[i] = 1.0f;
}

ComplexPoint* ResponseAllocPoints (int count)
{
    if (count <= 0)
        return nullptr;
    return static_cast<ComplexPoint*> (DspCalloc ((size_t) count * sizeof (ComplexPoint)));
}

float* ResponseAllocOnes (int count)
{
    if (count <= 0)
        return nullptr;
    float* values = static_cast<float*> (DspMalloc ((size_t) count * sizeof (float)));
    if (values != nullptr)
        ResponseFillOne (values, count);
    return values;
}
