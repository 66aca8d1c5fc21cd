/*
 * Turns one setting and its eleven scale factors into a factor for each FFT bin. The setters only
 * store and mark the curve dirty; ScaleCurveUpdate does the mapping and interpolation, using bin
 * positions from ScalePointBins. It rebuilds whatever the flag says, so testing dirty is up to the
 * caller.
 */
#include "restoration/ScaleCurve.h"

#include "dsp/AllocHooks.h"

#include <algorithm>
#include <cmath>

float ThresholdMap (float db, float)
{
    // 10 dB gives 10; 0 dB and below give 1.
    return std::max (1.0f, std::pow (10.0f, db / 10.0f));
}

float AmountMap (float db, float)
{
    return std::min (1.0f, std::pow (10.0f, -db / 20.0f));
}

float TimeConstantMap (float ms, float framePeriod)
{
    // The divisor never falls below framePeriod, so 0 ms gives 1. With 10 ms frames, 50 ms gives
    // 0.2.
    return framePeriod / std::max (framePeriod, ms / 1000.0f);
}

float ScalePointFrequency (int i)
{
    const float ratio = (float) std::pow (1000.0, 0.1);
    float f = 20.0f;
    for (int k = 0; k < i; ++k)
        f *= ratio;
    return f;
}

void ScalePointBins (float sampleRate, int fftSize, int* bins)
{
    for (int i = 0; i < kScalePointCount; ++i)
        bins[i] = (int) std::round ((float) fftSize * ScalePointFrequency (i) / sampleRate);
}

bool ScaleCurveInit (ScaleCurve* curve, float value, int binCount)
{
    curve->value = value;
    curve->perBin = binCount > 0 ? static_cast<float*> (DspCalloc ((size_t) binCount * sizeof (float))) : nullptr;
    for (int i = 0; i < kScalePointCount; ++i)
    {
        curve->points[i] = 1.0f;
        curve->mapped[i] = 0.0f;
    }
    curve->dirty = 1;
    return curve->perBin != nullptr;
}

void ScaleCurveDestroy (ScaleCurve* curve)
{
    DspFree (curve->perBin);
    curve->perBin = nullptr;
}

void ScaleCurveSetValue (ScaleCurve* curve, float value)
{
    curve->value = value;
    curve->dirty = 1;
}

void ScaleCurveSetPoint (ScaleCurve* curve, int i, float factor)
{
    if (i < 0 || i >= kScalePointCount)
        return;
    curve->points[i] = factor;
    curve->dirty = 1;
}

void ScaleCurveUpdate (ScaleCurve* curve, ScaleCurveMap map, float framePeriod, const int* pointBins, int binCount)
{
    const float* mapped = curve->mapped;
    float* perBin = curve->perBin;
    for (int i = 0; i < kScalePointCount; ++i)
        curve->mapped[i] = map (curve->points[i] * curve->value, framePeriod);

    for (int k = 0; k < std::min (pointBins[0], binCount); ++k)
        perBin[k] = mapped[0];

    for (int i = 0; i + 1 < kScalePointCount; ++i)
    {
        const int from = pointBins[i];
        const int to = pointBins[i + 1];
        // Neighbouring points can share a bin (at 48 kHz and 512 points, 20 and 40 Hz both round
        // to bin 0); skipping them avoids a zero span.
        if (to <= from)
            continue;
        const float span = (float) (to - from);
        for (int k = std::max (from, 0); k < std::min (to, binCount); ++k)
        {
            // Measured from the unclamped start, so clamping the loop does not change the slope.
            const float d = (float) (k - from) / span;
            perBin[k] = d * mapped[i + 1] + (1.0f - d) * mapped[i];
        }
    }

    for (int k = std::max (pointBins[kScalePointCount - 1], 0); k < binCount; ++k)
        perBin[k] = mapped[kScalePointCount - 1];
    curve->dirty = 0;
}
