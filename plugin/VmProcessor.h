// The product-neutral audio processor the plug-in framework hosts: the bus
// layouts it accepts, its fixed answers to the host (one program, no MIDI,
// no tail), the start-up log lines and the per-block entry. The host's main
// thread constructs, prepares, releases and destroys it; processBlock runs on
// the host's audio thread and takes no lock.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class VmProcessor : public juce::AudioProcessor, public juce::ChangeBroadcaster
{
public:
    explicit VmProcessor (const BusesProperties& buses);
    ~VmProcessor() override;

    // One-time initialisation, run by createPluginFilter right after
    // construction. Reports its failures in the log and always returns.
    void InitProcessor();

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& name) override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    // Hook called last in InitProcessor.
    virtual void initDone() {}

    // "Tarvex 6 v6.03 VST3 64-bit x86": product, version, plug-in format,
    // word size and processor family; at most 127 characters.
    juce::String getProductString() const;

    // The build's date and time, "Dec 27 2025 15:45:00".
    static juce::String getBuildDateString();

    // "Release 64-bit" and the like.
    static juce::String getBuildConfigString();

protected:
    // The accepted layouts: the main output mono or stereo and the main input
    // the same. An accepted layout is logged under the caller's tag.
    static bool isMonoOrStereoInPlace (const BusesLayout& layout, const char* logTag);
};
