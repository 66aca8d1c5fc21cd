// Copies of a damaged file kept beside it, so that what the user wrote
// survives when the file is set aside or rewritten: "<name> (damaged).<ext>",
// then "<name> (damaged 2).<ext>" and so on, never over anything already
// there. The caller holds the file's write turn (VmScopedFileWrite). Message
// thread and host main thread.
#pragma once

#include <juce_core/juce_core.h>

// How many copies of one file are kept at most.
constexpr int kMaxDamagedCopies = 999;

// The first of those names that nothing holds, file or folder; an invalid
// File when all of them are taken.
juce::File VmFreeDamagedCopyName (const juce::File& file);

// Moves file (or, with move false, copies it) to VmFreeDamagedCopyName. The
// copy, or an invalid File when none could be made, with the reason in
// *whyNot; file then stays where it is.
juce::File VmKeepDamagedCopy (const juce::File& file, bool move, juce::String* whyNot = nullptr);
