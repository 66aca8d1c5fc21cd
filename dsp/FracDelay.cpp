/*
 * Delays one channel through a power-of-two ring, reading whole samples or interpolating between
 * them. The public calls go through a function table copied into the record at creation, so the
 * kind is chosen once. Each tick writes the input before it reads, which lets a delay of 0 return
 * the input itself. A smoothed change moves the delay a step per tick, and whole, fraction and the
 * cubic weights are refreshed with it because the reads use those rather than the delay.
 */
#include "dsp/FracDelay.h"

#include "dsp/AllocHooks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// line[k]: the input k samples ago, 0 being the sample just written.
inline float lineAt (const FracDelay* fd, int k)
{
    // The mask also wraps negative positions: with size 8, writePos 2 and k 5, -3 becomes slot 5.
    return fd->buffer[(fd->writePos - k) & fd->mask];
}

inline void writeSample (FracDelay* fd, float x)
{
    // Advancing before the store keeps writePos on the newest sample.
    fd->writePos = (fd->writePos + 1) & fd->mask;
    fd->buffer[fd->writePos] = x;
}

float limitDelay (const FracDelay* fd, float d)
{
    // Written as a negated test so that NaN gives 0 too.
    if (!(d >= 0.0f))
        return 0.0f;
    return std::min (d, fd->maxDelay);
}

// Needs a delay of at least 0, where the cast rounds down: 3.25 gives 3 and 0.25.
void splitDelay (FracDelay* fd)
{
    fd->whole = (int) fd->delay;
    fd->fraction = fd->delay - (float) fd->whole;
}

// Weights for the samples at whole, whole + 1, whole + 2 and whole + 3. They sum to 1: a fraction
// of 0 gives 1, 0, 0, 0 and 0.5 gives 0.3125, 0.9375, -0.3125, 0.0625.
void computeCubicWeights (FracDelay* fd)
{
    const float f = fd->fraction;
    fd->cubic[0] = (f - 1.0f) * (f - 2.0f) * (f - 3.0f) / -6.0f;
    fd->cubic[1] = f * (f - 2.0f) * (f - 3.0f) / 2.0f;
    fd->cubic[2] = f * (f - 1.0f) * (f - 3.0f) / -2.0f;
    fd->cubic[3] = f * (f - 1.0f) * (f - 2.0f) / 6.0f;
}

// offset is 0 once the current input is written; a peek passes 1, since the next write makes every
// stored sample one older.
float readLinear (const FracDelay* fd, int offset)
{
    return (1.0f - fd->fraction) * lineAt (fd, fd->whole - offset) + fd->fraction * lineAt (fd, fd->whole + 1 - offset);
}

float readCubic (const FracDelay* fd, int offset)
{
    const int k = fd->whole - offset;
    return fd->cubic[0] * lineAt (fd, k) + fd->cubic[1] * lineAt (fd, k + 1)
         + fd->cubic[2] * lineAt (fd, k + 2) + fd->cubic[3] * lineAt (fd, k + 3);
}

// The read between samples of the cubic kind, else the linear one (also the
// rounded kind's while it glides).
float interpolatedRead (const FracDelay* fd, int offset)
{
    return fd->kind == FRAC_DELAY_CUBIC ? readCubic (fd, offset) : readLinear (fd, offset);
}

// One smoothing step; the rounded and cubic kinds land on the target exactly.
void advanceSmoothing (FracDelay* fd, bool landOnTarget)
{
    // Summed steps can end just short of the target. The rounded kind then reads by whole alone,
    // so 4.9999 instead of 5 would leave it a full sample early.
    --fd->smoothLeft;
    if (fd->smoothLeft == 0 && landOnTarget)
        fd->delay = fd->targetDelay;
    else
        fd->delay = limitDelay (fd, fd->delay + fd->delayStep);
    splitDelay (fd);
    if (fd->kind == FRAC_DELAY_CUBIC)
        computeCubicWeights (fd);
}

// The read comes before the step, so the first output of a change still uses the old delay.
float smoothingTick (FracDelay* fd, float x)
{
    writeSample (fd, x);
    const float y = interpolatedRead (fd, 0);
    advanceSmoothing (fd, fd->kind != FRAC_DELAY_LINEAR);
    return y;
}

// Rounded kind.

void roundedSetNow (FracDelay* fd, float d)
{
    // Halves round up, so 2.5 gives 3. The outer limit matters when the maximum is not whole: with
    // 4.6, a request of 4.6 rounds to 5, is cut back to 4.6 and reads at 4.
    fd->delay = limitDelay (fd, std::floor (limitDelay (fd, d) + 0.5f));
    fd->targetDelay = fd->delay;
    fd->smoothLeft = 0;
    fd->delayStep = 0.0f;
    fd->whole = (int) fd->delay;
    fd->fraction = 0.0f;
}

void startSmoothing (FracDelay* fd, float target)
{
    fd->targetDelay = target;
    fd->smoothLeft = fd->smoothLength;
    fd->delayStep = (target - fd->delay) / (float) fd->smoothLength;
}

void roundedSet (FracDelay* fd, float d)
{
    if (fd->smoothLength <= 0)
    {
        roundedSetNow (fd, d);
        return;
    }
    startSmoothing (fd, limitDelay (fd, std::floor (limitDelay (fd, d) + 0.5f)));
}

float roundedTick (FracDelay* fd, float x)
{
    if (fd->smoothLeft > 0)
        return smoothingTick (fd, x);
    writeSample (fd, x);
    return lineAt (fd, fd->whole);
}

float roundedPeek (const FracDelay* fd)
{
    return lineAt (fd, fd->whole - 1);
}

void roundedProcess (FracDelay* fd, const float* in, float* out, int n)
{
    int i = 0;
    for (; i < n && fd->smoothLeft > 0; ++i)
        out[i] = smoothingTick (fd, in[i]);
    // The delay cannot change again within this block once the glide is over, so one copy serves
    // the rest.
    const int whole = fd->whole;
    for (; i < n; ++i)
    {
        writeSample (fd, in[i]);
        out[i] = lineAt (fd, whole);
    }
}

// Linear and cubic kinds: the read between samples follows the kind.

void interpolatedSetNow (FracDelay* fd, float d)
{
    fd->delay = limitDelay (fd, d);
    fd->targetDelay = fd->delay;
    fd->smoothLeft = 0;
    fd->delayStep = 0.0f;
    splitDelay (fd);
    if (fd->kind == FRAC_DELAY_CUBIC)
        computeCubicWeights (fd);
}

void interpolatedSet (FracDelay* fd, float d)
{
    if (fd->smoothLength <= 0)
        interpolatedSetNow (fd, d);
    else
        startSmoothing (fd, limitDelay (fd, d));
}

float interpolatedTick (FracDelay* fd, float x)
{
    if (fd->smoothLeft > 0)
        return smoothingTick (fd, x);
    writeSample (fd, x);
    return interpolatedRead (fd, 0);
}

float interpolatedPeek (const FracDelay* fd)
{
    return interpolatedRead (fd, 1);
}

void interpolatedProcess (FracDelay* fd, const float* in, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = interpolatedTick (fd, in[i]);
}

// Indexed by FracDelayKind, so the rows must stay in the order of its values.
const FracDelayFunctions kindFunctions[] = {
    { roundedProcess, roundedTick, roundedPeek, roundedSet, roundedSetNow },
    { interpolatedProcess, interpolatedTick, interpolatedPeek, interpolatedSet, interpolatedSetNow },
    { interpolatedProcess, interpolatedTick, interpolatedPeek, interpolatedSet, interpolatedSetNow },
};
} // namespace

FracDelay* FracDelayCreateKind (float maxDelay, float delay, int kind)
{
    if (kind < FRAC_DELAY_ROUNDED || kind > FRAC_DELAY_CUBIC)
        kind = FRAC_DELAY_ROUNDED;
    // NaN and negative maxima become 0.
    if (!(maxDelay >= 0.0f))
        maxDelay = 0.0f;
    // Keeps the doubling below within int: the largest reach is a little over 2^29, which gives a
    // size of 2^30.
    if (maxDelay > (float) (1 << 29))
        return nullptr;

    FracDelay* fd = static_cast<FracDelay*> (DspCalloc (sizeof (FracDelay)));
    if (fd == nullptr)
        return nullptr;

    // The interpolating reads look one (linear) or three (cubic) samples
    // beyond the whole delay.
    const int reach = (int) std::ceil (maxDelay) + (kind == FRAC_DELAY_CUBIC ? 4 : 2);
    // A cubic line with maxDelay 10 reaches 14 slots and gets 16, so the mask is 15.
    int size = 4;
    while (size < reach)
        size <<= 1;
    fd->kind = kind;
    fd->maxDelay = maxDelay;
    fd->size = size;
    fd->mask = size - 1;
    fd->fn = kindFunctions[kind];
    fd->buffer = static_cast<float*> (DspCalloc ((size_t) size * sizeof (float)));
    if (fd->buffer == nullptr)
    {
        DspFree (fd);
        return nullptr;
    }
    // Comes last because the setter reads kind and maxDelay.
    fd->fn.setDelayNow (fd, delay);
    return fd;
}

FracDelay* FracDelayCreate (float maxDelay, float delay)
{
    return FracDelayCreateKind (maxDelay, delay, FRAC_DELAY_ROUNDED);
}

void FracDelayDestroy (FracDelay* fd)
{
    if (fd == nullptr)
        return;
    DspFree (fd->buffer);
    DspFree (fd);
}

// The delay and any running glide are kept.
void FracDelayClear (FracDelay* fd)
{
    memset (fd->buffer, 0, (size_t) fd->size * sizeof (float));
    fd->writePos = 0;
}

// Takes effect at the next FracDelaySetDelay; a glide already running keeps its step and remaining
// count.
void FracDelaySetSmoothLength (FracDelay* fd, int64_t samples)
{
    fd->smoothLength = std::max<int64_t> (0, samples);
}

void FracDelayProcess (FracDelay* fd, const float* in, float* out, int n)
{
    fd->fn.process (fd, in, out, n);
}

float FracDelayTick (FracDelay* fd, float x)
{
    return fd->fn.tick (fd, x);
}

float FracDelayPeek (const FracDelay* fd)
{
    return fd->fn.peek (fd);
}

void FracDelaySetDelay (FracDelay* fd, float delay)
{
    fd->fn.setDelay (fd, delay);
}

void FracDelaySetDelayNow (FracDelay* fd, float delay)
{
    fd->fn.setDelayNow (fd, delay);
}

float FracDelayMaxDelay (const FracDelay* fd)
{
    return fd->maxDelay;
}
