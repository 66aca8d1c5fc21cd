/*
 * Checks a cascade of second-order filter sections in two ways. The first tests drive it with
 * tones, impulses and malformed loads, and compare levels, log lines and allocation counts with
 * fixed expectations. The last test runs random designs through both the cascade and a plain
 * double-precision loop and compares outputs and states byte by byte. The usual path is create,
 * load a design, process float blocks, with filter state carried from one process call to the next
 * until a load or a clear zeroes it.
 */
#include "dsp/BiquadCascade.h"

#include "dsp/BandLimitDesign.h"
#include "dsp_alloc_counter.h"
#include "dsp_alloc_failure.h"
#include "log_capture.h"
#include "signal_measure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace signal_measure;

namespace
{
// Lets a unique_ptr release the cascade through its own destroy function, so a failed ASSERT that
// leaves a test early still frees it.
struct CascadeDeleter
{
    void operator() (BiquadCascade* c) const { BiquadCascadeDestroy (c); }
};
using CascadePtr = std::unique_ptr<BiquadCascade, CascadeDeleter>;

constexpr double rate = 48000.0;

// Filters a whole vector in one call and returns a new one. The pointer arrays have one entry, so
// the cascade must have been created with one channel. State is not cleared here: a second call
// continues where the first ended.
std::vector<float> run (BiquadCascade* cascade, const std::vector<float>& x)
{
    std::vector<float> y (x.size());
    const float* in[1] = { x.data() };
    float* out[1] = { y.data() };
    BiquadCascadeProcess (cascade, in, out, (int) x.size());
    return y;
}

// Needs n of at least 1, because the first sample is written unconditionally.
std::vector<float> impulse (int n)
{
    std::vector<float> v (n, 0.0f);
    v[0] = 1.0f;
    return v;
}

// Row-0 low-pass at k = 100: its passband edge lies at 1612.7 Hz at 48 kHz.
const CascadeDesign& lowpass1613()
{
    return BandLimitTypeTable[0].design.lowpass[100];
}
} // namespace

TEST (BiquadCascade, EllipticLowpassPassesAndStopsMeasuredTones)
{
    CascadePtr cascade (BiquadCascadeCreate (1, 5));
    ASSERT_TRUE (BiquadCascadeLoad (cascade.get(), lowpass1613()));
    struct Tone
    {
        double freq, minDb, maxDb;
    };
    // The first two tones lie below the 1612.7 Hz edge and may deviate by about 0.1 dB; the other
    // three lie above it and must be at least 89.9 dB down. The -200 is only a floor for the
    // comparison.
    for (const Tone& t : { Tone { 300, -0.11, 0.01 }, Tone { 1500, -0.11, 0.01 }, Tone { 2100, -200, -89.9 },
                           Tone { 6000, -200, -89.9 }, Tone { 20000, -200, -89.9 } })
    {
        // Without this the ringing of the previous tone would run into the next measurement.
        BiquadCascadeClear (cascade.get());
        const std::vector<float> x = sine (t.freq, rate, 48000);
        const std::vector<float> y = run (cascade.get(), x);
        // At 48 kHz the tone lasts one second, and sample 24000 is its midpoint, long after the
        // filter's start-up transient.
        const double g = gainDb (x, y, 24000, 48000);
        EXPECT_GE (g, t.minDb) << t.freq << " Hz";
        EXPECT_LE (g, t.maxDb) << t.freq << " Hz";
    }
}

TEST (BiquadCascade, InPlaceEqualsSeparateBuffersAndChannelsAreIndependent)
{
    // Two cascades with the same design, so that the in-place run starts from zero state just like
    // the separate one.
    CascadePtr a (BiquadCascadeCreate (2, 5)), b (BiquadCascadeCreate (2, 5));
    BiquadCascadeLoad (a.get(), lowpass1613());
    BiquadCascadeLoad (b.get(), lowpass1613());
    const std::vector<float> x = sine (1000, rate, 2000);
    std::vector<float> silence (2000, 0.0f), y0 (2000), y1 (2000);
    const float* in[2] = { x.data(), silence.data() };
    float* out[2] = { y0.data(), y1.data() };
    BiquadCascadeProcess (a.get(), in, out, 2000);

    std::vector<float> inPlace = x, otherChannel (2000, 0.0f);
    float* io[2] = { inPlace.data(), otherChannel.data() };
    BiquadCascadeProcess (b.get(), io, io, 2000);
    EXPECT_EQ (inPlace, y0);
    // Exact zeros are required: if the sine in channel 0 touched the state or output of channel 1,
    // some sample would differ from 0.
    EXPECT_THAT (y1, ::testing::Each (0.0f));
    EXPECT_THAT (otherChannel, ::testing::Each (0.0f));
}

TEST (BiquadCascade, LoadAndClearZeroTheState)
{
    CascadePtr cascade (BiquadCascadeCreate (1, 5));
    BiquadCascadeLoad (cascade.get(), lowpass1613());
    // The response from zero state is the reference. Each later sine run leaves the sections
    // ringing, so the impulse response can match again only if the load or the clear really
    // emptied the state.
    const std::vector<float> fresh = run (cascade.get(), impulse (300));
    run (cascade.get(), sine (700, rate, 500));
    BiquadCascadeLoad (cascade.get(), lowpass1613());
    EXPECT_EQ (run (cascade.get(), impulse (300)), fresh);
    run (cascade.get(), sine (700, rate, 500));
    BiquadCascadeClear (cascade.get());
    EXPECT_EQ (run (cascade.get(), impulse (300)), fresh);
}

TEST (BiquadCascade, IdentityPassesSamplesExactly)
{
    CascadePtr cascade (BiquadCascadeCreate (1, 3));
    ASSERT_TRUE (BiquadCascadeLoadSingle (cascade.get(), CascadeDesignIdentity));
    const std::vector<float> x = sine (1234, rate, 1000, 0.8);
    // Exact equality holds only if the identity adds no rounding on the way from float to double
    // and back.
    EXPECT_EQ (run (cascade.get(), x), x);
}

TEST (BiquadCascade, NewCascadeIsSilentUntilLoaded)
{
    CascadePtr cascade (BiquadCascadeCreate (1, 2));
    ASSERT_NE (cascade, nullptr);
    // A cascade without a design gives zeros rather than passing its input through.
    EXPECT_THAT (run (cascade.get(), sine (100, rate, 64)), ::testing::Each (0.0f));
}

// Running only the sections that fit would leave most of the stop band
// open; the load is refused and the cascade keeps its design.
TEST (BiquadCascade, DesignLongerThanTheCascadeIsRefused)
{
    CascadePtr cascade (BiquadCascadeCreate (1, 3));
    BiquadCascadeLoadSingle (cascade.get(), CascadeDesignIdentity);
    // Capturing starts after the identity has been loaded, so the single line expected below
    // belongs to the refused load.
    LogCapture log (VM_LOG_ERROR);
    EXPECT_FALSE (BiquadCascadeLoad (cascade.get(), lowpass1613()));
    ASSERT_EQ (log.Lines().size(), 1u);
    EXPECT_THAT (log.Lines()[0].text, ::testing::HasSubstr ("design of 5 sections refused: the cascade holds 3"));
    const std::vector<float> x = sine (5000, rate, 256);
    // The output still equals the input, which shows that the identity survived the refusal.
    EXPECT_EQ (run (cascade.get(), x), x);

    // A negative section count is refused, and so are null coefficient arrays when one section is
    // asked for.
    EXPECT_FALSE (BiquadCascadeLoadArrays (cascade.get(), -1, nullptr, nullptr, 1.0));
    EXPECT_FALSE (BiquadCascadeLoadArrays (cascade.get(), 1, nullptr, nullptr, 1.0));
    EXPECT_EQ (run (cascade.get(), x), x);
}

TEST (BiquadCascade, ArrayLoadersAndActiveSectionLimit)
{
    // With b1, b2, a1 and a2 all zero a section passes its input on, since its leading
    // coefficients are an implied 1. Only the overall gain remains: { 1, 2 } at gain 0.5 gives {
    // 0.5, 1 }.
    const double flatNum[4] = { 0, 0, 0, 0 }, flatDen[4] = { 0, 0, 0, 0 };
    const float flatNumS[2] = { 0, 0 }, flatDenS[2] = { 0, 0 };
    CascadePtr cascade (BiquadCascadeCreate (1, 2));
    ASSERT_TRUE (BiquadCascadeLoadArrays (cascade.get(), 2, flatNum, flatDen, 0.5));
    EXPECT_THAT (run (cascade.get(), { 1, 2 }), ::testing::ElementsAre (0.5f, 1.0f));
    // Loading one section into a cascade of two is allowed, and the new gain replaces the old one
    // instead of multiplying it.
    ASSERT_TRUE (BiquadCascadeLoadArraysSingle (cascade.get(), 1, flatNumS, flatDenS, 2.0f));
    EXPECT_THAT (run (cascade.get(), { 1, 2 }), ::testing::ElementsAre (2.0f, 4.0f));

    // Two all-pole resonators 1 / (1 - z^-1 + 0.5 z^-2): the impulse
    // response's second sample is 1 through one of them, 2 through both.
    const double resonatorDen[4] = { -1.0, 0.5, -1.0, 0.5 };
    ASSERT_TRUE (BiquadCascadeLoadArrays (cascade.get(), 2, flatNum, resonatorDen, 1.0));
    EXPECT_FLOAT_EQ (run (cascade.get(), impulse (4))[1], 2.0f);
    // The run before left both resonators ringing; uncleared, that tail would add to the next
    // impulse response.
    BiquadCascadeClear (cascade.get());
    BiquadCascadeSetActiveSections (cascade.get(), 1);
    EXPECT_FLOAT_EQ (run (cascade.get(), impulse (4))[1], 1.0f);
    // A limit above the two loaded sections is cut back to 2 rather than stored as 9.
    BiquadCascadeSetActiveSections (cascade.get(), 9);
    EXPECT_EQ (cascade->activeSections, 2);
}

TEST (BiquadCascade, CreateRefusesEmptySizes)
{
    LogCapture log (VM_LOG_ERROR);
    EXPECT_EQ (BiquadCascadeCreate (0, 5), nullptr);
    EXPECT_EQ (BiquadCascadeCreate (2, 0), nullptr);
    // Each of the two refused creations logs one error.
    EXPECT_EQ (log.Lines().size(), 2u);
    BiquadCascadeDestroy (nullptr);
}

TEST (BiquadCascade, CreationThatRunsOutOfMemoryLeavesNothingBehind)
{
    // The callback reports whether creation succeeded and destroys the result either way, so a
    // creation that fails part-way must free what it had already taken and return null.
    const DspAllocFailureSweep sweep = SweepAllocationFailures ([]
    {
        BiquadCascade* cascade = BiquadCascadeCreate (3, 5);
        BiquadCascadeDestroy (cascade);
        return cascade != nullptr;
    });
    EXPECT_GT (sweep.cycles, 3);
    EXPECT_EQ (sweep.leakingCycles, 0);
    EXPECT_EQ (sweep.madeDespiteFailure, 0);
}

TEST (BiquadCascade, LoadAndProcessAllocateNothing)
{
    CascadePtr cascade (BiquadCascadeCreate (2, 5));
    std::vector<float> a = sine (440, rate, 4096), b = a;
    float* io[2] = { a.data(), b.data() };
    // Counting starts once the cascade and buffers exist. The run helper is not used here because
    // its result vector would itself allocate.
    DspAllocCounter counter;
    BiquadCascadeLoad (cascade.get(), lowpass1613());
    BiquadCascadeProcess (cascade.get(), io, io, 4096);
    BiquadCascadeClear (cascade.get());
    EXPECT_EQ (counter.Allocations(), 0);
}

// ---------------------------------------------------------------------------
// The cascade against the plain per-sample loop, bit for bit, over designs of
// every band-limit row (two chained for up to ten sections), any active count,
// channel counts and block splits, with the state carried between calls.

namespace
{
// Reference filter in direct form II: one sample at a time, through each active section in turn,
// with doubles kept between sections.
struct PlainCascade
{
    std::vector<double> num, den;              // (b1, b2) and (a1, a2) per section
    std::vector<std::vector<double>> states;   // per channel (w2, w1) per section
    int sections = 0;
    double gain = 1.0;

    void Run (int c, const float* in, float* out, int n)
    {
        std::vector<double>& st = states[(size_t) c];
        for (int i = 0; i < n; ++i)
        {
            double v = in[i];
            for (int s = 0; s < sections; ++s)
            {
                // The newest state sits at the odd index. With a1 = -1 and a2 = 0.5 an impulse
                // gives w = 1, then 0 + 1 * 1 = 1, then 1 * 1 - 0.5 * 1 = 0.5.
                const double w = v - den[2 * s] * st[2 * s + 1] - den[2 * s + 1] * st[2 * s];
                v = w + num[2 * s] * st[2 * s + 1] + num[2 * s + 1] * st[2 * s];
                // The old w1 has to move to the w2 place before w overwrites it.
                st[2 * s] = st[2 * s + 1];
                st[2 * s + 1] = w;
            }
            // The gain is applied once, after the last section and before the only rounding to
            // float; applying it elsewhere could change the last bits.
            out[i] = (float) (v * gain);
        }
    }
};

// Picks a row, then an index below that row's count, then the low-pass or high-pass at that index.
// A row needs at least one design, or the modulo would divide by zero.
const CascadeDesign& RandomBandLimitDesign (std::mt19937& gen)
{
    const BandLimitDesign& d = BandLimitTypeTable[gen() % BAND_LIMIT_TYPE_COUNT].design;
    const int k = (int) (gen() % (unsigned) d.count);
    return gen() % 2 == 0 ? d.lowpass[k] : d.highpass[k];
}
} // namespace

TEST (BiquadCascadeExact, ProcessEqualsThePlainLoopBitForBit)
{
    // The fixed seed makes a failing trial come up again on the next run of the same build.
    std::mt19937 gen (4711);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    const int blockMenu[] = { 0, 1, 2, 3, 5, 8, 17, 64, 65, 256, 333, 512, 1024 };
    const int length = 2500;
    for (int channels : { 1, 2, 3, 4, 5 })
        for (bool inPlace : { false, true })
            for (int trial = 0; trial < 12; ++trial)
            {
                SCOPED_TRACE (std::to_string (channels) + " channels, " + (inPlace ? "in place" : "separate")
                              + ", trial " + std::to_string (trial));
                PlainCascade want;
                const CascadeDesign& a = RandomBandLimitDesign (gen);
                const CascadeDesign& b = RandomBandLimitDesign (gen);
                // Odd trials chain two designs by appending their coefficients; the gains multiply
                // because the sections run in series.
                const bool chained = trial % 2 == 1;
                for (const CascadeDesign* d : { &a, &b })
                {
                    if (d == &b && !chained)
                        break;
                    want.num.insert (want.num.end(), d->num, d->num + 2 * d->sections);
                    want.den.insert (want.den.end(), d->den, d->den + 2 * d->sections);
                    want.gain *= d->gain;
                }
                const int loaded = (int) want.num.size() / 2;
                // Up to two spare sections beyond the loaded ones, so capacity and loaded count
                // often differ.
                const int maxSections = loaded + (int) (gen() % 3);
                // Trials 2, 5, 8 and 11 activate a random count from 0 to all loaded sections; the
                // others run them all.
                want.sections = trial % 3 == 2 ? (int) (gen() % (unsigned) (loaded + 1)) : loaded;
                // Sized by capacity, not by active count, so the final comparison also proves that
                // idle sections keep zero state.
                want.states.assign ((size_t) channels, std::vector<double> ((size_t) maxSections * 2, 0.0));

                CascadePtr cascade (BiquadCascadeCreate (channels, maxSections));
                ASSERT_TRUE (BiquadCascadeLoadArrays (cascade.get(), loaded, want.num.data(), want.den.data(),
                                                      want.gain));
                BiquadCascadeSetActiveSections (cascade.get(), want.sections);

                std::vector<std::vector<float>> x ((size_t) channels, std::vector<float> ((size_t) length));
                for (auto& ch : x)
                    for (float& v : ch)
                        v = sample (gen);
                auto y = x, expected = x;
                int at = 0;
                while (at < length)
                {
                    // The last block is cut to what is left. A drawn length of 0 makes no progress
                    // but tests that an empty call changes nothing.
                    const int n = std::min (length - at, blockMenu[gen() % (sizeof blockMenu / sizeof blockMenu[0])]);
                    std::vector<const float*> in ((size_t) channels);
                    std::vector<float*> out ((size_t) channels);
                    for (int c = 0; c < channels; ++c)
                    {
                        // In place, input and output are the same part of y, which began as a copy
                        // of x. The reference reads x, because y is overwritten.
                        in[(size_t) c] = (inPlace ? y : x)[(size_t) c].data() + at;
                        out[(size_t) c] = y[(size_t) c].data() + at;
                        want.Run (c, x[(size_t) c].data() + at, expected[(size_t) c].data() + at, n);
                    }
                    BiquadCascadeProcess (cascade.get(), in.data(), out.data(), n);
                    at += n;
                }
                for (int c = 0; c < channels; ++c)
                {
                    // Comparing bytes is stricter than comparing floats: it tells -0 from +0.
                    EXPECT_EQ (std::memcmp (y[(size_t) c].data(), expected[(size_t) c].data(),
                                            sizeof (float) * (size_t) length),
                               0)
                        << "channel " << c;
                    // This ties the cascade's state layout to the reference: doubles in the order
                    // w2, w1 for each section.
                    EXPECT_EQ (std::memcmp (cascade->states[c], want.states[(size_t) c].data(),
                                            sizeof (double) * (size_t) maxSections * 2),
                               0)
                        << "state of channel " << c;
                }
            }
}
