#include "restoration/ClickDetector.h"

#include "dsp/AllocHooks.h"
#include "dsp/MeterEvent.h"
#include "dsp/VmLog.h"
#include "restoration/RestFx.h"

#include <cmath>
#include <cstring>

namespace
{
const char* const logTag = "ClickDetector";

// Above this the lengths in samples would overflow.
constexpr double kMaxSampleRate = 1.0e7;

// A click is accepted at an age of g + 2 while the output is f + g old, so
// its bridge starts f - 2 samples before it: with the 2 samples the variance
// needs, the bridge would start on the click and pass it. Below 6000 Hz the
// window is therefore 3 samples.
constexpr int32_t kMinWindowLength = 3;

// A tracker below this is taken as silence.
constexpr float kTrackerFloor = 1e-16f;

// The smallest power of two above span, so that the ring holds every age
// from 0 to span. A ring of exactly span samples would read the newest
// sample as the oldest.
int32_t ringSizeAbove (int32_t span)
{
    int32_t size = 1;
    while (size <= span)
        size <<= 1;
    return size;
}

void acceptClick (ClickDetector* d)
{
    d->state = CLICK_DETECTOR_IDLE;
    if (d->queue != nullptr)
        MeterQueuePush (d->queue, d->channel, REST_EVENT_CLICK, 10.0f * log10f (d->peak));

    // A bridge that is still running goes on from where it is, so the output
    // never jumps.
    const float start = d->bridgeRemaining > 0 ? d->bridgeValue : d->ring[(d->position + d->outputOffset) & d->mask];
    const float end = d->ring[(d->position + d->bridgeEndOffset) & d->mask];
    d->bridgeValue = start;
    d->bridgeRemaining = d->bridgeLength;
    d->bridgeStep = (end - start) / (float) d->bridgeLength;
}

// One step of the onset / measure / confirm machine for the variance v of
// the current window; old is the tracker of one window length earlier.
void stepStateMachine (ClickDetector* d, float v, float old)
{
    switch (d->state)
    {
        case CLICK_DETECTOR_IDLE:
            if (v > old * d->onsetRatio)
            {
                d->state = CLICK_DETECTOR_MEASURING;
                d->stateCounter = 0;
                d->peak = v;
            }
            break;

        // The counter counts with its test, so the confirming state starts
        // from 0 and tests the variance on confirmLength samples.
        case CLICK_DETECTOR_MEASURING:
            if (d->stateCounter++ >= d->measuringLength)
            {
                d->state = CLICK_DETECTOR_CONFIRMING;
                d->stateCounter = 0;
            }
            else if (v > d->peak)
            {
                d->peak = v;
            }
            break;

        default:
            // A click is short: after its peak the variance has to fall well
            // below it, or the candidate was the start of louder material.
            if (d->stateCounter++ >= d->confirmLength)
                acceptClick (d);
            else if (v > d->peak * d->abortRatio)
                d->state = CLICK_DETECTOR_IDLE;
            break;
    }
}
}


ClickDetector* ClickDetectorCreate (float sampleRate)
{
    const double rate = sampleRate;
    if (!(rate > 0.0) || rate > kMaxSampleRate)
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (logTag, "ClickDetectorCreate: unusable sample rate %g", rate);
        return nullptr;
    }

    ClickDetector* d = (ClickDetector*) DspCalloc (sizeof (ClickDetector));
    if (d == nullptr)
        return nullptr;

    int32_t window = (int32_t) (rate * 0.5 / 1000.0);
    if (window < kMinWindowLength)
        window = kMinWindowLength;
    const int32_t lookAhead = (int32_t) (rate * 10.0 / 1000.0);
    const int32_t oneMs = (int32_t) (rate / 1000.0);

    d->sampleRate = sampleRate;
    d->ringSize = ringSizeAbove (window + lookAhead);
    d->mask = d->ringSize - 1;
    d->position = 0;
    d->windowInOffset = lookAhead - 2 * oneMs;
    d->windowOutOffset = window + lookAhead - 2 * oneMs;
    d->outputOffset = window + lookAhead;
    d->windowLength = window;
    d->varianceScale = (float) (1.0 / ((double) window * (double) (window - 1)));
    d->measuringLength = oneMs;
    d->confirmLength = oneMs;
    d->lookAhead = lookAhead;
    d->preRoll = window;
    d->latency = window + lookAhead;
    d->decay = powf (10.0f, -600.0f / sampleRate / 10.0f);
    d->state = CLICK_DETECTOR_IDLE;

    d->ring = (float*) DspCalloc ((size_t) d->ringSize * sizeof (float));
    d->trackerHistory = (float*) DspCalloc ((size_t) window * sizeof (float));
    if (d->ring == nullptr || d->trackerHistory == nullptr)
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (logTag, "ClickDetectorCreate: out of memory for a ring of %d samples", (int) d->ringSize);
        ClickDetectorDelete (d);
        return nullptr;
    }

    ClickDetectorSetThreshold (d, 12.0f);
    ClickDetectorSetTime (d, 2.0f);
    return d;
}

void ClickDetectorDelete (ClickDetector* detector)
{
    if (detector == nullptr)
        return;
    DspFree (detector->ring);
    DspFree (detector->trackerHistory);
    DspFree (detector);
}

void ClickDetectorSetQueue (ClickDetector* detector, MeterQueueSet* queue, int channel)
{
    detector->queue = queue;
    detector->channel = channel;
}

void ClickDetectorSetThreshold (ClickDetector* detector, float thresholdDb)
{
    if (std::isnan (thresholdDb))
        return;
    detector->threshold = thresholdDb;
    detector->onsetRatio = powf (10.0f, thresholdDb / 10.0f);
    detector->abortRatio = powf (10.0f, (float) (-thresholdDb * 0.75) / 10.0f);
}

void ClickDetectorSetTime (ClickDetector* detector, float ms)
{
    if (std::isnan (ms))
        return;
    // A bridge may end at the newest sample but not beyond it: past the
    // look-ahead its end would be read from the oldest part of the ring.
    float samples = ms * detector->sampleRate / 1000.0f;
    if (!(samples > 0.0f))
        samples = 0.0f;
    if (samples > (float) detector->lookAhead)
        samples = (float) detector->lookAhead;

    detector->clickTime = ms;
    detector->clickLength = (int32_t) samples;
    detector->bridgeEndOffset = detector->outputOffset - detector->clickLength - detector->preRoll;
    detector->bridgeLength = detector->preRoll + detector->clickLength;
}

void ClickDetectorProcess (ClickDetector* d, const float* input, float* output, float* monitor, int64_t n)
{
    float* const ring = d->ring;
    const int32_t mask = d->mask;
    const double window = (double) d->windowLength;
    const double scale = (double) d->varianceScale;
    int32_t p = d->position;

    for (int64_t i = 0; i < n; ++i)
    {
        ring[p] = input[i];

        const double in = ring[(p + d->windowInOffset) & mask];
        const double out = ring[(p + d->windowOutOffset) & mask];
        d->windowSum += in - out;
        d->windowSumSquares += in * in - out * out;
        const float v = (float) ((window * d->windowSumSquares - d->windowSum * d->windowSum) * scale);

        if (v > d->tracker)
        {
            d->tracker = v;
        }
        else
        {
            d->tracker *= d->decay;
            if (d->tracker < kTrackerFloor)
                d->tracker = 0.0f;
        }

        const float old = d->trackerHistory[d->historyIndex];
        d->trackerHistory[d->historyIndex] = d->tracker;
        if (++d->historyIndex >= d->windowLength)
            d->historyIndex = 0;

        d->position = p;
        stepStateMachine (d, v, old);

        const float delayed = ring[(p + d->outputOffset) & mask];
        float y = delayed;
        if (d->bridgeRemaining > 0)
        {
            y = d->bridgeValue;
            d->bridgeValue += d->bridgeStep;
            --d->bridgeRemaining;
        }
        output[i] = y;
        if (monitor != nullptr)
            monitor[i] = y - delayed;

        p = (p - 1) & mask;
    }

    d->position = p;
    if (n > 0)
        d->samplesProcessed += n;
}

void ClickDetectorReset (ClickDetector* detector)
{
    std::memset (detector->ring, 0, (size_t) detector->ringSize * sizeof (float));
    std::memset (detector->trackerHistory, 0, (size_t) detector->windowLength * sizeof (float));
    detector->historyIndex = 0;
    detector->position = 0;
    detector->windowSum = 0.0;
    detector->windowSumSquares = 0.0;
    detector->tracker = 0.0f;
    detector->state = CLICK_DETECTOR_IDLE;
    detector->stateCounter = 0;
    detector->peak = 0.0f;
    detector->bridgeRemaining = 0;
    detector->bridgeValue = 0.0f;
    detector->bridgeStep = 0.0f;
}
