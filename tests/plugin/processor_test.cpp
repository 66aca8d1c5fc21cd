// The processor as a host drives it through the loaded module: its fixed
// answers, the bus layouts it accepts and refuses, and audio through it at
// the rates and block lengths hosts use.
#include "PluginTestSupport.h"

#include <vector>

namespace
{
using juce::AudioChannelSet;

juce::AudioProcessor::BusesLayout layoutOf (const AudioChannelSet& in, const AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

// Output sample n + latency must be input sample n exactly.
void expectPassedThrough (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int latency)
{
    ASSERT_EQ (output.getNumChannels(), input.getNumChannels());
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
    {
        int mismatches = 0, first = -1;
        for (int n = 0; n + latency < input.getNumSamples(); ++n)
            if (output.getSample (ch, n + latency) != input.getSample (ch, n) && mismatches++ == 0)
                first = n;
        EXPECT_EQ (mismatches, 0) << "channel " << ch << ", first at sample " << first;
    }
}
}

TEST (PluginProcessor, FreshInstanceAnswersAsAnEffectWithoutMidiOrTail)
{
    auto plugin = LoadTarvex();
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getName(), "Tarvex 6");
    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), AudioChannelSet::stereo());
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    // A single program gives the host no program list to choose from.
    EXPECT_EQ (plugin->getNumPrograms(), 0);

    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    plugin->releaseResources();
}

TEST (PluginProcessor, AcceptsMonoAndStereoInPlaceOnly)
{
    auto plugin = LoadTarvex();
    ASSERT_NE (plugin, nullptr);

    struct Case
    {
        const char* what;
        AudioChannelSet in, out;
        bool accepted;
    };
    const Case cases[] = {
        { "mono / mono", AudioChannelSet::mono(), AudioChannelSet::mono(), true },
        { "stereo / stereo", AudioChannelSet::stereo(), AudioChannelSet::stereo(), true },
        { "mono / stereo", AudioChannelSet::mono(), AudioChannelSet::stereo(), false },
        { "stereo / mono", AudioChannelSet::stereo(), AudioChannelSet::mono(), false },
        { "LCR / LCR", AudioChannelSet::createLCR(), AudioChannelSet::createLCR(), false },
        { "quadraphonic / quadraphonic", AudioChannelSet::quadraphonic(), AudioChannelSet::quadraphonic(), false },
        { "5.1 / 5.1", AudioChannelSet::create5point1(), AudioChannelSet::create5point1(), false },
        { "stereo / 5.1", AudioChannelSet::stereo(), AudioChannelSet::create5point1(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layoutOf (c.in, c.out)), c.accepted);
    }

    // A refused layout leaves the one in force as it was.
    ASSERT_TRUE (plugin->setBusesLayout (layoutOf (AudioChannelSet::mono(), AudioChannelSet::mono())));
    EXPECT_FALSE (plugin->setBusesLayout (layoutOf (AudioChannelSet::mono(), AudioChannelSet::stereo())));
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 1);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 1);

    ASSERT_TRUE (SetChannels (*plugin, 2));
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
}

class PluginAudio : public testing::TestWithParam<std::tuple<double, int>>
{
};

TEST_P (PluginAudio, PassesThroughUnchangedWithOddBlockLengths)
{
    const double rate = std::get<0> (GetParam());
    const int channels = std::get<1> (GetParam());

    auto plugin = LoadTarvex (rate, 1021);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (SetChannels (*plugin, channels));

    const auto input = TestNoise (channels, (int) (0.25 * rate), 17);
    auto output = input;
    // Blocks as a host with a varying block length sends them, up to the
    // prepared maximum of 1021.
    RenderThroughBlocks (*plugin, output, rate, 1021, { 1021, 1, 7, 333, 64, 1021, 999, 2 }, false);
    expectPassedThrough (input, output, plugin->getLatencySamples());
}

INSTANTIATE_TEST_SUITE_P (RatesAndChannels, PluginAudio,
                          testing::Combine (testing::Values (44100.0, 48000.0, 96000.0, 192000.0),
                                            testing::Values (1, 2)),
                          [] (const auto& info) {
                              return juce::String ((int) std::get<0> (info.param)).toStdString() + "Hz_"
                                     + (std::get<1> (info.param) == 1 ? "mono" : "stereo");
                          });

TEST (PluginProcessor, PlaysAgainAfterReleaseAndAfterALayoutChange)
{
    auto plugin = LoadTarvex();
    ASSERT_NE (plugin, nullptr);

    const auto stereo = TestNoise (2, 4000, 3);
    auto out = stereo;
    RenderThrough (*plugin, out, 48000.0, 256, false);
    expectPassedThrough (stereo, out, plugin->getLatencySamples());

    ASSERT_TRUE (SetChannels (*plugin, 1));
    const auto mono = TestNoise (1, 4000, 4);
    out = mono;
    RenderThrough (*plugin, out, 44100.0, 255, false);
    expectPassedThrough (mono, out, plugin->getLatencySamples());
}

TEST (PluginProcessor, TwoInstancesProcessIndependently)
{
    auto a = LoadTarvex();
    auto b = LoadTarvex();
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    ASSERT_TRUE (SetChannels (*b, 1));

    const auto inA = TestNoise (2, 1024, 5);
    const auto inB = TestNoise (1, 1024, 6);
    a->prepareToPlay (48000.0, 128);
    b->prepareToPlay (96000.0, 128);

    // Blocks of the two alternate, as two tracks of one host play them.
    juce::AudioBuffer<float> outA (2, 1024), outB (1, 1024);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < 1024; pos += 128)
    {
        juce::AudioBuffer<float> blockA (2, 128), blockB (1, 128);
        for (int ch = 0; ch < 2; ++ch)
            blockA.copyFrom (ch, 0, inA, ch, pos, 128);
        blockB.copyFrom (0, 0, inB, 0, pos, 128);
        a->processBlock (blockA, midi);
        b->processBlock (blockB, midi);
        for (int ch = 0; ch < 2; ++ch)
            outA.copyFrom (ch, pos, blockA, ch, 0, 128);
        outB.copyFrom (0, pos, blockB, 0, 0, 128);
    }
    a->releaseResources();
    b->releaseResources();

    expectPassedThrough (inA, outA, a->getLatencySamples());
    expectPassedThrough (inB, outB, b->getLatencySamples());
}
