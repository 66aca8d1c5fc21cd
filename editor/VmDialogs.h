// The editor's small modal dialogs: Save As and Rename, which ask for a
// preset name, and About, which shows the product line, the build date and
// the maker's logo. Each lives within the call that runs it; message thread
// only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VmProcessor;

// The name field with its label and the Cancel and OK buttons of Save As and
// Rename. OK and Return end the dialog with 1, Cancel with 0; Escape in the
// field does nothing. The field takes no more than the preset file keeps of
// a name (127 bytes of UTF-8) and no double quote or line break.
class SaveAsPresetComponent : public juce::Component,
                              public juce::TextEditor::Listener,
                              public juce::Button::Listener
{
public:
    // The field starts with initialName, all of it selected.
    explicit SaveAsPresetComponent (const juce::String& initialName);
    ~SaveAsPresetComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;

    juce::String GetName() const { return nameField.getText(); }
    juce::TextEditor& GetNameField() { return nameField; }

private:
    juce::Label label;
    juce::TextEditor nameField;
    juce::TextButton cancelButton;
    juce::TextButton okButton;
};

// The product string, the build date and the logo; OK ends the dialog with
// 1, a click on the background or the logo with 0. The click ends it when
// the button comes up, so that the press and its release both reach this
// window and the editor below gets its next click whole.
class AboutComponent : public juce::Component, public juce::Button::Listener
{
public:
    explicit AboutComponent (VmProcessor& processor);
    ~AboutComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    // The logo as the image cache holds it.
    const juce::Image& GetLogo() const { return logo; }

private:
    juce::Label productLabel;
    juce::Label buildDateLabel;
    juce::TextButton okButton;
    juce::Image logo;
    bool pressedOnBackground = false;
};

// The window every one of these dialogs shares: azure, a close button only,
// on the desktop and on top, sized to its owned content and centred. The
// close button ends the modal loop with 0.
class VmModalDialog : public juce::DialogWindow
{
public:
    VmModalDialog (const juce::String& title, juce::Component* content, bool escapeCloses, bool takesFocus);
    ~VmModalDialog() override;

    void closeButtonPressed() override;
};

// A preset name dialog: Save As and Rename differ only in title and start
// text. Escape that reaches the window closes it with 0.
class VmPresetNameDialog : public VmModalDialog
{
public:
    VmPresetNameDialog (const juce::String& title, const juce::String& initialName);

    SaveAsPresetComponent& GetNameComponent() const;
    juce::String GetName() const { return GetNameComponent().GetName(); }
};

class SaveAsDialog : public VmPresetNameDialog
{
public:
    SaveAsDialog();
};

class RenameDialog : public VmPresetNameDialog
{
public:
    explicit RenameDialog (const juce::String& currentName);
};

// Return ends it with 1; no other key is used, so Escape leaves it open.
class AboutDialog : public VmModalDialog
{
public:
    explicit AboutDialog (VmProcessor& processor);

    bool keyPressed (const juce::KeyPress& key) override;
};

// Each runs its dialog modally and deletes it. Save As starts with an empty
// field and Rename with name; on OK both return true with the typed text in
// name (an empty text too) and leave name alone otherwise.
bool RunSaveAsPresetDialog (juce::String& name);
bool RunRenameDialog (juce::String& name);
void RunAboutDialog (VmProcessor& processor);
