/*
 * Splits each audio block between steady processing and interpolation segments, so that a
 * structural change can ramp before the next one begins. Commands enter through RunOrQueue and may
 * wait in a list; Process runs them only while no segment is active. A command that calls
 * StartInterp sets segmentLeft, which holds back the remaining commands until the segment ends.
 */
#include "dsp/InterpFx.h"

namespace
{
constexpr int initialCommandCapacity = 4;
}

InterpFx::InterpFx (float rate, int inputs, int outputs, const char* name)
    : Fx (rate, inputs, outputs, name),
      commands ((int64_t) sizeof (FxCommand), initialCommandCapacity)
{
}

InterpFx::~InterpFx() = default;

// A segment already running keeps its remaining count; the new length applies from the next
// StartInterp. Length 0 gives reciprocal 0, which avoids a division by zero.
void InterpFx::SetInterpLength (int64_t n)
{
    interpLength = n > 0 ? n : 0;
    interpReciprocal = interpLength > 0 ? 1.0f / (float) interpLength : 0.0f;
    InterpLengthChanged (interpLength);
}

void InterpFx::StartInterp()
{
    if (! CanInterpolate())
        return;
    // Calling this during a segment restarts the count at the full length. InterpStart is left to
    // Process, which calls it just before the first sample.
    segmentLeft = interpLength;
    startPending = true;
}

void InterpFx::RunOrQueue (FxCommand command)
{
    // A queue that cannot grow runs the command now rather than lose it.
    if (CanInterpolate() && ArrayListPush (&commands, &command))
        return;
    command (this);
}

bool InterpFx::ReadyForParamChange()
{
    return ! (IsActive() && (segmentLeft != 0 || commands.count > 0));
}

void InterpFx::Process (const float* const* inputs, float* const* outputs, int64_t n)
{
    if (n <= 0)
        return;

    const int numInPointers = NumInputPointers();
    const int numOutPointers = GetNumOut();
    const float* in[FX_MAX_CHANNELS];
    float* out[FX_MAX_CHANNELS];
    FxCopyPointers (in, inputs, numInPointers);
    FxCopyPointers (out, outputs, numOutPointers);

    while (n > 0)
    {
        if (segmentLeft == 0)
        {
            FxCommand command;
            if (! ArrayListPop (&commands, &command))
            {
                ProcessSteady (in, out, n);
                return;
            }
            command (this);
            continue;
        }

        if (startPending)
        {
            InterpStart();
            startPending = false;
        }
        // With 200 samples left and a block of 512, 200 go to ProcessInterp; the other 312 are
        // steady unless a queued command starts another segment.
        const int64_t chunk = segmentLeft < n ? segmentLeft : n;
        ProcessInterp (in, out, chunk);
        FxAdvancePointers (in, numInPointers, chunk);
        FxAdvancePointers (out, numOutPointers, chunk);
        segmentLeft -= chunk;
        n -= chunk;
        if (segmentLeft <= 0)
        {
            segmentLeft = 0;
            InterpEnd();
        }
    }
}

void InterpFx::Reset()
{
    if (segmentLeft != 0 || commands.count > 0)
    {
        // With interpolation off, a command that calls StartInterp or RunOrQueue can neither open
        // a segment nor refill the list being emptied.
        const bool allowed = SetInterpAllowed (false);
        InterpEnd();
        segmentLeft = 0;
        FxCommand command;
        while (ArrayListPop (&commands, &command))
            command (this);
        SetInterpAllowed (allowed);
    }

    startPending = false;
    Fx::Reset();
}
