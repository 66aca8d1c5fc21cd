/*
 * Exercises a streaming band limiter, a high-pass and a low-pass switched and tuned separately, by
 * running sine tones and impulses through it and comparing levels or exact samples. Settings are
 * given first and heard in later processing calls; the last argument of a frequency or enable
 * setter asks for a 10 ms fade, without which the change is immediate. A requested frequency snaps
 * to an entry of the design table, so tests refer to indexes and table cut-offs, not only to the
 * hertz asked for.
 */
#include "dsp/BandLimitFilter.h"

#include "dsp_alloc_counter.h"
#include "log_capture.h"
#include "signal_measure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace signal_measure;

namespace
{
// Pairs BandLimitCreate with BandLimitDestroy even when an assertion ends a test early.
struct FilterDeleter
{
    void operator() (BandLimitFilter* f) const { BandLimitDestroy (f); }
};
using FilterPtr = std::unique_ptr<BandLimitFilter, FilterDeleter>;

// Gain in dB of a steady tone through the filter (in place, mono), measured
// after the filter has settled.
double toneGainDb (BandLimitFilter* f, double freq, double rate)
{
    // Clears what the previous tone left behind, so one filter can be measured repeatedly.
    BandLimitReset (f);
    const int n = (int) rate;
    const std::vector<float> x = sine (freq, rate, n);
    std::vector<float> y = x;
    for (int i = 0; i < n; i += 512)
    {
        float* io[1] = { y.data() + i };
        BandLimitProcess (f, io, io, std::min (512, n - i));
    }
    return gainDb (x, y, n / 2, n);
}

FilterPtr bandLimit (float highpassHz, float lowpassHz, float rate = 48000.0f, int channels = 1)
{
    FilterPtr f (BandLimitCreate (channels, rate));
    // Frequencies come first, while both filters are off, so that only the index is stored; the
    // enables then start each filter at its final cut-off.
    BandLimitSetHighpassFreq (f.get(), highpassHz, false);
    BandLimitSetLowpassFreq (f.get(), lowpassHz, false);
    BandLimitSetHighpassEnable (f.get(), true, false);
    BandLimitSetLowpassEnable (f.get(), true, false);
    return f;
}
} // namespace

TEST (BandLimitFilter, StartsOffWithTenMillisecondFades)
{
    for (float rate : { 44100.0f, 48000.0f })
    {
        FilterPtr f (BandLimitCreate (2, rate));
        ASSERT_NE (f, nullptr);
        EXPECT_TRUE (BandLimitIsIdle (f.get()));
        EXPECT_EQ (f->lowpassFreq, 0.0f);
        EXPECT_EQ (f->highpassIndex, 0);
        EXPECT_FALSE (f->lowpassEnabled || f->highpassEnabled);
        EXPECT_EQ (f->type, &BandLimitTypeTable[0]);
        // Ten milliseconds in samples: 44100 x 0.01 = 441 and 48000 x 0.01 = 480.
        EXPECT_EQ (f->lowpass->fadeLength, rate == 44100.0f ? 441 : 480);
        EXPECT_EQ (f->highpass->fadeIn.rampLength, rate == 44100.0f ? 441 : 480);
        EXPECT_EQ (f->lowpass->maxSections, 5);
    }
}

TEST (BandLimitFilter, BothOffCopiesExactly)
{
    FilterPtr f (BandLimitCreate (2, 48000.0f));
    // The channels carry different signals, so swapping them would fail too.
    const std::vector<float> a = sine (100, 48000, 777), b = sine (9000, 48000, 777, 0.1);
    std::vector<float> oa (777), ob (777);
    const float* in[2] = { a.data(), b.data() };
    float* out[2] = { oa.data(), ob.data() };
    BandLimitProcess (f.get(), in, out, 777);
    EXPECT_EQ (oa, a);
    EXPECT_EQ (ob, b);
}

struct ToneCase
{
    double freq;
    double minDb;
    double maxDb;
};

class BandLimitTones : public ::testing::TestWithParam<ToneCase>
{
};

// High-pass at 100 Hz (cut-off 100.8 Hz) and low-pass at 5 kHz (5080 Hz)
// at 48 kHz: flat within the two filters' ripple (0.1 dB each) between, 90
// dB down beyond the transitions.
TEST_P (BandLimitTones, MeasuredAttenuation)
{
    FilterPtr f = bandLimit (100.0f, 5000.0f);
    const ToneCase& t = GetParam();
    const double g = toneGainDb (f.get(), t.freq, 48000.0);
    EXPECT_GE (g, t.minDb) << t.freq << " Hz";
    EXPECT_LE (g, t.maxDb) << t.freq << " Hz";
}

INSTANTIATE_TEST_SUITE_P (Tones, BandLimitTones,
                          ::testing::Values (ToneCase { 30, -300, -89.5 }, ToneCase { 60, -300, -89.5 },
                                             ToneCase { 110, -0.21, 0.01 }, ToneCase { 1000, -0.21, 0.01 },
                                             ToneCase { 4900, -0.21, 0.01 }, ToneCase { 6500, -300, -89.5 },
                                             ToneCase { 15000, -300, -89.5 }));

TEST (BandLimitFilter, CutoffsFollowTheRateAndTheChosenType)
{
    // Cut-offs are fractions of half the rate, so at 96 kHz every table frequency is twice its 48
    // kHz value: index 92 is about 2032 Hz and serves the 2000 Hz request.
    FilterPtr f = bandLimit (50.0f, 2000.0f, 96000.0f);
    EXPECT_NEAR (toneGainDb (f.get(), 1000, 96000), 0.0, 0.2);
    EXPECT_LT (toneGainDb (f.get(), 20, 96000), -89.5);
    EXPECT_LT (toneGainDb (f.get(), 4000, 96000), -89.5);

    // The Butterworth row: -3 dB at its cut-off, re-applied at once.
    BandLimitSelectType (f.get(), 3);
    EXPECT_FALSE (f->lowpass->fadeSamplesLeft > 0);
    const double lowCut = BandLimitTypeTable[3].design.cutoffs[f->lowpassIndex] * 48000.0;
    EXPECT_NEAR (toneGainDb (f.get(), lowCut, 96000), -3.01, 0.05);
    // 7 is beyond the table's rows; the call must leave the chosen type alone.
    BandLimitSelectType (f.get(), 7);
    EXPECT_EQ (f->type, &BandLimitTypeTable[3]);
}

TEST (BandLimitFilter, FrequencyWhileOffOnlyStoresTheIndex)
{
    FilterPtr f (BandLimitCreate (1, 48000.0f));
    BandLimitSetLowpassFreq (f.get(), 1000.0f, true);
    EXPECT_EQ (f->lowpassIndex, 92);
    EXPECT_EQ (f->lowpassFreq, 1000.0f);
    EXPECT_TRUE (BandLimitIsIdle (f.get()));
}

// Switching on with a fade: a tone above the cut-off dies away linearly over
// 480 samples (10 ms at 48 kHz); from then on the output is the filter's
// alone, as if it had been switched on at once.
TEST (BandLimitFilter, EnableFadesOverTenMilliseconds)
{
    FilterPtr f (BandLimitCreate (1, 48000.0f)), atOnce (BandLimitCreate (1, 48000.0f));
    BandLimitSetLowpassFreq (f.get(), 1000.0f, true);
    BandLimitSetLowpassEnable (f.get(), true, true);
    BandLimitSetLowpassFreq (atOnce.get(), 1000.0f, false);
    BandLimitSetLowpassEnable (atOnce.get(), true, false);
    const std::vector<float> x = sine (8000, 48000, 2000);
    std::vector<float> y = x, reference = x;
    float* io[1] = { y.data() };
    float* ref[1] = { reference.data() };
    BandLimitProcess (f.get(), io, io, 2000);
    BandLimitProcess (atOnce.get(), ref, ref, 2000);
    // The filtered tone is almost nothing, so the output is close to the input times 1 - n / 480.
    // Samples 0 to 48 centre on 24, giving 0.95 or -0.45 dB; 216 to 264 centre on 240, giving half
    // or -6.02 dB.
    EXPECT_NEAR (gainDb (x, y, 0, 48), 20.0 * std::log10 (1.0 - 24.0 / 480.0), 0.1);
    EXPECT_NEAR (gainDb (x, y, 216, 264), 20.0 * std::log10 (0.5), 0.1);
    // Exact equality needs the filter to run on the full input from the first sample, its state
    // unaffected by the fade.
    EXPECT_EQ (std::vector<float> (y.begin() + 480, y.end()), std::vector<float> (reference.begin() + 480, reference.end()));
    EXPECT_FALSE (BandLimitIsIdle (f.get()));

    // 600 samples outlast the 480 of the fade-out, after which the filter must report idle.
    BandLimitSetLowpassEnable (f.get(), false, true);
    std::vector<float> z = sine (8000, 48000, 600);
    float* io2[1] = { z.data() };
    BandLimitProcess (f.get(), io2, io2, 600);
    EXPECT_TRUE (BandLimitIsIdle (f.get()));
}

TEST (BandLimitFilter, FrequencyOnTheSameCutoffChangesNothing)
{
    FilterPtr a = bandLimit (100.0f, 1000.0f), b = bandLimit (100.0f, 1000.0f);
    // 1005 and 101 Hz still snap to indexes 92 and 52, so no fade may start, though the requested
    // value is stored.
    BandLimitSetLowpassFreq (b.get(), 1005.0f, true);
    BandLimitSetHighpassFreq (b.get(), 101.0f, true);
    EXPECT_EQ (b->lowpass->fadeSamplesLeft, 0);
    EXPECT_EQ (b->lowpassFreq, 1005.0f);
    std::vector<float> ya = sine (700, 48000, 3000), yb = ya;
    float* ia[1] = { ya.data() };
    float* ib[1] = { yb.data() };
    BandLimitProcess (a.get(), ia, ia, 3000);
    BandLimitProcess (b.get(), ib, ib, 3000);
    EXPECT_EQ (ya, yb);
}

TEST (BandLimitFilter, FrequencyChangeWhileOnCrossFades)
{
    FilterPtr f = bandLimit (20.0f, 1000.0f);
    BandLimitSetLowpassFreq (f.get(), 10000.0f, true);
    EXPECT_EQ (f->lowpass->fadeSamplesLeft, 480);
    const std::vector<float> x = sine (5000, 48000, 9600);
    std::vector<float> y = x;
    float* io[1] = { y.data() };
    BandLimitProcess (f.get(), io, io, 9600);
    // At 5 kHz the old cut-off gives almost silence and the new one full level, so the middle of
    // the cross-fade shows half the amplitude.
    EXPECT_NEAR (gainDb (x, y, 216, 264), 20.0 * std::log10 (0.5), 0.2);
    EXPECT_NEAR (gainDb (x, y, 4800, 9600), 0.0, 0.21);
}

TEST (BandLimitFilter, ResetKeepsSettingsAndClearsState)
{
    FilterPtr f = bandLimit (100.0f, 1000.0f);
    std::vector<float> first (500, 0.0f);
    // An impulse exposes any leftover state: the run after the reset must repeat the fresh
    // filter's response sample for sample.
    first[0] = 1.0f;
    std::vector<float> second = first, noise = sine (300, 48000, 1000);
    float* p1[1] = { first.data() };
    float* p2[1] = { second.data() };
    float* pn[1] = { noise.data() };
    BandLimitProcess (f.get(), p1, p1, 500);
    BandLimitProcess (f.get(), pn, pn, 1000);
    BandLimitReset (f.get());
    EXPECT_TRUE (f->lowpassEnabled && f->highpassEnabled);
    BandLimitProcess (f.get(), p2, p2, 500);
    EXPECT_EQ (first, second);
}

TEST (BandLimitFilter, ChannelsBeyondEightPassUnfiltered)
{
    FilterPtr f = bandLimit (100.0f, 1000.0f, 48000.0f, 10);
    ASSERT_NE (f, nullptr);
    // Output starts at 7 so that a channel never written would be noticed.
    std::vector<std::vector<float>> in (10, sine (5000, 48000, 2048)), out (10, std::vector<float> (2048, 7.0f));
    const float* ip[10];
    float* op[10];
    for (int c = 0; c < 10; ++c)
    {
        ip[c] = in[c].data();
        op[c] = out[c].data();
    }
    BandLimitProcess (f.get(), ip, op, 2048);
    EXPECT_LT (gainDb (in[7], out[7], 1024, 2048), -40.0);
    EXPECT_EQ (out[8], in[8]);
    EXPECT_EQ (out[9], in[9]);
}

TEST (BandLimitFilter, InitRefusesBadArguments)
{
    LogCapture log (VM_LOG_ERROR);
    EXPECT_EQ (BandLimitCreate (0, 48000.0f), nullptr);
    EXPECT_EQ (BandLimitCreate (2, 0.0f), nullptr);
    EXPECT_EQ (log.Lines().size(), 2u);

    BandLimitFilter inPlace;
    ASSERT_TRUE (BandLimitInit (&inPlace, 1, 48000.0f));
    // This filter lives in the test's own storage, so it is set up with BandLimitInit and paired
    // with BandLimitRelease, not BandLimitDestroy.
    BandLimitRelease (&inPlace);
}

TEST (BandLimitFilter, SettingAndProcessingAllocateNothing)
{
    FilterPtr f (BandLimitCreate (2, 48000.0f));
    std::vector<float> a = sine (440, 48000, 4096), b = a;
    float* io[2] = { a.data(), b.data() };
    // Created after the filter and buffers so that only the calls below are counted.
    DspAllocCounter counter;
    BandLimitSetHighpassFreq (f.get(), 80.0f, true);
    BandLimitSetLowpassFreq (f.get(), 9000.0f, true);
    BandLimitSetHighpassEnable (f.get(), true, true);
    BandLimitSetLowpassEnable (f.get(), true, true);
    BandLimitProcess (f.get(), io, io, 4096);
    // The first 4096 samples outlast the opening fades, so this change starts a new cross-fade
    // while the filter is on.
    BandLimitSetLowpassFreq (f.get(), 3000.0f, true);
    BandLimitProcess (f.get(), io, io, 4096);
    BandLimitReset (f.get());
    EXPECT_EQ (counter.Allocations(), 0);
}
