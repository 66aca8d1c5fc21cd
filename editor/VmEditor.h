// The product-neutral base of the plug-in window: the processor it edits, the
// panel's design size, the process-wide tooltip window, the X event pump
// (Linux) and the editor operations that the preset manager, the menu bar
// and the widgets call and the product editor fills in. Message thread only.
#pragma once

#include "plugin/VmPluginPlatform.h"

#include <juce_audio_processors/juce_audio_processors.h>

class VmParameter;
class VmProcessor;

// Host parameter index of processor as a VmParameter; null when index is
// not one of its host parameters (or the parameter is of another kind).
VmParameter* VmGetHostParam (const VmProcessor* processor, int index);

// Keeps the framework's Tab order but never focuses a child by itself, so no
// value text grabs the keyboard focus when the window opens.
class VmKeyboardFocusTraverser : public juce::KeyboardFocusTraverser
{
public:
    ~VmKeyboardFocusTraverser() override = default;
    juce::Component* getNextComponent (juce::Component* current) override;
    juce::Component* getPreviousComponent (juce::Component* current) override;
    // Always null.
    juce::Component* getDefaultComponent (juce::Component* parentComponent) override;
};

class VmEditor : public juce::AudioProcessorEditor
{
public:
    explicit VmEditor (VmProcessor& processor);
    ~VmEditor() override;

    // Sets host parameter index to plainValue (the record's units) and tells
    // the host; opens no gesture and leaves the preset manager untold. Indices
    // outside the host parameters are ignored.
    virtual void pushParamValue (int index, float plainValue);
    // 0 circular, 1 horizontal, 2 vertical, 3 both. Nothing here.
    virtual void setKnobDragMode (int mode);
    // Nothing here.
    virtual void setShowValuePopups (bool show);
    // Sets the process-wide scale factor to percent / 100 when it differs,
    // then gives the editor its design size at its current position.
    virtual void setInterfaceScale (int percent);
    // Milliseconds. Nothing here.
    virtual void setMeterUpdateMsec (int ms);
    // A preset, an A/B state or an undo state was applied. Nothing here.
    virtual void presetChanged (bool firstBank);
    // Asked by the peak reset area. Nothing here.
    virtual void resetPeak (int index);
    // Commits the value text being edited. Nothing here.
    virtual void commitTextEntry();
    // Applies the knob drag mode, value pop-ups, interface scale, meter
    // period and log level from the processor's preferences, in that order.
    virtual void reloadPrefs();

    // A new VmKeyboardFocusTraverser.
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    VmProcessor& getVmProcessor() const { return vmProcessor; }
    int getDesignWidth() const { return designWidth; }
    int getDesignHeight() const { return designHeight; }
    // Logical pixels of the unscaled panel.
    void setDesignSize (int width, int height);

    juce::TooltipWindow& getTooltipWindow() { return *tooltipWindow; }

protected:
    VmProcessor& vmProcessor;
    int designWidth = 0;
    int designHeight = 0;

private:
    juce::SharedResourcePointer<juce::TooltipWindow> tooltipWindow;
    // Clicks and keys that Xlib has already read are handled while the
    // editor is open, also in its menus and dialogs.
    VmX11EventPump eventPump;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VmEditor)
};
