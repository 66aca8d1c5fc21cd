/*
 * Checks frequency-response drawing on a log-spaced axis. A table of unit-circle points is filled
 * first, a value array is set to one, filter sections multiply their power response into it, and
 * the result is converted to decibels in place. That order matters: without the ones there is
 * nothing to multiply into, and cascading works only before the conversion.
 */
#include "dsp/BiquadResponse.h"

#include "dsp/AllocHooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr float kRate = 48000.0f;
constexpr float kMin = 20.0f;
constexpr float kMax = 20000.0f;
constexpr int kCount = 400;

// Frequency in Hz of point i of the axis.
double AxisFreq (int i)
{
    // The division is done in double, so the expected value is finer than the float table. Point
    // 200 is 20 * 1000^0.5, about 632.5 Hz.
    return kMin * std::pow ((double) kMax / kMin, (double) i / kCount);
}

std::vector<float> DrawDb (const BiquadCoefs& c, const std::vector<ComplexPoint>& points)
{
    std::vector<float> values (points.size());
    // The vector starts at zero, and a product begun from zero would stay zero.
    ResponseFillOne (values.data(), (int) values.size());
    BiquadMagResponse (c, points.data(), values.data(), (int) values.size());
    PowerToDbArray (values.data(), (int) values.size());
    return values;
}
} // namespace

TEST (ComplexExpTable, PointsLieOnTheUnitCircleAtLogSpacedAngles)
{
    std::vector<ComplexPoint> points (kCount);
    ComplexExpTable (points.data(), kRate, kMin, kMax, kCount);
    for (int i : { 0, 1, 100, 250, kCount - 1 })
    {
        const double w = 2.0 * 3.14159265358979 * AxisFreq (i) / kRate;
        EXPECT_NEAR (std::cos (w), points[i].re, 2e-4) << i;
        // The sign is negative because a point holds e^(-jw), the one-sample delay, rather than
        // e^(jw).
        EXPECT_NEAR (-std::sin (w), points[i].im, 2e-4) << i;
        EXPECT_NEAR (1.0, std::hypot (points[i].re, points[i].im), 1e-6) << i;
    }
    // One ratio short of the top: the last point sits below fmax.
    const double lastAngle = std::atan2 (-points[kCount - 1].im, points[kCount - 1].re);
    // The last point is 20000 / 1000^(1/400), about 19658 Hz, under the 19980 Hz limit. Its angle
    // is below pi, so atan2 returns it without wrapping.
    EXPECT_LT (lastAngle * kRate / (2.0 * 3.14159265358979), kMax * 0.999);
}

TEST (ComplexExpTable, CountZeroWritesNothing)
{
    ComplexPoint guard = { 7.0f, 7.0f };
    ComplexExpTable (&guard, kRate, kMin, kMax, 0);
    EXPECT_EQ (7.0f, guard.re);
    EXPECT_EQ (7.0f, guard.im);
}

TEST (ComplexExpTable, CreatedTableEqualsFilledOne)
{
    const LogFreqAxis axis = { 44100.0f, 10.0f, 22000.0f, 64 };
    ComplexPoint* made = ComplexExpTableCreate (axis);
    ASSERT_NE (nullptr, made);
    std::vector<ComplexPoint> filled (64);
    ComplexExpTable (filled.data(), 44100.0f, 10.0f, 22000.0f, 64);
    for (int i = 0; i < 64; ++i)
    {
        // Exact equality is intended: both ways of building the table have to give the same
        // floats, not merely close ones.
        EXPECT_EQ (filled[i].re, made[i].re);
        EXPECT_EQ (filled[i].im, made[i].im);
    }
    // The caller owns the created table and releases it with DspFree.
    DspFree (made);
    EXPECT_EQ (nullptr, ComplexExpTableCreate ({ 44100.0f, 10.0f, 22000.0f, 0 }));
}

TEST (BiquadMagResponse, DrawsANotchDipAtItsCentre)
{
    std::vector<ComplexPoint> points (kCount);
    ComplexExpTable (points.data(), kRate, kMin, kMax, kCount);
    const BiquadCoefs notch = BiquadDesign (BIQUAD_NOTCH, { kRate, 1000.0f, 0.5f, 0.0f, 1.0f });
    const std::vector<float> db = DrawDb (notch, points);

    // 1000 Hz falls at about 226.5 on the axis, between two points, so the drawn dip is finite.
    // The test asks for less than -20 dB there, not for the decibel floor.
    const int centre = LogFreqIndex (1000.0f, kMin, kMax, kCount);
    EXPECT_LT (db[centre], -20.0f);
    EXPECT_NEAR (0.0f, db[0], 0.01f);
    EXPECT_NEAR (0.0f, db[kCount - 1], 0.05f);
    for (int i = 0; i < kCount; ++i)
    {
        // The small margin above 0 dB leaves room for float rounding in the passband.
        EXPECT_LE (db[i], 0.001f) << i;
        EXPECT_GE (db[i], db[centre]) << i;
    }
}

TEST (BiquadMagResponse, MultipliesIntoTheValuesSoSectionsCascade)
{
    std::vector<ComplexPoint> points (kCount);
    ComplexExpTable (points.data(), kRate, kMin, kMax, kCount);
    const BiquadCoefs shelf = BiquadDesign (BIQUAD_LOW_SHELF, { kRate, 200.0f, 0.0f, 6.0f, 1.0f });
    std::vector<float> twice (kCount);
    ResponseFillOne (twice.data(), kCount);
    BiquadMagResponse (shelf, points.data(), twice.data(), kCount);
    // The second pass squares the power already stored, which doubles the decibel value.
    BiquadMagResponse (shelf, points.data(), twice.data(), kCount);
    PowerToDbArray (twice.data(), kCount);
    const std::vector<float> once = DrawDb (shelf, points);
    for (int i = 0; i < kCount; i += 37)
        EXPECT_NEAR (2.0f * once[i], twice[i], 1e-3f) << i;
    // 20 Hz is a decade below the shelf frequency, so the 6 dB boost is almost fully reached, and
    // two passes give 12 dB.
    EXPECT_NEAR (12.0f, twice[0], 0.1f);
}

TEST (LogFreqIndex, MapsTheAxisEnds)
{
    EXPECT_EQ (0, LogFreqIndex (kMin, kMin, kMax, kCount));
    // kMax computes to position 400, one past the end, so it has to be clamped to 399. Frequencies
    // above the axis end there too.
    EXPECT_EQ (kCount - 1, LogFreqIndex (kMax, kMin, kMax, kCount));
    EXPECT_EQ (kCount - 1, LogFreqIndex (2.0f * kMax, kMin, kMax, kCount));
    EXPECT_EQ (kCount / 2, LogFreqIndex ((float) AxisFreq (kCount / 2), kMin, kMax, kCount));
    // A factor of 1.001 moves the frequency by only about 0.06 of a step, so the index must not
    // change.
    EXPECT_EQ (123, LogFreqIndex ((float) AxisFreq (123) * 1.001f, kMin, kMax, kCount));
}

TEST (PowerToDb, DecibelsAndTheFloor)
{
    EXPECT_FLOAT_EQ (0.0f, PowerToDb (1.0f));
    EXPECT_FLOAT_EQ (20.0f, PowerToDb (100.0f));
    // Power uses ten times the logarithm: 0.001 is 10^-3, giving -30 dB.
    EXPECT_FLOAT_EQ (-30.0f, PowerToDb (0.001f));
    // Zero and negative powers have no usable logarithm and yield the floor instead.
    EXPECT_EQ (-144.0f, PowerToDb (0.0f));
    EXPECT_EQ (-144.0f, PowerToDb (-1.0f));
}

TEST (ResponseArrays, AllocatedOnesAndPoints)
{
    float* ones = ResponseAllocOnes (5);
    ASSERT_NE (nullptr, ones);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (1.0f, ones[i]);
    DspFree (ones);
    ComplexPoint* points = ResponseAllocPoints (3);
    ASSERT_NE (nullptr, points);
    // Allocated points start zeroed, checked here on the last one.
    EXPECT_EQ (0.0f, points[2].im);
    DspFree (points);
    EXPECT_EQ (nullptr, ResponseAllocOnes (0));
}
