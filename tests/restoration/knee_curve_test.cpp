/*
 * Checks the three knee curves through KneeCurveEval and KneeCurveByIndex: values at chosen
 * ratios, a steady fall over the whole range, the ends taken by odd ratios, and the clamping of
 * the index. The expected values match 1 - sqrt(t) for the soft curve, 1 - t for the medium one
 * and sqrt(1 - t) for the hard one.
 */
#include "restoration/KneeCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct KneeCase
{
    const KneeCurve* curve;
    float ratio;
    float expected;
};
}

// The tables spread y(t) over ratios 0 .. 100/101: a ratio of k/101 reads
// y(k/100), and the curve is 0 from 100/101 on.
TEST (KneeCurve, ReadsItsFunctionOverTheStretchedRatio)
{
    const float half = 50.0f / 101.0f;
    const float quarter = 25.0f / 101.0f;
    // At half, t is 0.5, so the curves give 1 - 0.7071 = 0.2929, 0.5 and 0.7071. Ratio 0.995 lies
    // past 100/101 = 0.9901 and so already reads 0.
    const KneeCase cases[] = {
        { &KneeCurveSoft, 0.0f, 1.0f },
        { &KneeCurveMedium, 0.0f, 1.0f },
        { &KneeCurveHard, 0.0f, 1.0f },
        { &KneeCurveSoft, quarter, 0.5f },
        { &KneeCurveMedium, quarter, 0.75f },
        { &KneeCurveHard, quarter, 0.8660254f },
        { &KneeCurveSoft, half, 0.29289322f },
        { &KneeCurveMedium, half, 0.5f },
        { &KneeCurveHard, half, 0.70710678f },
        { &KneeCurveSoft, 100.0f / 101.0f, 0.0f },
        { &KneeCurveHard, 0.995f, 0.0f },
        { &KneeCurveMedium, 1.0f, 0.0f },
        { &KneeCurveHard, 1.0f, 0.0f },
        { &KneeCurveSoft, 40.0f, 0.0f },
    };
    for (const KneeCase& c : cases)
        EXPECT_NEAR (KneeCurveEval (c.curve, c.ratio), c.expected, 2e-6) << "ratio " << c.ratio;
}

TEST (KneeCurve, FallsMonotonicallyAndOrdersTheThreeKnees)
{
    // Starts above the curves' top value of 1 so that the first step passes the comparison.
    float previous[3] = { 2.0f, 2.0f, 2.0f };
    const KneeCurve* curves[3] = { &KneeCurveSoft, &KneeCurveMedium, &KneeCurveHard };
    for (int step = 0; step <= 1000; ++step)
    {
        // Steps of 0.001 are about ten times finer than 1/101, so values between table points are
        // checked too.
        const float ratio = (float) step / 1000.0f;
        float y[3];
        for (int c = 0; c < 3; ++c)
        {
            y[c] = KneeCurveEval (curves[c], ratio);
            EXPECT_LE (y[c], previous[c]) << "ratio " << ratio;
            EXPECT_GE (y[c], 0.0f);
            previous[c] = y[c];
        }
        // A harder knee keeps more of a bin near its threshold.
        EXPECT_LE (y[0], y[1] + 1e-6f);
        EXPECT_LE (y[1], y[2] + 1e-6f);
    }
}

TEST (KneeCurve, RatiosOutsideTheTableTakeItsEnds)
{
    EXPECT_FLOAT_EQ (KneeCurveEval (&KneeCurveSoft, -0.5f), 1.0f);
    // NaN fails every ordered comparison, so it needs a defined end: the one for ratio 0.
    EXPECT_FLOAT_EQ (KneeCurveEval (&KneeCurveHard, std::numeric_limits<float>::quiet_NaN()), 1.0f);
    EXPECT_FLOAT_EQ (KneeCurveEval (&KneeCurveMedium, std::numeric_limits<float>::infinity()), 0.0f);
}

TEST (KneeCurve, IndexIsClampedToTheThreeTables)
{
    EXPECT_EQ (KneeCurveByIndex (-1), &KneeCurveSoft);
    EXPECT_EQ (KneeCurveByIndex (0), &KneeCurveSoft);
    EXPECT_EQ (KneeCurveByIndex (1), &KneeCurveMedium);
    EXPECT_EQ (KneeCurveByIndex (2), &KneeCurveHard);
    EXPECT_EQ (KneeCurveByIndex (5), &KneeCurveHard);
}
