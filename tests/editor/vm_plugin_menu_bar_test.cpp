// The menu bar of the product editor: the Preset menu's items, ids, ticks and
// enabled states, choosing, stepping through, saving, importing and
// exporting presets, the Save As dialog, A/B, Undo and Copy, the Bypass
// button, the preset name with its modified mark, and the Tools menu's
// manual and Preferences commands.
#include "TrxEditorFixture.h"
#include "tests/common/TestUserFolder.h"

#include "dsp/VmLog.h"
#include "editor/VmPluginMenuBar.h"
#include "editor/VmPluginPresetMgr.h"
#include "editor/VmPresetMgr.h"
#include "plugin/core/PresetData.h"

#include <algorithm>
#include <vector>

// Last: it removes the X headers' macros again.
#include "VirtualDisplay.h"

namespace
{
// Namespace-scope initialisation prepares the display before any test body runs. The tests that
// open a dialog assert this result first, so a machine without a display fails there with a clear
// reason.
const bool displayPrepared = PrepareVirtualDisplay();

// Parameter indexes, valid both for the processor's parameter calls and for PresetData::values. In
// the preset text written further down, the hum frequency is likewise the fourth number, index 3.
// The gaps are indexes these tests have no use for.
enum
{
    pEnable = 0,
    pHumFreq = 3,
    pHumWidth = 5
};

// Factory presets come first in the bank's list, so this count is also the index of the first user
// preset. User preset j sits at numFactory + j: "Mine 2", with j = 1, has index 7 and menu id 8.
constexpr int numFactory = 6;

// A copied snapshot of one popup menu entry. Holding plain values lets a test compare a whole menu
// after the juce::PopupMenu it came from has been destroyed.
struct MenuItem
{
    int id;
    juce::String text;
    bool enabled;
    bool ticked;
    // With this, EXPECT_EQ on two vectors compares the order, ids, texts, enabled states and ticks
    // of a menu in one go.
    bool operator== (const MenuItem& o) const
    {
        return id == o.id && text == o.text && enabled == o.enabled && ticked == o.ticked;
    }
};

// GoogleTest finds this operator through the argument's namespace, so it has to stay beside
// MenuItem. Without it a failed comparison would print raw bytes instead of a readable item.
std::ostream& operator<< (std::ostream& os, const MenuItem& m)
{
    return os << "{" << m.id << " \"" << m.text << "\" " << (m.enabled ? "enabled" : "disabled")
              << (m.ticked ? " ticked" : "") << "}";
}

// The items of a menu, a submenu as one item with id 0 followed by its own.
std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    // The iterator stays on one menu level by default, which is why submenus are followed by hand
    // below.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked });
        // The heading has already been stored, so the submenu's entries land right behind it:
        // "Factory" with id 0, then ids 1 to 6.
        if (item.subMenu != nullptr)
            for (const auto& sub : itemsOf (*item.subMenu))
                items.push_back (sub);
    }
    return items;
}

// The result points into the caller's vector and lives no longer than it does; a call on a
// temporary vector has to use the result within the same expression. Gives nullptr when no item
// has the id, and the first match when several do, as the submenu headings do with id 0.
const MenuItem* findItem (const std::vector<MenuItem>& items, int id)
{
    for (const auto& i : items)
        if (i.id == id)
            return &i;
    return nullptr;
}

// Keeps the menu's order. Comparing the result with a one-element vector therefore proves both
// that the right item is ticked and that no other one is.
std::vector<int> tickedIds (const std::vector<MenuItem>& items)
{
    std::vector<int> ids;
    for (const auto& i : items)
        if (i.ticked)
            ids.push_back (i.id);
    return ids;
}

// Starts each test with no user preset file and an open editor prepared at 48 kHz. Tests act
// through the bar, as the menus and buttons do, and then read the outcome from the bank, the
// manager, the processor or the preset file.
class MenuBarTest : public TrxEditorFixture
{
protected:
    void SetUp() override
    {
        // Has to come before the base set-up, so that presets left by an interrupted run are gone
        // before the processor and editor exist.
        presetFile().deleteFile();
        TrxEditorFixture::SetUp();
        ASSERT_NE (processor, nullptr);
        prepare (48000.0);
        open();
        // These pointers come from the editor, so they can be fetched only after open() and are
        // not the test's to delete.
        bar = editor->GetMenuBar();
        bank = editor->GetBank();
        manager = editor->GetPresetMgr();
        ASSERT_NE (bar, nullptr);
        ASSERT_NE (bank, nullptr);
    }

    void TearDown() override
    {
        // The base class finishes first and the file is deleted afterwards, so a preset file
        // written during its teardown does not reach the next test either.
        TrxEditorFixture::TearDown();
        presetFile().deleteFile();
    }

    // The user preset file below the test home folder. Tests read it to see what reached the disk,
    // and one writes it directly to supply a large number of presets.
    static juce::File presetFile()
    {
        return TestHome().getChildFile (kTestUserAppDataInHome).getChildFile ("Velmar/Tarvex 6/Tarvex 6 Presets.txt");
    }

    // A user preset of the current values with a changed hum frequency.
    void addUserPreset (const juce::String& name, float humFreq)
    {
        // Takes the plain value in Hz, not a 0 to 1 position. Saving then captures all current
        // parameters, appends the preset to the user list and makes it the current one, so a test
        // that wants another preset current must select it afterwards.
        processor->setParamValue (pHumFreq, humFreq);
        bank->SavePresetAs (name);
    }

    // Clicks the button and runs the message loop until the click has been
    // handled: one message tells the button's listeners, the bar and one
    // added here, so once this one has heard it the bar has too.
    void click (int item)
    {
        auto* b = bar->GetButton (item);
        // A fatal assertion leaves just this helper; the calling test carries on after it.
        ASSERT_NE (b, nullptr);
        struct Heard : juce::Button::Listener
        {
            void buttonClicked (juce::Button*) override { ++clicks; }
            int clicks = 0;
        } heard;
        b->addListener (&heard);
        // Posts a message instead of calling the listeners at once, so without the event loop
        // below the test would look at the state before the click.
        b->triggerClick();
        EXPECT_TRUE (RunEventLoopUntil ([&heard] { return heard.clicks > 0; }));
        // The listener is a local object, so it has to be unregistered before this function
        // returns or the button would keep a dangling pointer.
        b->removeListener (&heard);
    }

    // Runs one poll of the editor and then one of the bar by hand, instead of waiting for their
    // timers. The bar's name text and Bypass state follow the processor by polling, so call this
    // between a change and a check of what the bar shows.
    void tick()
    {
        editor->timerCallback();
        bar->timerCallback();
    }

    VmPluginMenuBar* bar = nullptr;
    VmPresetMgr* bank = nullptr;
    VmPluginPresetMgr* manager = nullptr;
};
}

TEST_F (MenuBarTest, ButtonsSitOnTheirRowsAndAOpensOn)
{
    // Bounds are x, y, width and height within the bar. Neighbours may overlap: Undo covers 47 to
    // 47 + 41 = 88 while Copy starts at 87, and Next ends at 432 while Preset starts at 430.
    // Rounding these to a tidy grid would break the layout the test holds.
    const std::pair<int, juce::Rectangle<int>> rows[] = {
        { VmPluginMenuBar::itemBypass, { 0, 0, 47, 30 } },   { VmPluginMenuBar::itemUndo, { 47, 0, 41, 30 } },
        { VmPluginMenuBar::itemCopy, { 87, 0, 41, 30 } },    { VmPluginMenuBar::itemBankA, { 127, 0, 21, 30 } },
        { VmPluginMenuBar::itemBankB, { 147, 0, 21, 30 } },  { VmPluginMenuBar::itemPrevious, { 167, 0, 21, 30 } },
        { VmPluginMenuBar::itemNext, { 411, 0, 21, 30 } },   { VmPluginMenuBar::itemPreset, { 430, 0, 41, 30 } },
        { VmPluginMenuBar::itemTools, { 470, 0, 41, 30 } },
    };
    for (const auto& [item, bounds] : rows)
    {
        // Adds the button's item number to a failure message, since every row runs through the
        // same two checks.
        SCOPED_TRACE (item);
        EXPECT_EQ (bar->GetButton (item)->getBounds(), bounds);
        // A click flips the toggle state of such a button. For the momentary ones the bar has to
        // switch it off again after acting, which is why later tests check for a false toggle
        // state after a command.
        EXPECT_TRUE (bar->GetButton (item)->getClickingTogglesState());
    }
    // The name fills the space between the arrows: it starts at 187, one pixel inside Previous,
    // and ends at 187 + 224 = 411, where Next begins.
    EXPECT_EQ (bar->GetNameText().getBounds(), juce::Rectangle<int> (187, 6, 224, 18));
    // The two menu buttons react to the press, while Next, standing for the ordinary buttons,
    // waits for the release.
    EXPECT_TRUE (bar->GetButton (VmPluginMenuBar::itemPreset)->getTriggeredOnMouseDown());
    EXPECT_TRUE (bar->GetButton (VmPluginMenuBar::itemTools)->getTriggeredOnMouseDown());
    EXPECT_FALSE (bar->GetButton (VmPluginMenuBar::itemNext)->getTriggeredOnMouseDown());
    EXPECT_TRUE (bar->GetButton (VmPluginMenuBar::itemBankA)->getToggleState());
    EXPECT_FALSE (bar->GetButton (VmPluginMenuBar::itemBankB)->getToggleState());

    // The name is checked after a poll, and what it shows is factory preset 0, the one in force
    // when the editor opens.
    tick();
    EXPECT_EQ (bar->GetNameText().getText(), "60 Hz Hum");
}

TEST_F (MenuBarTest, PresetMenuListsFactoryThenUserPresetsWithTheirIds)
{
    // With no user presets the manager command is still listed, but disabled. The full comparison
    // below shows it enabled once there are two.
    auto items = itemsOf (bar->BuildPresetMenu());
    ASSERT_NE (findItem (items, VmPluginMenuBar::idUserPresetManager), nullptr);
    EXPECT_FALSE (findItem (items, VmPluginMenuBar::idUserPresetManager)->enabled);

    addUserPreset ("Mine 1", 70.0f);
    addUserPreset ("Mine 2", 80.0f);
    tick();
    items = itemsOf (bar->BuildPresetMenu());

    const juce::StringArray factory = bank->GetFactoryNames();
    ASSERT_EQ (factory.size(), numFactory);
    // The whole flattened menu. A preset's id is its index plus one, because a popup menu reports
    // 0 when it is dismissed, so index 7 gets id 8.
    std::vector<MenuItem> expected = { { 0, "Factory", true, false } };
    for (int i = 0; i < numFactory; ++i)
        expected.push_back ({ i + 1, factory[i], true, false });
    expected.push_back ({ 0, "User", true, false });
    expected.push_back ({ 7, "Mine 1", true, false });
    // The last saved preset is the current one and the values still match it, hence the tick.
    expected.push_back ({ 8, "Mine 2", true, true });
    expected.push_back ({ 1000, "Save As...", true, false });
    // Disabled although a user preset is current, because no value has changed since it was saved.
    expected.push_back ({ 1001, "Save", false, false });
    expected.push_back ({ 1002, "Import...", true, false });
    expected.push_back ({ 1003, "Export...", true, false });
    expected.push_back ({ 1004, "User Preset Manager", true, false });
    EXPECT_EQ (items, expected);

    // Choosing factory preset 2 applies it and ticks it.
    bar->presetMenuCallback (2);
    // Menu id 2 stands for index 1, so the bank reports 1 while the tick below is looked up by id
    // 2.
    tick();
    EXPECT_EQ (bank->GetCurrent(), 1);
    EXPECT_FLOAT_EQ (processor->getParamValue (pHumFreq), 50.0f);
    EXPECT_EQ (bar->GetNameText().getText(), factory[1]);
    EXPECT_EQ (tickedIds (itemsOf (bar->BuildPresetMenu())), std::vector<int> { 2 });
    // The Preset button is switched off again once the choice has been handled.
    EXPECT_FALSE (bar->GetButton (VmPluginMenuBar::itemPreset)->getToggleState());

    // A dismissed menu changes nothing.
    bar->presetMenuCallback (0);
    EXPECT_EQ (bank->GetCurrent(), 1);
}

TEST_F (MenuBarTest, PresetIdsNeverMeetTheCommandsHoweverManyPresetsThereAre)
{
    // Enough presets to run past the command ids: with 2006 of them, a plain index plus one would
    // give index 999 the id 1000, which belongs to Save As.
    constexpr int numUser = 2000;
    // Builds the file text directly instead of saving 2000 times. Every record has a header and 6
    // + 6 + 3 = 15 numbers, matching numparam; the fourth is the hum frequency, which cycles
    // through 40 to 99.
    juce::String text;
    for (int j = 0; j < numUser; ++j)
        text << "preset name = \"User " << j << "\", plug = Tarvex 6, version = 603, numparam = 15\n"
             << "1 0 1 " << (40 + j % 60) << " 5 0.1\n0 60 40 0 8000 0\n40 0 0\n";
    // The folder need not exist yet, and writing the file requires it.
    presetFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (presetFile().replaceWithText (text));
    // The editor was already open when the file was written, so the presets have to be loaded
    // explicitly.
    manager->ReloadPresetFile();
    ASSERT_EQ (bank->GetNumUser(), numUser);

    const auto items = itemsOf (bar->BuildPresetMenu());
    const juce::StringArray factory = bank->GetFactoryNames();
    // Collects presets and commands alike and leaves out the two headings. A preset wrongly given
    // id 0 would drop out here as well and make the count below fall short of 6 + 2000 + 5 = 2011.
    std::vector<int> presetIds;
    for (const auto& item : items)
        if (item.id != 0 && item.text != "Factory" && item.text != "User")
            presetIds.push_back (item.id);
    const std::vector<std::pair<int, const char*>> commands = {
        { 1000, "Save As..." }, { 1001, "Save" }, { 1002, "Import..." }, { 1003, "Export..." },
        { 1004, "User Preset Manager" }
    };
    ASSERT_EQ (presetIds.size(), (size_t) (numFactory + numUser) + commands.size());
    for (const auto& [id, name] : commands)
    {
        ASSERT_NE (findItem (items, id), nullptr) << id;
        EXPECT_EQ (findItem (items, id)->text, name);
    }

    // Every preset has an id of its own that is no command's and leads back
    // to it.
    std::vector<int> seen;
    for (int index = 0; index < numFactory + numUser; ++index)
    {
        const int id = VmPluginMenuBar::PresetMenuId (index);
        const MenuItem* item = findItem (items, id);
        ASSERT_NE (item, nullptr) << "preset " << index;
        // Checking the text as well as the id shows that the menu and PresetMenuId agree on the
        // mapping: index 6 is "User 0" and index 2005 is "User 1999".
        EXPECT_EQ (item->text, index < numFactory ? factory[index] : "User " + juce::String (index - numFactory));
        EXPECT_EQ (VmPluginMenuBar::PresetIndexOfMenuId (id), index);
        // Ids may lie on either side of the command range 1000 to 1004, but not inside it.
        EXPECT_TRUE (id < VmPluginMenuBar::idSaveAs || id > VmPluginMenuBar::idUserPresetManager) << id;
        seen.push_back (id);
    }
    // Sorting puts equal ids next to each other, so adjacent_find reaching the end means there is
    // no duplicate.
    std::sort (seen.begin(), seen.end());
    EXPECT_EQ (std::adjacent_find (seen.begin(), seen.end()), seen.end()) << "ids are unique";
    // The reverse mapping has to reject command ids, or choosing Save could be taken for choosing
    // a preset.
    for (const auto& [id, name] : commands)
        EXPECT_EQ (VmPluginMenuBar::PresetIndexOfMenuId (id), -1) << name;

    // Choosing presets on both sides of the commands selects them.
    for (int index : { 998, 999, 1000, numFactory + numUser - 1 })
    {
        // Index 999 is the first whose plain index plus one would hit a command, so 998, 999 and
        // 1000 cover the boundary. The display name confirms the choice: index 999 must be "User
        // 993".
        bar->presetMenuCallback (VmPluginMenuBar::PresetMenuId (index));
        EXPECT_EQ (bank->GetCurrent(), index);
        EXPECT_EQ (bank->GetDisplayName(), "User " + juce::String (index - numFactory));
    }
}

TEST_F (MenuBarTest, PreviousAndNextWrapAroundTheWholeList)
{
    addUserPreset ("Mine 1", 70.0f);
    addUserPreset ("Mine 2", 80.0f);
    // Saving made "Mine 2" current, so go back to the start of the list to step off its front.
    bank->SelectPreset (0);

    click (VmPluginMenuBar::itemPrevious);
    // The list holds 6 + 2 presets, so stepping back from index 0 leads to index 7, the last user
    // preset. The 80 Hz value shows that the preset was applied and not just marked as current.
    EXPECT_EQ (bank->GetCurrent(), numFactory + 1);
    EXPECT_FLOAT_EQ (processor->getParamValue (pHumFreq), 80.0f);
    EXPECT_FALSE (bar->GetButton (VmPluginMenuBar::itemPrevious)->getToggleState());

    click (VmPluginMenuBar::itemNext);
    EXPECT_EQ (bank->GetCurrent(), 0);
    click (VmPluginMenuBar::itemNext);
    EXPECT_EQ (bank->GetCurrent(), 1);
    EXPECT_FALSE (bar->GetButton (VmPluginMenuBar::itemNext)->getToggleState());
}

TEST_F (MenuBarTest, AnEditThatMatchesNoPresetMarksTheNameAndEnablesSaveOnlyForAUserPreset)
{
    tick();
    // Sets a 0 to 1 position that none of the presets has. If it matched one, the name would stay
    // unmarked.
    processor->setParamNormalized (pHumWidth, 0.37f);
    tick();
    EXPECT_EQ (bar->GetNameText().getText(), "60 Hz Hum*");
    auto items = itemsOf (bar->BuildPresetMenu());
    // The modified mark and the tick exclude each other: once the values have moved away from the
    // preset, no item is ticked.
    EXPECT_TRUE (tickedIds (items).empty());
    // A factory preset cannot be overwritten, so Save stays disabled here despite the edit.
    EXPECT_FALSE (findItem (items, VmPluginMenuBar::idSave)->enabled);

    addUserPreset ("Mine", 70.0f);
    // The new preset took over the 0.37 position, so a second, different position is needed to
    // make it modified.
    processor->setParamNormalized (pHumWidth, 0.61f);
    tick();
    EXPECT_EQ (bar->GetNameText().getText(), "Mine*");
    EXPECT_TRUE (findItem (itemsOf (bar->BuildPresetMenu()), VmPluginMenuBar::idSave)->enabled);

    // Save stores the values into the user preset and drops the mark.
    bar->presetMenuCallback (VmPluginMenuBar::idSave);
    tick();
    EXPECT_EQ (bar->GetNameText().getText(), "Mine");
    EXPECT_EQ (tickedIds (itemsOf (bar->BuildPresetMenu())), std::vector<int> { numFactory + 1 });
    const PresetData* saved = bank->GetPreset (numFactory);
    // PresetData holds plain values, so it is compared with getParamValue and not with the 0.61
    // position set above.
    EXPECT_FLOAT_EQ (saved->values[pHumWidth], processor->getParamValue (pHumWidth));
    EXPECT_TRUE (presetFile().loadFileAsString().contains ("Mine"));
}

TEST_F (MenuBarTest, SaveAsAddsASelectedUserPresetAndCancelChangesNothing)
{
    ASSERT_TRUE (displayPrepared);
    // Queues the dialog's answer and must be called before the command, because presetMenuCallback
    // does not return until the dialog has closed. The handler runs after this lambda has ended,
    // so it copies the name instead of keeping a reference to it.
    auto type = [] (const juce::String& name, const char* button) {
        WhenModal ([name, button] (juce::Component& modal) {
            auto* field = FindChild<juce::TextEditor> (modal, "presetName");
            ASSERT_NE (field, nullptr);
            field->setText (name);
            ClickButton (modal, button);
        });
    };

    // A name is typed before cancelling, so it is the Cancel button and not an empty field that
    // keeps the bank unchanged.
    type ("Kitchen", "cancelButton");
    bar->presetMenuCallback (VmPluginMenuBar::idSaveAs);
    EXPECT_EQ (bank->GetNumUser(), 0);

    processor->setParamValue (pHumFreq, 66.0f);
    type ("Kitchen", "OK");
    bar->presetMenuCallback (VmPluginMenuBar::idSaveAs);
    tick();
    ASSERT_EQ (bank->GetNumUser(), 1);
    // The new preset is appended and selected; as the first user preset it gets index 6.
    EXPECT_EQ (bank->GetCurrent(), numFactory);
    EXPECT_EQ (bar->GetNameText().getText(), "Kitchen");
    EXPECT_FLOAT_EQ (bank->GetPreset (numFactory)->values[pHumFreq], 66.0f);
    EXPECT_TRUE (presetFile().loadFileAsString().contains ("Kitchen"));
    EXPECT_FALSE (bar->GetButton (VmPluginMenuBar::itemPreset)->getToggleState());

    // OK on an empty field is a preset with an empty name.
    type ("", "OK");
    bar->presetMenuCallback (VmPluginMenuBar::idSaveAs);
    ASSERT_EQ (bank->GetNumUser(), 2);
    EXPECT_EQ (bank->GetUserNames()[1], "");
}

TEST_F (MenuBarTest, ExportThenImportBringsTheUserPresetsBack)
{
    addUserPreset ("Alpha", 61.0f);
    addUserPreset ("Beta", 62.0f);
    const juce::File exported = TestHome().getChildFile ("exported presets.txt");
    // Takes the target file directly, so no file chooser has to be operated.
    bar->ExportPresets (exported);
    ASSERT_TRUE (exported.existsAsFile());
    EXPECT_TRUE (exported.loadFileAsString().contains ("Alpha"));
    EXPECT_TRUE (exported.loadFileAsString().contains ("Beta"));

    // Clears the bank in memory and then writes the empty list to disk. After this the exported
    // file is the one source the presets can come back from.
    bank->ClearUserPresets();
    manager->SavePresetFile();
    EXPECT_FALSE (presetFile().loadFileAsString().contains ("Alpha"));

    bar->ImportPresets (exported);
    // Names and order both survive the round trip, so index 7 below is "Beta" with its 62 Hz.
    EXPECT_EQ (bank->GetUserNames(), juce::StringArray ({ "Alpha", "Beta" }));
    EXPECT_FLOAT_EQ (bank->GetPreset (numFactory + 1)->values[pHumFreq], 62.0f);
    // The import is kept in the user preset file.
    EXPECT_TRUE (presetFile().loadFileAsString().contains ("Beta"));
    exported.deleteFile();
}

TEST_F (MenuBarTest, ABCopyAndUndo)
{
    tick();
    // A is active: clicking it keeps it on and changes nothing.
    click (VmPluginMenuBar::itemBankA);
    // The click itself would toggle the button off, so the bar has to switch the active side back
    // on.
    EXPECT_TRUE (bar->GetButton (VmPluginMenuBar::itemBankA)->getToggleState());
    EXPECT_EQ (manager->GetActive(), 0);

    // This edit belongs to A alone. Switching to B must bring back B's own values, and returning
    // to A must bring back the 90 Hz.
    processor->setParamValue (pHumFreq, 90.0f);
    click (VmPluginMenuBar::itemBankB);
    EXPECT_EQ (manager->GetActive(), 1);
    EXPECT_TRUE (bar->GetButton (VmPluginMenuBar::itemBankB)->getToggleState());
    EXPECT_FALSE (bar->GetButton (VmPluginMenuBar::itemBankA)->getToggleState());
    // B still holds factory preset 0.
    EXPECT_FLOAT_EQ (processor->getParamValue (pHumFreq), 60.0f);

    click (VmPluginMenuBar::itemBankA);
    EXPECT_EQ (manager->GetActive(), 0);
    EXPECT_FLOAT_EQ (processor->getParamValue (pHumFreq), 90.0f);
    EXPECT_FALSE (bar->GetButton (VmPluginMenuBar::itemBankB)->getToggleState());

    // Copy A into B: switching changes no value.
    click (VmPluginMenuBar::itemCopy);
    // Copy is a momentary command and does not stay lit.
    EXPECT_FALSE (bar->GetButton (VmPluginMenuBar::itemCopy)->getToggleState());
    click (VmPluginMenuBar::itemBankB);
    // B showed 60 Hz on the earlier visit, so 90 Hz here can only come from the copy.
    EXPECT_FLOAT_EQ (processor->getParamValue (pHumFreq), 90.0f);

    // Undo after a preset load restores the values before it.
    bank->SelectPreset (1);
    // Confirms that the preset load changed the value, otherwise the undo below would prove
    // nothing.
    EXPECT_FLOAT_EQ (processor->getParamValue (pHumFreq), 50.0f);
    click (VmPluginMenuBar::itemUndo);
    EXPECT_FLOAT_EQ (processor->getParamValue (pHumFreq), 90.0f);
    EXPECT_FALSE (bar->GetButton (VmPluginMenuBar::itemUndo)->getToggleState());
}

TEST_F (MenuBarTest, BypassSwitchesTheModuleAndFollowsIt)
{
    click (VmPluginMenuBar::itemBypass);
    EXPECT_TRUE (bar->GetButton (VmPluginMenuBar::itemBypass)->getToggleState());
    // The two parameters run in opposite directions: bypass on is a bypass value of 1 and an
    // enable value of 0.
    EXPECT_FLOAT_EQ (processor->getParamValue (pEnable), 0.0f);
    EXPECT_FLOAT_EQ (processor->getBypassParameter()->getValue(), 1.0f);

    click (VmPluginMenuBar::itemBypass);
    EXPECT_FALSE (bar->GetButton (VmPluginMenuBar::itemBypass)->getToggleState());
    EXPECT_FLOAT_EQ (processor->getParamValue (pEnable), 1.0f);

    // Whoever switches the module, the button follows at the next poll.
    processor->getBypassParameter()->setValue (1.0f);
    // In JUCE, setValue stores the value without notifying the host's listeners, so the button can
    // follow only through this poll.
    tick();
    EXPECT_TRUE (bar->GetButton (VmPluginMenuBar::itemBypass)->getToggleState());
}

TEST_F (MenuBarTest, ToolsMenuAndAMissingManual)
{
    const auto items = itemsOf (bar->BuildToolsMenu());
    // The ids are not consecutive, so commands must be addressed by id and not by their position
    // in the menu.
    EXPECT_EQ (items, (std::vector<MenuItem> { { 1, "About", true, false },
                                               { 4, "Open User Manual", true, false },
                                               { 5, "Preferences", true, false } }));

    // A precondition: with a manual present, the command would take another path.
    ASSERT_FALSE (processor->getConfig()->GetManualPath().exists());
    // Compared before and after, so that a message box opened for the missing manual would be
    // noticed.
    const int modalBefore = juce::ModalComponentManager::getInstance()->getNumModalComponents();
    bar->RunToolsCommand (VmPluginMenuBar::idOpenManual);
    // Id 0 is what a dismissed menu reports; it must do nothing and still leave the button off.
    bar->RunToolsCommand (0);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), modalBefore);
    EXPECT_FALSE (bar->GetButton (VmPluginMenuBar::itemTools)->getToggleState());
}

TEST_F (MenuBarTest, AboutOpensModallyAndReturns)
{
    ASSERT_TRUE (displayPrepared);
    // Captured by reference, which works because the handler runs while RunToolsCommand is waiting
    // inside this test.
    bool shown = false;
    WhenModal ([&] (juce::Component& modal) {
        shown = modal.getName() == "About";
        ClickButton (modal, "okButton");
    });
    bar->RunToolsCommand (VmPluginMenuBar::idAbout);
    EXPECT_TRUE (shown);
}

TEST_F (MenuBarTest, PreferencesOkReloadsThemInTheEditorAndCancelDoesNot)
{
    ASSERT_TRUE (displayPrepared);
    // The starting interval has to differ from the 100 stored below, or applying the preferences
    // could not be told from ignoring them.
    ASSERT_EQ (editor->getTimerInterval(), 50);

    // Stored while the editor runs: the dialog shows the stored values and
    // OK writes them back, after which the editor applies them.
    processor->setPrefMeterUpdateMsec (100);
    // Starts as true, so that false afterwards also proves the handler has run.
    bool loggingRowShown = true;
    WhenModal ([&] (juce::Component& modal) {
        loggingRowShown = FindChild<juce::PropertyComponent> (modal, "Logging:") != nullptr;
        ClickButton (modal, "cancelButton");
    });
    bar->RunToolsCommand (VmPluginMenuBar::idPreferences);
    // Storing the new value and cancelling the dialog both leave the running editor as it was.
    EXPECT_EQ (editor->getTimerInterval(), 50);
    // Without Alt held there is no logging row.
    EXPECT_FALSE (loggingRowShown);

    WhenModal ([] (juce::Component& modal) { ClickButton (modal, "okButton"); });
    bar->RunToolsCommand (VmPluginMenuBar::idPreferences);
    EXPECT_EQ (editor->getTimerInterval(), 100);
    // The view has a timer of its own and has to be given the new interval too.
    EXPECT_EQ (editor->GetView().getTimerInterval(), 100);
    EXPECT_FALSE (bar->GetButton (VmPluginMenuBar::itemTools)->getToggleState());
}

TEST_F (MenuBarTest, PreferencesOkWithALogLevelOpensTheLogAtOnce)
{
    ASSERT_TRUE (displayPrepared);
    ASSERT_FALSE (VmLogFileOpen()) << "the instance started with logging off";
    const auto logFile = TestHome().getChildFile (kTestUserAppDataInHome).getChildFile ("Velmar").getChildFile ("Tarvex 6").getChildFile ("Tarvex 6 log.txt");
    // Removes an earlier log, so the line searched for below must have been written by this test.
    logFile.deleteFile();

    processor->setPrefLogLevel (3);
    WhenModal ([] (juce::Component& modal) { ClickButton (modal, "okButton"); });
    bar->RunToolsCommand (VmPluginMenuBar::idPreferences);

    EXPECT_EQ (VmLogGetLevel(), 3);
    EXPECT_TRUE (VmLogFileOpen());
    EXPECT_TRUE (logFile.loadFileAsString().contains ("VmLog ============================== Log started at level 3"));

    // The log level is read through a free function and so is not tied to this editor. Setting it
    // back to 0 keeps logging from staying on for later tests, and reloadPrefs applies the stored
    // value without the dialog.
    processor->setPrefLogLevel (0);
    editor->reloadPrefs();
    EXPECT_EQ (VmLogGetLevel(), 0);
}

TEST_F (MenuBarTest, PreferencesWithAltHeldShowTheLoggingRow)
{
    ASSERT_TRUE (displayPrepared);
    auto& keyboard = TestDisplay::get();
    // Without a way to send a real key press the condition cannot be produced, so the test is
    // skipped rather than failed.
    if (! keyboard.canFakeInput())
        GTEST_SKIP() << "no XTEST extension on this display";

    // The editor in a window of its own, as a host shows it, with the pointer
    // over it, so that its window gets the key as a person's Alt press.
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    editor->toFront (true);
    const auto centre = editor->getScreenBounds().getCentre();
    keyboard.moveMouse (centre.x, centre.y);
    // The window is on the screen under the pointer once the framework finds
    // the pointer over the editor. On Windows the key goes to the foreground
    // window, which the window may have to ask to be again once it is shown.
    ASSERT_TRUE (RunEventLoopUntil ([this] {
#if defined(_WIN32)
        auto* peer = editor->getPeer();
        const bool foreground = peer != nullptr && GetForegroundWindow() == (HWND) peer->getNativeHandle();
        // Repeated on every pass of the loop, since a single request may not bring the window to
        // the front.
        if (peer != nullptr && ! foreground)
            editor->toFront (true);
        return editor->isMouseOver (true) && foreground && peer->isFocused();
#else
        return editor->isMouseOver (true);
#endif
    }));

    // Starts as false, the opposite of the test without Alt, so each of the two tests needs its
    // handler to have run.
    bool loggingRowShown = false;
    WhenModal ([&] (juce::Component& modal) {
        loggingRowShown = FindChild<juce::PropertyComponent> (modal, "Logging:") != nullptr;
        ClickButton (modal, "cancelButton");
    });
    // Alt goes down before the command and up after it. The command returns only once the dialog
    // has closed, so the key is held for as long as the dialog is being built.
    keyboard.altDown (true);
    // The window has seen the key once the framework's modifiers hold it.
    ASSERT_TRUE (RunEventLoopUntil ([] { return juce::ModifierKeys::currentModifiers.isAltDown(); }));
    bar->RunToolsCommand (VmPluginMenuBar::idPreferences);
    keyboard.altDown (false);
    // Lets the release arrive, so that later tests do not see Alt as still held.
    RunEventLoopUntil ([] { return ! juce::ModifierKeys::currentModifiers.isAltDown(); });
    EXPECT_TRUE (loggingRowShown);
    // Takes the window down before the fixture destroys the editor.
    editor->removeFromDesktop();
}
