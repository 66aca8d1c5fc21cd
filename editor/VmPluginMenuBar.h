// The strip of image buttons across the top of the editor: Bypass, Undo,
// Copy, A, B, previous preset, the preset name, next preset, the Preset menu
// (factory and user presets, Save As, Save, Import, Export, the user preset
// manager) and the Tools menu (About, the user manual, Preferences). It drives
// the editor's preset manager and its first bank; a 100 ms timer keeps the
// shown preset name up to date. Message thread only; menus, file choosers and
// dialogs are modal.
#pragma once

#include "editor/VmComponents.h"
#include "editor/VmImageButton.h"
#include "editor/VmStaticText.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VmEditor;
class VmPluginPresetMgr;
class VmPresetMgr;
class VmProcessor;

class VmPluginMenuBar : public juce::Component, public juce::Button::Listener, public juce::Timer
{
public:
    // Rows of the layout table.
    enum Item
    {
        itemBypass = 0,
        itemUndo,
        itemCopy,
        itemBankA,
        itemBankB,
        itemPrevious,
        itemName,
        itemNext,
        itemPreset,
        itemTools,
        numItems
    };

    // Preset menu command ids. The presets' ids pass over this range (see
    // PresetMenuId), so no number of presets ever reaches a command.
    enum PresetMenuId
    {
        idSaveAs = 1000,
        idSave = 1001,
        idImport = 1002,
        idExport = 1003,
        idUserPresetManager = 1004
    };

    // The Preset menu id of preset index (factory presets first): index + 1
    // below the commands, and past them from there on.
    static int PresetMenuId (int index);
    // The preset index of a Preset menu id; -1 for a command, 0 or a
    // negative id.
    static int PresetIndexOfMenuId (int id);

    // Tools menu ids.
    enum ToolsMenuId
    {
        idAbout = 1,
        idOpenManual = 4,
        idPreferences = 5
    };

    // manager and editor are not owned; font draws the preset name.
    VmPluginMenuBar (VmPluginPresetMgr* manager, VmEditor* editor, BitmapFont* font);
    ~VmPluginMenuBar() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void timerCallback() override;

    // The Bypass button's state without a notification (on while the module
    // is disabled).
    void SetBypassShown (bool on);

    // The Preset menu for the first bank as it stands.
    juce::PopupMenu BuildPresetMenu() const;
    // Carries out a Preset menu result (0: dismissed).
    void presetMenuCallback (int result);
    // The Tools menu.
    juce::PopupMenu BuildToolsMenu() const;
    // Carries out a Tools menu result (0: dismissed).
    void RunToolsCommand (int result);

    // The Save As dialog; true with the typed name on OK.
    bool RunSaveAsDialog (juce::String& name);
    // The presets of file join the user presets, and the user preset file is
    // rewritten.
    void ImportPresets (const juce::File& file);
    // The user presets are written to file.
    void ExportPresets (const juce::File& file);
    // Opens the user manual with the default application when it exists.
    void doOpenManual();

    // The button of a layout row; null for the name and out of range.
    juce::Button* GetButton (int item) const;
    const VmStaticText& GetNameText() const { return nameText; }

    // The layout of one item, in menu-bar coordinates.
    struct LayoutRow
    {
        const char* file;
        int x, y, width, height;
        int frames;
    };
    static const LayoutRow MenuBarLayoutTable[numItems];

private:
    void doBypassButton();
    void doUndoButton();
    void doCopyButton();
    void doBankAButton();
    void doBankBButton();
    // Makes slot 0 (A) or 1 (B) active, unless it is, and shows it.
    void selectSlot (int slot);
    void doLeftArrowButton();
    void doRightArrowButton();
    void doPresetButton();
    void doToolsButton();
    void doAbout();
    void doPrefs();
    // The first bank of the manager; null when it has none.
    VmPresetMgr* firstBank() const;

    VmPluginPresetMgr* manager;
    VmEditor* editor;
    VmProcessor* processor;

    ImageStrip strips[numItems];
    BitmapFont* font;
    VmStaticText nameText;

    VmImageButton bypassButton { juce::String() };
    VmImageButton undoButton { juce::String() };
    VmImageButton copyButton { juce::String() };
    VmImageButton bankAButton { juce::String() };
    VmImageButton bankBButton { juce::String() };
    VmImageButton previousButton { juce::String() };
    VmImageButton nextButton { juce::String() };
    VmPresetMenuButton presetButton { juce::String() };
    VmImageButton toolsButton { juce::String() };
    // The buttons by layout row (none for the name).
    VmImageButton* buttons[numItems];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VmPluginMenuBar)
};
