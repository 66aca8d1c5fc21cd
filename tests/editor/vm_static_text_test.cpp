// The bitmap-font texts: justification and the ellipsis; the value text's
// typing, caret, selection, keys, mouse and focus, its commit through the
// parameter's parser (a leading '+' included) to the processor, host and
// preset manager, and its painting; the choice text's menu and stepping.
#include "widget_test_support.h"

#include "editor/VmComponents.h"
#include "editor/VmStaticText.h"
#include "plugin/ParamEditIFace.h"
#include "plugin/VmParameter.h"
#include "plugin/VmProcessor.h"

namespace
{
// Parameter indexes with different ranges: the hum frequency starts at 20 Hz, the harmonics are
// whole numbers from 1 to 10, and the gain runs from -12 to 12 dB.
constexpr int humFreq = 3;
constexpr int humHarmonics = 4;
constexpr int gain = 13;
constexpr int fontHeight = 10;

// A font whose glyph i is filled with FrameColour (i), or with one colour.
BitmapFont MakeFont (juce::Colour single = juce::Colours::transparentBlack)
{
    BitmapFont font;
    // Cleared to transparent, so a pixel outside the glyph boxes can be told from a painted one.
    font.image = juce::Image (juce::Image::ARGB, 567, fontHeight, true);
    juce::Graphics g (font.image);
    // One solid box for each of 95 characters, the first being the space, so character c has glyph
    // c - 32. A rendered pixel's colour then tells which glyph was painted there. Transparent
    // black, the default argument, stands for one colour per glyph.
    for (int i = 0; i < 95; ++i)
    {
        g.setColour (single.isTransparent() ? FrameColour (i) : single);
        g.fillRect (font.offsets[i], 0, font.widths[i], fontHeight);
    }
    font.height = fontHeight;
    return font;
}

// Makes textToDraw callable from the tests, so the shortened text can be read as a string instead
// of being judged from pixels.
struct TestStaticText : public VmStaticText
{
    using VmStaticText::VmStaticText;
    using VmStaticText::textToDraw;
};

TEST (VmStaticText, OriginFollowsTheJustificationTruncatingTowardZero)
{
    BitmapFont font = MakeFont();
    VmStaticText text (&font);
    text.setSize (51, 21);
    text.setText ("AB");   // 12 pixels wide
    EXPECT_EQ (text.getTextWidth(), 12);
    // For h, 0 is left, 1 centred and 2 right; for v, 0 is top, 1 centred and 2 bottom. The odd
    // sizes bring out the truncation: (51 - 12) / 2 = 19.5 gives 19 and (21 - 10) / 2 = 5.5 gives
    // 5. Right is 51 - 12 = 39 and bottom is 21 - 10 = 11.
    const struct { int h, v, x, y; } cases[] = {
        { 0, 0, 0, 0 }, { 1, 1, 19, 5 }, { 2, 2, 39, 11 }, { 2, 0, 39, 0 }, { 0, 2, 0, 11 },
    };
    for (const auto& c : cases)
    {
        text.setHorizontalJustification (c.h);
        text.setVerticalJustification (c.v);
        EXPECT_EQ (text.getTextOrigin (text.getText()), juce::Point<int> (c.x, c.y)) << c.h << " " << c.v;
    }
    // A text wider than the component starts left of it when centred.
    text.setSize (6, 21);
    text.setCentredHorizontally();
    // (6 - 12) / 2 = -3: the origin is not held at 0, so both ends of the text are cut off
    // equally.
    EXPECT_EQ (text.getTextOrigin (text.getText()).x, -3);
}

TEST (VmStaticText, EllipsisCutsATooWideTextKeepingOneCharacterFewer)
{
    BitmapFont font = MakeFont();
    TestStaticText text (&font);
    text.setText ("ABCDEF");    // 36 pixels
    text.setSize (30, 12);      // room for the dots: 30 - 9 = 21, three letters fit
    // With the ellipsis off, a text that is too wide is passed on whole.
    EXPECT_EQ (text.textToDraw(), "ABCDEF");
    text.setEllipsis (true);
    // Three letters take 18 of the 21 pixels and a fourth would need 24. The rule keeps one fewer
    // than fit, so two letters are left.
    EXPECT_EQ (text.textToDraw(), "AB...");
    text.setSize (12, 12);      // room 3: no letter fits
    EXPECT_EQ (text.textToDraw(), "...");
    // Exactly as wide as the text, which still counts as fitting, so no dots are added.
    text.setSize (36, 12);
    EXPECT_EQ (text.textToDraw(), "ABCDEF");
}

TEST (VmStaticText, PaintsEachGlyphAtTheOriginAndNothingElse)
{
    BitmapFont font = MakeFont();
    // A negative spacing shortens every advance, so 6-pixel glyphs stand 5 pixels apart.
    font.spacing = -1;
    VmStaticText text (&font);
    text.setSize (40, 14);
    text.setText ("A1");
    const auto image = RenderComponent (text);
    // Width 5 + 5 = 10, centred: x 15, y 2.
    EXPECT_TRUE (image.getPixelAt (14, 6).isTransparent());
    EXPECT_TRUE (SameColour (image.getPixelAt (15, 2), FrameColour ('A' - 32)));
    // The box of 'A' covers x 15 to 20 and '1' starts at 20, so the later glyph has to win on the
    // shared column. Row 11 is the last row of the text, 2 + 10 - 1.
    EXPECT_TRUE (SameColour (image.getPixelAt (20, 11), FrameColour ('1' - 32)));
    // Rows 1 and 12 lie directly above and below the text, so a glyph painted one row off would
    // show here.
    EXPECT_TRUE (image.getPixelAt (17, 1).isTransparent());
    EXPECT_TRUE (image.getPixelAt (17, 12).isTransparent());
}

//==============================================================================
class RecordingEditIFace : public ParamEditIFace
{
public:
    // Calls are stored as strings in the order they arrive, so one list comparison checks the
    // sequence, the index, the value and the noPush flag together.
    void BeginEdit() override { calls.add ("begin"); editing = true; }
    void SetParam (int index, float value, bool noPush) override
    {
        // Three decimals hide float rounding: 75 on parameter 3 with noPush set becomes "set 3
        // 75.000 quiet".
        calls.add ("set " + juce::String (index) + " " + juce::String (value, 3) + (noPush ? " quiet" : ""));
    }
    void EndEdit() override { calls.add ("end"); editing = false; }
    bool IsEditing() override { return editing; }

    juce::StringArray calls;
    bool editing = false;
};

// Collects the values a host would be told, which JUCE passes as 0 to 1 positions. Gestures have
// to be overridden as well but are not of interest here.
struct HostNotifications : public juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float newValue) override { values.add (newValue); }
    void parameterGestureChanged (int, bool) override {}
    juce::Array<float> values;
};

// A value text bound to the hum frequency. Most tests call its key, mouse and focus methods
// directly and need no window; those about real focus changes call showInWindow first.
class ValueText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        text.setSize (44, 14);
        text.BindParam (processor.get(), humFreq);
    }

    void TearDown() override
    {
        // The window exists only in tests that called showInWindow.
        if (window != nullptr)
            window->removeFromDesktop();
    }

    // Puts the text (and a second one, focus order 2) in a window on the
    // desktop, so the keyboard focus can move between them.
    void showInWindow()
    {
        window = std::make_unique<juce::Component>();
        window->setBounds (50, 50, 200, 60);
        text.setTopLeftPosition (10, 10);
        other.setBounds (60, 10, 44, 14);
        text.setExplicitFocusOrder (1);
        other.setExplicitFocusOrder (2);
        // The second text edits another parameter, so a commit in one cannot be mistaken for a
        // commit in the other.
        other.BindParam (processor.get(), gain);
        window->addAndMakeVisible (text);
        window->addAndMakeVisible (other);
        // Components can hold the keyboard focus only while they are showing in a desktop window.
        window->addToDesktop (0);
        window->setVisible (true);
    }

    // Goes straight to the component, past the focus system, and returns whether it consumed the
    // key. The character is separate from the key code, and without one nothing is typed.
    bool press (int code, int mods = 0, juce::juce_wchar ch = 0)
    {
        return text.keyPressed (juce::KeyPress (code, juce::ModifierKeys (mods), ch));
    }

    // One key press per character, with the character also serving as key code, which suits plain
    // ASCII.
    void type (const char* chars)
    {
        for (const char* p = chars; *p != 0; ++p)
            press (*p, 0, (juce::juce_wchar) *p);
    }

    // Expected texts come from the processor's own formatter, so the tests check that the widget
    // uses it without fixing the number of decimals.
    juce::String formatted (int index, float normalised) const
    {
        return processor->formatParamValue (dynamic_cast<VmParameter*> (processor->getParam (index)), normalised);
    }

    // Declaration order matters here: the processor and the fonts are handed to the texts by
    // pointer, so they have to be declared first and thereby destroyed last.
    std::unique_ptr<VmProcessor> processor = MakeTestProcessor();
    BitmapFont font = MakeFont();
    // All glyphs in blue, so a selected character can be recognised by colour whatever it is.
    BitmapFont selectionFont = MakeFont (juce::Colours::blue);
    VmEditText text { &font, &selectionFont };
    VmEditText other { &font, &selectionFont };
    std::unique_ptr<juce::Component> window;
};

TEST_F (ValueText, ShowsTheBoundParametersFormattedValue)
{
    EXPECT_EQ (text.getText(), formatted (humFreq, processor->getParamNormalized (humFreq)));
    EXPECT_TRUE (text.getText().endsWith ("Hz")) << text.getText();
    EXPECT_TRUE (text.getWantsKeyboardFocus());
    processor->setParamNormalized (humFreq, 1.0f);
    // Brings the text up to date after a change made directly on the processor. SetParamIndex
    // below needs no such call, as it shows the new parameter's value itself.
    text.RefreshText();
    EXPECT_EQ (text.getText(), formatted (humFreq, 1.0f));
    text.SetParamIndex (gain);
    EXPECT_EQ (text.GetParamIndex(), gain);
    EXPECT_EQ (text.getText(), formatted (gain, processor->getParamNormalized (gain)));
}

TEST_F (ValueText, TypingOverASelectionThenReturnSetsTheParameterEverywhere)
{
    RecordingEditIFace preset;
    processor->setParamEditIFace (&preset);
    HostNotifications host;
    processor->getParam (humFreq)->addListener (&host);

    // An end of -1 means the end of the text, so this selects all. The '7' then replaces the old
    // value and the '5' is added after it.
    text.SetSelection (0, -1);
    type ("75");
    EXPECT_EQ (text.getText(), "75");
    EXPECT_EQ (text.getCaret(), 2);
    EXPECT_FALSE (text.hasSelection());
    press (juce::KeyPress::returnKey);

    EXPECT_NEAR (processor->getParamValue (humFreq), 75.0f, 1e-3f);
    // The commit writes the formatted value back, so "75" gains its unit.
    EXPECT_EQ (text.getText(), formatted (humFreq, processor->getParamNormalized (humFreq)));
    EXPECT_TRUE (text.getText().startsWith ("75")) << text.getText();
    ASSERT_FALSE (host.values.isEmpty());
    // The host hears the 0 to 1 position, while the preset manager below gets the plain 75 between
    // a begin and an end call.
    EXPECT_NEAR (host.values.getLast(), processor->getParamNormalized (humFreq), 1e-6f);
    EXPECT_EQ (preset.calls, juce::StringArray ({ "begin", "set 3 75.000 quiet", "end" }));

    // Both receivers are locals, while the processor belongs to the fixture and outlives them, so
    // they must be detached before the test ends.
    processor->getParam (humFreq)->removeListener (&host);
    processor->setParamEditIFace (nullptr);
}

TEST_F (ValueText, CommitReadsSignsUnitsAndTextsWithoutANumber)
{
    text.SetParamIndex (gain);   // -12 .. 12 dB
    // A sign, a missing leading zero, text before the number and a unit with or without a space
    // are all accepted. Values out of range are limited, so 40 becomes 12 and -99 becomes -12; a
    // text without a number counts as 0.
    const struct { const char* typed; float plain; } cases[] = {
        { "+6", 6.0f }, { "+3 dB", 3.0f }, { "-3.5", -3.5f }, { "gain 2.5 dB", 2.5f }, { "4.5dB", 4.5f },
        { "+.5", 0.5f }, { "40", 12.0f }, { "-99", -12.0f }, { "abc", 0.0f }, { "", 0.0f },
    };
    for (const auto& c : cases)
    {
        text.setText (c.typed);
        text.CommitText();
        EXPECT_NEAR (processor->getParamValue (gain), c.plain, 1e-4f) << "\"" << c.typed << "\"";
        // Whatever was typed, the field ends up showing the value actually set, so "40" is
        // replaced by the text for 12 dB.
        EXPECT_EQ (text.getText(), formatted (gain, processor->getParamNormalized (gain))) << c.typed;
    }
    // A text without a number on a range above 0 becomes its lower end.
    text.SetParamIndex (humFreq);
    text.setText ("none");
    text.CommitText();
    // No number counts as 0, which is then limited to the lowest hum frequency, 20 Hz.
    EXPECT_NEAR (processor->getParamValue (humFreq), 20.0f, 1e-3f);
}

TEST_F (ValueText, CommitWithoutAProcessorOrOutsideTheParametersDoesNothing)
{
    VmEditText unbound (&font, &selectionFont);
    unbound.setText ("12");
    unbound.CommitText();
    EXPECT_EQ (unbound.getText(), "12");
    const float before = processor->getParamValue (humFreq);
    text.SetParamIndex (42);
    text.setText ("99");
    text.CommitText();
    // The typed text stays as it is, because there is no parameter whose value could be written
    // back.
    EXPECT_EQ (text.getText(), "99");
    EXPECT_EQ (processor->getParamValue (humFreq), before);
}

TEST_F (ValueText, NumberPadDigitsMinusAndPointAreTypedButNotItsPlus)
{
    text.setText ("");
    // Number pad keys have codes of their own, so the typed character has to come from the key's
    // character and not from its code.
    press (juce::KeyPress::numberPadSubtract, 0, '-');
    press (juce::KeyPress::numberPad5, 0, '5');
    press (juce::KeyPress::numberPadDecimalPoint, 0, '.');
    press (juce::KeyPress::numberPad2, 0, '2');
    // The pad's plus is ignored although the parser would accept a leading '+', so the text gains
    // nothing from it.
    press (juce::KeyPress::numberPadAdd, 0, '+');
    EXPECT_EQ (text.getText(), "-5.2");
    // Ctrl and a letter carries no character: nothing is typed.
    press ('A', juce::ModifierKeys::ctrlModifier, 0);
    EXPECT_EQ (text.getText(), "-5.2");
}

TEST_F (ValueText, ShiftArrowsSelectAndPlainArrowsCollapseTheSelection)
{
    text.setText ("abc");
    text.SetSelection (3, 3);
    press (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier);
    press (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier);
    // The anchor stays at 3 while the caret moves to 1, so the caret can be the left end of the
    // selection.
    EXPECT_EQ (text.getSelectionStart(), 1);
    EXPECT_EQ (text.getSelectionEnd(), 3);
    EXPECT_EQ (text.getCaret(), 1);
    press (juce::KeyPress::leftKey);
    // A plain arrow first collapses the selection to its end on that side and does not move any
    // further.
    EXPECT_EQ (text.getCaret(), 1);
    EXPECT_FALSE (text.hasSelection());

    press (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (text.getSelectionStart(), 1);
    EXPECT_EQ (text.getSelectionEnd(), 2);
    press (juce::KeyPress::rightKey);
    // The same on the right: the selection 1 to 2 collapses to 2, not 3.
    EXPECT_EQ (text.getCaret(), 2);
    EXPECT_FALSE (text.hasSelection());
    press (juce::KeyPress::rightKey);
    press (juce::KeyPress::rightKey);
    // The caret was at 2, so the second of the two presses finds it at the end already and leaves
    // it there.
    EXPECT_EQ (text.getCaret(), 3);
    press (juce::KeyPress::leftKey);
    EXPECT_EQ (text.getCaret(), 2);
}

TEST_F (ValueText, BackspaceAndDeleteRemoveOneCharacterOrTheSelection)
{
    text.setText ("abcd");
    text.SetSelection (0, 0);
    press (juce::KeyPress::backspaceKey);
    // Backspace at the start has nothing to remove, and neither has Delete at the end further
    // down.
    EXPECT_EQ (text.getText(), "abcd");
    press (juce::KeyPress::deleteKey);
    EXPECT_EQ (text.getText(), "bcd");
    EXPECT_EQ (text.getCaret(), 0);
    text.SetSelection (3, 3);
    press (juce::KeyPress::deleteKey);
    EXPECT_EQ (text.getText(), "bcd");
    press (juce::KeyPress::backspaceKey);
    EXPECT_EQ (text.getText(), "bc");
    EXPECT_EQ (text.getCaret(), 2);
    text.SetSelection (0, 1);
    press (juce::KeyPress::backspaceKey);
    // With a selection, Backspace removes exactly that and nothing before or after it. The caret
    // goes to where the selection began.
    EXPECT_EQ (text.getText(), "c");
    EXPECT_EQ (text.getCaret(), 0);
    text.SetSelection (0, -1);
    press (juce::KeyPress::deleteKey);
    EXPECT_EQ (text.getText(), "");
}

TEST_F (ValueText, SetSelectionTakesOutOfRangeEndsAsTheTextEnd)
{
    text.setText ("12345");
    text.SetSelection (0, -1);
    EXPECT_EQ (text.getSelectionStart(), 0);
    EXPECT_EQ (text.getSelectionEnd(), 5);
    EXPECT_EQ (text.getCaret(), 5);
    text.SetSelection (9, 2);
    // The first argument becomes the anchor and the second the caret. 9 is past the end and
    // becomes 5, and the selection start is the smaller of the two, 2.
    EXPECT_EQ (text.getAnchor(), 5);
    EXPECT_EQ (text.getSelectionStart(), 2);
    EXPECT_EQ (text.getCaret(), 2);
    text.SetSelection (0, 0);
    EXPECT_FALSE (text.hasSelection());
    EXPECT_EQ (text.getCaret(), 0);
    // A shorter text limits caret and selection.
    text.SetSelection (1, 4);
    text.setText ("ab");
    // The old selection 1 to 4 is cut down to 1 to 2, so no index points past the new text.
    EXPECT_EQ (text.getSelectionEnd(), 2);
    EXPECT_EQ (text.getCaret(), 2);
}

TEST_F (ValueText, CharIndexAtFindsTheCharacterWhoseMiddleIsRightOfX)
{
    text.setText ("1.5");   // widths 6, 3, 6: 15 pixels
    for (int justification : { 0, 1, 2 })
    {
        text.setHorizontalJustification (justification);
        // Offsets are measured from the text's origin, so the same table has to hold for every
        // justification.
        const int x0 = text.getTextOrigin (text.getText()).x;
        // A position at or past a character's middle counts as behind that character. The middles
        // are 3, 6 + 3 / 2 = 7 in whole pixels, and 12, so dx 6 still gives 1 and dx 7 gives 2.
        // Positions left of the text give 0 and those right of it give the length, 3.
        const struct { int dx, index; } cases[] = {
            { -5, 0 }, { 2, 0 }, { 3, 1 }, { 6, 1 }, { 7, 2 }, { 11, 2 }, { 12, 3 }, { 40, 3 },
        };
        for (const auto& c : cases)
            EXPECT_EQ (text.CharIndexAt (x0 + c.dx), c.index) << "justification " << justification << " dx " << c.dx;
    }
}

TEST_F (ValueText, ClicksPlaceTheCaretDoubleClickSelectsAllTripleClickActsSingle)
{
    text.setText ("1.5");
    text.setHorizontalJustification (2);   // origin 44 - 15 = 29
    // 36 - 29 = 7 is the middle of the point, so the caret goes behind it, to 2. That is also the
    // anchor for the drag.
    text.mouseDown (MakeMouseEvent (text, 36.0f, 5.0f));
    EXPECT_EQ (text.getCaret(), 2);
    EXPECT_FALSE (text.hasSelection());
    text.mouseDrag (MakeMouseEvent (text, 20.0f, 5.0f));
    EXPECT_EQ (text.getSelectionStart(), 0);
    EXPECT_EQ (text.getSelectionEnd(), 2);
    text.mouseUp (MakeMouseEvent (text, 20.0f, 5.0f, juce::ModifierKeys()));
    // Shift keeps the anchor at 2 and moves only the caret, here to 44 - 29 = 15, the end of the
    // text.
    text.mouseDown (MakeMouseEvent (text, 44.0f, 5.0f, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier)));
    EXPECT_EQ (text.getSelectionStart(), 2);
    EXPECT_EQ (text.getSelectionEnd(), 3);

    // The last argument is the click count. At 30 - 29 = 1 a single click would place the caret at
    // 0, which is just what the triple click below does.
    text.mouseDown (MakeMouseEvent (text, 30.0f, 5.0f, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (text.getSelectionStart(), 0);
    EXPECT_EQ (text.getSelectionEnd(), 3);
    text.mouseDown (MakeMouseEvent (text, 30.0f, 5.0f, juce::ModifierKeys::leftButtonModifier, 3));
    EXPECT_FALSE (text.hasSelection());
    EXPECT_EQ (text.getCaret(), 0);
}

TEST_F (ValueText, DisabledTextIgnoresKeysAndClicks)
{
    text.setText ("42");
    text.setEnabled (false);
    // With everything selected, a key that got through would show at once: '7' would replace the
    // text and Backspace would empty it.
    text.SetSelection (0, -1);
    // The key is reported as handled even though it has no effect.
    EXPECT_TRUE (press ('7', 0, '7'));
    press (juce::KeyPress::backspaceKey);
    press (juce::KeyPress::returnKey);
    text.mouseDown (MakeMouseEvent (text, 1.0f, 5.0f, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (text.getText(), "42");

    text.setFixedTextWhenDisabled (true, "--");
    text.RefreshText();
    EXPECT_EQ (text.getText(), "--");
}

TEST_F (ValueText, TabSelectsAllOfTheNextTextAClickPlacesTheCaretOnly)
{
    showInWindow();
    text.setText ("60");
    // The centred "60" starts at (44 - 12) / 2 = 16, so x 43 is beyond its end and the click
    // places the caret there. Being in a window, the text also takes the focus.
    text.mouseDown (MakeMouseEvent (text, 43.0f, 5.0f));
    ASSERT_TRUE (text.hasKeyboardFocus (false));
    EXPECT_TRUE (text.isEditing());
    EXPECT_FALSE (text.hasSelection());

    const juce::String before = other.getText();
    press (juce::KeyPress::tabKey);
    EXPECT_TRUE (other.hasKeyboardFocus (false));
    EXPECT_FALSE (text.isEditing());
    EXPECT_EQ (other.getSelectionStart(), 0);
    // The length is taken before the move, so this also shows that arriving by Tab does not change
    // the second text.
    EXPECT_EQ (other.getSelectionEnd(), before.length());
    // Tab committed the first text.
    EXPECT_NEAR (processor->getParamValue (humFreq), 60.0f, 1e-3f);

    // Sent to the second text directly, because press() addresses the first one.
    other.keyPressed (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_TRUE (text.hasKeyboardFocus (false));
    EXPECT_EQ (text.getSelectionEnd(), text.getText().length());
}

TEST_F (ValueText, ReturnAndEscapeCommitAndLeaveNoComponentFocused)
{
    showInWindow();
    for (int key : { (int) juce::KeyPress::returnKey, (int) juce::KeyPress::escapeKey })
    {
        text.grabKeyboardFocus();
        ASSERT_TRUE (text.hasKeyboardFocus (false));
        text.SetSelection (0, -1);
        // Each key gets its own number, so the second pass cannot succeed on the value left by the
        // first. Escape commits just like Return and does not discard the typing.
        type (key == juce::KeyPress::returnKey ? "55" : "65");
        press (key);
        EXPECT_NEAR (processor->getParamValue (humFreq), key == juce::KeyPress::returnKey ? 55.0f : 65.0f, 1e-3f);
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
        EXPECT_FALSE (text.isEditing());
    }
}

TEST_F (ValueText, LosingTheFocusKeepsTheTypedTextButDropsTheSelection)
{
    showInWindow();
    text.grabKeyboardFocus();
    text.SetSelection (0, -1);
    type ("123");
    text.SetSelection (1, 3);
    other.grabKeyboardFocus();
    EXPECT_EQ (text.getText(), "123");
    EXPECT_FALSE (text.hasSelection());
    EXPECT_EQ (text.getCaret(), 0);
    EXPECT_FALSE (text.isEditing());
    // Unlike Tab, Return and Escape, losing the focus does not commit, so the text and the
    // parameter may differ afterwards.
    EXPECT_NE (processor->getParamValue (humFreq), 123.0f);
}

TEST_F (ValueText, KeysAndFocusChangesAreLogged)
{
    // Captures at info level, the level these messages need in order to be recorded.
    WidgetLogCapture log (VM_LOG_INFO);
    press ('5', 0, '5');
    press (juce::KeyPress::backspaceKey);
    press (juce::KeyPress::leftKey);
    // Called directly, so no window is needed. The causes logged below are JUCE's enum values: 1
    // for the Tab key and 2 for a direct change.
    text.focusGained (juce::Component::focusChangedByTabKey);
    text.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_EQ (log.CountContaining ("VmComponents keyPressed: 53 (5)"), 1);
    // Special keys have different codes on different platforms, so the expected text is built from
    // JUCE's constants.
    EXPECT_EQ (log.CountContaining ("keyPressed: " + std::to_string (juce::KeyPress::backspaceKey) + " (backspace)"), 1);
    EXPECT_EQ (log.CountContaining ("keyPressed: " + std::to_string (juce::KeyPress::leftKey) + " (left)"), 1);
    EXPECT_EQ (log.CountContaining ("focusGained cause 1 this "), 1);
    EXPECT_EQ (log.CountContaining ("focusLost cause 2 this "), 1);
}

TEST_F (ValueText, PaintsTheSelectionInItsFontAndTheCaretWhileFocused)
{
    text.setText ("12");               // 12 pixels, centred: origin 16, 2
    text.SetSelection (1, 2);
    auto image = RenderComponent (text);
    EXPECT_TRUE (SameColour (image.getPixelAt (17, 5), FrameColour ('1' - 32)));
    // '1' covers x 16 to 21 and '2' covers 22 to 27, so x 25 is inside the one selected character.
    EXPECT_TRUE (SameColour (image.getPixelAt (25, 5), juce::Colours::blue));
    // Right of the text nothing is painted: without the focus there is no caret.
    EXPECT_TRUE (image.getPixelAt (30, 5).isTransparent());

    text.focusGained (juce::Component::focusChangedDirectly);
    image = RenderComponent (text);
    // The caret after the selection, at 16 + 12, from the top, font high.
    EXPECT_TRUE (SameColour (image.getPixelAt (28, 0), juce::Colour (0xffd3d3d3)));
    // Together with the pixel before, this shows a caret at least two pixels wide that spans rows
    // 0 to 9, starting above the text, whose first row is 2.
    EXPECT_TRUE (SameColour (image.getPixelAt (29, 9), juce::Colour (0xffd3d3d3)));
    EXPECT_TRUE (image.getPixelAt (28, 11).isTransparent());

    // The blink flips it to the dark colour within a period.
    ASSERT_TRUE (RunEventLoopUntil ([&] { return ! text.isCaretOn(); }));
    EXPECT_TRUE (SameColour (RenderComponent (text).getPixelAt (28, 0), juce::Colour (0xff555555)));
    text.focusLost (juce::Component::focusChangedDirectly);
    // The caret disappears with the focus, whichever blink phase it was in.
    EXPECT_TRUE (RenderComponent (text).getPixelAt (28, 0).isTransparent());
}

//==============================================================================
class ChoiceText : public ::testing::Test
{
protected:
    // Declared before the control, which is given a pointer to both the processor and the font and
    // so must be destroyed before them.
    std::unique_ptr<VmProcessor> processor = MakeTestProcessor();
    BitmapFont font = MakeFont();
    VmStaticTextPopupCtl choice { &font, processor.get(), humHarmonics };   // 1 .. 10
};

TEST_F (ChoiceText, MenuListsEveryValueWithTheCurrentOneTicked)
{
    processor->setParamValue (humHarmonics, 3.0f);
    const juce::PopupMenu menu = choice.BuildChoiceMenu();
    // The iterator refers to the menu, so the menu is kept in a variable of its own.
    juce::PopupMenu::MenuItemIterator items (menu);
    int n = 0;
    while (items.next())
    {
        const auto& item = items.getItem();
        ++n;
        // Item ids start at 1, as 0 is what a dismissed menu reports.
        EXPECT_EQ (item.itemID, n);
        EXPECT_EQ (item.text, juce::String (n));
        EXPECT_TRUE (item.isEnabled);
        EXPECT_EQ (item.isTicked, n == 3) << n;
    }
    EXPECT_EQ (n, 10);
    // The current choice counts from 0, unlike the item ids: the value 3 is choice 2 and has item
    // id 3.
    EXPECT_EQ (choice.GetCurrentChoice(), 2);
}

TEST_F (ChoiceText, ChoosingAnItemSetsItsValueAndTellsTheListeners)
{
    struct Counter : public juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++n; }
        int n = 0;
    } counter;
    choice.addChangeListener (&counter);
    choice.ApplyChoice (4);
    // ApplyChoice takes an item id. Id 4 is the fourth of ten values, three of nine steps up the
    // range, hence 3 / 9.
    EXPECT_NEAR (processor->getParamNormalized (humHarmonics), 3.0f / 9.0f, 1e-6f);
    EXPECT_EQ (processor->getParamValue (humHarmonics), 4.0f);
    EXPECT_EQ (choice.getText(), "4");
    // A ChangeBroadcaster delivers its message later through the event loop, so the counter is not
    // yet raised when ApplyChoice returns.
    EXPECT_TRUE (RunEventLoopUntil ([&] { return counter.n == 1; }));
    // Id 0 is a dismissed menu and must leave the value alone.
    choice.ApplyChoice (0);
    EXPECT_EQ (processor->getParamValue (humHarmonics), 4.0f);
    // The counter is a local and the control outlives it, so it is unregistered here.
    choice.removeChangeListener (&counter);
}

TEST_F (ChoiceText, StepChoiceWrapsAroundAtBothEnds)
{
    RecordingEditIFace preset;
    processor->setParamEditIFace (&preset);
    processor->setParamValue (humHarmonics, 10.0f);
    // True steps up and false steps down: 10 wraps to 1, back down to 10, then on to 9.
    choice.StepChoice (true);
    EXPECT_EQ (processor->getParamValue (humHarmonics), 1.0f);
    EXPECT_EQ (choice.getText(), "1");
    choice.StepChoice (false);
    EXPECT_EQ (processor->getParamValue (humHarmonics), 10.0f);
    choice.StepChoice (false);
    EXPECT_EQ (processor->getParamValue (humHarmonics), 9.0f);
    EXPECT_EQ (choice.getText(), "9");
    // A step reaches the preset manager as a plain value, just as a typed one does.
    EXPECT_TRUE (preset.calls.contains ("set 4 9.000 quiet"));
    processor->setParamEditIFace (nullptr);
}

TEST_F (ChoiceText, UnboundChoiceHasNoMenuAndDoesNotStep)
{
    // Here a processor is given but the index is outside its parameters, which counts as unbound.
    VmStaticTextPopupCtl unbound (&font, processor.get(), 99);
    EXPECT_EQ (unbound.BuildChoiceMenu().getNumItems(), 0);
    EXPECT_EQ (unbound.GetCurrentChoice(), -1);
    unbound.StepChoice (true);
    unbound.ApplyChoice (2);
    // With no entries to offer, this has to return without a menu waiting for a choice, and the
    // text stays empty.
    unbound.ShowChoiceMenu();
    EXPECT_EQ (unbound.getText(), "");
}
}
