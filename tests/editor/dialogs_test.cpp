// The Save As, Rename and About dialogs run modally and driven from inside
// their loops as a user would: typed names, buttons, Return, Escape and the
// title-bar close button, and what each gives back.
#include "EditorTestSupport.h"

#include "editor/VmDialogs.h"
#include "plugin/VmProcessor.h"

#include <gmock/gmock.h>

namespace
{
// Finds the field by its component name, presetName, which the Save As and Rename dialogs both
// use, so the tests of both share this helper.
juce::TextEditor& NameField (juce::Component& dialog)
{
    auto* field = FindChild<juce::TextEditor> (dialog, "presetName");
    EXPECT_NE (field, nullptr);
    return *field;
}

juce::Label* LabelNamed (juce::Component& root, const juce::String& name)
{
    return FindChild<juce::Label> (root, name);
}
}

TEST (SaveAsDialog, TypedNameAndOkGiveTrueWithTheName)
{
    bool focused = false;
    // The steps are handed over before the dialog exists, because RunSaveAsPresetDialog does not
    // return until the dialog has closed. The locals captured by reference outlive that call.
    WhenModal ([&] (juce::Component& dialog) {
        auto& field = NameField (dialog);
        // Read before anything is typed or clicked, so the focus can only have come from the
        // dialog opening. The argument false asks about the field itself, not its children.
        focused = field.hasKeyboardFocus (false);
        field.insertTextAtCaret ("Studio Hum");
        ClickButton (dialog, "OK");
    });
    // A marker that differs from what is typed: the comparison below passes only if the call
    // writes to name.
    juce::String name = "untouched";
    EXPECT_TRUE (RunSaveAsPresetDialog (name));
    EXPECT_EQ (name, "Studio Hum");
    EXPECT_TRUE (focused) << "entering the loop gives the name field the focus";
}

TEST (SaveAsDialog, OkOnTheEmptyFieldGivesAnEmptyName)
{
    WhenModal ([] (juce::Component& dialog) { ClickButton (dialog, "OK"); });
    // Starting from a marker matters here. With an empty string the test would also pass if OK
    // left name alone, whereas it must overwrite it with the empty text.
    juce::String name = "untouched";
    EXPECT_TRUE (RunSaveAsPresetDialog (name));
    EXPECT_EQ (name, "");
}

TEST (SaveAsDialog, CancelAndTheCloseButtonGiveFalseAndLeaveTheName)
{
    for (const char* way : { "cancel", "close" })
    {
        WhenModal ([way] (juce::Component& dialog) {
            // Text is typed first so that there is something to leak: if either way out copied the
            // field into name, the marker would be gone.
            NameField (dialog).insertTextAtCaret ("Never");
            // The way is turned into a juce::String so that the text is compared, not the
            // pointers. The close button belongs to the window's title bar, not to its content, so
            // it is reached through DocumentWindow. The reference cast throws if the dialog is of
            // another type.
            if (juce::String (way) == "cancel")
                ClickButton (dialog, "cancelButton");
            else
                dynamic_cast<juce::DocumentWindow&> (dialog).getCloseButton()->triggerClick();
        });
        juce::String name = "untouched";
        EXPECT_FALSE (RunSaveAsPresetDialog (name)) << way;
        EXPECT_EQ (name, "untouched") << way;
    }
}

TEST (SaveAsDialog, ReturnInTheFieldIsOkAndEscapeThereDoesNothing)
{
    bool stillOpenAfterEscape = false;
    WhenModal ([&] (juce::Component& dialog) {
        auto& field = NameField (dialog);
        field.insertTextAtCaret ("By Return");
        PressKey (dialog, juce::KeyPress (juce::KeyPress::escapeKey));
        // The check and Return go into a later message, which gives a close started by Escape a
        // turn of the loop to take effect. Read at once, the modal state could still look open.
        juce::MessageManager::callAsync ([&stillOpenAfterEscape, &dialog] {
            stillOpenAfterEscape = dialog.isCurrentlyModal();
            PressKey (dialog, juce::KeyPress (juce::KeyPress::returnKey));
        });
    });
    juce::String name;
    EXPECT_TRUE (RunSaveAsPresetDialog (name));
    EXPECT_TRUE (stillOpenAfterEscape);
    EXPECT_EQ (name, "By Return");
}

TEST (SaveAsDialog, EscapeThatReachesTheWindowClosesIt)
{
    // With the focus on a button, Escape goes past it to the window.
    WhenModal ([] (juce::Component& dialog) {
        // The name field has the focus when the dialog opens and keeps Escape to itself, so the
        // focus has to move before the key is sent.
        FindChild<juce::Button> (dialog, "cancelButton")->grabKeyboardFocus();
        PressKey (dialog, juce::KeyPress (juce::KeyPress::escapeKey));
    });
    SaveAsDialog dialog;
    // The dialog is built and run directly to see the loop's own result, 0, which
    // RunSaveAsPresetDialog only passes on as a bool.
    EXPECT_EQ (dialog.runModalLoop(), 0);
}

TEST (SaveAsDialog, WindowAndLayout)
{
    // No modal loop runs here. Being on the desktop, visible and centred must therefore come from
    // the constructor alone.
    SaveAsDialog dialog;
    EXPECT_EQ (dialog.getName(), "Save As");
    EXPECT_EQ (dialog.getBackgroundColour(), juce::Colour (0xfff0ffff));
    EXPECT_TRUE (dialog.isAlwaysOnTop());
    EXPECT_TRUE (dialog.isOnDesktop());
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_NE (dialog.getCloseButton(), nullptr);
    EXPECT_EQ (dialog.getMinimiseButton(), nullptr);
    EXPECT_EQ (dialog.getMaximiseButton(), nullptr);
    // The window does not want the focus for itself; it is meant for the name field, as the first
    // test checks.
    EXPECT_FALSE (dialog.getWantsKeyboardFocus());

    auto* content = dialog.getContentComponent();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getBounds().getWidth(), 408);
    EXPECT_EQ (content->getBounds().getHeight(), 104);
    EXPECT_EQ (dialog.getBounds().getCentre(), dialog.getParentMonitorArea().getCentre())
        << "centred on the screen";

    // The bounds are relative to the content. The field and the OK button end at the same x, 120 +
    // 272 = 288 + 104 = 392, which leaves 16 pixels to the content's width of 408.
    struct Child { const char* name; juce::Rectangle<int> bounds; const char* text; };
    for (const Child c : { Child { "new label", { 16, 16, 96, 24 }, "Preset Name:" },
                           Child { "presetName", { 120, 16, 272, 24 }, "" },
                           Child { "cancelButton", { 24, 64, 104, 24 }, "Cancel" },
                           Child { "OK", { 288, 64, 104, 24 }, "OK" } })
    {
        auto* child = FindChild<juce::Component> (*content, c.name);
        ASSERT_NE (child, nullptr) << c.name;
        EXPECT_EQ (child->getBounds(), c.bounds) << c.name;
        // Only labels and buttons have their text compared. The name field is neither, so its
        // empty text in the table is not checked.
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            EXPECT_EQ (label->getText(), c.text);
        }
        else if (auto* button = dynamic_cast<juce::Button*> (child))
        {
            EXPECT_EQ (button->getButtonText(), c.text);
        }
    }
    // Return can stand for OK only while the field is single-line and does not take the key as a
    // line break.
    EXPECT_FALSE (NameField (*content).isMultiLine());
    EXPECT_FALSE (NameField (*content).getReturnKeyStartsNewLine());

    SaveSnapshot (*content, "tarvex_save_as_dialog.png");
}

TEST (RenameDialog, OpensWithTheOldNameSelectedSoTypingReplacesIt)
{
    bool allSelected = false;
    WhenModal ([&] (juce::Component& dialog) {
        EXPECT_EQ (dialog.getName(), "Rename");
        auto& field = NameField (dialog);
        EXPECT_EQ (field.getText(), "Old Name");
        // The range 0 to 8 covers the eight characters of "Old Name". It has to be read before the
        // insertion, which replaces the selection and so removes it.
        allSelected = field.getHighlightedRegion() == juce::Range<int> (0, 8);
        // Inserting at the caret overwrites selected text. Without the selection the result would
        // hold both names instead of just "New".
        field.insertTextAtCaret ("New");
        ClickButton (dialog, "OK");
    });
    // The string works in both directions: it gives the dialog its first text and takes the new
    // name on OK.
    juce::String name = "Old Name";
    EXPECT_TRUE (RunRenameDialog (name));
    EXPECT_TRUE (allSelected);
    EXPECT_EQ (name, "New");
}

TEST (SaveAsDialog, TheNameFieldTakesOnlyWhatThePresetFileGivesBack)
{
    // 127 bytes of UTF-8 are kept whole by the file; quotes and line breaks
    // would come back changed.
    const juce::String e_acute = juce::String::charToString ((juce::juce_wchar) 0xe9);
    struct Case { juce::String typed; juce::String kept; };
    const Case cases[] = {
        { juce::String::repeatedString ("a", 200), juce::String::repeatedString ("a", 127) },
        { juce::String::repeatedString (e_acute, 100), juce::String::repeatedString (e_acute, 63) },
        { "a" + juce::String::repeatedString (e_acute, 63), "a" + juce::String::repeatedString (e_acute, 63) },
        { "12\" vinyl\nside A", "12 vinylside A" },
    };
    for (const Case& c : cases)
    {
        juce::String name;
        WhenModal ([&c] (juce::Component& dialog) {
            NameField (dialog).insertTextAtCaret (c.typed);
            ClickButton (dialog, "OK");
        });
        EXPECT_TRUE (RunSaveAsPresetDialog (name));
        EXPECT_EQ (name, c.kept);
        EXPECT_LE (name.getNumBytesAsUTF8(), 127u);
    }

    // Rename: typing at the end of a long name stops at the limit too.
    juce::String name = juce::String::repeatedString ("b", 120);
    WhenModal ([] (juce::Component& dialog) {
        auto& field = NameField (dialog);
        field.setHighlightedRegion ({ 120, 120 });
        field.insertTextAtCaret ("0123456789");
        ClickButton (dialog, "OK");
    });
    EXPECT_TRUE (RunRenameDialog (name));
    EXPECT_EQ (name, juce::String::repeatedString ("b", 120) + "0123456");
}

TEST (RenameDialog, CancelKeepsTheName)
{
    WhenModal ([] (juce::Component& dialog) {
        NameField (dialog).insertTextAtCaret ("Other");
        ClickButton (dialog, "cancelButton");
    });
    // The same string is input and output, so after a cancel it must still hold the name it
    // brought in, not the typed "Other".
    juce::String name = "Old Name";
    EXPECT_FALSE (RunRenameDialog (name));
    EXPECT_EQ (name, "Old Name");
}

// Makes a new processor for each test. The dialogs take it by reference and are locals of the test
// bodies, so they are gone before the fixture releases it.
class AboutDialogTest : public testing::Test
{
protected:
    void SetUp() override { processor = MakeTestProcessor(); }
    std::unique_ptr<VmProcessor> processor;
};

TEST_F (AboutDialogTest, ShowsTheProductTheBuildDateAndTheLogo)
{
    AboutDialog dialog (*processor);
    EXPECT_EQ (dialog.getName(), "About");
    EXPECT_EQ (dialog.getBackgroundColour(), juce::Colour (0xfff0ffff));
    EXPECT_TRUE (dialog.isAlwaysOnTop());
    EXPECT_EQ (dialog.getMinimiseButton(), nullptr);
    EXPECT_TRUE (dialog.getWantsKeyboardFocus());

    auto* content = dynamic_cast<AboutComponent*> (dialog.getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getWidth(), 348);
    EXPECT_EQ (content->getHeight(), 272);

    auto* product = LabelNamed (*content, "product");
    // The build date's label is named "new label", as is the caption in the Save As dialog. The
    // search starts at this dialog's content, so the two do not mix.
    auto* buildDate = LabelNamed (*content, "new label");
    ASSERT_NE (product, nullptr);
    ASSERT_NE (buildDate, nullptr);
    EXPECT_EQ (product->getText(), processor->getProductString());
    // Only the start of the product text is fixed here; what follows may vary as long as it equals
    // the processor's own string.
    EXPECT_TRUE (product->getText().startsWith ("Tarvex 6 v6.03"));
    EXPECT_EQ (buildDate->getText(), "Build date: " + VmProcessor::getBuildDateString());
    EXPECT_EQ (product->getBounds(), juce::Rectangle<int> (32, 146, 300, 24));
    EXPECT_EQ (buildDate->getBounds(), juce::Rectangle<int> (32, 168, 300, 24));
    auto* ok = FindChild<juce::Button> (*content, "okButton");
    ASSERT_NE (ok, nullptr);
    EXPECT_EQ (ok->getBounds(), juce::Rectangle<int> (137, 232, 79, 24));

    const juce::Image& logo = content->GetLogo();
    ASSERT_TRUE (logo.isValid());
    EXPECT_EQ (logo.getWidth(), 254);
    EXPECT_EQ (logo.getHeight(), 114);
    EXPECT_TRUE (logo.hasAlphaChannel());

    // The logo sits in its box at the top: something of it shows there,
    // and the band between it and the labels is plain background.
    const juce::Image shown = content->createComponentSnapshot (content->getLocalBounds(), true, 1.0f);
    // The box is 254 pixels wide, like the logo, and 132 rows high, from y 4 to 135. Pixels that
    // differ from the background are counted, and over 1000 of the 33528 must do so, which leaves
    // room for transparent parts of the image.
    int logoPixels = 0;
    for (int y = 4; y < 136; ++y)
        for (int x = 44; x < 298; ++x)
            logoPixels += shown.getPixelAt (x, y) != juce::Colour (0xff323e44) ? 1 : 0;
    EXPECT_GT (logoPixels, 1000);
    // Row 140 lies below the box's last row, 135, and above the product label, which starts at
    // 146.
    EXPECT_EQ (shown.getPixelAt (20, 140), juce::Colour (0xff323e44));

    SaveSnapshot (*content, "tarvex_about_dialog.png");
}

TEST_F (AboutDialogTest, ClosesWithReturnOkAndABackgroundClickButNotWithEscape)
{
    struct Case { const char* way; int result; };
    for (const Case c : { Case { "return", 1 }, Case { "ok", 1 }, Case { "background", 0 } })
    {
        bool openAfterEscape = false;
        bool openAfterPress = true;
        WhenModal ([&] (juce::Component& dialog) {
            dialog.grabKeyboardFocus();
            PressKey (dialog, juce::KeyPress (juce::KeyPress::escapeKey));
            openAfterEscape = dialog.isCurrentlyModal();
            auto& window = dynamic_cast<juce::DialogWindow&> (dialog);
            auto* content = window.getContentComponent();
            const juce::String way = c.way;
            if (way == "return")
                PressKey (dialog, juce::KeyPress (juce::KeyPress::returnKey));
            else if (way == "ok")
                ClickButton (*content, "okButton");
            else
            {
                // A whole click: the dialog closes when the button comes up,
                // not on the press, whose release would go to a window gone.
                const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(),
                                              { 10.0f, 200.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                              content, content, juce::Time::getCurrentTime(),
                                              { 10.0f, 200.0f }, juce::Time::getCurrentTime(), 1, false);
                content->mouseDown (click);
                openAfterPress = dialog.isCurrentlyModal();
                content->mouseUp (click);
            }
        });
        AboutDialog dialog (*processor);
        EXPECT_EQ (dialog.runModalLoop(), c.result) << c.way;
        EXPECT_TRUE (openAfterEscape) << c.way;
        EXPECT_TRUE (openAfterPress) << c.way;
    }
}

TEST_F (AboutDialogTest, RunAboutDialogReturnsWhenClosed)
{
    WhenModal ([] (juce::Component& dialog) {
        dynamic_cast<juce::DocumentWindow&> (dialog).getCloseButton()->triggerClick();
    });
    // The call gives nothing back, so the evidence is that it returns at all and that no modal
    // component is left behind.
    RunAboutDialog (*processor);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}
