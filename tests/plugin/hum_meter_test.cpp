// The host's measuring tools that the plug-in tests and the demo rely on:
// the hum meter reads known levels exactly and is blind to the programme,
// and the generated test signal holds what it says at the levels it says.
#include "PluginTestSupport.h"

#include "tools/host/HumMeter.h"
#include "tools/host/TestSignal.h"

#include <cmath>
#include <utility>
#include <vector>

namespace
{
juce::AudioBuffer<float> sines (double rate, int length, const std::vector<std::pair<double, double>>& freqAndDb)
{
    juce::AudioBuffer<float> audio (1, length);
    audio.clear();
    for (const auto& [f, db] : freqAndDb)
        for (int n = 0; n < length; ++n)
            audio.getWritePointer (0)[n] += (float) (std::pow (10.0, db / 20.0)
                                                     * std::sin (juce::MathConstants<double>::twoPi * f * n / rate + 1.0));
    return audio;
}
}

TEST (HumMeter, ReadsTheSummedPowerOfTheMainsHarmonics)
{
    const double rate = 48000.0;
    struct Case
    {
        const char* what;
        std::vector<std::pair<double, double>> tones;
        double expectedDb;
    };
    const Case cases[] = {
        { "one full-scale hum tone", { { 50.0, 0.0 } }, 0.0 },
        { "fundamental at -30 dB", { { 50.0, -30.0 } }, -30.0 },
        { "two equal harmonics add 3 dB", { { 100.0, -40.0 }, { 150.0, -40.0 } }, -40.0 + 10.0 * std::log10 (2.0) },
        { "a tone between harmonics is not hum", { { 50.0, -60.0 }, { 275.0, 0.0 } }, -60.0 },
        { "above the top frequency is not counted", { { 50.0, -50.0 }, { 5000.0, 0.0 } }, -50.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto audio = sines (rate, 2 * (int) rate, c.tones);
        EXPECT_NEAR (HumLevelDb (audio, rate, 50.0, 4000.0, 0.25), c.expectedDb, 0.05);
    }
}

TEST (HumMeter, SilenceAndEmptyInputReadMinusInfinity)
{
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    EXPECT_TRUE (std::isinf (HumLevelDb (silence, 48000.0, 50.0, 4000.0, 0.0)));

    juce::AudioBuffer<float> empty (2, 0);
    EXPECT_TRUE (std::isinf (HumLevelDb (empty, 48000.0, 50.0, 4000.0, 0.0)));
}

TEST (TestSignal, HoldsProgrammeHumAndBuzzAtTheirLevels)
{
    for (double mains : { 50.0, 60.0 })
    {
        SCOPED_TRACE (mains);
        TestSignalSpec spec;
        spec.seconds = 2.0;
        spec.mainsHz = mains;
        const auto audio = MakeTestSignal (spec);

        ASSERT_EQ (audio.getNumChannels(), 2);
        ASSERT_EQ (audio.getNumSamples(), 96000);
        EXPECT_LT (audio.getMagnitude (0, audio.getNumSamples()), 0.9f);

        // The mains fundamental holds the hum's and the buzz's first
        // components, so its level lies between their difference and sum.
        const double hum = std::pow (10.0, spec.humDb / 20.0), buzz = std::pow (10.0, spec.buzzDb / 20.0);
        const double fundamental = ToneLevelDb (audio, spec.sampleRate, { mains }, 0.0);
        EXPECT_GE (fundamental, 20.0 * std::log10 (hum - buzz) - 0.05);
        EXPECT_LE (fundamental, 20.0 * std::log10 (hum + buzz) + 0.05);

        // Every programme tone at its level, away from every mains harmonic.
        const auto tones = ProgramToneFrequencies (spec.sampleRate, mains);
        ASSERT_GE (tones.size(), 6);
        for (double f : tones)
        {
            EXPECT_NEAR (ToneLevelDb (audio, spec.sampleRate, { f }, 0.0), spec.programDb, 0.1) << f << " Hz";
            EXPECT_NEAR (std::fmod (f, mains), 0.5 * mains, 1e-9) << f << " Hz";
        }

        // Buzz reaches up to its top frequency and stops there.
        const double top = std::floor (spec.buzzTopHz / mains) * mains;
        EXPECT_NEAR (ToneLevelDb (audio, spec.sampleRate, { top }, 0.0),
                     spec.buzzDb - 10.0 * std::log10 (top / mains), 0.1);
        EXPECT_LT (ToneLevelDb (audio, spec.sampleRate, { top + mains }, 0.0), -100.0);
    }
}
