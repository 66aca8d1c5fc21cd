// The editor's knobs: VmSlider is a framework slider bound to one host
// parameter, working on its normalised value, returning to its default on a
// double-click or Alt-click, formatting its value text through it, with a
// fine-adjustment divisor on drag and mouse wheel; VmImageKnob is the rotary
// knob without a text box drawn from a film strip. The owner listens to the
// slider and sends its values to the processor. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

struct ImageStrip;
class VmProcessor;

class VmSlider : public juce::Slider
{
public:
    // A slider with that name for host parameter paramIndex (negative:
    // unbound); its pop-up menu is off and the fine divisor is 10.
    VmSlider (const juce::String& name, VmProcessor* processor, int paramIndex);
    ~VmSlider() override;

    // Binds the slider to host parameter paramIndex: its double-click / Alt-
    // click value becomes the parameter's normalised default and its value the
    // parameter's normalised value, without a notification.
    virtual void BindParam (int paramIndex);
    // The value becomes the bound parameter's normalised value, without a
    // notification.
    void RefreshFromParam();

    // The bound parameter's value text with its units; empty when unbound.
    juce::String getTextFromValue (double value) override;

    void SetKnobStrip (ImageStrip* newStrip) { strip = newStrip; }
    ImageStrip* GetKnobStrip() const { return strip; }
    int GetParamIndex() const { return paramIndex; }
    VmProcessor* GetProcessor() const { return processor; }
    // Divides the drag rate while Shift, Ctrl or the right button is held,
    // and the wheel step while Shift is held; at least 1.
    void SetFineDivisor (int n);
    int GetFineDivisor() const { return fineDivisor; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    // true for the three styles whose drag this class runs itself.
    bool isLinearDragStyle() const;
    bool isAbsoluteDragMode (juce::ModifierKeys mods) const;
    // One drag step at e (also run for the mouse-down itself).
    void dragStep (const juce::MouseEvent& e);
    void absoluteDragStep (const juce::MouseEvent& e, bool reanchor);
    void velocityDragStep (const juce::MouseEvent& e);
    // The proportion p wrapped or limited to 0..1 as the rotary parameters say.
    double limitProportion (double p) const;

    ImageStrip* strip = nullptr;
    VmProcessor* processor;
    int paramIndex = -1;
    int fineDivisor = 10;
    // The fine state seen at the previous absolute drag step; kept from one
    // drag to the next.
    bool lastFine = false;

    // The drag this class runs: valid from a mouse-down that starts one to
    // the mouse-up.
    bool dragging = false;
    bool lastStepAbsolute = true;
    double valueOnMouseDown = 0.0;
    double valueWhenLastDragged = 0.0;
    juce::Point<float> mouseDragStartPos;
    juce::Point<float> mousePosWhenLastDragged;
    juce::Time lastWheelTime;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VmSlider)
};

// The knob the product places: RotaryVerticalDrag without a text box,
// drawn by VmLookAndFeel from its strip.
class VmImageKnob : public VmSlider
{
public:
    VmImageKnob (const juce::String& name, VmProcessor* processor, int paramIndex);
};
