/*
 * Builds and runs the modal windows that ask for a preset name or show the About box. A Run
 * function creates its dialog on the stack, the dialog's constructor makes the content component
 * and hands it to the window to own, and runModalLoop then blocks until something ends the modal
 * state. Buttons, the Return key in the name field and About's background click go through
 * endModal, which finds the window above the content; the close button and About's own Return key
 * end it on the window directly. The number given there is what runModalLoop returns: 0 means
 * dismissed, 1 accepted. The name is read after the loop, while the dialog and its field still
 * exist.
 */
#include "editor/VmDialogs.h"

#include "editor/VmAboutLogo.h"
#include "plugin/VmProcessor.h"
#include "plugin/core/PresetFile.h"

namespace
{
const juce::Colour dialogColour (0xfff0ffff);
const juce::Colour contentColour (0xff323e44);

juce::Font labelFont()
{
    return juce::Font (15.0f, juce::Font::plain).withTypefaceStyle ("Regular");
}

void styleLabel (juce::Label& label, juce::Justification justification)
{
    label.setFont (labelFont());
    label.setJustificationType (justification);
    label.setEditable (false, false, false);
    label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
}

// Lets into a preset name only what the preset file gives back as typed: at
// most kPresetMaxTextBytes bytes of UTF-8 in all, and no double quote or line
// break (the file would give them back as ' and a blank).
class PresetNameFilter : public juce::TextEditor::InputFilter
{
public:
    // Called with the text about to be inserted, typed or pasted; what it returns goes in instead.
    // The limit counts UTF-8 bytes, not characters, so accented letters use up more of it.
    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override
    {
        const juce::String text = editor.getText();
        const juce::Range<int> replaced = editor.getHighlightedRegion();
        // The selection is about to be replaced, so its bytes do not count. With the whole name
        // selected, kept is 0 and the full limit is free again.
        const size_t kept = text.substring (0, replaced.getStart()).getNumBytesAsUTF8()
                          + text.substring (replaced.getEnd()).getNumBytesAsUTF8();
        // Both values are unsigned: without the comparison, a kept text longer than the limit
        // would wrap round to a huge room.
        size_t room = kept < kPresetMaxTextBytes ? kPresetMaxTextBytes - kept : 0;

        juce::String accepted;
        for (auto p = newInput.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const juce::juce_wchar c = *p;
            if (c == '"' || c == '\r' || c == '\n')
                continue;
            const size_t bytes = juce::CharPointer_UTF8::getBytesRequiredFor (c);
            // Stops at the first character that does not fit instead of skipping it, so no shorter
            // one from further on slips in. With 126 of 127 bytes kept, room is 1 and pasting "éa"
            // adds nothing, not a lone "a".
            if (bytes > room)
                break;
            accepted += juce::String::charToString (c);
            room -= bytes;
        }
        return accepted;
    }
};

// The content is only a child; the modal state belongs to the window that holds it, so the result
// has to be set on the top-level component.
void endModal (juce::Component& component, int result)
{
    if (auto* top = component.getTopLevelComponent())
        top->exitModalState (result);
}
}

SaveAsPresetComponent::SaveAsPresetComponent (const juce::String& initialName)
    : label ("new label", "Preset Name:"),
      nameField ("presetName"),
      cancelButton ("cancelButton"),
      okButton ("OK")
{
    addAndMakeVisible (label);
    styleLabel (label, juce::Justification::centredLeft);
    label.setBounds (16, 16, 96, 24);

    addAndMakeVisible (nameField);
    nameField.setMultiLine (false);
    nameField.setReturnKeyStartsNewLine (false);
    nameField.setReadOnly (false);
    nameField.setScrollbarsShown (true);
    nameField.setCaretVisible (true);
    nameField.setPopupMenuEnabled (true);
    // The true passes ownership: the field deletes the filter.
    nameField.setInputFilter (new PresetNameFilter(), true);
    nameField.addListener (this);
    nameField.setBounds (120, 16, 272, 24);

    addAndMakeVisible (cancelButton);
    cancelButton.setButtonText ("Cancel");
    cancelButton.addListener (this);
    cancelButton.setBounds (24, 64, 104, 24);

    addAndMakeVisible (okButton);
    okButton.setButtonText ("OK");
    okButton.addListener (this);
    okButton.setBounds (288, 64, 104, 24);

    // The window takes its size from the content, so the size must be set by the time this
    // constructor returns.
    setSize (408, 104);
    // The false keeps the listener from being told of this text. selectAll has to follow, as it
    // selects what is in the field at that moment.
    nameField.setText (initialName, false);
    nameField.selectAll();
}

SaveAsPresetComponent::~SaveAsPresetComponent() = default;

void SaveAsPresetComponent::paint (juce::Graphics& g)
{
    g.fillAll (contentColour);
}

// Nothing to lay out: the constructor placed the children at fixed positions for the fixed size.
void SaveAsPresetComponent::resized()
{
}

void SaveAsPresetComponent::buttonClicked (juce::Button* button)
{
    if (button == &cancelButton)
        endModal (*this, 0);
    else if (button == &okButton)
        endModal (*this, 1);
}

void SaveAsPresetComponent::textEditorTextChanged (juce::TextEditor&)
{
}

void SaveAsPresetComponent::textEditorReturnKeyPressed (juce::TextEditor&)
{
    endModal (*this, 1);
}

void SaveAsPresetComponent::textEditorEscapeKeyPressed (juce::TextEditor&)
{
}

void SaveAsPresetComponent::textEditorFocusLost (juce::TextEditor&)
{
}

AboutComponent::AboutComponent (VmProcessor& processor)
    : productLabel ("product"),
      buildDateLabel ("new label"),
      okButton ("okButton")
{
    addAndMakeVisible (productLabel);
    styleLabel (productLabel, juce::Justification::topLeft);
    productLabel.setBounds (32, 146, 300, 24);

    addAndMakeVisible (buildDateLabel);
    styleLabel (buildDateLabel, juce::Justification::topLeft);
    buildDateLabel.setBounds (32, 168, 300, 24);

    addAndMakeVisible (okButton);
    okButton.setButtonText ("OK");
    okButton.addListener (this);
    okButton.setBounds (137, 232, 79, 24);

    // Data that cannot be decoded gives an invalid image, which paint then leaves out.
    logo = juce::ImageCache::getFromMemory (VmAboutLogoPng, VmAboutLogoPngSize);

    productLabel.setText (processor.getProductString(), juce::dontSendNotification);
    buildDateLabel.setText ("Build date: " + VmProcessor::getBuildDateString(), juce::dontSendNotification);
    setSize (348, 272);
}

AboutComponent::~AboutComponent() = default;

void AboutComponent::paint (juce::Graphics& g)
{
    g.fillAll (contentColour);
    // Images are drawn with the context's current opacity, so an opaque colour is set before the
    // logo; its blackness does not tint the image.
    g.setColour (juce::Colours::black);
    if (logo.isValid())
        g.drawImageWithin (logo, 44, 4, 254, 132, juce::RectanglePlacement::centred, false);
}

void AboutComponent::resized()
{
}

void AboutComponent::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
        endModal (*this, 1);
}

void AboutComponent::mouseDown (const juce::MouseEvent& event)
{
    // The logo is painted rather than a child component, so a press on it counts as the
    // background. Presses on the OK button or the labels go to those children.
    pressedOnBackground = event.eventComponent == this;
}

// Ending the dialog on the press would leave its release to a window that is
// gone: the framework would still count the button as held, and the user's
// next press in the editor would be lost.
void AboutComponent::mouseUp (const juce::MouseEvent& event)
{
    // The release is delivered to the component that was pressed, wherever the pointer is by then.
    // The bounds check lets the user drag out of the dialog before letting go and so keep it open.
    const bool clicked = pressedOnBackground && event.eventComponent == this
                         && getLocalBounds().contains (event.getPosition());
    pressedOnBackground = false;
    if (clicked)
        endModal (*this, 0);
}

VmModalDialog::VmModalDialog (const juce::String& title, juce::Component* content, bool escapeCloses, bool takesFocus)
    : juce::DialogWindow (title, dialogColour, escapeCloses, true)
{
    setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, false);
    // Takes ownership of content and, through the true, fits the window around it. This must come
    // before the centring below, which reads the resulting width and height.
    setContentOwned (content, true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
    setAlwaysOnTop (true);
    // Without the focus itself, entering the modal state hands it to the
    // content's first field.
    setWantsKeyboardFocus (takesFocus);
}

VmModalDialog::~VmModalDialog() = default;

void VmModalDialog::closeButtonPressed()
{
    exitModalState (0);
}

VmPresetNameDialog::VmPresetNameDialog (const juce::String& title, const juce::String& initialName)
    : VmModalDialog (title, new SaveAsPresetComponent (initialName), true, false)
{
}

SaveAsPresetComponent& VmPresetNameDialog::GetNameComponent() const
{
    // The cast holds because the constructor installs a SaveAsPresetComponent as the content;
    // putting in another content type would break it.
    return *static_cast<SaveAsPresetComponent*> (getContentComponent());
}

SaveAsDialog::SaveAsDialog()
    : VmPresetNameDialog ("Save As", {})
{
}

RenameDialog::RenameDialog (const juce::String& currentName)
    : VmPresetNameDialog ("Rename", currentName)
{
}

// Escape would otherwise reach the close button's shortcut and end the
// dialog, which the About box must not do.
AboutDialog::AboutDialog (VmProcessor& processor)
    : VmModalDialog ("About", new AboutComponent (processor), false, true)
{
}

bool AboutDialog::keyPressed (const juce::KeyPress& key)
{
    // Returning true marks the key as used; for other keys false lets the framework go on looking
    // for a handler.
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        exitModalState (1);
        return true;
    }
    return false;
}

namespace
{
bool runNameDialog (VmPresetNameDialog& dialog, juce::String& name)
{
    // Cancel, the close button and Escape at the window all arrive here as 0, and name has not
    // been touched by then.
    if (dialog.runModalLoop() == 0)
        return false;
    name = dialog.GetName();
    return true;
}
}

bool RunSaveAsPresetDialog (juce::String& name)
{
    SaveAsDialog dialog;
    return runNameDialog (dialog, name);
}

bool RunRenameDialog (juce::String& name)
{
    // The dialog copies name into its field while being built, so the same variable can serve as
    // start text and result.
    RenameDialog dialog (name);
    return runNameDialog (dialog, name);
}

void RunAboutDialog (VmProcessor& processor)
{
    AboutDialog dialog (processor);
    // The result is ignored, since OK and dismissal mean the same here.
    dialog.runModalLoop();
}
