/*
 * Keeps the largest magnitude per channel until a reader takes it, and cleans tiny values out of
 * the audio on the way. The audio side merges each block into the held peaks and adds its length
 * to a sample counter. The reader swaps peaks and counter for zero, so a take covers what came in
 * since the one before. The atomics are relaxed because no other data depends on their order.
 */
#include "dsp/PeakMeter.h"

#include "dsp/AllocHooks.h"

#include <cfloat>
#include <cmath>
#include <new>

namespace
{
constexpr float tinyMagnitude = 1e-10f;
}

PeakMeter* PeakMeterCreate (int channels)
{
    void* memory = DspCalloc (sizeof (PeakMeter));
    if (memory == nullptr)
        return nullptr;
    PeakMeter* meter = new (memory) PeakMeter;
    PeakMeterInit (meter, channels);
    return meter;
}

void PeakMeterInit (PeakMeter* meter, int channels)
{
    meter->channels = channels < 0 ? 0 : (channels > PEAK_METER_MAX_CHANNELS ? PEAK_METER_MAX_CHANNELS : channels);
    // Clears the slots beyond the channel count as well; PeakMeterTakeMax reads them all and
    // relies on unused ones being 0.
    PeakMeterClear (meter);
    meter->samplesCounted.store (0, std::memory_order_relaxed);
}

void PeakMeterDestroy (PeakMeter* meter)
{
    if (meter == nullptr)
        return;
    meter->~PeakMeter();
    DspFree (meter);
}

void PeakMeterUpdate (PeakMeter* meter, float* const* buffers, int n)
{
    if (n <= 0)
        return;
    for (int c = 0; c < meter->channels; ++c)
    {
        float* x = buffers[c];
        // Starting from the held peak makes it span blocks: 0.6 held and samples 0.5, -0.8, 0.3
        // leave 0.8. The local copy keeps atomic access out of the sample loop.
        float peak = meter->peak[c].load (std::memory_order_relaxed);
        for (int i = 0; i < n; ++i)
        {
            const float magnitude = std::fabs (x[i]);
            // A non-finite sample (NaN fails the test anyway) would hold an
            // infinite peak on every display that reads this meter.
            if (magnitude > peak && magnitude <= FLT_MAX)
                peak = magnitude;
            // Tiny values are flushed so that later recursive stages never
            // meet denormals.
            if (magnitude < tinyMagnitude)
                x[i] = 0.0f;
        }
        meter->peak[c].store (peak, std::memory_order_relaxed);
    }
    meter->samplesCounted.fetch_add (n, std::memory_order_relaxed);
}

float PeakMeterTake (PeakMeter* meter, int channel)
{
    if (channel < 0 || channel >= PEAK_METER_MAX_CHANNELS)
        return 0.0f;
    // Read and reset are one atomic step, so a peak stored by the audio thread cannot slip in
    // between and be erased unseen.
    return meter->peak[channel].exchange (0.0f, std::memory_order_relaxed);
}

float PeakMeterTakeMax (PeakMeter* meter)
{
    float largest = 0.0f;
    for (int c = 0; c < PEAK_METER_MAX_CHANNELS; ++c)
    {
        const float peak = meter->peak[c].exchange (0.0f, std::memory_order_relaxed);
        if (peak > largest)
            largest = peak;
    }
    return largest;
}

void PeakMeterClear (PeakMeter* meter)
{
    for (int c = 0; c < PEAK_METER_MAX_CHANNELS; ++c)
        meter->peak[c].store (0.0f, std::memory_order_relaxed);
}

bool PeakMeterTakeUpdated (PeakMeter* meter)
{
    // Counts samples, not level, so a silent block still reports an update; a reader can tell
    // silence from no processing.
    return meter->samplesCounted.exchange (0, std::memory_order_relaxed) > 0;
}
