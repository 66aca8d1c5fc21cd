/*
 * Ties a slider working on a 0..1 value to one host parameter and replaces the framework's drag
 * for the three rotary drag styles, leaving other styles to the base class. A mouse-down decides
 * whether a drag starts and sets the anchors; each later step picks absolute or velocity mode
 * afresh from the modifiers. Both modes move one shared, unsnapped running value, which dragStep
 * then limits, snaps and passes on with a synchronous notification. The wheel has its own path and
 * works from the slider's current value.
 */
#include "editor/VmSlider.h"

#include "dsp/FxUIParam.h"
#include "editor/VmEditor.h"
#include "plugin/VmParameter.h"
#include "plugin/VmProcessor.h"

#include <cmath>

namespace
{
// The framework slider's defaults for its velocity-sensitive drag.
constexpr auto velocitySwapModifiers = juce::ModifierKeys::ctrlAltCommandModifiers;
constexpr double velocityMinSpeedRange = 200.0;
}

VmSlider::VmSlider (const juce::String& name, VmProcessor* p, int index)
    : juce::Slider (name), processor (p)
{
    setPopupMenuEnabled (false);
    setRange (0.0, 1.0, 0.0);
    // During construction this call reaches VmSlider's own BindParam, even if a derived class
    // overrides it.
    BindParam (index);
}

VmSlider::~VmSlider() = default;

void VmSlider::BindParam (int index)
{
    // The index is kept even when it is out of range; the slider's value and return value then
    // stay as they were.
    paramIndex = index;
    if (index < 0 || processor == nullptr || index >= processor->getNumParams())
        return;
    auto* param = processor->getParam (index);
    if (param == nullptr)
        return;

    float defaultValue = param->getDefaultValue();
    // A parameter with a record takes its default from there, converted to 0..1, in place of the
    // host-side default.
    if (auto* vmParam = dynamic_cast<VmParameter*> (param))
        if (const FxUIParam* record = vmParam->getRecord())
            defaultValue = record->ToNormalized (record->GetDefault());

    setDoubleClickReturnValue (true, defaultValue, juce::ModifierKeys::altModifier);
    setValue (param->getValue(), juce::dontSendNotification);
}

void VmSlider::RefreshFromParam()
{
    if (paramIndex < 0 || processor == nullptr || paramIndex >= processor->getNumParams())
        return;
    if (auto* param = processor->getParam (paramIndex))
        setValue (param->getValue(), juce::dontSendNotification);
}

juce::String VmSlider::getTextFromValue (double value)
{
    auto* param = VmGetHostParam (processor, paramIndex);
    if (param == nullptr)
        return {};
    return processor->formatParamValue (param, (float) value);
}

void VmSlider::SetFineDivisor (int n)
{
    // A divisor below 1 would make fine movement faster than normal, and 0 would divide by zero in
    // the drag and the wheel.
    fineDivisor = juce::jmax (1, n);
}

bool VmSlider::isLinearDragStyle() const
{
    const auto style = getSliderStyle();
    return style == RotaryHorizontalDrag || style == RotaryVerticalDrag || style == RotaryHorizontalVerticalDrag;
}

bool VmSlider::isAbsoluteDragMode (juce::ModifierKeys mods) const
{
    // Any one of the swap modifiers is enough. Absolute mode results when velocity mode is off and
    // not swapped, or on and swapped.
    const bool swapped = getVelocityModeIsSwappable() && mods.testFlags (velocitySwapModifiers);
    return getVelocityBasedMode() == swapped;
}

double VmSlider::limitProportion (double p) const
{
    if (isRotary() && ! getRotaryParameters().stopAtEnd)
        return p - std::floor (p);
    return juce::jlimit (0.0, 1.0, p);
}

void VmSlider::mouseDown (const juce::MouseEvent& e)
{
    juce::Slider::mouseDown (e);

    // The framework slider starts a drag unless the click was the single-
    // click return to the default (exactly Alt held); its pop-up menu is off,
    // so a right-button press drags (finely).
    const bool resetClick = isDoubleClickReturnEnabled()
                            && e.mods.withoutMouseButtons() == juce::ModifierKeys (juce::ModifierKeys::altModifier)
                            && getMinimum() <= getDoubleClickReturnValue()
                            && getMaximum() >= getDoubleClickReturnValue();
    dragging = isEnabled() && getMaximum() > getMinimum() && ! resetClick;
    if (! dragging || ! isLinearDragStyle())
        return;

    // Read after the base class has handled the press, so both anchors start from whatever value
    // it left.
    valueOnMouseDown = valueWhenLastDragged = getValue();
    mouseDragStartPos = mousePosWhenLastDragged = e.position;
    // The anchors are fresh, so the first step must not count as a return from velocity mode.
    lastStepAbsolute = true;
    dragStep (e);
}

void VmSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    // Just one of the two handlers may see an event, or both would set the value.
    if (dragging && isLinearDragStyle())
        dragStep (e);
    else
        juce::Slider::mouseDrag (e);
}

void VmSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    dragging = false;
}

void VmSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    juce::Slider::mouseDoubleClick (e);
    // A drag that goes on after the return to the default starts from it.
    valueOnMouseDown = valueWhenLastDragged = getValue();
    mouseDragStartPos = mousePosWhenLastDragged = e.position;
}

void VmSlider::dragStep (const juce::MouseEvent& e)
{
    // An interval wider than the whole range forces absolute mode.
    const bool absolute = isAbsoluteDragMode (e.mods) || (getMaximum() - getMinimum()) < getInterval();
    // Coming back from the velocity drag (whose mouse may have been moved
    // back on screen) the absolute drag starts afresh from where it is.
    const bool reanchor = absolute && ! lastStepAbsolute;
    if (absolute)
        absoluteDragStep (e, reanchor);
    else
        velocityDragStep (e);
    lastStepAbsolute = absolute;

    // Snapping affects just what setValue receives. The running value stays unsnapped, so slow
    // movements add up instead of being rounded away at each step.
    valueWhenLastDragged = juce::jlimit (getMinimum(), getMaximum(), valueWhenLastDragged);
    setValue (snapValue (valueWhenLastDragged, absolute ? absoluteDrag : velocityDrag),
              juce::sendNotificationSync);
    // Recorded in absolute steps too, so a switch to velocity mode measures from the last event
    // and not from the press.
    mousePosWhenLastDragged = e.position;
}

void VmSlider::absoluteDragStep (const juce::MouseEvent& e, bool reanchor)
{
    const bool fine = e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isRightButtonDown();
    const int divisor = fine ? fineDivisor : 1;
    // The divisor applies to the whole distance from the anchor, so a change of fine state needs a
    // new anchor. With a sensitivity of 250 and a divisor of 10, 100 pixels give 0.4; pressing
    // Shift on the old anchor would pull that back to 0.04.
    if (fine != lastFine || reanchor)
    {
        valueOnMouseDown = valueWhenLastDragged;
        mouseDragStartPos = e.position;
    }
    lastFine = fine;

    const auto style = getSliderStyle();
    double mouseDiff;
    if (style == RotaryHorizontalDrag)
        mouseDiff = e.position.x - mouseDragStartPos.x;
    else if (style == RotaryVerticalDrag)
        mouseDiff = mouseDragStartPos.y - e.position.y;
    else
        mouseDiff = (e.position.x - mouseDragStartPos.x) + (mouseDragStartPos.y - e.position.y);

    // The sensitivity is the pixel distance for the full range, so fine mode lengthens that
    // distance. Travel past an end still counts from the anchor and must be undone before the
    // value moves back.
    const double pixels = (double) getMouseDragSensitivity() * divisor;
    const double proportion = valueToProportionOfLength (valueOnMouseDown) + mouseDiff / pixels;
    valueWhenLastDragged = proportionOfLengthToValue (limitProportion (proportion));
}

void VmSlider::velocityDragStep (const juce::MouseEvent& e)
{
    // The framework slider's velocity-sensitive drag, unchanged: the fine
    // divisor plays no part in it.
    const auto style = getSliderStyle();
    // The vertical style measures downwards as positive here; its sign is turned round after the
    // curve.
    const double mouseDiff = style == RotaryHorizontalVerticalDrag
                                 ? (e.position.x - mousePosWhenLastDragged.x) + (mousePosWhenLastDragged.y - e.position.y)
                                 : (style == RotaryHorizontalDrag ? e.position.x - mousePosWhenLastDragged.x
                                                                  : e.position.y - mousePosWhenLastDragged.y);

    const double maxSpeed = velocityMinSpeedRange;
    double speed = juce::jlimit (0.0, maxSpeed, std::abs (mouseDiff));
    if (speed == 0.0)
        return;

    // The sine rises smoothly from 0 to 1, so one event moves at most 0.2 times the sensitivity.
    // With sensitivity 1, offset 0 and threshold 1, 51 pixels give 50 / 200 = 0.25 and a step of
    // about 0.059; from 101 pixels on it is 0.2.
    speed = 0.2 * getVelocitySensitivity()
            * (1.0 + std::sin (juce::MathConstants<double>::pi
                               * (1.5 + juce::jmin (0.5, getVelocityOffset()
                                                             + juce::jmax (0.0, speed - getVelocityThreshold()) / maxSpeed))));
    if (mouseDiff < 0)
        speed = -speed;
    if (style == RotaryVerticalDrag)
        speed = -speed;

    const double proportion = valueToProportionOfLength (valueWhenLastDragged) + speed;
    valueWhenLastDragged = proportionOfLengthToValue (limitProportion (proportion));
    // Lets the pointer keep producing movement at the screen edge, as this mode needs differences
    // and not positions.
    e.source.enableUnboundedMouseMovement (true, false);
}

void VmSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto style = getSliderStyle();
    if (! isEnabled() || ! isScrollWheelEnabled() || style == TwoValueHorizontal || style == TwoValueVertical)
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    // Some systems send each wheel event twice.
    if (e.eventTime == lastWheelTime)
        return;
    lastWheelTime = e.eventTime;
    if (getMaximum() <= getMinimum() || e.mods.isAnyMouseButtonDown())
        return;

    // Closes an open text entry, keeping its contents, before the value is read below.
    hideTextBox (false);
    const double amount = (std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY)
                          * (wheel.isReversed ? -1.0 : 1.0);
    const double value = getValue();
    double delta;
    // A full wheel unit is 15% of the slider's length: from 0.4 on the 0..1 range, an amount of
    // 0.5 gives 0.475, or 0.4075 with Shift and a divisor of 10.
    if (style == IncDecButtons)
        delta = getInterval() * amount;
    else
        delta = proportionOfLengthToValue (limitProportion (valueToProportionOfLength (value) + 0.15 * amount)) - value;

    if (e.mods.isShiftDown())
        delta /= fineDivisor;
    if (delta == 0.0)
        return;

    // Moves by at least one interval, since snapping could otherwise swallow a small wheel
    // movement.
    const double newValue = value + juce::jmax (getInterval(), std::abs (delta)) * (delta < 0 ? -1.0 : 1.0);
    // Must live across setValue, so that listeners see a drag start, the change and a drag end.
    ScopedDragNotification drag (*this);
    setValue (snapValue (newValue, notDragging), juce::sendNotificationSync);
}

//==============================================================================
VmImageKnob::VmImageKnob (const juce::String& name, VmProcessor* p, int index)
    : VmSlider (name, p, index)
{
    // One of the styles isLinearDragStyle accepts, so the drag steps above run for this knob.
    setSliderStyle (RotaryVerticalDrag);
    setTextBoxStyle (NoTextBox, false, 0, 0);
}
