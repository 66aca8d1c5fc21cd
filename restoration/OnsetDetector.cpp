/*
 * Turns a signal into onset events by comparing its peak envelope with a low-passed copy of that
 * envelope. Creation builds the follower and two scratch buffers, and SetParams derives the
 * coefficients and linear ratios that Process reads for each sample. Process works in chunks, and
 * the follower, filter memory, state and clock carry over from one call to the next.
 */
#include "restoration/OnsetDetector.h"

#include "dsp/AllocHooks.h"
#include "dsp/VectorOps.h"

#include <algorithm>
#include <cmath>

const OnsetParams OnsetDefaults = { 0.1f, 0.1f, 9.0f, -1.0f, -40.0f };

OnsetDetector* OnsetDetectorCreate (float sampleRate)
{
    // The callback, clock, state and filter memory are not assigned below, so they rely on this
    // block starting out zeroed.
    OnsetDetector* detector = static_cast<OnsetDetector*> (DspCalloc (sizeof (OnsetDetector)));
    if (detector == nullptr)
        return nullptr;
    detector->channels = 1;
    detector->sampleRate = sampleRate;
    detector->follower = static_cast<PeakFollower*> (DspCalloc (sizeof (PeakFollower)));
    detector->envelope = VecAlloc (kOnsetChunk);
    detector->smoothed = VecAlloc (kOnsetChunk);
    if (detector->follower == nullptr || detector->envelope == nullptr || detector->smoothed == nullptr)
    {
        OnsetDetectorDelete (detector);
        return nullptr;
    }
    PeakFollowerInit (detector->follower, 0.0);
    // This writes into the follower and reads sampleRate, so both must be in place first.
    OnsetDetectorSetParams (detector, OnsetDefaults);
    return detector;
}

void OnsetDetectorSetParams (OnsetDetector* detector, const OnsetParams& params)
{
    detector->params = params;
    const float rate = detector->sampleRate;

    // A time of 0 would put the one-pole and the low-pass at an infinite
    // frequency, where their designs have no meaning.
    const float decayCoef = params.decayTime > 0.0f ? (float) OnePoleCoef (rate, 1.0 / (double) params.decayTime) : 0.0f;
    detector->follower->coef = (double) decayCoef;
    detector->smoothing = params.smoothingTime > 0.0f
                              ? LowpassBiquadDesign (rate, 1.0f / params.smoothingTime, 1.0f)
                              : kBiquadIdentity;

    // Decibels become amplitude ratios here so that the sample loop only multiplies: the default 9
    // dB gives about 2.82, -1 dB about 0.89 and -40 dB 0.01.
    detector->onsetRatio = (float) std::pow (10.0, (double) params.onsetDb / 20.0);
    detector->releaseRatio = (float) std::pow (10.0, (double) params.releaseDb / 20.0);
    detector->floor = (float) std::pow (10.0, (double) params.floorDb / 20.0);
}

void OnsetDetectorSetCallback (OnsetDetector* detector, OnsetCallback callback, void* user)
{
    detector->callback = callback;
    detector->user = user;
}

void OnsetDetectorProcess (OnsetDetector* detector, const float* const* inputs, int64_t n)
{
    const int channels = std::max (1, (int) detector->channels);
    int64_t done = 0;
    while (done < n)
    {
        // The scratch buffers hold kOnsetChunk samples, so 1200 samples run as 512, 512 and 176.
        const int chunk = (int) std::min<int64_t> (n - done, kOnsetChunk);
        float* envelope = detector->envelope;

        const float* source = inputs[0] + done;
        if (channels >= 2)
        {
            // The sum is built in the envelope buffer, which leaves the inputs untouched; the
            // follower then reads and writes that same buffer.
            std::copy (source, source + chunk, envelope);
            for (int c = 1; c < channels; ++c)
                VecAdd (envelope, inputs[c] + done, chunk);
            source = envelope;
        }
        PeakFollowerProcess (detector->follower, source, envelope, chunk);
        BiquadRun (envelope, detector->smoothed, chunk, detector->smoothing, detector->smoothingState);

        const float floor = detector->floor;
        // The two ratios give hysteresis. With the defaults and a smoothed level of 0.1, an onset
        // starts above about 0.28 and ends below about 0.089; in between the state holds. The
        // floor limits starts but does not end an onset.
        for (int i = 0; i < chunk; ++i)
        {
            const float e = envelope[i];
            const float m = detector->smoothed[i];
            const int32_t old = detector->state;
            int32_t next = old;
            if (e > floor && e > m * detector->onsetRatio)
                next = 1;
            else if (e < m * detector->releaseRatio)
                next = 0;

            // Testing the old state gives one call per onset, and the clock still holds the index
            // of the current sample.
            if (next == 1 && old == 0 && detector->callback != nullptr)
                detector->callback (detector->user, detector->clock);
            detector->state = next;
            ++detector->clock;
        }

        // A NaN or infinite input would stay in the follower and the smoothing
        // low-pass for good; they start again from silence instead.
        if (!std::isfinite (detector->follower->state) || !std::isfinite (detector->smoothingState[0])
            || !std::isfinite (detector->smoothingState[1]))
        {
            detector->follower->state = 0.0;
            detector->smoothingState[0] = 0.0;
            detector->smoothingState[1] = 0.0;
        }
        done += chunk;
    }
}

void OnsetDetectorDelete (OnsetDetector* detector)
{
    if (detector == nullptr)
        return;
    DspFree (detector->follower);
    VecFree (detector->envelope);
    VecFree (detector->smoothed);
    DspFree (detector);
}
