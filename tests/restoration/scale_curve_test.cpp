/*
 * Checks a gain curve of eleven points over frequency: the maps from settings to factors, the bins
 * the points fall on, and the interpolation that fills one value per bin. The update tests share a
 * fixture that sets the points to 1 .. 11 and passes values through an identity map, so perBin
 * shows the interpolation alone. Setting a point or the value leaves perBin as it was until
 * ScaleCurveUpdate runs.
 */
#include "restoration/ScaleCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Ignoring the second argument keeps the period given to the update out of the expected numbers.
float Identity (float value, float)
{
    return value;
}

// A curve of value 1 whose points 0 .. 10 are 1 .. 11, so the mapped point i
// reads i + 1, over bins of its own placing.
struct CurveFixture
{
    explicit CurveFixture (int binCount) : bins (binCount)
    {
        EXPECT_TRUE (ScaleCurveInit (&curve, 1.0f, binCount));
        for (int i = 0; i < kScalePointCount; ++i)
            ScaleCurveSetPoint (&curve, i, (float) (i + 1));
    }
    ~CurveFixture() { ScaleCurveDestroy (&curve); }

    void Update (const int* pointBins) { ScaleCurveUpdate (&curve, Identity, 0.01f, pointBins, bins); }

    ScaleCurve curve;
    int bins;
};
}

TEST (ScaleCurveMaps, ConvertSettingsToFactors)
{
    // The threshold is a power ratio, 10^(9/10) = 7.943, and the amount an attenuation in
    // amplitude, 10^(-24/20) = 0.0631. Settings of 0 dB and below both give 1.
    EXPECT_NEAR (ThresholdMap (9.0f, 0.0f), 7.943282f, 1e-5);
    EXPECT_FLOAT_EQ (ThresholdMap (0.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ (ThresholdMap (-6.0f, 0.0f), 1.0f);
    EXPECT_NEAR (AmountMap (24.0f, 0.0f), 0.0630957f, 1e-6);
    EXPECT_FLOAT_EQ (AmountMap (0.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ (AmountMap (-6.0f, 0.0f), 1.0f);
    const float period = 128.0f / 48000.0f;
    EXPECT_NEAR (TimeConstantMap (100.0f, period), period / 0.1f, 1e-7);
    // The ratio would be 2.667 ms / 2 ms = 1.33; it is held at 1, as it is for a time of zero.
    EXPECT_FLOAT_EQ (TimeConstantMap (2.0f, period), 1.0f);
    EXPECT_FLOAT_EQ (TimeConstantMap (0.0f, period), 1.0f);
}

TEST (ScaleCurvePoints, SitTenPerDecadeFromTwentyHertz)
{
    // Each point is 1000^(1/10) = 1.995 times the one before.
    const float expected[kScalePointCount] = { 20.0f, 39.9f, 79.6f, 158.9f, 317.0f, 632.5f,
                                               1261.9f, 2517.9f, 5023.8f, 10023.7f, 20000.0f };
    for (int i = 0; i < kScalePointCount; ++i)
        EXPECT_NEAR (ScalePointFrequency (i), expected[i], 0.06f) << "point " << i;

    int bins[kScalePointCount];
    ScalePointBins (48000.0f, 2048, bins);
    EXPECT_EQ (bins[0], 1);
    // 1261.9 Hz x 2048 / 48000 = 53.84, rounded to the nearest bin.
    EXPECT_EQ (bins[6], 54);
    EXPECT_EQ (bins[10], 853);
    ScalePointBins (8000.0f, 512, bins);
    EXPECT_EQ (bins[10], 1280);   // beyond the 257 bins of this size
}

TEST (ScaleCurveUpdate, InterpolatesBetweenPointBinsAndHoldsTheEnds)
{
    CurveFixture f (64);
    const int pointBins[kScalePointCount] = { 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44 };
    f.Update (pointBins);
    const float* v = f.curve.perBin;
    EXPECT_FLOAT_EQ (v[0], 1.0f);
    EXPECT_FLOAT_EQ (v[3], 1.0f);
    EXPECT_FLOAT_EQ (v[4], 1.0f);
    EXPECT_FLOAT_EQ (v[6], 1.5f);
    // Bin 9 lies a quarter of the way from point 1 (bin 8, value 2) to point 2 (bin 12, value 3).
    EXPECT_FLOAT_EQ (v[9], 2.25f);
    EXPECT_FLOAT_EQ (v[42], 10.5f);
    EXPECT_FLOAT_EQ (v[44], 11.0f);
    EXPECT_FLOAT_EQ (v[63], 11.0f);
    EXPECT_EQ (f.curve.dirty, 0);
}

TEST (ScaleCurveUpdate, SkipsEmptySpansAndStopsAtTheBinCount)
{
    // Points 2 and 3 share a bin; points 6 .. 10 lie beyond the 20 bins.
    CurveFixture f (20);
    const int pointBins[kScalePointCount] = { 2, 4, 8, 8, 12, 16, 20, 24, 28, 32, 36 };
    f.Update (pointBins);
    const float* v = f.curve.perBin;
    EXPECT_FLOAT_EQ (v[1], 1.0f);
    EXPECT_FLOAT_EQ (v[6], 2.5f);
    EXPECT_FLOAT_EQ (v[8], 4.0f);    // the span of point 3 begins at its bin
    EXPECT_FLOAT_EQ (v[10], 4.5f);
    // The span from bin 16 to bin 20 is cut at the last bin but keeps its slope: 6 + 3/4.
    EXPECT_FLOAT_EQ (v[19], 6.75f);
}

TEST (ScaleCurveUpdate, IgnoresPointsOutsideTheElevenAndMarksWrites)
{
    CurveFixture f (32);
    const int pointBins[kScalePointCount] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    f.Update (pointBins);
    // A copy is needed, since the next update writes into the same array.
    const std::vector<float> before (f.curve.perBin, f.curve.perBin + 32);
    ScaleCurveSetPoint (&f.curve, 11, 0.0f);
    ScaleCurveSetPoint (&f.curve, -1, 0.0f);
    EXPECT_EQ (f.curve.dirty, 0);
    f.Update (pointBins);
    EXPECT_EQ (std::vector<float> (f.curve.perBin, f.curve.perBin + 32), before);

    ScaleCurveSetValue (&f.curve, 2.0f);
    EXPECT_EQ (f.curve.dirty, 1);
    f.Update (pointBins);
    // Bin 31 lies past the last point and holds its value, 11, times the new curve value 2.
    EXPECT_FLOAT_EQ (f.curve.perBin[31], 22.0f);
}
