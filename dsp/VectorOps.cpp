/*
 * Plain loops over float buffers, with some plane geometry and a finiteness test, none keeping
 * state between calls. The multichannel functions call the single-buffer ones once per channel, so
 * a count of zero or less does nothing at either level. VecAlloc and VecFree are a pair over the
 * allocation hooks, so a buffer from one must go back through the other.
 */
#include "dsp/VectorOps.h"

#include "dsp/AllocHooks.h"

#include <cmath>
#include <cstdint>
#include <cstring>

void VecMove (float* dst, const float* src, int n)
{
    // A negative n must stop here: cast to size_t it would become a huge byte count.
    if (n <= 0 || dst == src)
        return;
    // memmove already copies overlapping ranges correctly in either direction.
    memmove (dst, src, (size_t) n * sizeof (float));
}

void VecAdd (float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] += src[i];
}

void VecMul (float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] *= src[i];
}

void VecScaleCopy (float* dst, const float* src, int n, float g)
{
    for (int i = 0; i < n; ++i)
        dst[i] = g * src[i];
}

void VecScale (float* buf, int n, float g)
{
    for (int i = 0; i < n; ++i)
        buf[i] *= g;
}

void VecClear (float* buf, int n)
{
    if (n > 0)
        memset (buf, 0, (size_t) n * sizeof (float));
}

float* VecAlloc (int n)
{
    if (n < 1)
        return nullptr;
    return static_cast<float*> (DspCalloc ((size_t) n * sizeof (float)));
}

void VecFree (float* buf)
{
    DspFree (buf);
}

void VecMultiAdd (float* const* dst, const float* const* src, int channels, int n)
{
    for (int c = 0; c < channels; ++c)
        VecAdd (dst[c], src[c], n);
}

void VecMultiMove (float* const* dst, const float* const* src, int channels, int n)
{
    for (int c = 0; c < channels; ++c)
        if (dst[c] != src[c])
            VecMove (dst[c], src[c], n);
}

void VecMultiClear (float* const* bufs, int channels, int n)
{
    for (int c = 0; c < channels; ++c)
        VecClear (bufs[c], n);
}

Vec2 Vec2Scale (Vec2 v, float g)
{
    return { v.x * g, v.y * g };
}

Vec2 Vec2Add (Vec2 a, Vec2 b)
{
    return { a.x + b.x, a.y + b.y };
}

float Vec2Distance (Vec2 a, Vec2 b)
{
    return std::sqrt (Vec2Square ({ a.x - b.x, a.y - b.y }));
}

Vec2 Vec2Rotate (Vec2 v)
{
    return { v.y, -v.x };
}

float Vec2Normalize (Vec2* v)
{
    // A zero vector has length 0 and skips the divisions, which would otherwise give NaN; a NaN
    // length also fails the comparison and leaves v as it was.
    const float length = std::sqrt (Vec2Square (*v));
    if (length > 0.0f)
    {
        v->x /= length;
        v->y /= length;
    }
    return length;
}

float Vec2Square (Vec2 v)
{
    return v.x * v.x + v.y * v.y;
}

bool VecAllFinite (const float* x, int n)
{
    // A sample is not finite when its exponent is all ones, that is when its
    // magnitude bits are at least those of infinity; adding one exponent step
    // then carries into bit 31. Only ands, adds and ors, over eight lanes the
    // compiler can run as vectors.
    uint32_t lanes[8] = {};
    // Shared by both loops: with n = 19 the lanes take samples 0 to 15 and the tail loop 16 to 18.
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k)
        {
            uint32_t bits;
            // Copying the bytes reads the bit pattern without breaking the aliasing rules.
            memcpy (&bits, x + i + k, sizeof (bits));
            // The largest finite magnitude 0x7f7fffff becomes 0x7fffffff, bit 31 clear; infinity
            // 0x7f800000 becomes 0x80000000, bit 31 set, and NaNs lie above it. The mask removes
            // the sign first, so negative samples do not look bad.
            lanes[k] |= (bits & 0x7fffffffu) + 0x00800000u;
        }
    uint32_t any = 0;
    for (; i < n; ++i)
    {
        uint32_t bits;
        memcpy (&bits, x + i, sizeof (bits));
        any |= (bits & 0x7fffffffu) + 0x00800000u;
    }
    for (uint32_t lane : lanes)
        any |= lane;
    return (any & 0x80000000u) == 0;
}

bool VecMultiAllFinite (const float* const* bufs, int channels, int n)
{
    // Stops at the first channel with a bad sample; no channels at all counts as finite.
    for (int c = 0; c < channels; ++c)
        if (! VecAllFinite (bufs[c], n))
            return false;
    return true;
}
