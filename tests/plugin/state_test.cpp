// The plug-in's state as a host saves it with a project and restores it:
// the chunk inside the component's stream, the round trip through the host's
// project data into another instance, and chunks that must change nothing.
#include "PluginTestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
juce::MemoryBlock hostStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state;
}

juce::MemoryBlock chunkOf (juce::AudioPluginInstance& plugin)
{
    return PluginChunkOf (ComponentStateOf (hostStateOf (plugin)));
}

juce::Array<float> valuesOf (const juce::Array<juce::AudioProcessorParameter*>& params)
{
    juce::Array<float> values;
    for (auto* p : params)
        values.add (p->getValue());
    return values;
}

// Hands a chunk to the plug-in inside otherwise unchanged project data.
void loadChunk (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk)
{
    const auto state = hostStateOf (plugin);
    const auto component = WithPluginChunk (ComponentStateOf (state), chunk);
    const auto changed = WithComponentState (state, component);
    plugin.setStateInformation (changed.getData(), (int) changed.getSize());
}

void appendFloatLE (juce::MemoryBlock& block, float value)
{
    juce::uint32 bits;
    std::memcpy (&bits, &value, 4);
    bits = juce::ByteOrder::swapIfBigEndian (bits);
    block.append (&bits, 4);
}
}

TEST (PluginState, ChunkHoldsOneLittleEndianFloatPerHostParameter)
{
    auto plugin = LoadTarvex();
    ASSERT_NE (plugin, nullptr);

    const auto component = ComponentStateOf (hostStateOf (*plugin));
    ASSERT_GT (component.getSize(), 0u) << "no component stream in the host's project data";

    const auto params = HostParameters (*plugin);
    const auto chunk = PluginChunkOf (component);
    ASSERT_EQ (chunk.getSize(), (size_t) params.size() * 4);
    for (int i = 0; i < params.size(); ++i)
    {
        const auto bits = juce::ByteOrder::littleEndianInt (static_cast<const char*> (chunk.getData()) + 4 * i);
        float value;
        std::memcpy (&value, &bits, 4);
        EXPECT_EQ (value, params[i]->getValue()) << "parameter " << i;
    }
}

TEST (PluginState, RoundTripThroughTheHostsProjectData)
{
    auto saved = LoadTarvex();
    auto restored = LoadTarvex();
    ASSERT_NE (saved, nullptr);
    ASSERT_NE (restored, nullptr);

    auto* bypass = saved->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);
    ASSERT_TRUE (WaitUntil ([&] { return HostParameters (*saved)[0]->getValue() == 0.0f; }));

    const auto state = hostStateOf (*saved);
    restored->setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (restored->getBypassParameter()->getValue(), 1.0f);
    EXPECT_EQ (valuesOf (HostParameters (*restored)), valuesOf (HostParameters (*saved)));
    EXPECT_EQ (chunkOf (*restored), chunkOf (*saved));
    EXPECT_EQ (hostStateOf (*restored), state);
}

TEST (PluginState, AFreshInstanceSavesFactoryPresetZero)
{
    auto plugin = LoadTarvex();
    ASSERT_NE (plugin, nullptr);
    const auto params = HostParameters (*plugin);
    const auto chunk = chunkOf (*plugin);
    ASSERT_EQ (chunk.getSize(), 60u);
    for (int i = 0; i < params.size(); ++i)
    {
        const auto bits = juce::ByteOrder::littleEndianInt (static_cast<const char*> (chunk.getData()) + 4 * i);
        float value;
        std::memcpy (&value, &bits, 4);
        EXPECT_EQ (value, params[i]->getDefaultValue()) << params[i]->getName (128);
    }
    // "60 Hz Hum": the module and the hum filter on at 60 Hz, buzz off.
    EXPECT_EQ (params[0]->getCurrentValueAsText(), "On");
    EXPECT_EQ (params[3]->getCurrentValueAsText(), "60.000");
    EXPECT_EQ (params[6]->getCurrentValueAsText(), "Off");
}

TEST (PluginState, ALongerChunkAppliesItsFirst60Bytes)
{
    auto source = LoadTarvex();
    auto target = LoadTarvex();
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);
    SetHostValue (*source, "Hum freq", "50");
    SetHostValue (*source, "Buzz enable", "On");
    SetHostValue (*source, "Tarvex gain", "-6");

    auto chunk = chunkOf (*source);
    appendFloatLE (chunk, 0.25f);
    loadChunk (*target, chunk);
    EXPECT_EQ (chunkOf (*target), chunkOf (*source));
}

TEST (PluginState, ShortOrNonFiniteChunksChangeNothing)
{
    auto plugin = LoadTarvex();
    ASSERT_NE (plugin, nullptr);

    const auto params = HostParameters (*plugin);
    const auto before = valuesOf (params);
    const auto chunkBefore = chunkOf (*plugin);

    // One byte short of a full chunk (three stray bytes while there are no
    // host parameters), then a full chunk of values that are not numbers.
    juce::MemoryBlock shortChunk (chunkBefore);
    if (shortChunk.getSize() >= 4)
        shortChunk.setSize (shortChunk.getSize() - 1);
    else
        shortChunk.append ("\x01\x02\x03", 3);

    juce::MemoryBlock nonFinite;
    for (int i = 0; i < params.size(); ++i)
        appendFloatLE (nonFinite, i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                             : std::numeric_limits<float>::infinity());

    for (const auto* chunk : { &shortChunk, &nonFinite })
    {
        loadChunk (*plugin, *chunk);
        EXPECT_EQ (valuesOf (params), before);
        EXPECT_EQ (chunkOf (*plugin), chunkBefore);
    }

    // Mixed: the finite values are taken, the others leave their parameter.
    juce::MemoryBlock mixed;
    for (int i = 0; i < params.size(); ++i)
        appendFloatLE (mixed, i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.0f);
    loadChunk (*plugin, mixed);
    const auto after = chunkOf (*plugin);
    for (int i = 0; i < params.size(); ++i)
    {
        const auto bits = juce::ByteOrder::littleEndianInt (static_cast<const char*> (after.getData()) + 4 * i);
        float value;
        std::memcpy (&value, &bits, 4);
        EXPECT_EQ (value, i % 2 == 0 ? before[i] : 0.0f) << params[i]->getName (128);
    }
}

// Project data saved by the Linux build, so that every build shows it loads
// projects saved by another:
//   tarvex_host "Tarvex 6.vst3" --seconds 0.1 --param "Tarvex mon=On" --param "Hum enable=Off"
//     --param "Hum freq=50" --param "Hum #harm=7" --param "Hum width=0.15" --param "Buzz enable=On"
//     --param "Buzz freq=55.5" --param "Buzz width=20" --param "BW Lo Enable=On" --param "BW Lo Freq=6000"
//     --param "BW Hi Enable=On" --param "BW Hi Freq=80" --param "Tarvex gain=-3.5"
//     --param "Tarvex mon gain=6" --save-state state.bin
// (base64 of state.bin).
const char* const kProjectSavedOnLinux =
    "VkMyIeAAAAA8P3htbCB2ZXJzaW9uPSIxLjAiIGVuY29kaW5nPSJVVEYtOCI/PiA8VlNUM1BsdWdpblN0YXRlPjxJQ29tcG9u"
    "ZW50PjkxLi4uLmYrLi4uLjlDLi4uLi5xcHBKOXJwcHA3U0NmcXpPLi4uZis3SThJNFNsZm5vTy4uLmYrblhYUzhDLi4uM09O"
    "Q1hTOVRVVTA1Qy4uLnpPLi4uLi4uLi4uLi4uLi4uLi4uLi4ublRVQ1VEVHhrbGNnUVdZREVGY2dBPC9JQ29tcG9uZW50Pjwv"
    "VlNUM1BsdWdpblN0YXRlPgA=";

TEST (PluginState, AProjectSavedByTheLinuxBuildLoadsWithItsValues)
{
    juce::MemoryOutputStream decoded;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, kProjectSavedOnLinux));
    const juce::MemoryBlock state = decoded.getMemoryBlock();

    auto plugin = LoadTarvex();
    ASSERT_NE (plugin, nullptr);
    plugin->setStateInformation (state.getData(), (int) state.getSize());

    const char* const expected[] = { "On", "On", "Off", "50.000", "7", "0.150", "On", "55.500", "20.0",
                                     "On", "6000", "On", "80", "-3.5", "6.0" };
    const auto params = HostParameters (*plugin);
    ASSERT_EQ (params.size(), 15);
    const auto savedChunk = PluginChunkOf (ComponentStateOf (state));
    ASSERT_EQ (savedChunk.getSize(), 60u);
    for (int i = 0; i < params.size(); ++i)
    {
        EXPECT_EQ (params[i]->getCurrentValueAsText(), expected[i]) << params[i]->getName (128);
        const auto bits = juce::ByteOrder::littleEndianInt (static_cast<const char*> (savedChunk.getData()) + 4 * i);
        float value;
        std::memcpy (&value, &bits, 4);
        EXPECT_EQ (params[i]->getValue(), value) << params[i]->getName (128);
    }
    EXPECT_EQ (chunkOf (*plugin), savedChunk);
}
