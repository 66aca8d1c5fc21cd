/*
 * Binds the preference rows to juce::Value objects, shows them in a modal dialog and writes the
 * chosen values back to the processor. RunPrefsDialog fills one Value per preference from the
 * processor's getters; the rows edit those Values, so the processor's settings stay as they were
 * until the dialog ends with 1. The component only lays out the rows and turns a button click into
 * the modal result that runModalLoop returns.
 */
#include "editor/VmPrefsDialog.h"

#include "dsp/platform/VmPlatform.h"
#include "plugin/VmProcessor.h"

namespace
{
const juce::Colour contentColour (0xff323e44);
constexpr int panelWidth = 400;

// texts and values pair by position and must be equally long: picking the second text stores the
// second value.
juce::PropertyComponent* choiceRow (const juce::Value& value, const char* label,
                                    const juce::StringArray& texts, const juce::Array<juce::var>& values)
{
    return new juce::ChoicePropertyComponent (value, label, texts, values);
}
}

VmPrefsComponent::VmPrefsComponent (juce::PropertyPanel* rows)
    : panel (rows),
      okButton ("okButton"),
      cancelButton ("cancelButton")
{
    // The panel gets the full height of its rows, and the buttons and the component's size follow
    // from it. Rows of 100 pixels put the buttons at y 112 and make the component 148 high.
    const int h = panel->getTotalContentHeight();

    addAndMakeVisible (*panel);
    panel->setBounds (0, 1, panelWidth, h);

    addAndMakeVisible (okButton);
    okButton.setComponentID ("okButton");
    okButton.setButtonText (TRANS ("OK"));
    okButton.addListener (this);
    okButton.setBounds (296, h + 12, 80, 24);

    addAndMakeVisible (cancelButton);
    cancelButton.setComponentID ("cancelButton");
    cancelButton.setButtonText (TRANS ("Cancel"));
    cancelButton.addListener (this);
    cancelButton.setBounds (24, h + 12, 80, 24);

    setSize (panelWidth, h + 48);
}

VmPrefsComponent::~VmPrefsComponent() = default;

void VmPrefsComponent::paint (juce::Graphics& g)
{
    g.fillAll (contentColour);
}

void VmPrefsComponent::resized()
{
}

void VmPrefsComponent::buttonClicked (juce::Button* button)
{
    // The modal loop runs on the enclosing window, not on this component, so the result has to be
    // set there.
    auto* top = getTopLevelComponent();
    if (top == nullptr)
        return;
    if (button == &okButton)
        top->exitModalState (1);
    else if (button == &cancelButton)
        top->exitModalState (0);
}

VmPrefsDialog::VmPrefsDialog (VmPrefsComponent* content)
    : VmModalDialog ("Preferences", content, true, true)
{
}

bool RunPrefsDialog (VmProcessor& processor, bool showLoggingRow, VmPrefsToggleRow* productRow)
{
    // Copies of a juce::Value share one source, so these locals hold the user's choices once the
    // loop ends.
    juce::Value interfaceScale (processor.getPrefInterfaceScale());
    juce::Value knobDragMode (processor.getPrefKnobDragMode());
    juce::Value meterUpdateMsec (processor.getPrefMeterUpdateMsec());
    juce::Value logLevel (processor.getPrefLogLevel());

    juce::StringArray scaleTexts;
    juce::Array<juce::var> scaleValues;
    for (int percent : processor.getInterfaceScales())
    {
        char text[32];
        VmFormatC (text, sizeof text, "%d%%", percent);
        scaleTexts.add (text);
        scaleValues.add (percent);
    }

    juce::Array<juce::PropertyComponent*> rows;
    rows.add (choiceRow (interfaceScale, "Interface scale:", scaleTexts, scaleValues));
    rows.add (choiceRow (knobDragMode, "Knob drag mode:",
                         { "Circular", "Horizontal", "Vertical", "Horizontal & Vertical" },
                         { 0, 1, 2, 3 }));
    rows.add (choiceRow (meterUpdateMsec, "Meter update time:",
                         { "25 msec", "50 msec", "100 msec", "250 msec", "500 msec" },
                         { 25, 50, 100, 250, 500 }));
    // This row edits the caller's own Value, which therefore keeps a toggle even after Cancel; the
    // return value tells whether to store it.
    if (productRow != nullptr)
        rows.add (new juce::BooleanPropertyComponent (productRow->value, productRow->label, {}));
    if (showLoggingRow)
        rows.add (choiceRow (logLevel, "Logging:",
                             { "None", "Critical", "Error", "Info", "Debug", "Detailed" },
                             { 0, 1, 2, 3, 4, 5 }));

    // Ownership passes along: the panel deletes the rows, the component deletes the panel and the
    // dialog takes the component, so neither return has anything to free.
    auto* panel = new juce::PropertyPanel();
    panel->addProperties (rows);

    VmPrefsDialog dialog (new VmPrefsComponent (panel));
    if (dialog.runModalLoop() != 1)
        return false;

    processor.setPrefInterfaceScale ((int) interfaceScale.getValue());
    processor.setPrefKnobDragMode ((int) knobDragMode.getValue());
    processor.setPrefMeterUpdateMsec ((int) meterUpdateMsec.getValue());
    // Also when its row was hidden, so a stored level out of range goes
    // back clamped.
    processor.setPrefLogLevel ((int) logLevel.getValue());
    return true;
}
