// Static input/output curve of the gain computer in dB: two straight parts
// meeting at the threshold, joined by a circular arc that is tangent to both
// (the knee). Built when a setting changes and evaluated once per gain update,
// both on the audio thread.
#pragma once

#include "dsp/VectorOps.h"

struct GainCurveParams
{
    bool autoMakeup;   // compressor only: lifts the curve by (1/ratio - 1) x threshold
    float ratio;       // dB of input per dB of output below (ratio <= 1) or above (ratio > 1) the threshold
    float threshold;   // dB
    float makeup;      // dB
    float knee;        // dB, measured along each straight part from the corner
};

// Points in the (input dB, output dB) plane; directions are unit vectors of
// the two straight parts.
struct GainCurve
{
    Vec2 corner;
    Vec2 kneeStart;
    Vec2 kneeEnd;
    Vec2 centre;       // of the knee's circle
    Vec2 lower;        // direction below the knee
    Vec2 upper;        // direction above the knee
    float radius;
};

void GainCurveBuild (GainCurve* curve, const GainCurveParams& params);
// Output level in dB for an input level in dB; -96 below the knee when the
// lower part is vertical (a ratio of 0).
float GainCurveEval (const GainCurve* curve, float x);
