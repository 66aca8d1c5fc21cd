// POSIX implementation of the operating-system layer.
#include "dsp/platform/VmPlatform.h"

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <locale.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#if defined(__SSE__) || defined(__x86_64__)
  #include <xmmintrin.h>
  // Set for x86 builds with SSE; elsewhere the control-word calls at the end do nothing and read
  // 0.
  #define VM_HAS_MXCSR 1
#endif

namespace
{
// Created once, never freed: a locale object that every thread can select
// for the length of one formatting call.
locale_t cLocale()
{
    // Initialised once even when threads race here. newlocale gives 0 on failure, which is why the
    // users of this object test for it.
    static const locale_t loc = newlocale (LC_ALL_MASK, "C", (locale_t) 0);
    return loc;
}

// Switches the calling thread alone to the "C" locale, so the host's other threads keep theirs.
// previous stays 0 when no switch was made, and the destructor then restores nothing.
struct ScopedCLocale
{
    ScopedCLocale() : previous (cLocale() != (locale_t) 0 ? uselocale (cLocale()) : (locale_t) 0) {}
    ~ScopedCLocale() { if (previous != (locale_t) 0) uselocale (previous); }
    locale_t previous;
};
}

void VmGetLocalTime (VmLocalTime* out)
{
    struct timespec ts;
    clock_gettime (CLOCK_REALTIME, &ts);
    struct tm t;
    time_t seconds = ts.tv_sec;
    localtime_r (&seconds, &t);
    // tm_year counts from 1900 and tm_mon from 0: 124 and 0 become 2024 and 1.
    out->year = t.tm_year + 1900;
    out->month = t.tm_mon + 1;
    out->day = t.tm_mday;
    out->hour = t.tm_hour;
    out->minute = t.tm_min;
    out->second = t.tm_sec;
    // Division truncates, so 999999999 ns gives 999 and never 1000.
    out->millisecond = (int) (ts.tv_nsec / 1000000);
}

uint32_t VmCurrentThreadId()
{
#if defined(__linux__)
    // The initial-exec model keeps the plug-in module's thread-locals in the
    // static block: the general one has the C library allocate them at their
    // first use on each thread of a module loaded with dlopen.
    __attribute__ ((tls_model ("initial-exec"))) thread_local const uint32_t id = (uint32_t) syscall (SYS_gettid);
    return id;
#else
    return (uint32_t) (uintptr_t) pthread_self();
#endif
}

int64_t VmHighResCounter()
{
    // The steady clock ignores changes to the wall clock; its start point is arbitrary, so only
    // differences between readings mean anything.
    return (int64_t) std::chrono::duration_cast<std::chrono::nanoseconds> (
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

int64_t VmHighResFrequency()
{
    // Must match the nanosecond cast in VmHighResCounter: 480000 ticks are 0.48 ms.
    return 1000000000;
}

bool VmFlushFileToDisk (FILE* file)
{
    if (file == nullptr)
        return false;
    if (fflush (file) != 0)
        return false;
    // fsync sees only what the kernel holds, so the C buffers have to be flushed first.
    return fsync (fileno (file)) == 0;
}

FILE* VmOpenFile (const char* path, const char* mode)
{
    if (path == nullptr || mode == nullptr)
    {
        errno = EINVAL;
        return nullptr;
    }
    return std::fopen (path, mode);
}

bool VmRemoveFile (const char* path)
{
    if (path == nullptr)
    {
        errno = EINVAL;
        return false;
    }
    return std::remove (path) == 0;
}

bool VmReplaceFile (const char* from, const char* to)
{
    if (from == nullptr || to == nullptr)
    {
        errno = EINVAL;
        return false;
    }
    // rename swaps the name atomically but works only within one file system; it sets errno itself
    // on failure.
    return rename (from, to) == 0;
}

bool VmNumberPadPlusHeld()
{
    return false;
}

unsigned VmGetFpControl()
{
#ifdef VM_HAS_MXCSR
    return _mm_getcsr();
#else
    return 0;
#endif
}

void VmSetFpControl (unsigned value)
{
#ifdef VM_HAS_MXCSR
    _mm_setcsr (value);
#else
    (void) value;
#endif
}

int VmVFormatC (char* buffer, size_t size, const char* format, va_list args)
{
    ScopedCLocale scope;
    // The result is the full length needed, even when size cuts the text short. The old locale
    // returns after the formatting is done.
    return vsnprintf (buffer, size, format, args);
}

double VmParseDoubleC (const char* text, const char** end)
{
    char* stop = nullptr;
    // strtod_l takes the locale as an argument, so no thread switch is needed here.
    const double value = cLocale() != (locale_t) 0 ? strtod_l (text, &stop, cLocale()) : strtod (text, &stop);
    // For "1.5 dB" this points at the space; with no number to read it equals text.
    if (end != nullptr)
        *end = stop;
    return value;
}
