#include "dsp/HannWindow.h"

#include "dsp/AllocHooks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
TEST (HannWindow, ThreePointsAreHalfOneHalf)
{
    float* w = HannWindow (3);
    ASSERT_NE (nullptr, w);
    EXPECT_NEAR (0.5f, w[0], 1e-7f);
    EXPECT_NEAR (1.0f, w[1], 1e-7f);
    EXPECT_NEAR (0.5f, w[2], 1e-7f);
    DspFree (w);
}

class HannWindowSizes : public ::testing::TestWithParam<int> {};

// Symmetric, never zero at the ends, peak at most 1, and a sum of (N + 1) / 2,
// the coherent gain the analyser's 4 / N scale relies on.
TEST_P (HannWindowSizes, ShapeAndSum)
{
    const int n = GetParam();
    float* w = HannWindow (n);
    ASSERT_NE (nullptr, w);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        EXPECT_NEAR (w[i], w[n - 1 - i], 1e-6f) << "sample " << i;
        EXPECT_GT (w[i], 0.0f) << "sample " << i;
        EXPECT_LE (w[i], 1.0f) << "sample " << i;
        sum += w[i];
    }
    EXPECT_NEAR ((n + 1) / 2.0, sum, 1e-6 * n + 1e-6);
    DspFree (w);
}

INSTANTIATE_TEST_SUITE_P (Lengths, HannWindowSizes, ::testing::Values (1, 2, 7, 512, 32768));

TEST (HannWindow, NoWindowBelowOnePoint)
{
    EXPECT_EQ (nullptr, HannWindow (0));
    EXPECT_EQ (nullptr, HannWindow (-5));
}
}
