/*
 * Checks two interpolating lookups against values worked out by hand. TableLookupLinear takes
 * points with any spacing and holds the end values outside them, while TableLookupUniform works on
 * equal segments, each given by a start value and a slope.
 */
#include "dsp/TableLookupLinear.h"

#include "dsp/BiquadDesign.h"

#include <gtest/gtest.h>

#include <ostream>

struct LookupCase
{
    float x;
    float y;
};

// GoogleTest prints a parameter through this operator, so a failing case shows its x instead of
// raw bytes.
std::ostream& operator<< (std::ostream& os, const LookupCase& c)
{
    return os << c.x;
}

class ShelfTableLookups : public ::testing::TestWithParam<LookupCase> {};

TEST_P (ShelfTableLookups, ClampedPiecewiseLinear)
{
    EXPECT_NEAR (GetParam().y, TableLookupLinear (ShelfFreqTable, GetParam().x), 1e-6f) << GetParam().x;
}

// Covers both ends, exact points and midpoints: 0.853553385 lies halfway between 0.70710677 and
// 1.0, so y is (0.53 + 0.66) / 2 = 0.595.
INSTANTIATE_TEST_SUITE_P (ShelfFreqTable, ShelfTableLookups, ::testing::Values (
    LookupCase { 1.1f, 0.70f },
    LookupCase { 0.5f, 0.53f },
    LookupCase { 2.0f, 0.80f },
    LookupCase { 0.70710677f, 0.53f },
    LookupCase { 1.0f, 0.66f },
    LookupCase { 1.2f, 0.74f },
    LookupCase { 1.41421354f, 0.80f },
    LookupCase { 0.853553385f, 0.595f },
    LookupCase { 1.3071068f, 0.77f }));

TEST (TableLookupLinear, TwoPointAndOnePointTables)
{
    const LinearTablePoint two[] = { { 0.0f, 10.0f }, { 10.0f, 20.0f } };
    EXPECT_FLOAT_EQ (12.5f, TableLookupLinear ({ two, 2 }, 2.5f));
    EXPECT_FLOAT_EQ (10.0f, TableLookupLinear ({ two, 2 }, -3.0f));
    EXPECT_FLOAT_EQ (20.0f, TableLookupLinear ({ two, 2 }, 30.0f));
    // With a count of 1 the second point is ignored and its only value holds everywhere.
    EXPECT_FLOAT_EQ (10.0f, TableLookupLinear ({ two, 1 }, 5.0f));
}

TEST (TableLookupLinear, LongTableFindsEverySegment)
{
    LinearTablePoint pts[31];
    // Squares make every segment a different width. Segment 3 runs from x = 9 to 16 and y = 9 to
    // 12, so its middle, 12.5, gives 10.5.
    for (int i = 0; i < 31; ++i)
        pts[i] = { (float) (i * i), (float) (3 * i) };
    const LinearLookupTable table = { pts, 31 };
    for (int i = 0; i < 30; ++i)
    {
        const float mid = 0.5f * (pts[i].x + pts[i + 1].x);
        EXPECT_FLOAT_EQ (3.0f * i + 1.5f, TableLookupLinear (table, mid)) << i;
        EXPECT_FLOAT_EQ (3.0f * i, TableLookupLinear (table, pts[i].x)) << i;
    }
}

TEST (TableLookupUniform, SegmentsAndTheirEnds)
{
    // y = 2x on [0, 1), then y = 2 + x on [1, 2).
    const UniformTableSegment segs[] = { { 0.0f, 2.0f }, { 2.0f, 1.0f } };
    const UniformLookupTable table = { 0.0f, 2, 1.0f, segs };
    EXPECT_FLOAT_EQ (1.0f, TableLookupUniform (table, 0.5f));
    // The slope applies to the distance from the segment's own start: 1.5 is 0.5 into the second
    // segment, giving 2 + 1 * 0.5 = 2.5.
    EXPECT_FLOAT_EQ (2.5f, TableLookupUniform (table, 1.5f));
    EXPECT_FLOAT_EQ (0.0f, TableLookupUniform (table, -0.5f));
    EXPECT_FLOAT_EQ (0.0f, TableLookupUniform (table, -7.0f));
    EXPECT_FLOAT_EQ (3.0f, TableLookupUniform (table, 2.0f));
    EXPECT_FLOAT_EQ (3.0f, TableLookupUniform (table, 9.0f));
}
