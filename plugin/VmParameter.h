// The host parameters. A VmParameter presents one engine parameter record to
// the host normalised to 0..1 and makes every write under the processor lock;
// VmBypassParameter presents the module enable inverted, as the plug-in's
// bypass. setValue comes from the host's main thread, from the audio thread
// (automation inside the processing call) or from the message thread. Values
// are read without a lock from what the last write published; texts, names
// and ranges are read under the processor's records lock, which only a
// re-creation of the chain holds against them.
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
    // posted to the engine). A NaN changes nothing. getValue then answers v
    // itself, clamped to 0..1 (whole-number records: their step's value).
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
    // True when a change of this parameter can change the engine's latency.
    bool affectsLatency() const;

protected:
    friend class VmBypassParameter;

    // The write of setValue. fromBypass: the bypass parameter made it, so the
    // host has yet to learn the new value of this parameter rather than that
    // of the bypass.
    void applyNormalised (float v, bool fromBypass);

    VmProcessor& processor;

private:
    // Publishes the record's value after a write; normalised is what the
    // writer asked for, clamped to 0..1.
    void publishRecordValue (float normalised);

    const int hostIndex;
    FxUIParam* const record;
    // The value every reader sees, published under the processor lock by each
    // write. It stays as it is while a re-creation rebuilds the records, so a
    // value read (or a state saved) then is the one from before or after it.
    std::atomic<float> normalisedValue { 0.0f };
    std::atomic<float> plainValue { 0.0f };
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
