/*
 * Passes spectra from a writing to a reading thread through one set of rows and a ready flag, both
 * guarded by the same lock. Writers replace or merge the rows and raise the flag; a successful
 * read copies them out and lowers it. The flag therefore also tells a peak-holding writer whether
 * the stored spectrum has been seen. Sizes are fixed at creation and are read without the lock.
 */
#include "dsp/SpectData.h"

#include "dsp/AllocHooks.h"
#include "dsp/ChannelBuffers.h"
#include "dsp/VmLog.h"

#include <cstring>
#include <new>

namespace
{
const char* const tag = "SpectData";

// Holds the record's lock for a scope and records how long the request
// waited. The counter is read into a local before the request and the wait is
// added to the statistics only once the lock is held, so two threads waiting
// at once never write the statistics unguarded.
class TimedHold
{
public:
    explicit TimedHold (SpectData* d) : data (d)
    {
        const int64_t requested = VmHighResTimer::ReadCounter();
        data->lock.Enter();
        data->lockWaits.GetStats().Add (VmHighResTimer::TicksToSeconds (VmHighResTimer::ReadCounter() - requested));
    }
    // Runs on every way out of the scope, including the early returns in SpectDataRead.
    ~TimedHold() { data->lock.Leave(); }
    TimedHold (const TimedHold&) = delete;
    TimedHold& operator= (const TimedHold&) = delete;

private:
    SpectData* data;
};

// A NaN in values fails the comparison and leaves the row's value as it was.
void maximumInto (float* row, const float* values, int n)
{
    for (int i = 0; i < n; ++i)
        if (values[i] > row[i])
            row[i] = values[i];
}

size_t rowBytes (const SpectData* data)
{
    return (size_t) data->bins * sizeof (float);
}
}

SpectData* SpectDataCreate (SpectDataSize size)
{
    if (size.fftSize < 1 || size.rows < 1 || size.rows > SPECT_DATA_MAX_ROWS)
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (tag, "SpectDataCreate: refused FFT size %d with %d rows", size.fftSize, size.rows);
        return nullptr;
    }

    void* memory = DspCalloc (sizeof (SpectData));
    if (memory == nullptr)
        return nullptr;
    // Constructs the lock and the timer in the raw memory. Plain fields have no defined value
    // after this form of new, so they are assigned one by one below.
    SpectData* data = new (memory) SpectData;
    data->fftSize = size.fftSize;
    data->rows = size.rows;
    data->bins = size.fftSize / 2 + 1;
    data->ready = false;
    data->name = "SpectData";
    // Nulled before the allocation, because SpectDataDelete passes all the entries on, including
    // those past the row count or left unfilled by a failure.
    for (int r = 0; r < SPECT_DATA_MAX_ROWS; ++r)
        data->rowData[r] = nullptr;
    if (!ChannelBuffersAlloc (data->rowData, data->rows, (size_t) data->bins))
    {
        SpectDataDelete (data);
        return nullptr;
    }
    return data;
}

void SpectDataDelete (SpectData* data)
{
    if (data == nullptr)
        return;
    if (VmLogLevel >= VM_LOG_DETAILED)
        data->lockWaits.Print (data->name);
    ChannelBuffersFree (data->rowData, SPECT_DATA_MAX_ROWS);
    // The memory came from DspCalloc, so the destructor is called by hand before the block is
    // freed. No lock is taken: no other thread may still be using the record.
    data->~SpectData();
    DspFree (data);
}

bool SpectDataPutRow (SpectData* data, const float* values, int row, bool copy)
{
    if (data == nullptr || values == nullptr || row < 0 || row >= data->rows)
        return false;
    TimedHold hold (data);
    if (copy)
        memcpy (data->rowData[row], values, rowBytes (data));
    else
        maximumInto (data->rowData[row], values, data->bins);
    // Rows are put one call at a time, so the writer has to finish with the last one; putting row
    // 0 of two leaves ready unchanged.
    if (row == data->rows - 1)
        data->ready = true;
    return true;
}

void SpectDataPutSpectrum (SpectData* data, const float* const* values, bool peakHold)
{
    if (data == nullptr || values == nullptr)
        return;
    TimedHold hold (data);
    // Decided once for all rows. With an unread 0.2 in a bin, a new 0.5 replaces it and a new 0.1
    // does not; after a read, either would be stored.
    const bool merge = peakHold && data->ready;
    for (int r = 0; r < data->rows; ++r)
    {
        if (merge)
            maximumInto (data->rowData[r], values[r], data->bins);
        else
            memcpy (data->rowData[r], values[r], rowBytes (data));
    }
    data->ready = true;
}

void SpectDataClear (SpectData* data)
{
    if (data == nullptr)
        return;
    TimedHold hold (data);
    for (int r = 0; r < data->rows; ++r)
        memset (data->rowData[r], 0, rowBytes (data));
    data->ready = false;
}

bool SpectDataRead (SpectData* data, float* const* out)
{
    if (data == nullptr || out == nullptr)
        return false;
    TimedHold hold (data);
    if (! data->ready)
        return false;
    // All targets are checked before the first copy, so a refused read leaves every output
    // untouched and the spectrum still waiting.
    for (int r = 0; r < data->rows; ++r)
        if (out[r] == nullptr)
            return false;
    for (int r = 0; r < data->rows; ++r)
        memcpy (out[r], data->rowData[r], rowBytes (data));
    // Also ends the peak hold: the next spectrum replaces the rows.
    data->ready = false;
    return true;
}

bool SpectDataIsReady (SpectData* data)
{
    if (data == nullptr)
        return false;
    TimedHold hold (data);
    // The answer can be out of date once the lock is released, so a reader still has to check what
    // SpectDataRead returns.
    return data->ready;
}

SpectDataSize SpectDataGetSize (const SpectData* data)
{
    return data != nullptr ? SpectDataSize { data->fftSize, data->rows } : SpectDataSize { 0, 0 };
}
