// The plug-in's state as a host saves it with a project and restores it:
// the chunk inside the component's stream, the round trip through the host's
// project data into another instance, and chunks that must change nothing.
#include "PluginTestSupport.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <public.sdk/source/common/memorystream.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{
juce::MemoryBlock hostStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state;
}

// Unwraps two layers: the host's project data holds the component's stream, and that stream holds
// the plug-in's chunk.
juce::MemoryBlock chunkOf (juce::AudioPluginInstance& plugin)
{
    return PluginChunkOf (ComponentStateOf (hostStateOf (plugin)));
}

// Takes a snapshot of the normalised values. The parameter pointers themselves keep following the
// plug-in, so a list of them could not serve as the "before" of a comparison.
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
    // The plug-in's own current state serves as the wrapping, so nothing but the chunk differs
    // from what the host would have saved. The layers are then put back in reverse order, chunk
    // into component and component into host state.
    const auto state = hostStateOf (plugin);
    const auto component = WithPluginChunk (ComponentStateOf (state), chunk);
    const auto changed = WithComponentState (state, component);
    plugin.setStateInformation (changed.getData(), (int) changed.getSize());
}

float floatAt (const juce::MemoryBlock& block, size_t offset)
{
    const auto bits = juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + offset);
    float value;
    std::memcpy (&value, &bits, 4);
    return value;
}

// "60 Hz Hum" normalised over each parameter's range: on/off and counts
// linear, frequencies and widths with a logarithmic taper, gains linear over
// -12 .. 12 dB.
const float freshNormalised[15] = {
    1.0f,                                        // Tarvex Enable 1
    0.0f,                                        // Tarvex mon 0
    1.0f,                                        // Hum enable 1
    40.0f / 180.0f,                              // Hum freq 60 in 20 .. 200
    4.0f / 9.0f,                                 // Hum #harm 5 in 1 .. 10
    0.5f,                                        // Hum width 0.1 in 0.05 .. 0.2 (log)
    0.0f,                                        // Buzz enable 0
    40.0f / 180.0f,                              // Buzz freq 60 in 20 .. 200
    (float) (std::log (4.0) / std::log (10.0)),  // Buzz width 40 in 10 .. 100 (log)
    0.0f,                                        // BW Lo Enable 0
    (float) (std::log (400.0) / std::log (1000.0)), // BW Lo Freq 8000 in 20 .. 20000 (log)
    0.0f,                                        // BW Hi Enable 0
    (float) (std::log (2.0) / std::log (1000.0)), // BW Hi Freq 40 in 20 .. 20000 (log)
    0.5f,                                        // Tarvex gain 0 dB
    0.5f,                                        // Tarvex mon gain 0 dB
};

void appendFloatLE (juce::MemoryBlock& block, float value)
{
    juce::uint32 bits;
    std::memcpy (&bits, &value, 4);
    // Swaps the bytes on big-endian machines only, so the chunk has the same layout everywhere.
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
    // 15 parameters make 60 bytes. The exact size also keeps the reads in the loop inside the
    // chunk.
    ASSERT_EQ (chunk.getSize(), (size_t) params.size() * 4);
    for (int i = 0; i < params.size(); ++i)
    {
        const auto bits = juce::ByteOrder::littleEndianInt (static_cast<const char*> (chunk.getData()) + 4 * i);
        float value;
        std::memcpy (&value, &bits, 4);
        // The chunk stores the normalised value, not the one displayed: the entry for "Hum freq"
        // is its place in the range from 0 to 1, not 60.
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
    // Moves the saved instance away from its defaults. Two untouched instances would be equal even
    // if restoring did nothing.
    bypass->setValueNotifyingHost (1.0f);
    // The host's copy of the enable follows the bypass with a delay. Without this wait, the values
    // compared further down could still contain the old 1.
    ASSERT_TRUE (WaitUntil ([&] { return HostParameters (*saved)[0]->getValue() == 0.0f; }));

    const auto state = hostStateOf (*saved);
    restored->setStateInformation (state.getData(), (int) state.getSize());

    // HostParameters() does not include the bypass, so it needs a check of its own.
    EXPECT_EQ (restored->getBypassParameter()->getValue(), 1.0f);
    EXPECT_EQ (valuesOf (HostParameters (*restored)), valuesOf (HostParameters (*saved)));
    EXPECT_EQ (chunkOf (*restored), chunkOf (*saved));
    // Saving again must give the same bytes for the whole project data, not just for the chunk
    // inside it.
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
    // Index 3 is "Hum freq" and index 6 is "Buzz enable", in the order of the host's list.
    EXPECT_EQ (params[3]->getCurrentValueAsText(), "60.000");
    EXPECT_EQ (params[6]->getCurrentValueAsText(), "Off");
}

TEST (PluginState, AFreshChunkAndTheDefaultsAreTheNormalisedValuesOf60HzHum)
{
    auto plugin = LoadTarvex();
    ASSERT_NE (plugin, nullptr);
    const auto params = HostParameters (*plugin);
    ASSERT_EQ (params.size(), 15);
    const auto chunk = chunkOf (*plugin);
    ASSERT_EQ (chunk.getSize(), 60u);
    for (int i = 0; i < 15; ++i)
    {
        SCOPED_TRACE (params[i]->getName (128));
        EXPECT_NEAR (floatAt (chunk, 4 * (size_t) i), freshNormalised[i], 1e-6f);
        EXPECT_NEAR (params[i]->getDefaultValue(), freshNormalised[i], 1e-6f);
    }
}

// What the module itself hands a host that asks its audio component for its
// state: the 60-byte chunk, then the wrapper's private block, which is empty
// because the plug-in has its own bypass parameter: a zero, a zero size and
// the block's tag, 91 bytes in all.
TEST (PluginState, TheComponentStreamIsTheChunkAndAnEmptyPrivateBlock)
{
    auto plugin = LoadTarvex();
    ASSERT_NE (plugin, nullptr);
    struct ComponentOf : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin->getExtensions (visitor);
    auto* component = visitor.component;
    ASSERT_NE (component, nullptr);

    Steinberg::MemoryStream stream;
    ASSERT_EQ (component->getState (&stream), Steinberg::kResultOk);
    ASSERT_EQ (stream.getSize(), 91);
    const juce::MemoryBlock bytes (stream.getData(), (size_t) stream.getSize());

    for (int i = 0; i < 15; ++i)
        EXPECT_NEAR (floatAt (bytes, 4 * (size_t) i), freshNormalised[i], 1e-6f) << "value " << i;
    for (size_t i = 60; i < 76; ++i)
        EXPECT_EQ (static_cast<const char*> (bytes.getData())[i], 0) << "byte " << i;
    EXPECT_EQ (juce::String (static_cast<const char*> (bytes.getData()) + 76, 15), "JUCEPrivateData");
    EXPECT_EQ (ComponentStateOf (hostStateOf (*plugin)), bytes);
}

TEST (PluginState, ALongerChunkAppliesItsFirst60Bytes)
{
    auto source = LoadTarvex();
    auto target = LoadTarvex();
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);
    // Three settings are moved off their defaults, so the target, a fresh instance, has to take
    // over the chunk to match.
    SetHostValue (*source, "Hum freq", "50");
    SetHostValue (*source, "Buzz enable", "On");
    SetHostValue (*source, "Tarvex gain", "-6");

    auto chunk = chunkOf (*source);
    // One more float makes 64 bytes. The target must ignore the surplus, and its own chunk must
    // come out at the usual length.
    appendFloatLE (chunk, 0.25f);
    loadChunk (*target, chunk);
    EXPECT_EQ (chunkOf (*target), chunkOf (*source));
}

TEST (PluginState, ShortOrNonFiniteChunksChangeNothing)
{
    auto plugin = LoadTarvex();
    ASSERT_NE (plugin, nullptr);

    const auto params = HostParameters (*plugin);
    // One snapshot from the host's side and one from the module's, since either could change
    // without the other.
    const auto before = valuesOf (params);
    const auto chunkBefore = chunkOf (*plugin);

    // One byte short of a full chunk (three stray bytes while there are no
    // host parameters), then a full chunk of values that are not numbers.
    juce::MemoryBlock shortChunk (chunkBefore);
    if (shortChunk.getSize() >= 4)
        shortChunk.setSize (shortChunk.getSize() - 1);
    else
        shortChunk.append ("\x01\x02\x03", 3);

    // This chunk has the full length, so its size gives no reason to refuse it; the values alone
    // must do that. NaN and infinity alternate to cover both kinds.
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
    // Even positions get NaN and odd ones 0, so refused and accepted values sit next to each
    // other.
    for (int i = 0; i < params.size(); ++i)
        appendFloatLE (mixed, i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.0f);
    loadChunk (*plugin, mixed);
    const auto after = chunkOf (*plugin);
    // The two chunks before this one changed nothing, so `before` still holds for the refused
    // positions. "Hum enable" at index 2 keeps its value, while "Hum freq" at index 3 goes to 0,
    // the bottom of its range.
    for (int i = 0; i < params.size(); ++i)
    {
        const auto bits = juce::ByteOrder::littleEndianInt (static_cast<const char*> (after.getData()) + 4 * i);
        float value;
        std::memcpy (&value, &bits, 4);
        EXPECT_EQ (value, i % 2 == 0 ? before[i] : 0.0f) << params[i]->getName (128);
    }
}

// Any state, once loaded, saves as the same bytes however often it goes round:
// each continuous parameter keeps exactly the value the state gave it, and a
// whole-number one its step's value.
TEST (PluginState, ALoadedStateSavesAndLoadsAgainAsTheSameBytes)
{
    auto plugin = LoadTarvex();
    ASSERT_NE (plugin, nullptr);
    const auto params = HostParameters (*plugin);
    const int n = params.size();
    ASSERT_EQ (n, 15);

    juce::Random random (23);
    std::vector<std::vector<float>> states;
    const auto initial = valuesOf (params);
    states.emplace_back (initial.begin(), initial.end());
    states.push_back (std::vector<float> ((size_t) n, 0.0f));
    states.push_back (std::vector<float> ((size_t) n, 1.0f));
    for (int seed = 0; seed < 6; ++seed)
    {
        std::vector<float> values;
        for (int i = 0; i < n; ++i)
            values.push_back (random.nextFloat());
        states.push_back (values);
    }
    // Fractions that no float holds exactly, the smallest normal and
    // subnormal values, and values outside 0..1 that the load clamps.
    std::vector<float> awkward;
    const float awkwardValues[] = { 1.0f / 3.0f, 0.1f, 2.0f / 7.0f, 0.999999f, 1.0e-7f, 1.17549435e-38f,
                                    1.0e-40f,    -0.0f, -0.25f,     1.5f,       0.5f + 1.0e-7f };
    for (int i = 0; i < n; ++i)
        awkward.push_back (awkwardValues[i % std::size (awkwardValues)]);
    states.push_back (awkward);

    for (size_t s = 0; s < states.size(); ++s)
    {
        SCOPED_TRACE ("state " + std::to_string (s));
        juce::MemoryBlock chunk;
        for (float value : states[s])
            appendFloatLE (chunk, value);

        loadChunk (*plugin, chunk);
        const auto first = chunkOf (*plugin);
        const auto firstHostState = hostStateOf (*plugin);
        loadChunk (*plugin, first);
        EXPECT_EQ (chunkOf (*plugin), first);
        EXPECT_EQ (hostStateOf (*plugin), firstHostState);

        ASSERT_EQ (first.getSize(), 60u);
        for (int i = 0; i < n; ++i)
        {
            const float given = states[s][(size_t) i];
            if (params[i]->isDiscrete() || ! (given > 0.0f && given < 1.0f))
                continue;
            const auto bits = juce::ByteOrder::littleEndianInt (static_cast<const char*> (first.getData()) + 4 * i);
            float value;
            std::memcpy (&value, &bits, 4);
            EXPECT_EQ (value, given) << params[i]->getName (128);
        }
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
