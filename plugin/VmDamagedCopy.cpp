/*
 * Probes the disk for the first unused sibling name, then moves or copies the damaged file there.
 * Both functions report failure with an invalid File, which callers have to test for.
 */
#include "plugin/VmDamagedCopy.h"

juce::File VmFreeDamagedCopyName (const juce::File& file)
{
    const auto stem = file.getFileNameWithoutExtension();
    const auto extension = file.getFileExtension();
    for (int n = 1; n <= kMaxDamagedCopies; ++n)
    {
        // The number 1 is never written: "a.xml" gives "a (damaged).xml", then "a (damaged
        // 2).xml".
        const auto copy = file.getSiblingFile (stem + (n == 1 ? juce::String (" (damaged)")
                                                              : " (damaged " + juce::String (n) + ")")
                                               + extension);
        if (! copy.exists())
            return copy;
    }
    return {};
}

juce::File VmKeepDamagedCopy (const juce::File& file, bool move, juce::String* whyNot)
{
    const auto copy = VmFreeDamagedCopyName (file);
    juce::String reason;
    // Must come before the move or copy, which would otherwise be given an invalid target.
    if (copy == juce::File())
        reason = "all " + juce::String (kMaxDamagedCopies) + " names for copies are taken";
    else if (! (move ? file.moveFileTo (copy) : file.copyFileTo (copy)))
        reason = juce::String (move ? "cannot move it to " : "cannot copy it to ") + copy.getFullPathName().quoted();
    else
        return copy;

    if (whyNot != nullptr)
        *whyNot = reason;
    return {};
}
