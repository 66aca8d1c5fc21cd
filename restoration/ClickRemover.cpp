/*
 * Applies each operation to a set of independent click detectors, one per channel. Initialisation
 * either fills every slot below the channel count or leaves the set with no detectors and a count
 * of 0. The loops here rely on that and use the detectors without testing them for null.
 */
#include "restoration/ClickRemover.h"

#include "dsp/AllocHooks.h"
#include "dsp/VmLog.h"

namespace
{
const char* const logTag = "ClickRemover";

void deleteDetectors (ClickRemover* set)
{
    for (int c = 0; c < kClickRemoverMaxChannels; ++c)
    {
        ClickDetectorDelete (set->detectors[c]);
        // Clearing the slot keeps a later delete of the same set from freeing the detector twice.
        set->detectors[c] = nullptr;
    }
}
}


bool ClickRemoverInit (ClickRemover* set, float sampleRate, int channels)
{
    if (channels > kClickRemoverMaxChannels)
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (logTag, "ClickRemoverInit: %d channels cut to %d", channels, kClickRemoverMaxChannels);
        channels = kClickRemoverMaxChannels;
    }
    set->sampleRate = sampleRate;
    // With no channels the loop below creates nothing, so the call succeeds without the sample
    // rate being checked.
    set->channels = channels > 0 ? channels : 0;
    set->queue = nullptr;
    // Old pointers are overwritten, not freed, so the set must own no detectors on entry.
    for (int c = 0; c < kClickRemoverMaxChannels; ++c)
        set->detectors[c] = nullptr;

    for (int c = 0; c < set->channels; ++c)
    {
        set->detectors[c] = ClickDetectorCreate (sampleRate);
        if (set->detectors[c] == nullptr)
        {
            if (VmLogLevel >= VM_LOG_ERROR)
                VmLogError (logTag, "ClickRemoverInit: no detector for channel %d at %g Hz", c, (double) sampleRate);
            // If channel 1 fails, the detector already made for channel 0 is released here too.
            deleteDetectors (set);
            set->channels = 0;
            return false;
        }
    }
    return true;
}

ClickRemover* ClickRemoverCreate (float sampleRate, int channels)
{
    ClickRemover* set = (ClickRemover*) DspCalloc (sizeof (ClickRemover));
    if (set == nullptr)
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (logTag, "ClickRemoverCreate: out of memory");
        return nullptr;
    }
    if (! ClickRemoverInit (set, sampleRate, channels))
    {
        // The failed initialisation has already released its detectors, so only the set itself
        // remains.
        DspFree (set);
        return nullptr;
    }
    return set;
}

void ClickRemoverSetQueue (ClickRemover* set, MeterQueueSet* queue)
{
    set->queue = queue;
    // Each detector keeps its own copy of the pointer, so a queue must be changed through this
    // function and not by writing the field.
    for (int c = 0; c < set->channels; ++c)
        ClickDetectorSetQueue (set->detectors[c], queue, c);
}

void ClickRemoverSetThreshold (ClickRemover* set, float thresholdDb)
{
    for (int c = 0; c < set->channels; ++c)
        ClickDetectorSetThreshold (set->detectors[c], thresholdDb);
}

void ClickRemoverSetTime (ClickRemover* set, float ms)
{
    for (int c = 0; c < set->channels; ++c)
        ClickDetectorSetTime (set->detectors[c], ms);
}

void ClickRemoverProcess (ClickRemover* set, const float* const* inputs, float* const* outputs,
                          float* const* monitors, int64_t n)
{
    // Channel 0 is finished for all n samples before channel 1 starts, so an output may share its
    // own channel's input buffer but not that of a later channel.
    for (int c = 0; c < set->channels; ++c)
        ClickDetectorProcess (set->detectors[c], inputs[c], outputs[c], monitors != nullptr ? monitors[c] : nullptr, n);
}

void ClickRemoverReset (ClickRemover* set)
{
    for (int c = 0; c < set->channels; ++c)
        ClickDetectorReset (set->detectors[c]);
}

int ClickRemoverLatency (const ClickRemover* set)
{
    // All detectors are built at the same rate, so the first speaks for all: at 48000 Hz it is 24
    // + 480 = 504 samples.
    return set->channels > 0 ? set->detectors[0]->latency : 0;
}

void ClickRemoverDelete (ClickRemover* set)
{
    if (set == nullptr)
        return;
    deleteDetectors (set);
    DspFree (set);
}
