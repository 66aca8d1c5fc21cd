#include "dsp/BiquadCascade.h"

#include "dsp/AllocHooks.h"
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
    bool ok = cascade->coefs != nullptr && cascade->states != nullptr;
    for (int c = 0; ok && c < channels; ++c)
    {
        cascade->states[c] = static_cast<double*> (DspCalloc ((size_t) maxSections * 2 * sizeof (double)));
        ok = cascade->states[c] != nullptr;
    }
    if (!ok)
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
        for (int c = 0; c < cascade->channels; ++c)
            DspFree (cascade->states[c]);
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

void BiquadCascadeProcess (BiquadCascade* cascade, const float* const* inputs, float* const* outputs, int n)
{
    const int sections = cascade->activeSections;
    const double* coefs = cascade->coefs;
    const double gain = cascade->outputGain;
    for (int c = 0; c < cascade->channels; ++c)
    {
        const float* in = inputs[c];
        float* out = outputs[c];
        double* state = cascade->states[c];
        for (int i = 0; i < n; ++i)
        {
            double v = in[i];
            for (int s = 0; s < sections; ++s)
            {
                const double* k = coefs + 4 * s;
                double* st = state + 2 * s;
                const double w = v - k[2] * st[1] - k[0] * st[0];
                v = w + k[3] * st[1] + k[1] * st[0];
                st[0] = st[1];
                st[1] = w;
            }
            out[i] = (float) (v * gain);
        }
    }
}

void BiquadCascadeClear (BiquadCascade* cascade)
{
    for (int c = 0; c < cascade->channels; ++c)
        memset (cascade->states[c], 0, (size_t) cascade->maxSections * 2 * sizeof (double));
}
