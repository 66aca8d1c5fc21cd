#include "restoration/GateDetector.h"

#include "dsp/AllocHooks.h"

#include <cmath>
#include <new>

namespace
{
// Bin length = W, read window = 4W, longest half-wave = 33W.
constexpr int readWindowBins = 4;
constexpr int longestHalfWaveBins = 33;

// Adds the closed half-wave to the current bin; a bin that then holds more
// than W samples is done and the next one starts empty.
void closeHalfWave (HalfWaveTracker* t, float value, int length, bool energy)
{
    HalfWaveBin& bin = t->bins[t->binIndex];
    if (energy)
        bin.value += value;
    else if (value > bin.value)
        bin.value = value;
    bin.length += length;
    if (bin.length > t->binLength)
    {
        t->binIndex = t->binIndex + 1 < t->binCount ? t->binIndex + 1 : 0;
        t->bins[t->binIndex] = { 0.0f, 0 };
    }
}

// Both modes walk the samples alike: a sample of the other sign (or one past
// the longest half-wave) closes the open half-wave and opens the next. The
// polarity is the sign of the previous sample; zeros extend a half-wave.
template <bool energy>
void walkHalfWaves (HalfWaveTracker* t, const float* x, int64_t count)
{
    if (count <= 0)
        return;
    float previous = t->lastSample;
    float value = t->runningValue;
    int length = t->runningLength;
    const int longest = t->longestHalfWave;

    for (int64_t i = 0; i < count; ++i)
    {
        const float s = x[i];
        const bool negative = previous < 0.0f;
        const bool continues = (negative ? s <= 0.0f : s >= 0.0f) && length <= longest;
        if (continues)
        {
            if (energy)
                value += s * s;
            else if ((negative ? -s : s) > value)
                value = negative ? -s : s;
            ++length;
        }
        else
        {
            closeHalfWave (t, value, length, energy);
            // The new half-wave has the other polarity, also when the old one
            // was cut for its length.
            value = energy ? s * s : (negative ? s : -s);
            length = 1;
        }
        previous = s;
    }

    t->runningValue = value;
    t->runningLength = length;
    t->lastSample = x[count - 1];
}

void clearTracker (HalfWaveTracker* t)
{
    for (HalfWaveBin& bin : t->bins)
        bin = { 0.0f, 0 };
    t->runningValue = 0.0f;
    // A length kept from before the clear would count silence into the first
    // half-wave's energy average.
    t->runningLength = 0;
    t->lastSample = 0.0f;
}

void clearLevels (GateDetector* d)
{
    d->lowestLevel.store (kGateDetectorLowestReset, std::memory_order_relaxed);
    d->highestLevel.store (kGateDetectorFloorDb, std::memory_order_relaxed);
    d->levelTaken = 0;
}
} // namespace

HalfWaveTracker* HalfWaveTrackerCreate (int w)
{
    HalfWaveTracker* t = static_cast<HalfWaveTracker*> (DspCalloc (sizeof (HalfWaveTracker)));
    if (t == nullptr)
        return nullptr;
    if (w < 1)
        w = 1;
    t->binCount = kHalfWaveBinCount;
    t->readWindow = readWindowBins * w;
    t->binLength = w;
    t->longestHalfWave = longestHalfWaveBins * w;
    return t;
}

void HalfWaveTrackerDelete (HalfWaveTracker* tracker)
{
    DspFree (tracker);
}

void HalfWaveTrackerReset (HalfWaveTracker* tracker)
{
    clearTracker (tracker);
}

void HalfWavePeak (HalfWaveTracker* tracker, const float* samples, int64_t count)
{
    walkHalfWaves<false> (tracker, samples, count);
}

void HalfWaveEnergy (HalfWaveTracker* tracker, const float* samples, int64_t count)
{
    walkHalfWaves<true> (tracker, samples, count);
}

void HalfWaveTrackerProcess (HalfWaveTracker* tracker, const float* samples, int64_t count)
{
    if (tracker->energyMode != 0)
        HalfWaveEnergy (tracker, samples, count);
    else
        HalfWavePeak (tracker, samples, count);
}

GateDetector* GateDetectorCreate (int channels, int w)
{
    void* memory = DspCalloc (sizeof (GateDetector));
    if (memory == nullptr)
        return nullptr;
    GateDetector* d = new (memory) GateDetector {};
    d->channels = channels < 1 ? 1 : (channels > kGateDetectorMaxChannels ? kGateDetectorMaxChannels : channels);
    for (int c = 0; c < d->channels; ++c)
    {
        d->trackers[c] = HalfWaveTrackerCreate (w);
        if (d->trackers[c] == nullptr)
        {
            GateDetectorDelete (d);
            return nullptr;
        }
    }
    clearLevels (d);
    return d;
}

void GateDetectorDelete (GateDetector* detector)
{
    if (detector == nullptr)
        return;
    for (HalfWaveTracker* t : detector->trackers)
        HalfWaveTrackerDelete (t);
    detector->~GateDetector();
    DspFree (detector);
}

void GateDetectorProcess (GateDetector* detector, const float* const* channels, int64_t count)
{
    detector->levelTaken = 0;
    for (int c = 0; c < detector->channels; ++c)
        HalfWaveTrackerProcess (detector->trackers[c], channels[c], count);
    if (count > 0)
        detector->sampleCount.fetch_add (count, std::memory_order_relaxed);
}

float GateDetectorLevel (GateDetector* detector)
{
    if (detector->levelTaken != 0)
        return detector->cachedLevel;

    float level = kGateDetectorFloorDb;
    const bool energy = detector->energyMode != 0;
    double valueSum = 0.0;    // energy: all channels together
    double lengthSum = 0.0;
    float largest = 0.0f;     // peak: the largest of all channels
    for (int c = 0; c < detector->channels; ++c)
    {
        // From the current bin backwards, until the bins cover more than the
        // read window; the open half-wave always counts.
        const HalfWaveTracker* t = detector->trackers[c];
        int64_t length = 0;
        for (int k = 0, b = t->binIndex; k < t->binCount; ++k, b = b > 0 ? b - 1 : t->binCount - 1)
        {
            length += t->bins[b].length;
            valueSum += t->bins[b].value;
            if (t->bins[b].value > largest)
                largest = t->bins[b].value;
            if (length > t->readWindow)
                break;
        }
        lengthSum += (double) (length + t->runningLength);
        valueSum += t->runningValue;
        if (t->runningValue > largest)
            largest = t->runningValue;
    }
    if (energy && lengthSum > 0.0 && valueSum / lengthSum > 0.0)
        level = (float) (10.0 * std::log10 (valueSum / lengthSum));
    else if (! energy && largest > 0.0f)
        level = (float) (20.0 * std::log10 ((double) largest));

    // Written so that a NaN also lands on the floor.
    if (! (level > kGateDetectorFloorDb))
        level = kGateDetectorFloorDb;
    detector->levelTaken = 1;
    detector->cachedLevel = level;
    if (level > detector->highestLevel.load (std::memory_order_relaxed))
        detector->highestLevel.store (level, std::memory_order_relaxed);
    if (level > kGateDetectorFloorDb && level < detector->lowestLevel.load (std::memory_order_relaxed))
        detector->lowestLevel.store (level, std::memory_order_relaxed);
    return level;
}

void GateDetectorReset (GateDetector* detector)
{
    for (int c = 0; c < detector->channels; ++c)
        clearTracker (detector->trackers[c]);
    clearLevels (detector);
}

void GateDetectorSetMode (GateDetector* detector, bool energy)
{
    detector->energyMode = energy ? 1 : 0;
    for (int c = 0; c < detector->channels; ++c)
        detector->trackers[c]->energyMode = detector->energyMode;
    GateDetectorReset (detector);
}

float GateDetectorTakeMax (GateDetector* detector)
{
    return detector->highestLevel.exchange (kGateDetectorFloorDb, std::memory_order_relaxed);
}

float GateDetectorTakeMin (GateDetector* detector)
{
    return detector->lowestLevel.exchange (kGateDetectorLowestReset, std::memory_order_relaxed);
}

bool GateDetectorTakeValid (GateDetector* detector)
{
    return detector->sampleCount.exchange (0, std::memory_order_relaxed) != 0;
}
