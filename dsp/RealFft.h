// Real-input discrete Fourier transform of power-of-two size, in place, with
// a packed or a full complex layout of the frequency data. Created and deleted
// on a non-real-time thread (creation plans the transform); the transforms
// themselves allocate nothing and run on the owner's thread (audio included).
#pragma once

#include <cstdint>

// Frequency-data layouts, with X[k] = sum of x[n] e^(-j 2 pi k n / N):
//   packed (N floats): [0] = Re X[0], [1] = Re X[N/2], then for
//     k = 1 .. N/2 - 1: [2k] = Re X[k], [2k+1] = Im X[k];
//   full (2N floats): for k = 0 .. N - 1: [2k] = Re X[k], [2k+1] = Im X[k],
//     Im X[0] = Im X[N/2] = 0 and X[N - k] = conj X[k]; the inverse reads only
//     bins 0 .. N/2 and ignores Im X[0] and Im X[N/2].
// The forward transform is unscaled; the inverse divides by N, so forward then
// inverse restores the input.

struct RealFftEngine;

struct RealFft
{
    int64_t size;            // N, a power of two, at least 1
    int packed;              // nonzero: packed layout, else full complex
    float* work;             // the engine's time-domain buffer (N floats, aligned)
    RealFftEngine* engine;   // the planned engine; null for N below 8
};

// A transform of size n in the packed (packed != 0) or full layout. Null, with
// a log line, when n is not a power of two from 1 to 2^30 or memory is short.
// Plans under a process-wide lock, so any thread may create at any time.
RealFft* RealFftCreate (int packed, int64_t n);

// In place: buffer holds N samples on entry and the frequency data in the
// transform's layout on return (room for 2N floats in the full layout).
void RealFftForward (RealFft* fft, float* buffer);

// In place: buffer holds frequency data in the transform's layout on entry and
// the N samples on return.
void RealFftInverse (RealFft* fft, float* buffer);

// Releases the engine, the buffers and the transform; nothing for null.
void RealFftDelete (RealFft* fft);
