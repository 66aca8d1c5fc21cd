// The knee of the noise reducer: a tabulated function that turns a bin's
// noise-to-signal ratio (0 .. 1) into a gain. Three constant tables, read on
// the audio thread by the noise reducer.
#pragma once

#include "dsp/TableLookupLinear.h"

constexpr int kKneeCurveCount = 3;
constexpr int kKneeCurveSegments = 101;

struct KneeCurve
{
    float xMin;
    float xMax;
    int count;                             // segments
    float scale;                           // segments per unit of x
    const UniformTableSegment* segments;   // {offset, slope} each
};

// y(t) tabulated at t = k / 100 over segments of width 1 / 101, so y reaches
// its end value 0 at x = 100 / 101. Index 0 "Soft": 1 - sqrt(t); 1 "Medium":
// 1 - t; 2 "Hard": sqrt(1 - t). Filled before main() runs.
extern const KneeCurve KneeCurveSoft;
extern const KneeCurve KneeCurveMedium;
extern const KneeCurve KneeCurveHard;

// The table of a knee index, clamped to 0 .. 2.
const KneeCurve* KneeCurveByIndex (int index);

// The curve at x: the start value below xMin (and for NaN), the end of the
// last segment from xMin + count / scale on, linear within a segment.
float KneeCurveEval (const KneeCurve* curve, float x);
