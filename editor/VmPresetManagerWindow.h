// The preset manager window: renames, deletes and reorders copies of the
// user presets of a bank, which the bank takes back when the window ends with
// OK. Run modally by the bank's RunPresetMgrWindow on the message thread.
#pragma once

#include "plugin/core/PresetData.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PresetListEditor;

class PresetListItemModel : public juce::ListBoxModel
{
public:
    explicit PresetListItemModel (PresetListEditor& owner);

    int getNumRows() override;
    // The preset's name in the default look and feel's text editor colours.
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& event) override;
    // Delete and Backspace.
    void deleteKeyPressed (int lastRowSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;

private:
    PresetListEditor& editor;
};

// The list of presets being edited, in display order. It frees a preset only
// when the user deletes it; the rest belong to whoever handed them over.
class PresetListEditor : public juce::Component
{
public:
    PresetListEditor();
    ~PresetListEditor() override;

    void resized() override;

    // Each acts on the first selected row; nothing without a selection.
    void RenameSelected();
    void DeleteSelected();
    void MoveSelectedUp();
    void MoveSelectedDown();

    void SetPresets (const juce::Array<PresetData*>& presets);
    const juce::Array<PresetData*>& GetPresets() const { return presets; }
    juce::ListBox& GetListBox() { return listBox; }

private:
    // r moves to r + step.
    void moveSelected (int step);

    PresetListItemModel model { *this };
    juce::ListBox listBox;
    juce::Array<PresetData*> presets;
};

class PresetMgrComponent : public juce::Component, public juce::Button::Listener
{
public:
    PresetMgrComponent();
    ~PresetMgrComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    // The list becomes a copy of presets (the pointers, not the records).
    void SetPresetList (const juce::Array<PresetData*>& presets);
    // The presets as the user left them, in their new order.
    juce::Array<PresetData*> GetPresetList() const;

    PresetListEditor& GetListEditor() { return listEditor; }

private:
    juce::TextButton renameButton, deleteButton, upButton, downButton, cancelButton, okButton;
    PresetListEditor listEditor;
};

class PresetMgrWindow : public juce::DocumentWindow
{
public:
    PresetMgrWindow();
    ~PresetMgrWindow() override;

    // Ends the modal loop with 0.
    void closeButtonPressed() override;

    PresetMgrComponent& GetComponent() { return component; }

private:
    PresetMgrComponent component;
};
