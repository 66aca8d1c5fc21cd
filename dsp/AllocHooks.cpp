/*
 * Both allocation families share one allocate path and one free path, differing just in the hooks
 * they pass from gAllocHooks. The hooks are read at each call, so a free hook must suit blocks
 * that are already outstanding when it is installed.
 */
#include "dsp/AllocHooks.h"

#include <cstdlib>
#include <cstring>

AllocHooks gAllocHooks;

namespace
{
void* allocateWith (AllocHookFn primary, AllocHookFn fallback, size_t size)
{
    void* p = primary != nullptr ? primary (size) : malloc (size);
    // The fallback gets its turn after either the hook or malloc has returned null.
    if (p == nullptr && fallback != nullptr)
        p = fallback (size);
    return p;
}

void* zeroed (void* p, size_t size)
{
    if (p != nullptr)
        memset (p, 0, size);
    return p;
}

void freeWith (FreeHookFn hook, void* p)
{
    if (p == nullptr)
        return;
    if (hook != nullptr)
        hook (p);
    else
        free (p);
}
}

void* DspMalloc (size_t size) { return allocateWith (gAllocHooks.dspAlloc, gAllocHooks.dspFallbackAlloc, size); }
void* DspCalloc (size_t size) { return zeroed (DspMalloc (size), size); }
void DspFree (void* p)        { freeWith (gAllocHooks.dspFree, p); }

void* AuxMalloc (size_t size) { return allocateWith (gAllocHooks.auxAlloc, gAllocHooks.auxFallbackAlloc, size); }
void* AuxCalloc (size_t size) { return zeroed (AuxMalloc (size), size); }
void AuxFree (void* p)        { freeWith (gAllocHooks.auxFree, p); }
