// The Preferences dialog: interface scale, knob drag mode, meter period, the
// product's own rows and, when asked, the log level, each bound to a value
// that OK stores in the processor's preferences. Run modally by the
// processor's showPrefsDialog on the message thread.
#pragma once

#include "editor/VmDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class VmProcessor;

// The rows' panel with Cancel and OK under it. OK ends the dialog with 1,
// Cancel with 0.
class VmPrefsComponent : public juce::Component, public juce::Button::Listener
{
public:
    // Lays itself out around panel's rows; takes the panel.
    explicit VmPrefsComponent (juce::PropertyPanel* panel);
    ~VmPrefsComponent() override;

    void paint (juce::Graphics& g) override;
    // The layout is fixed when the component is built.
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    juce::PropertyPanel& GetPanel() { return *panel; }

private:
    std::unique_ptr<juce::PropertyPanel> panel;
    juce::TextButton okButton;
    juce::TextButton cancelButton;
};

// "Preferences": azure, close button only (result 0), Escape closes it.
class VmPrefsDialog : public VmModalDialog
{
public:
    // Takes content.
    explicit VmPrefsDialog (VmPrefsComponent* content);
};

// A product's own boolean row, shown after the meter period.
struct VmPrefsToggleRow
{
    juce::String label;
    juce::Value value;
};

// Builds the rows from processor's preferences (the log level's value even
// when its row is hidden), runs the dialog, and on OK stores "InterfaceScale",
// "KnobDragMode", "MeterUpdateMsec" and "LogLevel" in that order; true then.
// A productRow's value is left for the caller to store. Cancel stores
// nothing and gives false.
bool RunPrefsDialog (VmProcessor& processor, bool showLoggingRow, VmPrefsToggleRow* productRow = nullptr);
