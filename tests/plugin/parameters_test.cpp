// The host parameters as a host sees them through the loaded module: the 15
// hum and buzz parameters and the bypass after them, their names, texts,
// units, steps, defaults and IDs, typed values, and the bypass that drives
// "Tarvex Enable" inverted, with the host told of both sides.
#include "PluginTestSupport.h"

#include "tools/host/HumMeter.h"
#include "tools/host/TestSignal.h"

#include <climits>

namespace
{
// One row per host parameter, at the index that parameter has in the host's list. The first test
// walks the table and the plug-in's list with the same counter, so a row out of order fails on its
// name.
struct Expected
{
    const char* name;
    const char* text;   // at the default, factory preset 0 ("60 Hz Hum")
    const char* label;
    // The step count also settles whether the parameter must call itself discrete: 2 for the
    // switches, 10 for the harmonic count, and the constant below for the rest.
    int steps;
};

// JUCE reports this same largest int as the step count of a parameter that has no steps, so it can
// be compared with getNumSteps() directly.
constexpr int continuous = INT_MAX;

// The order is also that of the floats in the saved chunk, which is why index 0 in chunkValue()
// means "Tarvex Enable".
const Expected expected[] = {
    { "Tarvex Enable", "On", "", 2 },
    { "Tarvex mon", "Off", "", 2 },
    { "Hum enable", "On", "", 2 },
    { "Hum freq", "60.000", "Hz", continuous },
    { "Hum #harm", "5", "", 10 },
    { "Hum width", "0.100", "oct", continuous },
    { "Buzz enable", "Off", "", 2 },
    { "Buzz freq", "60.000", "Hz", continuous },
    { "Buzz width", "40.0", "Hz", continuous },
    { "BW Lo Enable", "Off", "", 2 },
    { "BW Lo Freq", "8000", "Hz", continuous },
    { "BW Hi Enable", "Off", "", 2 },
    { "BW Hi Freq", "40", "Hz", continuous },
    { "Tarvex gain", "0.0", "dB", continuous },
    { "Tarvex mon gain", "0.0", "dB", continuous },
};

juce::AudioProcessorParameter* hostParam (juce::AudioPluginInstance& plugin, int index)
{
    return HostParameters (plugin)[index];
}

// Reads the value from the module's own saved state instead of the host's parameter object. The
// host is told of a linked change separately and may hear of it later, so this shows what the
// module holds at the moment of the call.
float chunkValue (juce::AudioPluginInstance& plugin, int index)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    const auto chunk = PluginChunkOf (ComponentStateOf (state));
    // The four bytes of this value must lie inside the chunk: index 0 needs 4 bytes, index 14
    // needs 60. The -1 returned otherwise equals neither 0 nor 1, so a missing chunk fails the
    // comparisons below.
    if (chunk.getSize() < (size_t) (index + 1) * 4)
        return -1.0f;
    // The bytes are assembled as little-endian on any machine, then copied into the float bit by
    // bit, as a pointer cast would break the aliasing rules.
    const auto bits = juce::ByteOrder::littleEndianInt (static_cast<const char*> (chunk.getData()) + 4 * index);
    float value;
    std::memcpy (&value, &bits, 4);
    return value;
}
}

TEST (PluginParameters, FifteenHostParametersThenTheBypass)
{
    auto plugin = LoadTarvex();
    ASSERT_NE (plugin, nullptr);

    const auto& all = plugin->getParameters();
    // The 15 parameters and the bypass. It has to be an ASSERT, since the code after it relies on
    // these positions.
    ASSERT_EQ (all.size(), 16);
    ASSERT_NE (plugin->getBypassParameter(), nullptr);
    EXPECT_EQ (all.getLast(), plugin->getBypassParameter());

    // HostParameters() leaves the bypass out, so this list is one shorter than the plug-in's own.
    const auto params = HostParameters (*plugin);
    ASSERT_EQ (params.size(), 15);
    for (int i = 0; i < 15; ++i)
    {
        const auto& e = expected[i];
        auto* p = params[i];
        SCOPED_TRACE (e.name);
        EXPECT_EQ (p->getName (128), e.name);
        // getText() takes the normalised value, 0 to 1, so the default goes in as it is and comes
        // back in the units of the table.
        EXPECT_EQ (p->getText (p->getDefaultValue(), 128), e.text);
        // Nothing has been set on this instance yet, so its current text and value must be those
        // of the default.
        EXPECT_EQ (p->getCurrentValueAsText(), e.text);
        EXPECT_EQ (p->getValue(), p->getDefaultValue());
        EXPECT_EQ (p->getLabel(), e.label);
        EXPECT_EQ (p->getNumSteps(), e.steps);
        EXPECT_EQ (p->isDiscrete(), e.steps != continuous);
        EXPECT_TRUE (p->isAutomatable());
    }

    auto* bypass = plugin->getBypassParameter();
    EXPECT_EQ (bypass->getName (128), "Bypass");
    EXPECT_EQ (bypass->getDefaultValue(), 0.0f);
    EXPECT_EQ (bypass->getValue(), 0.0f);
    EXPECT_EQ (bypass->getText (0.0f, 128), "Off");
    EXPECT_EQ (bypass->getText (1.0f, 128), "On");
    EXPECT_EQ (bypass->getNumSteps(), 2);
    EXPECT_TRUE (bypass->isAutomatable());
}

TEST (PluginParameters, IdsAreTheFrameworkDefaultsForParametersWithoutIds)
{
    // A host keys saved automation by these IDs: the 15 carry the IDs the
    // framework gives their list positions, the bypass the one of a parameter
    // outside the list.
    auto plugin = LoadTarvex();
    ASSERT_NE (plugin, nullptr);
    // The ID is the hash of the position written in decimal, with the sign bit cleared so that it
    // fits 31 bits. Position 0 hashes the text "0" to 48, and -1 hashes "-1" to 45 * 31 + 49 =
    // 1444.
    auto idOf = [] (int position) {
        return juce::String ((juce::uint32) juce::String (position).hashCode() & 0x7fffffffu);
    };

    const auto& all = plugin->getParameters();
    ASSERT_EQ (all.size(), 16);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (dynamic_cast<juce::HostedAudioProcessorParameter*> (all[i])->getParameterID(), idOf (i)) << i;
    EXPECT_EQ (dynamic_cast<juce::HostedAudioProcessorParameter*> (all[15])->getParameterID(), idOf (-1));
}

TEST (PluginParameters, ReadsTypedValues)
{
    auto plugin = LoadTarvex();
    ASSERT_NE (plugin, nullptr);

    // Typed text goes in through getValueForText() and must come back through getText() as
    // `reads`, so parsing, limits and display are checked in one pass.
    struct Case
    {
        const char* name;
        const char* typed;
        const char* reads;
    };
    // Words before the number are skipped, and a "k" after it multiplies by 1000. Text without a
    // number is not refused: "none" reads 20.000. Numbers beyond a limit stop there, so 1000 reads
    // 200.00 and a gain of -40 reads -12.0.
    const Case cases[] = {
        { "Hum freq", "50", "50.000" },
        { "Hum freq", "50 Hz", "50.000" },
        { "Hum freq", "mains 50.5 Hz", "50.500" },
        { "Hum freq", "55.25Hz", "55.250" },
        { "Hum freq", "+50", "50.000" },
        { "Hum freq", "none", "20.000" },
        { "Hum freq", "1000", "200.00" },
        { "Tarvex gain", "+3 dB", "3.0" },
        { "Tarvex gain", "+6", "6.0" },
        { "Tarvex gain", "-4.5 dB", "-4.5" },
        { "Tarvex gain", "gain 2.5 dB", "2.5" },
        { "Tarvex gain", "-40", "-12.0" },
        { "Hum #harm", "7", "7" },
        { "Hum width", "0.15 oct", "0.150" },
        { "Buzz width", "25 Hz", "25.0" },
        { "BW Lo Freq", "5 kHz", "5000" },
        { "BW Lo Freq", "+5k", "5000" },
        { "BW Lo Freq", "440", "440" },
        { "BW Hi Freq", "100 Hz", "100" },
        { "Hum enable", "On", "On" },
        { "Hum enable", "off", "Off" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " \"" + c.typed + "\"");
        auto* p = FindParameter (*plugin, c.name);
        ASSERT_NE (p, nullptr);
        const float v = p->getValueForText (c.typed);
        // The parsed value must already be normalised, also for numbers far outside the
        // parameter's range.
        EXPECT_GE (v, 0.0f);
        EXPECT_LE (v, 1.0f);
        // Comparing the shown text keeps the small rounding of the trip through 0 to 1 out of the
        // result.
        EXPECT_EQ (p->getText (v, 128), c.reads);
    }
}

TEST (PluginParameters, BypassDrivesTheEnableInvertedAndTheHostHearsBothSides)
{
    auto plugin = LoadTarvex();
    ASSERT_NE (plugin, nullptr);
    auto* bypass = plugin->getBypassParameter();
    auto* enable = hostParam (*plugin, 0);
    ASSERT_NE (bypass, nullptr);
    ASSERT_EQ (enable->getName (128), "Tarvex Enable");

    // The host engages its bypass: the module switches off, and the host
    // learns the new enable value too.
    bypass->setValueNotifyingHost (1.0f);
    // The chunk is checked at once, because the module must have switched by the time the call
    // returns. The host's copy of the other parameter is polled, because its notification may come
    // later.
    EXPECT_EQ (chunkValue (*plugin, 0), 0.0f);
    EXPECT_TRUE (WaitUntil ([&] { return enable->getValue() == 0.0f; }));

    // The host automates the enable: its bypass follows.
    enable->setValueNotifyingHost (1.0f);
    EXPECT_EQ (chunkValue (*plugin, 0), 1.0f);
    EXPECT_TRUE (WaitUntil ([&] { return bypass->getValue() == 0.0f; }));

    // Switching the enable off must raise the bypass to 1, the reverse of the step before.
    enable->setValueNotifyingHost (0.0f);
    EXPECT_TRUE (WaitUntil ([&] { return bypass->getValue() == 1.0f; }));

    // Only a bypass of exactly 0 enables the module.
    bypass->setValueNotifyingHost (0.0f);
    // Waiting for the enable to reach 1 matters here: it was 0 a moment ago, and the last check
    // could otherwise pass on that old value.
    EXPECT_TRUE (WaitUntil ([&] { return enable->getValue() == 1.0f; }));
    // 0.3 would round down to "off" with a threshold at one half, so it tells a test for exactly 0
    // from a rounded switch.
    bypass->setValueNotifyingHost (0.3f);
    EXPECT_EQ (chunkValue (*plugin, 0), 0.0f);
    EXPECT_TRUE (WaitUntil ([&] { return enable->getValue() == 0.0f; }));
}

TEST (PluginParameters, BypassEngagedPlaysTheDryInputAfterTheCrossFade)
{
    const double rate = 48000.0;
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        auto plugin = LoadTarvex (rate, 512);
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (SetChannels (*plugin, channels));
        // The default is 60 Hz, but the level measured below is that of the harmonics of 50 Hz.
        SetHostValue (*plugin, "Hum freq", "50");

        TestSignalSpec spec;
        spec.numChannels = channels;
        spec.seconds = 1.0;
        const auto input = MakeTestSignal (spec);
        auto output = input;

        // Half a second processed, then the host's bypass goes on between two
        // blocks, as automation reaches the plug-in.
        const int half = 24064;
        juce::MidiBuffer midi;
        plugin->prepareToPlay (rate, 512);
        for (int pos = 0; pos < output.getNumSamples(); pos += 512)
        {
            if (pos == half)
                plugin->getBypassParameter()->setValueNotifyingHost (1.0f);
            // The last block may be shorter: 48000 samples leave 384 after 93 full blocks.
            const int n = std::min (512, output.getNumSamples() - pos);
            // This buffer refers to the output's memory from `pos` on, so processBlock() writes
            // its result straight into `output`, while `input` stays as the reference.
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), channels, pos, n);
            plugin->processBlock (block, midi);
        }
        plugin->releaseResources();

        // Before: the hum was being removed.
        juce::AudioBuffer<float> firstIn (channels, half), firstOut (channels, half);
        for (int ch = 0; ch < channels; ++ch)
        {
            firstIn.copyFrom (ch, 0, input, ch, 0, half);
            firstOut.copyFrom (ch, 0, output, ch, 0, half);
        }
        const auto hum = MainsHarmonics (rate, 50.0, 250.0);
        // Input level minus output level, so a positive figure is the amount of hum removed.
        EXPECT_GT (ToneLevelDb (firstIn, rate, hum, 0.25) - ToneLevelDb (firstOut, rate, hum, 0.25), 20.0);

        // After the cross-fade (well within 50 ms): the input as it came.
        const int settled = half + (int) (0.05 * rate);
        for (int ch = 0; ch < channels; ++ch)
        {
            // The counter rises only where samples differ, and `first` is stored while it is still
            // 0. A failure therefore gives one line per channel instead of thousands.
            int mismatches = 0, first = -1;
            for (int n = settled; n < input.getNumSamples(); ++n)
                if (output.getSample (ch, n) != input.getSample (ch, n) && mismatches++ == 0)
                    first = n;
            EXPECT_EQ (mismatches, 0) << "channel " << ch << ", first at sample " << first;
        }
    }
}
