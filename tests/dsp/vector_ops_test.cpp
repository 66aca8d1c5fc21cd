/*
 * Checks the float buffer helpers and the small 2D vector functions on values short enough to work
 * out by hand. The buffer tests concentrate on overlapping or identical source and destination,
 * counts of zero or less, and the per-channel versions that take arrays of pointers.
 */
#include "dsp/VectorOps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using ::testing::ElementsAre;
using ::testing::Each;

namespace
{
// Neighbouring samples all differ, so a sample copied to the wrong place shows up.
std::vector<float> ramp (int n, float start = 1.0f)
{
    std::vector<float> v (n);
    for (int i = 0; i < n; ++i)
        v[i] = start + (float) i;
    return v;
}
} // namespace

TEST (VecMove, CopiesDisjointBuffers)
{
    std::vector<float> src = ramp (5), dst (5, 0.0f);
    VecMove (dst.data(), src.data(), 5);
    EXPECT_EQ (dst, src);
}

// Copying from the front would overwrite each sample before it was read and spread the first 1
// over the whole buffer.
TEST (VecMove, ShiftsRightWhenDestinationIsOneAfterSource)
{
    std::vector<float> buf = ramp (8);
    VecMove (buf.data() + 1, buf.data(), 7);
    EXPECT_THAT (buf, ElementsAre (1, 1, 2, 3, 4, 5, 6, 7));
}

// The opposite overlap: copying from the back would replace the 5 at index 4 with 8 before it was
// read for index 1. The last three samples lie beyond the destination and keep 6, 7, 8.
TEST (VecMove, ShiftsLeftWhenDestinationIsBeforeSource)
{
    std::vector<float> buf = ramp (8);
    VecMove (buf.data(), buf.data() + 3, 5);
    EXPECT_THAT (buf, ElementsAre (4, 5, 6, 7, 8, 6, 7, 8));
}

TEST (VecMove, NothingForZeroOrNegativeCount)
{
    std::vector<float> src = ramp (3), dst (3, -1.0f);
    VecMove (dst.data(), src.data(), 0);
    VecMove (dst.data(), src.data(), -4);
    EXPECT_THAT (dst, Each (-1.0f));
}

TEST (VecElementwise, EachOperationInPlaceAndApart)
{
    std::vector<float> a = ramp (4), b = { 2, 0.5f, -1, 0 };

    std::vector<float> sum = a;
    VecAdd (sum.data(), b.data(), 4);
    EXPECT_THAT (sum, ElementsAre (3, 2.5f, 2, 4));

    std::vector<float> product = a;
    VecMul (product.data(), b.data(), 4);
    EXPECT_THAT (product, ElementsAre (2, 1, -3, 0));

    std::vector<float> scaled (4);
    VecScaleCopy (scaled.data(), a.data(), 4, -2.0f);
    EXPECT_THAT (scaled, ElementsAre (-2, -4, -6, -8));

    // From here on a is changed in place, so each expected row builds on the one before it.
    VecScaleCopy (a.data(), a.data(), 4, 0.5f);
    EXPECT_THAT (a, ElementsAre (0.5f, 1, 1.5f, 2));

    VecScale (a.data(), 4, 4.0f);
    EXPECT_THAT (a, ElementsAre (2, 4, 6, 8));

    // With the same buffer on both sides, adding doubles each sample and multiplying squares it,
    // as in 2 to 4 to 16.
    VecAdd (a.data(), a.data(), 4);
    EXPECT_THAT (a, ElementsAre (4, 8, 12, 16));

    VecMul (a.data(), a.data(), 4);
    EXPECT_THAT (a, ElementsAre (16, 64, 144, 256));

    // Clears three of the four samples; the remaining 256 shows that the count is respected.
    VecClear (a.data(), 3);
    EXPECT_THAT (a, ElementsAre (0, 0, 0, 256));
}

TEST (VecAlloc, ZeroFilledAndNullForNoSamples)
{
    float* buf = VecAlloc (1000);
    ASSERT_NE (buf, nullptr);
    EXPECT_THAT (std::vector<float> (buf, buf + 1000), Each (0.0f));
    VecFree (buf);
    // A count of zero or less gives null instead of an empty buffer, and VecFree accepts that
    // null.
    EXPECT_EQ (VecAlloc (0), nullptr);
    EXPECT_EQ (VecAlloc (-1), nullptr);
    VecFree (nullptr);
}

TEST (VecMulti, AddMoveClearPerChannel)
{
    std::vector<float> a0 = ramp (3), a1 = ramp (3, 10);
    std::vector<float> b0 (3, 1.0f), b1 (3, 2.0f);
    float* dst[2] = { a0.data(), a1.data() };
    const float* src[2] = { b0.data(), b1.data() };

    VecMultiAdd (dst, src, 2, 3);
    EXPECT_THAT (a0, ElementsAre (2, 3, 4));
    EXPECT_THAT (a1, ElementsAre (12, 13, 14));

    VecMultiMove (dst, src, 2, 3);
    EXPECT_EQ (a0, b0);
    EXPECT_EQ (a1, b1);

    VecMultiClear (dst, 2, 3);
    EXPECT_THAT (a0, Each (0.0f));
    EXPECT_THAT (a1, Each (0.0f));
}

// Channel 0 has the same source and destination, while channel 1 moves one sample to the right
// within its own buffer.
TEST (VecMulti, MoveSkipsInPlaceChannelAndHandlesOverlap)
{
    std::vector<float> same = ramp (4), shifted = ramp (5);
    float* dst[2] = { same.data(), shifted.data() + 1 };
    const float* src[2] = { same.data(), shifted.data() };
    VecMultiMove (dst, src, 2, 4);
    EXPECT_THAT (same, ElementsAre (1, 2, 3, 4));
    EXPECT_THAT (shifted, ElementsAre (1, 1, 2, 3, 4));
}

TEST (Vec2, Operations)
{
    const Vec2 a = { 3, 4 }, b = { -1, 2 };
    const Vec2 scaled = Vec2Scale (a, 2);
    EXPECT_FLOAT_EQ (scaled.x, 6);
    EXPECT_FLOAT_EQ (scaled.y, 8);
    const Vec2 sum = Vec2Add (a, b);
    EXPECT_FLOAT_EQ (sum.x, 2);
    EXPECT_FLOAT_EQ (sum.y, 6);
    EXPECT_FLOAT_EQ (Vec2Distance (a, b), std::sqrt (16.0f + 4.0f));
    // A quarter turn that maps (x, y) to (y, -x).
    const Vec2 turned = Vec2Rotate (a);
    EXPECT_FLOAT_EQ (turned.x, 4);
    EXPECT_FLOAT_EQ (turned.y, -3);
    EXPECT_FLOAT_EQ (Vec2Square (a), 25);

    Vec2 v = a;
    // Returns the length from before scaling: sqrt(9 + 16) = 5, and 3 / 5 = 0.6.
    EXPECT_FLOAT_EQ (Vec2Normalize (&v), 5);
    EXPECT_FLOAT_EQ (v.x, 0.6f);
    EXPECT_FLOAT_EQ (v.y, 0.8f);

    Vec2 zero = { 0, 0 };
    // A zero vector has no direction, so it returns 0 and stays unchanged; dividing by its length
    // would give NaN.
    EXPECT_FLOAT_EQ (Vec2Normalize (&zero), 0);
    EXPECT_EQ (zero.x, 0.0f);
    EXPECT_EQ (zero.y, 0.0f);
}
