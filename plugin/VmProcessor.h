// The product-neutral audio processor the plug-in framework hosts. It owns
// the engine container, turns the host's bus layout and sample rate into an
// engine context, re-creates the restoration chain when that context changes,
// streams audio blocks through the container, keeps the latency reported to
// the host in step with the engine, presents engine records as host
// parameters, and holds the per-instance preferences file and the shared
// process-wide objects. The host's main thread constructs, prepares, releases
// and destroys it; processBlock runs on the host's audio thread and takes no
// lock; the editor's calls and the timers come on the message thread.
#pragma once

#include "dsp/platform/VmLock.h"
#include "plugin/ParamEditIFace.h"
#include "plugin/VmProcessorConfig.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

class FxUIParam;
class VmBypassParameter;
class VmParameter;
class VmPrefsFile;
class VmfxC;
class VmfxContext;

class VmProcessor : public juce::AudioProcessor, public juce::ChangeBroadcaster
{
public:
    // Takes ownership of config. Nothing else happens until InitProcessor.
    VmProcessor (VmProcessorConfig* config, const BusesProperties& buses);
    ~VmProcessor() override;

    // One-time initialisation, run by createPluginFilter right after
    // construction: preferences, shared log and preset-change manager,
    // engine with the default context, host parameters, latency and the
    // values of factory preset 0. Reports its failures in the log and always
    // returns.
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
    // Creates the host parameters: here one per engine record.
    virtual void createParameters();
    // Hook called once the chain and its records exist, at initialisation and
    // after every re-creation.
    virtual void effectCreated() {}
    // Fills the context's channel counts from a bus layout (not the rate).
    virtual void initContextFromLayout (const BusesLayout& layout, VmfxContext* context);

    // The parameter operations of the editor and the preset code (message
    // thread). index is a host parameter index, 0 .. getNumParams() - 1;
    // others are ignored. Plain values are in the record's units.
    virtual int getNumParams() const;
    virtual float getParamValue (int index) const;
    // Sets the value, telling neither the host nor the preset manager.
    virtual void setParamValueQuiet (int index, float value);
    // Sets the value, tells the host and the preset manager.
    virtual void setParamValue (int index, float value);
    virtual void setParamNormalized (int index, float value);
    virtual float getParamNormalized (int index) const;
    // Sets the normalised value, telling neither the host nor the manager.
    virtual void setParamNormalizedQuiet (int index, float value);
    // Re-reads the latency after a record that affects it changed.
    virtual void paramValueChanged (VmParameter* param);
    // Reports the parameter's value to the preset manager, as a single edit
    // unless an edit is already open.
    virtual void notifyParamEdit (VmParameter* param);
    virtual juce::String getParamName (int index) const;
    virtual juce::String getParamText (int index) const;

    // "VmfxContext: ..." at the Info level.
    virtual void logContext (const VmfxContext* context);
    // The engine record behind host parameter index; null when there is none.
    virtual FxUIParam* getParamDesc (int index) const;
    // Hands the engine's latency to the host when it changed.
    virtual void UpdateLatency();
    // The interface scales the Preferences dialog offers, in percent.
    virtual juce::Array<int> getInterfaceScales() const;
    // Shows the Preferences dialog; true when the user pressed OK.
    virtual bool showPrefsDialog (bool showLoggingRow);

    // The editor's value text: the plain value of normalised, with units.
    juce::String formatParamValue (VmParameter* param, float normalised) const;

    // Edit gestures of a drag: the listed host parameters start and end
    // their change gestures together, and the preset manager's edit with them.
    void addGestureParam (int index);
    void beginParamGesture();
    void endParamGesture();

    // The preferences of this instance (its own copy of the shared file);
    // the framework writes changes 3000 ms after the last one.
    int getPrefInterfaceScale() const;
    void setPrefInterfaceScale (int percent);
    int getPrefKnobDragMode() const;
    void setPrefKnobDragMode (int mode);
    int getPrefMeterUpdateMsec() const;
    void setPrefMeterUpdateMsec (int milliseconds);
    int getPrefLogLevel() const;
    void setPrefLogLevel (int level);
    // Makes level the process's log level at once, opening the log when it
    // was off and none is open yet (one log per process).
    void applyLogLevel (int level);
    bool getPrefShowValuePopups() const;

    VmProcessorConfig* getConfig() const { return config.get(); }
    VmfxC* getEffect() const { return effect; }
    VmLock& getProcessorLock() { return processorLock; }
    // Held while a re-creation rebuilds the engine records (inside the
    // processor lock); the host parameters read texts, names and ranges of
    // their records under it. The audio thread never takes it.
    VmLock& getRecordsLock() const { return recordsLock; }
    VmPresetChangeMgr* getPresetChangeMgr() const { return presetChangeMgr; }
    juce::PropertiesFile* getPrefsFile() const;
    // Hz; 0 while the engine has no context.
    float getEngineSampleRate() const;
    // The framework parameter at index; null outside the list.
    juce::AudioProcessorParameter* getParam (int index) const;

    // Set by the preset manager while it exists, null otherwise.
    void setParamEditIFace (ParamEditIFace* iface) { editIFace = iface; }
    ParamEditIFace* getParamEditIFace() const { return editIFace; }

    // For the host parameters. true while the records point into a chain;
    // call holding the processor lock.
    bool hasEngineRecords() const;
    // The host parameter the bypass parameter drives; -1 for none.
    int getBypassIndex() const;
    // The enable changed: fromBypass when the bypass parameter changed it (the
    // host has yet to hear of the enable), else the host has yet to hear of
    // the bypass. Any thread; the message thread tells the host.
    void noteEnableChanged (bool fromBypass);
    // True on the thread that is telling the host of the enable / bypass
    // pair, while it tells: a write to the pair from there is the told value
    // coming back and is dropped.
    bool isTellingBypassMirror() const;

    // "Tarvex 6 v6.03 VST3 64-bit x86": product, version, plug-in format,
    // word size and processor family; at most 127 characters.
    juce::String getProductString() const;
    // The build's date and time, "Dec 27 2025 15:45:00".
    static juce::String getBuildDateString();
    // "Release 64-bit" and the like.
    static juce::String getBuildConfigString();

protected:
    // Writes factory preset 0's values as the host parameters' defaults.
    void setParamDefaultsFromPreset();
    VmParameter* getVmParam (int index) const;
    // The accepted layouts: the main output mono or stereo and the main input
    // the same. An accepted layout is logged under the caller's tag.
    static bool isMonoOrStereoInPlace (const BusesLayout& layout, const char* logTag);

    // The number of host parameters created.
    int hostParamCount = 0;

private:
    // Deletes and re-creates the chain for context, keeping the host values;
    // false when the new chain could not be created.
    bool recreateEffect (VmfxContext* context);
    // Notes how many channels the chain was created for.
    void chainCreated();
    // Tells the host of the side of the enable / bypass pair it has not seen.
    void flushBypassMirror();

    struct BypassMirrorTimer : public juce::Timer
    {
        explicit BypassMirrorTimer (VmProcessor& p) : owner (p) {}
        void timerCallback() override { owner.flushBypassMirror(); }
        VmProcessor& owner;
    };

    std::unique_ptr<VmProcessorConfig> config;
    VmfxC* effect = nullptr;
    VmLock processorLock;
    mutable VmLock recordsLock;
    std::unique_ptr<juce::InterProcessLock> prefsLock;
    std::unique_ptr<VmPrefsFile> prefs;
    std::unique_ptr<VmBypassParameter> bypassParameter;
    LogHolder* logHolder = nullptr;
    VmPresetChangeMgr* presetChangeMgr = nullptr;
    ParamEditIFace* editIFace = nullptr;
    juce::Array<int> gestureList;

    // Channels the chain addresses; blocks with fewer pass through.
    std::atomic<int> chainChannels { 0 };
    std::atomic<bool> enableNotifyPending { false };
    std::atomic<bool> bypassNotifyPending { false };
    std::atomic<juce::Thread::ThreadID> mirrorTellingThread { nullptr };
    BypassMirrorTimer bypassMirrorTimer { *this };
};
