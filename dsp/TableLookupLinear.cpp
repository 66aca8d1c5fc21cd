/*
 * Evaluates piecewise-linear curves, finding the segment by bisection for free points and by one
 * multiplication for equal widths.
 */
#include "dsp/TableLookupLinear.h"

float TableLookupLinear (const LinearLookupTable& table, float x)
{
    const LinearTablePoint* pt = table.points;
    const int count = table.count;
    if (pt == nullptr || count <= 0)
        return 0.0f;
    if (x <= pt[0].x)
        return pt[0].y;
    if (x >= pt[count - 1].x)
        return pt[count - 1].y;

    int lo = 0;
    int hi = count - 1;
    while (lo + 1 < hi)
    {
        const int mid = (lo + hi) / 2;
        if (x >= pt[mid].x)
            lo = mid;
        else
            hi = mid;
    }
    // The search ends with pt[lo].x <= x < pt[hi].x, so the divisor is positive even if points
    // share an x.
    return pt[lo].y + (pt[hi].y - pt[lo].y) * (x - pt[lo].x) / (pt[hi].x - pt[lo].x);
}

float TableLookupUniform (const UniformLookupTable& table, float x)
{
    if (table.segments == nullptr || table.segmentCount <= 0)
        return 0.0f;

    // Position in segment widths: firstX 10, width 2 and x 15 give 2.5, so segment 2 at fraction
    // 0.5. NaN falls to the start of the table.
    const float a = (x - table.firstX) * table.inverseWidth;
    int k;
    float fraction;
    // Tested on a itself: truncation would send (-1, 0) into segment 0 below its start.
    if (!(a >= 0.0f))
    {
        k = 0;
        fraction = 0.0f;
    }
    else if (a >= (float) table.segmentCount)
    {
        k = table.segmentCount - 1;
        fraction = 1.0f;
    }
    else
    {
        k = (int) a;
        fraction = a - (float) k;
    }
    return fraction * table.segments[k].slope + table.segments[k].offset;
}
