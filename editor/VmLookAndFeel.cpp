/*
 * Picks a strip frame from the slider's proportional position and draws it into the rectangle
 * given for the knob.
 */
#include "editor/VmLookAndFeel.h"

#include "editor/VmComponents.h"
#include "editor/VmSlider.h"

int VmLookAndFeel::frameForPosition (int count, float sliderPosProportional)
{
    // With 64 frames, 0.5 gives 32. Position 1.0 gives 64, one past the end, which the limit
    // brings back to 63.
    const int frame = (int) ((float) count * sliderPosProportional);
    return juce::jlimit (0, juce::jmax (0, count - 1), frame);
}

void VmLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                      float sliderPosProportional, float, float, juce::Slider& slider)
{
    if (! slider.isEnabled())
        return;
    auto* knob = dynamic_cast<VmSlider*> (&slider);
    const ImageStrip* strip = knob != nullptr ? knob->GetKnobStrip() : nullptr;
    if (strip == nullptr)
        return;
    ImageStripDrawFrame (*strip, g, frameForPosition (strip->count, sliderPosProportional),
                         { x, y, width, height });
}
