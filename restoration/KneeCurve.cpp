#include "restoration/KneeCurve.h"

#include <cmath>

namespace
{
// One table of segments: segment k (k < 100) runs from y(k/100) to
// y((k+1)/100); the last one is flat at 0, where every curve ends.
struct KneeSegments
{
    UniformTableSegment soft[kKneeCurveSegments];
    UniformTableSegment medium[kKneeCurveSegments];
    UniformTableSegment hard[kKneeCurveSegments];

    KneeSegments()
    {
        fill (soft, [] (double t) { return 1.0 - std::sqrt (t); });
        fill (medium, [] (double t) { return 1.0 - t; });
        fill (hard, [] (double t) { return std::sqrt (1.0 - t); });
    }

    template <typename Curve>
    static void fill (UniformTableSegment* table, Curve y)
    {
        const int steps = kKneeCurveSegments - 1;
        for (int k = 0; k < steps; ++k)
        {
            const float start = (float) y ((double) k / steps);
            const float end = (float) y ((double) (k + 1) / steps);
            table[k] = { start, end - start };
        }
        table[steps] = { 0.0f, 0.0f };
    }
};

const KneeSegments kneeSegments;
} // namespace

// Scale 101, not 100: the tables are spread over slightly less than the unit
// ratio, so a bin within 1 % of its threshold is already fully reduced.
const KneeCurve KneeCurveSoft = { 0.0f, 1.0f, kKneeCurveSegments, 101.0f, kneeSegments.soft };
const KneeCurve KneeCurveMedium = { 0.0f, 1.0f, kKneeCurveSegments, 101.0f, kneeSegments.medium };
const KneeCurve KneeCurveHard = { 0.0f, 1.0f, kKneeCurveSegments, 101.0f, kneeSegments.hard };

const KneeCurve* KneeCurveByIndex (int index)
{
    if (index <= 0)
        return &KneeCurveSoft;
    if (index == 1)
        return &KneeCurveMedium;
    return &KneeCurveHard;
}

float KneeCurveEval (const KneeCurve* curve, float x)
{
    const UniformLookupTable table = { curve->xMin, curve->count, curve->scale, curve->segments };
    return TableLookupUniform (table, x);
}
