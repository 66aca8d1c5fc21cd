/*
 * A click builds a two-item menu from the stored preference, shows it and applies the result,
 * which switches the analyser first and then stores the choice, so the next menu ticks it.
 */
#include "editor/VmTrxVertAxisCtl.h"

#include "editor/TrxEditor.h"
#include "plugin/TrxProcessor.h"

VmTrxVertAxisCtl::VmTrxVertAxisCtl (TrxEditor& o)
    : owner (o)
{
}

juce::PopupMenu VmTrxVertAxisCtl::BuildMenu() const
{
    const bool pre = owner.GetProcessor()->getPrefHumSpectPre();
    juce::PopupMenu menu;
    menu.addItem (itemSpectrumPre, "Spectrum Pre", true, pre);
    menu.addItem (itemSpectrumPost, "Spectrum Post", true, ! pre);
    return menu;
}

void VmTrxVertAxisCtl::ApplyChoice (int result)
{
    if (result != itemSpectrumPre && result != itemSpectrumPost)
        return;
    const bool pre = result == itemSpectrumPre;
    owner.SetAnalyserMode (pre);
    owner.GetProcessor()->setPrefHumSpectPre (pre);
}

void VmTrxVertAxisCtl::mouseDown (const juce::MouseEvent& e)
{
    const auto at = e.getScreenPosition();
    // The target area has no size, so the menu opens at the mouse point, given in screen
    // coordinates.
    const int result = BuildMenu().showMenu (juce::PopupMenu::Options()
                                                 .withTargetScreenArea ({ at.x, at.y, 0, 0 })
                                                 .withParentComponent (&owner));
    ApplyChoice (result);
}
