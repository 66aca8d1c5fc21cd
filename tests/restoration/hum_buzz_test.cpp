// The hum and buzz module on its own: main path, monitor path and its switch.

#include "rest_test_util.h"

#include "dsp/BandLimitDesign.h"
#include "dsp/BandLimitFilter.h"
#include "restoration/BandLimitComplement.h"
#include "restoration/DeBuzzFx.h"
#include "restoration/HumBuzz.h"
#include "restoration/HumNotchBank.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace resttest;

namespace
{
// Runs the module over a signal in host blocks; returns its 2n outputs.
Signal RunModule (HumBuzz& hb, const Signal& in, int block)
{
    // The 2n outputs hold the n main channels first, then the n monitor channels. Both are filled
    // with -7, so a sample the module fails to write stands out instead of passing for silence.
    const int n = hb.GetChannels();
    const size_t length = in[0].size();
    Signal out ((size_t) (2 * n), Channel (length, -7.0f));
    for (size_t pos = 0; pos < length; pos += (size_t) block)
    {
        // The last block may be short: 5000 samples in blocks of 300 make 16 full calls and one of
        // 200.
        const int64_t count = (int64_t) std::min (length - pos, (size_t) block);
        // Room for two inputs and four outputs, so this helper serves modules of one or two
        // channels only.
        const float* x[2] = {};
        float* y[4] = {};
        for (int c = 0; c < n; ++c)
            x[c] = in[(size_t) c].data() + pos;
        for (int c = 0; c < 2 * n; ++c)
            y[c] = out[(size_t) c].data() + pos;
        // The module keeps its state between calls, so a test can call RunModule repeatedly on one
        // module and the signal simply continues.
        hb.DoProcess (x, y, count);
    }
    return out;
}
} // namespace

TEST (HumBuzzModule, NewModulePassesAudioAndSilencesTheMonitor)
{
    for (int n : { 1, 2 })
    {
        HumBuzz hb (48000.0f, n);
        EXPECT_EQ (hb.GetNumIn(), n);
        EXPECT_EQ (hb.GetNumOut(), 2 * n);
        EXPECT_EQ (hb.GetBlockSize(), 512);
        Signal in;
        for (int c = 0; c < n; ++c)
            in.push_back (Noise (5000, 20u + (unsigned) c, 0.9f));
        const Signal out = RunModule (hb, in, 300);
        for (int c = 0; c < n; ++c)
        {
            // Compared bit for bit: with nothing enabled, the main path may not even add rounding.
            EXPECT_EQ (out[(size_t) c], in[(size_t) c]);
            EXPECT_EQ (MaxAbs (out[(size_t) (n + c)], 0, 5000), 0.0);
        }
    }
}

TEST (HumBuzzModule, InterpolationLengthIsTenMilliseconds)
{
    // Each length is 0.01 times the rate, for example 0.01 * 44100 = 441. The low-pass, the
    // complement's filter and the notch sections must all take over this same length.
    const struct
    {
        float fs;
        int64_t length;
    } cases[] = { { 44100.0f, 441 }, { 48000.0f, 480 }, { 96000.0f, 960 }, { 192000.0f, 1920 } };
    for (const auto& k : cases)
    {
        HumBuzz hb (k.fs, 2);
        EXPECT_EQ (hb.GetInterpLength(), k.length) << k.fs;
        EXPECT_EQ (hb.GetBandLimit()->lowpass->fadeLength, (int) k.length);
        EXPECT_EQ (hb.GetComplement()->filterA->fadeLength, (int) k.length);
        EXPECT_EQ (hb.GetRemovalBank()->sections[0]->interpLength, k.length);
    }
}

TEST (HumBuzzModule, MonitorSwitchTakesExactlyOneSegment)
{
    for (float fs : { 44100.0f, 48000.0f })
    {
        const int64_t l = fs == 44100.0f ? 441 : 480;
        HumBuzz hb (fs, 1);
        const Signal in = { Noise (4000, 3, 0.5f) };
        RunModule (hb, { Channel (in[0].begin(), in[0].begin() + 1000) }, 100);
        FxParamPost (&hb.monitorCell, 1.0f);
        int64_t samples = 0;
        // One sample per call gives the count a resolution of one sample. The limit of 4000 ends
        // the loop if the flag never changes, and the count then fails the comparison below.
        while (! hb.IsMonitorOn() && samples < 4000)
        {
            RunModule (hb, { Channel (1, 0.1f) }, 1);
            ++samples;
        }
        // The flag command runs at the start of the block after the segment.
        EXPECT_EQ (samples, l + 1) << fs;

        FxParamPost (&hb.monitorCell, 0.0f);
        samples = 0;
        while (hb.IsMonitorOn() && samples < 4000)
        {
            RunModule (hb, { Channel (1, 0.1f) }, 1);
            ++samples;
        }
        // Switching off takes as long as switching on: at 48000 Hz the segment is 480 samples, and
        // the call for sample 481 is the first to show the new flag.
        EXPECT_EQ (samples, l + 1) << fs;
    }
}

TEST (HumBuzzModule, RemovalMinusExtractionIsTheInputForOneHarmonic)
{
    const float fs = 48000.0f;
    HumBuzz hb (fs, 2);
    FxParamPost (&hb.monitorCell, 1.0f);
    FxParamPost (&hb.humEnable, 1.0f);
    FxParamPost (&hb.humFrequency, 50.0f);
    FxParamPost (&hb.humWidth, 0.2f);
    std::vector<Tone> tones = HumTones (50.0, 3, 0.2);
    tones.push_back ({ 440.0, 0.3, 0.0 });
    Signal in = { MakeTones (tones, fs, 24000), Noise (24000, 9, 0.5f) };
    // Channel 0 gets a tenth of channel 1's noise on top of its tones, so the identity is tested
    // across the spectrum. The channels still differ, so swapped outputs would fail.
    for (size_t i = 0; i < in[0].size(); ++i)
        in[0][i] += 0.1f * in[1][i];
    const Signal out = RunModule (hb, in, 512);
    for (int c = 0; c < 2; ++c)
    {
        // The notch monitor carries the hum with its sign turned, hence the difference: where the
        // input hum is 0.2 and the main output 0, the monitor is -0.2, and 0 - (-0.2) gives 0.2
        // back. The check begins at sample 0, so it covers the start-up as well.
        double worst = 0.0;
        for (size_t i = 0; i < in[0].size(); ++i)
            worst = std::max (worst, std::fabs ((double) out[(size_t) c][i] - out[(size_t) (2 + c)][i]
                                                - in[(size_t) c][i]));
        EXPECT_LT (worst, 2e-6) << c;
    }
    // The removed part is really there: the hum, inverted.
    EXPECT_NEAR (Db (ToneAmplitude (out[2].data(), 12000, 12000, 50.0, fs) / 0.2), 0.0, 0.1);
}

TEST (HumBuzzModule, BuzzRemoverAndExtractorSumToTheInput)
{
    const float fs = 44100.0f;
    HumBuzz hb (fs, 1);
    FxParamPost (&hb.monitorCell, 1.0f);
    FxParamPost (&hb.buzzEnable, 1.0f);
    FxParamPost (&hb.buzzFrequency, 50.0f);
    FxParamPost (&hb.buzzWidth, 25.0f);
    std::vector<Tone> tones = HumTones (50.0, 12, 0.03);
    // 975 Hz lies halfway between the comb teeth at 950 and 1000 Hz, where the comb should leave a
    // tone alone.
    tones.push_back ({ 975.0, 0.3, 0.0 });
    const Signal in = { MakeTones (tones, fs, 44100) };
    const Signal out = RunModule (hb, in, 256);
    // Unlike the notch monitor, the comb's extractor keeps the sign of what it removes, so here
    // the two outputs are added.
    double worst = 0.0;
    for (size_t i = 0; i < in[0].size(); ++i)
        worst = std::max (worst, std::fabs ((double) out[0][i] + out[1][i] - in[0][i]));
    EXPECT_LT (worst, 2e-6);
    // 0.52 s hold whole cycles of the teeth and of the tone between them.
    const int64_t window = (int64_t) (0.52 * fs);
    // 0.52 s is 78 cycles of 150 Hz and 507 of 975 Hz, so neither tone leaks into the other's
    // measurement; the -100 dB limits below depend on that. Starting at sample 20000 skips the
    // settling of the comb.
    EXPECT_NEAR (Db (ToneAmplitude (out[1].data(), 20000, window, 150.0, fs) / 0.03), 0.0, 0.01);
    EXPECT_LT (Db (ToneAmplitude (out[0].data(), 20000, window, 150.0, fs) / 0.03), -100.0);
    EXPECT_LT (Db (ToneAmplitude (out[1].data(), 20000, window, 975.0, fs) / 0.3), -100.0);
    EXPECT_NEAR (Db (ToneAmplitude (out[0].data(), 20000, window, 975.0, fs) / 0.3), 0.0, 0.01);
}

// The monitor of the band limit: the low-pass part below the high-pass
// cut-off plus the high-pass part above the low-pass cut-off, times the
// monitor gain.
TEST (HumBuzzModule, MonitorCarriesWhatTheBandLimitRemoves)
{
    const float fs = 48000.0f;
    HumBuzz hb (fs, 1);
    FxParamPost (&hb.monitorCell, 1.0f);
    FxParamPost (&hb.lowpassEnable, 1.0f);
    FxParamPost (&hb.highpassEnable, 1.0f);
    FxParamPost (&hb.monitorGain, 6.0f);
    // One tone below the high-pass cut-off, one in the pass band and one above the low-pass
    // cut-off. No cut-off is posted, so the test relies on the module's initial ones.
    const std::vector<Tone> tones = { { 20.0, 0.1, 0.0 }, { 1000.0, 0.1, 0.4 }, { 15000.0, 0.1, 0.8 } };
    const Signal out = RunModule (hb, { MakeTones (tones, fs, 48000) }, 512);
    // 6 dB is a factor of about 1.995, so a removed tone of 0.1 should appear in the monitor at
    // about 0.2. The main output is compared with plain 0.1, since the monitor gain must not reach
    // it.
    const double g = std::pow (10.0, 6.0 / 20.0);
    const int64_t begin = 24000;
    // Half a second holds 10, 500 and 7500 whole cycles of the three tones. The first half second
    // is left out to let the filters settle.
    const int64_t window = 24000;
    EXPECT_NEAR (Db (ToneAmplitude (out[1].data(), begin, window, 20.0, fs) / (0.1 * g)), 0.0, 0.15);
    EXPECT_NEAR (Db (ToneAmplitude (out[1].data(), begin, window, 15000.0, fs) / (0.1 * g)), 0.0, 0.15);
    EXPECT_LT (Db (ToneAmplitude (out[1].data(), begin, window, 1000.0, fs) / 0.1), -80.0);
    EXPECT_NEAR (Db (ToneAmplitude (out[0].data(), begin, window, 1000.0, fs) / 0.1), 0.0, 0.15);
    EXPECT_LT (Db (ToneAmplitude (out[0].data(), begin, window, 20.0, fs) / 0.1), -80.0);
    EXPECT_LT (Db (ToneAmplitude (out[0].data(), begin, window, 15000.0, fs) / 0.1), -80.0);
}

TEST (HumBuzzModule, OutputGainAppliesExceptWhileMonitoringSteadily)
{
    const float fs = 48000.0f;
    const int64_t l = 480;
    HumBuzz hb (fs, 1);
    FxParamPost (&hb.outputGain, -6.0f);
    const double g = std::pow (10.0, -6.0 / 20.0);
    Signal out = RunModule (hb, { Channel (1000, 0.5f) }, 100);
    // -6 dB is a factor of about 0.501, so 0.5 becomes about 0.2506. Only the last sample is read,
    // after any ramp from the initial gain.
    EXPECT_NEAR (out[0][999], 0.5 * g, 1e-6);
    FxParamPost (&hb.monitorCell, 1.0f);
    // Blocks of 64 put the end of the 480-sample segment inside the eighth block (samples 448 to
    // 511), so the gain has to drop out at the segment's end and not at a block edge.
    out = RunModule (hb, { Channel (2 * l, 0.5f) }, 64);
    for (int64_t i = 0; i < l; ++i)
        ASSERT_NEAR (out[0][(size_t) i], 0.5 * g, 1e-6) << i;
    // Exact equality: once the switch is complete the input passes with no gain applied, not with
    // a gain close to 1.
    for (int64_t i = l; i < 2 * l; ++i)
        ASSERT_EQ (out[0][(size_t) i], 0.5f) << i;
}

TEST (HumBuzzModule, SettingsReachTheBanksAndCombs)
{
    HumBuzz hb (48000.0f, 2);
    const Signal quiet = { Channel (64, 0.0f), Channel (64, 0.0f) };
    // The posted count is cut to a whole number and held within 1 to 10: 3.7 gives 3 and 9.99
    // gives 9, while 0 is raised to 1 and 25 lowered to 10.
    const struct
    {
        float posted;
        int harmonics;
    } counts[] = { { 3.7f, 3 }, { 0.0f, 1 }, { 25.0f, 10 }, { 9.99f, 9 } };
    for (const auto& k : counts)
    {
        FxParamPost (&hb.harmonics, k.posted);
        RunModule (hb, quiet, 64);
        EXPECT_EQ (hb.GetRemovalBank()->harmonics, k.harmonics) << k.posted;
        EXPECT_EQ (hb.GetExtractionBank()->harmonics, k.harmonics) << k.posted;
    }

    FxParamPost (&hb.humFrequency, 55.0f);
    FxParamPost (&hb.humWidth, 0.15f);
    FxParamPost (&hb.humEnable, 1.0f);
    RunModule (hb, quiet, 64);
    // The extraction bank must follow even though the monitor is off here; otherwise it would
    // start with old settings when the monitor is switched on.
    for (HumNotchBank* bank : { hb.GetRemovalBank(), hb.GetExtractionBank() })
    {
        EXPECT_EQ (bank->f0, 55.0f);
        EXPECT_EQ (bank->width, 0.15f);
        EXPECT_EQ (bank->off, 0);
    }

    // Buzz enable posts the inverted value as the combs' bypass; the
    // extractor, idle while the monitor is off, takes it later.
    EXPECT_TRUE (hb.GetBuzzRemover()->IsBypassed());
    FxParamPost (&hb.buzzEnable, 1.0f);
    FxParamPost (&hb.buzzFrequency, 100.0f);
    RunModule (hb, quiet, 64);
    // The remover gets another 4096 samples to take up the posted values before its state is read.
    RunModule (hb, { Channel (4096, 0.0f), Channel (4096, 0.0f) }, 512);
    EXPECT_FALSE (hb.GetBuzzRemover()->IsBypassed());
    // One period of 100 Hz at 48000 Hz is 480 samples.
    EXPECT_EQ (hb.GetBuzzRemover()->GetPeriod(), 480);
    // The pending cells are read because the idle extractor has not yet taken the values over.
    // Enable 1 arrives as bypass 0.
    EXPECT_EQ (hb.GetBuzzExtractor()->bypassParam.pending.load(), 0.0f);
    EXPECT_EQ (hb.GetBuzzExtractor()->frequencyParam.pending.load(), 100.0f);
    FxParamPost (&hb.buzzEnable, 0.0f);
    RunModule (hb, quiet, 64);
    EXPECT_EQ (hb.GetBuzzExtractor()->bypassParam.pending.load(), 1.0f);
}

TEST (HumBuzzModule, ACutoffOnTheSameTabledValueChangesNothing)
{
    const float fs = 48000.0f;
    HumBuzz hb (fs, 1);
    FxParamPost (&hb.lowpassEnable, 1.0f);
    // 2048 samples are well beyond the 480 of a fade, so the one started by enabling the low-pass
    // is over and cannot be mistaken for a new one below.
    RunModule (hb, { Channel (2048, 0.1f) }, 512);
    const BandLimitFilter* bl = hb.GetBandLimit();
    const int index = bl->lowpassIndex;
    // Precondition of the test: if 8100 Hz were nearest to another tabled cut-off, a fade would be
    // correct and the checks below would mean nothing.
    ASSERT_EQ (BandLimitNearestCutoff (BandLimitTypeTable[0].design, 8100.0f, fs), index);
    FxParamPost (&hb.lowpassCutoff, 8100.0f);
    // A single sample is enough to take the command, and a fade started by it would still show 479
    // samples left.
    RunModule (hb, { Channel (1, 0.1f) }, 1);
    EXPECT_EQ (bl->lowpassIndex, index);
    EXPECT_EQ (bl->lowpass->fadeSamplesLeft, 0);
    EXPECT_EQ (bl->lowpass->loadPending, 0);
    EXPECT_EQ (hb.GetComplement()->filterB->fadeSamplesLeft, 0);

    // A real move cross-fades, in both the band limit and its complement.
    FxParamPost (&hb.lowpassCutoff, 4000.0f);
    RunModule (hb, { Channel (1, 0.1f) }, 1);
    EXPECT_NE (bl->lowpassIndex, index);
    // The fade starts with the very sample that takes the command, so one of its 480 samples is
    // already used.
    EXPECT_EQ (bl->lowpass->fadeSamplesLeft, 480 - 1);
    EXPECT_EQ (hb.GetComplement()->lowpassIndex, bl->lowpassIndex);
}

TEST (HumBuzzModule, SwitchingTheMonitorOnStartsFromSilence)
{
    const float fs = 48000.0f;
    HumBuzz hb (fs, 1);
    FxParamPost (&hb.humEnable, 1.0f);
    FxParamPost (&hb.lowpassEnable, 1.0f);
    FxParamPost (&hb.lowpassCutoff, 2000.0f);
    const std::vector<Tone> tones = { { 60.0, 0.2, 0.0 }, { 6000.0, 0.2, 0.0 } };
    const Channel x = MakeTones (tones, fs, 12000);
    RunModule (hb, { Channel (x.begin(), x.begin() + 6000) }, 512);
    FxParamPost (&hb.monitorCell, 1.0f);
    // The signal goes on from sample 6000 without a break, so a jump in the monitor can only come
    // from the switch itself.
    const Signal out = RunModule (hb, { Channel (x.begin() + 6000, x.end()) }, 512);
    // The monitor rises from nothing, without a jump.
    EXPECT_LT (std::fabs (out[1][0]), 1e-3);
    EXPECT_LE (MaxStep (out[1], 1, 6000), StepBound (tones, fs) * 1.05);
    // Each tone peaks at 0.2, so a level above 0.3 needs both in the monitor: the hum from the
    // notches and the 6000 Hz tone from the low-pass at 2000 Hz.
    EXPECT_GT (MaxAbs (out[1], 3000, 6000), 0.3);
}

namespace
{
// Hum notches, buzz comb and both band limits on, at 50 Hz.
void SetHumRoad (HumBuzz& hb)
{
    // The monitor cell is left to the caller, which runs the same settings with the monitor off
    // and on.
    FxParamPost (&hb.humEnable, 1.0f);
    FxParamPost (&hb.humFrequency, 50.0f);
    FxParamPost (&hb.harmonics, 5.0f);
    FxParamPost (&hb.buzzEnable, 1.0f);
    FxParamPost (&hb.buzzFrequency, 50.0f);
    FxParamPost (&hb.lowpassEnable, 1.0f);
    FxParamPost (&hb.highpassEnable, 1.0f);
}

// Holds no state: the parameter is the kind of bad sample, and the test builds its own modules for
// each run.
class HumBuzzBadInput : public testing::TestWithParam<BadSamples>
{
};
} // namespace

// Driven directly (no guard in front of it), the module meets bad samples:
// it clears its poisoned state at once, its outputs stay finite and fade
// back, and hum removal returns to full depth within 1.5 s.
TEST_P (HumBuzzBadInput, ClearsPoisonedStateAndRecovers)
{
    const BadSamples bad = GetParam();
    const float fs = 44100.0f;
    const int64_t length = (int64_t) (3.0 * fs);
    // The bad samples arrive after one second, when the filters have had time to settle on the
    // hum.
    const int64_t at = (int64_t) fs;
    const Channel x = MakeTones (HumAndProgramme(), fs, length);
    for (const bool monitor : { false, true })
    {
        SCOPED_TRACE (monitor ? "monitoring" : "main path");
        // A second module with the same settings gets the undisturbed signal. It shows the depth
        // these settings reach, which the disturbed module is measured against.
        HumBuzz reference (fs, 2);
        SetHumRoad (reference);
        FxParamPost (&reference.monitorCell, monitor ? 1.0f : 0.0f);
        const Signal clean = RunModule (reference, Signal { x, x }, 256);

        HumBuzz hb (fs, 2);
        SetHumRoad (hb);
        FxParamPost (&hb.monitorCell, monitor ? 1.0f : 0.0f);
        Signal in = { x, x };
        InsertBadSamples (in, bad, at);
        const Signal out = RunModule (hb, in, 256);

        const int64_t window = (int64_t) (0.5 * fs);
        // Measuring starts 1.5 s after the bad samples, at 2.5 s, and its 0.5 s window ends
        // exactly with the 3 s signal. A longer window or a later start needs a longer signal.
        const int64_t late = at + (int64_t) (1.5 * fs);
        const double humIn = HumAmplitude (x, late, window, fs);
        for (size_t c = 0; c < out.size(); ++c)
        {
            SCOPED_TRACE (c);
            EXPECT_TRUE (AllFinite (out[c]));
            // From just before the bad samples until half a second later, no output may step
            // further than the input's own largest step, so neither the clearing nor the fade back
            // may click.
            EXPECT_LE (MaxStep (out[c], at - 1, at + window), MaxStep (x, 1, length));
        }
        // Depth is checked on the two main outputs only, as the monitor outputs carry the removed
        // hum.
        for (size_t c = 0; c < 2; ++c)
        {
            const double depth = Db (humIn / HumAmplitude (out[c], late, window, fs));
            const double cleanDepth = Db (humIn / HumAmplitude (clean[c], late, window, fs));
            // The result may be 1 dB short of the undisturbed depth, which counts up to 100 dB: a
            // clean 60 dB asks for 59, a clean 130 dB for 99.
            EXPECT_GE (depth, std::min (cleanDepth, 100.0) - 1.0) << c;
        }
    }
}

// Each case's name becomes part of its test name, so GoogleTest needs it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Kinds, HumBuzzBadInput,
                          testing::ValuesIn (BadSampleCases()),
                          [] (const auto& info) { return std::string (info.param.name); });
