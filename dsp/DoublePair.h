// Two doubles side by side in one vector register (two channels of one
// filter), for the audio-thread filter kernels. Every operation is lane-wise
// IEEE double arithmetic, so each lane gets exactly the result the scalar
// expression would; without SSE2 the same type is two plain doubles.
#pragma once

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define DOUBLE_PAIR_SSE2 1
#include <emmintrin.h>
#endif

// Fully unrolls the loop that follows (over a compile-time count), so that
// arrays indexed by it can live in registers.
#if defined(__clang__)
#define DOUBLE_PAIR_UNROLL _Pragma ("unroll")
#elif defined(__GNUC__)
#define DOUBLE_PAIR_UNROLL _Pragma ("GCC unroll 16")
#else
#define DOUBLE_PAIR_UNROLL
#endif

#if DOUBLE_PAIR_SSE2

struct DoublePair
{
    __m128d v;
};

inline DoublePair operator+ (DoublePair a, DoublePair b) { return { _mm_add_pd (a.v, b.v) }; }
inline DoublePair operator- (DoublePair a, DoublePair b) { return { _mm_sub_pd (a.v, b.v) }; }
inline DoublePair operator* (DoublePair a, DoublePair b) { return { _mm_mul_pd (a.v, b.v) }; }

// (x, x).
inline DoublePair PairOf (double x) { return { _mm_set1_pd (x) }; }
// (first, second).
inline DoublePair PairOf (double first, double second) { return { _mm_set_pd (second, first) }; }
inline double FirstOf (DoublePair p) { return _mm_cvtsd_f64 (p.v); }
inline double SecondOf (DoublePair p) { return _mm_cvtsd_f64 (_mm_unpackhi_pd (p.v, p.v)); }

// (*first, *second) widened to double.
inline DoublePair PairFromFloats (const float* first, const float* second)
{
    return { _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (first), _mm_load_ss (second))) };
}

// Each lane rounded to float and stored.
inline void PairToFloats (DoublePair p, float* first, float* second)
{
    const __m128 f = _mm_cvtpd_ps (p.v);
    _mm_store_ss (first, f);
    _mm_store_ss (second, _mm_shuffle_ps (f, f, 1));
}

// Each lane rounded to float and widened again, as a float buffer between
// two filters would do.
inline DoublePair PairRoundedToFloat (DoublePair p) { return { _mm_cvtps_pd (_mm_cvtpd_ps (p.v)) }; }

#else

struct DoublePair
{
    double first;
    double second;
};

inline DoublePair operator+ (DoublePair a, DoublePair b) { return { a.first + b.first, a.second + b.second }; }
inline DoublePair operator- (DoublePair a, DoublePair b) { return { a.first - b.first, a.second - b.second }; }
inline DoublePair operator* (DoublePair a, DoublePair b) { return { a.first * b.first, a.second * b.second }; }

inline DoublePair PairOf (double x) { return { x, x }; }
inline DoublePair PairOf (double first, double second) { return { first, second }; }
inline double FirstOf (DoublePair p) { return p.first; }
inline double SecondOf (DoublePair p) { return p.second; }

inline DoublePair PairFromFloats (const float* first, const float* second)
{
    return { (double) *first, (double) *second };
}

inline void PairToFloats (DoublePair p, float* first, float* second)
{
    *first = (float) p.first;
    *second = (float) p.second;
}

inline DoublePair PairRoundedToFloat (DoublePair p) { return { (double) (float) p.first, (double) (float) p.second }; }

#endif
