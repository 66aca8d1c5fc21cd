/*
 * Turns a stream of audio blocks of varying size into overlapping power spectra. A push cuts its
 * input at hop boundaries and writes each piece into the rings; when a hop is complete, the ring
 * is unrolled in time order, windowed, zero-padded and transformed, and the power rows go to the
 * SpectData. That record is where the pushing and the reading thread meet, under its lock. The
 * rings, counters and work buffer have no lock and belong to the pushing thread.
 */
#include "dsp/SpectAnalyzer.h"

#include "dsp/AllocHooks.h"
#include "dsp/ChannelBuffers.h"
#include "dsp/HannWindow.h"
#include "dsp/VectorOps.h"
#include "dsp/VmLog.h"

namespace
{
const char* const tag = "SpectAnalyzer";

// Keeps the 2M floats of the work buffer within int counts.
constexpr int largestFftLength = 1 << 28;

bool isPowerOfTwo (int n)
{
    return n >= 1 && (n & (n - 1)) == 0;
}

// Why the settings cannot run, or null when they can.
const char* refusal (const SpectAnalyzerSettings& s, int channels)
{
    // The order of the tests matters: the divisor is checked before it divides, and the hop is
    // known to be at least 1 before the remainder is taken. It is the hop, not the divisor, that
    // must divide N: N = 1024 with D = 3 gives hop 341 and remainder 1, refused, while N = 10 with
    // D = 4 gives hop 2 and passes.
    if (channels < 1)
        return "no input channels";
    if (s.windowLength < 1)
        return "window length below 1";
    if (! isPowerOfTwo (s.fftLength) || s.fftLength < s.windowLength || s.fftLength > largestFftLength)
        return "transform length not a power of two from the window length to 2^28";
    if (s.hopDivisor < 1 || s.windowLength / s.hopDivisor < 1)
        return "hop of zero samples";
    if (s.windowLength % (s.windowLength / s.hopDivisor) != 0)
        return "hop does not divide the window length";
    return nullptr;
}

// Writes one chunk of input into the rings at the write position. The chunk
// never crosses the ring's end: positions advance in whole hops that divide N.
void writeChunk (SpectAnalyzer* a, const float* const* inputs, int offset, int chunk)
{
    float* const* ring = a->ring;
    const int at = a->writePosition;
    if (a->settings.monoMix)
    {
        // The first channel replaces the old ring contents and the others are added to it, so a
        // null first channel must clear the span.
        float* dst = ring[0] + at;
        if (inputs[0] != nullptr)
            VecMove (dst, inputs[0] + offset, chunk);
        else
            VecClear (dst, chunk);
        for (int c = 1; c < a->channels; ++c)
            if (inputs[c] != nullptr)
                VecAdd (dst, inputs[c] + offset, chunk);
        // Null channels still count in the mean: one live channel of two comes out at half its
        // level.
        if (a->channels > 1)
            VecScale (dst, chunk, (float) (1.0 / (double) a->channels));
        return;
    }
    // Without mono mix, channels beyond the row count are not analysed.
    for (int r = 0; r < a->rows; ++r)
    {
        if (inputs[r] != nullptr)
            VecMove (ring[r] + at, inputs[r] + offset, chunk);
        else
            VecClear (ring[r] + at, chunk);
    }
}

// Must run after writePosition has advanced, because the next place to be written holds the oldest
// sample.
void analyse (SpectAnalyzer* a)
{
    const int n = a->settings.windowLength;
    const int m = a->settings.fftLength;
    const int oldest = a->writePosition;
    const float scaleSquared = a->scale * a->scale;
    float* work = a->work;

    for (int r = 0; r < a->rows; ++r)
    {
        // With N = 1024 and oldest = 256, samples 256 to 1023 come first, then 0 to 255. The ring
        // itself stays unwindowed, since later, overlapping analyses read the same samples again.
        VecMove (work, a->ring[r] + oldest, n - oldest);
        VecMove (work + (n - oldest), a->ring[r], oldest);
        VecMul (work, a->window, n);
        VecClear (work + n, m - n);
        RealFftForward (a->fft, work);

        float* power = a->power[r];
        for (int k = 0; k < a->bins; ++k)
        {
            const float re = work[2 * k];
            const float im = work[2 * k + 1];
            power[k] = (re * re + im * im) * scaleSquared;
        }
    }
    // Handed over once all rows are done, so the rows of one spectrum cover the same stretch of
    // time.
    SpectDataPutSpectrum (a->data, a->power, a->settings.peakHold);
}
}

SpectAnalyzer* SpectAnalyzerCreate (const SpectAnalyzerSettings& settings, int channels)
{
    if (const char* why = refusal (settings, channels))
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (tag, "SpectAnalyzerCreate: refused (%s): window %d, transform %d, hop divisor %d, %d channels",
                        why, settings.windowLength, settings.fftLength, settings.hopDivisor, channels);
        return nullptr;
    }

    SpectAnalyzer* a = static_cast<SpectAnalyzer*> (DspCalloc (sizeof (SpectAnalyzer)));
    if (a == nullptr)
        return nullptr;
    const int n = settings.windowLength;
    const int m = settings.fftLength;
    a->settings = settings;
    a->channels = channels;
    a->rows = settings.monoMix ? 1 : (channels < SPECT_DATA_MAX_ROWS ? channels : SPECT_DATA_MAX_ROWS);
    a->hop = n / settings.hopDivisor;
    a->bins = m / 2 + 1;
    // A Hann window averages about one half and a sine splits between two mirrored bins, so
    // amplitude A peaks near A * N / 4. For N = 1024 that is 256 * A, and 4 / 1024 brings it back
    // to A, whatever the zero-padding.
    a->scale = 4.0f / (float) n;
    a->writePosition = 0;
    a->sinceAnalysis = 0;

    const bool complete = ChannelBuffersAlloc (a->ring, a->rows, (size_t) n)
                          && ChannelBuffersAlloc (a->power, a->rows, (size_t) a->bins);
    a->work = VecAlloc (2 * m);
    a->window = HannWindow (n);
    a->data = SpectDataCreate (SpectDataSize { m, a->rows });
    // The 0 selects the full layout, in which bin k lies at 2k and 2k + 1 up to M/2, as the power
    // loop expects. It is also why work holds 2M floats.
    a->fft = RealFftCreate (0, m);
    if (! complete || a->work == nullptr || a->window == nullptr || a->data == nullptr || a->fft == nullptr)
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (tag, "SpectAnalyzerCreate: out of memory for transform length %d", m);
        SpectAnalyzerDelete (a);
        return nullptr;
    }
    return a;
}

void SpectAnalyzerDelete (SpectAnalyzer* analyzer)
{
    if (analyzer == nullptr)
        return;
    RealFftDelete (analyzer->fft);
    VecFree (analyzer->work);
    ChannelBuffersFree (analyzer->power, SPECT_DATA_MAX_ROWS);
    ChannelBuffersFree (analyzer->ring, SPECT_DATA_MAX_ROWS);
    DspFree (analyzer->window);
    SpectDataDelete (analyzer->data);
    DspFree (analyzer);
}

void SpectAnalyzerPush (SpectAnalyzer* analyzer, const float* const* inputs, int n)
{
    if (analyzer == nullptr || inputs == nullptr)
        return;
    const int windowLength = analyzer->settings.windowLength;
    int offset = 0;
    while (n > 0)
    {
        // At least 1, since sinceAnalysis stays below hop, so the loop advances. With hop 256, 200
        // samples collected and a block of 100, it takes 56, analyses, then takes 44.
        const int untilAnalysis = analyzer->hop - analyzer->sinceAnalysis;
        const int chunk = untilAnalysis < n ? untilAnalysis : n;
        writeChunk (analyzer, inputs, offset, chunk);

        analyzer->writePosition += chunk;
        // The position meets the window length exactly, as hops divide it, so nothing is carried
        // over.
        if (analyzer->writePosition >= windowLength)
            analyzer->writePosition = 0;
        analyzer->sinceAnalysis += chunk;
        if (analyzer->sinceAnalysis >= analyzer->hop)
        {
            analyzer->sinceAnalysis = 0;
            analyse (analyzer);
        }
        offset += chunk;
        n -= chunk;
    }
}

void SpectAnalyzerClear (SpectAnalyzer* analyzer)
{
    if (analyzer == nullptr)
        return;
    // The first analyses after this see zeros ahead of the new samples until a full window has
    // been pushed.
    for (int r = 0; r < analyzer->rows; ++r)
        VecClear (analyzer->ring[r], analyzer->settings.windowLength);
    analyzer->writePosition = 0;
    analyzer->sinceAnalysis = 0;
    SpectDataClear (analyzer->data);
}

bool SpectAnalyzerRead (SpectAnalyzer* analyzer, float* const* out)
{
    return analyzer != nullptr && SpectDataRead (analyzer->data, out);
}

SpectDataSize SpectAnalyzerGetSize (const SpectAnalyzer* analyzer)
{
    return analyzer != nullptr ? SpectDataGetSize (analyzer->data) : SpectDataSize { 0, 0 };
}
