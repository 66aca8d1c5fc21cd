// The host parameters. A VmParameter presents one engine parameter record to
// the host normalised to 0..1 and makes every write under the processor lock;
// VmBypassParameter presents the module enable inverted, as the plug-in's
// bypass. setValue comes from the host's main thread, from the audio thread
// (automation inside the processing call) or from the message thread; reads
// take no lock.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class FxUIParam;
class VmProcessor;

class VmParameter : public juce::AudioProcessorParameter
{
public:
    // Host parameter hostIndex over record (which lives in the processor's
    // engine container; null when the container has no such record).
    VmParameter (VmProcessor& processor, int hostIndex, FxUIParam* record);

    float getValue() const override;
    // Under the processor lock the record takes v (denormalised, clamped,
    // posted to the engine). A NaN changes nothing.
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    // The record's name, cut to maximumStringLength.
    juce::String getName (int maximumStringLength) const override;
    // The units text ("Hz", "dB"; empty for switches and counts).
    juce::String getLabel() const override;
    // Whole-number records: their number of values; others as many as a float
    // resolves.
    int getNumSteps() const override;
    bool isDiscrete() const override;
    // The plain value of normalisedValue as the record's value type writes it,
    // without units.
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    // The value type's reading of text (the first number in it when the type
    // has no parser; a '+' before it is a sign), normalised; 0 for no number.
    float getValueForText (const juce::String& text) const override;
    bool isAutomatable() const override;

    int getHostIndex() const { return hostIndex; }
    FxUIParam* getRecord() const { return record; }

    // The value in the record's units.
    float getPlainValue() const;
    // Sets the value in the record's units, under the processor lock; the
    // host is not told.
    void setPlainValue (float plainValue);

    // Keeps the current value to answer with while the engine's records are
    // being rebuilt or are gone.
    void holdCurrentValue();

protected:
    friend class VmBypassParameter;

    // The write of setValue. fromBypass: the bypass parameter made it, so the
    // host has yet to learn the new value of this parameter rather than that
    // of the bypass.
    void applyNormalised (float v, bool fromBypass);

    VmProcessor& processor;

private:
    float currentNormalised() const;

    const int hostIndex;
    FxUIParam* const record;
    // The value while the records cannot answer (see holdCurrentValue).
    std::atomic<float> held { 0.0f };
};

class VmBypassParameter : public VmParameter
{
public:
    // Over the same record as enable, the host parameter it drives.
    VmBypassParameter (VmProcessor& processor, VmParameter& enable);

    // 1 when the enable's normalised value is exactly 0, else 0.
    float getValue() const override;
    // The enable becomes 1 for exactly 0 and 0 for anything else.
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    // "Bypass", whatever the length asked.
    juce::String getName (int maximumStringLength) const override;
    // "On" for any value but 0, "Off" for 0.
    juce::String getText (float normalisedValue, int maximumStringLength) const override;

private:
    VmParameter& enable;
};
