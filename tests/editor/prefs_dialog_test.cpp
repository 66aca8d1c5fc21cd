// The Preferences dialog run through the processor's showPrefsDialog: its
// rows and layout, what OK stores (choices picked, out-of-range values written
// back as read), and that Cancel and the close button store nothing.
#include "EditorTestSupport.h"

#include "editor/VmPrefsDialog.h"
#include "plugin/TrxProcessor.h"
#include "plugin/VmPrefsFile.h"

#include <gmock/gmock.h>

using testing::ElementsAre;

namespace
{
// Lists the rows in child order, the order the layout tests compare. Without a panel it records a
// failure and returns an empty list.
std::vector<std::string> RowNames (juce::Component& dialog)
{
    std::vector<std::string> names;
    auto* panel = FindFirst<juce::PropertyPanel> (dialog);
    EXPECT_NE (panel, nullptr);
    if (panel == nullptr)
        return names;
    // PropertyPanel keeps its rows inside nested section components, so they are not its direct
    // children and the search has to go down through the levels. A std::function is used because
    // the lambda calls itself.
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c) {
        if (auto* row = dynamic_cast<juce::PropertyComponent*> (&c))
            names.push_back (row->getName().toStdString());
        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (*panel);
    return names;
}

// Rows are found by their label as the component's name, including the colon.
juce::PropertyComponent* Row (juce::Component& dialog, const juce::String& label)
{
    return FindChild<juce::PropertyComponent> (dialog, label);
}

juce::ComboBox* ChoiceBox (juce::Component& dialog, const juce::String& label)
{
    auto* row = Row (dialog, label);
    // Gives null both for a missing row and for a row without a combo box, such as the toggle.
    return row != nullptr ? FindFirst<juce::ComboBox> (*row) : nullptr;
}

class PrefsDialogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Every test starts with no preferences file, as a new user does.
        VmPrefsFile::productFile().deleteFile();
        // Made only after the file is deleted, so no settings from an earlier test can be read in.
        processor = MakeTestProcessor();
        ASSERT_NE (processor, nullptr);
        // The same object under its product type, needed for the preference that only TrxProcessor
        // has.
        product = dynamic_cast<TrxProcessor*> (processor.get());
        ASSERT_NE (product, nullptr);
        prefs = processor->getPrefsFile();
        ASSERT_NE (prefs, nullptr);
    }

    // The keys as this instance's copy holds them.
    juce::String Stored (const char* key) const { return prefs->getValue (key, "absent"); }

    // Owns the object. The two plain pointers below refer to it and to its preferences, and are
    // valid only as long as it lives.
    std::unique_ptr<VmProcessor> processor;
    TrxProcessor* product = nullptr;
    juce::PropertiesFile* prefs = nullptr;
};
}

TEST_F (PrefsDialogTest, ProductRowsAndLayout)
{
    std::vector<std::string> rows, rowsWithLogging;
    // Set as the last step before the dialog is closed, so the test fails if the checks in the
    // lambda never ran to their end.
    bool layoutChecked = false;
    WhenModal ([&] (juce::Component& dialog) {
        rows = RowNames (dialog);
        EXPECT_EQ (dialog.getName(), "Preferences");
        auto& window = dynamic_cast<juce::DialogWindow&> (dialog);
        EXPECT_EQ (window.getBackgroundColour(), juce::Colour (0xfff0ffff));
        EXPECT_TRUE (window.isAlwaysOnTop());
        EXPECT_EQ (window.getMinimiseButton(), nullptr);
        EXPECT_NE (window.getCloseButton(), nullptr);

        auto* content = window.getContentComponent();
        auto* panel = FindFirst<juce::PropertyPanel> (*content);
        // The layout follows the height of the rows. Below them come a gap of 12, buttons 24 high
        // and another 12, which makes the 48 added to the content's height.
        const int h = panel->getTotalContentHeight();
        EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 1, 400, h));
        EXPECT_EQ (content->getWidth(), 400);
        EXPECT_EQ (content->getHeight(), h + 48);
        auto* ok = FindChild<juce::Button> (*content, "okButton");
        auto* cancel = FindChild<juce::Button> (*content, "cancelButton");
        // The right edge, 296 + 80 = 376, leaves 24 pixels to the width of 400, the same margin as
        // Cancel has on the left.
        EXPECT_EQ (ok->getBounds(), juce::Rectangle<int> (296, h + 12, 80, 24));
        EXPECT_EQ (cancel->getBounds(), juce::Rectangle<int> (24, h + 12, 80, 24));
        EXPECT_EQ (ok->getButtonText(), "OK");
        EXPECT_EQ (cancel->getButtonText(), "Cancel");

        auto* scale = ChoiceBox (dialog, "Interface scale:");
        EXPECT_EQ (scale->getNumItems(), 4);
        EXPECT_EQ (scale->getItemText (0), "100%");
        EXPECT_EQ (scale->getItemText (3), "200%");
        // With no preferences file, the choices shown here and below are the defaults.
        EXPECT_EQ (scale->getText(), "100%");
        EXPECT_EQ (ChoiceBox (dialog, "Knob drag mode:")->getText(), "Vertical");
        EXPECT_EQ (ChoiceBox (dialog, "Knob drag mode:")->getItemText (3), "Horizontal & Vertical");
        EXPECT_EQ (ChoiceBox (dialog, "Meter update time:")->getText(), "50 msec");
        SaveSnapshot (*content, "tarvex_prefs_dialog.png");
        layoutChecked = true;
        ClickButton (dialog, "cancelButton");
    });
    EXPECT_FALSE (processor->showPrefsDialog (false));
    EXPECT_TRUE (layoutChecked);
    EXPECT_THAT (rows, ElementsAre ("Interface scale:", "Knob drag mode:", "Meter update time:",
                                    "Transparent dehum plot:"));

    WhenModal ([&] (juce::Component& dialog) {
        rowsWithLogging = RowNames (dialog);
        EXPECT_EQ (ChoiceBox (dialog, "Logging:")->getText(), "None");
        ClickButton (dialog, "cancelButton");
    });
    // The argument decides whether the Logging row is there; the run before passed false and had
    // four rows.
    EXPECT_FALSE (processor->showPrefsDialog (true));
    EXPECT_THAT (rowsWithLogging, ElementsAre ("Interface scale:", "Knob drag mode:", "Meter update time:",
                                               "Transparent dehum plot:", "Logging:"));
}

TEST_F (PrefsDialogTest, TheBaseDialogHasNoProductRow)
{
    std::vector<std::string> rows;
    WhenModal ([&] (juce::Component& dialog) {
        rows = RowNames (dialog);
        ClickButton (dialog, "okButton");
    });
    // The qualified name bypasses the override, so the base class's dialog runs on the same
    // product object.
    EXPECT_TRUE (processor->VmProcessor::showPrefsDialog (true));
    EXPECT_THAT (rows, ElementsAre ("Interface scale:", "Knob drag mode:", "Meter update time:", "Logging:"));
    // The base dialog has no row for this key and must not write it on OK either.
    EXPECT_EQ (Stored ("HumTransPlot"), "absent");
    EXPECT_EQ (Stored ("LogLevel"), "0");
}

TEST_F (PrefsDialogTest, OkStoresThePickedChoices)
{
    WhenModal ([] (juce::Component& dialog) {
        // Indices count from 0. The scale and the update time are stored as their numbers, 150 and
        // 250, while the drag mode and the log level are stored as the index.
        ChoiceBox (dialog, "Interface scale:")->setSelectedItemIndex (2);
        ChoiceBox (dialog, "Knob drag mode:")->setSelectedItemIndex (0);
        ChoiceBox (dialog, "Meter update time:")->setSelectedItemIndex (3);
        ChoiceBox (dialog, "Logging:")->setSelectedItemIndex (4);
        // The toggle starts switched on, so one click turns it off.
        FindFirst<juce::ToggleButton> (*Row (dialog, "Transparent dehum plot:"))->triggerClick();
        // triggerClick only posts the click. OK is sent in a later message so that the toggle has
        // changed before the dialog stores it; clicked directly here, it could store the old
        // state.
        juce::MessageManager::callAsync ([&dialog] { ClickButton (dialog, "okButton"); });
    });
    EXPECT_TRUE (processor->showPrefsDialog (true));

    EXPECT_EQ (processor->getPrefInterfaceScale(), 150);
    EXPECT_EQ (processor->getPrefKnobDragMode(), 0);
    EXPECT_EQ (processor->getPrefMeterUpdateMsec(), 250);
    EXPECT_EQ (processor->getPrefLogLevel(), 4);
    EXPECT_FALSE (product->getPrefHumTransPlot());
}

TEST_F (PrefsDialogTest, OkUntouchedWritesTheLevelBackClampedEvenWithItsRowHidden)
{
    // Both values lie outside what the getters give back: 9 reads as 5 and 10 reads as 20.
    prefs->setValue ("LogLevel", 9);
    prefs->setValue ("MeterUpdateMsec", 10);

    bool meterShowsNothing = false;
    WhenModal ([&] (juce::Component& dialog) {
        // A selected id of 0 means that the combo box has no item selected.
        meterShowsNothing = ChoiceBox (dialog, "Meter update time:")->getSelectedId() == 0;
        ClickButton (dialog, "okButton");
    });
    EXPECT_TRUE (processor->showPrefsDialog (false));

    // The row is hidden in this run, yet OK writes the level all the same.
    EXPECT_EQ (Stored ("LogLevel"), "5");
    EXPECT_TRUE (meterShowsNothing) << "20, as 10 reads, is none of the row's choices";
    EXPECT_EQ (Stored ("MeterUpdateMsec"), "20") << "the value read goes back unchanged";
    // The keys from here on were absent before, so OK also writes settings left at their defaults.
    // Mode 2 is the one shown as Vertical.
    EXPECT_EQ (Stored ("InterfaceScale"), "100");
    EXPECT_EQ (Stored ("KnobDragMode"), "2");
    EXPECT_EQ (Stored ("HumTransPlot"), "1");
}

TEST_F (PrefsDialogTest, CancelAndTheCloseButtonStoreNothing)
{
    // An out-of-range level shows up a hidden write: if the dialog stored anything, 9 would come
    // back as 5 or as the picked 1.
    prefs->setValue ("LogLevel", 9);
    // Saves the change made above, so the file starts with nothing pending and needsToBeSaved can
    // only turn true through the dialog.
    static_cast<VmPrefsFile*> (prefs)->writeChanges();
    for (const char* way : { "cancel", "close" })
    {
        WhenModal ([way] (juce::Component& dialog) {
            // Choices are changed before closing, so that there is something which must be
            // dropped.
            ChoiceBox (dialog, "Interface scale:")->setSelectedItemIndex (3);
            ChoiceBox (dialog, "Logging:")->setSelectedItemIndex (1);
            if (juce::String (way) == "cancel")
                ClickButton (dialog, "cancelButton");
            else
                dynamic_cast<juce::DocumentWindow&> (dialog).getCloseButton()->triggerClick();
        });
        EXPECT_FALSE (processor->showPrefsDialog (true)) << way;
        EXPECT_EQ (Stored ("InterfaceScale"), "absent") << way;
        EXPECT_EQ (Stored ("LogLevel"), "9") << way;
        EXPECT_FALSE (prefs->needsToBeSaved()) << way;
    }
}

TEST_F (PrefsDialogTest, EscapeClosesTheDialogWithoutStoring)
{
    WhenModal ([] (juce::Component& dialog) {
        // The window takes the focus first, so that Escape reaches it and not one of the rows.
        // Unlike the About dialog, this one closes on that key.
        dialog.grabKeyboardFocus();
        PressKey (dialog, juce::KeyPress (juce::KeyPress::escapeKey));
    });
    EXPECT_FALSE (processor->showPrefsDialog (false));
    EXPECT_EQ (Stored ("InterfaceScale"), "absent");
}
