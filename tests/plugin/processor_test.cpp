// The processor as a host drives it through the loaded module: its fixed
// answers, the bus layouts it accepts and refuses, and audio through it at
// the rates and block lengths hosts use, bypassed and playing.
#include "PluginTestSupport.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
using juce::AudioChannelSet;

// Builds a layout with exactly one bus each way, the only bus count the plug-in is asked about
// here.
juce::AudioProcessor::BusesLayout layoutOf (const AudioChannelSet& in, const AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

// From sample `from` on, output sample n + latency must be input sample n
// exactly.
void expectPassedThrough (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int latency,
                          int from)
{
    // The samples are compared channel by channel, so the counts must agree. An ASSERT in a helper
    // leaves only the helper; the calling test goes on.
    ASSERT_EQ (output.getNumChannels(), input.getNumChannels());
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
    {
        // Mismatches are counted and the first position kept, so that a shifted or faded signal is
        // reported once per channel.
        int mismatches = 0, first = -1;
        // The bound is on n + latency, which keeps the read from the output inside the buffer. The
        // last `latency` input samples have no counterpart there and are not compared.
        for (int n = from; n + latency < input.getNumSamples(); ++n)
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
    // Bus 0 of each direction is dereferenced below, so these counts must hold before the test
    // goes on.
    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    // Stereo is the layout before any host asks for another. Tests that never call SetChannels()
    // depend on it.
    EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), AudioChannelSet::stereo());
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    // A single program gives the host no program list to choose from.
    EXPECT_EQ (plugin->getNumPrograms(), 0);

    // Tail and latency are read between prepare and release, the state in which a host plays the
    // plug-in.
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
    // The mixed rows matter most: mono and stereo are each accepted, but not one in and the other
    // out, as input and output must have the same layout.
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
        // This call only asks whether a layout would do and does not switch to it, so the rows
        // can't influence one another.
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layoutOf (c.in, c.out)), c.accepted);
    }

    // A refused layout leaves the one in force as it was.
    ASSERT_TRUE (plugin->setBusesLayout (layoutOf (AudioChannelSet::mono(), AudioChannelSet::mono())));
    // The input half of this layout is the one already in force, and only the output differs. If
    // the refused layout were applied in part, the output count below would be 2.
    EXPECT_FALSE (plugin->setBusesLayout (layoutOf (AudioChannelSet::mono(), AudioChannelSet::stereo())));
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 1);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 1);

    // After a refusal the plug-in must still take a layout it supports.
    ASSERT_TRUE (SetChannels (*plugin, 2));
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
}

// The parameter is the pair of sample rate and channel count; the suite below runs every
// combination of them.
class PluginAudio : public testing::TestWithParam<std::tuple<double, int>>
{
};

TEST_P (PluginAudio, BypassedPassesTheInputThroughUnchangedWithOddBlockLengths)
{
    const double rate = std::get<0> (GetParam());
    const int channels = std::get<1> (GetParam());

    // 1021 is the largest block that may be sent, so it has to match the maximum given to the
    // rendering call.
    auto plugin = LoadTarvex (rate, 1021);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (SetChannels (*plugin, channels));
    plugin->getBypassParameter()->setValueNotifyingHost (1.0f);

    // A quarter of a second leaves enough to compare after the skipped start: at 44100 Hz, 11025
    // samples of which the first 2205 are skipped.
    const auto input = TestNoise (channels, (int) (0.25 * rate), 17);
    auto output = input;
    // Blocks as a host with a varying block length sends them, up to the
    // prepared maximum of 1021; the module's switch-off fade is over well
    // within the first 50 ms.
    RenderThroughBlocks (*plugin, output, rate, 1021, { 1021, 1, 7, 333, 64, 1021, 999, 2 }, false);
    // The start is counted in samples from the rate, so the skipped time is the same at every
    // rate: 2205 samples at 44100 Hz, 9600 at 192000 Hz.
    expectPassedThrough (input, output, plugin->getLatencySamples(), (int) (0.05 * rate));
}

// Four rates times two channel counts give eight runs.
INSTANTIATE_TEST_SUITE_P (RatesAndChannels, PluginAudio,
                          testing::Combine (testing::Values (44100.0, 48000.0, 96000.0, 192000.0),
                                            testing::Values (1, 2)),
                          [] (const auto& info) {
                              // GoogleTest allows only letters, digits and underscores in these
                              // names. The rate is cast to int to keep a decimal point out, giving
                              // for example "44100Hz_mono".
                              return juce::String ((int) std::get<0> (info.param)).toStdString() + "Hz_"
                                     + (std::get<1> (info.param) == 1 ? "mono" : "stereo");
                          });

TEST (PluginProcessor, PlaysAgainAfterReleaseAndAfterALayoutChange)
{
    auto plugin = LoadTarvex();
    ASSERT_NE (plugin, nullptr);
    SetHostValue (*plugin, "Hum freq", "50");

    const auto stereo = HumSignal (48000.0, 2, 1.0);
    auto out = stereo;
    RenderThrough (*plugin, out, 48000.0, 256, true);
    // With the frequency set to 50 Hz, the hum must fall by at least 60 dB. The same bound is used
    // after each restart, so a later run may not be worse than this limit.
    EXPECT_GE (HumDropDb (stereo, out, 48000.0), 60.0);

    // The rendering works in place, so `out` must be filled again. Otherwise the second run would
    // get the signal from which the hum is already gone.
    out = stereo;
    RenderThrough (*plugin, out, 48000.0, 256, true);
    EXPECT_GE (HumDropDb (stereo, out, 48000.0), 60.0);

    // Channel count, sample rate and block length all change before the third run. Filters still
    // tuned for 48000 Hz would sit at 50 * 44100 / 48000, about 45.9 Hz, and miss the hum.
    ASSERT_TRUE (SetChannels (*plugin, 1));
    const auto mono = HumSignal (44100.0, 1, 1.0);
    out = mono;
    RenderThrough (*plugin, out, 44100.0, 255, true);
    EXPECT_GE (HumDropDb (mono, out, 44100.0), 60.0);
}

TEST (PluginProcessor, TwoInstancesProcessIndependently)
{
    // Each of two instances whose blocks alternate, as two tracks of one host
    // play them, gives what it gives alone.
    auto renderAlone = [] (const juce::AudioBuffer<float>& input, double rate, const char* humHz) {
        auto plugin = LoadTarvex (rate, 128);
        juce::AudioBuffer<float> output (input);
        // ASSERT macros can't be used in a lambda that returns a value, so a failed load hands
        // back the unprocessed copy instead.
        if (plugin == nullptr)
            return output;
        SetChannels (*plugin, input.getNumChannels());
        SetHostValue (*plugin, "Hum freq", humHz);
        RenderThrough (*plugin, output, rate, 128, false);
        return output;
    };

    // Half a second at 48000 Hz and a quarter at 96000 Hz are both 24000 samples, which lets one
    // loop feed both instances.
    const auto inA = HumSignal (48000.0, 2, 0.5);
    const auto inB = HumSignal (96000.0, 1, 0.25);
    const auto aloneA = renderAlone (inA, 48000.0, "50");
    const auto aloneB = renderAlone (inB, 96000.0, "60");

    auto a = LoadTarvex (48000.0, 128);
    auto b = LoadTarvex (96000.0, 128);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    // Only `b` needs a new layout, as `a` plays in the stereo it starts with.
    ASSERT_TRUE (SetChannels (*b, 1));
    SetHostValue (*a, "Hum freq", "50");
    SetHostValue (*b, "Hum freq", "60");
    a->prepareToPlay (48000.0, 128);
    b->prepareToPlay (96000.0, 128);

    auto outA = inA;
    auto outB = inB;
    juce::MidiBuffer midi;
    ASSERT_EQ (inA.getNumSamples(), inB.getNumSamples());
    // The blocks are cut at 128 samples as in the runs alone. 24000 samples make 187 full blocks
    // and a last one of 64.
    for (int pos = 0; pos < inB.getNumSamples(); pos += 128)
    {
        const int n = std::min (128, inB.getNumSamples() - pos);
        juce::AudioBuffer<float> blockA (outA.getArrayOfWritePointers(), 2, pos, n);
        juce::AudioBuffer<float> blockB (outB.getArrayOfWritePointers(), 1, pos, n);
        // The two calls take turns within each step, so filter memory or settings shared between
        // instances would show up in at least one output.
        a->processBlock (blockA, midi);
        b->processBlock (blockB, midi);
    }
    a->releaseResources();
    b->releaseResources();

    for (int ch = 0; ch < 2; ++ch)
    {
        // Comparing bytes is stricter than comparing floats: it also tells -0 from 0. The result
        // must not depend on the other instance in even the last bit.
        const size_t bytes = sizeof (float) * (size_t) inA.getNumSamples();
        EXPECT_EQ (std::memcmp (outA.getReadPointer (ch), aloneA.getReadPointer (ch), bytes), 0) << ch;
    }
    const size_t bytes = sizeof (float) * (size_t) inB.getNumSamples();
    EXPECT_EQ (std::memcmp (outB.getReadPointer (0), aloneB.getReadPointer (0), bytes), 0);
}
