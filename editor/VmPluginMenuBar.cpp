/*
 * Builds a row of toggle buttons around a name text and turns each click into a call on the preset
 * manager, its first bank, the processor or the editor. A click flips the button's toggle before
 * its handler runs, so handlers read the new state and then put momentary buttons back to off. The
 * two menu buttons block in a modal menu, pass the chosen id to a command function and are
 * released there. A timer polls the manager for the name instead of waiting to be told of changes.
 */
#include "editor/VmPluginMenuBar.h"

#include "dsp/VmLog.h"
#include "editor/VmDialogs.h"
#include "editor/VmEditor.h"
#include "editor/VmPluginPresetMgr.h"
#include "editor/VmPresetMgr.h"
#include "plugin/VmPluginPlatform.h"
#include "plugin/VmProcessor.h"
#include "plugin/VmProcessorConfig.h"

namespace
{
const char* const logTag = "VmPluginMenuBar";
constexpr int namePeriodMs = 100;

void logHandler (const char* name)
{
    if (VmLogLevel >= VM_LOG_INFO)
        VmLogInfo (logTag, "%s", name);
}

// Returns a button to its off frame after its action. Without a notification, the change does not
// call buttonClicked again.
void release (juce::Button& b)
{
    b.setToggleState (false, juce::dontSendNotification);
}
}

// Rows must stay in the order of Item, which indexes this table, the strips and the buttons alike.
// Some neighbours overlap slightly: Undo spans 47 to 88 while Copy starts at 87. The last number
// is the strip's frame count, from which the button picks its frame for each state.
const VmPluginMenuBar::LayoutRow VmPluginMenuBar::MenuBarLayoutTable[numItems] = {
    { "Velmar_STANDARDS_TB_BYPASS.png", 0, 0, 47, 30, 4 },
    { "Velmar_STANDARDS_TB_UNDO.png", 47, 0, 41, 30, 2 },
    { "Velmar_STANDARDS_TB_COPY.png", 87, 0, 41, 30, 2 },
    { "Velmar_STANDARDS_TB_CACHE_A.png", 127, 0, 21, 30, 4 },
    { "Velmar_STANDARDS_TB_CACHE_B.png", 147, 0, 21, 30, 4 },
    { "Velmar_STANDARDS_TB_PREVIOUS.png", 167, 0, 21, 30, 2 },
    { nullptr, 187, 6, 224, 18, 0 },
    { "Velmar_STANDARDS_TB_NEXT.png", 411, 0, 21, 30, 2 },
    { "Velmar_STANDARDS_TB_PRESET_2st.png", 430, 0, 41, 30, 2 },
    { "Velmar_STANDARDS_TB_TOOLS_2st.png", 470, 0, 41, 30, 2 },
};

// The processor is reached through the editor, so with a null editor the About, manual and
// Preferences commands do nothing.
VmPluginMenuBar::VmPluginMenuBar (VmPluginPresetMgr* m, VmEditor* e, BitmapFont* f)
    : manager (m), editor (e), processor (e != nullptr ? &e->getVmProcessor() : nullptr), font (f), nameText (f)
{
    buttons[itemBypass] = &bypassButton;
    buttons[itemUndo] = &undoButton;
    buttons[itemCopy] = &copyButton;
    buttons[itemBankA] = &bankAButton;
    buttons[itemBankB] = &bankBButton;
    buttons[itemPrevious] = &previousButton;
    buttons[itemName] = nullptr;
    buttons[itemNext] = &nextButton;
    buttons[itemPreset] = &presetButton;
    buttons[itemTools] = &toolsButton;

    // Strips are loaded before the buttons get them, because SetButtonStrip reads the frame count
    // at once. The name row has no file and keeps an empty strip.
    for (int i = 0; i < numItems; ++i)
        if (MenuBarLayoutTable[i].file != nullptr)
            strips[i] = ImageStrip (VmGuiFile (MenuBarLayoutTable[i].file), MenuBarLayoutTable[i].frames);

    // Children in layout order, the name text among the buttons.
    for (int item = 0; item < numItems; ++item)
    {
        if (item == itemName)
        {
            addAndMakeVisible (nameText);
            continue;
        }
        VmImageButton* b = buttons[item];
        addAndMakeVisible (b);
        b->addListener (this);
        // The button keeps a pointer into strips, so that array must outlive the buttons; being
        // declared before them, it is destroyed after them.
        b->SetButtonStrip (&strips[item]);
        // Every button toggles, even the momentary ones: their on state keeps the pressed frame of
        // a two-frame strip showing until the handler releases them.
        b->setClickingTogglesState (true);
    }
    // The menus open on the press, without waiting for the mouse button to come up.
    presetButton.setTriggeredOnMouseDown (true);
    toolsButton.setTriggeredOnMouseDown (true);

    bankAButton.setToggleState (true, juce::dontSendNotification);

    startTimer (namePeriodMs);
}

VmPluginMenuBar::~VmPluginMenuBar()
{
    stopTimer();
}

juce::Button* VmPluginMenuBar::GetButton (int item) const
{
    return item >= 0 && item < numItems ? buttons[item] : nullptr;
}

void VmPluginMenuBar::paint (juce::Graphics&)
{
}

void VmPluginMenuBar::resized()
{
    for (int i = 0; i < numItems; ++i)
    {
        const LayoutRow& row = MenuBarLayoutTable[i];
        // The name's entry in buttons is null, so its row has to be diverted to the text
        // component.
        juce::Component* c = i == itemName ? static_cast<juce::Component*> (&nameText) : buttons[i];
        c->setBounds (row.x, row.y, row.width, row.height);
    }
}

// Preset stepping and the Preset menu work on bank 0, whichever of A and B is active.
VmPresetMgr* VmPluginMenuBar::firstBank() const
{
    return manager != nullptr ? manager->GetBank (0) : nullptr;
}

// Setting the state silently shows a bypass change without pushing the parameter back through
// doBypassButton.
void VmPluginMenuBar::SetBypassShown (bool on)
{
    bypassButton.setToggleState (on, juce::dontSendNotification);
}

void VmPluginMenuBar::buttonClicked (juce::Button* button)
{
    if (button == &bypassButton)
        doBypassButton();
    else if (button == &undoButton)
        doUndoButton();
    else if (button == &copyButton)
        doCopyButton();
    else if (button == &bankAButton)
        doBankAButton();
    else if (button == &bankBButton)
        doBankBButton();
    else if (button == &previousButton)
        doLeftArrowButton();
    else if (button == &nextButton)
        doRightArrowButton();
    else if (button == &presetButton)
        doPresetButton();
    else if (button == &toolsButton)
        doToolsButton();
}

void VmPluginMenuBar::timerCallback()
{
    if (manager == nullptr)
        return;
    // Banks refresh their names first, so that the active slot read below can show the result
    // within the same tick.
    for (int i = 0; i < manager->GetNumBanks(); ++i)
        manager->GetBank (i)->UpdateName();

    const PresetData* slot = manager->GetActiveSlot();
    // Without an active slot the name becomes empty and the text is cleared.
    const juce::String name = slot != nullptr ? juce::String::fromUTF8 (slot->name) : juce::String();
    if (name != nameText.getText() && VmLogLevel >= VM_LOG_INFO)
        VmLogInfo (logTag, "preset name changing from %s to %s", nameText.getText().toRawUTF8(), name.toRawUTF8());
    nameText.setText (name);
}

void VmPluginMenuBar::doBypassButton()
{
    logHandler ("doBypassButton");
    // The parameter is the inverse of the button: a click that turns Bypass on sends 0, and one
    // that turns it off sends 1.
    if (manager != nullptr)
        manager->PushParam (manager->GetDesc().bypassIndex, bypassButton.getToggleState() ? 0.0f : 1.0f);
}

void VmPluginMenuBar::doUndoButton()
{
    logHandler ("doUndoButton");
    if (manager != nullptr)
        manager->Undo();
    release (undoButton);
}

void VmPluginMenuBar::doCopyButton()
{
    logHandler ("doCopyButton");
    if (manager != nullptr)
        manager->CopyAB();
    release (copyButton);
}

void VmPluginMenuBar::doBankAButton()
{
    logHandler ("doBankAButton");
    selectSlot (0);
}

void VmPluginMenuBar::doBankBButton()
{
    logHandler ("doBankBButton");
    selectSlot (1);
}

void VmPluginMenuBar::selectSlot (int slot)
{
    juce::Button& chosen = slot == 0 ? bankAButton : bankBButton;
    juce::Button& other = slot == 0 ? bankBButton : bankAButton;
    // The active slot's button stays on; nothing else happens.
    if (manager == nullptr || manager->GetActive() == slot)
    {
        // The click has just flipped the active slot's button off, so it is turned on again.
        chosen.setToggleState (true, juce::dontSendNotification);
        return;
    }
    if (slot == 0)
        manager->SelectBankA();
    else
        manager->SelectBankB();
    // Only the other button is changed here, since the chosen one was already flipped by the
    // click.
    release (other);
}

void VmPluginMenuBar::doLeftArrowButton()
{
    logHandler ("doLeftArrowButton");
    if (VmPresetMgr* bank = firstBank())
        bank->PrevPreset();
    release (previousButton);
}

void VmPluginMenuBar::doRightArrowButton()
{
    logHandler ("doRightArrowButton");
    if (VmPresetMgr* bank = firstBank())
        bank->NextPreset();
    release (nextButton);
}

namespace
{
// The ids of the presets below the commands: 1 .. 999.
constexpr int presetIdsBelowCommands = VmPluginMenuBar::idSaveAs - 1;
// Both ends of the id range count: 1004 - 1000 + 1 = 5. A command added after idUserPresetManager
// would need this bound moved, or its id would be read as a preset.
constexpr int numPresetMenuCommands = VmPluginMenuBar::idUserPresetManager - VmPluginMenuBar::idSaveAs + 1;
}

// Index 998 gets id 999, the last below the commands; index 999 jumps over the five command ids to
// 1005. Id 0 is left free because the menu returns it when dismissed.
int VmPluginMenuBar::PresetMenuId (int index)
{
    return index < presetIdsBelowCommands ? index + 1 : index + 1 + numPresetMenuCommands;
}

// Exact inverse of PresetMenuId, so the two must change together: id 1005 gives 1005 - 1 - 5 =
// 999. Command ids match neither range.
int VmPluginMenuBar::PresetIndexOfMenuId (int id)
{
    if (id >= 1 && id <= presetIdsBelowCommands)
        return id - 1;
    if (id > idUserPresetManager)
        return id - 1 - numPresetMenuCommands;
    return -1;
}

juce::PopupMenu VmPluginMenuBar::BuildPresetMenu() const
{
    juce::PopupMenu menu;
    VmPresetMgr* bank = firstBank();
    if (bank == nullptr)
        return menu;

    // A modified preset no longer equals its stored form, so -1 leaves every item without a tick.
    const int ticked = bank->IsModified() ? -1 : bank->GetCurrent();
    const int numFactory = bank->GetNumFactory();

    juce::PopupMenu factory;
    const juce::StringArray factoryNames = bank->GetFactoryNames();
    for (int i = 0; i < factoryNames.size(); ++i)
        factory.addItem (PresetMenuId (i), factoryNames[i], true, i == ticked);

    juce::PopupMenu user;
    const juce::StringArray userNames = bank->GetUserNames();
    // User presets follow the factory ones in a single index range: with 10 factory presets, the
    // first user preset has index 10 and id 11.
    for (int j = 0; j < userNames.size(); ++j)
        user.addItem (PresetMenuId (numFactory + j), userNames[j], true, numFactory + j == ticked);

    menu.addSubMenu ("Factory", factory);
    menu.addSubMenu ("User", user);
    menu.addItem (idSaveAs, "Save As...", true);
    // Save is offered only when the bank allows it and there are changes to store.
    menu.addItem (idSave, "Save", bank->CanSavePreset() && bank->IsModified());
    menu.addItem (idImport, "Import...", true);
    menu.addItem (idExport, "Export...", true);
    menu.addItem (idUserPresetManager, "User Preset Manager", bank->GetNumUser() > 0);
    return menu;
}

void VmPluginMenuBar::doPresetButton()
{
    logHandler ("doPresetButton");
    // Blocks until the menu closes. An absent bank gives an empty menu.
    const int result = BuildPresetMenu().showMenu (juce::PopupMenu::Options().withTargetComponent (&presetButton));
    presetMenuCallback (result);
}

bool VmPluginMenuBar::RunSaveAsDialog (juce::String& name)
{
    return RunSaveAsPresetDialog (name);
}

void VmPluginMenuBar::ImportPresets (const juce::File& file)
{
    if (manager == nullptr)
        return;
    const std::string path = file.getFullPathName().toStdString();
    // The lambda refers to the local path, so it must have run by the time this function returns.
    manager->UpdatePresetFile ([this, &path] { manager->ReadPresetFile (path); });
}

void VmPluginMenuBar::ExportPresets (const juce::File& file)
{
    if (manager != nullptr)
        manager->WritePresetFile (file.getFullPathName().toStdString());
}

void VmPluginMenuBar::presetMenuCallback (int result)
{
    if (VmLogLevel >= VM_LOG_INFO)
        VmLogInfo (logTag, "presetMenuCallback %d", result);

    VmPresetMgr* bank = firstBank();
    if (bank != nullptr)
    {
        // Preset ids are tested first; a command or a dismissal yields -1 and goes on to the
        // comparisons below, where 0 matches nothing.
        if (const int index = PresetIndexOfMenuId (result); index >= 0)
        {
            bank->SelectPreset (index);
        }
        else if (result == idSaveAs)
        {
            juce::String name;
            // A cancelled dialog saves nothing, and the same holds for the two file choosers
            // below.
            if (RunSaveAsDialog (name))
                bank->SavePresetAs (name);
        }
        else if (result == idSave)
        {
            bank->SavePreset();
        }
        else if (result == idImport)
        {
            juce::FileChooser chooser ("Select file to open", juce::File(), juce::String());
            if (chooser.browseForFileToOpen())
                ImportPresets (chooser.getResult());
        }
        else if (result == idExport)
        {
            juce::FileChooser chooser ("Save file as", juce::File(), juce::String());
            if (chooser.browseForFileToSave (true))
                ExportPresets (chooser.getResult());
        }
        else if (result == idUserPresetManager)
        {
            bank->RunPresetMgrWindow();
        }
    }
    // Reached on every path, including dismissal and a missing bank, so the button never stays lit
    // after its menu.
    release (presetButton);
}

juce::PopupMenu VmPluginMenuBar::BuildToolsMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (idAbout, "About", true);
    menu.addItem (idOpenManual, "Open User Manual", true);
    menu.addItem (idPreferences, "Preferences", true);
    return menu;
}

void VmPluginMenuBar::doToolsButton()
{
    logHandler ("doToolsButton");
    const int result = BuildToolsMenu().showMenu (juce::PopupMenu::Options().withTargetComponent (&toolsButton));
    RunToolsCommand (result);
}

void VmPluginMenuBar::RunToolsCommand (int result)
{
    switch (result)
    {
        case idAbout: doAbout(); break;
        case idOpenManual: doOpenManual(); break;
        case idPreferences: doPrefs(); break;
        default: break;
    }
    // Runs after the command, so the button stays lit while a modal dialog is open, and a
    // dismissed menu releases it too.
    release (toolsButton);
}

void VmPluginMenuBar::doAbout()
{
    logHandler ("doAbout");
    if (processor != nullptr)
        RunAboutDialog (*processor);
}

void VmPluginMenuBar::doOpenManual()
{
    logHandler ("doOpenManual");
    // The manual's path comes from the configuration, so without one there is nothing to open.
    if (processor == nullptr || processor->getConfig() == nullptr)
        return;
    const juce::File manual = processor->getConfig()->GetManualPath();
    // A missing manual, or a folder of that name, is passed over in silence.
    if (manual.getFullPathName().isNotEmpty() && manual.existsAsFile())
        VmOpenDocument (manual);
}

void VmPluginMenuBar::doPrefs()
{
    logHandler ("doPrefs");
    if (processor == nullptr)
        return;
    // Alt is read from the keyboard at this moment, so it must still be held once the menu item
    // has been chosen.
    const bool showLogging = juce::ModifierKeys::getCurrentModifiersRealtime().isAltDown();
    // The editor reloads its preferences only when the dialog returns true; otherwise the current
    // settings stay in force.
    if (processor->showPrefsDialog (showLogging) && editor != nullptr)
        editor->reloadPrefs();
}
