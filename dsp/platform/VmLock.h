// A re-entrant lock (the critical section of the design) and its scope holder.
// Held by the processor while it re-creates the engine, by the spectrum
// buffers while rows are handed over, and by the process-wide shared objects.
#pragma once

#include <mutex>

class VmLock
{
public:
    void Enter()    { mutex.lock(); }
    bool TryEnter() { return mutex.try_lock(); }
    void Leave()    { mutex.unlock(); }

private:
    std::recursive_mutex mutex;
};

class VmScopedLock
{
public:
    explicit VmScopedLock (VmLock& l) : lock (l) { lock.Enter(); }
    ~VmScopedLock() { lock.Leave(); }
    VmScopedLock (const VmScopedLock&) = delete;
    VmScopedLock& operator= (const VmScopedLock&) = delete;

private:
    VmLock& lock;
};
