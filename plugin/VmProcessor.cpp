/*
 * Wraps one engine object, made by config, as a JUCE audio processor. InitProcessor has to run
 * after construction: it sets up folders, preferences and log first, then the engine, and last the
 * host parameters and bypass parameter that sit on top of it. prepareToPlay rebuilds the engine's
 * chain when the host's layout or rate calls for it, and processBlock feeds it audio in place.
 * Parameter writes go through the VmParameter objects, then to the latency check, and in the
 * non-quiet setters also to the host's listeners and the edit interface. recreateEffect holds
 * processorLock and recordsLock while it swaps the chain.
 */
#include "plugin/VmProcessor.h"

#include "dsp/FxUIParam.h"
#include "dsp/VmLog.h"
#include "dsp/VmfxC.h"
#include "dsp/platform/VmPlatform.h"
#include "editor/VmPrefsDialog.h"
#include "plugin/VmParameter.h"
#include "plugin/VmPluginPlatform.h"
#include "plugin/VmPrefsFile.h"
#include "plugin/core/PlugDesc.h"
#include "plugin/core/ProductPaths.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const logTag = "VmProcessor";

// How often the message thread looks for an enable / bypass change the host
// has not been told of, in milliseconds.
constexpr int bypassMirrorPeriodMs = 30;

// Wrapper types without a case of their own, such as AUv3 or LV2, read as "unknown".
const char* pluginFormatName (juce::AudioProcessor::WrapperType type)
{
    switch (type)
    {
        case juce::AudioProcessor::wrapperType_VST:        return "VST";
        case juce::AudioProcessor::wrapperType_VST3:       return "VST3";
        case juce::AudioProcessor::wrapperType_AudioUnit:  return "AU";
        case juce::AudioProcessor::wrapperType_AAX:        return "AAX";
        case juce::AudioProcessor::wrapperType_Standalone: return "Standalone";
        default:                                           return "unknown";
    }
}

// The framework describes a disabled set as an empty discrete one.
juce::String channelSetText (const juce::AudioChannelSet& set)
{
    return set.isDisabled() ? juce::String ("Disabled") : set.getDescription();
}

// After a failed CreateEffect the engine may or may not have taken the context. Comparing with
// GetContext settles who owns it: a context the engine still points to is left alone, since
// deleting it here would leave that pointer dangling.
void deleteUnkeptContext (VmfxC* effect, VmfxContext* context)
{
    if (effect->GetContext() != context)
        delete context;
}
}

// Makes no engine, parameters or preferences; those wait for InitProcessor. config takes over the
// pointer, and the destructor resets it near the end.
VmProcessor::VmProcessor (VmProcessorConfig* processorConfig, const BusesProperties& buses)
    : juce::AudioProcessor (buses), config (processorConfig)
{
}

// Tears down in reverse dependence: the timer and engine first, then preferences, lock and bypass
// parameter, then what was borrowed from config, and config itself after that.
VmProcessor::~VmProcessor()
{
    if (VmLogLevel >= VM_LOG_INFO)
        VmLogInfo (logTag, "~VmProcessor");

    // Stopped first, so that no tick can look at the bypass pair while the members below are going
    // away.
    bypassMirrorTimer.stopTimer();
    if (effect != nullptr)
    {
        // The chain is taken down by its own call before the object that holds it is deleted.
        effect->DeleteEffect();
        delete effect;
        effect = nullptr;
    }
    // The file first: it writes a pending change while the lock still exists.
    prefs.reset();
    prefsLock.reset();
    bypassParameter.reset();
    // The manager and the log are handed back only if they were acquired, which an instance that
    // never ran InitProcessor has not done. Both calls need config, so they come before its reset.
    if (presetChangeMgr != nullptr && config != nullptr)
        config->ReleasePresetChangeMgr();
    if (logHolder != nullptr && config != nullptr)
        config->ReleaseLog();
    config.reset();
    gestureList.clear();
}

// Each step uses what the ones before it made, so the order is fixed. If the engine or its chain
// cannot be made, it returns early: the instance then has no host parameters, no bypass parameter
// and no running mirror timer, and initDone is not called.
void VmProcessor::InitProcessor()
{
    // Must come before productFile, which asks the product path code for a path in the user's
    // folder.
    SetAppDataFolders (VmUserAppDataFolder().getFullPathName().toRawUTF8(),
                       VmCommonAppDataFolder().getFullPathName().toRawUTF8());

    const juce::File prefsPath = VmPrefsFile::productFile();
    // The folder must exist before the log is set up as well: the log file goes beside the
    // preferences, and opening it for appending creates a file but no folder.
    prefsPath.getParentDirectory().createDirectory();
    // The name comes from the file's path, so instances in other processes that use the same file
    // wait on the same lock. VmPrefsFile keeps the bare pointer, so the lock is made before it and
    // destroyed after it.
    prefsLock = std::make_unique<juce::InterProcessLock> (VmPrefsFile::lockNameFor (prefsPath));
    prefs = std::make_unique<VmPrefsFile> (prefsPath, prefsLock.get());

    // Needs the preferences, which hold the log level and decide where the log file goes. Messages
    // logged before this point depend on whether another instance has already set up the log.
    logHolder = config->AcquireLog (prefs.get());

    if (VmLogLevel >= VM_LOG_INFO)
    {
        juce::PluginHostType host;
        VmLogInfo (logTag, "product: %s, platform %s, host %s", getProductString().toRawUTF8(), VmPlatformName(),
                   host.getHostDescription());
        VmLogInfo (logTag, "build date: %s, config: %s", getBuildDateString().toRawUTF8(),
                   getBuildConfigString().toRawUTF8());
    }

    presetChangeMgr = config->AcquirePresetChangeMgr();

    effect = config->NewEffect();
    if (effect == nullptr)
    {
        if (VmLogLevel >= VM_LOG_CRITICAL)
            VmLogCritical (logTag, "error creating vmfx!");
        return;
    }

    // The new context belongs to this function until CreateEffect takes it.
    VmfxContext* context = effect->InitContext();
    if (context != nullptr)
        logContext (context);
    // The null test comes first, so CreateEffect is never given a null context.
    if (context == nullptr || ! effect->CreateEffect (context))
    {
        if (VmLogLevel >= VM_LOG_CRITICAL)
            VmLogCritical (logTag, "CreateEffect failed: numIn %d numOut %d, sampRate %f",
                           context != nullptr ? context->numIn : 0, context != nullptr ? context->numOut : 0,
                           context != nullptr ? (double) context->sampRate : 0.0);
        if (context != nullptr)
            deleteUnkeptContext (effect, context);
        // effect stays set here although it has no chain, so a non-null effect alone does not
        // prove that parameter records exist; hasEngineRecords also looks inside it.
        return;
    }
    chainCreated();

    // Needs the finished chain, whose parameter count and records it reads, and must precede the
    // bypass parameter, which refers to one of the objects made here.
    createParameters();

    const PlugDesc& desc = GetPlugDesc();
    if (desc.bypassIndex >= 0)
        if (auto* enable = getVmParam (desc.bypassIndex))
            bypassParameter = std::make_unique<VmBypassParameter> (*this, *enable);

    effectCreated();
    UpdateLatency();

    if (desc.numFactoryPresets > 0 && desc.numValues > 0)
    {
        // Preset values are plain values, not normalised ones, and are indexed like the host
        // parameters. An index past the last parameter is skipped, because getVmParam returns null
        // for it.
        const float* values = desc.factoryPresets[0].values;
        for (int h = 0; h < desc.numValues; ++h)
            if (auto* param = getVmParam (h))
                param->setPlainValue (values[h]);
        // The defaults follow the same preset, so a parameter reset to its default returns to the
        // value the instance started with.
        setParamDefaultsFromPreset();
    }

    // The host reads every value, the bypass included, once the instance is
    // handed over; nothing is waiting to be told.
    enableNotifyPending.store (false);
    bypassNotifyPending.store (false);
    if (bypassParameter != nullptr)
        bypassMirrorTimer.startTimer (bypassMirrorPeriodMs);

    initDone();
}

void VmProcessor::chainCreated()
{
    // Keeps the larger of the two counts because processBlock compares it with the block's
    // channels: a stereo chain gives 2, so a mono block is then not processed. Without a context
    // it is 0, which no block falls short of.
    const VmfxContext* context = effect->GetContext();
    chainChannels.store (context != nullptr ? std::max (context->numIn, context->numOut) : 0);
}

void VmProcessor::createParameters()
{
    if (effect == nullptr)
        return;
    // The engine's index i becomes the position in the framework's list, and the code relies on
    // the two being equal. addParameter takes ownership of each object. The bypass parameter is
    // not added here; it is kept apart and given out by getBypassParameter.
    hostParamCount = effect->NumParams();
    for (int i = 0; i < hostParamCount; ++i)
        addParameter (new VmParameter (*this, i, getParamDesc (i)));
}

// Writes into the engine's records, which do not outlive the chain, so recreateEffect calls it
// again for the new ones. It sets defaults and leaves the host parameters' published values alone.
void VmProcessor::setParamDefaultsFromPreset()
{
    const PlugDesc& desc = GetPlugDesc();
    if (desc.numFactoryPresets <= 0 || desc.numValues <= 0)
        return;
    const float* values = desc.factoryPresets[0].values;
    for (int h = 0; h < desc.numValues; ++h)
        if (auto* record = getParamDesc (h))
            record->SetDefault (values[h]);
}

juce::String VmProcessor::getProductString() const
{
    const PlugDesc& desc = GetPlugDesc();
    char text[128];
    // The version is held in hundredths, so 605 prints as "v6.05".
    VmFormatC (text, sizeof (text), "%s v%.02f %s %s %s", desc.name, desc.info->version / 100.0,
               pluginFormatName (juce::PluginHostType::getPluginLoadedAs()), VmWordSizeText(), VmArchitectureText());
    return text;
}

juce::String VmProcessor::getBuildDateString()
{
    // The compiler fills these in when it compiles this source file, so a build that recompiles
    // only other files keeps the earlier date and time.
    return juce::String (__DATE__) + " " + __TIME__;
}

juce::String VmProcessor::getBuildConfigString()
{
    return juce::String (VmBuildTypeText()) + " " + VmWordSizeText();
}

const juce::String VmProcessor::getName() const
{
    return GetPlugDesc().name;
}

// Fills a candidate context from the current layout and rate, then asks the engine whether it
// supports it and whether it differs from the one in use. A refusal before recreateEffect leaves
// the existing chain as it was.
void VmProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    if (VmLogLevel >= VM_LOG_DEBUG)
        VmLogDebug (logTag, "prepareToPlay: samplesPerBlock %d, sampRate %f", samplesPerBlock, sampleRate);

    if (effect == nullptr)
    {
        if (VmLogLevel >= VM_LOG_CRITICAL)
            VmLogCritical (logTag, "vmfx is NULL!");
        return;
    }

    // A rate that is not a positive number would make every time in the
    // engine meaningless, like a rate of 0.
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate) || samplesPerBlock <= 0)
    {
        if (VmLogLevel >= VM_LOG_CRITICAL)
            VmLogCritical (logTag, "bad play parameters: samplesPerBlock %d, sampRate %f", samplesPerBlock,
                           sampleRate);
        // NaN fails the "greater than 0" test and infinity fails isfinite, so both end here along
        // with 0 and negative rates.
        return;
    }

    VmfxContext* context = effect->InitContext();
    if (context == nullptr)
    {
        if (VmLogLevel >= VM_LOG_CRITICAL)
            VmLogCritical (logTag, "no memory for a context");
        return;
    }
    logContext (context);
    // Overwrites the channel counts that InitContext put in; together with the rate below, this
    // must be done before the engine is asked about the context.
    initContextFromLayout (getBusesLayout(), context);
    context->sampRate = (float) sampleRate;

    if (! effect->ContextSupported (context))
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (logTag, "context not supported after InitContext!");
        delete context;
        return;
    }

    // With nothing changed the running chain stays and the candidate is surplus, so it is deleted.
    // Otherwise recreateEffect takes charge of it, on failure too, and it must not be touched here
    // afterwards.
    if (! effect->ContextChanged (context))
        delete context;
    else if (! recreateEffect (context))
        return;

    UpdateLatency();
    // The framework delivers this later on the message thread. It is sent even when the chain was
    // kept, but not after a refusal or a failed re-creation.
    sendChangeMessage();
}

// Swaps the chain while the host parameter objects stay, so the host sees the same parameters
// throughout. Takes over context: the engine keeps it or it is deleted here. Returns false when no
// new chain could be made.
bool VmProcessor::recreateEffect (VmfxContext* context)
{
    // Taken before recordsLock further down; code that needs both must take them in this same
    // order, or two threads could block each other.
    VmScopedLock hold (processorLock);
    if (VmLogLevel >= VM_LOG_INFO)
        VmLogInfo (logTag, "re-creating effect: numIn %d numSc %d numOut %d, sampRate %f", context->numIn,
                   context->numSc, context->numOut, (double) context->sampRate);

    // Saved before DeleteEffect, so that the settings outlive the chain they are used in.
    juce::MemoryBlock saved;
    getStateInformation (saved);

    // The host parameters go on answering with the values they published;
    // the restore below publishes the same values again.
    VmScopedLock holdRecords (recordsLock);
    // Stays 0 if CreateEffect fails; on success chainCreated sets it again after the state is
    // restored.
    chainChannels.store (0);

    effect->DeleteEffect();
    if (! effect->CreateEffect (context))
    {
        if (VmLogLevel >= VM_LOG_CRITICAL)
            VmLogCritical (logTag, "CreateEffect failed: numIn %d numSc %d numOut %d, sampRate %f", context->numIn,
                           context->numSc, context->numOut, (double) context->sampRate);
        deleteUnkeptContext (effect, context);
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (logTag, "keeping %d host parameter values for the next re-creation", getNumParams());
        return false;
    }

    effectCreated();
    // Defaults go into the new records first and the saved state is applied after them, so the
    // user's values have the last word over the preset.
    setParamDefaultsFromPreset();
    setStateInformation (saved.getData(), (int) saved.getSize());
    chainCreated();
    return true;
}

void VmProcessor::initContextFromLayout (const BusesLayout& layout, VmfxContext* context)
{
    const auto input = layout.getMainInputChannelSet();
    // Bus 0 is the main input and bus 1 the side chain. A layout without a second bus counts as
    // disabled, with size 0: stereo with a mono side chain gives numIn 2, numSc 1, numOut 2, and
    // plain stereo gives 2, 0, 2.
    const auto sideChain = layout.inputBuses.size() > 1 ? layout.inputBuses[1] : juce::AudioChannelSet::disabled();
    const auto output = layout.getMainOutputChannelSet();

    context->numIn = input.size();
    context->numSc = sideChain.size();
    context->numOut = output.size();

    if (VmLogLevel >= VM_LOG_INFO)
    {
        const juce::String in = channelSetText (input), sc = channelSetText (sideChain),
                           out = channelSetText (output);
        VmLogInfo (logTag, "initContextFromLayout: numIn %d (%s) numSc %d (%s) numOut %d (%s)", context->numIn,
                   in.toRawUTF8(), context->numSc, sc.toRawUTF8(), context->numOut, out.toRawUTF8());
    }
}

void VmProcessor::logContext (const VmfxContext* context)
{
    if (VmLogLevel >= VM_LOG_INFO)
        VmLogInfo (logTag, "VmfxContext: numIn %d numSc %d numOut %d sampRate %f", context->numIn, context->numSc,
                   context->numOut, (double) context->sampRate);
}

// Resets the engine but keeps the chain and its context, so a later prepareToPlay with an
// unchanged context need not rebuild.
void VmProcessor::releaseResources()
{
    if (VmLogLevel >= VM_LOG_DEBUG)
        VmLogDebug (logTag, "releaseResources");
    if (effect != nullptr)
        effect->Reset();
}

// Works in place on the host's buffer. With no engine, or a block narrower than the chain, it
// returns without processing, and the input channels pass through as they came.
void VmProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (effect == nullptr)
        return;

    const int numSamples = buffer.getNumSamples();
    if (! buffer.hasBeenCleared())
    {
        // Output channels beyond the inputs can hold leftover data and are silenced; with 1 input
        // and 2 outputs that is channel 1, with equal counts none. The limit also keeps the loop
        // inside a buffer that has fewer channels than the layout.
        const int lastOutput = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
        for (int ch = getTotalNumInputChannels(); ch < lastOutput; ++ch)
            buffer.clear (ch, 0, numSamples);
    }

    // A chain made for more channels than the block holds (a layout change
    // whose prepareToPlay was refused) would read past the channel array.
    if (buffer.getNumChannels() < chainChannels.load (std::memory_order_relaxed))
        return;

    // Both pointer arrays refer to the same channel memory, so the engine overwrites its input as
    // it goes.
    effect->Process (buffer.getArrayOfReadPointers(), buffer.getArrayOfWritePointers(), (uint64_t) numSamples);
}

void VmProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The host's bypass reaches the engine through the bypass parameter, so
    // the bypassed call processes exactly like the normal one.
    processBlock (buffer, midi);
}

// Run wherever the delay may have changed: after set-up, after prepareToPlay and after a write to
// a parameter that affects latency. An unchanged figure is neither logged nor reported.
void VmProcessor::UpdateLatency()
{
    if (effect == nullptr)
        return;
    const int latency = effect->GetLatency();
    if (latency != getLatencySamples())
    {
        if (VmLogLevel >= VM_LOG_DEBUG)
            VmLogDebug (logTag, "UpdateLatency: %d samples", latency);
        setLatencySamples (latency);
    }
}

double VmProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool VmProcessor::acceptsMidi() const
{
    return false;
}

bool VmProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorParameter* VmProcessor::getBypassParameter() const
{
    // Null when the product has no enable parameter (bypassIndex below 0) or when InitProcessor
    // stopped early.
    return bypassParameter.get();
}

int VmProcessor::getNumPrograms()
{
    // One fixed program rather than none, because some hosts cope badly with a count of 0.
    return 1;
}

int VmProcessor::getCurrentProgram()
{
    return 0;
}

void VmProcessor::setCurrentProgram (int)
{
}

const juce::String VmProcessor::getProgramName (int)
{
    return "Default";
}

void VmProcessor::changeProgramName (int, const juce::String&)
{
}

bool VmProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    return isMonoOrStereoInPlace (layout, logTag);
}

// Accepts mono to mono and stereo to stereo. Mono to stereo is refused, because the input and
// output sets must be equal. A side-chain bus is not considered, and a refusal is not logged.
bool VmProcessor::isMonoOrStereoInPlace (const BusesLayout& layout, const char* tag)
{
    const auto input = layout.getMainInputChannelSet();
    const auto output = layout.getMainOutputChannelSet();
    const bool supported = (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo())
                           && input == output;

    if (supported && VmLogLevel >= VM_LOG_INFO)
        VmLogInfo (tag, "isBusesLayoutSupported: numIn %d (%s) numOut %d (%s), returning %d", input.size(),
                   input.getDescription().toRawUTF8(), output.size(), output.getDescription().toRawUTF8(),
                   (int) supported);
    return supported;
}

FxUIParam* VmProcessor::getParamDesc (int index) const
{
    // The record belongs to the engine's current chain, so a pointer kept across recreateEffect
    // would no longer be valid.
    return effect != nullptr ? effect->GetParam (index) : nullptr;
}

VmParameter* VmProcessor::getVmParam (int index) const
{
    const auto& params = getParameters();
    // The cast holds because createParameters adds nothing but VmParameter objects; adding another
    // kind to the list would break it.
    return index >= 0 && index < params.size() ? static_cast<VmParameter*> (params[index]) : nullptr;
}

juce::AudioProcessorParameter* VmProcessor::getParam (int index) const
{
    const auto& params = getParameters();
    return index >= 0 && index < params.size() ? params[index] : nullptr;
}

bool VmProcessor::hasEngineRecords() const
{
    return effect != nullptr && effect->GetEffect() != nullptr;
}

int VmProcessor::getBypassIndex() const
{
    return GetPlugDesc().bypassIndex;
}

float VmProcessor::getEngineSampleRate() const
{
    const VmfxContext* context = effect != nullptr ? effect->GetContext() : nullptr;
    // 0 stands for "no context", a rate prepareToPlay never accepts, so callers can test for it.
    return context != nullptr ? context->sampRate : 0.0f;
}

juce::PropertiesFile* VmProcessor::getPrefsFile() const
{
    return prefs.get();
}

// Marks the opposite side: a change made through the bypass leaves the enable parameter to be
// told, and the other way round. It only sets a flag and calls no listener; flushBypassMirror does
// the telling.
void VmProcessor::noteEnableChanged (bool fromBypass)
{
    (fromBypass ? enableNotifyPending : bypassNotifyPending).store (true, std::memory_order_release);
}

void VmProcessor::flushBypassMirror()
{
    // Inside the host's own write the framework drops notifications, so the
    // side the host did not write is told here, once that write has returned.
    if (bypassParameter == nullptr)
        return;
    // The framework writes a told value back into the processor when it
    // differs from what the pair holds, which happens when the host changed
    // the pair after the value was read: that write would undo the host's.
    // While telling, writes to the pair from this thread are dropped.
    mirrorTellingThread.store (juce::Thread::getCurrentThreadId());
    // The flag is cleared before the value is read, so a change that arrives in between sets it
    // again and is told on the next pass instead of being lost.
    if (enableNotifyPending.exchange (false))
        if (auto* enable = getVmParam (getBypassIndex()))
            enable->sendValueChangedMessageToListeners (enable->getValue());
    if (bypassNotifyPending.exchange (false))
        bypassParameter->sendValueChangedMessageToListeners (bypassParameter->getValue());
    // A null id matches no running thread, so writes from this thread count again.
    mirrorTellingThread.store (nullptr);
}

bool VmProcessor::isTellingBypassMirror() const
{
    // Compares threads instead of testing a plain flag, so a host write on another thread during
    // the telling still takes effect.
    return mirrorTellingThread.load() == juce::Thread::getCurrentThreadId();
}

int VmProcessor::getNumParams() const
{
    return getParameters().size();
}

float VmProcessor::getParamValue (int index) const
{
    auto* param = getVmParam (index);
    return param != nullptr ? param->getPlainValue() : 0.0f;
}

// Takes a plain value. Quiet means that neither this processor's listener call nor the edit
// interface is used; the latency is still brought up to date.
void VmProcessor::setParamValueQuiet (int index, float value)
{
    if (auto* param = getVmParam (index))
    {
        param->setPlainValue (value);
        paramValueChanged (param);
    }
}

void VmProcessor::setParamValue (int index, float value)
{
    auto* param = getVmParam (index);
    if (param == nullptr || param->getRecord() == nullptr)
        return;
    float normalised;
    {
        // Held for the conversion alone and released before setParamNormalized, whose listeners
        // could otherwise run host code with the records locked.
        VmScopedLock hold (recordsLock);
        normalised = param->getRecord()->ToNormalized (value);
    }
    setParamNormalized (index, normalised);
}

void VmProcessor::setParamNormalized (int index, float value)
{
    auto* param = getVmParam (index);
    if (param == nullptr)
        return;
    // The value is stored first because the next call only announces it: listeners that read the
    // parameter back must find the new value. The flush then tells the other half of the bypass
    // pair at once, without waiting for the timer.
    param->setValue (value);
    param->sendValueChangedMessageToListeners (value);
    flushBypassMirror();
    paramValueChanged (param);
    notifyParamEdit (param);
}

float VmProcessor::getParamNormalized (int index) const
{
    auto* param = getVmParam (index);
    return param != nullptr ? param->getValue() : 0.0f;
}

void VmProcessor::setParamNormalizedQuiet (int index, float value)
{
    if (auto* param = getVmParam (index))
    {
        param->setValue (value);
        paramValueChanged (param);
    }
}

void VmProcessor::paramValueChanged (VmParameter* param)
{
    if (param != nullptr && param->affectsLatency())
        UpdateLatency();
}

void VmProcessor::notifyParamEdit (VmParameter* param)
{
    if (editIFace == nullptr || param == nullptr)
        return;
    const float value = param->getPlainValue();
    // Within an open edit just the value is sent; a lone change gets a begin and end of its own. A
    // knob drag is thus one edit with many values, while a single click is a complete edit by
    // itself.
    if (editIFace->IsEditing())
    {
        editIFace->SetParam (param->getHostIndex(), value, true);
        return;
    }
    editIFace->BeginEdit();
    editIFace->SetParam (param->getHostIndex(), value, true);
    editIFace->EndEdit();
}

juce::String VmProcessor::getParamName (int index) const
{
    auto* param = getVmParam (index);
    return param != nullptr ? param->getName (128) : juce::String();
}

juce::String VmProcessor::getParamText (int index) const
{
    auto* param = getVmParam (index);
    return param != nullptr ? param->getText (param->getValue(), 128) : juce::String();
}

juce::String VmProcessor::formatParamValue (VmParameter* param, float normalised) const
{
    if (param == nullptr || param->getRecord() == nullptr)
        return {};
    const FxUIParam* record = param->getRecord();
    char text[FX_UI_TEXT_SIZE];
    VmScopedLock hold (recordsLock);
    // FormatText works on plain values, so the normalised one is converted back first.
    record->FormatText (record->FromNormalized (normalised), text);
    return juce::String::fromUTF8 (text);
}

void VmProcessor::addGestureParam (int index)
{
    // Collect the indices before beginParamGesture: one added between begin and end would get an
    // endChangeGesture with no matching begin.
    gestureList.add (index);
}

void VmProcessor::beginParamGesture()
{
    for (int index : gestureList)
        if (auto* param = getParam (index))
            param->beginChangeGesture();
    if (editIFace != nullptr)
        editIFace->BeginEdit();
}

void VmProcessor::endParamGesture()
{
    for (int index : gestureList)
        if (auto* param = getParam (index))
            param->endChangeGesture();
    // Emptied only here, so that the end calls reach the same parameters as the begin calls and
    // the next gesture starts with none.
    gestureList.clear();
    if (editIFace != nullptr)
        editIFace->EndEdit();
}

juce::Array<int> VmProcessor::getInterfaceScales() const
{
    // These lie within the 100 to 200 that VmPrefsFile::getInterfaceScale clamps to, so each
    // choice reads back unchanged.
    return { 100, 125, 150, 200 };
}

bool VmProcessor::showPrefsDialog (bool showLoggingRow)
{
    return RunPrefsDialog (*this, showLoggingRow);
}

int VmProcessor::getPrefInterfaceScale() const
{
    // Without a preferences file, this and the getters below answer with the same defaults
    // VmPrefsFile uses for a missing key.
    return prefs != nullptr ? prefs->getInterfaceScale() : 100;
}

// Stores the number as given; the limits apply on reading, so 250 is stored but reads back as 200.
// The file itself is written after VmPrefsFile's save delay. The setters below work the same way.
void VmProcessor::setPrefInterfaceScale (int percent)
{
    if (prefs != nullptr)
        prefs->setValue (VmPrefKeys::interfaceScale, percent);
}

int VmProcessor::getPrefKnobDragMode() const
{
    return prefs != nullptr ? prefs->getKnobDragMode() : 2;
}

void VmProcessor::setPrefKnobDragMode (int mode)
{
    if (prefs != nullptr)
        prefs->setValue (VmPrefKeys::knobDragMode, mode);
}

int VmProcessor::getPrefMeterUpdateMsec() const
{
    return prefs != nullptr ? prefs->getMeterUpdateMsec() : 50;
}

void VmProcessor::setPrefMeterUpdateMsec (int milliseconds)
{
    if (prefs != nullptr)
        prefs->setValue (VmPrefKeys::meterUpdateMsec, milliseconds);
}

int VmProcessor::getPrefLogLevel() const
{
    return prefs != nullptr ? prefs->getLogLevel() : 0;
}

// Changes the stored preference only; applyLogLevel changes the level of the running log.
void VmProcessor::setPrefLogLevel (int level)
{
    if (prefs != nullptr)
        prefs->setValue (VmPrefKeys::logLevel, level);
}

void VmProcessor::applyLogLevel (int level)
{
    // The preferences go along because opening the log needs them for its place and decoration.
    // Without config only the level changes, and no file is opened.
    if (config != nullptr)
        config->SetLogLevel (level, prefs.get());
    else
        VmLogSetLevel (level);
}

bool VmProcessor::getPrefShowValuePopups() const
{
    return prefs != nullptr ? prefs->getShowValuePopups() : true;
}
