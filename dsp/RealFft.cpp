/*
 * Computes the real-input transform with FFTW from size 8 upwards and with written-out formulas
 * for sizes 1, 2 and 4. With an engine, data goes from the caller's buffer through two aligned
 * arrays the plans are bound to, and back in the packed or full layout. Whether the engine pointer
 * is null selects the path in both directions. The arrays belong to the transform and are
 * overwritten by every run, so one transform serves one call at a time, while separate transforms
 * can run in parallel.
 */
#include "dsp/RealFft.h"

#include "dsp/AllocHooks.h"
#include "dsp/VmLog.h"

#include <fftw3.h>

#include <cstring>
#include <mutex>

struct RealFftEngine
{
    fftwf_plan forward;     // work (N reals) -> spectrum (N/2 + 1 complex)
    fftwf_plan inverse;     // spectrum -> work; destroys the spectrum
    float* spectrum;        // N + 2 floats, interleaved re / im, aligned
    void* spectrumBlock;    // the allocation behind spectrum
    void* workBlock;        // the allocation behind the transform's work
};

namespace
{
const char* const tag = "RealFft";

// Also keeps N within the int that FFTW's planner takes.
constexpr int64_t largestSize = (int64_t) 1 << 30;

// Below this size the transform is computed directly.
constexpr int64_t smallestEngineSize = 8;

// Vector units want aligned data; 64 bytes covers every SIMD width the
// engine uses.
constexpr size_t alignment = 64;

// The engine's planner keeps process-wide state and is not thread-safe: every
// plan creation and destruction in the process goes through this lock.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

float* alignedFloats (size_t count, void** block)
{
    *block = DspCalloc (count * sizeof (float) + alignment);
    if (*block == nullptr)
        return nullptr;
    // Rounds up to the next multiple of 64: address 4112 becomes 4160. The shift is at most 63
    // bytes, which the extra bytes requested above cover. Only the unrounded block pointer may be
    // freed, so it is handed back separately.
    const uintptr_t address = (reinterpret_cast<uintptr_t> (*block) + alignment - 1) & ~(uintptr_t) (alignment - 1);
    return reinterpret_cast<float*> (address);
}

bool isPowerOfTwo (int64_t n)
{
    // n & (n - 1) clears the lowest set bit: 8 & 7 is 0, but 12 & 11 leaves 8. Zero would pass
    // that test too, hence the lower bound.
    return n >= 1 && (n & (n - 1)) == 0;
}

// Also takes a half-built engine from createEngine, so either plan may be null.
void destroyEngine (RealFftEngine* engine)
{
    if (engine == nullptr)
        return;
    {
        // The plans go before the arrays they refer to, and the lock covers only the planner
        // calls, not the freeing of memory.
        std::lock_guard<std::mutex> hold (plannerLock());
        if (engine->forward != nullptr)
            fftwf_destroy_plan (engine->forward);
        if (engine->inverse != nullptr)
            fftwf_destroy_plan (engine->inverse);
    }
    DspFree (engine->spectrumBlock);
    DspFree (engine->workBlock);
    DspFree (engine);
}

// On success *work is the time-domain array, owned by the engine through workBlock. After a
// failure it must not be used, since its block has been released; RealFftCreate drops it with the
// whole record.
RealFftEngine* createEngine (int n, float** work)
{
    RealFftEngine* engine = static_cast<RealFftEngine*> (DspCalloc (sizeof (RealFftEngine)));
    if (engine == nullptr)
        return nullptr;
    *work = alignedFloats ((size_t) n, &engine->workBlock);
    engine->spectrum = alignedFloats ((size_t) n + 2, &engine->spectrumBlock);
    if (*work == nullptr || engine->spectrum == nullptr)
    {
        destroyEngine (engine);
        return nullptr;
    }

    fftwf_complex* spectrum = reinterpret_cast<fftwf_complex*> (engine->spectrum);
    {
        // Estimated plans: creation stays fast even at the largest sizes the
        // analyser uses, and the arrays are not touched while planning.
        std::lock_guard<std::mutex> hold (plannerLock());
        // Both plans are bound to these two arrays, so fftwf_execute needs no pointers and the
        // arrays must outlive the plans.
        engine->forward = fftwf_plan_dft_r2c_1d (n, *work, spectrum, FFTW_ESTIMATE);
        engine->inverse = fftwf_plan_dft_c2r_1d (n, spectrum, *work, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    }
    if (engine->forward == nullptr || engine->inverse == nullptr)
    {
        destroyEngine (engine);
        return nullptr;
    }
    return engine;
}

// Handles n = 1, 2 and 4 only; anything else would run the 4-point code. The samples are read into
// locals first because the results overwrite them in the same buffer.
void forwardDirect (int64_t n, int packed, float* b)
{
    if (n == 1)
    {
        // A packed buffer of size 1 has no second float, so it is written only in the full layout.
        if (! packed)
            b[1] = 0.0f;
        return;
    }
    if (n == 2)
    {
        const float x0 = b[0], x1 = b[1];
        b[0] = x0 + x1;
        if (packed)
        {
            b[1] = x0 - x1;
        }
        else
        {
            b[1] = 0.0f;
            b[2] = x0 - x1;
            b[3] = 0.0f;
        }
        return;
    }
    // Samples 1, 2, 3, 4 give dc 10, nyquist -2 and bin 1 = -2 + 2j. Packed that is 10, -2, -2, 2;
    // in the full layout bin 3 follows as the conjugate -2 - 2j.
    const float x0 = b[0], x1 = b[1], x2 = b[2], x3 = b[3];
    const float dc = (x0 + x2) + (x1 + x3);
    const float nyquist = (x0 + x2) - (x1 + x3);
    const float re1 = x0 - x2;
    const float im1 = -(x1 - x3);
    if (packed)
    {
        b[0] = dc;
        b[1] = nyquist;
        b[2] = re1;
        b[3] = im1;
    }
    else
    {
        b[0] = dc;
        b[1] = 0.0f;
        b[2] = re1;
        b[3] = im1;
        b[4] = nyquist;
        b[5] = 0.0f;
        b[6] = re1;
        b[7] = -im1;
    }
}

// The 1/N scaling is folded into the factors 0.5 and 0.25, and size 1 needs none. In the full
// layout the mirrored bin 3 of size 4 is not read.
void inverseDirect (int64_t n, int packed, float* b)
{
    if (n == 1)
        return;
    if (n == 2)
    {
        const float dc = b[0];
        const float nyquist = packed ? b[1] : b[2];
        b[0] = 0.5f * (dc + nyquist);
        b[1] = 0.5f * (dc - nyquist);
        return;
    }
    // Packed 10, -2, -2, 2 gives 0.25 * (8 - 4) = 1, then 2, 3 and 4, the samples of the forward
    // example.
    const float dc = b[0];
    const float nyquist = packed ? b[1] : b[4];
    const float re1 = b[2];
    const float im1 = b[3];
    b[0] = 0.25f * ((dc + nyquist) + 2.0f * re1);
    b[1] = 0.25f * ((dc - nyquist) - 2.0f * im1);
    b[2] = 0.25f * ((dc + nyquist) - 2.0f * re1);
    b[3] = 0.25f * ((dc - nyquist) + 2.0f * im1);
}
}

RealFft* RealFftCreate (int packed, int64_t n)
{
    if (! isPowerOfTwo (n) || n > largestSize)
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (tag, "RealFftCreate: size %lld is not a power of two from 1 to %lld", (long long) n,
                        (long long) largestSize);
        return nullptr;
    }

    RealFft* fft = static_cast<RealFft*> (DspCalloc (sizeof (RealFft)));
    if (fft == nullptr)
        return nullptr;
    fft->size = n;
    fft->packed = packed != 0 ? 1 : 0;
    // Smaller sizes leave engine null, which sends both transforms to the direct formulas.
    if (n >= smallestEngineSize)
    {
        fft->engine = createEngine ((int) n, &fft->work);
        if (fft->engine == nullptr)
        {
            if (VmLogLevel >= VM_LOG_ERROR)
                VmLogError (tag, "RealFftCreate: no transform of size %lld", (long long) n);
            DspFree (fft);
            return nullptr;
        }
    }
    return fft;
}

void RealFftForward (RealFft* fft, float* buffer)
{
    const int64_t n = fft->size;
    if (fft->engine == nullptr)
    {
        forwardDirect (n, fft->packed, buffer);
        return;
    }

    float* spectrum = fft->engine->spectrum;
    // The plan reads from work, not from the caller's buffer, which therefore needs no special
    // alignment.
    memcpy (fft->work, buffer, (size_t) n * sizeof (float));
    fftwf_execute (fft->engine->forward);

    const int64_t half = n / 2;
    if (fft->packed)
    {
        buffer[0] = spectrum[0];
        // Bin N/2 is real, so its real part fits the slot where the always-zero imaginary part of
        // bin 0 would be. The bins between keep their positions.
        buffer[1] = spectrum[2 * half];
        memcpy (buffer + 2, spectrum + 2, (size_t) (n - 2) * sizeof (float));
        return;
    }

    memcpy (buffer, spectrum, (size_t) (n + 2) * sizeof (float));
    buffer[1] = 0.0f;
    buffer[n + 1] = 0.0f;
    // FFTW delivers bins 0 to N/2 only; the rest are conjugates. For N = 8, bin 5 is taken from
    // bin 3: buffer[10] = spectrum[6] and buffer[11] = -spectrum[7].
    for (int64_t k = half + 1; k < n; ++k)
    {
        buffer[2 * k] = spectrum[2 * (n - k)];
        buffer[2 * k + 1] = -spectrum[2 * (n - k) + 1];
    }
}

// Works on a copy because the inverse plan destroys its input. In the full layout only the first N
// floats of buffer become samples; the upper N keep the old frequency data.
void RealFftInverse (RealFft* fft, float* buffer)
{
    const int64_t n = fft->size;
    if (fft->engine == nullptr)
    {
        inverseDirect (n, fft->packed, buffer);
        return;
    }

    float* spectrum = fft->engine->spectrum;
    if (fft->packed)
    {
        spectrum[0] = buffer[0];
        // Undoes the packing: the real part of bin N/2 returns to its own place at float N.
        spectrum[n] = buffer[1];
        memcpy (spectrum + 2, buffer + 2, (size_t) (n - 2) * sizeof (float));
    }
    else
    {
        memcpy (spectrum, buffer, (size_t) (n + 2) * sizeof (float));
    }
    // Bins 0 and N/2 of a real signal are real; whatever imaginary part the
    // caller left there is not part of the transform.
    spectrum[1] = 0.0f;
    spectrum[n + 1] = 0.0f;
    fftwf_execute (fft->engine->inverse);

    // 1/N is a power of two, so the scaling is exact.
    const float scale = (float) (1.0 / (double) n);
    const float* work = fft->work;
    for (int64_t i = 0; i < n; ++i)
        buffer[i] = work[i] * scale;
}

void RealFftDelete (RealFft* fft)
{
    if (fft == nullptr)
        return;
    destroyEngine (fft->engine);
    DspFree (fft);
}
