/*
 * Checks the design functions that turn a filter type, rate, frequency, shape and gain into
 * section coefficients, and the runners that apply them to sample blocks. Designs are judged by
 * evaluating the transfer function in double at chosen frequencies, by a stability test on the
 * poles, and by exact coefficients for degenerate settings. Runners are judged against short
 * hand-computed outputs and against plain per-sample loops, bit for bit. In the runner tests state
 * and, where they change, coefficients or fade position pass from one block to the next, so
 * splitting a signal must not alter its result.
 */
#include "dsp/BiquadDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
// Half power is 10 * log10 (0.5) dB, the level expected at band edges and corner frequencies.
constexpr double kHalfPowerDb = -3.0102999566398;

// |H| of a section at f Hz, evaluated in double.
double Magnitude (const BiquadCoefs& c, double f, double fs)
{
    // One sample of delay at frequency f. At 0 Hz it is 1, and at half the rate it is -1, where
    // the numerator becomes b0 - b1 + b2 and the denominator 1 - a1 + a2.
    const std::complex<double> z1 = std::polar (1.0, -2.0 * kPi * f / fs);
    const std::complex<double> z2 = z1 * z1;
    return std::abs ((c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2));
}

// Keeps the phase that Magnitude drops, which is needed to see the sign of a band-pass or to
// subtract one response from another.
std::complex<double> Response (const BiquadCoefs& c, double f, double fs)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * kPi * f / fs);
    const std::complex<double> z2 = z1 * z1;
    return (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
}

// A magnitude of 0 gives minus infinity, so the tests for deep nulls compare the plain magnitude
// instead.
double Db (double magnitude)
{
    return 20.0 * std::log10 (magnitude);
}

// Poles strictly inside the unit circle (the stability triangle).
bool Stable (const BiquadCoefs& c)
{
    // For example a1 = -1, a2 = 0.5 passes: 0.5 < 1 and 1 < 1.5. A NaN coefficient in either place
    // makes a comparison false and so counts as unstable.
    return std::fabs (c.a2) < 1.0 && std::fabs (c.a1) < 1.0 + c.a2;
}

// Exact comparison without tolerance. It treats -0 and +0 as equal, unlike the byte comparison
// used for the runners.
bool SameCoefs (const BiquadCoefs& a, const BiquadCoefs& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

// The meaning of shape depends on the type: a width in octaves for the notch, a Q for shelves that
// take one. The defaults leave the signal at unit gain.
BiquadParams Params (float fs, float freq, float shape = 0.0f, float gainDb = 0.0f, float outGain = 1.0f)
{
    return { fs, freq, shape, gainDb, outGain };
}

// Level in dB of a sine after it has run through the section long enough to settle.
double SineGainDb (const BiquadCoefs& c, double f, double fs)
{
    const int n = 48000;
    std::vector<float> x (n);
    for (int i = 0; i < n; ++i)
        x[i] = (float) std::sin (2.0 * kPi * f * i / fs);
    double state[2] = { 0.0, 0.0 };
    std::vector<float> y (n);
    BiquadRun (x.data(), y.data(), n, c, state);
    double inPeak = 0.0;
    double outPeak = 0.0;
    // Only the second half is measured, so the start-up transient has half the run to die away.
    for (int i = n / 2; i < n; ++i)
    {
        inPeak = std::max (inPeak, (double) std::fabs (x[i]));
        outPeak = std::max (outPeak, (double) std::fabs (y[i]));
    }
    return Db (outPeak / inPeak);
}
} // namespace

TEST (BiquadNotch, FiftyHertzTenthOctaveHasDeepCentreAndHalfPowerEdges)
{
    const BiquadCoefs c = BiquadDesign (BIQUAD_NOTCH, Params (48000.0f, 50.0f, 0.1f));
    EXPECT_LT (Magnitude (c, 50.0, 48000.0), 1e-10);
    // The width of 0.1 octave is split evenly around the centre, so the edges lie at 50 * 2^-0.05
    // = 48.30 Hz and 50 * 2^0.05 = 51.76 Hz.
    EXPECT_NEAR (kHalfPowerDb, Db (Magnitude (c, 50.0 * std::pow (2.0, -0.05), 48000.0)), 0.001);
    EXPECT_NEAR (kHalfPowerDb, Db (Magnitude (c, 50.0 * std::pow (2.0, 0.05), 48000.0)), 0.001);
    EXPECT_NEAR (1.0, Magnitude (c, 0.0, 48000.0), 1e-12);
    EXPECT_NEAR (1.0, Magnitude (c, 24000.0, 48000.0), 1e-12);
}

TEST (BiquadNotch, RemovesASineRunThroughIt)
{
    const BiquadCoefs c = BiquadDesign (BIQUAD_NOTCH, Params (48000.0f, 1000.0f, 0.5f));
    // The limit is far looser than for the evaluated response, because real float samples carry
    // rounding noise that the formula does not.
    EXPECT_LT (SineGainDb (c, 1000.0, 48000.0), -80.0);
    EXPECT_NEAR (0.0, SineGainDb (c, 100.0, 48000.0), 0.01);
}

TEST (BiquadNotch, OutGainScalesTheWholeResponse)
{
    const BiquadCoefs c = BiquadDesign (BIQUAD_NOTCH, Params (44100.0f, 120.0f, 0.3f, 0.0f, 0.5f));
    // At 0 Hz and at half the rate the notch itself is flat, so what remains there is the output
    // gain. The null at 120 Hz stays a null whatever the gain.
    EXPECT_NEAR (0.5, Magnitude (c, 0.0, 44100.0), 1e-12);
    EXPECT_NEAR (0.5, Magnitude (c, 22050.0, 44100.0), 1e-12);
    EXPECT_LT (Magnitude (c, 120.0, 44100.0), 1e-10);
}

// The band-pass response equals the notch response minus 1. At the centre the notch is 0, which
// leaves -1; at both ends the notch is 1, which leaves 0.
TEST (BiquadBandpass, IsTheInvertedPartTheNotchRemoves)
{
    for (float f : { 50.0f, 600.0f, 9000.0f })
    {
        const BiquadParams p = Params (48000.0f, f, 0.2f, 0.0f, 1.0f);
        const BiquadCoefs notch = BiquadDesign (BIQUAD_NOTCH, p);
        const BiquadCoefs band = BiquadDesign (BIQUAD_BANDPASS_INVERTED, p);
        const std::complex<double> atCentre = Response (band, f, 48000.0);
        EXPECT_NEAR (-1.0, atCentre.real(), 1e-9) << f;
        EXPECT_NEAR (0.0, atCentre.imag(), 1e-9) << f;
        EXPECT_LT (Magnitude (band, 0.0, 48000.0), 1e-12);
        EXPECT_LT (Magnitude (band, 24000.0, 48000.0), 1e-12);
        for (double probe : { 10.0, f * 0.9, (double) f, f * 1.1, 20000.0 })
        {
            // The difference is taken on complex values: it must be 1 with no imaginary part at
            // every probe, so the phases have to agree and not just the levels.
            const std::complex<double> sum = Response (notch, probe, 48000.0) - Response (band, probe, 48000.0);
            EXPECT_NEAR (1.0, sum.real(), 1e-9) << f << " at " << probe;
            EXPECT_NEAR (0.0, sum.imag(), 1e-9) << f << " at " << probe;
        }
    }
}

TEST (BiquadPeak, ReachesItsGainAtTheCentreAndUnityAtTheEnds)
{
    for (float gainDb : { 12.0f, -12.0f, 3.0f })
    {
        const BiquadCoefs c = BiquadDesign (BIQUAD_PEAK, Params (48000.0f, 1000.0f, 1.0f, gainDb, 1.0f));
        // Boost and cut are both covered; away from the centre the curve must return to 0 dB at
        // both ends of the spectrum.
        EXPECT_NEAR (gainDb, Db (Magnitude (c, 1000.0, 48000.0)), 1e-5);
        EXPECT_NEAR (0.0, Db (Magnitude (c, 0.0, 48000.0)), 1e-9);
        EXPECT_NEAR (0.0, Db (Magnitude (c, 24000.0, 48000.0)), 1e-9);
        EXPECT_TRUE (Stable (c));
    }
}

TEST (BiquadPeak, WideBandNearHalfTheRateStaysStable)
{
    // Four octaves around 20 kHz would put the upper edge at 20000 * 2^2 = 80000 Hz, far past the
    // 24 kHz limit, yet the poles must stay inside the unit circle and the centre gain must hold.
    const BiquadCoefs c = BiquadDesign (BIQUAD_PEAK, Params (48000.0f, 20000.0f, 4.0f, 12.0f, 1.0f));
    EXPECT_TRUE (Stable (c));
    EXPECT_NEAR (12.0, Db (Magnitude (c, 20000.0, 48000.0)), 1e-6);
}

// One shelf setting. The flag high says at which end of the spectrum the gain is expected; it is
// given by hand and has to agree with type.
struct ShelfCase
{
    int type;
    float q;
    float gainDb;
    bool high;
};

// GoogleTest uses this operator to print the parameter of a failing case; without it the output
// would be a dump of raw bytes.
std::ostream& operator<< (std::ostream& os, const ShelfCase& c)
{
    return os << "type " << c.type << " Q " << c.q << " gain " << c.gainDb;
}

class ShelfCases : public ::testing::TestWithParam<ShelfCase> {};

TEST_P (ShelfCases, GainAtItsEndAndHalfTheDecibelsAtTheCorner)
{
    const ShelfCase& s = GetParam();
    const BiquadCoefs c = BiquadDesign (s.type, Params (48000.0f, 1000.0f, s.q, s.gainDb, 1.0f));
    // A high shelf has its gain at half the rate and is flat at 0 Hz; a low shelf is the other way
    // round.
    const double shelfEnd = s.high ? 24000.0 : 0.0;
    const double flatEnd = s.high ? 0.0 : 24000.0;
    EXPECT_NEAR (s.gainDb, Db (Magnitude (c, shelfEnd, 48000.0)), 1e-6);
    EXPECT_NEAR (0.0, Db (Magnitude (c, flatEnd, 48000.0)), 1e-6);
    // The corner is the point of half the decibels, not the half-power point: a 12 dB shelf stands
    // at 6 dB there, and a -9 dB shelf at -4.5 dB.
    EXPECT_NEAR (s.gainDb / 2.0, Db (Magnitude (c, 1000.0, 48000.0)), 1e-4);
    EXPECT_TRUE (Stable (c));
}

// The types without a Q in their name get 0 for it. Each type appears with a boost and a cut.
INSTANTIATE_TEST_SUITE_P (Shelves, ShelfCases, ::testing::Values (
    ShelfCase { BIQUAD_LOW_SHELF, 0.0f, 12.0f, false },
    ShelfCase { BIQUAD_LOW_SHELF, 0.0f, -12.0f, false },
    ShelfCase { BIQUAD_HIGH_SHELF, 0.0f, 12.0f, true },
    ShelfCase { BIQUAD_HIGH_SHELF, 0.0f, -9.0f, true },
    ShelfCase { BIQUAD_LOW_SHELF_Q, 2.0f, 12.0f, false },
    ShelfCase { BIQUAD_LOW_SHELF_Q, 0.3f, -6.0f, false },
    ShelfCase { BIQUAD_HIGH_SHELF_Q, 1.0f, 15.0f, true },
    ShelfCase { BIQUAD_HIGH_SHELF_Q, 0.7f, -12.0f, true }));

TEST (BiquadShelf, ZeroGainIsFlatAtOutGain)
{
    // With 0 dB of shelf gain the two ends are level, so the magnitude must be the output gain
    // 0.25 at each frequency, including around the corner where a Q might otherwise leave a
    // ripple.
    for (int type : { 6, 7, 8, 9, 10, 11 })
    {
        const BiquadCoefs c = BiquadDesign (type, Params (48000.0f, 1000.0f, 1.0f, 0.0f, 0.25f));
        for (double f : { 0.0, 300.0, 1000.0, 5000.0, 24000.0 })
            EXPECT_NEAR (0.25, Magnitude (c, f, 48000.0), 1e-9) << "type " << type << " at " << f;
    }
}

// A shelf setting whose response swings the opposite way beside the corner; a boost therefore
// expects a negative extreme and a cut a positive one.
struct BumpCase
{
    int type;
    float q;
    float gainDb;
    double expectedExtremeDb;   // the counter-bump on the flat side
};

std::ostream& operator<< (std::ostream& os, const BumpCase& c)
{
    return os << "type " << c.type << " Q " << c.q << " gain " << c.gainDb;
}

class BumpShelfCases : public ::testing::TestWithParam<BumpCase> {};

TEST_P (BumpShelfCases, ReachGainAndCounterBumpThenReturnToUnity)
{
    const BumpCase& s = GetParam();
    // The side is derived from the type here, so any type other than the high shelf counts as a
    // low shelf.
    const bool high = s.type == BIQUAD_HIGH_SHELF_BUMP;
    const BiquadCoefs c = BiquadDesign (s.type, Params (48000.0f, 1000.0f, s.q, s.gainDb, 1.0f));
    EXPECT_NEAR (s.gainDb, Db (Magnitude (c, high ? 24000.0 : 0.0, 48000.0)), 1e-6);
    EXPECT_NEAR (0.0, Db (Magnitude (c, high ? 0.0 : 24000.0, 48000.0)), 1e-6);

    // The bump lies on the flat side of the corner.
    double extreme = 0.0;
    // Walks away from the corner in steps of 1 percent, down towards 1 Hz for a high shelf and up
    // towards 24 kHz for a low one.
    for (double f = 1000.0; high ? f > 1.0 : f < 24000.0; f = high ? f / 1.01 : f * 1.01)
    {
        const double d = Db (Magnitude (c, f, 48000.0));
        // Near the corner the response still has the sign of the shelf gain, so only values of the
        // opposite sign count. If there is no counter-bump, extreme stays 0 and the check below
        // fails.
        if (std::fabs (d) > std::fabs (extreme) && (d > 0.0) != (s.gainDb > 0.0))
            extreme = d;
    }
    EXPECT_NEAR (s.expectedExtremeDb, extreme, 0.2);
    EXPECT_TRUE (Stable (c));
}

// Doubling Q from 0.7071 to 1.4142 deepens the bump from about 2.6 dB to 6 dB, and reversing the
// gain reverses its sign.
INSTANTIATE_TEST_SUITE_P (Shelves, BumpShelfCases, ::testing::Values (
    BumpCase { BIQUAD_LOW_SHELF_BUMP, 0.7071f, 12.0f, -2.6 },
    BumpCase { BIQUAD_LOW_SHELF_BUMP, 1.4142f, 12.0f, -6.0 },
    BumpCase { BIQUAD_LOW_SHELF_BUMP, 1.4142f, -12.0f, 6.0 },
    BumpCase { BIQUAD_HIGH_SHELF_BUMP, 0.7071f, 12.0f, -2.6 },
    BumpCase { BIQUAD_HIGH_SHELF_BUMP, 1.4142f, -12.0f, 6.0 }));

TEST (BiquadTwoPole, LowpassesPassDcAndStopHalfTheRate)
{
    for (int type : { BIQUAD_LOWPASS_ONE_ZERO, BIQUAD_LOWPASS })
    {
        const BiquadCoefs c = BiquadDesign (type, Params (48000.0f, 1000.0f, 0.0f, 0.0f, 0.5f));
        EXPECT_NEAR (0.5, Magnitude (c, 0.0, 48000.0), 1e-12) << type;
        EXPECT_LT (Magnitude (c, 24000.0, 48000.0), 1e-6) << type;
        // The output gain of 0.5 shifts the whole curve by -6.02 dB, so the corner is expected at
        // about -9.03 dB.
        EXPECT_NEAR (kHalfPowerDb + Db (0.5), Db (Magnitude (c, 1000.0, 48000.0)), 0.1) << type;
        // Two octaves above the corner, where a two-pole slope of 12 dB per octave has long passed
        // this limit.
        EXPECT_LT (Db (Magnitude (c, 4000.0, 48000.0)), -20.0) << type;
        EXPECT_TRUE (Stable (c));
    }
}

TEST (BiquadTwoPole, HighpassStopsDcAndPassesHalfTheRate)
{
    const BiquadCoefs c = BiquadDesign (BIQUAD_HIGHPASS, Params (48000.0f, 100.0f, 0.0f, 0.0f, 2.0f));
    EXPECT_LT (Magnitude (c, 0.0, 48000.0), 1e-12);
    EXPECT_NEAR (2.0, Magnitude (c, 24000.0, 48000.0), 1e-12);
    // A gain of 2 adds 6.02 dB, which puts the corner at about +3.01 dB.
    EXPECT_NEAR (kHalfPowerDb + Db (2.0), Db (Magnitude (c, 100.0, 48000.0)), 0.1);
    // Two octaves below the corner the slope takes off about 24 dB and the gain returns 6, leaving
    // roughly -18 dB.
    EXPECT_LT (Db (Magnitude (c, 25.0, 48000.0)), -15.0);
    EXPECT_TRUE (Stable (c));
}

TEST (BiquadTwoPole, LowpassDirectCallMatchesTypeZero)
{
    // The direct function and the dispatch by type must agree exactly, not just closely.
    EXPECT_TRUE (SameCoefs (BiquadDesign (BIQUAD_LOWPASS_ONE_ZERO, Params (44100.0f, 3000.0f, 0.0f, 0.0f, 0.7f)),
                            LowpassBiquadDesign (44100.0f, 3000.0f, 0.7f)));
}

// A setting at or beyond the limits of a formula, with the exact section it must give. The params
// are listed as rate, frequency, shape, gain in dB and output gain.
struct DegenerateCase
{
    const char* what;
    int type;
    BiquadParams params;
    BiquadCoefs expected;
};

std::ostream& operator<< (std::ostream& os, const DegenerateCase& c)
{
    return os << c.what;
}

class DegenerateDesigns : public ::testing::TestWithParam<DegenerateCase> {};

TEST_P (DegenerateDesigns, GiveTheStatedSection)
{
    const DegenerateCase& d = GetParam();
    const BiquadCoefs c = BiquadDesign (d.type, d.params);
    // Compared exactly, because these results are fixed constants and not the outcome of a
    // calculation near its limit.
    EXPECT_TRUE (SameCoefs (d.expected, c)) << d.what << ": " << c.b0 << " " << c.b1 << " " << c.b2 << " " << c.a1
                                            << " " << c.a2;
}

// Three outcomes are kept apart. Unknown types, and notch, peak or band-pass at an unusable
// frequency, give { 1, 0, 0, 0, 0 } and ignore the output gain of 0.5. A band-pass without width
// passes nothing, so it gives zeros. A low-pass at or above half the rate, or a high-pass at or
// below 0 Hz, has nothing to remove, so it becomes a pure gain of 0.5.
INSTANTIATE_TEST_SUITE_P (Designs, DegenerateDesigns, ::testing::Values (
    DegenerateCase { "unknown type 12", 12, { 48000, 1000, 1, 6, 0.5f }, { 1, 0, 0, 0, 0 } },
    DegenerateCase { "unknown type -1", -1, { 48000, 1000, 1, 6, 0.5f }, { 1, 0, 0, 0, 0 } },
    DegenerateCase { "unknown type 1000", 1000, { 48000, 1000, 1, 6, 0.5f }, { 1, 0, 0, 0, 0 } },
    DegenerateCase { "notch at 0 Hz", BIQUAD_NOTCH, { 48000, 0, 0.1f, 0, 0.5f }, { 1, 0, 0, 0, 0 } },
    DegenerateCase { "notch below 0 Hz", BIQUAD_NOTCH, { 48000, -5, 0.1f, 0, 0.5f }, { 1, 0, 0, 0, 0 } },
    DegenerateCase { "peak at 0 Hz", BIQUAD_PEAK, { 48000, 0, 1, 12, 0.5f }, { 1, 0, 0, 0, 0 } },
    DegenerateCase { "band-pass at 0 Hz", BIQUAD_BANDPASS_INVERTED, { 48000, 0, 0.1f, 0, 0.5f }, { 1, 0, 0, 0, 0 } },
    DegenerateCase { "notch at half the rate", BIQUAD_NOTCH, { 48000, 24000, 0.1f, 0, 0.5f }, { 1, 0, 0, 0, 0 } },
    DegenerateCase { "notch above half the rate", BIQUAD_NOTCH, { 48000, 30000, 0.1f, 0, 0.5f }, { 1, 0, 0, 0, 0 } },
    DegenerateCase { "band-pass at half the rate", BIQUAD_BANDPASS_INVERTED, { 44100, 22050, 0.1f, 0, 0.5f }, { 1, 0, 0, 0, 0 } },
    DegenerateCase { "band-pass above half the rate", BIQUAD_BANDPASS_INVERTED, { 44100, 30000, 0.1f, 0, 0.5f }, { 1, 0, 0, 0, 0 } },
    DegenerateCase { "peak at half the rate", BIQUAD_PEAK, { 48000, 24000, 1, 12, 0.5f }, { 1, 0, 0, 0, 0 } },
    DegenerateCase { "band-pass of zero width", BIQUAD_BANDPASS_INVERTED, { 48000, 1000, 0, 0, 1 }, { 0, 0, 0, 0, 0 } },
    DegenerateCase { "band-pass of negative width", BIQUAD_BANDPASS_INVERTED, { 48000, 1000, -0.5f, 0, 1 }, { 0, 0, 0, 0, 0 } },
    DegenerateCase { "low-pass at half the rate", BIQUAD_LOWPASS_ONE_ZERO, { 48000, 24000, 0, 0, 0.5f }, { 0.5, 0, 0, 0, 0 } },
    DegenerateCase { "low-pass above half the rate", BIQUAD_LOWPASS, { 48000, 40000, 0, 0, 0.5f }, { 0.5, 0, 0, 0, 0 } },
    DegenerateCase { "high-pass at 0 Hz", BIQUAD_HIGHPASS, { 48000, 0, 0, 0, 0.5f }, { 0.5, 0, 0, 0, 0 } },
    DegenerateCase { "high-pass below 0 Hz", BIQUAD_HIGHPASS, { 48000, -10, 0, 0, 0.5f }, { 0.5, 0, 0, 0, 0 } }));

TEST (BiquadNotch, ZeroWidthUsesTheNarrowestWidth)
{
    const BiquadCoefs zero = BiquadDesign (BIQUAD_NOTCH, Params (48000.0f, 1000.0f, 0.0f));
    // The width has a lower bound, and 0 must give the very same coefficients as that bound. At
    // 1000 Hz this band is only about 0.58 Hz wide, so the response at 1010 Hz is already flat
    // again.
    const BiquadCoefs narrowest = BiquadDesign (BIQUAD_NOTCH, Params (48000.0f, 1000.0f, 0.00083333335f));
    EXPECT_TRUE (SameCoefs (narrowest, zero));
    EXPECT_TRUE (Stable (zero));
    EXPECT_LT (Magnitude (zero, 1000.0, 48000.0), 1e-9);
    EXPECT_NEAR (0.0, Db (Magnitude (zero, 1010.0, 48000.0)), 0.01);
}

TEST (BiquadDesignSweep, EveryOrdinaryDesignIsStableAndFinite)
{
    // Each type is tried with 3 * 6 * 4 * 3 = 216 settings. Frequencies stay above 0 and below
    // half the rate, the highest at 0.4999 of it, and shapes stay above 0, so the degenerate cases
    // do not enter.
    for (int type = 0; type < BIQUAD_TYPE_COUNT; ++type)
        for (float fs : { 8000.0f, 44100.0f, 192000.0f })
            for (float f : { 1.0f, 20.0f, 1000.0f, 0.3f * fs, 0.49f * fs, 0.4999f * fs })
                for (float shape : { 0.01f, 0.1f, 1.0f, 3.0f })
                    for (float gainDb : { -24.0f, 0.0f, 18.0f })
                    {
                        const BiquadCoefs c = BiquadDesign (type, Params (fs, f, shape, gainDb, 1.0f));
                        // Checked separately from stability, since Stable looks only at a1 and a2
                        // and would miss an infinite b coefficient.
                        const bool finite = std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2)
                                         && std::isfinite (c.a1) && std::isfinite (c.a2);
                        EXPECT_TRUE (finite) << type << " " << fs << " " << f << " " << shape << " " << gainDb;
                        EXPECT_TRUE (Stable (c)) << type << " " << fs << " " << f << " " << shape << " " << gainDb;
                    }
}

TEST (OnePoleCoef, PlacesTheHalfPowerPointAtTheFrequency)
{
    for (double f : { 10.0, 1000.0, 15000.0 })
    {
        // The coefficient is the feedback of a one-pole smoother (1 - p) / (1 - p z^-1), whose
        // gain at 0 Hz is 1, so the level at f can be compared directly with half power.
        const double p = OnePoleCoef (48000.0, f);
        ASSERT_GT (p, 0.0);
        ASSERT_LE (p, 1.0);
        const std::complex<double> z1 = std::polar (1.0, -2.0 * kPi * f / 48000.0);
        EXPECT_NEAR (kHalfPowerDb, Db (std::abs ((1.0 - p) / (1.0 - p * z1))), 1e-9) << f;
    }
    // At 0 Hz the pole is exactly 1: the input weight 1 - p becomes 0 and the smoother holds its
    // value.
    EXPECT_EQ (1.0, OnePoleCoef (48000.0, 0.0));
    // A rate of 0 must still yield a coefficient in the usable range above 0 and up to 1, not a
    // NaN, which would fail both checks.
    const double atZeroRate = OnePoleCoef (0.0, 100.0);
    EXPECT_GT (atZeroRate, 0.0);
    EXPECT_LE (atZeroRate, 1.0);
}

TEST (FirstOrderHighpass, BlocksDcAndKeepsHalfTheRate)
{
    const FirstOrderCoefs c = FirstOrderHighpassDesign (48000.0f, 10.0f, 1.0f);
    // A constant input is 0 Hz. With a 10 Hz corner the time constant is about 16 ms, so after one
    // second the output has decayed to practically nothing.
    std::vector<float> step (48000, 1.0f);
    double state = 0.0;
    FirstOrderRun (step.data(), step.data(), (int) step.size(), c, &state);
    EXPECT_LT (std::fabs (step.back()), 1e-3);

    std::vector<float> alternating (64);
    // Alternating signs form a tone at half the rate. Index 63 is odd, so the last sample is
    // expected at -0.5, unchanged in size and sign.
    for (size_t i = 0; i < alternating.size(); ++i)
        alternating[i] = (i % 2) ? -0.5f : 0.5f;
    // The step left its level in the state; without the reset its decay would be added to the
    // alternating signal.
    state = 0.0;
    FirstOrderRun (alternating.data(), alternating.data(), 64, c, &state);
    EXPECT_NEAR (-0.5, alternating[63], 1e-3);

    const std::complex<double> z1 = std::polar (1.0, -2.0 * kPi * 10.0 / 48000.0);
    EXPECT_NEAR (kHalfPowerDb, Db (std::abs ((c.b0 + c.b1 * z1) / (1.0 + c.a1 * z1))), 1e-4);
}

// With the corner at 0 Hz there is nothing to block, so both delayed terms are exactly 0 and only
// the output gain remains.
TEST (FirstOrderHighpass, NoFrequencyGivesAPureGain)
{
    const FirstOrderCoefs c = FirstOrderHighpassDesign (48000.0f, 0.0f, 0.5f);
    EXPECT_EQ (0.5, c.b0);
    EXPECT_EQ (0.0, c.b1);
    EXPECT_EQ (0.0, c.a1);
}

TEST (SafeMaths, GuardsDivisionLogAndRoot)
{
    // Division by 0 gives a fixed 1e10 with the sign of the numerator, not scaled by it: -2 / 0 is
    // -1e10. A numerator of 0 counts as positive.
    EXPECT_EQ (1e10, SafeDiv (1.0, 0.0));
    EXPECT_EQ (1e10, SafeDiv (0.0, 0.0));
    EXPECT_EQ (-1e10, SafeDiv (-2.0, 0.0));
    EXPECT_EQ (2.0, SafeDiv (4.0, 2.0));
    // The logarithm of 0 and of a negative number both give the same large negative value instead
    // of minus infinity or NaN.
    EXPECT_EQ (-1e10, SafeLog (0.0));
    EXPECT_EQ (-1e10, SafeLog (-1.0));
    EXPECT_EQ (0.0, SafeSqrt (-4.0));
    EXPECT_EQ (2.0, SafeSqrt (4.0));
    // Gives the size of a negative number and 0 for a positive one.
    EXPECT_EQ (3.0, NegPart (-3.0));
    EXPECT_EQ (0.0, NegPart (3.0));
}

TEST (BiquadRunners, InPlaceEqualsSeparateBuffers)
{
    const BiquadCoefs c = BiquadDesign (BIQUAD_PEAK, Params (48000.0f, 700.0f, 1.0f, 6.0f, 1.0f));
    std::vector<float> x (1000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) std::sin (0.01 * i * i);
    std::vector<float> y (x.size());
    double s1[2] = { 0.0, 0.0 };
    double s2[2] = { 0.0, 0.0 };
    BiquadRun (x.data(), y.data(), (int) x.size(), c, s1);
    std::vector<float> inPlace = x;
    // The in-place run is also split into 400 and 600 samples, so the comparison covers the state
    // handed over between calls as well as the shared buffer.
    BiquadRun (inPlace.data(), inPlace.data(), 400, c, s2);
    BiquadRun (inPlace.data() + 400, inPlace.data() + 400, 600, c, s2);
    EXPECT_EQ (y, inPlace);
}

TEST (BiquadRunners, MultichannelKernelsAdvancePointersAndMatchOneChannel)
{
    const BiquadCoefs c = BiquadDesign (BIQUAD_NOTCH, Params (48000.0f, 300.0f, 0.5f));
    std::vector<float> a (256), b (256);
    for (int i = 0; i < 256; ++i)
    {
        a[i] = (float) std::sin (0.05 * i);
        b[i] = (float) std::cos (0.11 * i);
    }
    std::vector<float> oa (256), ob (256);
    double st[2][2] = {};
    double* states[2] = { st[0], st[1] };
    const float* in[2] = { a.data(), b.data() };
    float* out[2] = { oa.data(), ob.data() };
    BiquadRunMulti (2, in, out, 256, c, states);
    // The kernel moves the caller's pointers past the block. Callers can go straight on to the
    // next block, but must keep their own copy of the start if they need it.
    EXPECT_EQ (a.data() + 256, in[0]);
    EXPECT_EQ (ob.data() + 256, out[1]);

    std::vector<float> ref (256);
    double rs[2] = { 0.0, 0.0 };
    // The second channel is the one checked, since a mix-up of states or pointers between channels
    // would show there.
    BiquadRun (b.data(), ref.data(), 256, c, rs);
    EXPECT_EQ (ref, ob);
}

TEST (BiquadRunners, InterpolatingKernelStepsCoefficientsBeforeEachSample)
{
    // From silence (all zero) towards a pure gain of 1 over 4 samples: the
    // output of a constant input climbs 1/4, 2/4, 3/4, 1.
    BiquadCoefs coefs = { 0, 0, 0, 0, 0 };
    const BiquadCoefs inc = { 0.25, 0, 0, 0, 0 };
    std::vector<float> x (4, 1.0f), y (4);
    double st[2] = { 0.0, 0.0 };
    double* states[1] = { st };
    const float* in[1] = { x.data() };
    float* out[1] = { y.data() };
    // The coefficients are changed in the caller's variable and stay at their end value, 4 * 0.25
    // = 1 exactly, so a following block would go on from there.
    BiquadRunMultiInterp (1, in, out, 4, coefs, inc, states);
    EXPECT_EQ ((std::vector<float> { 0.25f, 0.5f, 0.75f, 1.0f }), y);
    EXPECT_EQ (1.0, coefs.b0);
}

TEST (BiquadRunners, CrossFadingKernelMixesFromTheGivenPosition)
{
    const BiquadCoefs one = { 1, 0, 0, 0, 0 };
    const BiquadCoefs none = { 0, 0, 0, 0, 0 };
    std::vector<float> a (4, 1.0f), b (4, 2.0f), ya (4), yb (4);
    double so[2][2] = {}, sn[2][2] = {};
    double* oldStates[2] = { so[0], so[1] };
    double* newStates[2] = { sn[0], sn[1] };
    const float* in[2] = { a.data(), b.data() };
    float* out[2] = { ya.data(), yb.data() };
    // The fade goes from a pass-through to silence, so the output is the input times 1 - pos. The
    // position is used before it is advanced: the weights are 0.5, 0.375, 0.25 and 0.125, and the
    // returned position is 0.5 + 4 * 0.125 = 1, ready for the next block.
    const float end = BiquadRunMultiXfade (2, in, out, 4, one, oldStates, none, newStates, 0.5f, 0.125f);
    EXPECT_FLOAT_EQ (1.0f, end);
    EXPECT_EQ ((std::vector<float> { 0.5f, 0.375f, 0.25f, 0.125f }), ya);
    EXPECT_EQ ((std::vector<float> { 1.0f, 0.75f, 0.5f, 0.25f }), yb);
}

TEST (BiquadRunners, EveryChannelOfAnOddCountRunsLikeItsOwnSection)
{
    const BiquadCoefs start = BiquadDesign (BIQUAD_NOTCH, Params (48000.0f, 300.0f, 0.5f));
    const BiquadCoefs goal = BiquadDesign (BIQUAD_NOTCH, Params (48000.0f, 330.0f, 0.5f));
    // One hundredth of the way from start to goal, so a block of 100 samples covers the whole
    // distance.
    const BiquadCoefs inc = { (goal.b0 - start.b0) / 100, (goal.b1 - start.b1) / 100, (goal.b2 - start.b2) / 100,
                              (goal.a1 - start.a1) / 100, (goal.a2 - start.a2) / 100 };
    std::vector<std::vector<float>> x (3, std::vector<float> (100));
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 100; ++i)
            x[ch][i] = (float) std::sin (0.03 * (ch + 1) * i);

    for (bool interpolate : { false, true })
    {
        std::vector<std::vector<float>> y (3, std::vector<float> (100));
        double st[3][2] = {};
        double* states[3] = { st[0], st[1], st[2] };
        const float* in[3] = { x[0].data(), x[1].data(), x[2].data() };
        float* out[3] = { y[0].data(), y[1].data(), y[2].data() };
        // A fresh copy for each pass, because the interpolating kernel changes the coefficients it
        // is given.
        BiquadCoefs c = start;
        if (interpolate)
            BiquadRunMultiInterp (3, in, out, 100, c, inc, states);
        else
            BiquadRunMulti (3, in, out, 100, c, states);

        for (int ch = 0; ch < 3; ++ch)
        {
            std::vector<float> alone (100);
            double s[2] = { 0.0, 0.0 };
            double* one[1] = { s };
            const float* in1[1] = { x[ch].data() };
            float* out1[1] = { alone.data() };
            BiquadCoefs c1 = start;
            if (interpolate)
                BiquadRunMultiInterp (1, in1, out1, 100, c1, inc, one);
            else
                BiquadRunMulti (1, in1, out1, 100, c1, one);
            EXPECT_EQ (alone, y[ch]) << "channel " << ch << (interpolate ? " interpolating" : " steady");
            // Three channels must leave the same coefficients as one: the steps go by samples, not
            // by samples times channels.
            EXPECT_TRUE (SameCoefs (c1, c));
        }
    }
}

// ---------------------------------------------------------------------------
// The runners against the plain per-sample loop, bit for bit: any reordering
// of their arithmetic, or state lost between calls, changes some output bit.

namespace
{
// One channel of a section, written as plainly as possible; step is applied
// to the coefficients before every sample when given.
void PlainSection (const float* in, float* out, int n, BiquadCoefs& c, const BiquadCoefs* step, double* state)
{
    for (int i = 0; i < n; ++i)
    {
        if (step != nullptr)
        {
            // The steps are written into the caller's coefficients, so a caller that needs the
            // starting values has to pass a copy.
            c.b0 += step->b0;
            c.b1 += step->b1;
            c.b2 += step->b2;
            c.a1 += step->a1;
            c.a2 += step->a2;
        }
        // Here state[0] is the newest value and state[1] the one before it. The input is read
        // before out[i] is written, so both pointers may name the same buffer.
        const double w = (double) in[i] - c.a1 * state[0] - c.a2 * state[1];
        out[i] = (float) (c.b0 * w + c.b1 * state[0] + c.b2 * state[1]);
        // The older value must be moved up before the new one replaces it.
        state[1] = state[0];
        state[0] = w;
    }
}

// The cross-fade of two sections as the plain loop computes it.
float PlainXfade (const float* in, float* out, int n, const BiquadCoefs& oc, double* os, const BiquadCoefs& nc,
                  double* ns, float pos, float step)
{
    for (int i = 0; i < n; ++i)
    {
        // Copies, because PlainSection takes its coefficients by non-const reference while the
        // fade receives them as const.
        BiquadCoefs o = oc, c = nc;
        float yo, yn;
        // Both sections run for each sample whatever the weights, so both states keep following
        // the input during the fade.
        PlainSection (in + i, &yo, 1, o, nullptr, os);
        PlainSection (in + i, &yn, 1, c, nullptr, ns);
        // The mix is done in float on outputs already rounded to float; mixing in double would
        // change the last bits.
        out[i] = (1.0f - pos) * yo + pos * yn;
        // Repeated addition accumulates rounding that pos + i * step would not have, and the
        // returned position is compared exactly.
        pos += step;
    }
    return pos;
}

// Unlike ==, this tells -0 from +0, and it accepts two NaNs with the same bytes.
bool SameBits (const void* a, const void* b, size_t bytes)
{
    return std::memcmp (a, b, bytes) == 0;
}

// Sections of the kinds the effects run, at random settings.
BiquadCoefs RandomSection (std::mt19937& gen)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const float fs = unit (gen) < 0.5f ? 48000.0f : 192000.0f;
    // Spreads the frequency evenly over octaves from 20 Hz up to 20 kHz: a draw of 0.5 gives 20 *
    // sqrt (1000), about 632 Hz. Both rates have their half above that range.
    const float freq = 20.0f * std::pow (1000.0f, unit (gen));
    const int types[] = { BIQUAD_NOTCH, BIQUAD_PEAK, BIQUAD_BANDPASS_INVERTED, BIQUAD_LOW_SHELF, BIQUAD_HIGH_SHELF,
                          BIQUAD_LOWPASS, BIQUAD_HIGHPASS };
    const int type = types[gen() % 7];
    // The shape runs from 0.02 to about 1.02, the gain from -12 to 12 dB and the output gain from
    // 0.5 to 1.5, so none of them reaches a degenerate setting.
    return BiquadDesign (type, Params (fs, freq, 0.02f + unit (gen), 24.0f * unit (gen) - 12.0f,
                                       0.5f + unit (gen)));
}

// Random blocks, silence and bursts; the lengths cover empty, odd and long blocks.
std::vector<int> BlockLengths (std::mt19937& gen, int total)
{
    const int menu[] = { 0, 1, 2, 3, 4, 5, 7, 8, 15, 16, 17, 63, 64, 65, 333, 512, 1000 };
    std::vector<int> lengths;
    int used = 0;
    while (used < total)
    {
        // The last length is cut so that the sum is exactly total. Drawn zeros stay in the list as
        // empty blocks.
        const int n = std::min (total - used, menu[gen() % (sizeof (menu) / sizeof (menu[0]))]);
        lengths.push_back (n);
        used += n;
    }
    return lengths;
}

std::vector<std::vector<float>> RandomChannels (std::mt19937& gen, int channels, int length)
{
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    std::vector<std::vector<float>> x ((size_t) channels, std::vector<float> ((size_t) length));
    for (auto& ch : x)
        for (int i = 0; i < length; ++i)
            ch[(size_t) i] = (i / 97) % 5 == 3 ? 0.0f : sample (gen) * ((i / 211) % 3 == 0 ? 8.0f : 0.5f);
    return x;
}

// Chooses the kernel under test: fixed coefficients, coefficients stepped per sample, or a
// cross-fade between two sections. The trace message shows the value as a number.
enum RunnerKind
{
    STEADY,
    INTERP,
    XFADE
};
} // namespace

TEST (BiquadRunnersExact, MultichannelKernelsEqualThePlainLoopBitForBit)
{
    std::mt19937 gen (2024);
    const int length = 3000;
    for (RunnerKind kind : { STEADY, INTERP, XFADE })
        for (int channels : { 1, 2, 3, 4, 5, 8 })
            for (bool inPlace : { false, true })
                for (int trial = 0; trial < 4; ++trial)
                {
                    SCOPED_TRACE ("kind " + std::to_string ((int) kind) + ", " + std::to_string (channels)
                                  + " channels, " + (inPlace ? "in place" : "separate") + ", trial "
                                  + std::to_string (trial));
                    const auto x = RandomChannels (gen, channels, length);
                    const BiquadCoefs start = RandomSection (gen);
                    const BiquadCoefs other = RandomSection (gen);
                    // One part in 3000 of the way from start to other, so the interpolation covers
                    // the distance over the whole signal and not within one block.
                    const BiquadCoefs step = { (other.b0 - start.b0) / length, (other.b1 - start.b1) / length,
                                               (other.b2 - start.b2) / length, (other.a1 - start.a1) / length,
                                               (other.a2 - start.a2) / length };
                    // A copy of x, so that the in-place runs find their input in the output
                    // buffer; x itself stays untouched for the reference.
                    auto y = x;
                    auto want = x;
                    std::vector<double> st ((size_t) channels * 2), targetSt ((size_t) channels * 2);
                    std::vector<double> wantSt ((size_t) channels * 2), wantTargetSt ((size_t) channels * 2);
                    // Lives outside the block loop because the interpolating kernel has to
                    // continue from where the previous block stopped.
                    BiquadCoefs coefs = start;
                    float pos = 0.0f, wantPos = 0.0f;
                    const float posStep = 1.0f / length;
                    int at = 0;
                    for (int n : BlockLengths (gen, length))
                    {
                        std::vector<const float*> in ((size_t) channels);
                        std::vector<float*> out ((size_t) channels);
                        std::vector<double*> states ((size_t) channels), targetStates ((size_t) channels);
                        for (int c = 0; c < channels; ++c)
                        {
                            in[(size_t) c] = (inPlace ? y : x)[(size_t) c].data() + at;
                            out[(size_t) c] = y[(size_t) c].data() + at;
                            // Two doubles per channel lie side by side in one vector: channel 2,
                            // for example, uses entries 4 and 5.
                            states[(size_t) c] = st.data() + 2 * c;
                            targetStates[(size_t) c] = targetSt.data() + 2 * c;
                        }
                        // Taken before the kernel runs, since the interpolating kernel moves coefs
                        // on.
                        BiquadCoefs wantCoefs = coefs;
                        if (kind == STEADY)
                            BiquadRunMulti (channels, in.data(), out.data(), n, coefs, states.data());
                        else if (kind == INTERP)
                            BiquadRunMultiInterp (channels, in.data(), out.data(), n, coefs, step, states.data());
                        else
                            pos = BiquadRunMultiXfade (channels, in.data(), out.data(), n, start, states.data(),
                                                       other, targetStates.data(), pos, posStep);
                        // Despite its name this is the position at the start of the block. wantPos
                        // is overwritten by each channel's fade, and all channels have to begin
                        // from the same place.
                        const float endPos = wantPos;
                        for (int c = 0; c < channels; ++c)
                        {
                            // The pointers must have advanced by exactly n, also when the block is
                            // empty.
                            EXPECT_EQ (in[(size_t) c], (inPlace ? y : x)[(size_t) c].data() + at + n);
                            EXPECT_EQ (out[(size_t) c], y[(size_t) c].data() + at + n);
                            const float* src = x[(size_t) c].data() + at;
                            float* dst = want[(size_t) c].data() + at;
                            double* s = wantSt.data() + 2 * c;
                            // Each channel steps its own copy from the start of the block; sharing
                            // one would make the second channel begin where the first ended.
                            BiquadCoefs cc = wantCoefs;
                            if (kind == STEADY)
                                PlainSection (src, dst, n, cc, nullptr, s);
                            else if (kind == INTERP)
                                PlainSection (src, dst, n, cc, &step, s);
                            else
                                wantPos = PlainXfade (src, dst, n, start, s, other, wantTargetSt.data() + 2 * c,
                                                      endPos, posStep);
                            // The channels all end on the same coefficients, so those of the last
                            // one serve for the comparison.
                            if (c == channels - 1 && kind == INTERP)
                                wantCoefs = cc;
                        }
                        if (kind == INTERP)
                        {
                            EXPECT_TRUE (SameCoefs (coefs, wantCoefs));
                        }
                        if (kind == XFADE)
                        {
                            // Exact equality: the kernel has to add up the position in the same
                            // float steps as the plain loop.
                            EXPECT_EQ (pos, wantPos);
                        }
                        at += n;
                    }
                    for (int c = 0; c < channels; ++c)
                        EXPECT_TRUE (SameBits (y[(size_t) c].data(), want[(size_t) c].data(),
                                               sizeof (float) * (size_t) length))
                            << "channel " << c;
                    EXPECT_TRUE (SameBits (st.data(), wantSt.data(), sizeof (double) * st.size()));
                    // Only the cross-fade uses the second set of states; for the other two kinds
                    // both sides stay at zero.
                    EXPECT_TRUE (SameBits (targetSt.data(), wantTargetSt.data(), sizeof (double) * st.size()));
                }
}

TEST (BiquadRunnersExact, SingleChannelRunnersEqualThePlainLoopBitForBit)
{
    std::mt19937 gen (99);
    const int length = 5000;
    for (int trial = 0; trial < 20; ++trial)
    {
        const auto x = RandomChannels (gen, 1, length);
        const BiquadCoefs c = RandomSection (gen);
        // The corner climbs with the trial, from 10 Hz up to 10 + 500 * 19 = 9510 Hz.
        const FirstOrderCoefs f = FirstOrderHighpassDesign (48000.0f, 10.0f + 500.0f * (float) trial, 0.9f);
        std::vector<float> y (length), want (length), y1 (length), want1 (length);
        double s[2] = {}, ws[2] = {}, s1[1] = {}, ws1 = 0.0;
        int at = 0;
        for (int n : BlockLengths (gen, length))
        {
            BiquadRun (x[0].data() + at, y.data() + at, n, c, s);
            FirstOrderRun (x[0].data() + at, y1.data() + at, n, f, s1);
            at += n;
        }
        BiquadCoefs cc = c;
        // The reference filters all 5000 samples in one go while the runners work in blocks, so
        // state lost or altered at a block boundary shows up as a difference.
        PlainSection (x[0].data(), want.data(), length, cc, nullptr, ws);
        for (int i = 0; i < length; ++i)
        {
            // First-order form with one stored value: w is formed from the input and the old
            // state, and the output uses both before w replaces the state.
            const double w = (double) x[0][(size_t) i] - f.a1 * ws1;
            want1[(size_t) i] = (float) (f.b0 * w + f.b1 * ws1);
            ws1 = w;
        }
        EXPECT_TRUE (SameBits (y.data(), want.data(), sizeof (float) * length)) << "trial " << trial;
        EXPECT_TRUE (SameBits (s, ws, sizeof s)) << "trial " << trial;
        EXPECT_TRUE (SameBits (y1.data(), want1.data(), sizeof (float) * length)) << "trial " << trial;
        EXPECT_TRUE (SameBits (s1, &ws1, sizeof s1)) << "trial " << trial;
    }
}

TEST (BiquadRunnersExact, SeriesEqualsThePlainLoopSectionAfterSectionBitForBit)
{
    std::mt19937 gen (7);
    const int length = 2000;
    // Starts at 0 sections, where the output must simply be a copy of the input, and mixes odd and
    // even counts up to 16.
    for (int sections : { 0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 16 })
        for (int channels : { 1, 2, 3, 5 })
            for (bool inPlace : { false, true })
            {
                SCOPED_TRACE (std::to_string (sections) + " sections, " + std::to_string (channels) + " channels, "
                              + (inPlace ? "in place" : "separate"));
                const auto x = RandomChannels (gen, channels, length);
                std::vector<BiquadCoefs> coefs;
                for (int k = 0; k < sections; ++k)
                    coefs.push_back (RandomSection (gen));
                std::vector<std::vector<double>> st ((size_t) sections, std::vector<double> ((size_t) channels * 2));
                auto wantSt = st;
                std::vector<const BiquadCoefs*> coefPtrs;
                std::vector<double*> statePtrs;
                for (int k = 0; k < sections; ++k)
                {
                    // The pointers are taken only after coefs is complete, since a later push_back
                    // could move its elements and leave them dangling.
                    coefPtrs.push_back (&coefs[(size_t) k]);
                    statePtrs.push_back (st[(size_t) k].data());
                }
                // Separate output starts filled with 9, outside the input's range of -8 to 8, so
                // samples left unwritten show up. This matters most with no sections, when the
                // input still has to be copied.
                auto y = inPlace ? x : std::vector<std::vector<float>> (x.size(), std::vector<float> (length, 9.0f));
                auto want = x;
                int at = 0;
                for (int n : BlockLengths (gen, length))
                {
                    std::vector<const float*> in ((size_t) channels);
                    std::vector<float*> out ((size_t) channels);
                    for (int c = 0; c < channels; ++c)
                    {
                        in[(size_t) c] = (inPlace ? y : x)[(size_t) c].data() + at;
                        out[(size_t) c] = y[(size_t) c].data() + at;
                        for (int k = 0; k < sections; ++k)
                        {
                            BiquadCoefs cc = coefs[(size_t) k];
                            float* buf = want[(size_t) c].data() + at;
                            // Each section rewrites the buffer in float before the next one reads
                            // it. The series kernel must therefore round to float between
                            // sections, unlike the cascade, which carries doubles from one section
                            // to the next.
                            PlainSection (buf, buf, n, cc, nullptr, wantSt[(size_t) k].data() + 2 * c);
                        }
                    }
                    BiquadRunMultiSeries (sections, channels, in.data(), out.data(), n, coefPtrs.data(),
                                          statePtrs.data());
                    for (int c = 0; c < channels; ++c)
                    {
                        // The pointers advance by n whatever the number of sections, even for
                        // none.
                        EXPECT_EQ (in[(size_t) c], (inPlace ? y : x)[(size_t) c].data() + at + n);
                        EXPECT_EQ (out[(size_t) c], y[(size_t) c].data() + at + n);
                    }
                    at += n;
                }
                for (int c = 0; c < channels; ++c)
                    EXPECT_TRUE (SameBits (y[(size_t) c].data(), want[(size_t) c].data(),
                                           sizeof (float) * (size_t) length))
                        << "channel " << c;
                // Each section holds its own two doubles per channel, and these must match as
                // well: an error in a late state might not yet have reached the output.
                for (int k = 0; k < sections; ++k)
                    EXPECT_TRUE (SameBits (st[(size_t) k].data(), wantSt[(size_t) k].data(),
                                           sizeof (double) * (size_t) channels * 2))
                        << "state of section " << k;
            }
}
