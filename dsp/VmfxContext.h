// The processing context of the effect container: sample rate and channel
// counts. The processor makes one with InitContext, fills it from the bus
// layout on the host's main thread and hands it to CreateEffect, which keeps
// it; a context that is not taken is deleted by the caller.
#pragma once

#include <cstddef>

class VmfxContext
{
public:
    VmfxContext() = default;
    virtual ~VmfxContext() = default;

    // true when other exists and all four fields are equal (the rates as
    // floats, so a NaN rate never equals).
    virtual bool Equals (const VmfxContext* other) const;

    // Contexts live on the DSP heap; new gives null when it is exhausted.
    static void* operator new (size_t size) noexcept;
    static void operator delete (void* p) noexcept;

    float sampRate = 48000.0f;   // Hz
    int numIn = 2;               // main input channels
    int numSc = 0;               // side-chain input channels
    int numOut = 2;              // output channels
};
