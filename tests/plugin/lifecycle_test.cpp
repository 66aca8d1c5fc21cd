// The processor's life as a host drives it through the loaded module, read
// from what it writes to its log file and from the audio it plays: start-up,
// prepareToPlay and the re-creation of the chain, refused rates and
// parameters, releaseResources, destruction, and the one log that every
// instance of the process shares.
#include "PluginTestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Every line reaches the file at once (flush level 5), so the log can be read
// while instances live.
void useLogLevel (int level)
{
    juce::StringPairArray prefs;
    prefs.set ("LogLevel", juce::String (level));
    prefs.set ("LogFlushLevel", "5");
    WriteTarvexPrefs (prefs);
}

class PluginLifeCycle : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (TarvexDescription(), nullptr);
        useLogLevel (4);
        TarvexLogFile().deleteFile();
    }

    // The log lines written since the last call.
    juce::StringArray newLogLines()
    {
        auto lines = ReadTarvexLog();
        juce::StringArray fresh;
        for (int i = linesSeen; i < lines.size(); ++i)
            fresh.add (lines[i]);
        linesSeen = lines.size();
        return fresh;
    }

    int linesSeen = 0;
};

juce::MemoryBlock chunkOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return PluginChunkOf (ComponentStateOf (state));
}

void tuneTo50Hz (juce::AudioPluginInstance& plugin)
{
    SetHostValue (plugin, "Hum freq", "50");
    SetHostValue (plugin, "Buzz freq", "50");
}
}

TEST_F (PluginLifeCycle, StartUpLinesNameTheProductPlatformAndBuild)
{
    {
        auto plugin = LoadTarvex();
        ASSERT_NE (plugin, nullptr);
    }
    const auto lines = newLogLines();

    EXPECT_EQ (CountLinesWith (lines, "============================== Log started at level 4"), 1);
#if JUCE_LINUX
    const juce::String platform = "Linux";
#elif JUCE_WINDOWS
    const juce::String platform = "Windows";
#else
    const juce::String platform = "macOS";
#endif
    const juce::String wordSize = sizeof (void*) == 8 ? "64-bit" : "32-bit";
    EXPECT_EQ (CountLinesWith (lines, "VmProcessor product: Tarvex 6 v6.03 VST3 " + wordSize + " x86, platform "
                                          + platform + ", host "),
               1)
        << lines.joinIntoString ("\n");
    EXPECT_EQ (CountLinesWith (lines, "VmProcessor build date: "), 1);
    EXPECT_EQ (CountLinesWith (lines, ", config: Release " + wordSize), 1);
    EXPECT_EQ (CountLinesWith (lines, "VmProcessor ~VmProcessor"), 1);
    // The product writes no context lines of its own.
    EXPECT_EQ (CountLinesWith (lines, "VmfxContext:"), 0);
}

TEST_F (PluginLifeCycle, RecreatesTheChainOnlyWhenTheContextChangesAndKeepsTheHostValues)
{
    auto plugin = LoadTarvex();
    ASSERT_NE (plugin, nullptr);
    SetHostValue (*plugin, "Hum freq", "50");
    SetHostValue (*plugin, "Hum #harm", "7");
    SetHostValue (*plugin, "Buzz enable", "On");
    SetHostValue (*plugin, "Tarvex gain", "-3");
    const auto before = chunkOf (*plugin);
    newLogLines();

    plugin->prepareToPlay (44100.0, 512);
    auto lines = newLogLines();
    EXPECT_EQ (CountLinesWith (lines, "VmProcessor prepareToPlay: samplesPerBlock 512, sampRate 44100.000000"), 1);
    EXPECT_EQ (CountLinesWith (lines, "initContextFromLayout: numIn 2 (Stereo) numSc 0 (Disabled) numOut 2 (Stereo)"),
               1) << lines.joinIntoString ("\n");
    EXPECT_EQ (CountLinesWith (lines, "re-creating effect: numIn 2 numSc 0 numOut 2, sampRate 44100.000000"), 1)
        << lines.joinIntoString ("\n");
    EXPECT_EQ (chunkOf (*plugin), before);

    // The same layout and rate again: nothing to re-create.
    plugin->releaseResources();
    plugin->prepareToPlay (44100.0, 256);
    lines = newLogLines();
    EXPECT_EQ (CountLinesWith (lines, "prepareToPlay: samplesPerBlock 256, sampRate 44100.000000"), 1);
    EXPECT_EQ (CountLinesWith (lines, "re-creating effect"), 0);
    plugin->releaseResources();

    // A new layout at the same rate is a new context.
    ASSERT_TRUE (SetChannels (*plugin, 1));
    plugin->prepareToPlay (44100.0, 256);
    lines = newLogLines();
    EXPECT_GE (CountLinesWith (lines, "TrxProcessor isBusesLayoutSupported: numIn 1 (Mono) numOut 1 (Mono), returning 1"),
               1);
    EXPECT_EQ (CountLinesWith (lines, "initContextFromLayout: numIn 1 (Mono) numSc 0 (Disabled) numOut 1 (Mono)"), 1);
    EXPECT_EQ (CountLinesWith (lines, "re-creating effect: numIn 1 numSc 0 numOut 1, sampRate 44100.000000"), 1);
    EXPECT_EQ (chunkOf (*plugin), before);
    plugin->releaseResources();
}

TEST_F (PluginLifeCycle, TheHostsBypassWritesAreLogged)
{
    auto plugin = LoadTarvex();
    ASSERT_NE (plugin, nullptr);
    newLogLines();
    plugin->getBypassParameter()->setValueNotifyingHost (1.0f);
    plugin->getBypassParameter()->setValueNotifyingHost (0.0f);
    const auto lines = newLogLines();
    EXPECT_EQ (CountLinesWith (lines, "VmBypassParameter VmBypassParameter::setValue 1.000000"), 1);
    EXPECT_EQ (CountLinesWith (lines, "VmBypassParameter VmBypassParameter::setValue 0.000000"), 1);
    EXPECT_EQ (CountLinesWith (lines, "FxUIParam Tarvex Enable Off"), 1);
    EXPECT_EQ (CountLinesWith (lines, "FxUIParam Tarvex Enable On"), 1);
}

TEST_F (PluginLifeCycle, RecreatedChainRunsWithTheKeptValues)
{
    // Tuned to 50 Hz at 48000 Hz, then re-created at 96000 Hz: the hum of
    // that rate still goes, so the new chain took the 50 Hz setting.
    auto plugin = LoadTarvex();
    ASSERT_NE (plugin, nullptr);
    tuneTo50Hz (*plugin);

    auto audio = HumSignal (96000.0, 2, 1.5);
    const auto input = audio;
    RenderThrough (*plugin, audio, 96000.0, 512, true);
    EXPECT_GE (HumDropDb (input, audio, 96000.0), 60.0);
    EXPECT_EQ (CountLinesWith (newLogLines(), "re-creating effect: numIn 2 numSc 0 numOut 2, sampRate 96000.000000"), 1);
}

TEST_F (PluginLifeCycle, PlaysAt192000AndRefuses192001WhileThePreviousChainPlaysOn)
{
    auto plugin = LoadTarvex();
    ASSERT_NE (plugin, nullptr);
    tuneTo50Hz (*plugin);

    auto audio = HumSignal (192000.0, 2, 1.0);
    const auto input = audio;
    RenderThrough (*plugin, audio, 192000.0, 1024, true);
    EXPECT_EQ (CountLinesWith (newLogLines(), "re-creating effect: numIn 2 numSc 0 numOut 2, sampRate 192000.000000"), 1);
    EXPECT_GE (HumDropDb (input, audio, 192000.0), 60.0);

    // Refused: the chain made for 192000 Hz stays and still removes the hum
    // of material at that rate.
    audio = input;
    RenderThrough (*plugin, audio, 192001.0, 1024, true);
    const auto lines = newLogLines();
    EXPECT_EQ (CountLinesWith (lines, "prepareToPlay: samplesPerBlock 1024, sampRate 192001.000000"), 1);
    EXPECT_EQ (CountLinesWith (lines, "context not supported after InitContext!"), 1);
    EXPECT_EQ (CountLinesWith (lines, "re-creating effect"), 0);
    EXPECT_GE (HumDropDb (input, audio, 192000.0), 60.0);
}

TEST_F (PluginLifeCycle, ARefusedRateAfterALayoutChangeLeavesFewerChannelsUntouched)
{
    // The stereo chain of before stays, but the host's blocks now hold one
    // channel: they pass as they are instead of the chain reading a second.
    auto plugin = LoadTarvex();
    ASSERT_NE (plugin, nullptr);
    tuneTo50Hz (*plugin);
    ASSERT_TRUE (SetChannels (*plugin, 1));
    const auto input = TestNoise (1, 9600, 11);
    auto output = input;
    RenderThrough (*plugin, output, 192001.0, 512, false);
    EXPECT_EQ (CountLinesWith (newLogLines(), "context not supported after InitContext!"), 1);
    EXPECT_EQ (std::memcmp (output.getReadPointer (0), input.getReadPointer (0), sizeof (float) * 9600), 0);

    // A supported rate builds the mono chain, which plays.
    auto hum = HumSignal (48000.0, 1, 1.0);
    const auto humIn = hum;
    RenderThrough (*plugin, hum, 48000.0, 512, true);
    EXPECT_GE (HumDropDb (humIn, hum, 48000.0), 60.0);
}

TEST_F (PluginLifeCycle, BadPlayParametersChangeNothing)
{
    auto plugin = LoadTarvex();
    ASSERT_NE (plugin, nullptr);
    tuneTo50Hz (*plugin);
    plugin->prepareToPlay (48000.0, 512);
    plugin->releaseResources();
    const auto before = chunkOf (*plugin);
    newLogLines();

    struct Case
    {
        double rate;
        int block;
        const char* line;
    };
    const Case cases[] = {
        { 0.0, 512, "bad play parameters: samplesPerBlock 512, sampRate 0.000000" },
        { 48000.0, 0, "bad play parameters: samplesPerBlock 0, sampRate 48000.000000" },
        { -44100.0, 512, "bad play parameters: samplesPerBlock 512, sampRate -44100.000000" },
        { std::numeric_limits<double>::quiet_NaN(), 512, "bad play parameters: samplesPerBlock 512, sampRate " },
        { std::numeric_limits<double>::infinity(), 512, "bad play parameters: samplesPerBlock 512, sampRate " },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        plugin->prepareToPlay (c.rate, c.block);
        plugin->releaseResources();
        const auto lines = newLogLines();
        ASSERT_EQ (CountLinesWith (lines, "prepareToPlay:"), 1) << "the host did not hand these on";
        EXPECT_EQ (CountLinesWith (lines, c.line), 1) << lines.joinIntoString ("\n");
        EXPECT_EQ (CountLinesWith (lines, "re-creating effect"), 0);
        EXPECT_EQ (chunkOf (*plugin), before);
    }

    // The chain of before still plays.
    auto audio = HumSignal (48000.0, 2, 1.5);
    const auto input = audio;
    RenderThrough (*plugin, audio, 48000.0, 512, true);
    EXPECT_GE (HumDropDb (input, audio, 48000.0), 60.0);
}

TEST_F (PluginLifeCycle, ReleaseResourcesResetsTheEngine)
{
    auto plugin = LoadTarvex();
    ASSERT_NE (plugin, nullptr);
    tuneTo50Hz (*plugin);

    // Hum stops mid-block; what follows is silence. Without a reset in
    // between, the notch filters ring on into the silence.
    auto playThenSilence = [&] (bool releaseInBetween) {
        auto hum = HumSignal (48000.0, 2, 0.5);
        juce::AudioBuffer<float> silence (2, 4800);
        silence.clear();
        juce::MidiBuffer midi;
        plugin->prepareToPlay (48000.0, 480);
        for (int pos = 0; pos + 480 <= hum.getNumSamples(); pos += 480)
        {
            juce::AudioBuffer<float> block (hum.getArrayOfWritePointers(), 2, pos, 480);
            plugin->processBlock (block, midi);
        }
        if (releaseInBetween)
        {
            plugin->releaseResources();
            plugin->prepareToPlay (48000.0, 480);
        }
        for (int pos = 0; pos < silence.getNumSamples(); pos += 480)
        {
            juce::AudioBuffer<float> block (silence.getArrayOfWritePointers(), 2, pos, 480);
            plugin->processBlock (block, midi);
        }
        plugin->releaseResources();
        return silence.getMagnitude (0, silence.getNumSamples());
    };

    EXPECT_GT (playThenSilence (false), 1.0e-4f);
    newLogLines();
    EXPECT_EQ (playThenSilence (true), 0.0f);
    const auto lines = newLogLines();
    EXPECT_EQ (CountLinesWith (lines, "VmProcessor releaseResources"), 2);
    EXPECT_EQ (CountLinesWith (lines, "VmfxC Reset()"), 2);
}

TEST_F (PluginLifeCycle, InstancesOfAProcessShareOneLog)
{
    auto first = LoadTarvex();
    auto second = LoadTarvex();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (CountLinesWith (newLogLines(), "Log started"), 1);

    // The log stays open while any instance lives.
    first.reset();
    second->prepareToPlay (44100.0, 64);
    second->releaseResources();
    auto lines = newLogLines();
    EXPECT_EQ (CountLinesWith (lines, "~VmProcessor"), 1);
    EXPECT_EQ (CountLinesWith (lines, "prepareToPlay: samplesPerBlock 64, sampRate 44100.000000"), 1);

    // The last one closes it; the next instance opens it again.
    second.reset();
    EXPECT_EQ (CountLinesWith (newLogLines(), "~VmProcessor"), 1);
    auto third = LoadTarvex();
    ASSERT_NE (third, nullptr);
    lines = newLogLines();
    EXPECT_EQ (CountLinesWith (lines, "Log started at level 4"), 1);
    EXPECT_EQ (CountLinesWith (lines, "VmProcessor product: "), 1);
    third.reset();

    // The banner stands alone after an empty line, decorated with date,
    // time and tag.
    const auto all = ReadTarvexLog();
    for (int i = 0; i < all.size(); ++i)
        if (all[i].contains ("Log started"))
        {
            SCOPED_TRACE (all[i]);
            EXPECT_TRUE (i > 0 && all[i - 1].isEmpty());
            EXPECT_TRUE (all[i].matchesWildcard ("??-??-???? ??:??:??.??? VmLog ==============================*", false));
        }
}

TEST (PluginLog, OpensNoFileAtLevelZero)
{
    ASSERT_NE (TarvexDescription(), nullptr);
    useLogLevel (0);
    TarvexLogFile().deleteFile();
    {
        auto plugin = LoadTarvex();
        ASSERT_NE (plugin, nullptr);
        auto audio = HumSignal (44100.0, 2, 0.2);
        RenderThrough (*plugin, audio, 44100.0, 512, true);
    }
    EXPECT_FALSE (TarvexLogFile().exists());
}

TEST (PluginLog, WithoutAPreferencesFileLogsNothing)
{
    ASSERT_NE (TarvexDescription(), nullptr);
    TarvexPrefsFile().deleteFile();
    TarvexLogFile().deleteFile();
    {
        auto plugin = LoadTarvex();
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (44100.0, 512);
        plugin->releaseResources();
    }
    EXPECT_FALSE (TarvexLogFile().exists());
}
