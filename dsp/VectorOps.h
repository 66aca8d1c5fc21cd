// Element-wise operations on single-precision sample buffers, single and
// multichannel, and a few operations on two-dimensional points. Pure and
// allocation-free except VecAlloc; called on the audio thread by every effect
// (VecAlloc only at creation).
#pragma once

// Copies n floats; correct for overlapping buffers.
void VecMove (float* dst, const float* src, int n);
// dst[i] += src[i].
void VecAdd (float* dst, const float* src, int n);
// dst[i] *= src[i].
void VecMul (float* dst, const float* src, int n);
// dst[i] = g * src[i].
void VecScaleCopy (float* dst, const float* src, int n, float g);
// buf[i] *= g.
void VecScale (float* buf, int n, float g);
// buf[i] = 0.
void VecClear (float* buf, int n);

// n zeroed floats from the allocation hooks; null when n < 1 or memory is
// short. Release with VecFree.
float* VecAlloc (int n);
void VecFree (float* buf);

// Per channel dst[c][i] += src[c][i].
void VecMultiAdd (float* const* dst, const float* const* src, int channels, int n);
// Per channel VecMove; a channel whose two pointers are equal is skipped.
void VecMultiMove (float* const* dst, const float* const* src, int channels, int n);
// Per channel VecClear.
void VecMultiClear (float* const* bufs, int channels, int n);
// true when all n samples are finite numbers (no NaN, no infinity); a few
// integer operations per sample.
bool VecAllFinite (const float* x, int n);
// VecAllFinite over every channel.
bool VecMultiAllFinite (const float* const* bufs, int channels, int n);

// A point or direction in the plane.
struct Vec2
{
    float x;
    float y;
};

// (g x, g y).
Vec2 Vec2Scale (Vec2 v, float g);
// a + b.
Vec2 Vec2Add (Vec2 a, Vec2 b);
// Euclidean distance between a and b.
float Vec2Distance (Vec2 a, Vec2 b);
// A quarter turn clockwise: (x, y) -> (y, -x).
Vec2 Vec2Rotate (Vec2 v);
// Scales v to length 1 in place and returns its former length; a zero vector
// stays as it is.
float Vec2Normalize (Vec2* v);
// x^2 + y^2.
float Vec2Square (Vec2 v);
