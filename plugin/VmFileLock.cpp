/*
 * Serialises writers of shared files by taking a process-wide critical section first and the
 * optional inter-process lock second, and releasing them in the reverse order.
 */
#include "plugin/VmFileLock.h"

namespace
{
juce::CriticalSection& writersInThisProcess()
{
    static juce::CriticalSection lock;
    return lock;
}
}

juce::String VmFileLockName (const juce::File& file)
{
    return juce::File::createLegalFileName (file.getFullPathName());
}

VmScopedFileWrite::VmScopedFileWrite (juce::InterProcessLock* lock)
    : processLock (lock)
{
    writersInThisProcess().enter();
    if (processLock != nullptr)
        locked = processLock->enter();
}

VmScopedFileWrite::~VmScopedFileWrite()
{
    // A lock that was not obtained must not be released.
    if (processLock != nullptr && locked)
        processLock->exit();
    writersInThisProcess().exit();
}
