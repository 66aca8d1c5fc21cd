#include "dsp/BiquadCascade.h"

#include "dsp/AllocHooks.h"
#include "dsp/ChannelBuffers.h"
#include "dsp/DoublePair.h"
#include "dsp/VmLog.h"

#include <cstring>

namespace
{
const char* const logTag = "BiquadCascade";

bool acceptDesign (const BiquadCascade* cascade, int sections, const void* num, const void* den)
{
    if (sections > 0 && (num == nullptr || den == nullptr))
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (logTag, "design of %d sections without coefficients refused", sections);
        return false;
    }
    if (sections >= 0 && sections <= cascade->maxSections)
        return true;
    // Running only the first sections would pass much of what the design
    // must stop.
    if (VmLogLevel >= VM_LOG_ERROR)
        VmLogError (logTag, "design of %d sections refused: the cascade holds %d", sections,
                    cascade->maxSections);
    return false;
}

template <typename T>
bool loadDesign (BiquadCascade* cascade, int sections, const T* num, const T* den, T gain)
{
    if (!acceptDesign (cascade, sections, num, den))
        return false;
    for (int s = 0; s < sections; ++s)
    {
        double* c = cascade->coefs + 4 * s;
        c[0] = den[2 * s + 1];
        c[1] = num[2 * s + 1];
        c[2] = den[2 * s];
        c[3] = num[2 * s];
    }
    cascade->activeSections = sections;
    cascade->outputGain = gain;
    BiquadCascadeClear (cascade);
    return true;
}
}

BiquadCascade* BiquadCascadeCreate (int channels, int maxSections)
{
    if (channels < 1 || maxSections < 1)
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (logTag, "BiquadCascadeCreate: bad size (%d channels, %d sections)", channels, maxSections);
        return nullptr;
    }
    BiquadCascade* cascade = static_cast<BiquadCascade*> (DspCalloc (sizeof (BiquadCascade)));
    if (cascade == nullptr)
        return nullptr;
    cascade->channels = channels;
    cascade->maxSections = maxSections;
    cascade->coefs = static_cast<double*> (DspCalloc ((size_t) maxSections * 4 * sizeof (double)));
    cascade->states = static_cast<double**> (DspCalloc ((size_t) channels * sizeof (double*)));
    if (cascade->coefs == nullptr || cascade->states == nullptr
        || !ChannelBuffersAlloc (cascade->states, channels, (size_t) maxSections * 2))
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (logTag, "BiquadCascadeCreate: out of memory");
        BiquadCascadeDestroy (cascade);
        return nullptr;
    }
    return cascade;
}

void BiquadCascadeDestroy (BiquadCascade* cascade)
{
    if (cascade == nullptr)
        return;
    if (cascade->states != nullptr)
        ChannelBuffersFree (cascade->states, cascade->channels);
    DspFree (cascade->states);
    DspFree (cascade->coefs);
    DspFree (cascade);
}

bool BiquadCascadeLoad (BiquadCascade* cascade, const CascadeDesign& design)
{
    return BiquadCascadeLoadArrays (cascade, design.sections, design.num, design.den, design.gain);
}

bool BiquadCascadeLoadSingle (BiquadCascade* cascade, const CascadeDesignSingle& design)
{
    return BiquadCascadeLoadArraysSingle (cascade, design.sections, design.num, design.den, design.gain);
}

bool BiquadCascadeLoadArrays (BiquadCascade* cascade, int sections, const double* num, const double* den,
                              double gain)
{
    return loadDesign (cascade, sections, num, den, gain);
}

bool BiquadCascadeLoadArraysSingle (BiquadCascade* cascade, int sections, const float* num, const float* den,
                                    float gain)
{
    return loadDesign (cascade, sections, num, den, gain);
}

void BiquadCascadeSetActiveSections (BiquadCascade* cascade, int sections)
{
    cascade->activeSections = sections < 0 ? 0 : (sections > cascade->maxSections ? cascade->maxSections : sections);
}

namespace
{
// Samples of a channel pair taken through the sections per pass.
constexpr int kWaveChunk = 256;
// Sections run together in one wavefront: five keep their states and the
// values passed between them in the sixteen vector registers of x86-64.
constexpr int kWaveSections = 5;

// Runs Count sections, with coefs and the two channels' states (w2, w1 per
// section) as the cascade lays them out, over n samples of a channel pair in
// place. On step t section s filters sample t - s: the recursions of all
// sections are in flight at once instead of each section waiting for the one
// before it. Per sample and section the operations and their order are those
// of the plain loop, so the results are the same to the bit.
template <int Count>
void runSectionWave (const double* coefs, double* firstState, double* secondState, DoublePair* block, int n)
{
    DoublePair a2[Count], b2[Count], a1[Count], b1[Count], w2[Count], w1[Count], passed[Count];
    DOUBLE_PAIR_UNROLL
    for (int s = 0; s < Count; ++s)
    {
        const double* k = coefs + 4 * s;
        a2[s] = PairOf (k[0]);
        b2[s] = PairOf (k[1]);
        a1[s] = PairOf (k[2]);
        b1[s] = PairOf (k[3]);
        w2[s] = PairOf (firstState[2 * s], secondState[2 * s]);
        w1[s] = PairOf (firstState[2 * s + 1], secondState[2 * s + 1]);
        passed[s] = PairOf (0.0);
    }
    for (int t = 0; t < n + Count - 1; ++t)
    {
        // Last section first: each takes what its predecessor made on the
        // step before.
        DOUBLE_PAIR_UNROLL
        for (int s = Count - 1; s >= 0; --s)
        {
            const int i = t - s;
            if (i < 0 || i >= n)
                continue;
            const DoublePair v = s == 0 ? block[i] : passed[s - 1];
            const DoublePair w = v - a1[s] * w1[s] - a2[s] * w2[s];
            const DoublePair y = w + b1[s] * w1[s] + b2[s] * w2[s];
            w2[s] = w1[s];
            w1[s] = w;
            if (s == Count - 1)
                block[i] = y;
            else
                passed[s] = y;
        }
    }
    DOUBLE_PAIR_UNROLL
    for (int s = 0; s < Count; ++s)
    {
        firstState[2 * s] = FirstOf (w2[s]);
        firstState[2 * s + 1] = FirstOf (w1[s]);
        secondState[2 * s] = SecondOf (w2[s]);
        secondState[2 * s + 1] = SecondOf (w1[s]);
    }
}

void runSections (int count, const double* coefs, double* firstState, double* secondState, DoublePair* block, int n)
{
    switch (count)
    {
        case 1: runSectionWave<1> (coefs, firstState, secondState, block, n); break;
        case 2: runSectionWave<2> (coefs, firstState, secondState, block, n); break;
        case 3: runSectionWave<3> (coefs, firstState, secondState, block, n); break;
        case 4: runSectionWave<4> (coefs, firstState, secondState, block, n); break;
        default: runSectionWave<kWaveSections> (coefs, firstState, secondState, block, n); break;
    }
}
} // namespace

void BiquadCascadeProcess (BiquadCascade* cascade, const float* const* inputs, float* const* outputs, int n)
{
    const int sections = cascade->activeSections;
    const int waves = (sections + kWaveSections - 1) / kWaveSections;
    const DoublePair gain = PairOf (cascade->outputGain);
    for (int c = 0; c < cascade->channels; c += 2)
    {
        // Channels go through in pairs; a last odd one is paired with itself,
        // both lanes then computing (and storing) the same values.
        const int d = c + 1 < cascade->channels ? c + 1 : c;
        for (int done = 0; done < n; done += kWaveChunk)
        {
            const int m = n - done < kWaveChunk ? n - done : kWaveChunk;
            DoublePair block[kWaveChunk];
            for (int i = 0; i < m; ++i)
                block[i] = PairFromFloats (inputs[c] + done + i, inputs[d] + done + i);
            // Longer cascades run as a few waves of about equal length.
            for (int wave = 0, first = 0; wave < waves; ++wave)
            {
                const int count = (sections - first) / (waves - wave);
                runSections (count, cascade->coefs + 4 * first, cascade->states[c] + 2 * first,
                             cascade->states[d] + 2 * first, block, m);
                first += count;
            }
            for (int i = 0; i < m; ++i)
                PairToFloats (block[i] * gain, outputs[c] + done + i, outputs[d] + done + i);
        }
    }
}

void BiquadCascadeClear (BiquadCascade* cascade)
{
    for (int c = 0; c < cascade->channels; ++c)
        memset (cascade->states[c], 0, (size_t) cascade->maxSections * 2 * sizeof (double));
}
