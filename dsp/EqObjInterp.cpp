/*
 * Runs one multichannel biquad whose settings can change without a jump, either by ramping the
 * coefficients or by cross-fading to a second filter. The setters record a target and prepare the
 * change, processing consumes it sample by sample, and landing makes the target current. An
 * interpolated setting that arrives after a change has begun to sound is held back and applied at
 * the start of a later processing call. Both kinds of change share the same second coefficient
 * set, so the cross-fade flag must match its contents.
 */
#include "dsp/EqObjInterp.h"

#include "dsp/AllocHooks.h"
#include "dsp/VmLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
bool changeRunning (const EqObjInterp* eq)
{
    return eq->samplesLeft != 0;
}

// A change that has processed at least one sample.
bool changeStarted (const EqObjInterp* eq)
{
    // A full count means the change is prepared but unheard, so a new setting may still replace it
    // outright.
    return eq->samplesLeft != 0 && eq->samplesLeft != eq->interpLength;
}

size_t stateBytes (int channels)
{
    return (size_t) channels * 2 * sizeof (double);
}

// Lands a running change on its target: the target's coefficients exactly and,
// after a cross-fade, the target filter's state.
void finishChange (EqObjInterp* eq)
{
    if (eq->flags & EQ_XFADE)
    {
        // During a cross-fade the second set holds the target filter itself; during a ramp it
        // holds increments, so the ramp lands on the saved target instead, which also drops the
        // rounding error of the repeated additions.
        eq->current = eq->second;
        memcpy (eq->state, eq->targetState, stateBytes (eq->channels));
    }
    else
    {
        eq->current = eq->savedTarget;
    }
    eq->currentType = eq->targetType;
    eq->currentParams = eq->targetParams;
    // Bypass counts as in effect only once the identity filter has been reached, not while the
    // change towards it is still running.
    if (eq->flags & EQ_BYPASS_REQUESTED)
        eq->flags |= EQ_BYPASS_IN_EFFECT;
    eq->flags &= ~EQ_XFADE;
    eq->samplesLeft = 0;
}

// Applies the deferred settings in their fixed order.
void applyDeferred (EqObjInterp* eq, bool interpolate)
{
    // Each step builds on the target left by the one before, so several deferred settings merge
    // into one change. With new parameters P and type 3 waiting, the first call heads for P with
    // the old type and the second for P with type 3, while the current filter has not moved.
    if (eq->deferredParamsPending)
    {
        eq->deferredParamsPending = 0;
        EqObjInterpSet (eq, eq->deferredParams, changeRunning (eq) ? eq->targetType : eq->currentType, interpolate);
    }
    if (eq->deferredTypePending)
    {
        eq->deferredTypePending = 0;
        EqObjInterpSet (eq, changeRunning (eq) ? eq->targetParams : eq->currentParams, eq->deferredType, interpolate);
    }
    if (eq->deferredBypassPending)
    {
        eq->deferredBypassPending = 0;
        EqObjInterpSetBypass (eq, eq->deferredBypass != 0, interpolate);
    }
}

void endAtOnce (EqObjInterp* eq, bool zeroState)
{
    // Landing comes first, so that the deferred settings start from the finished target; they are
    // then applied without interpolation, leaving no change running.
    if (changeRunning (eq))
        finishChange (eq);
    applyDeferred (eq, false);
    if (zeroState)
    {
        memset (eq->state, 0, stateBytes (eq->channels));
        memset (eq->targetState, 0, stateBytes (eq->channels));
    }
}
} // namespace

bool EqObjInterpInit (EqObjInterp* eq, int type, int channels)
{
    memset (eq, 0, sizeof (EqObjInterp));
    // The limit matches the fixed pointer arrays in EqObjInterpProcess. Coefficients stay zero,
    // which gives silence, until the first setting.
    eq->channels = std::min (kEqObjInterpMaxChannels, std::max (1, channels));
    eq->currentType = type;
    eq->targetType = type;
    eq->state = static_cast<double*> (DspCalloc (stateBytes (eq->channels)));
    eq->targetState = static_cast<double*> (DspCalloc (stateBytes (eq->channels)));
    if (eq->state == nullptr || eq->targetState == nullptr)
    {
        // One of the two buffers may exist; releasing both lets the caller free just the record.
        EqObjInterpFreeBuffers (eq);
        return false;
    }
    return true;
}

EqObjInterp* EqObjInterpCreate (int type, int channels)
{
    EqObjInterp* eq = static_cast<EqObjInterp*> (DspCalloc (sizeof (EqObjInterp)));
    if (eq == nullptr)
        return nullptr;
    if (!EqObjInterpInit (eq, type, channels))
    {
        DspFree (eq);
        return nullptr;
    }
    return eq;
}

void EqObjInterpFreeBuffers (EqObjInterp* eq)
{
    if (eq == nullptr)
        return;
    DspFree (eq->state);
    DspFree (eq->targetState);
    eq->state = nullptr;
    eq->targetState = nullptr;
}

void EqObjInterpDelete (EqObjInterp* eq)
{
    if (eq == nullptr)
        return;
    EqObjInterpFreeBuffers (eq);
    DspFree (eq);
}

void EqObjInterpSetInterpLength (EqObjInterp* eq, int64_t samples)
{
    // Zero makes later settings immediate; a change already running keeps its own count and step.
    eq->interpLength = std::max<int64_t> (0, samples);
}

bool EqObjInterpWantsXfade (const BiquadParams& oldParams, const BiquadParams& newParams)
{
    // A zero frequency marks a side that has no usable setting, such as a record never set, and
    // the ratio below could not be formed. Otherwise 1000 Hz to 2000 Hz still ramps, since 2.0 is
    // not above the limit, but 1000 Hz to 2500 Hz cross-fades.
    if (oldParams.freq == 0.0f || newParams.freq == 0.0f)
        return false;
    const float ratio = oldParams.freq > newParams.freq ? oldParams.freq / newParams.freq
                                                        : newParams.freq / oldParams.freq;
    return ratio > 2.0f || std::fabs (oldParams.shape - newParams.shape) > 0.5f
        || std::fabs (oldParams.gainDb - newParams.gainDb) > 12.0f;
}

void EqObjInterpSet (EqObjInterp* eq, const BiquadParams& params, int type, bool interpolate)
{
    if (changeStarted (eq) && VmLogLevel >= VM_LOG_DEBUG)
        VmLogDebug ("EqObjInterp", "unexpected interpCount %lld", (long long) eq->samplesLeft);

    // The comparison is with the filter now sounding, not with a pending target. Entering bypass
    // cross-fades, whereas leaving it with otherwise unchanged settings ramps from the identity.
    const bool xfade = type != eq->currentType || EqObjInterpWantsXfade (eq->currentParams, params)
                    || (eq->flags & EQ_BYPASS_REQUESTED) != 0;

    eq->targetType = type;
    eq->targetParams = params;
    // Settings made under bypass are still recorded above, so releasing it designs from the latest
    // ones.
    const BiquadCoefs target = (eq->flags & EQ_BYPASS_REQUESTED) ? kBiquadIdentity : BiquadDesign (type, params);

    if (interpolate && eq->interpLength != 0)
    {
        const double length = (double) eq->interpLength;
        eq->samplesLeft = eq->interpLength;
        if (xfade)
        {
            // The target filter starts from silence at weight 0 while the old one keeps its state;
            // over 100 samples the weight grows by 0.01 each.
            eq->xfadePos = 0.0f;
            eq->xfadeStep = (float) (1.0 / length);
            memset (eq->targetState, 0, stateBytes (eq->channels));
            eq->flags |= EQ_XFADE;
            eq->second = target;
        }
        else
        {
            eq->flags &= ~EQ_XFADE;
            eq->savedTarget = target;
            // Going from 1.0 to 1.5 over 100 samples gives an increment of 0.005. The kernel adds
            // it before each sample, so the last one already runs at the target, up to rounding.
            eq->second.b0 = (target.b0 - eq->current.b0) / length;
            eq->second.b1 = (target.b1 - eq->current.b1) / length;
            eq->second.b2 = (target.b2 - eq->current.b2) / length;
            eq->second.a1 = (target.a1 - eq->current.a1) / length;
            eq->second.a2 = (target.a2 - eq->current.a2) / length;
        }
        return;
    }

    // An immediate setting first ends a running change where it was heading,
    // so its leftovers (a target or increments) are never applied later.
    if (changeRunning (eq))
        finishChange (eq);

    eq->current = target;
    if (eq->flags & EQ_BYPASS_REQUESTED)
        eq->flags |= EQ_BYPASS_IN_EFFECT;
    eq->currentType = eq->targetType = type;
    eq->currentParams = eq->targetParams = params;
}

void EqObjInterpSetParams (EqObjInterp* eq, const BiquadParams& params, bool interpolate)
{
    if (interpolate && changeStarted (eq))
    {
        // A single slot is kept, so a later call during the same change overwrites the earlier
        // value.
        eq->deferredParams = params;
        eq->deferredParamsPending = 1;
        return;
    }
    EqObjInterpSet (eq, params, changeRunning (eq) ? eq->targetType : eq->currentType, interpolate);
}

void EqObjInterpSetType (EqObjInterp* eq, int type, bool interpolate)
{
    if (interpolate && changeStarted (eq))
    {
        eq->deferredType = type;
        eq->deferredTypePending = 1;
        return;
    }
    EqObjInterpSet (eq, changeRunning (eq) ? eq->targetParams : eq->currentParams, type, interpolate);
}

void EqObjInterpSetBypass (EqObjInterp* eq, bool on, bool interpolate)
{
    if (interpolate && changeStarted (eq))
    {
        eq->deferredBypass = on ? 1 : 0;
        eq->deferredBypassPending = 1;
        return;
    }
    if (on)
        eq->flags |= EQ_BYPASS_REQUESTED;
    else
        eq->flags &= ~(EQ_BYPASS_REQUESTED | EQ_BYPASS_IN_EFFECT);

    const bool running = changeRunning (eq);
    EqObjInterpSet (eq, running ? eq->targetParams : eq->currentParams,
                    running ? eq->targetType : eq->currentType, interpolate);
}

int EqObjInterpProcess (EqObjInterp* eq, const float* const* inputs, float* const* outputs, int64_t n)
{
    // Waiting settings are taken up only here, so a change that ends in the middle of a block does
    // not start the next one until the following call.
    if (!changeStarted (eq))
        applyDeferred (eq, true);

    const int channels = eq->channels;
    const float* in[kEqObjInterpMaxChannels];
    float* out[kEqObjInterpMaxChannels];
    double* states[kEqObjInterpMaxChannels];
    double* targetStates[kEqObjInterpMaxChannels];
    for (int ch = 0; ch < channels; ++ch)
    {
        // The kernels advance these pointers, so local copies keep the caller's arrays intact and
        // carry the position from piece to piece.
        in[ch] = inputs[ch];
        out[ch] = outputs[ch];
        states[ch] = eq->state + 2 * ch;
        targetStates[ch] = eq->targetState + 2 * ch;
    }

    int64_t done = 0;
    while (done < n)
    {
        // Kernels take int counts; long blocks go through in pieces.
        const int64_t rest = std::min<int64_t> (n - done, 1 << 30);
        if (eq->samplesLeft == 0)
        {
            BiquadRunMulti (channels, in, out, (int) rest, eq->current, states);
            done += rest;
            continue;
        }

        // Stops at the end of the change: with 100 samples left in a block of 256, 100 run through
        // it and 156 through the landed filter.
        const int chunk = (int) std::min (eq->samplesLeft, rest);
        if (eq->flags & EQ_XFADE)
            eq->xfadePos = BiquadRunMultiXfade (channels, in, out, chunk, eq->current, states,
                                                eq->second, targetStates, eq->xfadePos, eq->xfadeStep);
        else
            BiquadRunMultiInterp (channels, in, out, chunk, eq->current, eq->second, states);

        eq->samplesLeft -= chunk;
        done += chunk;
        if (eq->samplesLeft == 0)
            finishChange (eq);
    }
    return eq->samplesLeft != 0 ? 1 : 0;
}

void EqObjInterpReset (EqObjInterp* eq)
{
    endAtOnce (eq, true);
}

void EqObjInterpComplete (EqObjInterp* eq)
{
    // Keeps the filter state, so the audio carries on from its history, unlike a reset.
    endAtOnce (eq, false);
}

int EqObjInterpGetType (const EqObjInterp* eq)
{
    return changeRunning (eq) ? eq->targetType : eq->currentType;
}

BiquadParams EqObjInterpGetParams (const EqObjInterp* eq)
{
    return changeRunning (eq) ? eq->targetParams : eq->currentParams;
}

bool EqObjInterpIsBypassed (const EqObjInterp* eq)
{
    return (eq->flags & EQ_BYPASS_IN_EFFECT) != 0;
}

bool EqObjInterpCanChange (const EqObjInterp* eq)
{
    // False means that an interpolated setting made now would be deferred.
    return !changeStarted (eq);
}
