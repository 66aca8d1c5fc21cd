#include "dsp/BinMap.h"

#include "dsp/SpectAnalyzer.h"
#include "dsp/VmLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr float guard = 12345.0f;

// Output columns with a guard value on either side, and a spectrum row of
// exactly the map's bins, so that any write or read outside them shows.
class BinMapFixture : public ::testing::Test
{
protected:
    void TearDown() override { BinMapFree (&map); }

    bool setup (float fs, float fmin, float fmax, int pixels, int fftSize)
    {
        const bool done = BinMapSetup (&map, fs, fmin, fmax, pixels, fftSize);
        columns.assign ((size_t) std::max (pixels, 0) + 2, guard);
        row.assign ((size_t) std::max (fftSize / 2 + 1, 1), 0.0f);
        return done;
    }

    void apply() { BinMapApply (&map, columns.data() + 1, row.data()); }

    float column (int i) const { return columns[(size_t) i + 1]; }
    int pixels() const { return (int) columns.size() - 2; }
    bool guardsIntact() const { return columns.front() == guard && columns.back() == guard; }

    // The frequency at the left edge of column i.
    double columnHz (int i) const
    {
        return map.fmin * pow ((double) (map.fmax / map.fmin), (double) i / map.pixels);
    }

    BinMap map;
    std::vector<float> columns;
    std::vector<float> row;
};

TEST_F (BinMapFixture, StandardAxisMapsEveryColumn)
{
    ASSERT_TRUE (setup (48000.0f, 20.0f, 20000.0f, 400, 32768));
    EXPECT_EQ (16385, map.bins);
    EXPECT_EQ (400, map.mapped) << "half the sample rate lies above 20 kHz";
    ASSERT_NE (nullptr, map.table);
    EXPECT_EQ (1, map.table[0].interpolate) << "columns near 20 Hz are narrower than a bin";
    EXPECT_EQ (0, map.table[399].interpolate) << "columns near 20 kHz span many bins";
}

struct FlatCase
{
    float power;
    float db;
};

class BinMapFlatRows : public BinMapFixture, public ::testing::WithParamInterface<FlatCase> {};

// A flat spectrum reads its level in dB in every column, interpolated or not;
// at or below 1e-16 it reads -160.
TEST_P (BinMapFlatRows, EveryColumnReadsTheLevel)
{
    ASSERT_TRUE (setup (48000.0f, 20.0f, 20000.0f, 400, 32768));
    row.assign (row.size(), GetParam().power);
    apply();
    for (int i = 0; i < 400; ++i)
        ASSERT_NEAR (GetParam().db, column (i), 1e-4) << "column " << i;
    EXPECT_TRUE (guardsIntact());
}

INSTANTIATE_TEST_SUITE_P (Levels, BinMapFlatRows, ::testing::Values (
    FlatCase { 1.0f, 0.0f }, FlatCase { 1e-6f, -60.0f }, FlatCase { 2e-16f, -156.9897f },
    FlatCase { 1e-16f, -160.0f }, FlatCase { 0.0f, -160.0f }));

// Where columns are narrower than a bin, a column reads the spectrum linearly
// interpolated at its frequency: a row whose power rises with the bin number
// reads 10 log10 of the column's fractional bin.
TEST_F (BinMapFixture, NarrowColumnsInterpolateBetweenBins)
{
    ASSERT_TRUE (setup (48000.0f, 20.0f, 20000.0f, 400, 32768));
    for (size_t k = 0; k < row.size(); ++k)
        row[k] = (float) k;
    apply();
    int interpolated = 0;
    for (int i = 0; i < 400 && map.table[i].interpolate; ++i, ++interpolated)
    {
        const double fractionalBin = 32768.0 * columnHz (i) / 48000.0;
        EXPECT_NEAR (10.0 * log10 (fractionalBin), column (i), 1e-3) << "column " << i;
    }
    EXPECT_GT (interpolated, 50);
}

// Where columns span several bins, each bin shows in exactly one column, the
// one whose frequency range holds it: a single peak is never lost.
TEST_F (BinMapFixture, WideColumnsTakeTheirLargestBin)
{
    ASSERT_TRUE (setup (48000.0f, 20.0f, 20000.0f, 400, 32768));
    const double binHz = 48000.0 / 32768.0;
    for (int peak = 2000; peak < 13600; peak += 97)
    {
        row.assign (row.size(), 0.0f);
        row[(size_t) peak] = 1.0f;
        apply();
        std::vector<int> lit;
        for (int i = 0; i < 400; ++i)
            if (column (i) > -1.0f)
                lit.push_back (i);
        ASSERT_EQ (1u, lit.size()) << "bin " << peak;
        ASSERT_EQ (0, map.table[lit[0]].interpolate);
        // The nearest-bin rounding of the column edges moves them by at most
        // half a bin.
        EXPECT_LE (columnHz (lit[0]), (peak + 0.5) * binHz) << "bin " << peak;
        EXPECT_GE (columnHz (lit[0] + 1), (peak - 0.5) * binHz) << "bin " << peak;
    }
}

// Sines of amplitude 0.1 analysed at 48 kHz (the display's own analyser size)
// peak near -20 dB on the axis, one among the interpolated columns near
// 50 Hz, one among the wide columns near 1 kHz.
TEST_F (BinMapFixture, AnalyserSpectrumOnTheAxis)
{
    const int m = 32768;
    SpectAnalyzer* analyser = SpectAnalyzerCreate (SpectAnalyzerSettings { m, m, 2, false, true }, 1);
    ASSERT_NE (nullptr, analyser);
    std::vector<float> x ((size_t) 2 * m);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (0.1 * sin (2.0 * M_PI * 34.0 * (double) i / m) + 0.1 * sin (2.0 * M_PI * 683.0 * (double) i / m));
    const float* inputs[1] = { x.data() };
    SpectAnalyzerPush (analyser, inputs, (int) x.size());

    ASSERT_TRUE (setup (48000.0f, 20.0f, 20000.0f, 400, m));
    float* rows[1] = { row.data() };
    ASSERT_TRUE (SpectAnalyzerRead (analyser, rows));
    SpectAnalyzerDelete (analyser);
    apply();

    auto loudestBetween = [this] (double lowHz, double highHz)
    {
        float loudest = -1000.0f;
        for (int i = 0; i < 400; ++i)
            if (columnHz (i) >= lowHz && columnHz (i) < highHz)
                loudest = std::max (loudest, column (i));
        return loudest;
    };
    const double hzPerBin = 48000.0 / m;
    EXPECT_NEAR (-20.0f, loudestBetween (30.0 * hzPerBin, 38.0 * hzPerBin), 1.5f);
    EXPECT_NEAR (-20.0f, loudestBetween (670.0 * hzPerBin, 696.0 * hzPerBin), 0.1f);
    EXPECT_LT (loudestBetween (3000.0, 20000.0), -100.0f);
}

// With fmax above half the sample rate the columns from there on read -160.
TEST_F (BinMapFixture, ColumnsAboveHalfTheSampleRateAreSilent)
{
    ASSERT_TRUE (setup (32000.0f, 20.0f, 20000.0f, 400, 16384));
    EXPECT_EQ (387, map.mapped);
    row.assign (row.size(), 1.0f);
    apply();
    for (int i = 0; i < 387; ++i)
        ASSERT_NEAR (0.0f, column (i), 1e-4) << "column " << i;
    for (int i = 387; i < 400; ++i)
        ASSERT_EQ (-160.0f, column (i)) << "column " << i;
    EXPECT_TRUE (guardsIntact());
}

// A bottom frequency above half the sample rate maps no column at all.
TEST_F (BinMapFixture, AxisEntirelyAboveHalfTheSampleRate)
{
    ASSERT_TRUE (setup (8000.0f, 5000.0f, 20000.0f, 100, 1024));
    EXPECT_EQ (0, map.mapped);
    row.assign (row.size(), 1.0f);
    apply();
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (-160.0f, column (i)) << "column " << i;
    EXPECT_TRUE (guardsIntact());
}

TEST_F (BinMapFixture, ZeroSampleRateKeepsTheMap)
{
    ASSERT_TRUE (setup (48000.0f, 20.0f, 20000.0f, 400, 32768));
    const BinMapEntry* table = map.table;
    EXPECT_FALSE (BinMapSetup (&map, 0.0f, 30.0f, 10000.0f, 200, 1024));
    EXPECT_EQ (table, map.table);
    EXPECT_EQ (400, map.pixels);
    EXPECT_EQ (32768, map.fftSize);
    EXPECT_EQ (48000.0f, map.sampleRate);
}

// A new setup replaces the table: a narrower axis writes only its own
// columns.
TEST_F (BinMapFixture, NewSetupReplacesTheTable)
{
    ASSERT_TRUE (setup (48000.0f, 20.0f, 20000.0f, 400, 32768));
    ASSERT_TRUE (setup (44100.0f, 20.0f, 20000.0f, 50, 8192));
    EXPECT_EQ (50, map.pixels);
    EXPECT_EQ (4097, map.bins);
    row.assign (row.size(), 1e-3f);
    apply();
    for (int i = 0; i < 50; ++i)
        ASSERT_NEAR (-30.0f, column (i), 1e-4) << "column " << i;
    EXPECT_TRUE (guardsIntact());
}

struct RefusedAxis
{
    const char* name;
    float fs, fmin, fmax;
    int pixels, fftSize;
};

class BinMapRefusals : public BinMapFixture, public ::testing::WithParamInterface<RefusedAxis> {};

void countLine (void* context, int, const char*)
{
    ++*static_cast<int*> (context);
}

// An axis that cannot be mapped is refused with a log line and leaves an
// empty map, which writes nothing, not even the columns of an earlier setup.
TEST_P (BinMapRefusals, RefusedAndEmpty)
{
    const RefusedAxis& c = GetParam();
    ASSERT_TRUE (BinMapSetup (&map, 48000.0f, 20.0f, 20000.0f, 400, 32768));
    int lines = 0;
    VmLogSetWriter (countLine, &lines);
    EXPECT_FALSE (setup (c.fs, c.fmin, c.fmax, c.pixels, c.fftSize));
    VmLogSetWriter (nullptr, nullptr);
    EXPECT_EQ (1, lines);
    EXPECT_EQ (nullptr, map.table);
    EXPECT_EQ (0, map.pixels);
    EXPECT_EQ (0, map.mapped);
    apply();
    for (float v : columns)
        ASSERT_EQ (guard, v);
}

INSTANTIATE_TEST_SUITE_P (Axes, BinMapRefusals, ::testing::Values (
    RefusedAxis { "ZeroBottom", 48000.0f, 0.0f, 20000.0f, 400, 32768 },
    RefusedAxis { "NegativeBottom", 48000.0f, -20.0f, 20000.0f, 400, 32768 },
    RefusedAxis { "NoPixels", 48000.0f, 20.0f, 20000.0f, 0, 32768 },
    RefusedAxis { "NegativePixels", 48000.0f, 20.0f, 20000.0f, -3, 32768 },
    RefusedAxis { "TopAtBottom", 48000.0f, 20.0f, 20.0f, 400, 32768 },
    RefusedAxis { "TopBelowBottom", 48000.0f, 2000.0f, 20.0f, 400, 32768 },
    RefusedAxis { "NegativeRate", -48000.0f, 20.0f, 20000.0f, 400, 32768 },
    RefusedAxis { "NoBottomNumber", 48000.0f, NAN, 20000.0f, 400, 32768 },
    RefusedAxis { "NoBins", 48000.0f, 20.0f, 20000.0f, 400, 0 }),
    [] (const ::testing::TestParamInfo<RefusedAxis>& info) { return std::string (info.param.name); });

TEST (BinMap, ApplyAndFreeOnAnEmptyMap)
{
    BinMap map;
    float out[4] = { guard, guard, guard, guard };
    const float row[3] = { 1, 1, 1 };
    BinMapApply (&map, out, row);
    for (float v : out)
        EXPECT_EQ (guard, v);
    BinMapFree (&map);
    BinMapFree (&map);
    EXPECT_EQ (nullptr, map.table);
}
}
