/*
 * Turns plain parameter values into the host's normalised ones, hands stored preferences to the
 * setters and sizes the window under a process-wide scale. The setters with empty bodies do
 * nothing until a derived editor overrides them. The design size has to be stored before the scale
 * is applied, because applying the scale also sets the window's bounds.
 */
#include "editor/VmEditor.h"

#include "dsp/FxUIParam.h"
#include "dsp/VmLog.h"
#include "plugin/VmParameter.h"
#include "plugin/VmProcessor.h"

VmParameter* VmGetHostParam (const VmProcessor* processor, int index)
{
    if (processor == nullptr || index < 0 || index >= processor->getNumParams())
        return nullptr;
    return dynamic_cast<VmParameter*> (processor->getParam (index));
}

juce::Component* VmKeyboardFocusTraverser::getNextComponent (juce::Component* current)
{
    return juce::KeyboardFocusTraverser::getNextComponent (current);
}

juce::Component* VmKeyboardFocusTraverser::getPreviousComponent (juce::Component* current)
{
    return juce::KeyboardFocusTraverser::getPreviousComponent (current);
}

juce::Component* VmKeyboardFocusTraverser::getDefaultComponent (juce::Component*)
{
    return nullptr;
}

//==============================================================================
VmEditor::VmEditor (VmProcessor& p)
    : juce::AudioProcessorEditor (p), vmProcessor (p)
{
    if (VmLogLevel >= VM_LOG_INFO)
        VmLogInfo ("VmEditor", "VmEditor constructor");
    tooltipWindow->setMillisecondsBeforeTipAppears (0);
}

VmEditor::~VmEditor()
{
    if (VmLogLevel >= VM_LOG_INFO)
        VmLogInfo ("VmEditor", "~VmEditor");
}

void VmEditor::pushParamValue (int index, float plainValue)
{
    auto* param = VmGetHostParam (&vmProcessor, index);
    const FxUIParam* record = param != nullptr ? param->getRecord() : nullptr;
    if (record == nullptr)
        return;
    // The host works in normalised values, so the record converts first; an index without a
    // parameter or record has already returned.
    const float v = record->ToNormalized (plainValue);
    param->setValueNotifyingHost (v);
}

void VmEditor::setKnobDragMode (int) {}

void VmEditor::setShowValuePopups (bool) {}

void VmEditor::setInterfaceScale (int percent)
{
    const float scale = (float) percent / 100.0f;
    auto& desktop = juce::Desktop::getInstance();
    if (scale != desktop.getGlobalScaleFactor())
        desktop.setGlobalScaleFactor (scale);
    // Runs even when the scale is unchanged, so a new design size takes effect here. At 150
    // percent the factor is 1.5 while the bounds stay in unscaled pixels.
    setBounds (getX(), getY(), designWidth, designHeight);
}

void VmEditor::setMeterUpdateMsec (int) {}

void VmEditor::presetChanged (bool) {}

void VmEditor::resetPeak (int) {}

void VmEditor::commitTextEntry() {}

void VmEditor::reloadPrefs()
{
    // These setters are virtual, so a derived editor's overrides receive the stored values.
    setKnobDragMode (vmProcessor.getPrefKnobDragMode());
    setShowValuePopups (vmProcessor.getPrefShowValuePopups());
    setInterfaceScale (vmProcessor.getPrefInterfaceScale());
    setMeterUpdateMsec (vmProcessor.getPrefMeterUpdateMsec());
    vmProcessor.applyLogLevel (vmProcessor.getPrefLogLevel());
}

std::unique_ptr<juce::ComponentTraverser> VmEditor::createKeyboardFocusTraverser()
{
    return std::make_unique<VmKeyboardFocusTraverser>();
}

void VmEditor::setDesignSize (int width, int height)
{
    designWidth = width;
    designHeight = height;
}
