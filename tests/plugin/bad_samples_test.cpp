// Bad samples from the host through the loaded module: a NaN, an infinity or
// a burst of NaNs in hum and programme must not silence "Tarvex 6" for good;
// with the host's bypass they pass as they came.
#include "PluginTestSupport.h"

#include "tools/host/HumMeter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// One way of spoiling the input: value is written count times in a row, at the same place in both
// channels. It is the second test parameter, beside the sample rate.
struct BadSamples
{
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores and
    // must differ between kinds.
    const char* name;
    float value;
    int count;   // consecutive samples from t = 1 s
};

const BadSamples kinds[] = {
    { "NaN", std::numeric_limits<float>::quiet_NaN(), 1 },
    { "PlusInf", std::numeric_limits<float>::infinity(), 1 },
    { "MinusInf", -std::numeric_limits<float>::infinity(), 1 },
    { "HundredNaNs", std::numeric_limits<float>::quiet_NaN(), 100 },
};

constexpr int kBlock = 512;

// 50 Hz hum (the fundamental at -30 dB, harmonics 2 to 5 at -36 dB) under a
// 1 kHz programme tone at -20 dB, in two channels.
juce::AudioBuffer<float> humAndProgramme (double rate, double seconds)
{
    // The cast drops a fraction of a sample: 3 s at 44100 Hz give 132300 samples.
    const int length = (int) (rate * seconds);
    juce::AudioBuffer<float> audio (2, length);
    const double twoPi = juce::MathConstants<double>::twoPi;
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < length; ++n)
        {
            const double t = n / rate;
            // The channel number is added as a phase in radians, so the programme tone differs
            // between the two channels while the hum is the same in both.
            double v = 0.1 * std::sin (twoPi * 1000.0 * t + ch);
            for (int k = 1; k <= 5; ++k)
                v += (k == 1 ? 0.0316 : 0.0158) * std::sin (twoPi * 50.0 * k * t + 0.3 * k);
            audio.setSample (ch, n, (float) v);
        }
    return audio;
}

// Hum and buzz are both set to 50 Hz to match the fundamental of humAndProgramme. A refused value
// is only reported as a test failure; the calls after it still run.
void setHumRoad (juce::AudioPluginInstance& plugin)
{
    SetHostValue (plugin, "Tarvex Enable", "On");
    SetHostValue (plugin, "Hum enable", "On");
    SetHostValue (plugin, "Hum freq", "50");
    SetHostValue (plugin, "Buzz enable", "On");
    SetHostValue (plugin, "Buzz freq", "50");
    SetHostValue (plugin, "BW Lo Enable", "On");
    SetHostValue (plugin, "BW Hi Enable", "On");
}

// Loads a new instance for each call, so the clean and the spoilt run share no filter state. If
// loading fails, the input comes back unprocessed and LoadTarvex has already failed the test.
juce::AudioBuffer<float> render (double rate, const juce::AudioBuffer<float>& input)
{
    auto audio = input;
    auto plugin = LoadTarvex (rate, kBlock);
    if (plugin == nullptr)
        return audio;
    setHumRoad (*plugin);
    RenderThrough (*plugin, audio, rate, kBlock, true);
    return audio;
}

// The samples [from, from + count) of audio.
juce::AudioBuffer<float> part (const juce::AudioBuffer<float>& audio, int from, int count)
{
    juce::AudioBuffer<float> piece (audio.getNumChannels(), count);
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        piece.copyFrom (ch, 0, audio, ch, from, count);
    return piece;
}

// The largest jump between neighbouring samples, starting at index 1 at the earliest because each
// sample is compared with the one before. A NaN difference never replaces m, so this finds no
// NaNs; the test checks for finite output first.
double maxStep (const juce::AudioBuffer<float>& audio, int ch, int from, int to)
{
    double m = 0.0;
    for (int n = std::max (from, 1); n < to; ++n)
        m = std::max (m, (double) std::abs (audio.getSample (ch, n) - audio.getSample (ch, n - 1)));
    return m;
}

// Compares bytes because a NaN is unequal to itself under ==. b must be at least as long as a.
bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int ch, int from)
{
    return std::memcmp (a.getReadPointer (ch, from), b.getReadPointer (ch, from),
                        sizeof (float) * (size_t) (a.getNumSamples() - from))
           == 0;
}

class BadSamplesThroughTheModule : public testing::TestWithParam<std::tuple<double, BadSamples>>
{
};
} // namespace

TEST_P (BadSamplesThroughTheModule, OutputStaysFiniteAndHumRemovalRecovers)
{
    const auto [rate, bad] = GetParam();
    const auto clean = humAndProgramme (rate, 3.0);
    auto input = clean;
    // One second in: sample 44100 or 48000.
    const int at = (int) rate;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < bad.count; ++i)
            input.setSample (ch, at + i, bad.value);

    const auto reference = render (rate, clean);
    const auto output = render (rate, input);

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch);
        // The last block may be short: 144000 samples make 281 blocks of 512 and one of 128.
        for (int start = 0; start < output.getNumSamples(); start += kBlock)
        {
            const int n = std::min (kBlock, output.getNumSamples() - start);
            const float* y = output.getReadPointer (ch, start);
            ASSERT_TRUE (std::all_of (y, y + n, [] (float v) { return std::isfinite (v); })) << "block at " << start;
        }
        // No click at the bad samples or after them.
        EXPECT_LE (maxStep (output, ch, at - 1, at + (int) (0.5 * rate)), maxStep (clean, ch, 1, clean.getNumSamples()));
    }

    // Hum removal at full depth at 2.5 s.
    const int late = (int) (2.5 * rate);
    // 2.5 s plus this half second ends exactly at the 3 s the signal lasts, and holds 25 whole
    // periods of 50 Hz.
    const int window = (int) (0.5 * rate);
    const auto hum = MainsHarmonics (rate, 50.0, 250.0);
    const double humIn = ToneLevelDb (part (clean, late, window), rate, hum, 0.0);
    const double depth = humIn - ToneLevelDb (part (output, late, window), rate, hum, 0.0);
    const double cleanDepth = humIn - ToneLevelDb (part (reference, late, window), rate, hum, 0.0);
    EXPECT_GE (depth, 60.0);
    // Recovery is measured against the clean run, less 1 dB, with its depth capped at 100 dB: a
    // clean depth of 80 dB asks for 79, one of 130 dB for 99.
    EXPECT_GE (depth, std::min (cleanDepth, 100.0) - 1.0);
}

INSTANTIATE_TEST_SUITE_P (RatesAndKinds, BadSamplesThroughTheModule,
                          testing::Combine (testing::Values (44100.0, 48000.0), testing::ValuesIn (kinds)),
                          [] (const auto& info) {
                              // The cast keeps a decimal point out of the name, giving for example
                              // 44100Hz_NaN.
                              return std::to_string ((int) std::get<0> (info.param)) + "Hz_" + std::get<1> (info.param).name;
                          });

// The host's bypass, and "Tarvex Enable" off which it drives, pass bad
// samples untouched.
TEST (BadSamplesThroughTheModule, BypassPassesThemAsTheyCame)
{
    for (const bool byBypassParameter : { true, false })
    {
        SCOPED_TRACE (byBypassParameter ? "bypass parameter" : "Tarvex Enable off");
        const double rate = 48000.0;
        auto plugin = LoadTarvex (rate, kBlock);
        ASSERT_NE (plugin, nullptr);
        setHumRoad (*plugin);
        if (byBypassParameter)
            plugin->getBypassParameter()->setValueNotifyingHost (1.0f);
        else
            SetHostValue (*plugin, "Tarvex Enable", "Off");

        // The bad samples start at 24000, well after sample 4800 where the comparison begins, so
        // all of them are compared.
        auto input = TestNoise (2, (int) rate, 7);
        input.setSample (0, 24000, std::numeric_limits<float>::quiet_NaN());
        input.setSample (1, 24000, std::numeric_limits<float>::infinity());
        for (int i = 0; i < 100; ++i)
            input.setSample (0, 30000 + i, -std::numeric_limits<float>::infinity());
        // RenderThrough works in place, so input is kept as the reference.
        auto output = input;
        RenderThrough (*plugin, output, rate, kBlock, true);
        // After the switch-off fade.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_TRUE (sameBits (output, input, ch, 4800)) << ch;
    }
}
