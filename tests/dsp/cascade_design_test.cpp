/*
 * Compares the drawn response of cascaded second-order sections with a direct double-precision
 * evaluation of the same design. The axis supplies both the float points for the drawing code and
 * the frequencies recovered from them, so the two sides are computed at matching angles. Further
 * cases pin down that responses multiply into the caller's values, that gain enters as a power,
 * and what the identity design contains.
 */
#include "dsp/CascadeDesign.h"

#include "dsp/BandLimitDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
const double pi = 3.14159265358979323846;

// The display's axis: 20 Hz to 20 kHz at 48 kHz.
struct Axis
{
    static constexpr int count = 400;
    static constexpr float rate = 48000.0f;
    // The initializers size both vectors before the constructor body writes through data() and by
    // index.
    std::vector<ComplexPoint> points = std::vector<ComplexPoint> (count);
    std::vector<double> freqs = std::vector<double> (count);

    Axis()
    {
        ComplexExpTable (points.data(), rate, 20.0f, 20000.0f, count);
        // Frequencies are read back from the rounded float points instead of the axis formula, so
        // table rounding does not count as a response error.
        for (int i = 0; i < count; ++i)
            freqs[i] = std::atan2 (-(double) points[i].im, (double) points[i].re) * rate / (2.0 * pi);
    }
};

// Evaluates the transfer function at one frequency. Each section takes two numerator and two
// denominator coefficients, with the leading 1 of both polynomials implied. The result is an
// amplitude, hence 20 times the logarithm, whereas PowerToDb takes a power.
double exactDb (const CascadeDesign& d, double freq, double rate)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * freq / rate), z2 = z1 * z1;
    // Starting from the gain means a design with no sections evaluates to the gain alone.
    std::complex<double> h = d.gain;
    for (int s = 0; s < d.sections; ++s)
        h *= (1.0 + d.num[2 * s] * z1 + d.num[2 * s + 1] * z2) / (1.0 + d.den[2 * s] * z1 + d.den[2 * s + 1] * z2);
    return 20.0 * std::log10 (std::abs (h));
}
} // namespace

// What the display draws: within 0.05 dB of the exact response wherever the
// filter passes and down at the stop band where it stops.
TEST (CascadeDesignResponse, MatchesTheExactResponseOnTheDisplayAxis)
{
    const Axis axis;
    for (float cutoffHz : { 40.0f, 100.0f, 1000.0f, 8000.0f })
        for (bool lowpass : { true, false })
        {
            SCOPED_TRACE ((lowpass ? "low-pass " : "high-pass ") + std::to_string (cutoffHz));
            std::vector<float> values (Axis::count, 1.0f);
            if (lowpass)
                BandLimitLowpassResponse (cutoffHz, Axis::rate, axis.points.data(), values.data(), Axis::count);
            else
                BandLimitHighpassResponse (cutoffHz, Axis::rate, axis.points.data(), values.data(), Axis::count);
            // The response functions take a cutoff in Hz while designs are looked up by index, so
            // the comparison holds only if both arrive at the same design.
            const int k = BandLimitNearestIndex (cutoffHz, Axis::rate);
            const CascadeDesign& d = lowpass ? BandLimitLowpassDesign (k) : BandLimitHighpassDesign (k);
            for (int i = 0; i < Axis::count; ++i)
            {
                const double exact = exactDb (d, axis.freqs[i], Axis::rate);
                const double drawn = PowerToDb (values[i]);
                // Between -90 and -1 dB nothing is checked. Below that range only an upper bound
                // of -70 dB applies, so the drawn stop band need not follow the exact depth.
                if (exact > -1.0)
                {
                    EXPECT_NEAR (drawn, exact, 0.05) << axis.freqs[i] << " Hz";
                }
                else if (exact < -90.0)
                {
                    EXPECT_LT (drawn, -70.0) << axis.freqs[i] << " Hz";
                }
            }
        }
}

TEST (CascadeDesignResponse, MultipliesIntoTheGivenValues)
{
    const Axis axis;
    const CascadeDesign& d = BandLimitLowpassDesign (100);
    std::vector<float> ones (Axis::count, 1.0f), quarters (Axis::count, 0.25f);
    CascadeDesignResponse (d, axis.points.data(), ones.data(), Axis::count);
    CascadeDesignResponse (d, axis.points.data(), quarters.data(), Axis::count);
    // Starting from 0.25 has to scale the whole curve by 0.25; code that overwrote the values
    // would make both arrays equal.
    for (int i = 0; i < Axis::count; ++i)
        EXPECT_FLOAT_EQ (quarters[i], 0.25f * ones[i]);
}

TEST (CascadeDesignResponse, GainOnlyDesignScalesByItsSquare)
{
    const Axis axis;
    // With zero sections the null coefficient arrays must not be read. The gain of 0.5 becomes a
    // power of 0.25.
    const CascadeDesign gainOnly = { 0, nullptr, nullptr, 0.5 };
    std::vector<float> values (Axis::count, 1.0f);
    CascadeDesignResponse (gainOnly, axis.points.data(), values.data(), Axis::count);
    for (float v : values)
        EXPECT_FLOAT_EQ (v, 0.25f);
}

TEST (CascadeDesignIdentity, OneEmptySectionAtUnity)
{
    // With zero coefficients the section is (1 + 0 + 0) / (1 + 0 + 0) = 1, so at unity gain the
    // response is flat.
    EXPECT_EQ (CascadeDesignIdentity.sections, 1);
    EXPECT_EQ (CascadeDesignIdentity.gain, 1.0f);
    EXPECT_EQ (CascadeDesignIdentity.num[0], 0.0f);
    EXPECT_EQ (CascadeDesignIdentity.num[1], 0.0f);
    EXPECT_EQ (CascadeDesignIdentity.den[0], 0.0f);
    EXPECT_EQ (CascadeDesignIdentity.den[1], 0.0f);
}
