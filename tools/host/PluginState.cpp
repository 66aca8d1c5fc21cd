/*
 * Takes a saved plug-in state apart and rebuilds it at two levels. The outer level is XML in
 * binary form holding the component's stream as base64 text; the inner one splits that stream into
 * chunk and private block, with chunkSizeOf finding the boundary for both reading and replacing.
 * Each function returns a new block and leaves its inputs unchanged.
 */
#include "tools/host/PluginState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

namespace
{
const char* const componentTag = "IComponent";

// The wrapper's private block ends with its size (64-bit, little-endian)
// and this identifier, and starts after a 64-bit zero that follows the chunk.
const char* const privateDataMagic = "JUCEPrivateData";

// The size of the plug-in's chunk at the start of a component stream.
size_t chunkSizeOf (const juce::MemoryBlock& componentState)
{
    const size_t size = componentState.getSize();
    const size_t magicSize = std::strlen (privateDataMagic);
    const auto* bytes = static_cast<const char*> (componentState.getData());

    if (size < magicSize + 16 || std::memcmp (bytes + size - magicSize, privateDataMagic, magicSize) != 0)
        return size;

    const auto privateSize = (juce::uint64) juce::ByteOrder::littleEndianInt64 (bytes + size - magicSize - 8);
    const size_t trailer = magicSize + 16;
    // Compared before subtracting, as the unsigned result would wrap if the stored size were
    // larger than the stream.
    if (privateSize > size - trailer)
        return size;
    // The trailer is 8 zero bytes, 8 size bytes and 15 identifier bytes, 31 in all. A 151-byte
    // stream with a private size of 20 has a 100-byte chunk.
    return size - trailer - (size_t) privateSize;
}
}

juce::MemoryBlock ComponentStateOf (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock result;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* child = xml->getChildByName (componentTag))
            if (! result.fromBase64Encoding (child->getAllSubText()))
                result.reset();
    return result;
}

juce::MemoryBlock WithComponentState (const juce::MemoryBlock& hostState, const juce::MemoryBlock& componentState)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> ("VST3PluginState");

    auto* child = xml->getChildByName (componentTag);
    if (child == nullptr)
        child = xml->createNewChildElement (componentTag);
    // Without this, the new text would be added after the old. Other children of the root are
    // kept.
    child->deleteAllTextElements();
    child->addTextElement (componentState.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

juce::MemoryBlock PluginChunkOf (const juce::MemoryBlock& componentState)
{
    return juce::MemoryBlock (componentState.getData(), chunkSizeOf (componentState));
}

juce::MemoryBlock WithPluginChunk (const juce::MemoryBlock& componentState, const juce::MemoryBlock& chunk)
{
    const size_t oldChunk = chunkSizeOf (componentState);
    juce::MemoryBlock result (chunk);
    // The stored size counts only the private block, so the copied tail stays valid for a chunk of
    // another length.
    result.append (static_cast<const char*> (componentState.getData()) + oldChunk, componentState.getSize() - oldChunk);
    return result;
}
