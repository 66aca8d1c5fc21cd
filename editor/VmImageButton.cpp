#include "editor/VmImageButton.h"

#include "editor/VmComponents.h"

namespace
{
// The frame of each state for the strip sizes that have a layout: off
// normal, over, pressed, disabled, then on normal, over, pressed, disabled.
struct ButtonFrameLayout
{
    int frameCount;
    int frames[8];
};

const ButtonFrameLayout buttonFrameLayouts[] = {
    { 2, { 0, 0, 1, 0, 1, 1, 1, 1 } },   // off, on
    { 4, { 0, 0, 1, 0, 2, 2, 3, 2 } },   // off, off pressed, on, on pressed
    { 8, { 0, 1, 2, 3, 4, 5, 6, 7 } }    // one frame per state
};
}

VmImageButton::VmImageButton (const juce::String& name)
    : juce::Button (name)
{
}

void VmImageButton::SetButtonStrip (ImageStrip* newStrip)
{
    strip = newStrip;
    if (strip == nullptr)
        return;
    for (const auto& layout : buttonFrameLayouts)
        if (layout.frameCount == strip->count)
            std::copy (std::begin (layout.frames), std::end (layout.frames), frameMap);
    repaint();
}

int VmImageButton::GetFrameMapEntry (int index) const
{
    return index >= 0 && index < 8 ? frameMap[index] : 0;
}

int VmImageButton::frameForState (bool highlighted, bool pressed) const
{
    const int state = ! isEnabled() ? 3 : (pressed ? 2 : (highlighted ? 1 : 0));
    return frameMap[getToggleState() ? state + 4 : state];
}

void VmImageButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (strip == nullptr)
        return;
    ImageStripDrawFrame (*strip, g, frameForState (shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown),
                         getLocalBounds());
}

//==============================================================================
VmPresetMenuButton::VmPresetMenuButton (const juce::String& name)
    : VmImageButton (name)
{
}

void VmPresetMenuButton::mouseDown (const juce::MouseEvent& e)
{
    juce::Button::mouseDown (e);
}
