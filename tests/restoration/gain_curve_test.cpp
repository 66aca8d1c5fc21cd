// The static curve of the gain computer: straight parts, the circular knee
// that joins them, compressor and expander directions, automatic makeup.

#include "restoration/GainCurve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The gate as the dynamics effect sets it up: threshold -30 dB, ratio 2.5
// passed as its reciprocal, makeup 0.
GainCurve GateCurve (float knee)
{
    GainCurve curve;
    GainCurveBuild (&curve, { false, 1.0f / 2.5f, -30.0f, 0.0f, knee });
    return curve;
}

float GainAt (const GainCurve& curve, float x)
{
    return GainCurveEval (&curve, x) - x;
}

// Slope of the curve at x, dB of output per dB of input.
float SlopeAt (const GainCurve& curve, float x)
{
    const float h = 0.01f;
    return (GainCurveEval (&curve, x + h) - GainCurveEval (&curve, x - h)) / (2.0f * h);
}

struct GainCase
{
    float knee;    // dB
    float input;   // dB
    float gain;    // dB
    float tolerance;
};
} // namespace

TEST (GainCurve, GateGainAcrossLevelsAndKnees)
{
    const GainCase cases[] = {
        { 6.0f, -20.0f, 0.0f, 1e-4f },     { 6.0f, -26.0f, -0.003f, 5e-4f }, { 6.0f, -28.0f, -0.275f, 1e-3f },
        { 6.0f, -30.0f, -1.135f, 1e-3f },  { 6.0f, -32.0f, -3.017f, 1e-3f }, { 6.0f, -35.0f, -7.5f, 1e-3f },
        { 6.0f, -40.0f, -15.0f, 1e-3f },   { 6.0f, -60.0f, -45.0f, 1e-3f },  { 6.0f, -144.0f, -171.0f, 1e-2f },
        { 0.0f, -30.0f, 0.0f, 1e-4f },     { 0.0f, -32.0f, -3.0f, 1e-3f },   { 0.0f, -10.0f, 0.0f, 1e-4f },
        { 12.0f, -30.0f, -2.27f, 1e-3f },  { 12.0f, -26.0f, -0.55f, 1e-3f }, { 12.0f, -16.0f, 0.0f, 1e-4f },
    };
    for (const GainCase& c : cases)
    {
        const GainCurve curve = GateCurve (c.knee);
        EXPECT_NEAR (GainAt (curve, c.input), c.gain, c.tolerance) << "knee " << c.knee << " input " << c.input;
    }
}

TEST (GainCurve, KneeIsAnArcTangentToBothPartsAndSpansTheKneeAlongEach)
{
    for (float knee : { 3.0f, 6.0f, 12.0f, 24.0f })
    {
        const GainCurve curve = GateCurve (knee);
        // The knee points lie the knee's length from the corner along each part.
        EXPECT_NEAR (Vec2Distance (curve.kneeStart, curve.corner), knee, 1e-3f);
        EXPECT_NEAR (Vec2Distance (curve.kneeEnd, curve.corner), knee, 1e-3f);
        EXPECT_NEAR (Vec2Distance (curve.centre, curve.kneeEnd), curve.radius, 1e-3f * knee);

        // Continuous at both ends, with the slope of the part it meets there.
        const float ks = curve.kneeStart.x;
        const float ke = curve.kneeEnd.x;
        EXPECT_NEAR (GainCurveEval (&curve, ks - 1e-3f), GainCurveEval (&curve, ks + 1e-3f), 1e-2f);
        EXPECT_NEAR (GainCurveEval (&curve, ke - 1e-3f), GainCurveEval (&curve, ke + 1e-3f), 1e-2f);
        EXPECT_NEAR (SlopeAt (curve, ks + 0.05f), 2.5f, 0.1f);
        EXPECT_NEAR (SlopeAt (curve, ke - 0.05f), 1.0f, 0.1f);

        // Inside the knee the slope falls steadily from 2.5 to 1 and the arc
        // stays below both straight parts.
        float previous = 3.0f;
        for (float x = ks + 0.1f; x < ke - 0.1f; x += 0.1f)
        {
            const float slope = SlopeAt (curve, x);
            EXPECT_LT (slope, previous + 1e-2f) << x;
            previous = slope;
            EXPECT_LE (GainCurveEval (&curve, x), x + 1e-4f);
            EXPECT_LE (GainCurveEval (&curve, x), -30.0f + (x + 30.0f) * 2.5f + 1e-3f);
        }
    }
}

TEST (GainCurve, RatioOneIsFlatAtTheMakeup)
{
    for (float makeup : { 0.0f, 6.0f, -12.0f })
        for (float knee : { 0.0f, 6.0f, 24.0f })
        {
            GainCurve curve;
            GainCurveBuild (&curve, { false, 1.0f, -30.0f, makeup, knee });
            for (float x : { -144.0f, -60.0f, -30.5f, -30.0f, -29.5f, -10.0f, 0.0f, 12.0f })
                EXPECT_NEAR (GainAt (curve, x), makeup, 1e-4f) << makeup << " " << knee << " " << x;
        }
}

TEST (GainCurve, MakeupShiftsTheWholeCurve)
{
    GainCurve plain;
    GainCurve lifted;
    GainCurveBuild (&plain, { false, 0.4f, -30.0f, 0.0f, 6.0f });
    GainCurveBuild (&lifted, { false, 0.4f, -30.0f, 9.0f, 6.0f });
    for (float x = -80.0f; x <= 0.0f; x += 0.5f)
        EXPECT_NEAR (GainAt (lifted, x), GainAt (plain, x) + 9.0f, 1e-3f) << x;
}

TEST (GainCurve, CompressorAboveTheThresholdWithAutomaticMakeup)
{
    // Ratio 4 from -20 dB: above the threshold the output rises 1 dB per 4.
    GainCurve hard;
    GainCurveBuild (&hard, { false, 4.0f, -20.0f, 0.0f, 0.0f });
    EXPECT_NEAR (GainAt (hard, -40.0f), 0.0f, 1e-4f);
    EXPECT_NEAR (GainAt (hard, -20.0f), 0.0f, 1e-4f);
    EXPECT_NEAR (GainAt (hard, 0.0f), -15.0f, 1e-3f);

    // Automatic makeup lifts it by (1/4 - 1) x -20 = 15 dB, so 0 dB maps to 0 dB;
    // an expander ignores the flag.
    GainCurve automatic;
    GainCurveBuild (&automatic, { true, 4.0f, -20.0f, 0.0f, 0.0f });
    EXPECT_NEAR (GainAt (automatic, 0.0f), 0.0f, 1e-3f);
    EXPECT_NEAR (GainAt (automatic, -40.0f), 15.0f, 1e-3f);
    GainCurve expander;
    GainCurveBuild (&expander, { true, 0.4f, -30.0f, 0.0f, 0.0f });
    EXPECT_NEAR (GainAt (expander, -40.0f), -15.0f, 1e-3f);

    // A soft knee rounds the compressor's corner from below.
    GainCurve soft;
    GainCurveBuild (&soft, { false, 4.0f, -20.0f, 0.0f, 6.0f });
    EXPECT_LT (GainAt (soft, -20.0f), -0.1f);
    EXPECT_NEAR (GainAt (soft, -30.0f), 0.0f, 1e-4f);
    EXPECT_NEAR (GainAt (soft, 0.0f), -15.0f, 1e-3f);
}

TEST (GainCurve, VerticalLowerPartGivesTheFloor)
{
    GainCurve curve;
    GainCurveBuild (&curve, { false, 0.0f, -30.0f, 0.0f, 0.0f });
    EXPECT_EQ (GainCurveEval (&curve, -40.0f), -96.0f);
    EXPECT_NEAR (GainCurveEval (&curve, -20.0f), -20.0f, 1e-4f);
}

TEST (GainCurve, NeverNaNAtTheKneeEnds)
{
    for (float knee : { 0.5f, 6.0f, 24.0f })
        for (float ratio : { 0.02f, 0.4f, 0.99f, 1.01f, 4.0f, 50.0f })
        {
            GainCurve curve;
            GainCurveBuild (&curve, { false, ratio, -30.0f, 0.0f, knee });
            for (float x : { curve.kneeStart.x, std::nextafter (curve.kneeEnd.x, -1e9f), curve.kneeEnd.x,
                             std::nextafter (curve.kneeStart.x, 1e9f) })
                EXPECT_FALSE (std::isnan (GainCurveEval (&curve, x))) << knee << " " << ratio;
        }
}
