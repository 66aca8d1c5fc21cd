// The product's processor: its buses "Input" and "Output" (stereo by default),
// the layouts it accepts, its 15 host parameters over engine records 3 to 17,
// its state chunk, its preferences and its editor. Created by
// createPluginFilter on the host's main thread; the audio path is VmProcessor's.
#pragma once

#include "plugin/VmProcessor.h"

class TrxProcessor : public VmProcessor
{
public:
    TrxProcessor();
    // With another configuration (engine and shared objects); takes
    // ownership of it.
    explicit TrxProcessor (VmProcessorConfig* config);
    ~TrxProcessor() override;

    juce::StringArray getAlternateDisplayNames() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    // The state chunk: the normalised value of every host parameter as a
    // little-endian 32-bit float, in index order, with no header.
    void getStateInformation (juce::MemoryBlock& destination) override;

    // Applies a chunk of at least 4 bytes per host parameter; a shorter one
    // changes nothing, bytes beyond it are ignored, and a value that is not a
    // finite number leaves its parameter as it is. The host is not told.
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;
    // The 15 host parameters: host index h over engine record h + 3.
    void createParameters() override;
    // The product writes no context lines.
    void logContext (const VmfxContext* context) override;
    FxUIParam* getParamDesc (int index) const override;

    // The product's own preferences: the transparent response plot of the
    // display and the spectrum taken before the hum module; each default true.
    bool getPrefHumTransPlot() const;
    void setPrefHumTransPlot (bool transparent);
    bool getPrefHumSpectPre() const;
    void setPrefHumSpectPre (bool beforeHum);

    // The Preferences dialog with the product's row for the transparent
    // response plot; true when the user pressed OK.
    bool showPrefsDialog (bool showLoggingRow) override;
};
