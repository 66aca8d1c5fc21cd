// Loads a VST3 module the way a host application does, through the
// framework's VST3 hosting, and drives one instance: channel layout, rate and
// block size, parameters by name or index, programs and offline rendering.
// Every call runs on the message thread, the thread that created the
// juce::ScopedJuceInitialiser_GUI; no display is needed.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// The file the framework's VST3 hosting opens for a module given as its
// bundle folder or as the binary inside it (Contents/<arch>-win/<name>.vst3):
// on Windows the binary for this process's architecture, elsewhere the bundle.
// Anything else is returned as it is.
juce::File VST3ModuleFile (const juce::File& bundleOrBinary);

// The plug-in types a .vst3 bundle declares (given as the bundle folder or the
// binary inside it); false with a reason when the bundle cannot be read or
// declares none.
bool FindPluginTypes (const juce::File& bundle, juce::OwnedArray<juce::PluginDescription>& types,
                      juce::String& error);

// Creates an instance of the bundle's first plug-in type. The description is
// copied to *description when given. Null with a reason on failure.
std::unique_ptr<juce::AudioPluginInstance> LoadPlugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                       juce::String& error,
                                                       juce::PluginDescription* description = nullptr);

// A readable report: the description's fields, buses, programs, latency,
// tail and every parameter with its current text.
juce::String DescribePlugin (const juce::PluginDescription& description, juce::AudioPluginInstance& plugin);

// The plug-in's current layout with the same channel set on the main input
// and output: 1 mono, 2 stereo, more the canonical set of that size.
juce::AudioProcessor::BusesLayout InPlaceLayout (const juce::AudioProcessor& plugin, int numChannels);

// Applies InPlaceLayout (numChannels) to an instance that is not playing;
// false when the plug-in refuses it.
bool SetChannels (juce::AudioPluginInstance& plugin, int numChannels);

// The parameter whose name is nameOrIndex (case-insensitive), else the one at
// that index of the instance's list; null when there is none.
juce::AudioProcessorParameter* FindParameter (juce::AudioPluginInstance& plugin, const juce::String& nameOrIndex);

// Sets a parameter from a value text as the plug-in reads it ("50", "50 Hz",
// "On"); normalised is true for a 0..1 value set as it stands. False with a
// reason when the parameter is missing or the value unusable.
bool SetParameter (juce::AudioPluginInstance& plugin, const juce::String& nameOrIndex, const juce::String& value,
                   bool normalised, juce::String& error);

// Chooses a program by index or by name; false with a reason when the
// plug-in has no such program.
bool SelectProgram (juce::AudioPluginInstance& plugin, const juce::String& indexOrName, juce::String& error);

// Renders audio through the instance in place, in blocks of at most
// blockSize samples, between prepareToPlay and releaseResources. With
// compensateLatency the plug-in's reported latency is removed, so output
// sample n lines up with input sample n. The buffer holds the instance's
// input channels; extra output channels are not kept.
void RenderThrough (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, double sampleRate,
                    int blockSize, bool compensateLatency);

// RenderThrough with blocks of the given sizes in turn (each clamped to
// 1..maxBlockSize; empty means maxBlockSize throughout), as a host whose
// block length varies calls it; maxBlockSize is what prepareToPlay is told.
void RenderThroughBlocks (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, double sampleRate,
                          int maxBlockSize, const std::vector<int>& blockSizes, bool compensateLatency);
