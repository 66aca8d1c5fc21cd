/*
 * Lets the user rename, delete and reorder preset records in a list box. The window shows a
 * component whose buttons call the list editor; the editor holds the array of record pointers, and
 * the list model reads its rows from that array, so a change to it must be followed by a refresh
 * of the list box. Renaming and deleting act on the records at once and Cancel does not bring them
 * back, so the caller hands in copies and collects what is left after the modal loop.
 */
#include "editor/VmPresetManagerWindow.h"

#include "editor/VmDialogs.h"

namespace
{
const juce::Colour contentColour (0xff323e44);
const juce::Colour listFrameColour (0xff808080);
const juce::Rectangle<int> listBounds (16, 16, 320, 288);
constexpr int contentWidth = 352;
constexpr int contentHeight = 408;

// The row height's share taken by the name's font.
constexpr float rowFontScale = 0.7f;
}

PresetListItemModel::PresetListItemModel (PresetListEditor& owner)
    : editor (owner)
{
}

int PresetListItemModel::getNumRows()
{
    return editor.GetPresets().size();
}

void PresetListItemModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    auto& lookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
    if (selected)
        g.fillAll (lookAndFeel.findColour (juce::TextEditor::highlightColourId));

    const auto& presets = editor.GetPresets();
    // A list box may ask for a row beyond the end of the model, so row is checked before the array
    // is read.
    if (row < 0 || row >= presets.size() || presets[row] == nullptr)
        return;

    g.setColour (lookAndFeel.findColour (juce::TextEditor::textColourId));
    // A row 20 pixels high gets a font 14 high.
    g.setFont ((float) height * rowFontScale);
    g.drawText (juce::String::fromUTF8 (presets[row]->name), 5, 0, width, height,
                juce::Justification::centredLeft, true);
}

void PresetListItemModel::listBoxItemDoubleClicked (int, const juce::MouseEvent&)
{
    // The clicked row needs no passing on: the first click of the pair has already selected it.
    editor.RenameSelected();
}

void PresetListItemModel::deleteKeyPressed (int)
{
    editor.DeleteSelected();
}

void PresetListItemModel::selectedRowsChanged (int)
{
}

PresetListEditor::PresetListEditor()
    : juce::Component ("PresetListEditor")
{
    listBox.setModel (&model);
    listBox.setMultipleSelectionEnabled (false);
    addAndMakeVisible (listBox);
}

PresetListEditor::~PresetListEditor()
{
    // presets is destroyed before listBox, and the model reads presets, so the list box is
    // detached first. Records still in the array are not freed here.
    listBox.setModel (nullptr);
}

void PresetListEditor::resized()
{
    listBox.setBounds (getLocalBounds().reduced (4));
}

void PresetListEditor::SetPresets (const juce::Array<PresetData*>& newPresets)
{
    presets = newPresets;
    listBox.updateContent();
    // updateContent looks at the number of rows; the repaint also shows new names when that number
    // stays the same.
    listBox.repaint();
}

void PresetListEditor::RenameSelected()
{
    const int row = listBox.getSelectedRow (0);
    if (row < 0 || row >= presets.size() || presets[row] == nullptr)
        return;

    // The dialog works on a copy of the name, so the record keeps its old one unless the dialog
    // returns true.
    juce::String name = juce::String::fromUTF8 (presets[row]->name);
    if (RunRenameDialog (name))
    {
        PresetSetName (presets[row], name.toRawUTF8());
        listBox.repaint();
    }
}

void PresetListEditor::DeleteSelected()
{
    const int row = listBox.getSelectedRow (0);
    if (row < 0 || row >= presets.size())
        return;

    PresetFree (presets.removeAndReturn (row));
    // After the removal the same row holds the next record, so the selection can stay. Only a
    // deleted last row needs a new one: deleting row 4 of five leaves rows 0 to 3, and row 3 is
    // selected. An emptied list ends without a selection.
    if (row >= presets.size())
    {
        listBox.deselectRow (row);
        if (! presets.isEmpty())
            listBox.selectRow (presets.size() - 1);
    }
    listBox.updateContent();
}

void PresetListEditor::moveSelected (int step)
{
    const int row = listBox.getSelectedRow (0);
    const int target = row + step;
    // The target must be checked as well, because juce::Array::move puts an item at the end when
    // its target is negative: the first preset moved up would jump to the bottom.
    if (row < 0 || row >= presets.size() || target < 0 || target >= presets.size())
        return;

    presets.move (row, target);
    // The list box selects row numbers, not records, so the selection is moved along with the
    // preset and repeated clicks keep moving the same one.
    listBox.deselectRow (row);
    listBox.selectRow (target);
    listBox.repaint();
}

void PresetListEditor::MoveSelectedUp()
{
    moveSelected (-1);
}

void PresetListEditor::MoveSelectedDown()
{
    moveSelected (1);
}

PresetMgrComponent::PresetMgrComponent()
    : renameButton ("renameButton"),
      deleteButton ("deleteButton"),
      upButton ("upButton"),
      downButton ("downButton"),
      cancelButton ("cancelButton"),
      okButton ("okButton")
{
    struct Placement
    {
        juce::TextButton& button;
        const char* text;
        juce::Rectangle<int> bounds;
    };
    const Placement placements[] = {
        { renameButton, "Rename", { 16, 320, 72, 24 } },
        { deleteButton, "Delete", { 96, 320, 72, 24 } },
        { upButton, "Move Up", { 176, 320, 72, 24 } },
        { downButton, "Move Dn", { 256, 320, 72, 24 } },
        { cancelButton, "Cancel", { 16, 368, 72, 24 } },
        { okButton, "OK", { 256, 368, 72, 24 } },
    };
    for (const auto& p : placements)
    {
        addAndMakeVisible (p.button);
        p.button.setButtonText (p.text);
        p.button.addListener (this);
        p.button.setBounds (p.bounds);
    }

    addAndMakeVisible (listEditor);
    // Setting the size calls resized(), which places the list; the buttons already have their
    // fixed bounds.
    setSize (contentWidth, contentHeight);
}

PresetMgrComponent::~PresetMgrComponent() = default;

void PresetMgrComponent::paint (juce::Graphics& g)
{
    g.fillAll (contentColour);
    g.setColour (listFrameColour);
    // The frame lies one pixel outside the list, 322 by 290 at (15, 15), since the list is a child
    // and would paint over a frame inside its own bounds.
    g.drawRect (listBounds.expanded (1), 1);
}

void PresetMgrComponent::resized()
{
    listEditor.setBounds (listBounds);
}

void PresetMgrComponent::buttonClicked (juce::Button* button)
{
    if (button == &renameButton)
        listEditor.RenameSelected();
    else if (button == &deleteButton)
        listEditor.DeleteSelected();
    else if (button == &upButton)
        listEditor.MoveSelectedUp();
    else if (button == &downButton)
        listEditor.MoveSelectedDown();
    else if (button == &cancelButton)
    {
        // Cancel takes the same way out as the title bar's close button, so both end the loop with
        // 0.
        if (auto* window = dynamic_cast<juce::DocumentWindow*> (getTopLevelComponent()))
            window->closeButtonPressed();
    }
    else if (button == &okButton)
        getTopLevelComponent()->exitModalState (1);
}

void PresetMgrComponent::SetPresetList (const juce::Array<PresetData*>& presets)
{
    listEditor.SetPresets (presets);
}

juce::Array<PresetData*> PresetMgrComponent::GetPresetList() const
{
    return listEditor.GetPresets();
}

PresetMgrWindow::PresetMgrWindow()
    : juce::DocumentWindow ("Preset Manager", juce::Colour (0xffffffff), juce::DocumentWindow::allButtons, true)
{
    const auto area = getParentMonitorArea();
    setBounds ((int) (0.25 * area.getWidth()),
               (int) (0.25 * area.getHeight()),
               juce::jmax (850, (int) (0.5 * area.getWidth())),
               juce::jmax (600, (int) (0.7 * area.getHeight())));
    // The true fits the window to the component, 352 by 408 plus title bar and border, in place of
    // the width and height set above.
    setContentNonOwned (&component, true);
    setVisible (true);
    setAlwaysOnTop (true);
}

PresetMgrWindow::~PresetMgrWindow()
{
    // The component is a member and goes before the DocumentWindow base does, so the base lets go
    // of it first.
    clearContentComponent();
}

void PresetMgrWindow::closeButtonPressed()
{
    // Only the modal loop ends here; the window lives on, so its owner can still fetch the preset
    // list.
    exitModalState (0);
}
