// Hum and buzz actually removed through the loaded module: programme tones
// with mains hum, and with hum and buzz, rendered through "Tarvex 6" set as
// the "50 Hz Hum" and "50 Hz Buzz" factory presets set it, at the rates and
// channel counts hosts use; the hum falls by far while the programme stays.
#include "PluginTestSupport.h"

#include "tools/host/HumMeter.h"
#include "tools/host/TestSignal.h"

namespace
{
struct Levels
{
    double humBefore, humAfter, programmeBefore, programmeAfter;
};

Levels render (double rate, int channels, bool withBuzz, int blockSize = 512)
{
    auto plugin = LoadTarvex (rate, blockSize);
    if (plugin == nullptr)
        return {};
    EXPECT_TRUE (SetChannels (*plugin, channels));
    SetHostValue (*plugin, "Hum freq", "50");
    SetHostValue (*plugin, "Buzz freq", "50");
    if (withBuzz)
        SetHostValue (*plugin, "Buzz enable", "On");

    TestSignalSpec spec;
    spec.sampleRate = rate;
    spec.seconds = 2.0;
    spec.numChannels = channels;
    spec.mainsHz = 50.0;
    if (! withBuzz)
        spec.buzzDb = -400.0;
    auto audio = MakeTestSignal (spec);
    const auto input = audio;
    RenderThrough (*plugin, audio, rate, blockSize, true);

    // Hum alone: its five harmonics; with buzz: every harmonic to 4 kHz.
    const auto hum = MainsHarmonics (rate, 50.0, withBuzz ? spec.buzzTopHz : 250.0);
    const auto programme = ProgramToneFrequencies (rate, 50.0);
    const double skip = 0.5;
    return { ToneLevelDb (input, rate, hum, skip), ToneLevelDb (audio, rate, hum, skip),
             ToneLevelDb (input, rate, programme, skip), ToneLevelDb (audio, rate, programme, skip) };
}

class HumRemoval : public testing::TestWithParam<std::tuple<double, int>>
{
};
}

TEST_P (HumRemoval, HumFallsByMoreThan60dBAndTheProgrammeStays)
{
    const auto [rate, channels] = GetParam();
    const auto levels = render (rate, channels, false);
    EXPECT_GT (levels.humBefore, -35.0);
    EXPECT_GE (levels.humBefore - levels.humAfter, 60.0);
    EXPECT_NEAR (levels.programmeAfter, levels.programmeBefore, 0.5);
}

TEST_P (HumRemoval, HumAndBuzzFallByMoreThan60dBWithBuzzOn)
{
    const auto [rate, channels] = GetParam();
    const auto levels = render (rate, channels, true);
    EXPECT_GE (levels.humBefore - levels.humAfter, 60.0);
    EXPECT_NEAR (levels.programmeAfter, levels.programmeBefore, 0.5);
}

INSTANTIATE_TEST_SUITE_P (RatesAndChannels, HumRemoval,
                          testing::Combine (testing::Values (44100.0, 48000.0, 96000.0), testing::Values (1, 2)),
                          [] (const auto& info) {
                              return juce::String ((int) std::get<0> (info.param)).toStdString() + "Hz_"
                                     + (std::get<1> (info.param) == 1 ? "mono" : "stereo");
                          });

TEST (HumRemovalBlocks, OddBlockLengthsRemoveTheHumAlike)
{
    // A host whose block length varies gets the same result as one with
    // fixed blocks.
    auto plugin = LoadTarvex (48000.0, 1021);
    ASSERT_NE (plugin, nullptr);
    SetHostValue (*plugin, "Hum freq", "50");
    TestSignalSpec spec;
    spec.seconds = 1.5;
    spec.buzzDb = -400.0;
    const auto input = MakeTestSignal (spec);

    auto fixed = input;
    RenderThrough (*plugin, fixed, 48000.0, 1021, true);
    auto varied = input;
    RenderThroughBlocks (*plugin, varied, 48000.0, 1021, { 1021, 1, 7, 333, 64, 1021, 999, 2 }, true);

    const auto hum = MainsHarmonics (48000.0, 50.0, 250.0);
    EXPECT_GE (ToneLevelDb (input, 48000.0, hum, 0.5) - ToneLevelDb (varied, 48000.0, hum, 0.5), 60.0);
    // The first render began with the switch-on fades of a new instance.
    double worst = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 4800; n < input.getNumSamples(); ++n)
            worst = std::max (worst, (double) std::abs (fixed.getSample (ch, n) - varied.getSample (ch, n)));
    EXPECT_LT (worst, 1.0e-4);
}
