/*
 * Draws one-line bitmap-font text and builds two parameter controls on it: a text field for typing
 * a value and a label that opens a menu of choices. Values travel from the processor through its
 * formatter into the shared text, which the base class places and paints. In the field, keys and
 * mouse change only the text, caret and selection; nothing reaches the processor until CommitText
 * parses the text, sends the value and shows it reformatted. In the label, a menu pick or a step
 * is turned from a zero-based choice into a parameter value and sent at once.
 */
#include "editor/VmStaticText.h"

#include "dsp/FxUIParam.h"
#include "dsp/VmLog.h"
#include "dsp/platform/VmPlatform.h"
#include "editor/VmComponents.h"
#include "editor/VmEditor.h"
#include "plugin/VmParameter.h"
#include "plugin/VmProcessor.h"

namespace
{
// Pixels one character takes: the glyphs of its UTF-8 bytes with spacing.
int charWidth (const BitmapFont& font, juce::juce_wchar c)
{
    // Measured as a string because one character outside ASCII is several UTF-8 bytes, and the
    // font counts a glyph for each byte.
    return BitmapFontTextWidth (font, juce::String::charToString (c));
}

// Draws the UTF-8 bytes of one character from x; returns the x after it,
// advanced by the widths of advanceFont (which may differ from font only in
// its look).
int drawCharBytes (const BitmapFont& font, const BitmapFont& advanceFont, juce::Graphics& g, int x, int y,
                   juce::juce_wchar c)
{
    const juce::String s = juce::String::charToString (c);
    for (const char* p = s.toRawUTF8(); *p != 0; ++p)
    {
        // The cast makes bytes from 0x80 up negative on every platform, whatever the signedness of
        // plain char, so the glyph lookup gets the same number everywhere.
        const int ch = (signed char) *p;
        BitmapFontDrawChar (font, g, x, y, ch);
        // Advancing by advanceFont keeps the characters in place when the selection font has other
        // widths; otherwise the text would shift as the selection grows.
        x += advanceFont.widths[BitmapFontGlyphIndex (advanceFont, ch)] + advanceFont.spacing;
    }
    return x;
}

// The value text of a normalised value of a host parameter.
juce::String formatValue (const VmProcessor* processor, juce::AudioProcessorParameter* param, float normalised)
{
    // The product's own parameters are formatted by the processor; another kind of host parameter
    // gives its own text, limited to 128 characters.
    if (auto* vmParam = dynamic_cast<VmParameter*> (param))
        return processor->formatParamValue (vmParam, normalised);
    return param->getText (normalised, 128);
}

// The result is either a literal or buffer itself, so it must not be used after buffer is gone. A
// key with no text character gives an empty string.
const char* keyName (const juce::KeyPress& key, char* buffer, size_t size)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::backspaceKey) return "backspace";
    if (code == juce::KeyPress::tabKey) return "tab";
    if (code == juce::KeyPress::returnKey) return "return";
    if (code == juce::KeyPress::escapeKey) return "escape";
    if (code == juce::KeyPress::leftKey) return "left";
    if (code == juce::KeyPress::rightKey) return "right";
    if (code == juce::KeyPress::deleteKey) return "delete";
    const juce::juce_wchar c = key.getTextCharacter();
    if (c == 0)
        return "";
    juce::String::charToString (c).copyToUTF8 (buffer, size);
    return buffer;
}
}

//==============================================================================
VmStaticText::VmStaticText (BitmapFont* f)
    : font (f)
{
}

void VmStaticText::setText (const juce::String& newText)
{
    // Setting the same text again costs no repaint, so a caller may refresh as often as it likes.
    if (newText != text)
    {
        text = newText;
        repaint();
    }
}

void VmStaticText::setFont (BitmapFont* newFont)
{
    font = newFont;
    repaint();
}

void VmStaticText::setCentredHorizontally()
{
    setHorizontalJustification (justifyCentre);
}

void VmStaticText::setCentredVertically()
{
    setVerticalJustification (justifyCentre);
}

void VmStaticText::setHorizontalJustification (int justification)
{
    horizontalJustification = justification;
    repaint();
}

void VmStaticText::setVerticalJustification (int justification)
{
    verticalJustification = justification;
    repaint();
}

void VmStaticText::setEllipsis (bool shouldCut)
{
    ellipsis = shouldCut;
    repaint();
}

int VmStaticText::getTextWidth() const
{
    return font != nullptr ? BitmapFontTextWidth (*font, text) : 0;
}

// Works out the top left corner for s, which is passed in because the drawn string may be a
// shortened one. Text wider than the component gives a negative x when centred or end-justified:
// 120 pixels of text centred in 100 start at -10.
juce::Point<int> VmStaticText::getTextOrigin (const juce::String& s) const
{
    if (font == nullptr)
        return {};
    const int textWidth = BitmapFontTextWidth (*font, s);
    int x = 0;
    if (horizontalJustification == justifyCentre)
        x = (getWidth() - textWidth) / 2;
    else if (horizontalJustification == justifyEnd)
        x = getWidth() - textWidth;

    int y = 0;
    if (verticalJustification == justifyCentre)
        y = (getHeight() - font->height) / 2;
    else if (verticalJustification == justifyEnd)
        y = getHeight() - font->height;
    return { x, y };
}

// Returns the text whole when it fits or cutting is off. Otherwise it counts the characters that
// fit beside three dots and keeps one fewer. With a width of 100, dots of 5 and characters of 10,
// the room is 85, 8 characters fit, and 7 are drawn before the dots.
juce::String VmStaticText::textToDraw() const
{
    if (font == nullptr || ! ellipsis || BitmapFontTextWidth (*font, text) <= getWidth())
        return text;

    const int dotWidth = font->widths[BitmapFontGlyphIndex (*font, '.')] + font->spacing;
    const int room = getWidth() - 3 * dotWidth;
    int used = 0;
    int fitting = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const int w = charWidth (*font, *p);
        if (used + w > room)
            break;
        used += w;
        ++fitting;
    }
    // The lower limit of 0 covers a component too narrow for even one character, which then shows
    // just the dots.
    return text.substring (0, juce::jmax (0, fitting - 1)) + "...";
}

void VmStaticText::paint (juce::Graphics& g)
{
    if (font == nullptr)
        return;
    const juce::String s = textToDraw();
    const auto origin = getTextOrigin (s);
    BitmapFontDrawText (*font, g, origin.x, origin.y, s);
}

//==============================================================================
VmEditText::VmEditText (BitmapFont* f, BitmapFont* selection)
    : VmStaticText (f), selectionFont (selection)
{
    setMouseCursor (juce::MouseCursor::IBeamCursor);
    // Without this the component could not take the keyboard focus, and keyPressed would not be
    // reached by clicking or tabbing into it.
    setWantsKeyboardFocus (true);
    startTimer (blinkMs);
}

VmEditText::~VmEditText()
{
    stopTimer();
}

void VmEditText::BindParam (VmProcessor* p, int index)
{
    processor = p;
    paramIndex = index;
    RefreshText();
}

void VmEditText::SetParamIndex (int index)
{
    paramIndex = index;
    RefreshText();
}

// Only stores the setting; the fixed text appears at the next RefreshText made while the component
// is disabled.
void VmEditText::setFixedTextWhenDisabled (bool use, const juce::String& fixed)
{
    useFixedTextWhenDisabled = use;
    fixedText = fixed;
}

void VmEditText::setText (const juce::String& newText)
{
    // The caret and selection are then lowered to the new length, since later edits use them as
    // substring positions. A caret at 8 moves to 2 when the new text has two characters.
    VmStaticText::setText (newText);
    const int length = text.length();
    caret = juce::jmin (caret, length);
    selectionEnd = juce::jmin (selectionEnd, length);
    selectionStart = juce::jmin (selectionStart, length);
}

void VmEditText::RefreshText()
{
    // The fixed text comes before the binding checks, so it also shows on a disabled field without
    // a parameter. An enabled field with no valid parameter keeps the text it has.
    if (! isEnabled() && useFixedTextWhenDisabled)
    {
        setText (fixedText);
        return;
    }
    if (processor == nullptr || paramIndex < 0 || paramIndex >= processor->getNumParams())
        return;
    if (auto* param = processor->getParam (paramIndex))
        setText (formatValue (processor, param, param->getValue()));
}

void VmEditText::CommitText()
{
    if (processor == nullptr || paramIndex < 0 || paramIndex >= processor->getNumParams())
        return;
    auto* param = processor->getParam (paramIndex);
    if (param == nullptr)
        return;
    // The parameter's reading of the text: its value type's parser, else the
    // first number in it with a leading '+' taken as a sign; 0 for no number,
    // clamped to the range when normalised.
    const float v = param->getValueForText (text);
    processor->setParamNormalized (paramIndex, v);
    // Formatted from the parsed v rather than read back from the parameter, so what was typed is
    // replaced by the parameter's normal spelling of that value.
    setText (formatValue (processor, param, v));
}

// Selects between a fixed end (newAnchor) and a moving end (newCaret), given in either order. A
// position that is negative or past the end means the end of the text, so (0, -1) selects
// everything. Anchor 5 with caret 2 gives the range 2 to 5 with the caret at 2.
void VmEditText::SetSelection (int newAnchor, int newCaret)
{
    const int length = text.length();
    if (newAnchor < 0 || newAnchor > length)
        newAnchor = length;
    if (newCaret < 0 || newCaret > length)
        newCaret = length;
    // Stored before the early return below, because the anchor can change while the visible range
    // and caret do not.
    anchor = newAnchor;
    const int start = juce::jmin (newAnchor, newCaret);
    const int end = juce::jmax (newAnchor, newCaret);
    if (start == selectionStart && end == selectionEnd && newCaret == caret)
        return;
    selectionStart = start;
    selectionEnd = end;
    caret = newCaret;
    repaint();
}

// Turns a pixel position into a caret position by comparing x with the middle of each character.
// With text starting at 0 and characters 10 wide, x = 4 gives 0, x = 5 gives 1 and x = 15 gives 2.
// Past the last middle it returns the text length.
int VmEditText::CharIndexAt (int x) const
{
    if (font == nullptr)
        return 0;
    const int start = getTextOrigin (text).x;
    int sofar = 0;
    int index = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p, ++index)
    {
        const int w = charWidth (*font, *p);
        if (start + sofar + w / 2 > x)
            return index;
        sofar += w;
    }
    return index;
}

// Removes the selected range and collapses caret, anchor and selection to where it began. It does
// not repaint; keyPressed does that after its edit.
void VmEditText::deleteSelection()
{
    const int start = selectionStart;
    text = text.substring (0, selectionStart) + text.substring (selectionEnd);
    selectionStart = selectionEnd = start;
    caret = anchor = start;
}

void VmEditText::moveCaret (bool forward, bool extend)
{
    const int length = text.length();
    if (extend)
    {
        // A new selection grows from the caret's present place. With a selection already there the
        // old anchor stays, so moving back towards it shrinks the range.
        if (! hasSelection())
            anchor = caret;
        int newCaret = caret;
        if (forward ? caret < length : caret > 0)
        {
            newCaret += forward ? 1 : -1;
            caretOn = true;
        }
        SetSelection (anchor, newCaret);
        return;
    }

    // A plain arrow key on a selection only collapses it to the side of travel: with 2 to 5
    // selected, right puts the caret at 5 and left at 2, with no further step.
    if (hasSelection())
    {
        caret = forward ? selectionEnd : selectionStart;
        selectionStart = selectionEnd = anchor = caret;
        return;
    }
    if (forward ? caret < length : caret > 0)
    {
        caret += forward ? 1 : -1;
        // Switching the blink to its bright phase keeps the caret easy to see while it moves.
        caretOn = true;
    }
}

// Edits assign text directly instead of calling setText, so each editing branch must itself bring
// caret, anchor and selection into line with the new text. The key is reported as used in every
// case, even when the field is disabled or the key does nothing here.
bool VmEditText::keyPressed (const juce::KeyPress& key)
{
    if (VmLogLevel >= VM_LOG_INFO)
    {
        char buffer[16] = {};
        VmLogInfo ("VmComponents", "keyPressed: %d (%s)", key.getKeyCode(), keyName (key, buffer, sizeof (buffer)));
    }
    if (! isEnabled())
        return true;

    // Some systems hand the number pad's plus over as a plain '+'; whether
    // that key is the one held tells them apart.
    int code = key.getKeyCode();
    // A plain '+' has code 43 and would pass the printable test further down and be inserted; the
    // number pad code keeps it out.
    if (code == '+' && (VmNumberPadPlusHeld() || juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::numberPadAdd)))
        code = juce::KeyPress::numberPadAdd;
    const bool shift = key.getModifiers().isShiftDown();
    const juce::juce_wchar c = key.getTextCharacter();

    // The named keys come first: on some systems their codes lie in the
    // printable range.
    if (code == juce::KeyPress::backspaceKey)
    {
        if (hasSelection())
            deleteSelection();
        else if (caret > 0)
        {
            text = text.substring (0, caret - 1) + text.substring (caret);
            --caret;
            anchor = selectionStart = selectionEnd = caret;
        }
    }
    else if (code == juce::KeyPress::deleteKey)
    {
        if (hasSelection())
            deleteSelection();
        else if (caret < text.length())
            text = text.substring (0, caret) + text.substring (caret + 1);
    }
    else if (code == juce::KeyPress::tabKey)
    {
        CommitText();
        moveKeyboardFocusToSibling (! shift);
    }
    else if (code == juce::KeyPress::returnKey || code == juce::KeyPress::escapeKey)
    {
        // Escape commits just as return does; it does not bring back the earlier value. Giving up
        // the focus then leads to focusLost, which clears the selection.
        CommitText();
        if (juce::Component::getCurrentlyFocusedComponent() != nullptr)
            juce::Component::unfocusAllComponents();
    }
    else if (code == juce::KeyPress::leftKey)
    {
        moveCaret (false, shift);
    }
    else if (code == juce::KeyPress::rightKey)
    {
        moveCaret (true, shift);
    }
    else if ((code >= 32 && code <= 126) || (c >= '0' && c <= '9') || c == '-' || c == '.')
    {
        // The number pad's digits, minus and decimal point count as typed
        // characters; its plus does not.
        if (hasSelection())
            deleteSelection();
        if (c != 0)
        {
            text = text.substring (0, caret) + juce::String::charToString (c) + text.substring (caret);
            caret = juce::jmin (caret + 1, text.length());
            anchor = selectionStart = selectionEnd = caret;
        }
    }

    repaint();
    return true;
}

void VmEditText::mouseDown (const juce::MouseEvent& e)
{
    // A disabled field takes neither a selection nor the focus from a click.
    if (! isEnabled())
        return;
    if (e.getNumberOfClicks() == 2)
    {
        SetSelection (0, -1);
    }
    else
    {
        const int i = CharIndexAt (e.x);
        // Shift keeps the anchor of the last click or caret position and extends to the clicked
        // character; a plain click sets a new anchor, from which mouseDrag then selects.
        if (e.mods.isShiftDown())
            SetSelection (anchor, i);
        else
            SetSelection (i, i);
    }
    grabKeyboardFocus();
}

void VmEditText::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    SetSelection (anchor, CharIndexAt (e.x));
}

void VmEditText::mouseUp (const juce::MouseEvent&)
{
}

void VmEditText::focusGained (FocusChangeType cause)
{
    if (VmLogLevel >= VM_LOG_INFO)
        VmLogInfo ("VmComponents", "focusGained cause %d this %p", (int) cause, (void*) this);
    // Arriving by Tab selects the whole value, so the first typed character replaces it. Focus
    // from a click leaves the selection that mouseDown has just made.
    if (cause == focusChangedByTabKey)
        SetSelection (0, -1);
    if (! focused)
        repaint();
    focused = true;
    caretOn = true;
}

void VmEditText::focusLost (FocusChangeType cause)
{
    if (VmLogLevel >= VM_LOG_INFO)
        VmLogInfo ("VmComponents", "focusLost cause %d this %p", (int) cause, (void*) this);
    // Clears the selection and sends the caret to the start. The text is not committed here, so
    // typed characters stay on show without being sent.
    SetSelection (0, 0);
    focused = false;
    repaint();
}

void VmEditText::timerCallback()
{
    // The phase keeps flipping without the focus, but a repaint is asked for only while there is a
    // caret to show.
    caretOn = ! caretOn;
    if (focused)
        repaint();
}

void VmEditText::paint (juce::Graphics& g)
{
    if (font == nullptr)
        return;

    // Taken from the full text, as in CharIndexAt, so that the selected characters and the caret
    // line up with mouse positions.
    const auto origin = getTextOrigin (text);
    if (! hasSelection())
    {
        VmStaticText::paint (g);
    }
    else
    {
        const BitmapFont& selected = selectionFont != nullptr ? *selectionFont : *font;
        int x = origin.x;
        int index = 0;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p, ++index)
        {
            // The selection includes its start and excludes its end: 2 to 5 highlights characters
            // 2, 3 and 4.
            const bool inSelection = index >= selectionStart && index < selectionEnd;
            x = drawCharBytes (inSelection ? selected : *font, *font, g, x, origin.y, *p);
        }
    }

    if (focused)
    {
        const int caretX = origin.x + BitmapFontTextWidth (*font, text.substring (0, caret));
        // The caret blinks between a light and a dark grey instead of disappearing.
        g.setColour (juce::Colour (caretOn ? 0xffd3d3d3 : 0xff555555));
        g.fillRect (caretX, 0, 2, font->height);
    }
}

//==============================================================================
VmStaticTextPopupCtl::VmStaticTextPopupCtl (BitmapFont* f, VmProcessor* p, int index)
    : VmStaticText (f), processor (p), paramIndex (index)
{
    setCentredHorizontally();
    setCentredVertically();
}

// Leaves the text as it is when there is no such host parameter. The constructor does not call
// this, so the owner has to before the current choice shows.
void VmStaticTextPopupCtl::RefreshChoiceText()
{
    if (auto* param = VmGetHostParam (processor, paramIndex))
        setText (processor->formatParamValue (param, param->getValue()));
}

const FxUIParam* VmStaticTextPopupCtl::boundRecord() const
{
    auto* param = VmGetHostParam (processor, paramIndex);
    return param != nullptr ? param->getRecord() : nullptr;
}

int VmStaticTextPopupCtl::GetCurrentChoice() const
{
    const FxUIParam* record = boundRecord();
    if (record == nullptr)
        return -1;
    // Choices count from 0 at the parameter's minimum: with a range of 1 to 4, the value 3 is
    // choice 2. The result -1 means there is no record to read.
    return (int) record->GetValue() - (int) record->GetMin();
}

// Moves one choice on or back and wraps at the ends: in a range of 0 to 3, up from 3 gives 0 and
// down from 0 gives 3. Unlike ApplyChoice it sends no change message.
void VmStaticTextPopupCtl::StepChoice (bool up)
{
    const FxUIParam* record = boundRecord();
    if (record == nullptr)
        return;
    const int last = (int) record->GetMax() - (int) record->GetMin();
    int k = (int) record->GetValue() - (int) record->GetMin() + (up ? 1 : -1);
    if (k > last)
        k = 0;
    else if (k < 0)
        k = last;
    // This call takes the plain value, so the minimum is added back; ApplyChoice sends a
    // normalised one instead.
    processor->setParamValue (paramIndex, (float) ((int) record->GetMin() + k));
    RefreshChoiceText();
}

juce::PopupMenu VmStaticTextPopupCtl::BuildChoiceMenu() const
{
    juce::PopupMenu menu;
    auto* param = VmGetHostParam (processor, paramIndex);
    const FxUIParam* record = boundRecord();
    if (record == nullptr)
        return menu;
    const int current = (int) record->GetValue() - (int) record->GetMin();
    const int n = (int) record->GetMax() - (int) record->GetMin();
    // A range without at least two whole values offers no choice, and the return also prevents a
    // division by zero below.
    if (n <= 0)
        return menu;
    for (int k = 0; k <= n; ++k)
    {
        // Choice k of n + 1 lies at k / n on the normalised scale: for a range of 1 to 4, n is 3
        // and choice 2 is formatted at 2/3. The first choice without text ends the menu.
        const juce::String itemText = processor->formatParamValue (param, (float) k / (float) n);
        if (itemText.isEmpty())
            break;
        // Item ids start at 1 because a menu result of 0 means that nothing was picked.
        menu.addItem (k + 1, itemText, true, k == current);
    }
    return menu;
}

// Takes the id that BuildChoiceMenu gave the item and reverses its numbering: with n = 3, result 3
// becomes 2/3 normalised. A dismissed menu changes nothing and sends no message.
void VmStaticTextPopupCtl::ApplyChoice (int result)
{
    const FxUIParam* record = boundRecord();
    if (result <= 0 || record == nullptr)
        return;
    const int n = (int) record->GetMax() - (int) record->GetMin();
    if (n <= 0)
        return;
    processor->setParamNormalized (paramIndex, (float) (result - 1) / (float) n);
    RefreshChoiceText();
    // Sent last, so that listeners find the parameter and the label already updated.
    sendChangeMessage();
}

void VmStaticTextPopupCtl::ShowChoiceMenu()
{
    if (VmGetHostParam (processor, paramIndex) == nullptr)
        return;
    juce::PopupMenu menu = BuildChoiceMenu();
    // Waits here until the menu closes. The initial item uses the same ids, choice plus 1, so the
    // menu opens with the current choice highlighted.
    const int result = menu.showMenu (juce::PopupMenu::Options()
                                          .withTargetComponent (this)
                                          .withInitiallySelectedItem (GetCurrentChoice() + 1));
    ApplyChoice (result);
}

void VmStaticTextPopupCtl::mouseDown (const juce::MouseEvent&)
{
    ShowChoiceMenu();
}
