// A multichannel biquad section whose setting can change while audio runs:
// small changes move the coefficients linearly, large ones (another type, a
// big jump, bypass) cross-fade from the old filter to the new one. Owned by
// one effect and touched only on the audio thread (its processing and its
// parameter callbacks); no locks, no allocation after creation.
#pragma once

#include "dsp/BiquadDesign.h"

#include <cstdint>

constexpr int kEqObjInterpMaxChannels = 8;

enum EqObjInterpFlags
{
    EQ_BYPASS_REQUESTED = 1,
    EQ_BYPASS_IN_EFFECT = 2,   // current coefficients are the identity because of bypass
    EQ_XFADE = 4               // the running change is a cross-fade
};

struct EqObjInterp
{
    int deferredParamsPending;
    BiquadParams deferredParams;
    int deferredTypePending;
    int deferredType;
    int deferredBypassPending;
    int deferredBypass;

    int flags;   // EqObjInterpFlags

    int currentType;
    int targetType;
    int channels;   // 1 .. 8

    BiquadParams currentParams;
    BiquadParams targetParams;

    BiquadCoefs current;
    BiquadCoefs second;         // cross-fade: the target; interpolation: per-sample increments
    BiquadCoefs savedTarget;    // interpolation: the exact coefficients to land on

    double* state;        // channels x {w1, w2}
    double* targetState;  // channels x {w1, w2}; the target filter's during a cross-fade

    float xfadePos;
    float xfadeStep;

    int64_t interpLength;   // samples; 0 makes every change immediate
    int64_t samplesLeft;    // in the running change; 0 = steady
};

// A new zeroed section of the type (BiquadType) for 1 to 8 channels (the count
// is limited to that range); it outputs silence until its first setting. Null
// when memory is short.
EqObjInterp* EqObjInterpCreate (int type, int channels);

// As EqObjInterpCreate in caller storage; returns false when the state
// buffers cannot be had (the section then has none and must not process).
bool EqObjInterpInit (EqObjInterp* eq, int type, int channels);

// Frees both state buffers and the record (created sections); null is ignored.
void EqObjInterpDelete (EqObjInterp* eq);

// Frees only the state buffers (initialised sections).
void EqObjInterpFreeBuffers (EqObjInterp* eq);

// Length of every later interpolated change, in samples (0 = immediate).
void EqObjInterpSetInterpLength (EqObjInterp* eq, int64_t samples);

// Starts a change to (params, type), interpolated when asked and the length is
// not 0, else at once. Callers use the three deferring setters below.
void EqObjInterpSet (EqObjInterp* eq, const BiquadParams& params, int type, bool interpolate);

// New parameters; deferred until the running change ends when interpolation is
// asked and that change has already processed samples.
void EqObjInterpSetParams (EqObjInterp* eq, const BiquadParams& params, bool interpolate);

// New type, deferred by the same rule.
void EqObjInterpSetType (EqObjInterp* eq, int type, bool interpolate);

// Bypass on (moves to the identity) or off (back to the design), deferred by
// the same rule.
void EqObjInterpSetBypass (EqObjInterp* eq, bool on, bool interpolate);

// Filters n samples of every channel from inputs[c] to outputs[c] (which may be
// the same buffers); returns 1 while a change still runs after the block.
int EqObjInterpProcess (EqObjInterp* eq, const float* const* inputs, float* const* outputs, int64_t n);

// Ends any running change at its target, applies deferred settings at once and
// zeroes the filter state.
void EqObjInterpReset (EqObjInterp* eq);

// As EqObjInterpReset but keeps the filter state.
void EqObjInterpComplete (EqObjInterp* eq);

// Target type while a change runs, else the current one.
int EqObjInterpGetType (const EqObjInterp* eq);

// Target parameters while a change runs, else the current ones.
BiquadParams EqObjInterpGetParams (const EqObjInterp* eq);

// Whether bypass is in effect (not merely requested).
bool EqObjInterpIsBypassed (const EqObjInterp* eq);

// False while a change runs that has already processed samples.
bool EqObjInterpCanChange (const EqObjInterp* eq);

// Whether a change from oldParams to newParams of one type cross-fades rather
// than interpolating coefficients (either frequency 0: never).
bool EqObjInterpWantsXfade (const BiquadParams& oldParams, const BiquadParams& newParams);
