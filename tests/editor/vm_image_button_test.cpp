// The image buttons: the frame of each state for strips of 2, 4 and 8
// frames, other strips keeping their map, and the frame actually drawn.
#include "widget_test_support.h"

#include "editor/VmComponents.h"
#include "editor/VmImageButton.h"

namespace
{
// One column of 6 x 4 frames, each in its own colour, so a painted pixel tells which frame was
// drawn.
ImageStrip MakeStrip (int frames)
{
    ImageStrip strip;
    strip.image = MakeFramedImage (6, 4, 1, frames);
    ImageStripSetGrid (strip, 1, frames);
    return strip;
}

// Hovering and pressing as one choice. ExpectFrames turns it into the two flags of frameForState,
// so pressed goes in with the hover flag off.
enum Press
{
    normal,
    over,
    pressed
};

struct StateCase
{
    bool on;
    bool enabled;
    Press press;
    int frame;
};

// One button runs through all the cases, and its toggle and enabled states are set anew for each,
// so the order of the cases does not matter.
void ExpectFrames (int frames, std::initializer_list<StateCase> cases)
{
    ImageStrip strip = MakeStrip (frames);
    VmImageButton button ("b");
    button.setSize (12, 8);
    button.SetButtonStrip (&strip);
    for (const auto& c : cases)
    {
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        EXPECT_EQ (button.frameForState (c.press == over, c.press == pressed), c.frame)
            << frames << " frames, on " << c.on << " enabled " << c.enabled << " press " << (int) c.press;
    }
}

TEST (VmImageButton, FourFrameToggleShowsOffPressedOnAndOnPressed)
{
    // The frames are off, off pressed, on and on pressed. Hovering has no frame of its own, and a
    // disabled button shows the resting frame of its toggle state even while pressed: on and
    // disabled gives 2, not 3.
    ExpectFrames (4, {
        { false, true, normal, 0 }, { false, true, over, 0 }, { false, true, pressed, 1 }, { false, false, normal, 0 },
        { true, true, normal, 2 }, { true, true, over, 2 }, { true, true, pressed, 3 }, { true, false, pressed, 2 },
    });
}

TEST (VmImageButton, TwoFrameButtonShowsItsSecondFrameWhilePressedAndWhenOn)
{
    // Once on, the button stays at frame 1 whether pressed or not. Off and disabled stays at 0
    // even while pressed.
    ExpectFrames (2, {
        { false, true, normal, 0 }, { false, true, over, 0 }, { false, true, pressed, 1 }, { false, false, pressed, 0 },
        { true, true, normal, 1 }, { true, true, over, 1 }, { true, true, pressed, 1 }, { true, false, normal, 1 },
    });
}

TEST (VmImageButton, EightFrameStripHasOneFramePerState)
{
    // Four frames for off and then four for on, each in the order normal, over, pressed, disabled:
    // on and pressed is 4 + 2 = 6.
    ExpectFrames (8, {
        { false, true, normal, 0 }, { false, true, over, 1 }, { false, true, pressed, 2 }, { false, false, normal, 3 },
        { true, true, normal, 4 }, { true, true, over, 5 }, { true, true, pressed, 6 }, { true, false, over, 7 },
    });
}

TEST (VmImageButton, OtherFrameCountsKeepTheMapAsItWas)
{
    // A new button maps these states to frame 0, and strips of such lengths leave that as it is.
    for (int frames : { 1, 3, 5 })
        ExpectFrames (frames, { { false, true, pressed, 0 }, { true, true, normal, 0 }, { true, false, normal, 0 } });

    ImageStrip four = MakeStrip (4);
    ImageStrip three = MakeStrip (3);
    VmImageButton button ("b");
    button.SetButtonStrip (&four);
    button.SetButtonStrip (&three);
    // This is still the map of the four-frame strip: entries 0 to 3 for off and 4 to 7 for on, in
    // the order normal, over, pressed, disabled. Entry 6 stays 3 although the new strip ends at
    // frame 2.
    const int expected[8] = { 0, 0, 1, 0, 2, 2, 3, 2 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (button.GetFrameMapEntry (i), expected[i]) << i;
}

TEST (VmImageButton, PaintsTheMappedFrameOverTheWholeButtonAndNothingWithoutAStrip)
{
    VmImageButton button ("b");
    button.setSize (12, 8);
    EXPECT_TRUE (RenderComponent (button).getPixelAt (6, 4).isTransparent());

    ImageStrip strip = MakeStrip (4);
    button.SetButtonStrip (&strip);
    button.setToggleState (true, juce::dontSendNotification);
    auto image = RenderComponent (button);
    EXPECT_TRUE (SameColour (image.getPixelAt (6, 4), FrameColour (2)));
    EXPECT_TRUE (SameColour (image.getPixelAt (1, 1), FrameColour (2)));

    juce::Component parent;
    parent.addAndMakeVisible (button);
    // The button is disabled through its parent and still paints, here the off frame, where a
    // disabled VmImageKnob leaves its area clear.
    parent.setEnabled (false);
    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_TRUE (SameColour (RenderComponent (button).getPixelAt (6, 4), FrameColour (0)));
    parent.removeChildComponent (&button);
}

TEST (VmPresetMenuButton, DrawsLikeAnImageButton)
{
    ImageStrip strip = MakeStrip (2);
    VmPresetMenuButton button ("Preset");
    button.setSize (41, 30);
    button.SetButtonStrip (&strip);
    // The two-frame map applies here too: frame 0 when off and frame 1 when on.
    EXPECT_TRUE (SameColour (RenderComponent (button).getPixelAt (20, 15), FrameColour (0)));
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (SameColour (RenderComponent (button).getPixelAt (20, 15), FrameColour (1)));
}
}
