/*
 * Runs one FIR channel over a ring of past inputs and can glide its coefficients to a new set
 * while audio passes. Each output is computed before its input is stored, so the ring holds
 * earlier samples only. A glide adds a fixed increment to the coefficients after each output, and
 * the history is refitted to the new order only once the glide has run out. Buffers are sized once
 * for the creation order, which later orders cannot exceed.
 */
#include "dsp/FirFilter.h"

#include "dsp/AllocHooks.h"
#include "dsp/VmLog.h"

#include <algorithm>
#include <cstring>

namespace
{
// Counts from maxOrder rather than order, so a filter that has shrunk still has room to grow back.
size_t tapBytes (const FirFilter* f)
{
    return (size_t) (f->maxOrder + 1) * sizeof (float);
}

// y for input x with the current coefficients; the oldest input, at the ring
// position, pairs with the last coefficient.
inline float firSample (const FirFilter* f, float x)
{
    const int order = f->order;
    double acc = (double) f->coeffs[0] * x;
    // With order 3 and ringPos 1, slots 1, 2, 0 pair with coefficients 3, 2, 1.
    int slot = f->ringPos;
    for (int m = order; m >= 1; --m)
    {
        acc += (double) f->coeffs[m] * f->history[slot];
        if (++slot == order)
            slot = 0;
    }
    return (float) acc;
}

inline void pushInput (FirFilter* f, float x)
{
    // At order 0 the wrap test below would never match and ringPos would run off the buffer.
    if (f->order == 0)
        return;
    f->history[f->ringPos] = x;
    if (++f->ringPos == f->order)
        f->ringPos = 0;
}

// Puts the history in time order and fits it to the pending order: zeros
// before the oldest input when growing, only the newest inputs when shrinking.
void takePendingOrder (FirFilter* f)
{
    const int oldOrder = f->order;
    const int newOrder = f->pendingOrder;
    if (newOrder == oldOrder)
        return;

    // The ring may be wrapped and is also the destination, so it is unrolled into scratch first.
    // Inputs a, b grown from order 2 to 4 become 0, 0, a, b; a, b, c, d cut to 2 become c, d.
    for (int i = 0; i < oldOrder; ++i)
        f->scratch[i] = f->history[(f->ringPos + i) % oldOrder];

    memset (f->history, 0, tapBytes (f));
    if (newOrder > oldOrder)
        memcpy (f->history + (newOrder - oldOrder), f->scratch, (size_t) oldOrder * sizeof (float));
    else
        memcpy (f->history, f->scratch + (oldOrder - newOrder), (size_t) newOrder * sizeof (float));

    f->order = newOrder;
    f->ringPos = 0;
}
} // namespace

FirFilter* FirFilterCreate (int order, const float* coefficients)
{
    if (order < 0)
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError ("FirFilter", "FirFilterCreate: order %d", order);
        return nullptr;
    }

    FirFilter* f = static_cast<FirFilter*> (DspCalloc (sizeof (FirFilter)));
    if (f == nullptr)
        return nullptr;
    f->order = f->maxOrder = f->pendingOrder = order;
    // tapBytes reads maxOrder, so the orders must be set before this.
    const size_t bytes = tapBytes (f);
    f->history = static_cast<float*> (DspCalloc (bytes));
    f->coeffs = static_cast<float*> (DspCalloc (bytes));
    f->increments = static_cast<float*> (DspCalloc (bytes));
    f->scratch = static_cast<float*> (DspCalloc (bytes));
    if (f->history == nullptr || f->coeffs == nullptr || f->increments == nullptr || f->scratch == nullptr)
    {
        FirFilterDestroy (f);
        return nullptr;
    }
    if (coefficients != nullptr)
        FirFilterSetCoeff (f, coefficients);
    return f;
}

void FirFilterSetCoeff (FirFilter* f, const float* b)
{
    if (f == nullptr || f->coeffs == nullptr || b == nullptr)
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError ("FirFilter", "FirFilterSetCoeff: f %p b %p order %d", (const void*) f, (const void*) b,
                        f != nullptr ? f->order : 0);
        return;
    }
    for (int m = 0; m <= f->order; ++m)
        f->coeffs[m] = b[m];
}

// b must hold maximum order + 1 values even when newOrder is smaller.
void FirFilterInterpolateCoeff (FirFilter* f, const float* b, int newOrder, int64_t samples)
{
    if (f == nullptr || b == nullptr)
        return;
    f->pendingOrder = std::min (f->maxOrder, std::max (0, newOrder));
    const int taps = f->maxOrder + 1;
    if (samples <= 0)
    {
        memcpy (f->coeffs, b, (size_t) taps * sizeof (float));
        f->interpLeft = 0;
        takePendingOrder (f);
        return;
    }
    // Starts from the coefficients as they stand, so a call during a glide continues without a
    // jump. Going from 0.2 to 0.6 over 4 samples adds 0.1 per sample.
    for (int m = 0; m < taps; ++m)
        f->increments[m] = (b[m] - f->coeffs[m]) / (float) samples;
    f->interpLeft = samples;
}

void FirFilterProcess (FirFilter* f, const float* in, float* out, int n)
{
    int i = 0;
    if (f->interpLeft > 0)
    {
        const int chunk = (int) std::min<int64_t> (f->interpLeft, n);
        for (; i < chunk; ++i)
        {
            // The input is saved first because out may be the same buffer as in.
            const float x = in[i];
            out[i] = firSample (f, x);
            for (int m = 0; m <= f->maxOrder; ++m)
                f->coeffs[m] += f->increments[m];
            pushInput (f, x);
        }
        f->interpLeft -= chunk;
        if (f->interpLeft == 0)
            takePendingOrder (f);
    }
    for (; i < n; ++i)
    {
        const float x = in[i];
        out[i] = firSample (f, x);
        pushInput (f, x);
    }
}

// Leaves the coefficients and any running glide as they are.
void FirFilterClear (FirFilter* f)
{
    memset (f->history, 0, tapBytes (f));
    f->ringPos = 0;
}

void FirFilterDestroy (FirFilter* f)
{
    if (f == nullptr)
        return;
    DspFree (f->history);
    DspFree (f->coeffs);
    DspFree (f->increments);
    DspFree (f->scratch);
    DspFree (f);
}
