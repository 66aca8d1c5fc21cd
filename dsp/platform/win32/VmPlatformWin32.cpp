// Windows implementation of the operating-system layer (x64 and x86).
#include "dsp/platform/VmPlatform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <io.h>
#include <locale.h>
#include <stdlib.h>
#include <xmmintrin.h>

namespace
{
_locale_t cLocale()
{
    static const _locale_t loc = _create_locale (LC_ALL, "C");
    return loc;
}
}

void VmGetLocalTime (VmLocalTime* out)
{
    SYSTEMTIME st;
    GetLocalTime (&st);
    out->year = st.wYear;
    out->month = st.wMonth;
    out->day = st.wDay;
    out->hour = st.wHour;
    out->minute = st.wMinute;
    out->second = st.wSecond;
    out->millisecond = st.wMilliseconds;
}

uint32_t VmCurrentThreadId()
{
    return (uint32_t) GetCurrentThreadId();
}

int64_t VmHighResCounter()
{
    LARGE_INTEGER v;
    QueryPerformanceCounter (&v);
    return (int64_t) v.QuadPart;
}

int64_t VmHighResFrequency()
{
    LARGE_INTEGER v;
    QueryPerformanceFrequency (&v);
    return (int64_t) v.QuadPart;
}

bool VmFlushFileToDisk (FILE* file)
{
    if (file == nullptr || fflush (file) != 0)
        return false;
    HANDLE h = (HANDLE) _get_osfhandle (_fileno (file));
    return h != INVALID_HANDLE_VALUE && FlushFileBuffers (h) != 0;
}

bool VmReplaceFile (const char* from, const char* to)
{
    return from != nullptr && to != nullptr
        && MoveFileExA (from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

unsigned VmGetFpControl()
{
    return _mm_getcsr();
}

void VmSetFpControl (unsigned value)
{
    _mm_setcsr (value);
}

int VmVFormatC (char* buffer, size_t size, const char* format, va_list args)
{
    if (size == 0)
        return _vscprintf_l (format, cLocale(), args);
    // _vsnprintf_l does not terminate on truncation and returns -1; give the
    // C99 result instead so callers see one behaviour on every platform.
    va_list copy;
    va_copy (copy, args);
    const int needed = _vscprintf_l (format, cLocale(), copy);
    va_end (copy);
    _vsnprintf_l (buffer, size, format, cLocale(), args);
    buffer[size - 1] = '\0';
    return needed;
}

double VmParseDoubleC (const char* text)
{
    return _atof_l (text, cLocale());
}
