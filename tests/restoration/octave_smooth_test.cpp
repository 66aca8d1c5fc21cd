/*
 * Runs the octave smoother on flat, random and single-line spectra and checks the result bin by
 * bin. The caller-buffer form gets its scratch window sized by OctaveSmoothWindowCapacity, and the
 * allocating form has to give the same output. Spectra hold kFftSize / 2 + 1 = 1025 bins.
 */
#include "restoration/OctaveSmooth.h"

#include "dsp/AllocHooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr int kFftSize = 2048;
constexpr int kBins = kFftSize / 2 + 1;

std::vector<float> RandomSpectrum (unsigned seed)
{
    std::mt19937 gen (seed);
    // Strictly positive values keep a weighted average positive too, which the check over several
    // widths relies on.
    std::uniform_real_distribution<float> dist (0.1f, 10.0f);
    std::vector<float> s (kBins);
    for (float& v : s)
        v = dist (gen);
    return s;
}

std::vector<float> Smooth (const std::vector<float>& spectrum, int capacity, float width = 0.5f)
{
    // The -1 fill makes a bin that was never written stand out, since the spectra used here are
    // not negative.
    std::vector<float> out (kBins, -1.0f);
    std::vector<float> window ((size_t) capacity);
    OctaveSmoothInto (spectrum.data(), kFftSize, width, out.data(), window.data(), capacity);
    return out;
}
}

TEST (OctaveSmooth, FlatSpectrumStaysFlatAwayFromTheTop)
{
    const std::vector<float> flat (kBins, 3.0f);
    const std::vector<float> out = Smooth (flat, OctaveSmoothWindowCapacity (kFftSize, 0.5f));
    // Windows reach the last bin from about bin 880 on; beyond it the missing
    // terms are not made up for.
    for (int i = 0; i < 850; ++i)
        ASSERT_NEAR (out[i], 3.0f, 3e-5f) << "bin " << i;
    // A symmetric window centred on the last bin loses nearly half its weight past the end, so 3.0
    // drops to roughly 1.5.
    EXPECT_LT (out[kBins - 1], 2.0f);
    EXPECT_GT (out[kBins - 1], 1.2f);
}

TEST (OctaveSmooth, LowBinsAreCopiedAndTheWindowGrowsWithFrequency)
{
    const std::vector<float> s = RandomSpectrum (3);
    const std::vector<float> out = Smooth (s, OctaveSmoothWindowCapacity (kFftSize, 0.5f));
    for (int i = 0; i <= 5; ++i)
        EXPECT_EQ (out[i], s[i]) << "bin " << i;
    // Bin 6 is the first with a three-bin window; its weights 0.25, 0.5 and 0.25 sum to 1.
    EXPECT_NEAR (out[6], 0.25f * s[5] + 0.5f * s[6] + 0.25f * s[7], 1e-5f);

    // A single line spreads over about a third of its bin index.
    std::vector<float> line (kBins, 0.0f);
    // Half an octave around bin 600 spans 600 * (2^0.25 - 2^-0.25), about 209 bins, which the
    // limits below bracket.
    line[600] = 1.0f;
    const std::vector<float> spread = Smooth (line, OctaveSmoothWindowCapacity (kFftSize, 0.5f));
    int reached = 0;
    for (float v : spread)
        reached += v > 0.0f ? 1 : 0;
    EXPECT_GT (reached, 170);
    EXPECT_LT (reached, 240);
}

TEST (OctaveSmooth, ReportedCapacityIsEnoughAndAllocatingFormAgrees)
{
    const std::vector<float> s = RandomSpectrum (11);
    const int capacity = OctaveSmoothWindowCapacity (kFftSize, 0.5f);
    EXPECT_EQ (capacity % 2, 1);
    // Exact equality: spare room in the buffer must not change the window, and the reported
    // capacity must not cut it short.
    EXPECT_EQ (Smooth (s, capacity), Smooth (s, 4 * capacity));

    float* allocated = OctaveSmooth (s.data(), kFftSize, 0.5f);
    ASSERT_NE (allocated, nullptr);
    EXPECT_EQ (std::vector<float> (allocated, allocated + kBins), Smooth (s, capacity));
    // The result belongs to the caller and goes back through DspFree, after the comparison has
    // copied it.
    DspFree (allocated);
    EXPECT_EQ (OctaveSmooth (s.data(), 1, 0.5f), nullptr);
}

TEST (OctaveSmooth, AnyWidthKeepsAWindow)
{
    // Width 2 starts with an even length and 0 never gets past one bin:
    // both smooth without a window of their own to begin with.
    const std::vector<float> s = RandomSpectrum (5);
    for (float width : { 2.0f, 0.0f, -1.0f })
    {
        const std::vector<float> out = Smooth (s, OctaveSmoothWindowCapacity (kFftSize, width), width);
        EXPECT_EQ (out[1], s[1]) << "width " << width;
        for (float v : out)
            ASSERT_TRUE (std::isfinite (v) && v > 0.0f) << "width " << width;
    }
    // At width 0 a buffer of one element is enough, and the spectrum comes back bit for bit.
    EXPECT_EQ (Smooth (s, 1, 0.0f), s);
}
