// Direct-form FIR filter of one channel whose coefficients can be moved
// linearly to new values. The crack remover runs its rate-dependent FIR
// through it; audio thread only.
#pragma once

#include <cstdint>

struct FirFilter
{
    int64_t interpLeft;   // samples left in a coefficient interpolation; 0 = steady
    float* history;       // order + 1 floats; the first `order` hold the last inputs
    float* coeffs;        // order + 1; coefficient m pairs with x[n - m]
    float* increments;    // order + 1, per sample
    float* scratch;       // order + 1
    int pendingOrder;     // order taken when an interpolation ends
    int maxOrder;
    int order;
    int ringPos;          // slot of the oldest input
};

// Filter of the order (taps = order + 1), zeroed, with the coefficients copied
// when given. Null when memory is short or the order is negative.
FirFilter* FirFilterCreate (int order, const float* coefficients);

// Copies order + 1 coefficients from b; logs an error and copies nothing when
// the filter, its buffer or b is missing.
void FirFilterSetCoeff (FirFilter* f, const float* b);

// Moves all maximum order + 1 coefficients linearly to b over the given
// samples, then takes newOrder (at most the maximum order); samples 0 sets
// them at once.
void FirFilterInterpolateCoeff (FirFilter* f, const float* b, int newOrder, int64_t samples);

// Filters n samples; in and out may be the same buffer.
void FirFilterProcess (FirFilter* f, const float* in, float* out, int n);

// Zeroes the history.
void FirFilterClear (FirFilter* f);

void FirFilterDestroy (FirFilter* f);
