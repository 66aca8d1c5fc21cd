/*
 * Splits sound into three time-aligned paths per channel: a low-passed copy, an onset signal and a
 * ring of recent input. CrackRemoverProcess cuts each channel into chunks; for each chunk the
 * first two paths run whole, then a sample loop feeds the ring, compares a fast with a slow energy
 * envelope, steps the replacement state machine and writes the cross-fade. Detection reads the
 * ring two fade lengths ahead of the output, so a fade-in is complete before the detected sample
 * is heard. CrackRemoverInit fixes those delays together, and a change to one must keep the others
 * in line.
 */
#include "restoration/CrackRemover.h"

#include "dsp/AllocHooks.h"
#include "dsp/FirFilter.h"
#include "dsp/FracDelay.h"
#include "dsp/MeterEvent.h"
#include "dsp/VectorOps.h"
#include "dsp/VmLog.h"
#include "restoration/OnsetDetector.h"
#include "restoration/RestFx.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const char* const kTag = "CrackRemover";

// Nearest integer, halves away from zero.
int32_t nearestInt (double x)
{
    return (int32_t) std::lround (x);
}

int32_t msToSamples (float sampleRate, double ms)
{
    return nearestInt ((double) sampleRate * ms / 1000.0);
}

// Smallest power of two strictly above n: a ring of exactly n samples would
// read the sample just written at an offset of n.
int32_t ringSizeAbove (int32_t n)
{
    int32_t size = 1;
    // For n = 132 this gives 256; for n = 128 it also gives 256, because 128 & 127 would be offset
    // 0.
    while (size <= n)
        size <<= 1;
    return size;
}

void pushEvent (CrackRemover* r, int kind, float value)
{
    if (r->queue != nullptr)
        MeterQueuePush (r->queue, r->channel, kind, value);
}

// Onset detector callback, inside the onset pass of a chunk: the detector's
// 32-bit clock is brought onto the 64-bit samples-processed count, which it
// matches modulo 2^32 because both count every sample of the channel.
void onsetCallback (void* user, uint32_t clock)
{
    CrackRemover* r = static_cast<CrackRemover*> (user);
    // Unsigned subtraction survives the wrap: with samplesProcessed at 2^32 - 100 and clock at 20
    // the result is 120. The clock must not lie before the chunk start, or the position lands
    // almost 2^32 samples ahead. One onset is kept at a time, so a later one in the same chunk
    // replaces it.
    const uint32_t sinceChunkStart = clock - (uint32_t) r->samplesProcessed;
    r->onsetPending = 1;
    r->onsetPosition = r->samplesProcessed + (int64_t) sinceChunkStart;
}

// Can begin from any state. The step covers just the distance left to 1, so a crack that arrives
// during a fade-out turns the mix round without a jump: from 0.45 with a fade of 11 samples the
// step is 0.05.
void startReplacement (CrackRemover* r)
{
    r->state = CRACK_FADE_IN;
    r->crackLength = 0;
    r->mixStep = (float) ((1.0 - (double) r->mix) / (double) r->fadeLength);
    r->counter = r->fadeLength;
}

// Edge detector on the energies t (fast) and u (slow): a crack starts when t rises above the level
// and ends when it falls below; equality changes nothing. Whether to ignore a crack is decided
// once, at its start, so an onset hold that expires during it does not start a late replacement.
void detectCrack (CrackRemover* r, float t, float u)
{
    const float level = u * r->thresholdRatio;
    if (r->crackActive != 0 && t < level)
    {
        r->crackActive = 0;
        if (r->crackIgnored != 0)
            r->crackIgnored = 0;
        else if (r->state == CRACK_FADE_IN)
            r->state = CRACK_FADE_IN_ENDED;
        else if (r->state == CRACK_REPLACING)
        {
            // The output lags detection by two fades, so the hold lasts that long. With fades of
            // 11 samples the counter starts at 22, and the mix begins to fall on the very sample
            // at which detection ended, as it reaches the output.
            r->state = CRACK_HOLD_AFTER;
            r->counter = r->holdAfterLength + r->fadeLength;
        }
    }
    else if (r->crackActive == 0 && t > level)
    {
        r->crackActive = 1;
        // t is above a level that cannot be negative, so the logarithm is of a positive number.
        pushEvent (r, REST_EVENT_CRACK, (float) (20.0 * std::log10 ((double) t)));
        if (r->onsetAware != 0 && r->onsetHoldActive != 0)
            r->crackIgnored = 1;
        else
            startReplacement (r);
    }
}

// Called once per sample after detectCrack, so a fade begins on the sample that triggered it. The
// counter is reloaded at the state changes that need a new length.
void stepReplacement (CrackRemover* r)
{
    switch (r->state)
    {
        case CRACK_FADE_IN:
            r->mix += r->mixStep;
            ++r->crackLength;
            if (--r->counter <= 0)
                r->state = CRACK_REPLACING;
            break;
        // The crack ended early, but the fade-in still runs to full depth, since the crack has not
        // reached the output yet.
        case CRACK_FADE_IN_ENDED:
            r->mix += r->mixStep;
            if (--r->counter <= 0)
            {
                // Makes the fade-out start two fades after the crack's end, as for a long crack.
                // With a fade of 11 and a crack of 3 samples, 11 fade samples and a hold of 14 put
                // it 25 samples after detection, which is 22 + 3.
                r->counter = r->fadeLength + r->crackLength;
                r->state = CRACK_HOLD_AFTER;
            }
            break;
        case CRACK_REPLACING:
            ++r->crackLength;
            break;
        case CRACK_HOLD_AFTER:
            if (--r->counter <= 0)
            {
                r->state = CRACK_FADE_OUT;
                r->counter = r->fadeLength;
                // Starts from the mix as it stands, so rounding from the fade-in is not carried
                // over.
                r->mixStep = -r->mix / (float) r->fadeLength;
            }
            break;
        case CRACK_FADE_OUT:
            r->mix += r->mixStep;
            if (--r->counter <= 0)
                r->state = CRACK_DRY;
            break;
        default:
            break;
    }
}

// One channel, n <= kCrackChunk samples; x and y may be the same buffer.
void CrackRemoverRunChunk (CrackRemover* r, const float* x, float* y, float* monitor, int n)
{
    float* fir = r->firBuffer;
    // Both block passes read all of x before the loop writes y, which is what allows x and y to be
    // one buffer. This delay plus that of the symmetric FIR matches outputDelay, so the copy lines
    // up with the dry signal in the cross-fade.
    FracDelayProcess (r->firDelayLine, x, fir, n);
    FirFilterProcess (r->fir, fir, fir, n);

    float* onset = r->onsetBuffer;
    FracDelayProcess (r->onsetDelayLine, x, onset, n);
    BiquadRun (onset, onset, n, r->onsetLowpass, r->onsetLowpassState);
    const float* onsetChannels[1] = { onset };
    // Must precede the sample loop: the callback fires in here and leaves the onset position that
    // the loop waits for.
    OnsetDetectorProcess (r->onsetDetector, onsetChannels, n);

    const float fastKeep = r->fastCoef;
    const float slowKeep = r->slowCoef;
    float t = r->fastEnvelope;
    float u = r->slowEnvelope;

    for (int i = 0; i < n; ++i)
    {
        const float in = x[i];
        r->ring[r->position] = in;
        // position moves downwards, so adding k to it reads the sample written k steps ago; the
        // mask wraps the sum.
        const float s = r->ring[(r->position + r->detectionOffset) & r->ringMask];

        // Second difference: steady levels and straight ramps cancel to about 0, while a lone
        // sample of 0.5 gives 0.5, -1 and 0.5 times the gain.
        const float c = r->diffGain[0] * s + r->diffGain[1] * r->previous + r->diffGain[2] * r->beforePrevious;
        r->beforePrevious = r->previous;
        r->previous = s;

        const float energy = c * c;
        t = (1.0f - fastKeep) * energy + fastKeep * t;
        u = (1.0f - slowKeep) * energy + slowKeep * u;

        // An onset whose position lies beyond this chunk stays pending for a later one. A new
        // onset during a hold restarts the full length.
        if (r->onsetPending != 0 && r->samplesProcessed + i >= r->onsetPosition)
        {
            r->onsetHoldActive = 1;
            r->onsetPending = 0;
            r->onsetHoldCounter = r->onsetHoldLength;
            pushEvent (r, REST_EVENT_ONSET, 0.0f);
        }
        if (r->onsetHoldActive != 0 && --r->onsetHoldCounter <= 0)
            r->onsetHoldActive = 0;

        detectCrack (r, t, u);

        const float d = r->ring[(r->position + r->outputDelay) & r->ringMask];
        stepReplacement (r);

        const float out = (1.0f - r->mix) * d + r->mix * fir[i];
        y[i] = out;
        // Equals mix times the difference between the dry and low-passed samples, so it is 0 while
        // the mix is 0.
        if (monitor != nullptr)
            monitor[i] = d - out;

        // At position 0 the mask turns -1 into ringSize - 1.
        r->position = (r->position - 1) & r->ringMask;
    }

    // A NaN or infinite input would stay in the recursive envelopes for good
    // and stop all detection; they start again from silence instead.
    if (!std::isfinite (t) || !std::isfinite (u))
    {
        if (VmLogLevel >= VM_LOG_DEBUG)
            VmLogDebug (kTag, "non-finite input: detection cleared on channel %d", (int) r->channel);
        t = 0.0f;
        u = 0.0f;
        // The difference samples go too, as either would carry the bad value into the next
        // envelopes.
        r->previous = 0.0f;
        r->beforePrevious = 0.0f;
    }
    if (!std::isfinite (r->onsetLowpassState[0]) || !std::isfinite (r->onsetLowpassState[1]))
    {
        r->onsetLowpassState[0] = 0.0;
        r->onsetLowpassState[1] = 0.0;
    }
    r->fastEnvelope = t;
    r->slowEnvelope = u;
    // Advanced only after the loop, because the callback and the onset test both take it as the
    // chunk's start.
    r->samplesProcessed += n;
}

void clearChannel (CrackRemover* r)
{
    r->fastEnvelope = 0.0f;
    r->slowEnvelope = 0.0f;
    r->state = CRACK_DRY;
    // A reset in the middle of a replacement would otherwise leave the
    // output on the low-passed copy until the next crack fades it back.
    r->mix = 0.0f;
    r->mixStep = 0.0f;
    r->counter = 0;
    r->crackLength = 0;
    r->crackActive = 0;
    r->onsetHoldActive = 0;
    r->crackIgnored = 0;
    r->onsetHoldCounter = 0;
    std::memset (r->ring, 0, (size_t) r->ringSize * sizeof (float));
    r->position = 0;
    r->previous = 0.0f;
    r->beforePrevious = 0.0f;
    r->onsetLowpassState[0] = 0.0;
    r->onsetLowpassState[1] = 0.0;
    FirFilterClear (r->fir);
    FracDelayClear (r->firDelayLine);
    FracDelayClear (r->onsetDelayLine);
    // Restarts the warm-up. From zero and with equal coefficients both envelopes stay identical,
    // so at a threshold above 0 dB no crack can start until the slow one settles. samplesProcessed
    // is left alone because it must keep matching the clock of the detector, which is not reset
    // here.
    r->slowCoef = r->fastCoef;
    r->warmUp = 0;
}

void setThreshold (CrackRemover* r, float thresholdDb)
{
    r->thresholdDb = thresholdDb;
    // 18 dB gives a factor of about 7.94 on the slow envelope.
    r->thresholdRatio = (float) std::pow (10.0, (double) thresholdDb / 20.0);
}

// What CrackRemoverInit built, not the record itself.
void freeChannel (CrackRemover* r)
{
    // After a failed CrackRemoverInit some of these pointers are still null from the zeroed
    // record.
    OnsetDetectorDelete (r->onsetDetector);
    FracDelayDestroy (r->onsetDelayLine);
    FracDelayDestroy (r->firDelayLine);
    FirFilterDestroy (r->fir);
    VecFree (r->firBuffer);
    VecFree (r->onsetBuffer);
    VecFree (r->ring);
}
} // namespace

int CrackFilterIndex (float sampleRate)
{
    if (sampleRate <= kCrackFilterTable[0].rate)
        return 0;
    if (sampleRate >= kCrackFilterTable[kCrackFilterSets - 1].rate)
        return kCrackFilterSets - 1;
    int lo = 0;
    int hi = kCrackFilterSets - 1;
    // Needs table rates in ascending order. The rate stays at or above entry lo and below entry hi
    // until the two are neighbours.
    while (lo + 1 < hi)
    {
        const int mid = (lo + hi) / 2;
        if (sampleRate >= kCrackFilterTable[mid].rate)
            lo = mid;
        else
            hi = mid;
    }
    return sampleRate - kCrackFilterTable[lo].rate > kCrackFilterTable[hi].rate - sampleRate ? hi : lo;
}

bool CrackRemoverInit (CrackRemover* r, float sampleRate)
{
    r->sampleRate = sampleRate;

    // Below 2 kHz the fade would round to 0 samples and its step divide by 0.
    const int32_t fade = std::max (1, msToSamples (sampleRate, 0.25));
    const int32_t detection = msToSamples (sampleRate, 2.5);
    const CrackFilterSet& filterSet = kCrackFilterTable[CrackFilterIndex (sampleRate)];
    const int32_t halfLength = filterSet.taps / 2;

    r->fadeLength = fade;
    r->holdAfterLength = fade;
    r->detectionOffsetBase = detection;
    r->firTaps = filterSet.taps;

    // At 44100 Hz the fade is 11 samples and detection 110, so the output delay is 132 and
    // detection leads it by 22.
    int32_t outputDelay = 2 * fade + detection;
    r->detectionOffset = detection;
    r->onsetDelay = 0;
    // A FIR with more delay than that sets the latency instead, and the other paths move back with
    // it. With a half length of 200 and the values for 44100 Hz, detection reads at 178 and the
    // onset path is delayed by 68, which keeps the onset signal 110 samples ahead of detection.
    if (halfLength > outputDelay)
    {
        outputDelay = halfLength;
        r->detectionOffset = halfLength - 2 * fade;
        r->onsetDelay = halfLength - 2 * fade - detection;
    }
    r->outputDelay = outputDelay;
    r->firDelay = outputDelay - halfLength;
    r->onsetHoldLength = msToSamples (sampleRate, 25.0);

    r->onsetLowpass = LowpassBiquadDesign (sampleRate, 500.0f, 1.0f);
    r->onsetDelayLine = FracDelayCreate ((float) r->onsetDelay, (float) r->onsetDelay);
    r->firDelayLine = FracDelayCreate ((float) r->firDelay, (float) r->firDelay);
    r->fir = FirFilterCreate (filterSet.taps - 1, nullptr);
    r->chunkSize = kCrackChunk;
    r->firBuffer = VecAlloc (kCrackChunk);
    r->onsetBuffer = VecAlloc (kCrackChunk);
    r->ringSize = ringSizeAbove (outputDelay);
    r->ringMask = r->ringSize - 1;
    r->ring = VecAlloc (r->ringSize);
    r->onsetDetector = OnsetDetectorCreate (sampleRate);
    if (r->onsetDelayLine == nullptr || r->firDelayLine == nullptr || r->fir == nullptr || r->firBuffer == nullptr
        || r->onsetBuffer == nullptr || r->ring == nullptr || r->onsetDetector == nullptr)
        return false;

    FirFilterSetCoeff (r->fir, filterSet.coefs);
    OnsetDetectorSetCallback (r->onsetDetector, onsetCallback, r);

    r->fastCoef = (float) OnePoleCoef (sampleRate, 1000.0);
    r->settledSlowCoef = (float) OnePoleCoef (sampleRate, 4.0);
    r->slowCoef = r->fastCoef;

    // The second difference falls by 12 dB per halving of the rate; this
    // gain gives every rate the detection level of 44100 Hz.
    const float octaves = (float) (std::log ((double) sampleRate / 44100.0) / std::log (2.0));
    const float gain = (float) std::pow (10.0, (double) (octaves * 12.0f / 20.0f));
    r->diffGain[0] = gain;
    r->diffGain[1] = -2.0f * gain;
    r->diffGain[2] = gain;

    setThreshold (r, kCrackDefaultThresholdDb);
    r->onsetAware = 0;
    r->mix = 0.0f;
    r->state = CRACK_DRY;
    return true;
}

CrackRemoverSet* CrackRemoverCreateSet (float sampleRate, int channels)
{
    // Written as a negation so that NaN is refused as well as zero and negative rates.
    if (!(sampleRate > 0.0f))
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (kTag, "CrackRemoverCreateSet: bad sample rate %f", (double) sampleRate);
        return nullptr;
    }
    CrackRemoverSet* set = static_cast<CrackRemoverSet*> (DspCalloc (sizeof (CrackRemoverSet)));
    if (set == nullptr)
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (kTag, "CrackRemoverCreateSet: out of memory");
        return nullptr;
    }
    set->channels = std::min (std::max (channels, 0), kCrackRemoverMaxChannels);
    set->sampleRate = sampleRate;
    for (int c = 0; c < set->channels; ++c)
    {
        CrackRemover* r = static_cast<CrackRemover*> (DspCalloc (sizeof (CrackRemover)));
        // Stored before the check, so that CrackRemoverDeleteSet also finds a channel that was
        // only partly built.
        set->removers[c] = r;
        if (r == nullptr || !CrackRemoverInit (r, sampleRate))
        {
            if (VmLogLevel >= VM_LOG_ERROR)
                VmLogError (kTag, "CrackRemoverCreateSet: out of memory for channel %d", c);
            CrackRemoverDeleteSet (set);
            return nullptr;
        }
    }
    return set;
}

void CrackRemoverSetQueue (CrackRemoverSet* set, MeterQueueSet* queue)
{
    set->queue = queue;
    for (int c = 0; c < set->channels; ++c)
    {
        set->removers[c]->queue = queue;
        set->removers[c]->channel = c;
    }
}

void CrackRemoverSetThreshold (CrackRemoverSet* set, float thresholdDb)
{
    for (int c = 0; c < set->channels; ++c)
        setThreshold (set->removers[c], thresholdDb);
}

void CrackRemoverSetOnsetThreshold (CrackRemoverSet* set, float thresholdDb)
{
    // Starts from the defaults on each call, so the detector's other parameters return to their
    // default values.
    OnsetParams params = OnsetDefaults;
    params.onsetDb = thresholdDb;
    for (int c = 0; c < set->channels; ++c)
        OnsetDetectorSetParams (set->removers[c]->onsetDetector, params);
}

// The flag is read when a crack starts; a replacement already running is not affected.
void CrackRemoverSetOnsetBypass (CrackRemoverSet* set, bool onsetAware)
{
    for (int c = 0; c < set->channels; ++c)
        set->removers[c]->onsetAware = onsetAware ? 1 : 0;
}

void CrackRemoverProcess (CrackRemoverSet* set, const float* const* inputs, float* const* outputs,
                          float* const* monitors, int64_t n)
{
    for (int c = 0; c < set->channels; ++c)
    {
        CrackRemover* r = set->removers[c];
        float* monitor = monitors != nullptr ? monitors[c] : nullptr;
        int64_t done = 0;
        while (done < n)
        {
            // The FIR and onset buffers hold kCrackChunk samples, which bounds each pass.
            const int chunk = (int) std::min<int64_t> (n - done, kCrackChunk);
            CrackRemoverRunChunk (r, inputs[c] + done, outputs[c] + done, monitor != nullptr ? monitor + done : nullptr,
                                  chunk);
            done += chunk;
            // Counted in whole chunks: calls of 200 samples reach 600 before the slow coefficient
            // changes, after the third. The count then stops growing.
            if (r->warmUp < kCrackWarmUp)
                r->warmUp += chunk;
            if (r->warmUp >= kCrackWarmUp)
                r->slowCoef = r->settledSlowCoef;
        }
    }
}

void CrackRemoverReset (CrackRemoverSet* set)
{
    for (int c = 0; c < set->channels; ++c)
        clearChannel (set->removers[c]);
}

int CrackRemoverLatency (const CrackRemoverSet* set)
{
    if (set->channels < 1)
        return 0;
    // All channels are built at the same rate and so share this delay.
    return set->removers[0]->outputDelay;
}

void CrackRemoverDeleteSet (CrackRemoverSet* set)
{
    if (set == nullptr)
        return;
    // Walks all slots rather than the channel count, since a set abandoned during creation has
    // empty ones.
    for (int c = 0; c < kCrackRemoverMaxChannels; ++c)
    {
        if (set->removers[c] == nullptr)
            continue;
        // Must come before the record is freed, because the owned pointers are read from it.
        freeChannel (set->removers[c]);
        DspFree (set->removers[c]);
    }
    DspFree (set);
}
