#include "restoration/GainCurve.h"

#include <cmath>

namespace
{
// Output of a lower part that is vertical, dB.
constexpr float verticalFloorDb = -96.0f;
// Below this the two parts count as parallel and get no knee.
constexpr float parallelLimit = 1e-6f;
}

void GainCurveBuild (GainCurve* curve, const GainCurveParams& p)
{
    const float r = p.ratio;
    const float s = 1.0f / r;
    Vec2 direction = r != 0.0f ? Vec2 { 1.0f, s } : Vec2 { 0.0f, 1.0f };
    Vec2Normalize (&direction);
    const float u = 1.0f / std::sqrt (2.0f);
    const Vec2 unity = { u, u };

    // A ratio up to 1 expands below the threshold, a larger one compresses
    // above it.
    curve->lower = r <= 1.0f ? direction : unity;
    curve->upper = r <= 1.0f ? unity : direction;

    const float lift = (r > 1.0f && p.autoMakeup) ? (s - 1.0f) * p.threshold : 0.0f;
    curve->corner = { p.threshold, p.threshold + lift + p.makeup };
    curve->kneeStart = Vec2Add (curve->corner, Vec2Scale (curve->lower, -p.knee));
    curve->kneeEnd = Vec2Add (curve->corner, Vec2Scale (curve->upper, p.knee));
    curve->centre = curve->corner;
    curve->radius = 0.0f;

    const Vec2 lo = curve->lower;
    const Vec2 up = curve->upper;
    const float w = lo.y * up.x - lo.x * up.y;
    if (std::fabs (w) < parallelLimit)
    {
        curve->kneeStart = curve->corner;
        curve->kneeEnd = curve->corner;
        return;
    }
    // The centre lies on the normals of both parts at the knee points.
    const float t = ((curve->kneeEnd.y - curve->kneeStart.y) * up.y + (curve->kneeEnd.x - curve->kneeStart.x) * up.x) / w;
    curve->centre = { curve->kneeStart.x + lo.y * t, curve->kneeStart.y - lo.x * t };
    curve->radius = Vec2Distance (curve->centre, curve->kneeStart);
}

float GainCurveEval (const GainCurve* c, float x)
{
    if (x < c->kneeStart.x)
    {
        if (c->lower.x == 0.0f)
            return verticalFloorDb;
        return c->kneeStart.y + (x - c->kneeStart.x) * c->lower.y / c->lower.x;
    }
    if (x >= c->kneeEnd.x)
        return c->kneeEnd.y + (x - c->kneeEnd.x) * c->upper.y / c->upper.x;
    const float dx = x - c->centre.x;
    // Rounding can take the square a hair below 0 next to the knee end.
    const float square = c->radius * c->radius - dx * dx;
    return c->centre.y + std::sqrt (square > 0.0f ? square : 0.0f);
}
