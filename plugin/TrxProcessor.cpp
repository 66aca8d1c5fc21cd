/*
 * Supplies the product's share of the processor: one host parameter for each value of the plug-in
 * description, bound to an engine record at a fixed offset, and a state chunk made of those
 * parameters' normalised values by position. The preference getters fall back on true when there
 * is no preferences file, and the setters then do nothing. createPluginFilter constructs the
 * processor and calls InitProcessor before handing it to the host.
 */
#include "plugin/TrxProcessor.h"

#include "dsp/VmfxC.h"
#include "editor/TrxEditor.h"
#include "editor/VmPrefsDialog.h"
#include "plugin/TrxProcessorConfig.h"
#include "plugin/VmParameter.h"
#include "plugin/VmPrefsFile.h"
#include "plugin/core/PlugDesc.h"

#include <cmath>
#include <cstring>

namespace
{
const char* const logTag = "TrxProcessor";

// Host parameter h is engine record h + firstHostRecord.
constexpr int firstHostRecord = 3;

// Copying the bits through an integer fixes the byte order on every machine and needs no aligned
// destination: 1.0f, bits 0x3F800000, is stored as 00 00 80 3F.
void writeFloatLE (char* destination, float value)
{
    juce::uint32 bits;
    std::memcpy (&bits, &value, 4);
    bits = juce::ByteOrder::swapIfBigEndian (bits);
    std::memcpy (destination, &bits, 4);
}

float readFloatLE (const char* source)
{
    const juce::uint32 bits = juce::ByteOrder::littleEndianInt (source);
    float value;
    std::memcpy (&value, &bits, 4);
    return value;
}
}

TrxProcessor::TrxProcessor() : TrxProcessor (new TrxProcessorConfig())
{
}

TrxProcessor::TrxProcessor (VmProcessorConfig* config)
    : VmProcessor (config,
                   BusesProperties()
                       .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                       .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

TrxProcessor::~TrxProcessor() = default;

juce::StringArray TrxProcessor::getAlternateDisplayNames() const
{
    return { "TRX6", "TRXm6" };
}

juce::AudioProcessorEditor* TrxProcessor::createEditor()
{
    return new TrxEditor (*this);
}

bool TrxProcessor::hasEditor() const
{
    return true;
}

bool TrxProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    return isMonoOrStereoInPlace (layout, logTag);
}

void TrxProcessor::createParameters()
{
    // The framework numbers parameters in the order they are added, so h has to rise from 0
    // without gaps for its index to equal h.
    hostParamCount = GetPlugDesc().numValues;
    for (int h = 0; h < hostParamCount; ++h)
        addParameter (new VmParameter (*this, h, getParamDesc (h)));
}

void TrxProcessor::logContext (const VmfxContext*)
{
}

FxUIParam* TrxProcessor::getParamDesc (int index) const
{
    // The index is tested before the offset is added; otherwise -1 would reach record 2, which
    // belongs to no host parameter.
    return index >= 0 && getEffect() != nullptr ? getEffect()->GetParam (index + firstHostRecord) : nullptr;
}

bool TrxProcessor::getPrefHumTransPlot() const
{
    // The cast is unchecked, so it relies on getPrefsFile giving a VmPrefsFile or null.
    auto* prefs = static_cast<VmPrefsFile*> (getPrefsFile());
    return prefs != nullptr ? prefs->getHumTransPlot() : true;
}

void TrxProcessor::setPrefHumTransPlot (bool transparent)
{
    if (auto* prefs = getPrefsFile())
        prefs->setValue (VmPrefKeys::humTransPlot, transparent);
}

bool TrxProcessor::getPrefHumSpectPre() const
{
    auto* prefs = static_cast<VmPrefsFile*> (getPrefsFile());
    return prefs != nullptr ? prefs->getHumSpectPre() : true;
}

void TrxProcessor::setPrefHumSpectPre (bool beforeHum)
{
    if (auto* prefs = getPrefsFile())
        prefs->setValue (VmPrefKeys::humSpectPre, beforeHum);
}

bool TrxProcessor::showPrefsDialog (bool showLoggingRow)
{
    // The row edits a separate juce::Value, so leaving the dialog without OK never reaches the
    // setter below.
    VmPrefsToggleRow transparentPlot { "Transparent dehum plot:", juce::Value (getPrefHumTransPlot()) };
    if (! RunPrefsDialog (*this, showLoggingRow, &transparentPlot))
        return false;
    setPrefHumTransPlot ((bool) transparentPlot.value.getValue());
    return true;
}

void TrxProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    const auto& params = getParameters();
    // Position is the only key: parameter i sits at byte 4 * i, so 15 parameters take 60 bytes,
    // and inserting or reordering parameters would make saved chunks load into the wrong ones.
    destination.setSize ((size_t) params.size() * 4);
    auto* bytes = static_cast<char*> (destination.getData());

    for (int i = 0; i < params.size(); ++i)
        writeFloatLE (bytes + 4 * i, params[i]->getValue());
}

void TrxProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto& params = getParameters();
    if (params.isEmpty() || data == nullptr || sizeInBytes < params.size() * 4)
        return;

    const auto* bytes = static_cast<const char*> (data);
    for (int i = 0; i < params.size(); ++i)
    {
        const float value = readFloatLE (bytes + 4 * i);
        // Infinities have to be stopped here, because the parameter's own write refuses only NaN.
        if (std::isfinite (value))
            params[i]->setValue (value);
    }
}

// The framework's hook: one fully initialised processor per audio component
// the host creates; the framework owns it from here on.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Virtual calls made while the base class is being constructed would not reach TrxProcessor's
    // overrides; InitProcessor runs on the complete object.
    auto* processor = new TrxProcessor();
    processor->InitProcessor();
    return processor;
}
