// The editor's texts, all drawn with bitmap fonts: VmStaticText shows one
// justified line; VmEditText is the value text under a knob, showing its host
// parameter's formatted value and taking a typed value with its own caret,
// selection and keys; VmStaticTextPopupCtl shows an integer host parameter
// whose click opens a menu of its values and which steps with wrap-around.
// Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

struct BitmapFont;
class FxUIParam;
class VmProcessor;

class VmStaticText : public juce::Component
{
public:
    enum Justification
    {
        justifyStart = 0,   // left or top
        justifyCentre = 1,
        justifyEnd = 2      // right or bottom
    };

    // Empty text, centred both ways; font is not owned.
    explicit VmStaticText (BitmapFont* font);

    // Stores and repaints when the text differs.
    virtual void setText (const juce::String& newText);
    const juce::String& getText() const { return text; }
    void setFont (BitmapFont* newFont);
    BitmapFont* getFont() const { return font; }
    void setCentredHorizontally();
    void setCentredVertically();
    // justifyStart, justifyCentre or justifyEnd; repaints.
    void setHorizontalJustification (int justification);
    void setVerticalJustification (int justification);
    int getHorizontalJustification() const { return horizontalJustification; }
    int getVerticalJustification() const { return verticalJustification; }
    // A text wider than the component is cut and ends with "...".
    void setEllipsis (bool shouldCut);
    // Pixels of the text in the font.
    int getTextWidth() const;
    // Top left of s drawn in this component's justification.
    juce::Point<int> getTextOrigin (const juce::String& s) const;

    void paint (juce::Graphics& g) override;

protected:
    // The text as paint draws it (cut with "..." when the ellipsis applies).
    juce::String textToDraw() const;

    BitmapFont* font;
    juce::String text;
    int horizontalJustification = justifyCentre;
    int verticalJustification = justifyCentre;
    bool ellipsis = false;
};

class VmEditText : public VmStaticText, private juce::Timer
{
public:
    // Selected characters are drawn in selectionFont (same glyph widths).
    VmEditText (BitmapFont* font, BitmapFont* selectionFont);
    ~VmEditText() override;

    // Bind to host parameter index of processor and show its value.
    void BindParam (VmProcessor* processor, int index);
    void SetParamIndex (int index);
    int GetParamIndex() const { return paramIndex; }

    // Limits caret and selection to the new text.
    void setText (const juce::String& newText) override;
    // Shows the bound parameter's formatted value (or the fixed text while
    // disabled, when one is set).
    void RefreshText();
    // Parses the typed text, sets the parameter through the processor (host
    // and preset manager told) and shows the value as formatted.
    void CommitText();
    // anchor beyond the text (or negative) means its end; caret outside
    // 0..length means the end. Repaints when something changed.
    void SetSelection (int anchor, int caret);
    // The index of the first character whose middle lies right of x.
    int CharIndexAt (int x) const;

    int getCaret() const { return caret; }
    int getAnchor() const { return anchor; }
    int getSelectionStart() const { return selectionStart; }
    int getSelectionEnd() const { return selectionEnd; }
    bool hasSelection() const { return selectionEnd > selectionStart; }
    bool isEditing() const { return focused; }
    bool isCaretOn() const { return caretOn; }
    void setFixedTextWhenDisabled (bool use, const juce::String& fixed);

    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void paint (juce::Graphics& g) override;

    static constexpr int blinkMs = 500;

private:
    void timerCallback() override;
    // Removes the selected characters; the caret goes to the selection start.
    void deleteSelection();
    void moveCaret (bool forward, bool extend);

    BitmapFont* selectionFont;
    VmProcessor* processor = nullptr;
    int paramIndex = 0;
    int caret = 0;
    int anchor = 0;
    int selectionStart = 0;
    int selectionEnd = 0;
    bool focused = false;
    bool caretOn = true;
    bool useFixedTextWhenDisabled = false;
    juce::String fixedText;
};

class VmStaticTextPopupCtl : public VmStaticText, public juce::ChangeBroadcaster
{
public:
    // Shows host parameter paramIndex of processor, an integer parameter of
    // at least two values.
    VmStaticTextPopupCtl (BitmapFont* font, VmProcessor* processor, int paramIndex);

    // One value up or down, wrapping at the ends; host and preset manager
    // told.
    virtual void StepChoice (bool up);
    void RefreshChoiceText();
    // The menu of all values (ids from 1, the current one ticked); empty when
    // the index is not a host parameter. The list stops at the first value
    // without text.
    juce::PopupMenu BuildChoiceMenu() const;
    // Applies a menu result (an item id; 0 or less changes nothing).
    void ApplyChoice (int result);
    // Shows the menu synchronously at the control and applies the choice.
    void ShowChoiceMenu();
    // The current choice counted from 0; -1 when unbound.
    int GetCurrentChoice() const;
    int GetParamIndex() const { return paramIndex; }

    void mouseDown (const juce::MouseEvent& e) override;

private:
    // The engine record of the bound parameter; null when unbound.
    const FxUIParam* boundRecord() const;

    VmProcessor* processor;
    int paramIndex;
};
