// The turn to rewrite a file that instances in this process and in other
// processes share (the preferences file, the user preset file): a writer
// holds it from reading the file as it is to putting the new file in place,
// so no other write falls in between. Message thread and host main thread.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// A lock name made from the file's full path that is a legal file name
// itself, so the lock never lands on the file.
juce::String VmFileLockName (const juce::File& file);

// Held while it lives: first the turn among this process's writers (a
// process holds its own record locks whichever handle took them, so the
// cross-process lock alone would not keep its instances apart), then lock
// (when not null) against other processes; both wait as long as it takes.
class VmScopedFileWrite
{
public:
    explicit VmScopedFileWrite (juce::InterProcessLock* lock);
    ~VmScopedFileWrite();

    VmScopedFileWrite (const VmScopedFileWrite&) = delete;
    VmScopedFileWrite& operator= (const VmScopedFileWrite&) = delete;

    // false when the cross-process lock could not be taken.
    bool isLocked() const { return locked; }

private:
    juce::InterProcessLock* processLock;
    bool locked = true;
};
