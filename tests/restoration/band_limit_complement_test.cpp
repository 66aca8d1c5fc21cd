#include "restoration/BandLimitComplement.h"

#include "dsp/BandLimitFilter.h"
#include "restoration/tone_measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
using tone::Component;

struct ComplementDeleter
{
    void operator() (BandLimitComplement* comp) const { BandLimitComplementDelete (comp); }
};
using ComplementPtr = std::unique_ptr<BandLimitComplement, ComplementDeleter>;

struct BandLimitDeleter
{
    void operator() (BandLimitFilter* filter) const { BandLimitDestroy (filter); }
};
using BandLimitPtr = std::unique_ptr<BandLimitFilter, BandLimitDeleter>;

// Low-pass and high-pass settings of a band limit, applied alike to the band
// limit and to its complement (which mirrors each with the opposite design).
struct Limits
{
    bool lowpassOn;
    float lowpassFreq;
    bool highpassOn;
    float highpassFreq;
};

// A complement as the hum and buzz module sets one up: 10 ms cross-fades,
// the module's default cut-offs, both branches off, then the given limits.
ComplementPtr MakeComplement (double fs, const Limits& limits, bool fade = false)
{
    ComplementPtr comp (BandLimitComplementCreate (1, (float) fs));
    EXPECT_NE (comp, nullptr);
    BandLimitComplementSetFadeLength (comp.get(), (int) (fs * 0.01));
    BandLimitComplementSetLowpassFreq (comp.get(), 8000.0f, false);
    BandLimitComplementSetLowpassEnable (comp.get(), false, false);
    BandLimitComplementSetHighpassFreq (comp.get(), 40.0f, false);
    BandLimitComplementSetHighpassEnable (comp.get(), false, false);

    BandLimitComplementSetLowpassFreq (comp.get(), limits.lowpassFreq, fade);
    BandLimitComplementSetLowpassEnable (comp.get(), limits.lowpassOn, fade);
    BandLimitComplementSetHighpassFreq (comp.get(), limits.highpassFreq, fade);
    BandLimitComplementSetHighpassEnable (comp.get(), limits.highpassOn, fade);
    return comp;
}

BandLimitPtr MakeBandLimit (double fs, const Limits& limits)
{
    BandLimitPtr filter (BandLimitCreate (1, (float) fs));
    EXPECT_NE (filter, nullptr);
    BandLimitSetLowpassFreq (filter.get(), limits.lowpassFreq, false);
    BandLimitSetLowpassEnable (filter.get(), limits.lowpassOn, false);
    BandLimitSetHighpassFreq (filter.get(), limits.highpassFreq, false);
    BandLimitSetHighpassEnable (filter.get(), limits.highpassOn, false);
    return filter;
}

void RunSpan (BandLimitComplement* comp, const std::vector<float>& x, std::vector<float>& y, size_t from, size_t to,
              size_t block)
{
    for (size_t pos = from; pos < to; pos += block)
    {
        const size_t n = std::min (block, to - pos);
        const float* in[1] = { x.data() + pos };
        float* out[1] = { y.data() + pos };
        BandLimitComplementProcess (comp, in, out, (int64_t) n);
    }
}

std::vector<float> RunComplement (BandLimitComplement* comp, const std::vector<float>& x, size_t block = 512)
{
    std::vector<float> y (x.size());
    RunSpan (comp, x, y, 0, x.size(), block);
    return y;
}

std::vector<float> RunBandLimit (BandLimitFilter* filter, const std::vector<float>& x)
{
    std::vector<float> y (x.size());
    for (size_t pos = 0; pos < x.size(); pos += 512)
    {
        const int n = (int) std::min<size_t> (512, x.size() - pos);
        const float* in[1] = { x.data() + pos };
        float* out[1] = { y.data() + pos };
        BandLimitProcess (filter, in, out, n);
    }
    return y;
}

// Tones well inside the pass and stop bands of both band-limit filters
// (high-pass at 40 Hz, low-pass at 8000 Hz): below, inside and above the band.
const std::vector<double> kBelow = { 10.0, 25.0 };
const std::vector<double> kInside = { 100.0, 1000.0, 5000.0 };
const std::vector<double> kAbove = { 12000.0, 18000.0 };

std::vector<Component> ProbeTones()
{
    std::vector<Component> parts;
    for (const auto* band : { &kBelow, &kInside, &kAbove })
        for (double f : *band)
            parts.push_back ({ f, 0.1 });
    return parts;
}
}

class ComplementOfBandLimit : public ::testing::TestWithParam<double>
{
};

// What the band limit passes and what the complement passes make up the
// input: each tone comes through one of the two at its level (within the
// elliptic designs' 0.1 dB ripple) and is at least 80 dB down in the other.
TEST_P (ComplementOfBandLimit, TogetherTheyGiveTheInput)
{
    const double fs = GetParam();
    const Limits limits = { true, 8000.0f, true, 40.0f };
    const std::vector<float> x = tone::Tones (ProbeTones(), fs, (size_t) (3.0 * fs));
    ComplementPtr comp = MakeComplement (fs, limits);
    BandLimitPtr band = MakeBandLimit (fs, limits);
    const std::vector<float> c = RunComplement (comp.get(), x);
    const std::vector<float> b = RunBandLimit (band.get(), x);

    const size_t from = (size_t) (2.0 * fs), count = (size_t) fs;
    for (const auto* tones : { &kBelow, &kInside, &kAbove })
        for (double f : *tones)
        {
            const double bandDb = tone::GainDb (x, b, from, count, f, fs);
            const double compDb = tone::GainDb (x, c, from, count, f, fs);
            const bool inside = tones == &kInside;
            EXPECT_NEAR (inside ? bandDb : compDb, 0.0, 0.25) << f << " Hz";
            EXPECT_LT (inside ? compDb : bandDb, -80.0) << f << " Hz";

            std::vector<float> sum (x.size());
            for (size_t i = 0; i < x.size(); ++i)
                sum[i] = b[i] + c[i];
            EXPECT_NEAR (tone::GainDb (x, sum, from, count, f, fs), 0.0, 0.25) << f << " Hz";
        }
}

INSTANTIATE_TEST_SUITE_P (Rates, ComplementOfBandLimit, ::testing::Values (44100.0, 48000.0, 96000.0));

// Each branch answers to one band-limit filter: the high-pass alone leaves
// the part below its cut-off, the low-pass alone the part above its own, and
// with both off the complement is silent.
TEST (BandLimitComplement, EachBranchMirrorsOneFilter)
{
    const double fs = 48000.0;
    const std::vector<float> x = tone::Tones (ProbeTones(), fs, (size_t) (3.0 * fs));
    const size_t from = (size_t) (2.0 * fs), count = (size_t) fs;

    ComplementPtr highOnly = MakeComplement (fs, { false, 8000.0f, true, 40.0f });
    const std::vector<float> h = RunComplement (highOnly.get(), x);
    ComplementPtr lowOnly = MakeComplement (fs, { true, 8000.0f, false, 40.0f });
    const std::vector<float> l = RunComplement (lowOnly.get(), x);
    for (double f : kBelow)
    {
        EXPECT_NEAR (tone::GainDb (x, h, from, count, f, fs), 0.0, 0.15) << f;
        EXPECT_LT (tone::GainDb (x, l, from, count, f, fs), -80.0) << f;
    }
    for (double f : kInside)
    {
        EXPECT_LT (tone::GainDb (x, h, from, count, f, fs), -80.0) << f;
        EXPECT_LT (tone::GainDb (x, l, from, count, f, fs), -80.0) << f;
    }
    for (double f : kAbove)
    {
        EXPECT_LT (tone::GainDb (x, h, from, count, f, fs), -80.0) << f;
        EXPECT_NEAR (tone::GainDb (x, l, from, count, f, fs), 0.0, 0.15) << f;
    }

    ComplementPtr none = MakeComplement (fs, { false, 8000.0f, false, 40.0f });
    EXPECT_EQ (RunComplement (none.get(), x), std::vector<float> (x.size(), 0.0f));
}

// Switching a branch on fades it in with its ramp over 128 samples; the
// filter itself takes its first design at once, so that no program passes
// while it would cross-fade from the identity (a program of 0.8 peak would
// show up to about 0.5; what is left is the start-up of the 40 Hz branch).
TEST (BandLimitComplement, FirstEnableFadesInWithoutProgram)
{
    const double fs = 48000.0;
    const size_t switchAt = 4800;   // both tones cross zero here
    const std::vector<float> program = tone::Tones ({ { 100.0, 0.4 }, { 1000.0, 0.4 } }, fs, 9600);
    const std::vector<float> high = tone::Tones ({ { 15000.0, 0.4 } }, fs, 9600);

    for (bool lowpass : { true, false })
    {
        const Limits off = { false, 8000.0f, false, 40.0f };
        ComplementPtr faded = MakeComplement (fs, off);
        ComplementPtr atOnce = MakeComplement (fs, off);
        const std::vector<float>& x = program;
        std::vector<float> y (x.size()), z (x.size());
        RunSpan (faded.get(), x, y, 0, switchAt, 480);
        RunSpan (atOnce.get(), x, z, 0, switchAt, 480);
        if (lowpass)
        {
            BandLimitComplementSetLowpassEnable (faded.get(), true, true);
            BandLimitComplementSetLowpassEnable (atOnce.get(), true, false);
        }
        else
        {
            BandLimitComplementSetHighpassEnable (faded.get(), true, true);
            BandLimitComplementSetHighpassEnable (atOnce.get(), true, false);
        }
        RunSpan (faded.get(), x, y, switchAt, x.size(), 480);
        RunSpan (atOnce.get(), x, z, switchAt, x.size(), 480);

        double largest = 0.0;
        for (size_t i = switchAt; i < switchAt + 960; ++i)
            largest = std::fmax (largest, std::fabs ((double) y[i]));
        EXPECT_LT (largest, 0.05) << (lowpass ? "low-pass" : "high-pass");
        for (size_t j = 0; j < 128; ++j)
            EXPECT_NEAR (y[switchAt + j], (double) j / 128.0 * z[switchAt + j], 1e-6) << j;
        EXPECT_EQ (std::vector<float> (y.begin() + switchAt + 128, y.end()),
                   std::vector<float> (z.begin() + switchAt + 128, z.end()));
    }

    // The 15 kHz part of the high tone, which the high-pass branch passes,
    // ramps in the same way.
    ComplementPtr faded = MakeComplement (fs, { false, 8000.0f, false, 40.0f });
    ComplementPtr atOnce = MakeComplement (fs, { false, 8000.0f, false, 40.0f });
    std::vector<float> y (high.size()), z (high.size());
    RunSpan (faded.get(), high, y, 0, switchAt, 480);
    RunSpan (atOnce.get(), high, z, 0, switchAt, 480);
    BandLimitComplementSetLowpassEnable (faded.get(), true, true);
    BandLimitComplementSetLowpassEnable (atOnce.get(), true, false);
    RunSpan (faded.get(), high, y, switchAt, high.size(), 480);
    RunSpan (atOnce.get(), high, z, switchAt, high.size(), 480);
    for (size_t j = 0; j < 128; ++j)
        EXPECT_NEAR (y[switchAt + j], (double) j / 128.0 * z[switchAt + j], 1e-6) << j;
    EXPECT_GT (tone::Amplitude (y, 7200, 2400, 15000.0, fs), 0.39);
}

// A cut-off that maps to the tabled cut-off in use changes nothing; one set
// while the branch is off is stored and used when it is switched on.
TEST (BandLimitComplement, CutoffIndexRules)
{
    const double fs = 48000.0;
    const std::vector<float> x = tone::Noise (20000, 0.5, 3);

    ComplementPtr plain = MakeComplement (fs, { true, 8000.0f, true, 40.0f });
    ComplementPtr nudged = MakeComplement (fs, { true, 8000.0f, true, 40.0f });
    std::vector<float> a (x.size()), b (x.size());
    RunSpan (plain.get(), x, a, 0, 5000, 500);
    RunSpan (nudged.get(), x, b, 0, 5000, 500);
    BandLimitComplementSetLowpassFreq (nudged.get(), 8050.0f, true);
    BandLimitComplementSetHighpassFreq (nudged.get(), 40.5f, true);
    RunSpan (plain.get(), x, a, 5000, x.size(), 500);
    RunSpan (nudged.get(), x, b, 5000, x.size(), 500);
    EXPECT_EQ (a, b);

    // The high-pass moved to 100 Hz while off: once on, 60 Hz lies below the
    // cut-off and comes through the low-pass branch.
    const std::vector<float> t = tone::Tones ({ { 60.0, 0.3 } }, fs, 96000);
    ComplementPtr stored = MakeComplement (fs, { false, 8000.0f, false, 40.0f });
    BandLimitComplementSetHighpassFreq (stored.get(), 100.0f, true);
    BandLimitComplementSetHighpassEnable (stored.get(), true, false);
    EXPECT_NEAR (tone::GainDb (t, RunComplement (stored.get(), t), 48000, 48000, 60.0, fs), 0.0, 0.15);
    ComplementPtr unmoved = MakeComplement (fs, { false, 8000.0f, true, 40.0f });
    EXPECT_LT (tone::GainDb (t, RunComplement (unmoved.get(), t), 48000, 48000, 60.0, fs), -80.0);
}

namespace
{
// Changes at fixed sample positions (two of them inside one cross-fade), each
// span fed in blocks of the given size.
std::vector<float> RunScheduled (const std::vector<float>& x, size_t block)
{
    ComplementPtr comp = MakeComplement (48000.0, { false, 8000.0f, false, 40.0f });
    std::vector<float> y (x.size());
    const size_t marks[] = { 0, 3000, 6000, 6100, 6300, 9000, 12000, 15000, x.size() };
    for (int s = 0; s + 1 < (int) (sizeof (marks) / sizeof (marks[0])); ++s)
    {
        BandLimitComplement* c = comp.get();
        switch (s)
        {
            case 1: BandLimitComplementSetLowpassEnable (c, true, true);
                    BandLimitComplementSetHighpassEnable (c, true, true); break;
            case 2: BandLimitComplementSetLowpassFreq (c, 4000.0f, true); break;
            case 3: BandLimitComplementSetLowpassFreq (c, 2000.0f, true); break;
            case 4: BandLimitComplementSetLowpassFreq (c, 3000.0f, true); break;
            case 5: BandLimitComplementSetHighpassFreq (c, 200.0f, true); break;
            case 6: BandLimitComplementSetHighpassEnable (c, false, true); break;
            case 7: BandLimitComplementSetLowpassEnable (c, false, true); break;
            default: break;
        }
        RunSpan (c, x, y, marks[s], marks[s + 1], block);
    }
    return y;
}
}

// The output does not depend on how the audio is cut into blocks, also when
// a cut-off waits behind a running cross-fade.
TEST (BandLimitComplement, OutputIndependentOfBlockSplit)
{
    const std::vector<float> x = tone::Noise (20000, 0.5, 23);
    const std::vector<float> reference = RunScheduled (x, 4096);
    for (size_t block : { (size_t) 1, (size_t) 37, (size_t) 256 })
        EXPECT_EQ (RunScheduled (x, block), reference) << "block " << block;
}

// Moving a cut-off cross-fades between designs without a click.
TEST (BandLimitComplement, CutoffMovesDoNotClick)
{
    const double fs = 48000.0;
    const std::vector<Component> parts = { { 20.0, 0.4 }, { 15000.0, 0.05 } };
    const std::vector<float> x = tone::Tones (parts, fs, 48000);
    ComplementPtr comp = MakeComplement (fs, { true, 8000.0f, true, 40.0f });
    std::vector<float> y (x.size());
    RunSpan (comp.get(), x, y, 0, 24000, 512);
    BandLimitComplementSetHighpassFreq (comp.get(), 80.0f, true);
    BandLimitComplementSetLowpassFreq (comp.get(), 10000.0f, true);
    RunSpan (comp.get(), x, y, 24000, x.size(), 512);
    EXPECT_LT (tone::MaxStep (y, 24000), 1.05 * tone::SineStepBound (parts, fs));
}

TEST (BandLimitComplement, ProcessingAllocatesNothing)
{
    const std::vector<float> x = tone::Noise (20000, 0.5, 29);
    ComplementPtr comp = MakeComplement (48000.0, { false, 8000.0f, false, 40.0f });
    std::vector<float> y (x.size());
    tone::AllocationWatch watch;
    RunSpan (comp.get(), x, y, 0, 5000, 4096);
    BandLimitComplementSetLowpassEnable (comp.get(), true, true);
    BandLimitComplementSetHighpassEnable (comp.get(), true, true);
    RunSpan (comp.get(), x, y, 5000, 10000, 1500);
    BandLimitComplementSetLowpassFreq (comp.get(), 3000.0f, true);
    RunSpan (comp.get(), x, y, 10000, x.size(), 3000);
    BandLimitComplementReset (comp.get());
    EXPECT_EQ (watch.Count(), 0);
}
