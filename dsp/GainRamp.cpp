/*
 * Scales audio by a gain that either stands still or moves by a fixed step per sample towards a
 * target. The setters only write the ramp's fields; GainRampProcess does the moving and splits a
 * block into a ramped head and a steady tail. A samplesLeft above zero marks a running ramp.
 * Nothing locks the fields, so setting and processing must not overlap.
 */
#include "dsp/GainRamp.h"

#include "dsp/AllocHooks.h"

namespace
{
constexpr int64_t defaultRampLength = 128;

void startRamp (GainRamp* ramp, float gain)
{
    // Needs a rampLength above 0, as it divides below; both callers test that. Starting from the
    // current gain avoids a jump when a ramp is replaced midway. From 1 to 0 over 128 samples the
    // step is -1/128.
    ramp->samplesLeft = ramp->rampLength;
    ramp->target = gain;
    ramp->step = (gain - ramp->gain) / (float) ramp->rampLength;
}

void setAtOnce (GainRamp* ramp, float gain)
{
    ramp->gain = gain;
    ramp->target = gain;
    ramp->step = 0.0f;
    ramp->samplesLeft = 0;
}
}

GainRamp* GainRampCreate (int channels)
{
    GainRamp* ramp = static_cast<GainRamp*> (DspCalloc (sizeof (GainRamp)));
    if (ramp != nullptr)
        GainRampInit (ramp, channels);
    return ramp;
}

void GainRampInit (GainRamp* ramp, int channels)
{
    ramp->channels = channels < 0 ? 0 : channels;
    ramp->rampLength = defaultRampLength;
    setAtOnce (ramp, 1.0f);
}

void GainRampDestroy (GainRamp* ramp)
{
    DspFree (ramp);
}

void GainRampSetRampLength (GainRamp* ramp, int64_t samples)
{
    ramp->rampLength = samples < 0 ? 0 : samples;
}

void GainRampSet (GainRamp* ramp, float gain, bool ramped)
{
    // A running ramp is judged by where it is heading, not where it is: a
    // request to return to the starting gain before the first sample of a
    // ramp must not be taken for "already there", or the ramp would finish
    // at its old target and the request would be lost.
    const bool ramping = ramp->samplesLeft > 0;
    const float heading = ramping ? ramp->target : ramp->gain;
    const bool differs = !(gain == heading);   // NaN counts as different

    if (ramped && ramp->rampLength > 0)
    {
        if (!differs)
            return;
        // Happens when 1 is asked for again right after a ramp from 1 to 0 was set: there is no
        // distance to cover, so the ramp is cancelled.
        if (gain == ramp->gain)
            setAtOnce (ramp, gain);
        else
            startRamp (ramp, gain);
        return;
    }
    setAtOnce (ramp, gain);
}

void GainRampSetNow (GainRamp* ramp, float gain)
{
    setAtOnce (ramp, gain);
}

void GainRampForceRamp (GainRamp* ramp, float gain)
{
    // An equal gain gives a step of 0, yet GainRampIsRamping stays true until rampLength samples
    // have been processed.
    if (ramp->rampLength > 0)
        startRamp (ramp, gain);
    else
        setAtOnce (ramp, gain);
}

bool GainRampIsRamping (const GainRamp* ramp)
{
    return ramp->samplesLeft > 0;
}

void GainRampProcess (GainRamp* ramp, const float* const* inputs, float* const* outputs, int n)
{
    if (n <= 0)
        return;
    int done = 0;
    if (ramp->samplesLeft > 0)
    {
        const int m = ramp->samplesLeft < (int64_t) n ? (int) ramp->samplesLeft : n;
        float after = ramp->gain;
        // Every channel starts from the same ramp->gain; storing the result inside the loop would
        // start the second channel where the first ended.
        for (int c = 0; c < ramp->channels; ++c)
            after = GainRampMono (inputs[c], outputs[c], m, ramp->gain, ramp->step);
        ramp->samplesLeft -= m;
        // Landing on the target itself drops the rounding error that the repeated additions build
        // up.
        ramp->gain = ramp->samplesLeft == 0 ? ramp->target : after;
        if (ramp->samplesLeft == 0)
            ramp->step = 0.0f;
        done = m;
    }
    // With 128 samples left and a block of 512, the last 384 samples are scaled here at the target
    // gain.
    if (done < n)
        for (int c = 0; c < ramp->channels; ++c)
            GainApplyMono (inputs[c] + done, outputs[c] + done, n - done, ramp->gain);
}

void GainApplyMulti (const float* const* inputs, float* const* outputs, int channels, int n, float gain)
{
    for (int c = 0; c < channels; ++c)
        GainApplyMono (inputs[c], outputs[c], n, gain);
}

float GainRampMono (const float* in, float* out, int n, float gain, float step)
{
    for (int i = 0; i < n; ++i)
    {
        // The gain is used before it grows, so a ramp's first sample still has the old gain.
        out[i] = gain * in[i];
        gain += step;
    }
    return gain;
}

void GainApplyMono (const float* in, float* out, int n, float gain)
{
    for (int i = 0; i < n; ++i)
        out[i] = gain * in[i];
}
