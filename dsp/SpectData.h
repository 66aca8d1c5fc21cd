// The hand-over buffer for spectra: the audio thread writes rows of power
// bins, the editor's thread copies them once a complete spectrum is ready.
// Every access to the rows and the ready flag holds the record's lock, and the
// time spent waiting for that lock is measured.
#pragma once

#include "dsp/VmHighResTimer.h"
#include "dsp/platform/VmLock.h"

constexpr int SPECT_DATA_MAX_ROWS = 2;

// The geometry of a spectrum: FFT size M and number of rows (channels); each
// row holds M/2 + 1 bins. Also the record the dispatcher hands out.
struct SpectDataSize
{
    int fftSize;
    int rows;
};

struct SpectData
{
    int fftSize;                          // M (first two fields: the size record)
    int rows;                             // 1 .. SPECT_DATA_MAX_ROWS
    int bins;                             // M/2 + 1 values per row
    bool ready;                           // a complete spectrum waits to be read
    const char* name;                     // "SpectData"
    VmLock lock;                          // guards ready and the rows
    VmHighResTimer lockWaits;             // seconds from lock request to grant
    float* rowData[SPECT_DATA_MAX_ROWS];  // rows arrays of bins floats
};

// Creation time: zeroed rows, not ready. Null, with a log line, when the FFT
// size is below 1, the row count is outside 1 .. 2 or memory is short.
SpectData* SpectDataCreate (SpectDataSize size);

// Releases the rows, the lock and the record (nothing for null); at the
// "Detailed" log level prints the lock-wait statistics first.
void SpectDataDelete (SpectData* data);

// Writer: row becomes values (copy) or the element-wise maximum of itself and
// values; writing the last row sets ready. False, with nothing written, for a
// row out of range.
bool SpectDataPutRow (SpectData* data, const float* values, int row, bool copy);

// Writer: hands over every row of one spectrum (values[r], bins floats each)
// under one lock acquisition, so a reader sees all of it or none of it. With
// peakHold and a spectrum still unread the rows take the element-wise maximum,
// otherwise they are replaced. Sets ready.
void SpectDataPutSpectrum (SpectData* data, const float* const* values, bool peakHold);

// Zeroes every row and clears ready.
void SpectDataClear (SpectData* data);

// Reader: when ready, copies every row to out[r] (bins floats each), clears
// ready and returns true; the rows stay. Otherwise, or when out or one of its
// rows is null, returns false and copies nothing.
bool SpectDataRead (SpectData* data, float* const* out);

// Whether a complete spectrum waits to be read.
bool SpectDataIsReady (SpectData* data);

// FFT size and row count; they never change, so no lock is taken.
SpectDataSize SpectDataGetSize (const SpectData* data);

// Every call above accepts a null record: nothing happens, reads and puts
// return false and the size is {0, 0}.
