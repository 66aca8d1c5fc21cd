#include "restoration/DeBuzzFx.h"

#include "dsp/AllocHooks.h"
#include "dsp/VmLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double kTwoPi = 6.283185307179586;

// The period for a frequency: the quotient in single precision, then rounded
// to the nearest sample.
int32_t roundedPeriod (float sampleRate, float frequency)
{
    const float samplesPerPeriod = sampleRate / frequency;
    return (int32_t) ((double) samplesPerPeriod + 0.5);
}

int32_t smallestPowerOfTwoAtLeast (int32_t n)
{
    int32_t size = 1;
    while (size < n && size < (1 << 30))
        size <<= 1;
    return size;
}
}

DeBuzzFx::DeBuzzFx (float sampleRate, int channelCount, int combMode)
    : InterpFx (sampleRate, channelCount, channelCount, "DeBuzzFx")
{
    mode = combMode;
    channels = GetNumIn() < GetNumOut() ? GetNumIn() : GetNumOut();

    // The rings hold the longest period a retune can ask for, rounding
    // included, so that the read index never laps the write index.
    const int32_t truncated = (int32_t) (sampleRate / 20.0);
    const int32_t rounded = roundedPeriod (sampleRate, kDeBuzzLowestFreq);
    maxPeriod = rounded > truncated ? rounded : truncated;
    ringSize = maxPeriod < 1 ? 1 : smallestPowerOfTwoAtLeast (maxPeriod);
    mask = ringSize - 1;
    writeIndex = 0;

    ringsReady = true;
    for (int c = 0; c < channels; ++c)
    {
        rings[c] = (float*) DspCalloc ((size_t) ringSize * sizeof (float));
        ringsReady = ringsReady && rings[c] != nullptr;
    }
    if (! ringsReady && VmLogLevel >= VM_LOG_ERROR)
        VmLogError ("DeBuzzFx", "no memory for %d rings of %d samples; the comb passes audio unchanged",
                    channels, ringSize);

    FxParamInit (&bypassParam, this, "", 0.0f, 1.0f, 0.0f, onBypass, false);
    bypassed = 0;
    FxParamInit (&frequencyParam, this, "", 20.0f, 200.0f, 60.0f, onFrequency, true);
    FxParamInit (&widthParam, this, "", 1.0f, 100.0f, 10.0f, onWidth, true);
    SetInterpLength ((int64_t) (sampleRate * 0.01));
}

DeBuzzFx::~DeBuzzFx()
{
    for (int c = 0; c < kDeBuzzMaxRings; ++c)
        DspFree (rings[c]);
}

int DeBuzzFx::periodFor (float frequency) const
{
    int p = roundedPeriod (GetSampleRate(), frequency);
    if (p < 1)
        p = 1;
    if (p > ringSize)
        p = ringSize;
    return p;
}

DeBuzzGains DeBuzzCoeffs (const DeBuzzFx* fx)
{
    DeBuzzGains gains;
    if (fx->bypassParam.value != 0.0f)
    {
        gains.g = 0.0f;
        gains.b = 0.0f;
        gains.a = (fx->mode == DEBUZZ_REMOVAL) ? 1.0f : 0.0f;
        return gains;
    }

    const double fs = fx->GetSampleRate();
    const double omega = (double) (float) (fx->widthParam.value * 0.5) * kTwoPi / fs;
    const double c = std::cos (omega);
    const double r = std::sqrt (4.0 - (2.0 * c - 1.0) * 4.0);
    // (2 - r) / 2 is the per-sample pole radius; raised to the period it is
    // the comb's feedback, about exp (-pi width / f0).
    double radius = (2.0 - r) * 0.5;
    if (radius < 0.0)
        radius = 0.0;
    const int periodSamples = fx->periodFor (fx->frequencyParam.value);
    const float h = (float) std::pow (radius, periodSamples);

    gains.g = h;
    if (fx->mode == DEBUZZ_REMOVAL)
    {
        gains.b = -1.0f;
        gains.a = (h + 1.0f) * 0.5f;
    }
    else
    {
        // The complement of the removal comb: unity at the multiples, zero
        // half-way between them, and no program in the monitor.
        gains.b = 1.0f;
        gains.a = (1.0f - h) * 0.5f;
    }
    return gains;
}

bool DeBuzzFx::canGlide() const
{
    return CanInterpolate() && GetInterpLength() > 0;
}

void DeBuzzFx::moveGainsTo (const DeBuzzGains& targets, bool glide)
{
    gTarget = targets.g;
    bTarget = targets.b;
    aTarget = targets.a;
    if (glide)
    {
        const float length = (float) GetInterpLength();
        gStep = (gTarget - g) / length;
        bStep = (bTarget - b) / length;
        aStep = (aTarget - a) / length;
        StartInterp();
        return;
    }
    g = gTarget;
    b = bTarget;
    a = aTarget;
    gStep = bStep = aStep = 0.0f;
}

void DeBuzzFx::retune()
{
    period = periodFor (frequencyParam.value);
    readIndex = (writeIndex - period) & mask;
}

void DeBuzzFx::InterpEnd()
{
    g = gTarget;
    b = bTarget;
    a = aTarget;
    gStep = bStep = aStep = 0.0f;
}

void DeBuzzFx::onFrequency (FxParam*, Fx* owner)
{
    DeBuzzFx* fx = static_cast<DeBuzzFx*> (owner);
    // A bypassed comb is out of the signal path: retune it at once.
    if (! fx->canGlide() || fx->bypassed != 0)
    {
        fx->retune();
        fx->moveGainsTo (DeBuzzCoeffs (fx), false);
        return;
    }
    fx->RunOrQueue (fadeOutCommand);
    fx->RunOrQueue (retuneCommand);
    fx->RunOrQueue (fadeInCommand);
}

// g and b fall to 0, so that the output is a x while the period changes.
void DeBuzzFx::fadeOutCommand (InterpFx* base)
{
    DeBuzzFx* fx = static_cast<DeBuzzFx*> (base);
    fx->moveGainsTo ({ 0.0f, 0.0f, fx->a }, fx->canGlide());
}

void DeBuzzFx::retuneCommand (InterpFx* base)
{
    static_cast<DeBuzzFx*> (base)->retune();
}

// Back to gains computed for the new period, so that the notch width stays
// what the width cell says.
void DeBuzzFx::fadeInCommand (InterpFx* base)
{
    DeBuzzFx* fx = static_cast<DeBuzzFx*> (base);
    fx->moveGainsTo (DeBuzzCoeffs (fx), fx->canGlide());
}

void DeBuzzFx::onWidth (FxParam*, Fx* owner)
{
    DeBuzzFx* fx = static_cast<DeBuzzFx*> (owner);
    fx->moveGainsTo (DeBuzzCoeffs (fx), fx->canGlide() && fx->bypassed == 0);
}

void DeBuzzFx::onBypass (FxParam*, Fx* owner)
{
    DeBuzzFx* fx = static_cast<DeBuzzFx*> (owner);
    fx->RunOrQueue (bypassGlideCommand);
    fx->RunOrQueue (bypassCommitCommand);
}

void DeBuzzFx::bypassGlideCommand (InterpFx* base)
{
    DeBuzzFx* fx = static_cast<DeBuzzFx*> (base);
    fx->moveGainsTo (DeBuzzCoeffs (fx), fx->canGlide());
}

void DeBuzzFx::bypassCommitCommand (InterpFx* base)
{
    DeBuzzFx* fx = static_cast<DeBuzzFx*> (base);
    fx->bypassed = (fx->bypassParam.value != 0.0f) ? 1 : 0;
}

void DeBuzzFx::ClearState()
{
    for (int c = 0; c < channels; ++c)
        if (rings[c] != nullptr)
            std::memset (rings[c], 0, (size_t) ringSize * sizeof (float));
}

void DeBuzzFx::runComb (const float* const* inputs, float* const* outputs, int64_t n, bool gliding)
{
    float gEnd = g, bEnd = b, aEnd = a;
    for (int c = 0; c < channels; ++c)
    {
        const float* in = inputs[c];
        float* out = outputs[c];
        float* ring = rings[c];
        int32_t r = readIndex;
        int32_t w = writeIndex;
        float gc = g, bc = b, ac = a;

        int64_t i = 0;
        while (i < n)
        {
            // A run in which neither index wraps.
            int64_t run = n - i;
            if (run > ringSize - r)
                run = ringSize - r;
            if (run > ringSize - w)
                run = ringSize - w;

            if (gliding)
            {
                for (int64_t j = 0; j < run; ++j)
                {
                    const float d = ring[r + j];
                    const float e = gc * d + in[i + j];
                    ring[w + j] = e;
                    out[i + j] = (bc * d + e) * ac;
                    gc += gStep;
                    bc += bStep;
                    ac += aStep;
                }
            }
            else
            {
                for (int64_t j = 0; j < run; ++j)
                {
                    const float d = ring[r + j];
                    const float e = gc * d + in[i + j];
                    ring[w + j] = e;
                    out[i + j] = (bc * d + e) * ac;
                }
            }
            r = (int32_t) ((r + run) & mask);
            w = (int32_t) ((w + run) & mask);
            i += run;
        }
        gEnd = gc;
        bEnd = bc;
        aEnd = ac;
    }
    readIndex = (int32_t) ((readIndex + n) & mask);
    writeIndex = (int32_t) ((writeIndex + n) & mask);
    g = gEnd;
    b = bEnd;
    a = aEnd;
}

void DeBuzzFx::ProcessInterp (const float* const* inputs, float* const* outputs, int64_t n)
{
    if (! ringsReady)
    {
        ProcessSteady (inputs, outputs, n);
        return;
    }
    runComb (inputs, outputs, n, true);
}

// While bypassed the rings keep taking the input, which is what the comb
// writes with its feedback at 0: when the comb is switched back on, its echo
// continues the present signal (no old audio, no onset one period later).
void DeBuzzFx::trackInput (const float* const* inputs, int64_t n)
{
    for (int c = 0; c < channels; ++c)
    {
        const float* in = inputs[c];
        float* ring = rings[c];
        int32_t w = writeIndex;
        int64_t i = 0;
        while (i < n)
        {
            const int64_t run = std::min<int64_t> (n - i, ringSize - w);
            std::memcpy (ring + w, in + i, (size_t) run * sizeof (float));
            w = (int32_t) ((w + run) & mask);
            i += run;
        }
    }
    readIndex = (int32_t) ((readIndex + n) & mask);
    writeIndex = (int32_t) ((writeIndex + n) & mask);
}

void DeBuzzFx::ProcessSteady (const float* const* inputs, float* const* outputs, int64_t n)
{
    if (bypassed != 0 || ! ringsReady)
    {
        if (ringsReady)
            trackInput (inputs, n);
        for (int c = 0; c < channels; ++c)
        {
            if (mode == DEBUZZ_REMOVAL)
            {
                if (inputs[c] != outputs[c])
                    std::memmove (outputs[c], inputs[c], (size_t) n * sizeof (float));
            }
            else
                std::memset (outputs[c], 0, (size_t) n * sizeof (float));
        }
        return;
    }
    runComb (inputs, outputs, n, false);
}
