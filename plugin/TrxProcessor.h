// The product's processor: its buses "Input" and "Output" (stereo by default),
// the layouts it accepts, its state chunk and its editor. Created by
// createPluginFilter on the host's main thread; the audio path is VmProcessor's.
#pragma once

#include "plugin/VmProcessor.h"

class TrxProcessor : public VmProcessor
{
public:
    TrxProcessor();
    ~TrxProcessor() override;

    juce::StringArray getAlternateDisplayNames() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    // The state chunk: the normalised value of every host parameter as a
    // little-endian 32-bit float, in index order, with no header.
    void getStateInformation (juce::MemoryBlock& destination) override;

    // Applies a chunk of at least 4 bytes per host parameter; a shorter one
    // changes nothing, bytes beyond it are ignored, and a value that is not a
    // finite number leaves its parameter as it is.
    void setStateInformation (const void* data, int sizeInBytes) override;
};
