/*
 * Translates between the host's 0..1 values and the plain units of an engine record. Writes from
 * the host, those of the bypass included, go through applyNormalised, which holds the processor
 * lock while the record takes the value and the result is published in two atomics; setPlainValue
 * does the same starting from plain units. Current values are read from the atomics without a
 * lock, while texts, defaults and flags are asked of the record under the records lock. The bypass
 * reads and writes the enable parameter inverted.
 */
#include "plugin/VmParameter.h"

#include "dsp/FxUIParam.h"
#include "dsp/VmLog.h"
#include "dsp/platform/VmLock.h"
#include "plugin/VmProcessor.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <string>

namespace
{
const char* const bypassTag = "VmBypassParameter";

// Steps of a continuous parameter: 2048 is what the AAX format can show.
int continuousSteps (const juce::AudioProcessor& processor)
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_AAX ? 2048 : INT_MAX;
}

juce::String cutTo (const juce::String& text, int maximumLength)
{
    // A negative maximum means no limit, whereas 0 gives an empty text.
    return maximumLength >= 0 && maximumLength < text.length() ? text.substring (0, maximumLength) : text;
}

// "+6" and "+3 dB" mean 6 and 3: the engine's number reader takes only '-'
// as a sign and stops at a '+', so a '+' right before the number goes.
std::string withoutPlusSign (const juce::String& text)
{
    std::string s = text.toStdString();
    // Finds the first sign, digit or dot: "Gain +6" becomes "Gain 6", while "5+3" stays as it is
    // because its first hit is the 5.
    const size_t first = s.find_first_of ("+-0123456789.");
    if (first != std::string::npos && s[first] == '+' && first + 1 < s.size()
        && (std::isdigit ((unsigned char) s[first + 1]) || s[first + 1] == '.'))
        s.erase (first, 1);
    return s;
}

// 0..1 with -0 as 0, so a value and its saved bytes agree.
float clampUnit (float v)
{
    // A NaN fails the first comparison and would come out as 0, so a caller that wants to ignore
    // one has to test for it beforehand.
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}
}

VmParameter::VmParameter (VmProcessor& p, int index, FxUIParam* r)
    : processor (p), hostIndex (index), record (r)
{
    // Publishes the record's starting values so that reads are right before the first write;
    // without a record both stay 0.
    if (record != nullptr)
    {
        normalisedValue.store (record->GetNormalized(), std::memory_order_relaxed);
        plainValue.store (record->GetValue(), std::memory_order_relaxed);
    }
}

float VmParameter::getValue() const
{
    return normalisedValue.load (std::memory_order_relaxed);
}

void VmParameter::setValue (float newValue)
{
    applyNormalised (newValue, false);
}

void VmParameter::publishRecordValue (float normalised)
{
    // The writer's own normalised value is kept whenever the record took it:
    // normalising the plain value again can come back one unit in the last
    // place away, and a state saved and loaded would then not read back as
    // the same bytes. Whole-number records answer with their step's value.
    const float value = record->GetValue();
    // The comparison is exact on purpose: if the record holds anything other than what the
    // requested value converts to, the published value is derived from the record instead.
    const bool tookIt = (record->GetFlags() & FXUI_INTEGER) == 0 && value == record->FromNormalized (normalised);
    normalisedValue.store (tookIt ? normalised : record->ToNormalized (value), std::memory_order_relaxed);
    plainValue.store (value, std::memory_order_relaxed);
}

void VmParameter::applyNormalised (float v, bool fromBypass)
{
    // Has to precede clampUnit, which would turn the NaN into a real write of 0.
    if (std::isnan (v))
        return;
    v = clampUnit (v);
    // A write to the enable parameter that arrives while this flag is set is dropped before the
    // lock is taken, leaving record and published value alone.
    if (hostIndex == processor.getBypassIndex() && processor.isTellingBypassMirror())
        return;

    VmScopedLock hold (processor.getProcessorLock());
    // Read under the lock, so the comparison at the end sees the effect of this write and no
    // other.
    const float before = getValue();
    if (record != nullptr && processor.hasEngineRecords())
    {
        record->SetNormalizedPickup (v);
        publishRecordValue (v);
    }
    else
    {
        // No chain to take it: the value waits for the next one.
        normalisedValue.store (v, std::memory_order_relaxed);
        if (record != nullptr)
            plainValue.store (record->FromNormalized (v), std::memory_order_relaxed);
    }

    // Compared after publishing, so a write that leaves the published value the same reports
    // nothing.
    if (hostIndex == processor.getBypassIndex() && getValue() != before)
        processor.noteEnableChanged (fromBypass);
}

void VmParameter::setPlainValue (float newPlainValue)
{
    if (record == nullptr)
        return;
    VmScopedLock hold (processor.getProcessorLock());
    if (processor.hasEngineRecords())
    {
        const float before = getValue();
        record->SetValue (newPlainValue);
        // Reads the value back from the record rather than using newPlainValue, so what gets
        // published is what the record made of it.
        publishRecordValue (record->ToNormalized (record->GetValue()));
        if (hostIndex == processor.getBypassIndex() && getValue() != before)
            processor.noteEnableChanged (false);
    }
    else if (! std::isnan (newPlainValue))
    {
        // applyNormalised takes the processor lock again on the same thread, so VmLock has to be
        // re-entrant.
        applyNormalised (record->ToNormalized (newPlainValue), false);
    }
}

float VmParameter::getPlainValue() const
{
    return plainValue.load (std::memory_order_relaxed);
}

bool VmParameter::affectsLatency() const
{
    if (record == nullptr)
        return false;
    VmScopedLock hold (processor.getRecordsLock());
    return (record->GetFlags() & FXUI_AFFECTS_LATENCY) != 0;
}

float VmParameter::getDefaultValue() const
{
    if (record == nullptr)
        return 0.0f;
    VmScopedLock hold (processor.getRecordsLock());
    return record->ToNormalized (record->GetDefault());
}

juce::String VmParameter::getName (int maximumStringLength) const
{
    if (record == nullptr)
        return {};
    char name[FX_UI_TEXT_SIZE];
    {
        VmScopedLock hold (processor.getRecordsLock());
        // The lock covers only the filling of the local buffer; the string is built after its
        // release.
        record->GetName (name);
    }
    return cutTo (juce::String::fromUTF8 (name), maximumStringLength);
}

juce::String VmParameter::getLabel() const
{
    if (record == nullptr)
        return {};
    char units[FX_UI_TEXT_SIZE];
    {
        VmScopedLock hold (processor.getRecordsLock());
        record->FormatUnitsText (getPlainValue(), units);
    }
    return juce::String::fromUTF8 (units);
}

int VmParameter::getNumSteps() const
{
    if (record == nullptr)
        return continuousSteps (processor);
    VmScopedLock hold (processor.getRecordsLock());
    // Both ends count: a range of 0 to 4 gives 4 - 0 + 1 = 5 steps.
    if ((record->GetFlags() & FXUI_INTEGER) != 0)
        return (int) (record->GetMax() - record->GetMin() + 1.0f);
    return continuousSteps (processor);
}

bool VmParameter::isDiscrete() const
{
    if (record == nullptr)
        return false;
    VmScopedLock hold (processor.getRecordsLock());
    return (record->GetFlags() & FXUI_INTEGER) != 0;
}

juce::String VmParameter::getText (float normalisedValue, int maximumStringLength) const
{
    if (record == nullptr)
        return {};
    char text[FX_UI_TEXT_SIZE];
    {
        VmScopedLock hold (processor.getRecordsLock());
        record->FormatValueText (record->FromNormalized (normalisedValue), text);
    }
    const auto result = juce::String::fromUTF8 (text);
    // Here a maximum of 0 also means no limit, unlike in getName.
    return maximumStringLength > 0 ? cutTo (result, maximumStringLength) : result;
}

float VmParameter::getValueForText (const juce::String& text) const
{
    if (record == nullptr)
        return 0.0f;
    const std::string number = withoutPlusSign (text);
    VmScopedLock hold (processor.getRecordsLock());
    return record->ToNormalized (record->ParseText (number.c_str()));
}

bool VmParameter::isAutomatable() const
{
    return true;
}

VmBypassParameter::VmBypassParameter (VmProcessor& p, VmParameter& enableParam)
    : VmParameter (p, enableParam.getHostIndex(), enableParam.getRecord()), enable (enableParam)
{
}

float VmBypassParameter::getValue() const
{
    return enable.getValue() == 0.0f ? 1.0f : 0.0f;
}

void VmBypassParameter::setValue (float newValue)
{
    if (std::isnan (newValue))
        return;
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_AAX
        && juce::PluginHostType::isInAAXAudioSuite (processor))
    {
        if (VmLogLevel >= VM_LOG_INFO)
            VmLogInfo (bypassTag, "ignoring VmBypassParameter::setValue %f in AAX AudioSuite", (double) newValue);
        return;
    }

    if (VmLogLevel >= VM_LOG_INFO)
        VmLogInfo (bypassTag, "VmBypassParameter::setValue %f", (double) newValue);
    // Any value but 0 bypasses: 0.3 writes 0 to the enable, and 0 writes 1. The write takes the
    // same lock and change check as one made to the enable directly.
    enable.applyNormalised (newValue == 0.0f ? 1.0f : 0.0f, true);
}

float VmBypassParameter::getDefaultValue() const
{
    // An enable that is on by default gives a bypass that is off by default.
    return enable.getDefaultValue() == 0.0f ? 1.0f : 0.0f;
}

juce::String VmBypassParameter::getName (int) const
{
    return "Bypass";
}

juce::String VmBypassParameter::getText (float normalisedValue, int) const
{
    return normalisedValue != 0.0f ? "On" : "Off";
}
