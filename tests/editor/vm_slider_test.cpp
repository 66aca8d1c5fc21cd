// The knobs: absolute drags in the three drag styles at the normal rate and
// divided by the fine divisor under Shift, Ctrl or the right button, with
// re-anchoring when the fine state changes; Ctrl and the circular style
// follow the framework slider's own drag; the wheel with its fine step and
// duplicate and button-held events; the return to the default; the binding
// to a host parameter with its value text.
#include "widget_test_support.h"

#include "editor/VmSlider.h"
#include "plugin/VmParameter.h"
#include "plugin/VmProcessor.h"

namespace
{
using Mods = juce::ModifierKeys;

// Kept as plain integers, so that combinations such as left | shift and mods & ~left can be stored
// in tables and passed straight to the Mods constructor.
constexpr int left = Mods::leftButtonModifier;
constexpr int right = Mods::rightButtonModifier;
constexpr int shift = Mods::shiftModifier;
constexpr int ctrl = Mods::ctrlModifier;
constexpr int alt = Mods::altModifier;

// Counts notifications, so the tests can tell a quiet update from a reported one and check that
// each gesture has one start and one end.
struct SliderEvents : public juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider*) override { ++changes; }
    void sliderDragStarted (juce::Slider*) override { ++starts; }
    void sliderDragEnded (juce::Slider*) override { ++ends; }
    int changes = 0;
    int starts = 0;
    int ends = 0;
};

// A knob of the product's size, unbound, at value.
struct KnobFixture
{
    explicit KnobFixture (double value, juce::Slider::SliderStyle style = juce::Slider::RotaryVerticalDrag)
    {
        knob.setSize (44, 36);
        knob.setSliderStyle (style);
        // The value is set silently and before the listener is added, so the counters start from
        // zero.
        knob.setValue (value, juce::dontSendNotification);
        knob.addListener (&events);
    }

    // Presses at the centre with mods, then drags by each offset in turn
    // (from the press point) with its own mods, then releases.
    void drag (std::initializer_list<std::pair<juce::Point<float>, int>> steps, int downMods)
    {
        // The centre of the 44 by 36 knob.
        const juce::Point<float> start (22.0f, 18.0f);
        knob.mouseDown (MakeMouseEvent (knob, start.x, start.y, Mods (downMods)));
        juce::Point<float> at = start;
        int mods = downMods;
        for (const auto& step : steps)
        {
            // Offsets are measured from the press and do not add up, so steps of -50 and then -150
            // end 150 pixels above the start.
            at = start + step.first;
            mods = step.second;
            knob.mouseDrag (MakeMouseEvent (knob, at.x, at.y, Mods (mods), 1, juce::Time::getCurrentTime(), start.x, start.y));
        }
        // The release keeps keys such as Shift but drops the mouse buttons, as they are no longer
        // down by then.
        knob.mouseUp (MakeMouseEvent (knob, at.x, at.y, Mods (mods & ~(left | right)), 1, juce::Time::getCurrentTime(), start.x, start.y));
    }

    VmImageKnob knob { "", nullptr, -1 };
    SliderEvents events;
};

struct DragCase
{
    juce::Slider::SliderStyle style;
    float dx, dy;
    int mods;
    int divisor;
    double expected;
};

TEST (VmSliderDrag, AbsoluteDragMovesByPixelsOverTheSensitivityTimesTheDivisor)
{
    // The cases start at 0.2 and fit a full travel of 250 pixels: 100 up gives 100 / 250 = 0.4, so
    // 0.6. A fine drag divides that by the divisor, so 0.04 with 10 and 0.004 with 100. In the
    // combined style both directions add up: 10 right and 10 up count as 20, while 10 right and 10
    // down cancel out. Results are limited to 0 and 1.
    const DragCase cases[] = {
        { juce::Slider::RotaryVerticalDrag, 0, -100, left, 10, 0.6 },
        { juce::Slider::RotaryVerticalDrag, 0, -100, left | shift, 10, 0.24 },
        { juce::Slider::RotaryVerticalDrag, 0, -100, left | shift, 100, 0.204 },
        { juce::Slider::RotaryVerticalDrag, 0, -100, right, 10, 0.24 },
        { juce::Slider::RotaryVerticalDrag, 0, 40, left, 10, 0.04 },
        { juce::Slider::RotaryVerticalDrag, 0, 100, left, 10, 0.0 },
        { juce::Slider::RotaryVerticalDrag, 0, -400, left, 10, 1.0 },
        { juce::Slider::RotaryVerticalDrag, 80, 0, left, 10, 0.2 },
        { juce::Slider::RotaryHorizontalDrag, 100, 0, left, 10, 0.6 },
        { juce::Slider::RotaryHorizontalDrag, 0, -100, left, 10, 0.2 },
        { juce::Slider::RotaryHorizontalDrag, -25, 0, left | shift, 10, 0.19 },
        { juce::Slider::RotaryHorizontalVerticalDrag, 10, -10, left, 10, 0.28 },
        { juce::Slider::RotaryHorizontalVerticalDrag, 10, 10, left, 10, 0.2 },
        { juce::Slider::RotaryHorizontalVerticalDrag, 50, -50, right, 100, 0.204 },
    };
    for (const auto& c : cases)
    {
        // A fresh knob for each case, so neither the value nor the fine state carries over.
        KnobFixture f (0.2, c.style);
        f.knob.SetFineDivisor (c.divisor);
        f.drag ({ { { c.dx, c.dy }, c.mods } }, c.mods);
        EXPECT_NEAR (f.knob.getValue(), c.expected, 1e-6)
            << "style " << (int) c.style << " dx " << c.dx << " dy " << c.dy << " mods " << c.mods;
        EXPECT_EQ (f.events.starts, 1);
        EXPECT_EQ (f.events.ends, 1);
    }
}

TEST (VmSliderDrag, PressingAndReleasingShiftMidDragContinuesWithoutAJump)
{
    KnobFixture f (0.2);
    const juce::Point<float> start (22.0f, 18.0f);
    f.knob.mouseDown (MakeMouseEvent (f.knob, start.x, start.y));
    // The offset is the total distance from the press. When the fine state changes, the knob has
    // to take its current value and position as the new anchor. Without that, pressing Shift at
    // -50 would recompute from the press and jump from 0.4 to 0.22.
    auto dragTo = [&] (float dy, int mods)
    {
        f.knob.mouseDrag (MakeMouseEvent (f.knob, start.x, start.y + dy, Mods (mods), 1,
                                          juce::Time::getCurrentTime(), start.x, start.y));
        return f.knob.getValue();
    };
    EXPECT_NEAR (dragTo (-50, left), 0.4, 1e-9);
    // Shift goes down here: the knob stays where it is ...
    EXPECT_NEAR (dragTo (-50, left | shift), 0.4, 1e-9);
    // ... and moves at a tenth of the rate from there.
    EXPECT_NEAR (dragTo (-150, left | shift), 0.44, 1e-9);
    // Shift released: normal rate again from where the knob is.
    EXPECT_NEAR (dragTo (-150, left), 0.44, 1e-9);
    // Only the 50 pixels since Shift was released count at the normal rate: 0.44 + 50 / 250 =
    // 0.64.
    EXPECT_NEAR (dragTo (-200, left), 0.64, 1e-9);
    f.knob.mouseUp (MakeMouseEvent (f.knob, start.x, start.y - 200, Mods()));
    EXPECT_EQ (f.events.starts, 1);
    EXPECT_EQ (f.events.ends, 1);
}

TEST (VmSliderDrag, FineStateCarriedOverFromTheLastDragDoesNotMoveTheNextOne)
{
    KnobFixture f (0.2);
    f.drag ({ { { 0, -100 }, left | shift } }, left | shift);
    EXPECT_NEAR (f.knob.getValue(), 0.24, 1e-9);
    // The previous drag ended in the fine state. The new press has to start from the current 0.24,
    // giving 0.24 + 0.2 = 0.44, and the right button drag then adds 0.04.
    f.drag ({ { { 0, -50 }, left } }, left);
    EXPECT_NEAR (f.knob.getValue(), 0.44, 1e-9);
    f.drag ({ { { 0, -100 }, right } }, right);
    EXPECT_NEAR (f.knob.getValue(), 0.48, 1e-9);
}

// The same events on a plain framework slider, for the drags the knob leaves
// to the framework's own behaviour.
double FrameworkSliderAfter (juce::Slider::SliderStyle style, std::initializer_list<juce::Point<float>> path, int mods)
{
    // Gives the reference value for a press at the centre. Unlike KnobFixture::drag, the path
    // holds absolute points, not offsets. Size, range and start value match the fixture, since the
    // framework's result depends on them.
    juce::Slider slider;
    slider.setRange (0.0, 1.0, 0.0);
    slider.setSliderStyle (style);
    // Without a text box the dial gets the whole area, as on the knob.
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setSize (44, 36);
    slider.setValue (0.2, juce::dontSendNotification);
    const juce::Point<float> start (22.0f, 18.0f);
    slider.mouseDown (MakeMouseEvent (slider, start.x, start.y, Mods (mods)));
    for (auto p : path)
        slider.mouseDrag (MakeMouseEvent (slider, p.x, p.y, Mods (mods), 1, juce::Time::getCurrentTime(), start.x, start.y));
    slider.mouseUp (MakeMouseEvent (slider, start.x, start.y, Mods (mods & ~left)));
    return slider.getValue();
}

TEST (VmSliderDrag, CtrlDragIsTheFrameworksVelocityDragAtTheNormalRate)
{
    // Ctrl alone, Ctrl with Shift and Alt with Shift all take the framework's velocity mode, even
    // though Shift would otherwise mean a fine drag.
    for (int mods : { left | ctrl, left | ctrl | shift, left | alt | shift })
    {
        KnobFixture f (0.2);
        // A large divisor makes a mistake obvious: if it were applied, the value would hardly
        // leave 0.2 and the check against 0.3 would fail.
        f.knob.SetFineDivisor (100);
        const juce::Point<float> start (22.0f, 18.0f);
        f.knob.mouseDown (MakeMouseEvent (f.knob, start.x, start.y, Mods (mods)));
        for (float dy : { -10.0f, -40.0f, -100.0f })
            f.knob.mouseDrag (MakeMouseEvent (f.knob, start.x, start.y + dy, Mods (mods), 1,
                                              juce::Time::getCurrentTime(), start.x, start.y));
        f.knob.mouseUp (MakeMouseEvent (f.knob, start.x, start.y - 100, Mods()));

        // In velocity mode the result depends on each step, not only on the end point, so the path
        // repeats the same three moves: 18 - 10 = 8, 18 - 40 = -22 and 18 - 100 = -82.
        const double framework = FrameworkSliderAfter (juce::Slider::RotaryVerticalDrag,
                                                       { { 22, 8 }, { 22, -22 }, { 22, -82 } }, mods);
        EXPECT_GT (f.knob.getValue(), 0.3) << mods;
        EXPECT_NEAR (f.knob.getValue(), framework, 1e-9) << mods;
    }
}

TEST (VmSliderDrag, CircularStyleFollowsTheMouseAngleWithoutTheDivisor)
{
    KnobFixture f (0.2, juce::Slider::Rotary);
    const juce::Point<float> start (22.0f, 18.0f);
    // The press is to the right of the centre and the drag ends straight above it, so the angle
    // alone decides the value. Shift is held to show that the divisor is not applied, as a tenth
    // of the way would leave the knob near 0.2.
    f.knob.mouseDown (MakeMouseEvent (f.knob, 40.0f, 18.0f, Mods (left | shift)));
    f.knob.mouseDrag (MakeMouseEvent (f.knob, 22.0f, 0.0f, Mods (left | shift), 1, juce::Time::getCurrentTime(), 40.0f, 18.0f));
    f.knob.mouseUp (MakeMouseEvent (f.knob, 22.0f, 0.0f, Mods()));
    juce::ignoreUnused (start);

    // Built by hand because FrameworkSliderAfter presses at the centre, where there is no angle to
    // start from.
    juce::Slider slider;
    slider.setRange (0.0, 1.0, 0.0);
    slider.setSliderStyle (juce::Slider::Rotary);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setSize (44, 36);
    slider.setValue (0.2, juce::dontSendNotification);
    slider.mouseDown (MakeMouseEvent (slider, 40.0f, 18.0f, Mods (left | shift)));
    slider.mouseDrag (MakeMouseEvent (slider, 22.0f, 0.0f, Mods (left | shift), 1, juce::Time::getCurrentTime(), 40.0f, 18.0f));
    slider.mouseUp (MakeMouseEvent (slider, 22.0f, 0.0f, Mods()));

    EXPECT_NEAR (f.knob.getValue(), 0.5, 0.01);   // straight up: the middle of the travel
    EXPECT_NEAR (f.knob.getValue(), slider.getValue(), 1e-9);
}

TEST (VmSliderDrag, DisabledKnobIgnoresTheMouse)
{
    KnobFixture f (0.2);
    // The tests call the mouse handlers directly, so the knob itself has to check that it is
    // enabled.
    f.knob.setEnabled (false);
    f.drag ({ { { 0, -100 }, left } }, left);
    EXPECT_DOUBLE_EQ (f.knob.getValue(), 0.2);
    EXPECT_EQ (f.events.changes, 0);
}

//==============================================================================
TEST (VmSliderWheel, NotchMovesByFifteenPercentOrItsFineShareUnderShift)
{
    // One unit of the wheel moves 0.15, a tenth of it under Shift with divisor 10. The last case
    // fits limiting before dividing: 4 units would be 0.6, the range leaves 0.5, and a tenth of
    // that gives 0.55 rather than 0.56.
    const struct { float deltaY, deltaX; bool reversed; int mods; int divisor; double expected; } cases[] = {
        { 1.0f, 0.0f, false, 0, 10, 0.65 },
        { 1.0f, 0.0f, false, shift, 10, 0.515 },
        { 1.0f, 0.0f, false, shift, 100, 0.5015 },
        { -1.0f, 0.0f, false, 0, 10, 0.35 },
        { 1.0f, 0.0f, true, 0, 10, 0.35 },
        { 0.1f, -1.0f, false, 0, 10, 0.65 },   // sideways: -deltaX counts
        { 4.0f, 0.0f, false, 0, 10, 1.0 },
        { 4.0f, 0.0f, false, shift, 10, 0.55 },
    };
    for (const auto& c : cases)
    {
        KnobFixture f (0.5);
        f.knob.SetFineDivisor (c.divisor);
        f.knob.mouseWheelMove (MakeMouseEvent (f.knob, 22, 18, Mods (c.mods)), MakeWheel (c.deltaY, c.deltaX, c.reversed));
        EXPECT_NEAR (f.knob.getValue(), c.expected, 1e-6) << c.deltaY << " " << c.deltaX << " mods " << c.mods;
        // A notch is a complete gesture of its own, so a host sees a start, one change and an end.
        EXPECT_EQ (f.events.starts, 1);
        EXPECT_EQ (f.events.ends, 1);
        EXPECT_EQ (f.events.changes, 1);
    }
}

TEST (VmSliderWheel, DuplicateEventsAndEventsWithAButtonHeldAreIgnored)
{
    KnobFixture f (0.5);
    const auto time = juce::Time::getCurrentTime();
    f.knob.mouseWheelMove (MakeMouseEvent (f.knob, 22, 18, Mods(), 1, time), MakeWheel (0.1f));
    // The same event time marks this as a repeat of the previous event, so only one step of 0.1 *
    // 0.15 = 0.015 counts.
    f.knob.mouseWheelMove (MakeMouseEvent (f.knob, 22, 18, Mods(), 1, time), MakeWheel (0.1f));
    EXPECT_NEAR (f.knob.getValue(), 0.515, 1e-6);
    // The time is moved on by 20 ms, so this event is no duplicate and only the held button can be
    // the reason for ignoring it.
    f.knob.mouseWheelMove (MakeMouseEvent (f.knob, 22, 18, Mods (left), 1, time + juce::RelativeTime::milliseconds (20)),
                           MakeWheel (0.1f));
    EXPECT_NEAR (f.knob.getValue(), 0.515, 1e-6);
    f.knob.mouseWheelMove (MakeMouseEvent (f.knob, 22, 18, Mods(), 1, time + juce::RelativeTime::milliseconds (40)),
                           MakeWheel (0.1f));
    EXPECT_NEAR (f.knob.getValue(), 0.53, 1e-6);
    // The two ignored events must not open a gesture either, so there are two pairs for four
    // events.
    EXPECT_EQ (f.events.starts, 2);
    EXPECT_EQ (f.events.ends, 2);
}

TEST (VmSliderWheel, DisabledOrWheelOffLeavesTheValue)
{
    KnobFixture f (0.5);
    f.knob.setScrollWheelEnabled (false);
    f.knob.mouseWheelMove (MakeMouseEvent (f.knob, 22, 18, Mods()), MakeWheel (1.0f));
    // The wheel is switched on again before the knob is disabled, so each of the two conditions is
    // tested alone.
    f.knob.setScrollWheelEnabled (true);
    f.knob.setEnabled (false);
    f.knob.mouseWheelMove (MakeMouseEvent (f.knob, 22, 18, Mods()), MakeWheel (1.0f));
    EXPECT_DOUBLE_EQ (f.knob.getValue(), 0.5);
    EXPECT_EQ (f.events.changes, 0);
}

//==============================================================================
class BoundKnob : public ::testing::Test
{
protected:
    // "Hum freq", host parameter 3.
    static constexpr int humFreq = 3;
    // Each test gets its own processor, which outlives the knobs made inside the test body.
    std::unique_ptr<VmProcessor> processor = MakeTestProcessor();
};

TEST_F (BoundKnob, BindingTakesTheParametersValueAndDefaultWithoutNotifying)
{
    auto* param = processor->getParam (humFreq);
    ASSERT_NE (param, nullptr);
    // Set before the knob exists, so the constructor has to read the current value and not the
    // default.
    processor->setParamNormalized (humFreq, 0.7f);

    VmImageKnob knob ("", processor.get(), humFreq);
    EXPECT_EQ (knob.GetParamIndex(), humFreq);
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (knob.GetFineDivisor(), 10);
    EXPECT_NEAR (knob.getValue(), param->getValue(), 1e-6);
    EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
    EXPECT_NEAR (knob.getDoubleClickReturnValue(), param->getDefaultValue(), 1e-6);

    SliderEvents events;
    knob.addListener (&events);
    processor->setParamNormalized (humFreq, 0.25f);
    // The knob pulls the new value only when told to. The listener added above has to stay silent
    // here and during the rebinding, which the last check confirms.
    knob.RefreshFromParam();
    EXPECT_NEAR (knob.getValue(), 0.25, 1e-6);
    // Rebinding has to replace both the value and the default; an old default would send a double
    // click to the value of the former parameter.
    knob.BindParam (5);
    EXPECT_NEAR (knob.getValue(), processor->getParam (5)->getValue(), 1e-6);
    EXPECT_NEAR (knob.getDoubleClickReturnValue(), processor->getParam (5)->getDefaultValue(), 1e-6);
    EXPECT_EQ (events.changes, 0);
}

TEST_F (BoundKnob, DoubleClickAndAltClickReturnToTheDefault)
{
    VmImageKnob knob ("", processor.get(), humFreq);
    knob.setSize (44, 36);
    const double defaultValue = processor->getParam (humFreq)->getDefaultValue();
    SliderEvents events;
    knob.addListener (&events);

    // Moves the knob away from its default without a notification, so the one change counted below
    // is the double click's.
    knob.setValue (0.9, juce::dontSendNotification);
    knob.mouseDoubleClick (MakeMouseEvent (knob, 22, 18, Mods (left), 2));
    EXPECT_NEAR (knob.getValue(), defaultValue, 1e-6);
    EXPECT_EQ (events.changes, 1);

    knob.setValue (0.9, juce::dontSendNotification);
    // The return happens on the press. The drag that follows would otherwise move the knob by 100
    // pixels, which is 0.4 of its travel.
    knob.mouseDown (MakeMouseEvent (knob, 22, 18, Mods (left | alt)));
    EXPECT_NEAR (knob.getValue(), defaultValue, 1e-6);
    // The Alt-click starts no drag.
    knob.mouseDrag (MakeMouseEvent (knob, 22, -82, Mods (left | alt), 1, juce::Time::getCurrentTime(), 22, 18));
    knob.mouseUp (MakeMouseEvent (knob, 22, -82, Mods (alt)));
    EXPECT_NEAR (knob.getValue(), defaultValue, 1e-6);
}

TEST_F (BoundKnob, ValueTextIsTheParametersFormattedValueAndEmptyWhenUnbound)
{
    VmImageKnob knob ("", processor.get(), humFreq);
    // The cast is needed because the formatting function takes the product's own parameter type,
    // while getParam returns a more general one.
    auto* param = dynamic_cast<VmParameter*> (processor->getParam (humFreq));
    ASSERT_NE (param, nullptr);
    for (double v : { 0.0, 0.3, 1.0 })
    {
        const juce::String text = knob.getTextFromValue (v);
        EXPECT_EQ (text, processor->formatParamValue (param, (float) v));
        EXPECT_TRUE (text.containsChar ('z')) << text;   // "Hz"
    }
    // Neither -1 nor an index past the last parameter has anything to format, so both give an
    // empty text even though a processor is present.
    VmImageKnob unbound ("", processor.get(), -1);
    EXPECT_EQ (unbound.getTextFromValue (0.5), juce::String());
    VmImageKnob outside ("", processor.get(), 99);
    EXPECT_EQ (outside.getTextFromValue (0.5), juce::String());
}
}
