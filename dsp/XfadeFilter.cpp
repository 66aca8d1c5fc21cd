/*
 * Filters through a biquad cascade and changes its design either at once or by crossfading to a
 * second cascade. A new design or the identity is stored first and then requested; it is loaded
 * immediately unless a fade is running, in which case loadPending stays set and XfadeFilterProcess
 * tries again at each chunk. During a fade the active cascade fades out while the spare one fades
 * in, and the two swap roles when fadeSamplesLeft reaches 0.
 */
#include "dsp/XfadeFilter.h"

#include "dsp/AllocHooks.h"
#include "dsp/ChannelBuffers.h"
#include "dsp/VectorOps.h"
#include "dsp/VmLog.h"

#include <utility>

namespace
{
const char* const logTag = "XfadeFilter";
constexpr int defaultFadeLength = 512;

void loadInto (XfadeFilter* filter, BiquadCascade* cascade)
{
    if (filter->designIsReal)
        BiquadCascadeLoad (cascade, filter->design);
    else
        BiquadCascadeLoadSingle (cascade, CascadeDesignIdentity);
}

// There is one slot for a waiting change. A second request during a fade replaces the first
// together with its fade choice, so only the latest is loaded when the fade ends.
void request (XfadeFilter* filter, bool fade)
{
    filter->fadeAsked = fade ? 1 : 0;
    filter->loadPending = 1;
    XfadeFilterApplyPending (filter);
}

bool fading (const XfadeFilter* filter)
{
    return filter->fadeSamplesLeft > 0;
}
}

XfadeFilter* XfadeFilterCreate (int channels, int maxSections)
{
    if (channels < 1 || maxSections < 1)
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (logTag, "XfadeFilterCreate: bad size (%d channels, %d sections)", channels, maxSections);
        return nullptr;
    }
    // XfadeFilterProcess keeps its channel pointers in arrays of this fixed size, so a larger
    // count is cut down here.
    if (channels > XFADE_FILTER_MAX_CHANNELS)
        channels = XFADE_FILTER_MAX_CHANNELS;

    // Zeroed memory means that no fade is running, so the request at the end of this function is
    // carried out at once.
    XfadeFilter* filter = static_cast<XfadeFilter*> (DspCalloc (sizeof (XfadeFilter)));
    if (filter == nullptr)
        return nullptr;
    filter->channels = channels;
    filter->maxSections = maxSections;
    filter->active = BiquadCascadeCreate (channels, maxSections);
    filter->spare = BiquadCascadeCreate (channels, maxSections);
    // Two coefficients per section in each array, matching the 2 * sections entries that
    // XfadeFilterSetDesign copies.
    filter->designNum = static_cast<double*> (DspCalloc ((size_t) maxSections * 2 * sizeof (double)));
    filter->designDen = static_cast<double*> (DspCalloc ((size_t) maxSections * 2 * sizeof (double)));
    if (filter->active == nullptr || filter->spare == nullptr || filter->designNum == nullptr
        || filter->designDen == nullptr || !ChannelBuffersAlloc (filter->scratch, channels, XFADE_FILTER_CHUNK))
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (logTag, "XfadeFilterCreate: out of memory");
        XfadeFilterDestroy (filter);
        return nullptr;
    }

    GainRampInit (&filter->fadeOut, channels);
    GainRampInit (&filter->fadeIn, channels);
    XfadeFilterSetFadeLength (filter, defaultFadeLength);
    // The design points at the filter's own arrays for good; later changes copy values into them
    // and set only sections and gain.
    filter->design = { 0, filter->designNum, filter->designDen, 1.0 };
    filter->designIsReal = 0;
    // Loads the identity without a fade, so the new filter has a loaded active cascade and starts
    // out idle.
    request (filter, false);
    return filter;
}

void XfadeFilterDestroy (XfadeFilter* filter)
{
    if (filter == nullptr)
        return;
    BiquadCascadeDestroy (filter->active);
    BiquadCascadeDestroy (filter->spare);
    DspFree (filter->designNum);
    DspFree (filter->designDen);
    ChannelBuffersFree (filter->scratch, XFADE_FILTER_MAX_CHANNELS);
    DspFree (filter);
}

bool XfadeFilterSetDesign (XfadeFilter* filter, const CascadeDesign& design, bool fade)
{
    // Checked here, not when the load finally happens: a load that waits for
    // a running fade has no one left to report to.
    if (design.sections < 0 || design.sections > filter->maxSections
        || (design.sections > 0 && (design.num == nullptr || design.den == nullptr)))
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (logTag, "design of %d sections refused: the filter holds %d", design.sections,
                        filter->maxSections);
        return false;
    }
    // Copying frees the caller from keeping its arrays alive while the load waits for a fade.
    // Three sections copy six entries from each array.
    for (int i = 0; i < 2 * design.sections; ++i)
    {
        filter->designNum[i] = design.num[i];
        filter->designDen[i] = design.den[i];
    }
    filter->design.sections = design.sections;
    filter->design.gain = design.gain;
    filter->designIsReal = 1;
    request (filter, fade);
    return true;
}

void XfadeFilterSetIdentity (XfadeFilter* filter, bool fade)
{
    filter->designIsReal = 0;
    request (filter, fade);
}

void XfadeFilterApplyPending (XfadeFilter* filter)
{
    // A running fade needs both cascades, so neither may be reloaded before it ends. The request
    // stays pending until then.
    if (fading (filter) || !filter->loadPending)
        return;
    if (!filter->fadeAsked || filter->fadeLength <= 0)
    {
        loadInto (filter, filter->active);
        filter->loadPending = 0;
        return;
    }
    // After an earlier fade the spare is the cascade that was faded out; its old state must not
    // sound in the new design.
    BiquadCascadeClear (filter->spare);
    loadInto (filter, filter->spare);
    // Each ramp is first put at its starting value and then sent to its target: 1 to 0 for the old
    // design, 0 to 1 for the new one.
    GainRampSetNow (&filter->fadeOut, 1.0f);
    GainRampSet (&filter->fadeOut, 0.0f, true);
    GainRampSetNow (&filter->fadeIn, 0.0f);
    GainRampSet (&filter->fadeIn, 1.0f, true);
    filter->loadPending = 0;
    filter->fadeSamplesLeft = filter->fadeLength;
}

void XfadeFilterSetFadeLength (XfadeFilter* filter, int samples)
{
    filter->fadeLength = samples;
    GainRampSetRampLength (&filter->fadeOut, samples);
    GainRampSetRampLength (&filter->fadeIn, samples);
}

void XfadeFilterProcess (XfadeFilter* filter, const float* const* inputs, float* const* outputs, int n)
{
    const int channels = filter->channels;
    // When idle the filter is the identity with nothing waiting, so a copy gives the result
    // without running a cascade.
    if (XfadeFilterIsIdle (filter))
    {
        VecMultiMove (outputs, inputs, channels, n);
        return;
    }

    const float* in[XFADE_FILTER_MAX_CHANNELS];
    float* out[XFADE_FILTER_MAX_CHANNELS];
    for (int done = 0; done < n;)
    {
        // The scratch buffers hold XFADE_FILTER_CHUNK samples, so longer blocks are split.
        const int chunk = n - done < XFADE_FILTER_CHUNK ? n - done : XFADE_FILTER_CHUNK;
        for (int c = 0; c < channels; ++c)
        {
            in[c] = inputs[c] + done;
            out[c] = outputs[c] + done;
        }
        // Called for each chunk, so a design that waited for a fade can start in the chunk after
        // the fade ended, within the same block.
        XfadeFilterApplyPending (filter);

        int m = 0;
        if (fading (filter))
        {
            // A fade can end inside a chunk: with 20 samples left and a chunk of 50, m is 20 and
            // the other 30 go through the active cascade alone, after the swap.
            m = filter->fadeSamplesLeft < (int64_t) chunk ? (int) filter->fadeSamplesLeft : chunk;
            // The spare cascade reads the input first: with in-place buffers
            // the active cascade's output overwrites it.
            BiquadCascadeProcess (filter->spare, in, filter->scratch, m);
            GainRampProcess (&filter->fadeIn, filter->scratch, filter->scratch, m);
            BiquadCascadeProcess (filter->active, in, out, m);
            GainRampProcess (&filter->fadeOut, out, out, m);
            VecMultiAdd (out, filter->scratch, channels, m);
            filter->fadeSamplesLeft -= m;
            if (filter->fadeSamplesLeft == 0)
                std::swap (filter->active, filter->spare);
        }
        // Without a fade m is 0 and this handles the whole chunk.
        if (m < chunk)
        {
            for (int c = 0; c < channels; ++c)
            {
                in[c] += m;
                out[c] += m;
            }
            BiquadCascadeProcess (filter->active, in, out, chunk - m);
        }
        done += chunk;
    }
}

void XfadeFilterReset (XfadeFilter* filter)
{
    // Clears the state of the cascades only; a running fade and a waiting load carry on.
    BiquadCascadeClear (filter->active);
    BiquadCascadeClear (filter->spare);
}

bool XfadeFilterIsIdle (const XfadeFilter* filter)
{
    // The fade must be tested as well: during a fade to the identity the other two conditions
    // already hold while the old design is still sounding.
    return !filter->designIsReal && !filter->loadPending && !fading (filter);
}
