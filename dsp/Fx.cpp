/*
 * Runs an effect one host block at a time: values waiting in the listed cells are applied first,
 * the effect is activated if it is not yet active, and then the derived class's Process gets the
 * samples. In fixed-block mode the host block is cut into pieces, and blockPosition carries the
 * place within the internal block over to the next host block. Channel counts are clamped because
 * the piece loop copies the pointers into stack arrays of FX_MAX_CHANNELS entries.
 */
#include "dsp/Fx.h"

#include "dsp/AllocHooks.h"
#include "dsp/VmLog.h"

#include <cstring>

namespace
{
constexpr int initialParamCapacity = 16;

int clampChannels (int n)
{
    return n < 0 ? 0 : (n > FX_MAX_CHANNELS ? FX_MAX_CHANNELS : n);
}
} // namespace

Fx::Fx (float rate, int inputs, int outputs, const char* name)
    : sampleRate (rate),
      numIn (clampChannels (inputs)),
      numOut (clampChannels (outputs))
{
    paramList.name = name != nullptr ? name : "";
    paramList.params = static_cast<FxParam**> (DspCalloc (sizeof (FxParam*) * initialParamCapacity));
    // A failed allocation leaves capacity at 0, and AppendParam then tries again with a new array.
    if (paramList.params != nullptr)
        paramList.capacity = initialParamCapacity;
    else if (VmLogLevel >= VM_LOG_ERROR)
        VmLogError ("Fx", "%s: no memory for the parameter list", paramList.name);
}

Fx::~Fx()
{
    DspFree (paramList.params);
}

void Fx::Reset()
{
    // The hook runs while IsActive() still gives the old state; ClearState follows once the effect
    // counts as inactive.
    SetActive (false);
    active = false;
    ClearState();
}

bool Fx::AppendParam (FxParam* param)
{
    if (paramList.count == paramList.capacity)
    {
        const int newCapacity = paramList.capacity > 0 ? paramList.capacity * 2 : initialParamCapacity;
        FxParam** grown = static_cast<FxParam**> (DspCalloc (sizeof (FxParam*) * (size_t) newCapacity));
        if (grown == nullptr)
        {
            // The old array is still in place here, so a failed growth loses no cell already
            // listed.
            if (VmLogLevel >= VM_LOG_ERROR)
                VmLogError ("Fx", "%s: no memory to add parameter \"%s\"", paramList.name, param->name);
            return false;
        }
        if (paramList.count > 0)
            memcpy (grown, paramList.params, sizeof (FxParam*) * (size_t) paramList.count);
        DspFree (paramList.params);
        paramList.params = grown;
        paramList.capacity = newCapacity;
    }
    paramList.params[paramList.count++] = param;
    return true;
}

FxParam* Fx::GetParam (int i) const
{
    return (i >= 0 && i < paramList.count) ? paramList.params[i] : nullptr;
}

void Fx::SetBlockSize (int64_t n)
{
    blockSize = n < 1 ? 1 : n;
    // A shorter block must not leave the position past its end.
    if (blockPosition >= blockSize)
        blockPosition = 0;
}

int Fx::ClampSideChain (int numInputs, int n)
{
    // With 3 main inputs and n = 5, room is 1 and the result is 1.
    const int room = FX_MAX_CHANNELS - numInputs;
    return n < 0 || room < 0 ? 0 : (n > room ? room : n);
}

void Fx::SetNumSideChain (int n)
{
    numSc = ClampSideChain (numIn, n);
    NumSideChainChanged();
}

bool Fx::SetInterpAllowed (bool allowed)
{
    const bool previous = interpAllowed;
    interpAllowed = allowed;
    return previous;
}

void Fx::DoProcess (const float* const* inputs, float* const* outputs, int64_t n)
{
    // The count is read again each time: a callback may add cells.
    for (int i = 0; i < paramList.count; ++i)
        FxParamApply (paramList.params[i]);

    // Activation comes after the cells are applied, so SetActive (true) already sees the values
    // taken for this block.
    if (! active)
    {
        SetActive (true);
        active = true;
    }

    if (n < 0)
        n = 0;

    // An empty host block still reaches Process here, with n = 0; in fixed-block mode it makes no
    // call.
    if (! fixedBlocks)
    {
        Process (inputs, outputs, n);
        if (postProcess)
            PostProcess (inputs, outputs, n);
        return;
    }
    ProcessFixedBlocks (inputs, outputs, n);
}

void Fx::ProcessFixedBlocks (const float* const* inputs, float* const* outputs, int64_t n)
{
    const int numInPointers = NumInputPointers();
    const float* in[FX_MAX_CHANNELS];
    float* out[FX_MAX_CHANNELS];
    FxCopyPointers (in, inputs, numInPointers);
    FxCopyPointers (out, outputs, numOut);

    // A fixed-block effect that never set its size runs single samples
    // rather than spinning on empty pieces.
    const int64_t size = blockSize > 0 ? blockSize : 1;

    while (n > 0)
    {
        if (blockPosition == 0 && ! noBlockAlignment)
            BlockStart();

        // With size 64, position 48 and n = 100, the pieces are 16, 64 and 20 samples, and
        // position 20 is kept for the next host block. BlockStart runs before the second and third
        // pieces only.
        const int64_t left = size - blockPosition;
        const int64_t chunk = left < n ? left : n;

        Process (in, out, chunk);
        if (postProcess)
            PostProcess (in, out, chunk);

        FxAdvancePointers (in, numInPointers, chunk);
        FxAdvancePointers (out, numOut, chunk);
        blockPosition += chunk;
        if (blockPosition >= size || noBlockAlignment)
            blockPosition = 0;
        n -= chunk;
    }
}

void FxCopyPointers (const float** to, const float* const* from, int count)
{
    for (int c = 0; c < count; ++c)
        to[c] = from != nullptr ? from[c] : nullptr;
}

void FxCopyPointers (float** to, float* const* from, int count)
{
    for (int c = 0; c < count; ++c)
        to[c] = from != nullptr ? from[c] : nullptr;
}

void FxAdvancePointers (const float** pointers, int count, int64_t n)
{
    // A null channel must stay null, or a null test in Process would fail from the second piece
    // on.
    for (int c = 0; c < count; ++c)
        if (pointers[c] != nullptr)
            pointers[c] += n;
}

void FxAdvancePointers (float** pointers, int count, int64_t n)
{
    for (int c = 0; c < count; ++c)
        if (pointers[c] != nullptr)
            pointers[c] += n;
}
