#include "plugin/VmProcessor.h"

#include "dsp/VmLog.h"
#include "dsp/platform/VmPlatform.h"
#include "plugin/VmPluginPlatform.h"
#include "plugin/core/ProductPaths.h"

namespace
{
const char* const logTag = "VmProcessor";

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
}

VmProcessor::VmProcessor (const BusesProperties& buses)
    : juce::AudioProcessor (buses)
{
}

VmProcessor::~VmProcessor()
{
    if (VmLogLevel >= VM_LOG_INFO)
        VmLogInfo (logTag, "~VmProcessor");
}

void VmProcessor::InitProcessor()
{
    SetAppDataFolders (VmUserAppDataFolder().getFullPathName().toRawUTF8(),
                       VmCommonAppDataFolder().getFullPathName().toRawUTF8());

    if (VmLogLevel >= VM_LOG_INFO)
    {
        juce::PluginHostType host;
        VmLogInfo (logTag, "product: %s, platform %s, host %s", getProductString().toRawUTF8(),
                   VmPlatformName(), host.getHostDescription());
        VmLogInfo (logTag, "build date: %s, config: %s", getBuildDateString().toRawUTF8(),
                   getBuildConfigString().toRawUTF8());
    }

    // The engine container, its context and chain, the host parameters and
    // the factory values join here once the restoration engine is built.

    initDone();
}

juce::String VmProcessor::getProductString() const
{
    char text[128];
    VmFormatC (text, sizeof (text), "%s v%s %s %s %s", JucePlugin_Name, JucePlugin_VersionString,
               pluginFormatName (juce::PluginHostType::getPluginLoadedAs()), VmWordSizeText(),
               VmArchitectureText());
    return text;
}

juce::String VmProcessor::getBuildDateString()
{
    return juce::String (__DATE__) + " " + __TIME__;
}

juce::String VmProcessor::getBuildConfigString()
{
    return juce::String (VmBuildTypeText()) + " " + VmWordSizeText();
}

const juce::String VmProcessor::getName() const
{
    return JucePlugin_Name;
}

void VmProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    if (VmLogLevel >= VM_LOG_DEBUG)
        VmLogDebug (logTag, "prepareToPlay: samplesPerBlock %d, sampRate %f", samplesPerBlock, sampleRate);
}

void VmProcessor::releaseResources()
{
    if (VmLogLevel >= VM_LOG_DEBUG)
        VmLogDebug (logTag, "releaseResources");
}

void VmProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    // Without an engine the audio passes through in place, untouched.
}

void VmProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The host's bypass reaches the engine through the bypass parameter, so
    // the bypassed call processes exactly like the normal one.
    processBlock (buffer, midi);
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
    return nullptr;
}

int VmProcessor::getNumPrograms()
{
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
