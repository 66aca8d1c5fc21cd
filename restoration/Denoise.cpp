#include "restoration/Denoise.h"

#include "dsp/AllocHooks.h"
#include "dsp/ChannelBuffers.h"
#include "dsp/HannWindow.h"
#include "dsp/SampleRateTable.h"
#include "dsp/VectorOps.h"
#include "dsp/VmLog.h"
#include "restoration/OctaveSmooth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const char* const logTag = "Denoise";

// Frame size by RateIndex: the bin spacing fs / 4N stays the same within
// each family of rates (8/16/32 kHz, 11.025/22.05/44.1/88.2/176.4 kHz,
// 48/96/192 kHz).
const int DenoiseFrameSizeTable[SAMPLE_RATE_COUNT] = { 128, 128, 256, 256, 512, 512, 512, 1024, 1024, 2048, 2048 };

// A hop whose largest sample exceeds this (one step of single precision
// at 1.0) starts an armed learning run.
constexpr float learnTriggerLevel = 1.192092896e-7f;

// 9 dB in power: the jump of a hop's energy over the recent peaks (onset) or
// of the decayed peak over the recent energies (offset) that lets the gains
// follow at once.
constexpr float onsetRatio = 7.943282f;
constexpr float historyFloor = 1e-16f;

constexpr float smoothingWidth = 0.5f;   // octaves

constexpr float initialThresholdDb = 9.0f;
constexpr float initialAmountDb = 24.0f;
constexpr float initialAttackMs = 10.0f;
constexpr float initialReleaseMs = 100.0f;
constexpr float initialLearnSeconds = 0.5f;

float* allocFloats (int count)
{
    return static_cast<float*> (DspCalloc ((size_t) count * sizeof (float)));
}

// round (seconds fs / H), halves away from zero. NaN and negative times give
// 0 (the run ends at its first frame); a count beyond the int range is cut
// to the largest one.
int framesFor (float seconds, float frameRate)
{
    const float frames = std::round (seconds * frameRate);
    if (!(frames > 0.0f))
        return 0;
    if (frames >= 2147483520.0f)
        return 2147483520;
    return (int) frames;
}

// Positions move in whole chunks; a position that reaches the ring's end
// wraps to 0.
int advance (int position, int by, int length)
{
    position += by;
    return position >= length ? position - length : position;
}

// The H samples of the hop just taken in: before the write position, or at
// the ring's end when the write position has wrapped to 0.
int lastHopStart (const Denoise* r)
{
    return r->inputWrite == 0 ? r->frameSize : r->inputWrite - r->hop;
}

void fillTapers (Denoise* r)
{
    const int h = r->hop;
    const double twoPi = 6.28318530718;
    const double points = (double) (2 * h + 1);
    for (int i = 0; i < h; ++i)
    {
        r->fadeIn[i] = (float) (0.5 * (1.0 - std::cos (twoPi * (double) (i + 1) / points)));
        r->fadeOut[i] = (float) (0.5 * (1.0 - std::cos (twoPi * (double) (h + i + 1) / points)));
    }
}

void fillBandFrequencies (Denoise* r)
{
    const double factor = std::pow (1000.0, 1.0 / (kDenoiseBandCount - 1));
    double f = 20.0;
    for (int b = 0; b < kDenoiseBandCount; ++b)
    {
        for (int ch = 0; ch < r->channels; ++ch)
            r->bandTable[ch][b].x = (float) f;
        f *= factor;
    }
}

bool allocateAll (Denoise* r)
{
    const int n = r->frameSize;
    const int h = r->hop;
    const int m = r->fftSize;
    const int b = r->bins;

    r->fft = RealFftCreate (0, m);
    r->work = allocFloats (2 * m);
    r->power = allocFloats (b);
    r->outputPower = allocFloats (b);
    r->window = HannWindow (n);
    r->fadeIn = allocFloats (h);
    r->fadeOut = allocFloats (h);
    r->inputSpect = SpectDataCreate (r->spectSize);
    r->outputSpect = SpectDataCreate (r->spectSize);
    r->floorSpect = SpectDataCreate (r->spectSize);
    r->smoothed = allocFloats (b);
    r->smoothWindowCapacity = OctaveSmoothWindowCapacity (m, smoothingWidth);
    r->smoothWindow = allocFloats (r->smoothWindowCapacity);

    bool ok = r->fft != nullptr && r->work != nullptr && r->power != nullptr && r->outputPower != nullptr
              && r->window != nullptr && r->fadeIn != nullptr && r->fadeOut != nullptr && r->inputSpect != nullptr
              && r->outputSpect != nullptr && r->floorSpect != nullptr && r->smoothed != nullptr
              && r->smoothWindow != nullptr;

    const int c = r->channels;
    ok = ok && ChannelBuffersAlloc (r->learnSum, c, (size_t) b) && ChannelBuffersAlloc (r->noisePower, c, (size_t) b)
         && ChannelBuffersAlloc (r->gain, c, (size_t) b)
         && ChannelBuffersAlloc (r->inputRing, c, (size_t) r->inputRingLength)
         && ChannelBuffersAlloc (r->outputRing, c, (size_t) r->outputRingLength)
         && ChannelBuffersAlloc (r->bandTable, c, (size_t) kDenoiseBandCount);

    return ok && ScaleCurveInit (&r->threshold, initialThresholdDb, b)
           && ScaleCurveInit (&r->amount, initialAmountDb, b) && ScaleCurveInit (&r->attack, initialAttackMs, b)
           && ScaleCurveInit (&r->release, initialReleaseMs, b);
}

void clearOnsetHistory (Denoise* r)
{
    std::memset (r->energyHistory, 0, sizeof (r->energyHistory));
    std::memset (r->peakHistory, 0, sizeof (r->peakHistory));
}

// Floor spectrum := the noise powers on the display scale.
void publishFloors (Denoise* r)
{
    const float scale2 = r->scale * r->scale;
    for (int ch = 0; ch < r->channels; ++ch)
    {
        VecScaleCopy (r->outputPower, r->noisePower[ch], r->bins, scale2);
        SpectDataPutRow (r->floorSpect, r->outputPower, ch, true);
    }
}

// Per-bin noise powers from the band floors: linear in dB between the bands
// over a linear frequency axis, held flat below the first and above the last.
void applyFloors (Denoise* r)
{
    const float binHz = r->sampleRate / (float) r->fftSize;
    for (int ch = 0; ch < r->channels; ++ch)
    {
        for (int b = 0; b < kDenoiseBandCount; ++b)
            r->bandTable[ch][b].y = r->bandFloor[ch][b] + r->norm;
        float* noise = r->noisePower[ch];
        for (int k = 0; k < r->bins; ++k)
        {
            const float level = TableLookupLinear (r->bandLookup[ch], (float) k * binHz);
            noise[k] = std::pow (10.0f, level / 10.0f);
        }
    }
    publishFloors (r);
    r->floorsDirty = 0;
}

// The band floors of a finished run: the half-octave smoothed mean spectrum
// read at each band's frequency. A band at or above half the rate, or one
// whose learned power is zero (its level would be minus infinity and spoil
// the interpolation between bands), gets -160 dB.
void learnBandFloors (Denoise* r)
{
    const float binHz = r->sampleRate / (float) r->fftSize;
    for (int ch = 0; ch < r->channels; ++ch)
    {
        OctaveSmoothInto (r->noisePower[ch], r->fftSize, smoothingWidth, r->smoothed, r->smoothWindow,
                          r->smoothWindowCapacity);
        const float* s = r->smoothed;
        for (int b = 0; b < kDenoiseBandCount; ++b)
        {
            const float t = r->bandTable[ch][b].x / binHz;
            const int i = (int) t;
            float level = kDenoiseFloorNone;
            if (i < r->bins - 1)
            {
                const float frac = t - (float) i;
                const float mixed = (1.0f - frac) * s[i] + frac * s[i + 1];
                if (mixed > 0.0f && std::isfinite (mixed))
                    level = (float) (10.0 * std::log10 ((double) mixed) - (double) r->norm);
            }
            r->bandFloor[ch][b] = level;
        }
    }
}

void updateCurves (Denoise* r)
{
    const float period = 1.0f / r->frameRate;
    if (r->amount.dirty)
        ScaleCurveUpdate (&r->amount, AmountMap, period, r->scalePointBins, r->bins);
    if (r->threshold.dirty)
        ScaleCurveUpdate (&r->threshold, ThresholdMap, period, r->scalePointBins, r->bins);
    if (r->attack.dirty)
        ScaleCurveUpdate (&r->attack, TimeConstantMap, period, r->scalePointBins, r->bins);
    if (r->release.dirty)
        ScaleCurveUpdate (&r->release, TimeConstantMap, period, r->scalePointBins, r->bins);
}

// Starts a run when any channel's last hop holds a sample above the trigger
// level.
void testLearnTrigger (Denoise* r)
{
    const int start = lastHopStart (r);
    for (int ch = 0; ch < r->channels; ++ch)
    {
        const float* hop = r->inputRing[ch] + start;
        float largest = 0.0f;
        for (int j = 0; j < r->hop; ++j)
            largest = std::max (largest, std::fabs (hop[j]));
        if (largest > learnTriggerLevel)
        {
            if (VmLogLevel >= VM_LOG_INFO)
                VmLogInfo (logTag, "learning triggered");
            r->learnedFrames = 0;
            for (int c = 0; c < r->channels; ++c)
            {
                VecClear (r->learnSum[c], r->bins);
                VecClear (r->noisePower[c], r->bins);
            }
            SpectDataClear (r->floorSpect);
            r->learning = 1;
            return;
        }
    }
}

struct OnsetFlags
{
    bool onset;
    bool offset;
};

// Stores the last hop's energy and the decaying peak of every channel in
// the histories; a sudden rise or fall in any channel raises the flag for
// all of them. Values never fall below 1e-16 (NaN included), so the ratios
// stay defined.
OnsetFlags detectOnsets (Denoise* r)
{
    OnsetFlags flags = { false, false };
    if (! r->autoAttack)
        return flags;
    const int idx = r->historyIndex;
    const int previous = (idx + kDenoiseHistoryLength - 1) % kDenoiseHistoryLength;
    const int start = lastHopStart (r);
    for (int ch = 0; ch < r->channels; ++ch)
    {
        const float* hop = r->inputRing[ch] + start;
        double sum = 0.0;
        for (int j = 0; j < r->hop; ++j)
            sum += (double) hop[j] * (double) hop[j];
        float e = (float) (sum / (double) r->hop);
        if (!(e >= historyFloor))
            e = historyFloor;
        r->energyHistory[ch][idx] = e;
        float p = std::max (e, r->peakHistory[ch][previous] * r->peakDecay);
        if (!(p >= historyFloor))
            p = historyFloor;
        r->peakHistory[ch][idx] = p;

        float lowestPeak = r->peakHistory[ch][0];
        float highestEnergy = r->energyHistory[ch][0];
        for (int s = 1; s < kDenoiseHistoryLength; ++s)
        {
            lowestPeak = std::min (lowestPeak, r->peakHistory[ch][s]);
            highestEnergy = std::max (highestEnergy, r->energyHistory[ch][s]);
        }
        if (e / std::max (lowestPeak, historyFloor) > onsetRatio)
            flags.onset = true;
        if (p / highestEnergy > onsetRatio)
            flags.offset = true;
    }
    return flags;
}

// Weights every bin of the spectrum in work by its gain and leaves the
// output powers on the display scale in outputPower.
void applyGains (Denoise* r, int ch, OnsetFlags flags)
{
    const float* noise = r->noisePower[ch];
    const float* thr = r->threshold.perBin;
    const float* amt = r->amount.perBin;
    const float* att = r->attack.perBin;
    const float* rel = r->release.perBin;
    const float* power = r->power;
    float* gain = r->gain[ch];
    float* spectrum = r->work;
    const float s = r->scale;
    for (int k = 0; k < r->bins; ++k)
    {
        const float p = power[k];
        // A bin of power 0 (or NaN) counts as all noise; a NaN quotient too,
        // so the gain state stays a number.
        float ratio = 1.0f;
        if (p > 0.0f)
        {
            const float q = noise[k] * thr[k] / p;
            if (q < 1.0f)
                ratio = q;
        }
        const float target = std::max (amt[k], KneeCurveEval (r->knee, ratio));
        const float g0 = gain[k];
        const float coefficient = target > g0 ? (flags.onset ? 1.0f : att[k]) : (flags.offset ? 1.0f : rel[k]);
        const float g = g0 + (target - g0) * coefficient;
        gain[k] = g;
        spectrum[2 * k] *= g;
        spectrum[2 * k + 1] *= g;
        r->outputPower[k] = g * p * g * s * s;
    }
}

// Adds the resynthesised frame into the output ring at the read position r:
// the wrapped-round start goes to the next hop to be read, the body to the
// four hops after it, and the tail replaces the hop just read out.
void overlapAdd (Denoise* r, int ch)
{
    const int n = r->frameSize;
    const int h = r->hop;
    const int m = r->fftSize;
    const int length = r->outputRingLength;
    float* ring = r->outputRing[ch];
    const float* work = r->work;

    int q = r->outputRead;
    VecAdd (ring + q, work + m - h, h);
    q = advance (q, h, length);
    for (int j = 0; j < 4; ++j)
    {
        VecAdd (ring + q, work + j * h, h);
        q = advance (q, h, length);
    }
    VecMove (ring + q, work + n, h);
}

// One analysis frame, at the end of every hop: both positions are whole
// multiples of H here.
void denoiseFrame (Denoise* r)
{
    const int n = r->frameSize;
    const int h = r->hop;
    const int m = r->fftSize;
    const int bins = r->bins;
    const float scale2 = r->scale * r->scale;

    // A spectrum the reader has taken restarts; an unread one keeps the
    // per-bin maximum of every frame since the last read.
    if (! SpectDataIsReady (r->inputSpect))
        SpectDataClear (r->inputSpect);
    if (! SpectDataIsReady (r->outputSpect))
        SpectDataClear (r->outputSpect);

    if (r->learnMode && ! r->learning)
        testLearnTrigger (r);

    const OnsetFlags flags = detectOnsets (r);

    int frameStart = r->inputWrite + h;
    if (frameStart == r->inputRingLength)
        frameStart = 0;
    const int firstPart = std::min (r->inputRingLength - frameStart, n);

    for (int ch = 0; ch < r->channels; ++ch)
    {
        float* work = r->work;
        const float* ring = r->inputRing[ch];
        VecMove (work, ring + frameStart, firstPart);
        VecMove (work + firstPart, ring, n - firstPart);
        VecMul (work, r->window, n);
        VecClear (work + n, m - n);

        RealFftForward (r->fft, work);
        for (int k = 0; k < bins; ++k)
            r->power[k] = work[2 * k] * work[2 * k] + work[2 * k + 1] * work[2 * k + 1];

        VecScaleCopy (r->outputPower, r->power, bins, scale2);
        SpectDataPutRow (r->inputSpect, r->outputPower, ch, false);

        if (r->learning)
        {
            // The spectrum stays as it is, so the audio passes unchanged.
            VecAdd (r->learnSum[ch], r->power, bins);
        }
        else
        {
            applyGains (r, ch, flags);
        }
        SpectDataPutRow (r->outputSpect, r->outputPower, ch, false);

        RealFftInverse (r->fft, work);
        VecScale (work, m, 0.5f);
        VecMul (work + m - h, r->fadeIn, h);
        VecMul (work + n, r->fadeOut, h);
        overlapAdd (r, ch);
    }

    if (r->learning)
    {
        r->learnedFrames += 1;
        const float reciprocal = (float) (1.0 / (double) r->learnedFrames);
        for (int ch = 0; ch < r->channels; ++ch)
            VecScaleCopy (r->noisePower[ch], r->learnSum[ch], bins, reciprocal);

        const bool complete = r->manualMode ? ! r->learnMode : r->learnedFrames >= r->framesToLearn;
        if (complete)
        {
            if (VmLogLevel >= VM_LOG_INFO)
                VmLogInfo (logTag, "learning complete");
            r->learnMode = 0;
            r->learning = 0;
            learnBandFloors (r);
            applyFloors (r);
            if (r->learnCallback != nullptr)
                r->learnCallback (r->learnUser);
        }
        publishFloors (r);
    }

    r->historyIndex = (r->historyIndex + 1) % kDenoiseHistoryLength;
}

bool usable (const Denoise* r)
{
    return r != nullptr && r->fft != nullptr;
}

bool channelOk (const Denoise* r, int ch)
{
    return ch >= 0 && ch < r->channels;
}

bool bandOk (int band)
{
    return band >= 0 && band < kDenoiseBandCount;
}
} // namespace

bool DenoiseInit (Denoise* r, float sampleRate, int channels)
{
    std::memset (r, 0, sizeof (Denoise));
    if (!(sampleRate > 0.0f) || ! std::isfinite (sampleRate) || channels < 1)
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (logTag, "DenoiseInit: unusable sample rate %g or channel count %d", (double) sampleRate,
                        channels);
        return false;
    }

    r->sampleRate = sampleRate;
    r->channels = std::min (channels, kDenoiseMaxChannels);
    r->frameSize = DenoiseFrameSizeTable[RateIndex (sampleRate)];
    r->fftSize = 4 * r->frameSize;
    r->hop = r->frameSize / 4;
    r->inputRingLength = r->frameSize + r->hop;
    r->outputRingLength = r->frameSize + 2 * r->hop;
    r->scale = 4.0f / (float) r->frameSize;
    r->norm = (float) (-20.0 * std::log10 ((double) r->scale));
    r->bins = r->fftSize / 2 + 1;
    r->spectSize = { r->fftSize, r->channels };
    r->bandCount = kDenoiseBandCount;

    if (! allocateAll (r))
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (logTag, "DenoiseInit: out of memory for frames of %d samples", r->frameSize);
        DenoiseDestroy (r);
        return false;
    }

    fillTapers (r);
    for (int ch = 0; ch < r->channels; ++ch)
        r->bandLookup[ch] = { r->bandTable[ch], kDenoiseBandCount };
    fillBandFrequencies (r);
    for (int ch = 0; ch < kDenoiseMaxChannels; ++ch)
        for (int b = 0; b < kDenoiseBandCount; ++b)
            r->bandFloor[ch][b] = kDenoiseFloorNone;
    applyFloors (r);

    r->frameRate = sampleRate / (float) r->hop;
    r->knee = &KneeCurveSoft;
    r->manualMode = 0;
    r->learnTime = initialLearnSeconds;
    r->framesToLearn = framesFor (initialLearnSeconds, r->frameRate);
    r->autoAttack = 1;
    clearOnsetHistory (r);
    r->historyIndex = 0;
    r->peakDecay = (float) OnePoleCoef ((double) r->frameRate, 10.0);
    r->dcBlocker = FirstOrderHighpassDesign (sampleRate, 10.0f, 1.0f);
    ScalePointBins (sampleRate, r->fftSize, r->scalePointBins);
    return true;
}

Denoise* DenoiseCreate (float sampleRate, int channels)
{
    Denoise* r = static_cast<Denoise*> (DspMalloc (sizeof (Denoise)));
    if (r == nullptr)
        return nullptr;
    if (! DenoiseInit (r, sampleRate, channels))
    {
        DspFree (r);
        return nullptr;
    }
    return r;
}

void DenoiseDestroy (Denoise* r)
{
    if (r == nullptr)
        return;
    ChannelBuffersFree (r->inputRing, kDenoiseMaxChannels);
    ChannelBuffersFree (r->outputRing, kDenoiseMaxChannels);
    ChannelBuffersFree (r->learnSum, kDenoiseMaxChannels);
    ChannelBuffersFree (r->noisePower, kDenoiseMaxChannels);
    ChannelBuffersFree (r->gain, kDenoiseMaxChannels);
    ChannelBuffersFree (r->bandTable, kDenoiseMaxChannels);
    DspFree (r->work);
    DspFree (r->power);
    DspFree (r->outputPower);
    DspFree (r->window);
    DspFree (r->fadeIn);
    DspFree (r->fadeOut);
    DspFree (r->smoothed);
    DspFree (r->smoothWindow);
    ScaleCurveDestroy (&r->threshold);
    ScaleCurveDestroy (&r->amount);
    ScaleCurveDestroy (&r->attack);
    ScaleCurveDestroy (&r->release);
    SpectDataDelete (r->inputSpect);
    SpectDataDelete (r->outputSpect);
    SpectDataDelete (r->floorSpect);
    RealFftDelete (r->fft);
    std::memset (r, 0, sizeof (Denoise));
}

void DenoiseDelete (Denoise* r)
{
    if (r == nullptr)
        return;
    DenoiseDestroy (r);
    DspFree (r);
}

void DenoiseProcess (Denoise* r, const float* const* inputs, float* const* outputs, float* const* monitors,
                     int64_t n)
{
    if (! usable (r) || n <= 0)
        return;
    if (r->floorsDirty)
        applyFloors (r);
    updateCurves (r);

    const int channels = r->channels;
    const float* in[kDenoiseMaxChannels];
    float* out[kDenoiseMaxChannels];
    float* mon[kDenoiseMaxChannels];
    for (int ch = 0; ch < channels; ++ch)
    {
        in[ch] = inputs[ch];
        out[ch] = outputs[ch];
        mon[ch] = monitors != nullptr ? monitors[ch] : nullptr;
    }

    int64_t remaining = n;
    while (remaining > 0)
    {
        const int chunk = (int) std::min<int64_t> (r->hop - r->hopPosition, remaining);
        for (int ch = 0; ch < channels; ++ch)
        {
            float* inputRing = r->inputRing[ch] + r->inputWrite;
            const float* outputRing = r->outputRing[ch] + r->outputRead;
            // The monitor reads the ring before this chunk overwrites the
            // samples written N + H earlier; the output is written only after
            // the input is read, so both may be the same buffer.
            if (mon[ch] != nullptr)
                for (int j = 0; j < chunk; ++j)
                    mon[ch][j] = inputRing[j] - outputRing[j];
            FirstOrderRun (in[ch], inputRing, chunk, r->dcBlocker, &r->dcState[ch]);
            VecMove (out[ch], outputRing, chunk);
            in[ch] += chunk;
            out[ch] += chunk;
            if (mon[ch] != nullptr)
                mon[ch] += chunk;
        }
        r->inputWrite = advance (r->inputWrite, chunk, r->inputRingLength);
        r->outputRead = advance (r->outputRead, chunk, r->outputRingLength);
        r->hopPosition += chunk;
        remaining -= chunk;
        if (r->hopPosition == r->hop)
        {
            r->hopPosition = 0;
            denoiseFrame (r);
        }
    }
}

void DenoiseReset (Denoise* r)
{
    if (! usable (r))
        return;
    for (int ch = 0; ch < r->channels; ++ch)
    {
        VecClear (r->inputRing[ch], r->inputRingLength);
        VecClear (r->outputRing[ch], r->outputRingLength);
        r->dcState[ch] = 0.0;
    }
    r->inputWrite = 0;
    r->hopPosition = 0;
    r->outputRead = 0;
}

int DenoiseGetLatency (const Denoise* r)
{
    return usable (r) ? r->frameSize + r->hop : 0;
}

void DenoiseSetThreshold (Denoise* r, float db)
{
    ScaleCurveSetValue (&r->threshold, db);
}

void DenoiseSetAmount (Denoise* r, float db)
{
    ScaleCurveSetValue (&r->amount, db);
}

void DenoiseSetAttack (Denoise* r, float ms)
{
    ScaleCurveSetValue (&r->attack, ms);
}

void DenoiseSetRelease (Denoise* r, float ms)
{
    ScaleCurveSetValue (&r->release, ms);
}

void DenoiseSetThrScale (Denoise* r, int i, float factor)
{
    ScaleCurveSetPoint (&r->threshold, i, factor);
}

void DenoiseSetAmtScale (Denoise* r, int i, float factor)
{
    ScaleCurveSetPoint (&r->amount, i, factor);
}

void DenoiseSetAttScale (Denoise* r, int i, float factor)
{
    ScaleCurveSetPoint (&r->attack, i, factor);
}

void DenoiseSetRelScale (Denoise* r, int i, float factor)
{
    ScaleCurveSetPoint (&r->release, i, factor);
}

void DenoiseSetKnee (Denoise* r, int index)
{
    r->knee = KneeCurveByIndex (index);
}

void DenoiseSetFloor (Denoise* r, int ch, int band, float db)
{
    if (! channelOk (r, ch) || ! bandOk (band) || std::isnan (db))
        return;
    r->bandFloor[ch][band] = db;
    r->floorsDirty = 1;
}

float DenoiseGetFloor (const Denoise* r, int ch, int band)
{
    if (r == nullptr || ! channelOk (r, ch) || ! bandOk (band))
        return kDenoiseFloorNone;
    return r->bandFloor[ch][band];
}

void DenoiseSetLearnMode (Denoise* r, bool on)
{
    if (! usable (r))
        return;
    // Off during a timed run abandons it: the band floors are still the old
    // ones, so they rebuild the noise powers the run overwrote.
    if (r->learning && ! on && ! r->manualMode)
    {
        applyFloors (r);
        r->learning = 0;
    }
    r->learnMode = on ? 1 : 0;
    if (VmLogLevel >= VM_LOG_INFO)
        VmLogInfo (logTag, "learnMode %d isLearning %d manualMode %d learnTimeSec %.3f", r->learnMode, r->learning,
                   r->manualMode, (double) r->learnTime);
}

void DenoiseSetLearnTime (Denoise* r, bool manual, float seconds)
{
    r->manualMode = manual ? 1 : 0;
    r->learnTime = seconds;
    r->framesToLearn = framesFor (seconds, r->frameRate);
}

void DenoiseSetAutoAttack (Denoise* r, bool on)
{
    r->autoAttack = on ? 1 : 0;
    if (on)
        DenoiseClearOnsetHistory (r);
}

void DenoiseClearOnsetHistory (Denoise* r)
{
    clearOnsetHistory (r);
}

void DenoiseSetLearnCallback (Denoise* r, DenoiseLearnCallback callback, void* user)
{
    r->learnCallback = callback;
    r->learnUser = user;
}

SpectDataSize DenoiseGetSpectSize (const Denoise* r)
{
    return r != nullptr ? r->spectSize : SpectDataSize { 0, 0 };
}

bool DenoiseReadInputSpect (Denoise* r, float* const* out)
{
    return r != nullptr && SpectDataRead (r->inputSpect, out);
}

bool DenoiseReadOutputSpect (Denoise* r, float* const* out)
{
    return r != nullptr && SpectDataRead (r->outputSpect, out);
}

bool DenoiseReadFloorSpect (Denoise* r, float* const* out)
{
    return r != nullptr && SpectDataRead (r->floorSpect, out);
}
