/*
 * Runs a high-pass and then a low-pass, each an XfadeFilter that can fade from one design to the
 * next. Setters store the frequency, table index and enable flag of a side, and load a design into
 * it when the change has to be heard. A side that is off holds the identity. The setters read
 * filter->type and both sides, so BandLimitInit must have succeeded before they are called.
 */
#include "dsp/BandLimitFilter.h"

#include "dsp/AllocHooks.h"
#include "dsp/VectorOps.h"
#include "dsp/VmLog.h"

#include <cstring>

namespace
{
const char* const logTag = "BandLimit";
constexpr double fadeSeconds = 0.01;

// Taken over all types, so that BandLimitSelectType can later change row without reallocating the
// cascades.
int largestSectionCount()
{
    int largest = 1;
    for (const BandLimitTypeRow& row : BandLimitTypeTable)
        if (row.design.maxSections > largest)
            largest = row.design.maxSections;
    return largest;
}

// Loads the design at the stored index, or the identity when the filter is
// off.
void loadSide (XfadeFilter* side, const CascadeDesign* designs, int index, int enabled, bool fade)
{
    if (enabled)
        XfadeFilterSetDesign (side, designs[index], fade);
    else
        XfadeFilterSetIdentity (side, fade);
}

void setFreq (const BandLimitFilter* filter, XfadeFilter* side, const CascadeDesign* designs, float freq,
              float* storedFreq, int* storedIndex, int enabled, bool fade)
{
    const int index = BandLimitNearestCutoff (filter->type->design, freq, filter->sampleRate);
    // Frequencies that round to the same cut-off load nothing, so small moves of a control do not
    // start another fade.
    if (index != *storedIndex)
    {
        *storedIndex = index;
        // While the side is off just the index is stored; enabling it later loads the design found
        // there.
        if (enabled)
            XfadeFilterSetDesign (side, designs[index], fade);
    }
    *storedFreq = freq;
}
}

BandLimitFilter* BandLimitCreate (int channels, float sampleRate)
{
    BandLimitFilter* filter = static_cast<BandLimitFilter*> (DspCalloc (sizeof (BandLimitFilter)));
    if (filter == nullptr)
        return nullptr;
    if (!BandLimitInit (filter, channels, sampleRate))
    {
        DspFree (filter);
        return nullptr;
    }
    return filter;
}

bool BandLimitInit (BandLimitFilter* filter, int channels, float sampleRate)
{
    // Zeroed frequencies and flags are the starting state that BandLimitSelectType reads below.
    // Calling this on a filter already in use would lose its two sides, so release it first.
    memset (filter, 0, sizeof (BandLimitFilter));
    // Written as a negated comparison so that a NaN rate is refused too.
    if (channels < 1 || !(sampleRate > 0.0f))
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (logTag, "BandLimitInit: bad arguments (%d channels, rate %g)", channels, (double) sampleRate);
        return false;
    }
    filter->sampleRate = sampleRate;
    filter->channels = channels;

    const int maxSections = largestSectionCount();
    filter->lowpass = XfadeFilterCreate (channels, maxSections);
    filter->highpass = XfadeFilterCreate (channels, maxSections);
    if (filter->lowpass == nullptr || filter->highpass == nullptr)
    {
        BandLimitRelease (filter);
        return false;
    }
    // At 48000 Hz this gives 480 samples.
    BandLimitSetFadeLength (filter, (int) (sampleRate * fadeSeconds));
    // Has to follow the creation of both sides, as it loads them. With both flags at 0 each
    // receives the identity, so a new filter passes sound unchanged.
    BandLimitSelectType (filter, 0);
    return true;
}

void BandLimitRelease (BandLimitFilter* filter)
{
    if (filter == nullptr)
        return;
    XfadeFilterDestroy (filter->lowpass);
    XfadeFilterDestroy (filter->highpass);
    // Cleared pointers keep a later release from destroying the same side twice.
    filter->lowpass = nullptr;
    filter->highpass = nullptr;
}

void BandLimitDestroy (BandLimitFilter* filter)
{
    if (filter == nullptr)
        return;
    BandLimitRelease (filter);
    DspFree (filter);
}

void BandLimitSetLowpassFreq (BandLimitFilter* filter, float freq, bool fade)
{
    setFreq (filter, filter->lowpass, filter->type->design.lowpass, freq, &filter->lowpassFreq,
             &filter->lowpassIndex, filter->lowpassEnabled, fade);
}

void BandLimitSetHighpassFreq (BandLimitFilter* filter, float freq, bool fade)
{
    setFreq (filter, filter->highpass, filter->type->design.highpass, freq, &filter->highpassFreq,
             &filter->highpassIndex, filter->highpassEnabled, fade);
}

void BandLimitSetLowpassEnable (BandLimitFilter* filter, bool on, bool fade)
{
    filter->lowpassEnabled = on ? 1 : 0;
    // Loads even if the flag has not changed, so a repeated call with fade set asks for a fade
    // again.
    loadSide (filter->lowpass, filter->type->design.lowpass, filter->lowpassIndex, filter->lowpassEnabled, fade);
}

void BandLimitSetHighpassEnable (BandLimitFilter* filter, bool on, bool fade)
{
    filter->highpassEnabled = on ? 1 : 0;
    loadSide (filter->highpass, filter->type->design.highpass, filter->highpassIndex, filter->highpassEnabled,
              fade);
}

void BandLimitSelectType (BandLimitFilter* filter, int row)
{
    // An unknown row leaves the current type in place.
    if (row < 0 || row >= BAND_LIMIT_TYPE_COUNT)
        return;
    filter->type = &BandLimitTypeTable[row];
    const BandLimitDesign& design = filter->type->design;
    // An index belongs to the table of one type, so both are worked out again from the stored
    // frequencies.
    filter->lowpassIndex = BandLimitNearestCutoff (design, filter->lowpassFreq, filter->sampleRate);
    filter->highpassIndex = BandLimitNearestCutoff (design, filter->highpassFreq, filter->sampleRate);
    // Changing type takes effect without a fade, whichever sides are on.
    loadSide (filter->lowpass, design.lowpass, filter->lowpassIndex, filter->lowpassEnabled, false);
    loadSide (filter->highpass, design.highpass, filter->highpassIndex, filter->highpassEnabled, false);
}

void BandLimitProcess (BandLimitFilter* filter, const float* const* inputs, float* const* outputs, int n)
{
    // Channels past the limit are copied through unfiltered, on the idle path as well as the
    // filtered one.
    if (filter->channels > XFADE_FILTER_MAX_CHANNELS)
        VecMultiMove (outputs + XFADE_FILTER_MAX_CHANNELS, inputs + XFADE_FILTER_MAX_CHANNELS,
                      filter->channels - XFADE_FILTER_MAX_CHANNELS, n);
    if (BandLimitIsIdle (filter))
    {
        // The side's own channel count is used here, not the filter's, since the extra channels
        // were handled above.
        VecMultiMove (outputs, inputs, filter->lowpass->channels, n);
        return;
    }
    XfadeFilterProcess (filter->highpass, inputs, outputs, n);
    // Works in place on the high-pass result, so the high-pass has to run first.
    XfadeFilterProcess (filter->lowpass, outputs, outputs, n);
}

void BandLimitReset (BandLimitFilter* filter)
{
    XfadeFilterReset (filter->lowpass);
    XfadeFilterReset (filter->highpass);
}

void BandLimitSetFadeLength (BandLimitFilter* filter, int samples)
{
    XfadeFilterSetFadeLength (filter->lowpass, samples);
    XfadeFilterSetFadeLength (filter->highpass, samples);
}

bool BandLimitIsIdle (const BandLimitFilter* filter)
{
    // One side still at work is enough to send the block through both.
    return XfadeFilterIsIdle (filter->lowpass) && XfadeFilterIsIdle (filter->highpass);
}
