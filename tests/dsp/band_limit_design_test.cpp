/*
 * Checks a table of low-pass and high-pass filter cascades, one elliptic row and three Butterworth
 * rows over 147 shared cut-offs, and the lookup that finds the cut-off nearest to a frequency. The
 * helpers evaluate a cascade's response in double precision; the tests compare it with the
 * magnitude formulas, ripple limits and reference coefficients. Angles are in radians per sample,
 * while the table's cut-offs are fractions of half the sample rate, so a cut-off times pi is its
 * angle. Most loops depend on lowpassOrder and highpassOrder for the order expected at each index.
 */
#include "dsp/BandLimitDesign.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace
{
const double pi = 3.14159265358979323846;

// |H| of a design in dB at w (radians per sample), evaluated in double.
double responseDb (const CascadeDesign& d, double w)
{
    // z1 and z2 are delays of one and two samples at angle w. Each section is (1 + b1 z1 + b2 z2)
    // / (1 + a1 z1 + a2 z2); num and den hold two values per section, and the leading 1 is
    // implied.
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
    std::complex<double> h = d.gain;
    for (int s = 0; s < d.sections; ++s)
        h *= (1.0 + d.num[2 * s] * z1 + d.num[2 * s + 1] * z2) / (1.0 + d.den[2 * s] * z1 + d.den[2 * s + 1] * z2);
    // The floor keeps the logarithm finite where a zero cancels the response exactly, as a
    // Butterworth high-pass does at 0 Hz; such a point reads -6000 dB.
    return 20.0 * std::log10 (std::max (std::abs (h), 1e-300));
}

double cutoffAngle (int k)
{
    // Index k lies k semitones above 1/4800 of half the sample rate. For k = 48 this is pi * 16 /
    // 4800 = pi / 300, which is 80 Hz at 48 kHz.
    return pi * std::pow (2.0, k / 12.0) / 4800.0;
}

const BandLimitDesign& row (int r)
{
    return BandLimitTypeTable[r].design;
}

// Orders of the table by row and cut-off index.
int lowpassOrder (int r, int k)
{
    // The order rises with the cut-off index: in row 0, k = 15 gives 6, k = 16 gives 8 and k = 32
    // gives 10. A cascade has half as many sections as its order.
    switch (r)
    {
        case 0: return k < 16 ? 6 : (k < 32 ? 8 : 10);
        case 1: return k < 48 ? 4 : (k < 84 ? 6 : 8);
        case 2: return k < 48 ? 4 : 6;
        default: return 4;
    }
}

int highpassOrder (int r, int k)
{
    // Only row 0 varies with k on the high-pass side, and it takes its orders from the low-pass;
    // the 0 here is never read.
    const int orders[4] = { 0, 8, 6, 4 };
    return r == 0 ? lowpassOrder (0, k) : orders[r];
}

// The elliptic row's stop band, in dB below the passband maxima.
const double stopBandDb = 89.99566;

// tan(ws/2) / tan(wp/2) of the elliptic orders, to four places.
double transition (int order)
{
    // A higher order has a narrower transition. Any order other than 6 or 8 is taken as 10.
    return order == 6 ? 2.5267 : (order == 8 ? 1.5579 : 1.2389);
}

struct Band
{
    // The limits start inverted, so the first sample measured replaces them.
    double passMax = -1e9, passMin = 1e9, stopMax = -1e9;
};

// Samples the passband evenly in tan(w/2) / tan(wp/2) and the stop band
// geometrically from its edge, where an elliptic design's ripple peaks sit
// at the same places whatever the cut-off.
Band measureElliptic (const CascadeDesign& d, int k, int order, bool lowpass)
{
    const double tp = std::tan (cutoffAngle (k) / 2.0);
    // The transition figures are rounded to four places, so the edge is moved out by 2e-4 of
    // itself; otherwise the first sample could fall just before the stop band, where the response
    // is still above its peaks.
    const double ratio = transition (order) * (1.0 + 2e-4);
    Band b;
    for (int i = 0; i <= 2000; ++i)
    {
        // v = 1 is the passband edge and v = 0 the far end of the passband: 0 Hz for a low-pass,
        // half the sample rate for a high-pass. The latter is given directly because tp / v would
        // divide by zero.
        const double v = i / 2000.0;
        const double w = lowpass ? 2.0 * std::atan (tp * v) : (v == 0.0 ? pi : 2.0 * std::atan (tp / v));
        const double db = responseDb (d, w);
        b.passMax = std::max (b.passMax, db);
        b.passMin = std::min (b.passMin, db);
    }
    for (int i = 0; i <= 4000; ++i)
    {
        // u runs from the stop-band edge to 10000 times it in equal ratios, which puts more
        // samples near the edge, where the ripple peaks crowd together.
        const double u = ratio * std::pow (1e4, i / 4000.0);
        const double w = lowpass ? 2.0 * std::atan (tp * u) : 2.0 * std::atan (tp / u);
        if (lowpass && w >= pi)
            break;
        b.stopMax = std::max (b.stopMax, responseDb (d, w));
    }
    // The sweep only approaches the far end of the stop band, so that point is measured
    // separately: half the sample rate here, 0 Hz for a high-pass below.
    if (lowpass && 2.0 * std::atan (tp * ratio) < pi)
        b.stopMax = std::max (b.stopMax, responseDb (d, pi));
    if (!lowpass)
        b.stopMax = std::max (b.stopMax, responseDb (d, 0.0));
    return b;
}

// Both poles of a section inside the unit circle.
bool stable (double a1, double a2)
{
    // The stability triangle of a second-order section. With a1 = -1.9453 and a2 = 0.9906, 1.9453
    // is below 1.9906, so the section passes, although narrowly.
    return std::fabs (a2) < 1.0 && std::fabs (a1) < 1.0 + a2;
}

struct ReferenceRow
{
    double gain;
    std::vector<std::vector<double>> sections;   // b1, b2, a1, a2
};

const ReferenceRow row0LowpassK100 = {
    4.1662322897918481e-05,
    { { -1.9313061376371294, 1, -1.9453170568263505, 0.99061558093171664 },
      { -1.9222851513711943, 1, -1.9282074267456992, 0.96864598029198734 },
      { -1.893340519742134, 1, -1.9073900216739124, 0.93807070946571858 },
      { -1.783590416560386, 1, -1.8827943888230823, 0.90010214415713197 },
      { -0.78531856671411748, 1, -1.8637369697453812, 0.87022209342787493 } }
};

// At this low cut-off the zeros crowd around 0 Hz, so b1 is almost -2 and its information lies in
// the last digits: -1.9999720 puts a zero at about 0.0053 radians, just below the cut-off's
// 0.0066.
const ReferenceRow row0HighpassK40 = {
    0.96885709917225549,
    { { -1.9999720449106273, 1, -1.9996680234970552, 0.99971046014879539 },
      { -1.9999753465630474, 1, -1.9988697513047406, 0.99891679734310002 },
      { -1.9999821693989803, 1, -1.9971213577948463, 0.99718249553600846 },
      { -1.9999914597282245, 1, -1.991858258746614, 0.99196459190997155 },
      { -1.99999887989854, 1, -1.9721376606755878, 0.97241501443001788 } }
};

const ReferenceRow row3LowpassK100 = {
    9.5558204589453068e-05,
    { { 2, 1, -1.8104293286975182, 0.85153215685197636 }, { 2, 1, -1.6384233544445594, 0.67562106910511133 } }
};

struct Tolerance
{
    // The first two are absolute differences, the third is relative.
    double numerator, denominator, gainRatio;
};

void expectMatches (const CascadeDesign& d, const ReferenceRow& ref, Tolerance tol)
{
    // The loop below indexes both cascades by section, so a different count must end the function
    // here.
    ASSERT_EQ (d.sections, (int) ref.sections.size());
    // Compared as a ratio because the gains range from about 4e-5 to 0.97, and no single absolute
    // bound would suit both.
    EXPECT_NEAR (d.gain / ref.gain, 1.0, tol.gainRatio);
    for (int s = 0; s < d.sections; ++s)
    {
        const std::vector<double>& r = ref.sections[s];
        EXPECT_NEAR (d.num[2 * s], r[0], tol.numerator) << "section " << s;
        EXPECT_EQ (d.num[2 * s + 1], r[1]) << "section " << s;
        EXPECT_NEAR (d.den[2 * s], r[2], tol.denominator) << "section " << s;
        EXPECT_NEAR (d.den[2 * s + 1], r[3], tol.denominator) << "section " << s;
    }
}

// The design returned points into num and den, so both must outlive it and stay unchanged.
// Sections are appended, so the vectors must come in empty.
CascadeDesign referenceDesign (const ReferenceRow& ref, std::vector<double>& num, std::vector<double>& den)
{
    for (const std::vector<double>& s : ref.sections)
    {
        num.insert (num.end(), { s[0], s[1] });
        den.insert (den.end(), { s[2], s[3] });
    }
    // The addresses are taken only after the last insertion, since a growing vector may move its
    // storage.
    return { (int) ref.sections.size(), num.data(), den.data(), ref.gain };
}
} // namespace

TEST (BandLimitTypeTable, RowsNamesAndSizes)
{
    const char* names[4] = { "60 dB/oct, 10th order elliptical", "48 dB/oct, 8th order Butterworth",
                             "36 dB/oct, 6th order Butterworth", "24 dB/oct, 4th order Butterworth" };
    const int largest[4] = { 5, 4, 3, 2 };
    for (int r = 0; r < BAND_LIMIT_TYPE_COUNT; ++r)
    {
        EXPECT_STREQ (BandLimitTypeTable[r].name, names[r]);
        EXPECT_EQ (row (r).maxSections, largest[r]);
        EXPECT_EQ (row (r).count, 147);
        EXPECT_EQ (row (r).cutoffs, row (0).cutoffs) << "the cut-off table is shared";
        for (int k = 0; k < 147; ++k)
        {
            EXPECT_EQ (row (r).lowpass[k].sections, lowpassOrder (r, k) / 2) << "row " << r << " k " << k;
            EXPECT_EQ (row (r).highpass[k].sections, highpassOrder (r, k) / 2) << "row " << r << " k " << k;
        }
    }
}

TEST (BandLimitTypeTable, CutoffsAreSemitonesFromFiveHertzAt48k)
{
    const float* c = row (0).cutoffs;
    for (int k = 0; k < 147; ++k)
    {
        const float exact = (float) (std::pow (2.0, k / 12.0) / 4800.0);
        // The difference allowed is one step of float at this value, so the table may differ from
        // the formula only in the last place.
        EXPECT_LE (std::fabs (c[k] - exact), std::nextafter (exact, 1.0f) - exact) << "k " << k;
    }
    EXPECT_FLOAT_EQ (c[0], 0.000208333324f);
    // Indexes 0, 48 and 84 are whole octaves, where the power of two is exact: 1/4800, 16/4800 and
    // 128/4800.
    EXPECT_EQ (c[48], 0.00333333341f);
    EXPECT_EQ (c[84], 0.0266666673f);
    EXPECT_EQ (c[146], 0.957834303f);
    EXPECT_NEAR (c[146] * 24000.0, 22988.0, 0.5);
}

TEST (BandLimitTypeTable, ButterworthReferenceRowIsReproduced)
{
    expectMatches (row (3).lowpass[100], row3LowpassK100, { 1e-12, 1e-12, 1e-12 });
}

// The expected elliptic designs, coefficient by coefficient: the poles agree
// to about 1e-8 and the zeros to about 2e-7 (the prototype figures are known
// to seven digits), so the responses agree to a few millionths of a dB.
TEST (BandLimitTypeTable, EllipticReferenceRowsAreReproduced)
{
    struct Case
    {
        const CascadeDesign& design;
        const ReferenceRow& ref;
        int k;
        bool lowpass;
    };
    const Case cases[] = { { row (0).lowpass[100], row0LowpassK100, 100, true },
                           { row (0).highpass[40], row0HighpassK40, 40, false } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.lowpass ? "low-pass k 100" : "high-pass k 40");
        expectMatches (c.design, c.ref, { 3e-7, 3e-8, 1.5e-6 });

        // Declared inside the loop, because referenceDesign appends and the second case needs
        // empty vectors.
        std::vector<double> num, den;
        const CascadeDesign ref = referenceDesign (c.ref, num, den);
        const double tp = std::tan (cutoffAngle (c.k) / 2.0);
        for (int i = 0; i <= 400; ++i)
        {
            const double v = i / 400.0;
            const double w = c.lowpass ? 2.0 * std::atan (tp * v) : (i == 0 ? pi : 2.0 * std::atan (tp / v));
            EXPECT_NEAR (responseDb (c.design, w), responseDb (ref, w), 2e-5) << "w " << w;
        }
        // Both cases have k of 32 or more, hence order 10 for the stop-band edge.
        const Band table = measureElliptic (c.design, c.k, 10, c.lowpass);
        const Band reference = measureElliptic (ref, c.k, 10, c.lowpass);
        EXPECT_NEAR (table.stopMax, reference.stopMax, 1e-3);
        EXPECT_NEAR (table.passMax, reference.passMax, 1e-5);
    }
}

TEST (BandLimitTypeTable, EllipticRowMeetsRippleEdgeAndStopBand)
{
    for (int k = 0; k < 147; ++k)
        for (bool lowpass : { true, false })
        {
            SCOPED_TRACE ((lowpass ? "low-pass k " : "high-pass k ") + std::to_string (k));
            const CascadeDesign& d = lowpass ? row (0).lowpass[k] : row (0).highpass[k];
            const int order = lowpassOrder (0, k);
            const Band b = measureElliptic (d, k, order, lowpass);
            EXPECT_LE (b.passMax, 1e-4);
            EXPECT_GE (b.passMax, -1e-3) << "passband maxima at 0 dB";
            EXPECT_GE (b.passMin, -0.1 - 1e-4);
            EXPECT_NEAR (responseDb (d, cutoffAngle (k)), -0.1, 1e-3) << "edge at the cut-off";
            // An elliptic filter of even order sits at the bottom of its ripple at the far end of
            // the passband, so 0.1 dB down is expected there, not 0 dB.
            EXPECT_NEAR (responseDb (d, lowpass ? 0.0 : pi), -0.1, 1e-4);
            EXPECT_LE (b.stopMax, -stopBandDb + 1e-3);
            EXPECT_GE (b.stopMax, -90.1) << "the sampling reaches the stop-band peaks";

            // Larger than a2 can be in a stable section, so the first one always passes. For a
            // complex pole pair a2 is the squared radius, which makes falling a2 mean falling
            // radius.
            double lastRadius = 2.0;
            for (int s = 0; s < d.sections; ++s)
            {
                EXPECT_EQ (d.num[2 * s + 1], 1.0) << "zeros on the unit circle, section " << s;
                EXPECT_TRUE (stable (d.den[2 * s], d.den[2 * s + 1])) << "section " << s;
                EXPECT_LE (d.den[2 * s + 1], lastRadius) << "poles nearest the circle first, section " << s;
                lastRadius = d.den[2 * s + 1];
            }
        }
}

// The Butterworth rows against |H|^2 = 1 / (1 + (tan(w/2) / tan(wc/2))^2N).
TEST (BandLimitTypeTable, ButterworthRowsFollowTheirMagnitudeLaw)
{
    for (int r = 1; r < BAND_LIMIT_TYPE_COUNT; ++r)
        for (int k = 0; k < 147; ++k)
            for (bool lowpass : { true, false })
            {
                SCOPED_TRACE ("row " + std::to_string (r) + (lowpass ? " low-pass k " : " high-pass k ")
                              + std::to_string (k));
                const CascadeDesign& d = lowpass ? row (r).lowpass[k] : row (r).highpass[k];
                const int order = lowpass ? lowpassOrder (r, k) : highpassOrder (r, k);
                const double tc = std::tan (cutoffAngle (k) / 2.0);
                // At the cut-off the law gives 1 / (1 + 1) whatever the order, hence 10 log10
                // (1/2) = -3.0103 dB.
                EXPECT_NEAR (responseDb (d, cutoffAngle (k)), -3.0103, 1e-3);
                EXPECT_NEAR (responseDb (d, lowpass ? 0.0 : pi), 0.0, 1e-6);
                EXPECT_LT (responseDb (d, lowpass ? pi : 0.0), -200.0);
                for (double f : { 0.25, 0.5, 0.9, 1.1, 2.0, 4.0 })
                {
                    // f scales tan(w/2), not the frequency, so even 4 times the highest cut-off
                    // stays below half the sample rate.
                    const double w = 2.0 * std::atan (tc * f);
                    // A high-pass follows the same law with the ratio inverted. For a low-pass of
                    // order 4 at f = 2, x = 2^8 = 256 and the expected level is -10 log10 (257),
                    // about -24.1 dB.
                    const double x = std::pow (lowpass ? f : 1.0 / f, 2.0 * order);
                    const double expected = -10.0 * std::log10 (1.0 + x);
                    if (expected > -150.0)
                    {
                        EXPECT_NEAR (responseDb (d, w), expected, 1e-5) << "at " << f << " x cut-off";
                    }
                }
                double lastRadius = 2.0;
                for (int s = 0; s < d.sections; ++s)
                {
                    // Both zeros of a section coincide: at half the sample rate for a low-pass, (1
                    // + z1)^2, and at 0 Hz for a high-pass, (1 - z1)^2.
                    EXPECT_EQ (d.num[2 * s], lowpass ? 2.0 : -2.0);
                    EXPECT_EQ (d.num[2 * s + 1], 1.0);
                    EXPECT_LE (d.den[2 * s + 1], lastRadius) << "highest Q first";
                    lastRadius = d.den[2 * s + 1];
                }
            }
}

struct CutoffCase
{
    float freq;
    int index;
};

class NearestCutoffAt48k : public ::testing::TestWithParam<CutoffCase>
{
};

TEST_P (NearestCutoffAt48k, Index)
{
    // The lookup through a row and the one without a row argument must agree.
    EXPECT_EQ (BandLimitNearestCutoff (row (0), GetParam().freq, 48000.0f), GetParam().index) << GetParam().freq;
    EXPECT_EQ (BandLimitNearestIndex (GetParam().freq, 48000.0f), GetParam().index);
}

// Frequencies outside the table, zero and negative ones included, take the end index. In between,
// 100 Hz lies between 95.1 Hz (k 51) and 100.8 Hz (k 52) and takes 52.
INSTANTIATE_TEST_SUITE_P (Frequencies, NearestCutoffAt48k,
                          ::testing::Values (CutoffCase { 4, 0 }, CutoffCase { 5, 0 }, CutoffCase { 0, 0 },
                                             CutoffCase { -100, 0 }, CutoffCase { 80, 48 },
                                             CutoffCase { 100, 52 }, CutoffCase { 1000, 92 },
                                             CutoffCase { 22988, 146 }, CutoffCase { 30000, 146 }));

TEST (BandLimitNearestCutoff, HalfwayTakesTheLowerIndexJustAboveTheUpper)
{
    const float* c = row (0).cutoffs;
    int checked = 0;
    for (int i = 0; i < 146; ++i)
    {
        // With a rate of 2 the normalised frequency is the frequency itself.
        const float mid = c[i] + (c[i + 1] - c[i]) / 2.0f;
        // Rounding can leave mid nearer to one neighbour; only pairs whose float midpoint is truly
        // equidistant can show how a tie is decided.
        if (mid - c[i] != c[i + 1] - mid)
            continue;
        ++checked;
        EXPECT_EQ (BandLimitNearestCutoff (row (0), mid, 2.0f), i) << "i " << i;
        EXPECT_EQ (BandLimitNearestCutoff (row (0), std::nextafter (mid, 1.0f), 2.0f), i + 1) << "i " << i;
        EXPECT_EQ (BandLimitNearestCutoff (row (0), std::nextafter (mid, 0.0f), 2.0f), i) << "i " << i;
    }
    // Without this count the test would pass even if nearly every pair had been skipped.
    EXPECT_GT (checked, 20);
}

TEST (BandLimitNearestCutoff, EveryCutoffFindsItselfAtAnyRate)
{
    for (float rate : { 44100.0f, 48000.0f, 96000.0f })
        for (int k = 0; k < 147; ++k)
        {
            // Turning the cut-off into Hz and back may change its last digits; neighbours are
            // about 6 % apart, so the nearest index must still be k.
            const float f = row (0).cutoffs[k] * rate / 2.0f;
            EXPECT_EQ (BandLimitNearestCutoff (row (0), f, rate), k) << rate << " Hz, k " << k;
        }
}

TEST (BandLimitDesignAccess, IndexesAreClamped)
{
    // Comparing addresses shows that the table's own entry is returned, not an equal copy, and
    // that it comes from row 0.
    EXPECT_EQ (&BandLimitLowpassDesign (-5), &row (0).lowpass[0]);
    EXPECT_EQ (&BandLimitLowpassDesign (500), &row (0).lowpass[146]);
    EXPECT_EQ (&BandLimitHighpassDesign (40), &row (0).highpass[40]);
}
