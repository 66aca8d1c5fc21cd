// A running spectrum analyser: collects the incoming audio in a ring and,
// every hop, windows the latest window of samples, transforms it and hands the
// scaled power spectrum to its SpectData. Created and deleted on a
// non-real-time thread; SpectAnalyzerPush runs on the audio thread and
// allocates nothing; the read and size calls serve the editor's thread.
#pragma once

#include "dsp/RealFft.h"
#include "dsp/SpectData.h"

struct SpectAnalyzerSettings
{
    int windowLength;   // N, samples per analysis
    int fftLength;      // M, a power of two >= N; the window is zero-padded to M
    int hopDivisor;     // D: a new analysis every N / D samples
    bool peakHold;      // keep the maximum while the last spectrum is unread
    bool monoMix;       // analyse the mean of all channels as one row
};

struct SpectAnalyzer
{
    SpectAnalyzerSettings settings;
    int channels;                          // input channels
    int rows;                              // 1 with mono mix, else channels, at most 2
    int hop;                               // N / D samples
    int bins;                              // M/2 + 1
    float scale;                           // 4 / N: a sine of amplitude A reads A^2
    float* ring[SPECT_DATA_MAX_ROWS];      // N samples per row
    int writePosition;                     // 0 .. N - 1
    int sinceAnalysis;                     // samples since the last analysis, 0 .. hop - 1
    float* work;                           // 2M floats: windowed frame, then its spectrum
    float* power[SPECT_DATA_MAX_ROWS];     // bins floats per row
    float* window;                         // Hann window of N values
    SpectData* data;                       // {M, rows}
    RealFft* fft;                          // size M, full complex layout
};

// An analyser for the given number of input channels. Null, with a log line,
// when channels < 1, N < 1, M is not a power of two from N to 2^28, or the hop
// N / D is 0 or does not divide N (so the ring is always filled in whole hops),
// or memory is short.
SpectAnalyzer* SpectAnalyzerCreate (const SpectAnalyzerSettings& settings, int channels);

// Releases the transform, buffers, rings, window, its SpectData and itself;
// nothing for null.
void SpectAnalyzerDelete (SpectAnalyzer* analyzer);

// Audio thread: takes n samples of each input channel (inputs[c], c below the
// channel count; a null channel counts as silence) and runs one analysis each
// time a hop of samples is complete, whatever the block size.
void SpectAnalyzerPush (SpectAnalyzer* analyzer, const float* const* inputs, int n);

// Zeroes the rings, the write position and the count since the last analysis,
// then clears the SpectData. On the pushing thread, or while no push runs.
void SpectAnalyzerClear (SpectAnalyzer* analyzer);

// SpectDataRead of its spectrum: out[r] receives bins floats per row.
bool SpectAnalyzerRead (SpectAnalyzer* analyzer, float* const* out);

// {M, rows} of its spectrum.
SpectDataSize SpectAnalyzerGetSize (const SpectAnalyzer* analyzer);

// Push, clear, read and size accept a null analyser (a failed creation): they
// do nothing, read false and give the size {0, 0}.
