// Per-channel peak hold for the level meters. The audio thread raises the
// peaks with PeakMeterUpdate; the editor's thread takes them (through the
// container's dispatcher) without a lock.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int PEAK_METER_MAX_CHANNELS = 8;

struct PeakMeter
{
    // Written by the audio thread and reset by the reader; relaxed atomics,
    // since a take may lose a peak raised between its read and its reset
    // (the next block raises it again).
    std::atomic<float> peak[PEAK_METER_MAX_CHANNELS];
    std::atomic<int64_t> samplesCounted;   // since last PeakMeterTakeUpdated
    int channels;                          // 0 .. 8
};

// A meter with all peaks 0; channels above 8 are cut to 8. Null when memory
// is short. Release with PeakMeterDestroy.
PeakMeter* PeakMeterCreate (int channels);
// The same in caller storage.
void PeakMeterInit (PeakMeter* meter, int channels);
void PeakMeterDestroy (PeakMeter* meter);

// Audio thread: raises each channel's peak to the largest finite magnitude of
// its block and writes 0 over every sample whose magnitude is below 1e-10.
void PeakMeterUpdate (PeakMeter* meter, float* const* buffers, int n);

// Reader: the peak of one channel (linear, 0 for a channel out of range),
// which is then reset to 0.
float PeakMeterTake (PeakMeter* meter, int channel);
// Reader: the largest peak of all channels (at least 0); all are reset.
float PeakMeterTakeMax (PeakMeter* meter);
// Sets every peak to 0.
void PeakMeterClear (PeakMeter* meter);
// Reader: whether any samples were counted since the last call; resets the
// count.
bool PeakMeterTakeUpdated (PeakMeter* meter);
