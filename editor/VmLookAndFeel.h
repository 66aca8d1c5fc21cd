// The look and feel of the editor's knobs: every rotary knob is drawn as the
// frame of its film strip that matches its position. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VmLookAndFeel : public juce::LookAndFeel_V2
{
public:
    VmLookAndFeel() = default;

    // slider must be a VmSlider; a disabled one, or one without a strip, is
    // not drawn. The angles are unused: the strip holds the pointer positions.
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider& slider) override;

    // The frame of a strip of count frames for a position 0..1.
    static int frameForPosition (int count, float sliderPosProportional);
};
