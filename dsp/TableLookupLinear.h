// Piecewise-linear tables: clamped lookup in a table of (x, y) points and
// lookup in a table of uniform segments. Pure functions on constant tables,
// callable from any thread.
#pragma once

struct LinearTablePoint
{
    float x;
    float y;
};

// Points with x ascending.
struct LinearLookupTable
{
    const LinearTablePoint* points;
    int count;
};

// One segment of a uniform table: y = fraction * slope + offset.
struct UniformTableSegment
{
    float offset;
    float slope;
};

struct UniformLookupTable
{
    float firstX;
    int segmentCount;
    float inverseWidth;   // 1 / segment width
    const UniformTableSegment* segments;
};

// The first y at or below the first x, the last y at or above the last x,
// else linear interpolation between the two neighbouring points.
float TableLookupLinear (const LinearLookupTable& table, float x);

// The segment holding x, evaluated at x's fraction within it; below the first
// segment its start, beyond the last segment its end.
float TableLookupUniform (const UniformLookupTable& table, float x);
