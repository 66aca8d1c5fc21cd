// The layers of a VST3 instance's saved state as the framework's hosting and
// client wrapper write them: the host's project data holds the component's
// stream and the controller's stream; the component's stream is the
// plug-in's own chunk followed by the wrapper's private block. Pure data
// handling; any thread.
#pragma once

#include <juce_core/juce_core.h>

// The audio component's stream inside a host state from
// AudioPluginInstance::getStateInformation; empty when there is none.
juce::MemoryBlock ComponentStateOf (const juce::MemoryBlock& hostState);

// The host state with the component's stream replaced by componentState.
juce::MemoryBlock WithComponentState (const juce::MemoryBlock& hostState, const juce::MemoryBlock& componentState);

// The plug-in's own chunk: the component's stream without the wrapper's
// private block at its end (the whole stream when there is no such block).
juce::MemoryBlock PluginChunkOf (const juce::MemoryBlock& componentState);

// The component's stream with its chunk replaced by chunk and the wrapper's
// private block kept.
juce::MemoryBlock WithPluginChunk (const juce::MemoryBlock& componentState, const juce::MemoryBlock& chunk);
