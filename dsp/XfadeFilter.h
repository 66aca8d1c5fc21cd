// A multichannel cascade filter that changes design without clicks: a new
// design is loaded into a spare cascade and cross-faded linearly against the
// running one. Created with its owner; set and processed on the owner's
// audio thread. Nothing allocates after creation.
#pragma once

#include "dsp/BiquadCascade.h"
#include "dsp/GainRamp.h"

#include <cstdint>

constexpr int XFADE_FILTER_MAX_CHANNELS = 8;
constexpr int XFADE_FILTER_CHUNK = 1024;

struct XfadeFilter
{
    int channels;                    // 1 .. 8
    int maxSections;
    BiquadCascade* active;
    BiquadCascade* spare;
    GainRamp fadeOut;
    GainRamp fadeIn;
    int fadeLength;                  // samples, 512 at creation
    int64_t fadeSamplesLeft;
    // The design to load; after loading it stays as the current design. Its
    // coefficients are copied into the filter's own storage, so the caller's
    // arrays need not outlive the call.
    CascadeDesign design;
    double* designNum;
    double* designDen;
    int fadeAsked;
    int loadPending;
    int designIsReal;                // 0: the identity
    float* scratch[XFADE_FILTER_MAX_CHANNELS];
};

// Two cascades of maxSections, the identity loaded, fade length 512. More
// than 8 channels are cut to 8 (further channels are not filtered). Null,
// with a log line, when channels or maxSections is below 1 or memory is
// short.
XfadeFilter* XfadeFilterCreate (int channels, int maxSections);
void XfadeFilterDestroy (XfadeFilter* filter);

// Asks for a new design, cross-faded in when fade is set and the fade length
// is positive, else at once (the filter state then starts from zero). While a
// cross-fade runs the request waits for its end; a later request replaces a
// waiting one. A design with more sections than the filter holds is refused:
// false, a log line, and nothing changes.
bool XfadeFilterSetDesign (XfadeFilter* filter, const CascadeDesign& design, bool fade);
// Asks for the identity (the filter passes its input unchanged).
void XfadeFilterSetIdentity (XfadeFilter* filter, bool fade);
// Starts a waiting request unless a cross-fade still runs.
void XfadeFilterApplyPending (XfadeFilter* filter);
// Cross-fade length in samples (0 or less: every change at once).
void XfadeFilterSetFadeLength (XfadeFilter* filter, int samples);

// n samples of every channel; the same buffers may stand in both arrays.
void XfadeFilterProcess (XfadeFilter* filter, const float* const* inputs, float* const* outputs, int n);
// Clears both cascades' state.
void XfadeFilterReset (XfadeFilter* filter);
// True with the identity, nothing waiting and no cross-fade running.
bool XfadeFilterIsIdle (const XfadeFilter* filter);
