// Buttons drawn from a strip: VmImageButton maps each button state (toggle
// off or on; normal, mouse over, pressed, disabled) to a frame chosen from
// the strip's frame count; VmPresetMenuButton is the menu bar's Preset
// button. Owners set toggling, triggering and listeners. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

struct ImageStrip;

class VmImageButton : public juce::Button
{
public:
    explicit VmImageButton (const juce::String& name);

    // Stores the strip (not owned) and, for a strip of 2, 4 or 8 frames,
    // the frame of each state; other counts leave the map as it was.
    void SetButtonStrip (ImageStrip* newStrip);
    ImageStrip* GetButtonStrip() const { return strip; }
    // The frame of map entry 0..7: off normal, over, pressed, disabled, then
    // the same four on.
    int GetFrameMapEntry (int index) const;
    // The frame drawn for the current toggle and enabled state.
    int frameForState (bool highlighted, bool pressed) const;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

protected:
    ImageStrip* strip = nullptr;
    int frameMap[8] = {};
};

class VmPresetMenuButton : public VmImageButton
{
public:
    explicit VmPresetMenuButton (const juce::String& name);

    // The framework button's: pressed state, auto-repeat, a click at once
    // when triggered on mouse-down.
    void mouseDown (const juce::MouseEvent& e) override;
};
