/*
 * Runs the input through two filter branches and adds the results, working in chunks. The setters
 * record each branch's switch and cut-off index and pass designs and gain targets to its filter
 * and ramp; the process call then applies them. Both branches share the same setter code through a
 * small struct of pointers into the complement. A cut-off set while its branch is off is only
 * stored, and is loaded when the branch is next enabled.
 */
#include "restoration/BandLimitComplement.h"

#include "dsp/AllocHooks.h"
#include "dsp/BandLimitDesign.h"
#include "dsp/VectorOps.h"

#include <initializer_list>

namespace
{
// The band limit's own row, so that each branch holds the opposite design at
// the very cut-off of the filter it mirrors.
const BandLimitDesign& rowDesign()
{
    return BandLimitTypeTable[0].design;
}

int largestSectionCount()
{
    // The maximum runs over all rows of the table, so it also covers row 0, whose designs are the
    // ones loaded here. Starting from 1 keeps the count positive whatever the table holds.
    int sections = 1;
    for (int row = 0; row < BAND_LIMIT_TYPE_COUNT; ++row)
        if (BandLimitTypeTable[row].design.maxSections > sections)
            sections = BandLimitTypeTable[row].design.maxSections;
    return sections;
}

// A view of one branch, built afresh for each call. It owns nothing: writes through its pointers
// change the complement itself, even when the Branch is passed as const.
struct Branch
{
    int32_t* index;
    int32_t* enabled;
    XfadeFilter* filter;
    GainRamp* ramp;
    const CascadeDesign* designs;
};

Branch branchA (BandLimitComplement* comp)
{
    // The crossing is deliberate: the high-pass switch and cut-off select from the low-pass
    // designs, so this branch passes what the high-pass removes.
    return { &comp->highpassIndex, &comp->highpassEnabled, comp->filterA, comp->rampA, rowDesign().lowpass };
}

Branch branchB (BandLimitComplement* comp)
{
    return { &comp->lowpassIndex, &comp->lowpassEnabled, comp->filterB, comp->rampB, rowDesign().highpass };
}

// Disabling only sends the ramp to 0 and leaves the filter's design in place. Enabling loads the
// design again even if the branch was already on, because setFreq may have moved the index while
// it was off.
void setEnable (const Branch& branch, bool enable, bool fade)
{
    *branch.enabled = enable ? 1 : 0;
    if (enable)
    {
        // A filter that has only held the identity takes its first design at
        // once, behind the silent branch ramp: a cross-fade from the identity
        // would put the whole program into the monitor for a moment.
        const bool heldOnlyIdentity = branch.filter->designIsReal == 0;
        XfadeFilterSetDesign (branch.filter, branch.designs[*branch.index], fade && ! heldOnlyIdentity);
        GainRampSet (branch.ramp, 1.0f, fade);
    }
    else
        GainRampSet (branch.ramp, 0.0f, fade);
}

void setFreq (const Branch& branch, float freq, float sampleRate, bool fade)
{
    // The frequency snaps to a tabled cut-off, so a small move that lands on the same index
    // returns early and starts no cross-fade.
    const int index = BandLimitNearestCutoff (rowDesign(), freq, sampleRate);
    if (index == *branch.index)
        return;
    *branch.index = index;
    if (*branch.enabled != 0)
        XfadeFilterSetDesign (branch.filter, branch.designs[index], fade);
}

// Samples in the next chunk: at most the scratch size, and never past the end
// of a running filter cross-fade, so that a cut-off waiting behind it starts
// at the very next sample however the caller cuts its blocks.
int nextChunk (const BandLimitComplement* comp, int64_t left)
{
    // With a 480-sample fade just started and nothing waiting behind it, a block of 1000 samples
    // is cut into 480, 512 and 8. Only fades with samples left are considered, so the chunk is at
    // least 1 while left is positive and the caller's loop moves on.
    int64_t chunk = left < kBandLimitComplementChunk ? left : kBandLimitComplementChunk;
    for (const XfadeFilter* filter : { comp->filterA, comp->filterB })
        if (filter->fadeSamplesLeft > 0 && filter->fadeSamplesLeft < chunk)
            chunk = filter->fadeSamplesLeft;
    return (int) chunk;
}
}

BandLimitComplement* BandLimitComplementCreate (int channels, float sampleRate)
{
    // The code below relies on zeroed memory: it gives both branches index 0 and the disabled
    // flag, and leaves null in every pointer not yet filled if creation has to be undone.
    BandLimitComplement* comp = (BandLimitComplement*) DspCalloc (sizeof (BandLimitComplement));
    if (comp == nullptr)
        return nullptr;

    comp->sampleRate = sampleRate;
    // The count is forced into 1 .. 2, so 0 becomes 1 and 6 becomes 2. The scratch array here and
    // the pointer arrays in the process call are sized for that maximum.
    comp->channels = channels > kBandLimitComplementMaxChannels ? kBandLimitComplementMaxChannels
                                                                : (channels < 1 ? 1 : channels);
    const int sections = largestSectionCount();
    comp->filterA = XfadeFilterCreate (comp->channels, sections);
    comp->filterB = XfadeFilterCreate (comp->channels, sections);
    comp->rampA = GainRampCreate (comp->channels);
    comp->rampB = GainRampCreate (comp->channels);
    // Failures are gathered in ok instead of returning at once, so a single exit below hands
    // whatever was allocated to the delete function.
    bool ok = comp->filterA != nullptr && comp->filterB != nullptr && comp->rampA != nullptr && comp->rampB != nullptr;
    for (int c = 0; c < comp->channels; ++c)
    {
        comp->scratch[c] = VecAlloc (kBandLimitComplementChunk);
        ok = ok && comp->scratch[c] != nullptr;
    }
    if (! ok)
    {
        BandLimitComplementDelete (comp);
        return nullptr;
    }

    // The ramps start open although the enabled flags are 0. The flags do not mute anything by
    // themselves; a branch falls silent only once its enable setter is called with false.
    GainRampSetNow (comp->rampA, 1.0f);
    GainRampSetNow (comp->rampB, 1.0f);
    GainRampSetRampLength (comp->rampA, 128);
    GainRampSetRampLength (comp->rampB, 128);
    // 10 ms in samples, 480 at 48000 Hz; the fraction is dropped.
    BandLimitComplementSetFadeLength (comp, (int) (sampleRate * 0.01));
    return comp;
}

void BandLimitComplementSetHighpassEnable (BandLimitComplement* comp, bool enable, bool fade)
{
    setEnable (branchA (comp), enable, fade);
}

void BandLimitComplementSetHighpassFreq (BandLimitComplement* comp, float freq, bool fade)
{
    setFreq (branchA (comp), freq, comp->sampleRate, fade);
}

void BandLimitComplementSetLowpassEnable (BandLimitComplement* comp, bool enable, bool fade)
{
    setEnable (branchB (comp), enable, fade);
}

void BandLimitComplementSetLowpassFreq (BandLimitComplement* comp, float freq, bool fade)
{
    setFreq (branchB (comp), freq, comp->sampleRate, fade);
}

void BandLimitComplementSetFadeLength (BandLimitComplement* comp, int samples)
{
    XfadeFilterSetFadeLength (comp->filterA, samples);
    XfadeFilterSetFadeLength (comp->filterB, samples);
}

void BandLimitComplementReset (BandLimitComplement* comp)
{
    // Only the filters are cleared; switches, cut-off indices and ramps keep their values.
    XfadeFilterReset (comp->filterA);
    XfadeFilterReset (comp->filterB);
}

// The two branches read the same input in parallel.
void BandLimitComplementProcess (BandLimitComplement* comp, const float* const* inputs, float* const* outputs,
                                 int64_t n)
{
    const int channels = comp->channels;
    int64_t done = 0;
    while (done < n)
    {
        const int chunk = nextChunk (comp, n - done);
        const float* in[kBandLimitComplementMaxChannels];
        float* out[kBandLimitComplementMaxChannels];
        for (int c = 0; c < channels; ++c)
        {
            in[c] = inputs[c] + done;
            out[c] = outputs[c] + done;
        }
        // Branch A goes to scratch because branch B still has to read the same input and writes
        // straight to the output. Both filters run even when their branch is switched off, so they
        // keep following the program and a later enable does not resume from old audio.
        XfadeFilterProcess (comp->filterA, in, comp->scratch, chunk);
        GainRampProcess (comp->rampA, comp->scratch, comp->scratch, chunk);
        XfadeFilterProcess (comp->filterB, in, out, chunk);
        GainRampProcess (comp->rampB, out, out, chunk);
        // The sum comes after both ramps, since each gain must act on its own branch alone.
        VecMultiAdd (out, comp->scratch, channels, chunk);
        done += chunk;
    }
}

void BandLimitComplementDelete (BandLimitComplement* comp)
{
    if (comp == nullptr)
        return;
    XfadeFilterDestroy (comp->filterA);
    XfadeFilterDestroy (comp->filterB);
    GainRampDestroy (comp->rampA);
    GainRampDestroy (comp->rampB);
    // Goes over every slot, not just the channels in use; the unused ones are still null from
    // creation.
    for (int c = 0; c < kBandLimitComplementMaxChannels; ++c)
        VecFree (comp->scratch[c]);
    DspFree (comp);
}
