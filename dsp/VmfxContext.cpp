/*
 * Compares contexts field by field and places them on the DSP heap.
 */
#include "dsp/VmfxContext.h"

#include "dsp/AllocHooks.h"

bool VmfxContext::Equals (const VmfxContext* other) const
{
    return other != nullptr && numIn == other->numIn && numSc == other->numSc && numOut == other->numOut
           && sampRate == other->sampRate;
}

void* VmfxContext::operator new (size_t size) noexcept
{
    // Because this operator is noexcept, a null result skips the constructor and becomes the value
    // of the new expression.
    return DspMalloc (size);
}

void VmfxContext::operator delete (void* p) noexcept
{
    DspFree (p);
}
