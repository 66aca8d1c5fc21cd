// The supported sample rates and the index of the nearest one, with which
// effects pick rate-dependent settings. Constant data and a pure function,
// for any thread.
#pragma once

constexpr int SAMPLE_RATE_COUNT = 11;

// Hz, ascending: 8000 .. 192000.
extern const float SampleRateTable[SAMPLE_RATE_COUNT];

// Index 0 .. 10 of the entry nearest to rate (Hz); a rate exactly between two
// entries takes the lower one. At or below 8000 (and NaN) 0, at or above
// 192000 10.
int RateIndex (float rate);
