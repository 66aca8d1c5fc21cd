// The invisible strip over the display's vertical axis labels: a click opens
// a menu that chooses whether the engine's analyser listens before or after
// the hum module, and keeps the choice in the preferences. Message thread
// only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TrxEditor;

class VmTrxVertAxisCtl : public juce::Component
{
public:
    // Menu item ids.
    static constexpr int itemSpectrumPre = 1;
    static constexpr int itemSpectrumPost = 2;

    explicit VmTrxVertAxisCtl (TrxEditor& owner);

    // "Spectrum Pre" and "Spectrum Post", the current choice ticked.
    juce::PopupMenu BuildMenu() const;
    // Applies a menu result: 1 before the hum module, 2 after it; anything
    // else (a dismissed menu) changes nothing.
    void ApplyChoice (int result);

    // Shows the menu synchronously at the mouse and applies the choice.
    void mouseDown (const juce::MouseEvent& e) override;

private:
    TrxEditor& owner;
};
