// The preset manager window: its list editor's rename, delete and move
// operations on a list of presets, its keys and buttons, and the bank's
// RunPresetMgrWindow, which takes the edited list back on OK only.
#include "EditorTestSupport.h"

#include "editor/VmPluginPresetMgr.h"
#include "editor/VmPresetManagerWindow.h"
#include "editor/VmPresetMgr.h"
#include "plugin/VmProcessor.h"
#include "plugin/core/PlugDesc.h"
#include "plugin/core/ProductPaths.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
// Makes a record with the plug name, version and value count (15) that the other records of these
// tests use. The caller owns it and releases it with PresetFree.
PresetData* NewPreset (const char* name)
{
    return PresetNew (name, "Tarvex 6", 603, 15);
}

// Copies the names into strings, so the result can still be compared after the records themselves
// have been freed or moved.
std::vector<std::string> Names (const juce::Array<PresetData*>& presets)
{
    std::vector<std::string> names;
    for (auto* p : presets)
        names.push_back (p->name);
    return names;
}

// A list editor on its own, holding presets named by names.
struct ListFixture
{
    // The editor is handed raw pointers to records made here. The bounds are the ones the real
    // window gives its list, as WindowAndLayout checks, so rows are laid out as in use.
    explicit ListFixture (std::initializer_list<const char*> names)
    {
        juce::Array<PresetData*> presets;
        for (const char* n : names)
            presets.add (NewPreset (n));
        editor.SetPresets (presets);
        editor.setBounds (0, 0, 320, 288);
    }

    // Frees whatever the list still holds when the test ends. A record that DeleteSelected took
    // out is no longer in GetPresets, so it is not reached from here. The editor is a member and
    // is destroyed after this body, so reading its list is still valid.
    ~ListFixture()
    {
        for (auto* p : editor.GetPresets())
            PresetFree (p);
    }

    // The leading :: is needed: inside the struct the plain name finds this member, which takes no
    // argument, and hides the function above.
    std::vector<std::string> Names() const { return ::Names (editor.GetPresets()); }
    // JUCE gives the row number of the first selected row, or -1 when no row is selected.
    int Selected() { return editor.GetListBox().getSelectedRow (0); }
    void Select (int row) { editor.GetListBox().selectRow (row); }

    PresetListEditor editor;
};

// The preset file as text: its lines end as the system's text files do.
std::string ReadText (const std::string& path)
{
    // Opened in text mode, so on Windows CR LF arrives as a plain newline. A file that does not
    // exist gives an empty string, not an error.
    std::ifstream in (path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
}

TEST (PresetListEditor, MovesKeepTheSelectionOnTheMovedPreset)
{
    ListFixture list ({ "A", "B", "C" });

    // The second move down depends on the selection having followed "A" to row 1. Had it stayed on
    // row 0, the second call would move "B" and give A, B, C again in place of B, C, A.
    list.Select (0);
    list.editor.MoveSelectedDown();
    EXPECT_THAT (list.Names(), ElementsAre ("B", "A", "C"));
    EXPECT_EQ (list.Selected(), 1);

    list.editor.MoveSelectedDown();
    EXPECT_THAT (list.Names(), ElementsAre ("B", "C", "A"));
    EXPECT_EQ (list.Selected(), 2);

    list.editor.MoveSelectedUp();
    EXPECT_THAT (list.Names(), ElementsAre ("B", "A", "C"));
    EXPECT_EQ (list.Selected(), 1);
}

TEST (PresetListEditor, MovesPastTheEndsAndWithoutSelectionDoNothing)
{
    ListFixture list ({ "A", "B", "C" });

    // Nothing is selected yet, so all four calls must return without touching the list.
    // RenameSelected must not open its dialog either: no WhenModal handler is waiting here to
    // close one.
    list.editor.MoveSelectedUp();
    list.editor.MoveSelectedDown();
    list.editor.DeleteSelected();
    list.editor.RenameSelected();
    EXPECT_THAT (list.Names(), ElementsAre ("A", "B", "C"));

    // Row 0 has no row above it and row 2 none below it, so both moves leave the order alone, and
    // the selection stays where it was put.
    list.Select (0);
    list.editor.MoveSelectedUp();
    list.Select (2);
    list.editor.MoveSelectedDown();
    EXPECT_THAT (list.Names(), ElementsAre ("A", "B", "C"));
    EXPECT_EQ (list.Selected(), 2);
}

TEST (PresetListEditor, DeletingTheLastRowSelectsTheNewLastRow)
{
    ListFixture list ({ "A", "B", "C" });

    // Row 2 disappears with its preset. The selection falls back to row 1, the last one left, so
    // that a further delete or move still has a row to work on.
    list.Select (2);
    list.editor.DeleteSelected();
    EXPECT_THAT (list.Names(), ElementsAre ("A", "B"));
    EXPECT_EQ (list.Selected(), 1);

    list.Select (0);
    list.editor.DeleteSelected();
    EXPECT_THAT (list.Names(), ElementsAre ("B"));
    EXPECT_EQ (list.Selected(), 0) << "the row below moves up under the selection";

    // With "B" gone there is no row to fall back on, and the selection becomes empty (-1).
    list.editor.DeleteSelected();
    EXPECT_THAT (list.Names(), IsEmpty());
    EXPECT_EQ (list.Selected(), -1);
}

TEST (PresetListEditor, DeleteAndBackspaceKeysDeleteTheSelectedRow)
{
    ListFixture list ({ "A", "B", "C" });

    list.Select (1);
    // The key goes to the JUCE list box, which passes delete and backspace on to its model when a
    // row is selected. The true result says the key was used, so it does not travel on to a
    // parent.
    EXPECT_TRUE (list.editor.GetListBox().keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_THAT (list.Names(), ElementsAre ("A", "C"));

    list.Select (0);
    EXPECT_TRUE (list.editor.GetListBox().keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_THAT (list.Names(), ElementsAre ("C"));
}

TEST (PresetListEditor, DoubleClickOpensRenameOnTheRowAndOkRenames)
{
    ListFixture list ({ "A", "Old Name" });
    list.Select (1);

    juce::String shown;
    // The handler has to be set before the double click: that call opens the rename dialog and
    // comes back after the dialog has closed, which is why the list can be checked right after it.
    WhenModal ([&shown] (juce::Component& dialog) {
        auto* field = FindChild<juce::TextEditor> (dialog, "presetName");
        shown = field->getText();
        // insertTextAtCaret replaces text that is selected. The expected result "Renamed", with
        // nothing of "Old Name" left, therefore also requires that the dialog opens with the whole
        // old name selected.
        field->insertTextAtCaret ("Renamed");
        ClickButton (dialog, "OK");
    });
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // A hand-made event with a click count of 2. The model is called directly with row 1, so no
    // real mouse position or visible window is involved.
    const juce::MouseEvent doubleClick (source, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &list.editor, &list.editor,
                                        juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 2, false);
    list.editor.GetListBox().getModel()->listBoxItemDoubleClicked (1, doubleClick);

    EXPECT_EQ (shown, "Old Name");
    EXPECT_THAT (list.Names(), ElementsAre ("A", "Renamed"));
}

TEST (PresetListEditor, RenameCancelledChangesNothing)
{
    ListFixture list ({ "A" });
    list.Select (0);
    WhenModal ([] (juce::Component& dialog) {
        // The new text is typed before cancelling, so the test shows that the dialog's text is
        // dropped and not merely that an untouched field changes nothing.
        FindChild<juce::TextEditor> (dialog, "presetName")->insertTextAtCaret ("Other");
        ClickButton (dialog, "cancelButton");
    });
    list.editor.RenameSelected();
    EXPECT_THAT (list.Names(), ElementsAre ("A"));
}

TEST (PresetListEditor, RowsShowTheNameShortenedWithAnEllipsis)
{
    ListFixture list ({ "A name far too long to fit in the narrow row that the test gives it" });
    // Both images start fully transparent, so any pixel with alpha above 0 was painted by the row.
    juce::Image narrow (juce::Image::ARGB, 60, 20, true);
    juce::Image wide (juce::Image::ARGB, 600, 20, true);
    {
        juce::Graphics g (narrow);
        list.editor.GetListBox().getModel()->paintListBoxItem (0, g, 60, 20, false);
    }
    {
        juce::Graphics g (wide);
        list.editor.GetListBox().getModel()->paintListBoxItem (0, g, 600, 20, false);
    }
    // Counts the pixel columns holding at least one painted pixel. The break leaves a column at
    // its first hit, so the result is at most the image width: 60 for the narrow image and 600 for
    // the wide one.
    auto inkColumns = [] (const juce::Image& image) {
        int columns = 0;
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                {
                    ++columns;
                    break;
                }
        return columns;
    };
    EXPECT_GT (inkColumns (narrow), 20);
    EXPECT_LE (inkColumns (narrow), 55) << "the text stays inside the row";
    // The same name must take more than twice the width when there is room. If the narrow row inks
    // 50 columns, the wide one needs at least 101, which proves that the narrow text was cut and
    // not just small.
    EXPECT_GT (inkColumns (wide), 2 * inkColumns (narrow));

    // The selected row is filled; a row past the end only that.
    juce::Image selected (juce::Image::ARGB, 60, 20, true);
    {
        juce::Graphics g (selected);
        // Row 5 does not exist in this list of one preset, so no text can cover the pixel read
        // below, and it shows the plain selection colour.
        list.editor.GetListBox().getModel()->paintListBoxItem (5, g, 60, 20, true);
    }
    const juce::Colour fill = selected.getPixelAt (30, 10);
    const juce::Colour highlight = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::TextEditor::highlightColourId);
    // A translucent colour is stored in the image multiplied by its alpha, and reading it back
    // rounds. Hence the small allowances in place of exact equality.
    EXPECT_NEAR (fill.getAlpha(), highlight.getAlpha(), 1);
    EXPECT_NEAR (fill.getRed(), highlight.getRed(), 2);
    EXPECT_NEAR (fill.getGreen(), highlight.getGreen(), 2);
    EXPECT_NEAR (fill.getBlue(), highlight.getBlue(), 2);
}

TEST (PresetMgrWindow, WindowAndLayout)
{
    PresetMgrWindow window;
    EXPECT_EQ (window.getName(), "Preset Manager");
    EXPECT_EQ (window.getBackgroundColour(), juce::Colour (0xffffffff));
    EXPECT_NE (window.getCloseButton(), nullptr);
    EXPECT_NE (window.getMinimiseButton(), nullptr);
    EXPECT_NE (window.getMaximiseButton(), nullptr);
    EXPECT_TRUE (window.isAlwaysOnTop());
    EXPECT_TRUE (window.isOnDesktop());

    // The window opens a quarter of the way into the monitor area, cut to whole pixels: on an area
    // of 1920 by 1080 that is x 480, y 270.
    const auto area = window.getParentMonitorArea();
    EXPECT_EQ (window.getX(), (int) (0.25 * area.getWidth()));
    EXPECT_EQ (window.getY(), (int) (0.25 * area.getHeight()));

    auto& content = window.GetComponent();
    EXPECT_EQ (window.getContentComponent(), &content);
    EXPECT_EQ (content.getWidth(), 352);
    EXPECT_EQ (content.getHeight(), 408);

    // Buttons are looked up by component name and checked by visible text and bounds, so a change
    // of any one of the three shows up here.
    struct Child { const char* name; const char* text; juce::Rectangle<int> bounds; };
    for (const Child c : { Child { "renameButton", "Rename", { 16, 320, 72, 24 } },
                           Child { "deleteButton", "Delete", { 96, 320, 72, 24 } },
                           Child { "upButton", "Move Up", { 176, 320, 72, 24 } },
                           Child { "downButton", "Move Dn", { 256, 320, 72, 24 } },
                           Child { "cancelButton", "Cancel", { 16, 368, 72, 24 } },
                           Child { "okButton", "OK", { 256, 368, 72, 24 } } })
    {
        auto* button = FindChild<juce::Button> (content, c.name);
        ASSERT_NE (button, nullptr) << c.name;
        EXPECT_EQ (button->getButtonText(), c.text);
        EXPECT_EQ (button->getBounds(), c.bounds) << c.name;
    }
    auto* list = FindChild<PresetListEditor> (content, "PresetListEditor");
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->getBounds(), juce::Rectangle<int> (16, 16, 320, 288));
    // The list box sits 4 pixels inside its editor on each side: 320 - 8 = 312 and 288 - 8 = 280.
    // The strip around it belongs to the editor.
    EXPECT_EQ (list->GetListBox().getBounds(), juce::Rectangle<int> (4, 4, 312, 280));
    list->SetPresets ({ NewPreset ("x"), NewPreset ("y") });
    list->GetListBox().selectRow (0);
    // The last argument asks to keep the rows already selected. A list that allows a single
    // selection drops row 0 all the same, which the count of 1 confirms.
    list->GetListBox().selectRow (1, false, false);
    EXPECT_EQ (list->GetListBox().getNumSelectedRows(), 1) << "one row at a time";
    for (auto* p : list->GetPresets())
        PresetFree (p);

    juce::Array<PresetData*> presets { NewPreset ("First"), NewPreset ("Second") };
    content.SetPresetList (presets);
    list->GetListBox().selectRow (1);
    SaveSnapshot (content, "tarvex_preset_manager.png");
    // At scale 1.0 image pixels are component pixels. The list begins at x = 16, so x = 15 falls
    // on the frame drawn just outside it, and x = 5 on the window's background.
    const juce::Image shown = content.createComponentSnapshot (content.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (shown.getPixelAt (15, 100), juce::Colour (0xff808080)) << "the frame round the list";
    EXPECT_EQ (shown.getPixelAt (5, 100), juce::Colour (0xff323e44));
    for (auto* p : presets)
        PresetFree (p);
}

TEST (PresetMgrWindow, ButtonsAndTheCloseButtonEndTheLoop)
{
    struct Case { const char* way; int result; };
    for (const Case c : { Case { "okButton", 1 }, Case { "cancelButton", 0 }, Case { "close", 0 } })
    {
        // Set before the window runs its loop, since runModalLoop blocks. The handler refers to c,
        // which lives until the end of this round of the loop, after runModalLoop has returned.
        WhenModal ([&c] (juce::Component& modal) {
            if (juce::String (c.way) == "close")
                dynamic_cast<juce::DocumentWindow&> (modal).getCloseButton()->triggerClick();
            else
                ClickButton (modal, c.way);
        });
        PresetMgrWindow window;
        // The title bar's close button gives the same 0 as Cancel, so a caller that acts on 1
        // alone treats closing as giving up the edits.
        EXPECT_EQ (window.runModalLoop(), c.result) << c.way;
    }
}

class RunPresetMgrWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The preset file is removed before the bank is filled, so a test can tell from the file's
        // existence whether the window wrote it.
        processor = MakeTestProcessor();
        presetFile = GetPresetFilePath ("Tarvex 6");
        juce::File (presetFile).deleteFile();
        manager = std::make_unique<VmPluginPresetMgr> (*processor, nullptr);
        manager->AddBank (&bank);
        for (const char* n : { "One", "Two", "Three" })
        {
            PresetData* p = NewPreset (n);
            // The count is read before the preset is added, so the three records get 50, 51 and 52
            // in values[3]. That tells them apart by content as well as by name. Adding with false
            // leaves the file unwritten, as the cancel test relies on.
            p->values[3] = (float) (50 + bank.GetNumUser());
            bank.AddUserPreset (p, false);
        }
    }

    // The manager was given the bank's address and the processor, so it is taken down while both
    // still exist.
    void TearDown() override { manager.reset(); }

    std::vector<std::string> UserNames() const
    {
        std::vector<std::string> names;
        for (auto& n : bank.GetUserNames())
            names.push_back (n.toStdString());
        return names;
    }

    std::unique_ptr<VmProcessor> processor;
    std::string presetFile;
    VmPresetMgr bank { GetPlugDesc() };
    std::unique_ptr<VmPluginPresetMgr> manager;
};

TEST_F (RunPresetMgrWindowTest, OkTakesTheNewOrderAndWritesTheFile)
{
    WhenModal ([] (juce::Component& modal) {
        auto* list = FindChild<PresetListEditor> (modal, "PresetListEditor");
        // One, Two, Three becomes Two, One, Three by the move, and deleting row 2 then removes
        // "Three".
        list->GetListBox().selectRow (0);
        list->MoveSelectedDown();
        list->GetListBox().selectRow (2);
        list->DeleteSelected();
        ClickButton (modal, "okButton");
    });
    bank.RunPresetMgrWindow();

    EXPECT_THAT (UserNames(), ElementsAre ("Two", "One"));
    const std::string text = ReadText (presetFile);
    EXPECT_LT (text.find ("\"Two\""), text.find ("\"One\""));
    EXPECT_EQ (text.find ("Three"), std::string::npos);
    // Index 6 is the first user preset, after the six factory presets. It is "Two" now, and 51 is
    // the value SetUp gave "Two", so the whole record moved and not just its name.
    EXPECT_EQ (bank.GetPreset (6)->values[3], 51.0f) << "the records keep their values";
}

TEST_F (RunPresetMgrWindowTest, CancelLeavesTheBankAndTheFile)
{
    WhenModal ([] (juce::Component& modal) {
        auto* list = FindChild<PresetListEditor> (modal, "PresetListEditor");
        // The list in the window is changed twice before Cancel. The bank must not show any of it,
        // so the window has to work on copies of the bank's records.
        list->GetListBox().selectRow (0);
        list->MoveSelectedDown();
        list->DeleteSelected();
        ClickButton (modal, "cancelButton");
    });
    bank.RunPresetMgrWindow();

    EXPECT_THAT (UserNames(), ElementsAre ("One", "Two", "Three"));
    EXPECT_FALSE (juce::File (presetFile).exists());
}

TEST_F (RunPresetMgrWindowTest, TheCurrentIndexStaysInRangeAndTheNameFollows)
{
    // Six factory presets take indices 0 to 5, so 8 is the third user preset.
    bank.SelectPreset (8);
    ASSERT_EQ (bank.GetDisplayName(), "Three");

    WhenModal ([] (juce::Component& modal) {
        auto* list = FindChild<PresetListEditor> (modal, "PresetListEditor");
        // One, Three, Two after the move, then Three, Two after deleting row 0. "Three" goes from
        // index 8 to index 6, and the current index has to go with it.
        list->GetListBox().selectRow (2);
        list->MoveSelectedUp();
        list->GetListBox().selectRow (0);
        list->DeleteSelected();
        ClickButton (modal, "okButton");
    });
    bank.RunPresetMgrWindow();

    EXPECT_THAT (UserNames(), ElementsAre ("Three", "Two"));
    EXPECT_EQ (bank.GetCurrent(), 6) << "the working values are found where their preset went";
    EXPECT_EQ (bank.GetDisplayName(), "Three");
}

TEST_F (RunPresetMgrWindowTest, AnEmptyListShowsNothingAndItsButtonsDoNothing)
{
    bank.ClearUserPresets();
    WhenModal ([] (juce::Component& modal) {
        // With no rows, each of these clicks must return at once. In particular Rename must not
        // open a second dialog over the window, as nothing would close it.
        for (const char* b : { "renameButton", "deleteButton", "upButton", "downButton" })
            ClickButton (modal, b);
        // OK is posted as a message of its own, after the four clicks, so the window is still open
        // while they take effect.
        juce::MessageManager::callAsync ([&modal] { ClickButton (modal, "okButton"); });
    });
    bank.RunPresetMgrWindow();
    EXPECT_THAT (UserNames(), IsEmpty());
}
