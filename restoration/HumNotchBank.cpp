#include "restoration/HumNotchBank.h"

#include "dsp/AllocHooks.h"
#include "dsp/VectorOps.h"

#include <algorithm>
#include <cstring>

namespace
{
bool sectionActive (const HumNotchBank* bank, int k)
{
    return k < bank->harmonics && bank->off == 0;
}

// Input to output, nothing where they are the same buffers.
void passThrough (int channels, const float* const* inputs, float* const* outputs, int64_t n)
{
    for (int c = 0; c < channels; ++c)
        if (inputs[c] != outputs[c])
            std::memmove (outputs[c], inputs[c], (size_t) n * sizeof (float));
}

// A section that will run its current coefficients through the whole block:
// no change running and none waiting to start.
bool sectionSteady (const EqObjInterp* eq)
{
    return eq->samplesLeft == 0 && eq->deferredParamsPending == 0 && eq->deferredTypePending == 0
        && eq->deferredBypassPending == 0;
}

// When every section that runs is steady, all of them go through one series
// kernel, which overlaps their recursions: the result is the same to the bit
// as processing one section after the other. False (nothing done) otherwise.
bool processSteadySeries (HumNotchBank* bank, const float* const* inputs, float* const* outputs, int64_t n)
{
    const BiquadCoefs* coefs[kHumNotchSections];
    double* states[kHumNotchSections];
    int running = 0;
    for (int k = 0; k < kHumNotchSections; ++k)
    {
        EqObjInterp* section = bank->sections[k];
        if (EqObjInterpIsBypassed (section))
            continue;
        if (! sectionSteady (section))
            return false;
        coefs[running] = &section->current;
        states[running] = section->state;
        ++running;
    }
    if (running == 0)
        return false;

    const float* in[kHumNotchMaxChannels];
    float* out[kHumNotchMaxChannels];
    for (int c = 0; c < bank->channels; ++c)
    {
        in[c] = inputs[c];
        out[c] = outputs[c];
    }
    // The kernel takes int counts and advances the pointers itself.
    for (int64_t done = 0; done < n;)
    {
        const int piece = (int) std::min<int64_t> (n - done, 1 << 30);
        BiquadRunMultiSeries (running, bank->channels, in, out, piece, coefs, states);
        done += piece;
    }
    return true;
}

void processRemoval (HumNotchBank* bank, const float* const* inputs, float* const* outputs, int64_t n)
{
    const int channels = bank->channels;
    if (bank->off != 0 && EqObjInterpIsBypassed (bank->sections[0]))
    {
        passThrough (channels, inputs, outputs, n);
        return;
    }
    if (processSteadySeries (bank, inputs, outputs, n))
        return;

    const float* inPlace[kHumNotchMaxChannels];
    for (int c = 0; c < channels; ++c)
        inPlace[c] = outputs[c];

    const float* const* source = inputs;
    for (int k = 0; k < kHumNotchSections; ++k)
    {
        if (EqObjInterpIsBypassed (bank->sections[k]))
            continue;
        EqObjInterpProcess (bank->sections[k], source, outputs, n);
        source = inPlace;
    }

    // Every section bypassed without the bank being off: pass the input on.
    if (source == inputs)
        passThrough (channels, inputs, outputs, n);
}

// All ten band-passes run on every chunk, so inactive ones fade their gain
// instead of switching.
void processExtraction (HumNotchBank* bank, const float* const* inputs, float* const* outputs, int64_t n)
{
    const int channels = bank->channels;
    int64_t done = 0;
    while (done < n)
    {
        const int64_t chunk = (n - done < kHumNotchChunk) ? n - done : kHumNotchChunk;
        const float* in[kHumNotchMaxChannels];
        for (int c = 0; c < channels; ++c)
            in[c] = inputs[c] + done;

        EqObjInterpProcess (bank->sections[0], in, bank->accumulator, chunk);
        for (int k = 1; k < kHumNotchSections; ++k)
        {
            EqObjInterpProcess (bank->sections[k], in, bank->scratch, chunk);
            for (int c = 0; c < channels; ++c)
                VecAdd (bank->accumulator[c], bank->scratch[c], (int) chunk);
        }
        for (int c = 0; c < channels; ++c)
            std::memcpy (outputs[c] + done, bank->accumulator[c], (size_t) chunk * sizeof (float));
        done += chunk;
    }
}

// A run of no samples applies the settings a section holds back behind a
// change that has ended. Done for every section before a piece is chosen, it
// reaches bypassed sections too, which are never run, and lets the piece end
// exactly where the changes it starts end.
void applyDeferredSettings (HumNotchBank* bank, const float* const* inputs, float* const* outputs)
{
    for (int k = 0; k < kHumNotchSections; ++k)
        EqObjInterpProcess (bank->sections[k], inputs, outputs, 0);
}

// Samples until the first running change of a section that processes ends,
// at most n. Cutting the block there lets a setting deferred behind that
// change start at the very next sample, however the caller cuts its blocks.
int64_t samplesUntilChangeEnds (const HumNotchBank* bank, int64_t n)
{
    int64_t piece = n;
    for (int k = 0; k < kHumNotchSections; ++k)
    {
        const EqObjInterp* section = bank->sections[k];
        const bool runs = bank->type != HUM_NOTCH_REMOVAL || ! EqObjInterpIsBypassed (section);
        if (runs && section->samplesLeft > 0 && section->samplesLeft < piece)
            piece = section->samplesLeft;
    }
    return piece;
}
}


HumNotchBank* HumNotchBankCreate (float sampleRate, int channels, int type)
{
    HumNotchBank* bank = (HumNotchBank*) DspCalloc (sizeof (HumNotchBank));
    if (bank == nullptr)
        return nullptr;

    bank->sampleRate = sampleRate;
    bank->type = type;
    bank->channels = channels > kHumNotchMaxChannels ? kHumNotchMaxChannels : (channels < 1 ? 1 : channels);

    bool ok = true;
    if (type != HUM_NOTCH_REMOVAL)
    {
        for (int c = 0; c < bank->channels; ++c)
        {
            bank->scratch[c] = (float*) DspCalloc (kHumNotchChunk * sizeof (float));
            bank->accumulator[c] = (float*) DspCalloc (kHumNotchChunk * sizeof (float));
            ok = ok && bank->scratch[c] != nullptr && bank->accumulator[c] != nullptr;
        }
    }
    // Sections cover exactly the channels the bank's own loops and buffers do.
    const int sectionType = (type != HUM_NOTCH_REMOVAL) ? BIQUAD_BANDPASS_INVERTED : BIQUAD_NOTCH;
    for (int k = 0; k < kHumNotchSections; ++k)
    {
        bank->sections[k] = EqObjInterpCreate (sectionType, bank->channels);
        ok = ok && bank->sections[k] != nullptr;
    }
    if (! ok)
    {
        HumNotchBankDelete (bank);
        return nullptr;
    }

    bank->f0 = 60.0f;
    HumNotchBankUpdate (bank, false);
    bank->width = 0.1f;
    HumNotchBankUpdate (bank, false);
    bank->harmonics = 1;
    HumNotchBankUpdate (bank, false);
    return bank;
}

void HumNotchBankSetFrequency (HumNotchBank* bank, float f0, bool interpolate)
{
    bank->f0 = f0;
    HumNotchBankUpdate (bank, interpolate);
}

void HumNotchBankSetWidth (HumNotchBank* bank, float width, bool interpolate)
{
    bank->width = width;
    HumNotchBankUpdate (bank, interpolate);
}

void HumNotchBankSetHarmonics (HumNotchBank* bank, int count, bool interpolate)
{
    if (count < 1)
        count = 1;
    else if (count > kHumNotchSections)
        count = kHumNotchSections;
    bank->harmonics = count;
    HumNotchBankUpdate (bank, interpolate);
}

void HumNotchBankSetOff (HumNotchBank* bank, bool off, bool interpolate)
{
    bank->off = off ? 1 : 0;
    HumNotchBankUpdate (bank, interpolate);
}

void HumNotchBankUpdate (HumNotchBank* bank, bool interpolate)
{
    for (int k = 0; k < kHumNotchSections; ++k)
    {
        const bool active = sectionActive (bank, k);
        BiquadParams params;
        params.sampleRate = bank->sampleRate;
        params.freq = (float) (k + 1) * bank->f0;
        params.shape = bank->width;
        params.gainDb = 0.0f;
        params.outGain = 1.0f;

        // An inactive notch is bypassed; an inactive band-pass keeps running
        // at gain 0 so that it fades rather than switches.
        if (bank->type == HUM_NOTCH_REMOVAL)
            EqObjInterpSetBypass (bank->sections[k], ! active, interpolate);
        else if (! active)
            params.outGain = 0.0f;

        EqObjInterpSetParams (bank->sections[k], params, interpolate);
    }
}

void HumNotchBankSetInterpLength (HumNotchBank* bank, int64_t samples)
{
    for (int k = 0; k < kHumNotchSections; ++k)
        EqObjInterpSetInterpLength (bank->sections[k], samples);
}

void HumNotchBankProcess (HumNotchBank* bank, const float* const* inputs, float* const* outputs, int64_t n)
{
    const float* in[kHumNotchMaxChannels];
    float* out[kHumNotchMaxChannels];
    for (int c = 0; c < bank->channels; ++c)
    {
        in[c] = inputs[c];
        out[c] = outputs[c];
    }

    while (n > 0)
    {
        applyDeferredSettings (bank, in, out);
        const int64_t piece = samplesUntilChangeEnds (bank, n);
        if (bank->type == HUM_NOTCH_REMOVAL)
            processRemoval (bank, in, out, piece);
        else
            processExtraction (bank, in, out, piece);
        for (int c = 0; c < bank->channels; ++c)
        {
            in[c] += piece;
            out[c] += piece;
        }
        n -= piece;
    }
}

void HumNotchBankReset (HumNotchBank* bank)
{
    for (int k = 0; k < kHumNotchSections; ++k)
        EqObjInterpReset (bank->sections[k]);
}

void HumNotchBankDelete (HumNotchBank* bank)
{
    if (bank == nullptr)
        return;
    for (int k = 0; k < kHumNotchSections; ++k)
        EqObjInterpDelete (bank->sections[k]);
    for (int c = 0; c < kHumNotchMaxChannels; ++c)
    {
        DspFree (bank->scratch[c]);
        DspFree (bank->accumulator[c]);
    }
    DspFree (bank);
}
