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

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
// How long a replace waits for a file that is held open: 200 x 10 ms.
constexpr int kReplaceAttempts = 200;
constexpr DWORD kReplaceRetryMs = 10;

// UTF-8 text as UTF-16 for the wide-character calls; empty for null, empty
// or invalid UTF-8.
std::wstring wideText (const char* text)
{
    if (text == nullptr || *text == '\0')
        return {};
    const int length = MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (length <= 1)
        return {};
    std::wstring wide ((size_t) length, L'\0');
    if (MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, &wide[0], length) != length)
        return {};
    wide.resize ((size_t) length - 1);
    return wide;
}

_locale_t cLocale()
{
    // Created on the first call and kept for the life of the process, so later formatting calls
    // create no locale.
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
    // FlushFileBuffers needs the system handle behind the C stream. The fflush above must come
    // first, as this call cannot see bytes still in the C buffer.
    HANDLE h = (HANDLE) _get_osfhandle (_fileno (file));
    return h != INVALID_HANDLE_VALUE && FlushFileBuffers (h) != 0;
}

FILE* VmOpenFile (const char* path, const char* mode)
{
    const std::wstring widePath = wideText (path);
    const std::wstring wideMode = wideText (mode);
    if (widePath.empty() || wideMode.empty())
    {
        errno = EINVAL;
        return nullptr;
    }
    return _wfopen (widePath.c_str(), wideMode.c_str());
}

bool VmRemoveFile (const char* path)
{
    const std::wstring widePath = wideText (path);
    if (widePath.empty())
    {
        errno = EINVAL;
        return false;
    }
    return _wremove (widePath.c_str()) == 0;
}

bool VmReplaceFile (const char* from, const char* to)
{
    const std::wstring wideFrom = wideText (from);
    const std::wstring wideTo = wideText (to);
    if (wideFrom.empty() || wideTo.empty())
    {
        errno = EINVAL;
        return false;
    }
    // A file that another program has open (another instance reading it, a
    // virus scanner, an indexer) cannot be replaced until it lets go, and
    // readers normally hold it for milliseconds: try again for a while before
    // the write counts as failed.
    const DWORD target = GetFileAttributesW (wideTo.c_str());
    const bool isFolder = target != INVALID_FILE_ATTRIBUTES && (target & FILE_ATTRIBUTE_DIRECTORY) != 0;
    for (int attempt = 0;; ++attempt)
    {
        if (MoveFileExW (wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0)
            return true;
        const DWORD error = GetLastError();
        const bool held = ! isFolder
            && (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION);
        if (! held || attempt >= kReplaceAttempts)
        {
            errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
            return false;
        }
        Sleep (kReplaceRetryMs);
    }
}

bool VmNumberPadPlusHeld()
{
    return (GetKeyState (VK_ADD) & 0x8000) != 0;
}

unsigned VmGetFpControl()
{
    return _mm_getcsr();
}

void VmSetFpControl (unsigned value)
{
    _mm_setcsr (value);
}

namespace
{
// The formatted text as it grows: pieces are written at pos while room
// remains, and pos counts every character, so the result is C99's.
struct FormatOutput
{
    char* buffer;
    size_t size;
    size_t pos;

    char* end() const { return pos < size ? buffer + pos : nullptr; }
    size_t room() const { return pos < size ? size - pos : 0; }

    void put (const char* text, size_t n)
    {
        if (pos < size)
            memcpy (buffer + pos, text, n < size - pos ? n : size - pos);
        pos += n;
    }

    void putRepeated (char c, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            put (&c, 1);
    }
};

// Formats one conversion spec with its argument in the "C" locale into to
// (room characters, terminator included, nothing when 0); returns the length
// the whole piece needs, or -1.
int formatPiece (char* to, size_t room, const char* spec, ...)
{
    va_list args;
    va_start (args, spec);
    va_list copy;
    va_copy (copy, args);
    const int needed = _vscprintf_l (spec, cLocale(), copy);
    va_end (copy);
    if (needed >= 0 && room > 0)
    {
        _vsnprintf_l (to, room, spec, cLocale(), args);
        if ((size_t) needed >= room)
            to[room - 1] = '\0';
    }
    va_end (args);
    return needed;
}

// The runtime writes at least three exponent digits ("1e-007"); C99 and the
// other platforms write at least two. Drops the surplus leading zero.
size_t trimExponent (char* number, size_t length)
{
    for (size_t i = 0; i + 4 < length; ++i)
    {
        const char* e = number + i;
        if ((e[0] == 'e' || e[0] == 'E') && (e[1] == '+' || e[1] == '-') && e[2] == '0'
            && isdigit ((unsigned char) e[3]) && isdigit ((unsigned char) e[4])
            && (i + 5 == length || ! isdigit ((unsigned char) e[5])))
        {
            memmove (number + i + 2, number + i + 3, length - (i + 3) + 1);
            return length - 1;
        }
    }
    return length;
}

struct ConversionSpec
{
    char flags[8] = "";
    int width = -1;          // -1: none
    int precision = -1;      // -1: none
    char length[3] = "";     // hh, h, l, ll, z, j, t, L, or empty
    char conversion = 0;
};

// Reads "%[flags][width][.precision][length]conversion" at format (just past
// the '%'), taking '*' values from args; false for a spec it does not know.
bool readSpec (const char*& format, va_list& args, ConversionSpec& spec)
{
    size_t nFlags = 0;
    while (*format != '\0' && strchr ("-+ #0", *format) != nullptr)
    {
        if (nFlags + 1 < sizeof spec.flags && strchr (spec.flags, *format) == nullptr)
            spec.flags[nFlags++] = *format;
        ++format;
    }
    spec.flags[nFlags] = '\0';

    if (*format == '*')
    {
        ++format;
        spec.width = va_arg (args, int);
        if (spec.width < 0)
        {
            if (strchr (spec.flags, '-') == nullptr && nFlags + 1 < sizeof spec.flags)
                spec.flags[nFlags++] = '-', spec.flags[nFlags] = '\0';
            spec.width = spec.width == INT_MIN ? INT_MAX : -spec.width;
        }
    }
    else if (isdigit ((unsigned char) *format))
    {
        long long w = 0;
        while (isdigit ((unsigned char) *format))
            w = w * 10 + (*format++ - '0'), w = w > INT_MAX ? INT_MAX : w;
        spec.width = (int) w;
    }

    if (*format == '.')
    {
        ++format;
        if (*format == '*')
        {
            ++format;
            const int p = va_arg (args, int);
            spec.precision = p < 0 ? -1 : p;
        }
        else
        {
            long long p = 0;
            while (isdigit ((unsigned char) *format))
                p = p * 10 + (*format++ - '0'), p = p > INT_MAX ? INT_MAX : p;
            spec.precision = (int) p;
        }
    }

    size_t nLength = 0;
    if ((format[0] == 'h' && format[1] == 'h') || (format[0] == 'l' && format[1] == 'l'))
        spec.length[nLength++] = *format++, spec.length[nLength++] = *format++;
    else if (*format != '\0' && strchr ("hlzjtL", *format) != nullptr)
        spec.length[nLength++] = *format++;
    spec.length[nLength] = '\0';

    if (*format == '\0' || strchr ("diouxXcspeEfFgGaAn", *format) == nullptr)
        return false;
    spec.conversion = *format++;
    return true;
}

// The spec as the runtime reads it, with lengthText for the argument.
void buildSpec (char* text, size_t size, const ConversionSpec& spec, const char* lengthText, char conversion)
{
    char width[16] = "";
    char precision[16] = "";
    if (spec.width >= 0)
        snprintf (width, sizeof width, "%d", spec.width);
    if (spec.precision >= 0)
        snprintf (precision, sizeof precision, ".%d", spec.precision);
    snprintf (text, size, "%%%s%s%s%s%c", spec.flags, width, precision, lengthText, conversion);
}

bool hasFlag (const ConversionSpec& spec, char flag)
{
    return strchr (spec.flags, flag) != nullptr;
}

void putPadded (FormatOutput& out, const ConversionSpec& spec, const char* text, size_t length, bool zeroPad)
{
    const size_t width = spec.width > 0 ? (size_t) spec.width : 0;
    const size_t pad = length < width ? width - length : 0;
    if (hasFlag (spec, '-'))
    {
        out.put (text, length);
        out.putRepeated (' ', pad);
    }
    else if (zeroPad)
    {
        // Zeros go after the sign.
        const size_t sign = length > 0 && (text[0] == '-' || text[0] == '+' || text[0] == ' ') ? 1 : 0;
        out.put (text, sign);
        out.putRepeated ('0', pad);
        out.put (text + sign, length - sign);
    }
    else
    {
        out.putRepeated (' ', pad);
        out.put (text, length);
    }
}

// A floating-point conversion: formatted without its width, mended where the
// runtime differs from C99 (exponent digits, infinities and NaNs), then
// padded to the width.
bool putFloat (FormatOutput& out, const ConversionSpec& spec, double value)
{
    const bool upper = isupper ((unsigned char) spec.conversion) != 0;
    char number[512];
    size_t length;
    if (! std::isfinite (value))
    {
        const char* word = std::isnan (value) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        const char* sign = std::signbit (value) ? "-"
                         : hasFlag (spec, '+')                          ? "+"
                         : hasFlag (spec, ' ')                          ? " "
                                                                        : "";
        length = (size_t) snprintf (number, sizeof number, "%s%s", sign, word);
        putPadded (out, spec, number, length, false);
        return true;
    }

    // The runtime has no %F: %f, then upper case.
    const char conversion = spec.conversion == 'F' ? 'f' : spec.conversion;
    ConversionSpec bare = spec;
    size_t n = 0;
    for (const char* f = spec.flags; *f != '\0'; ++f)
        if (*f != '-' && *f != '0')
            bare.flags[n++] = *f;
    bare.flags[n] = '\0';
    bare.width = -1;
    char text[64];
    buildSpec (text, sizeof text, bare, "", conversion);

    const int needed = formatPiece (number, sizeof number, text, value);
    if (needed < 0)
        return false;
    if ((size_t) needed >= sizeof number)
    {
        // Only fixed notation of huge numbers is this long; it has no
        // exponent to mend, so it is written as the runtime formats it.
        buildSpec (text, sizeof text, spec, "", conversion);
        const int whole = formatPiece (out.end(), out.room(), text, value);
        if (whole < 0)
            return false;
        out.pos += (size_t) whole;
        return true;
    }
    length = trimExponent (number, (size_t) needed);
    if (spec.conversion == 'F')
        for (size_t i = 0; i < length; ++i)
            number[i] = (char) toupper ((unsigned char) number[i]);
    putPadded (out, spec, number, length, hasFlag (spec, '0'));
    return true;
}

// Any other conversion, formatted by the runtime straight into the output.
template <typename T>
bool putDirect (FormatOutput& out, const ConversionSpec& spec, const char* lengthText, T value)
{
    char text[64];
    buildSpec (text, sizeof text, spec, lengthText, spec.conversion);
    const int needed = formatPiece (out.end(), out.room(), text, value);
    if (needed < 0)
        return false;
    out.pos += (size_t) needed;
    return true;
}

bool putInteger (FormatOutput& out, const ConversionSpec& spec, va_list& args)
{
    const char* l = spec.length;
    if (spec.conversion == 'd' || spec.conversion == 'i')
    {
        long long v;
        if (strcmp (l, "hh") == 0)      v = (signed char) va_arg (args, int);
        else if (strcmp (l, "h") == 0)  v = (short) va_arg (args, int);
        else if (strcmp (l, "l") == 0)  v = va_arg (args, long);
        else if (strcmp (l, "ll") == 0) v = va_arg (args, long long);
        else if (strcmp (l, "z") == 0)  v = (long long) va_arg (args, ptrdiff_t);
        else if (strcmp (l, "j") == 0)  v = (long long) va_arg (args, intmax_t);
        else if (strcmp (l, "t") == 0)  v = (long long) va_arg (args, ptrdiff_t);
        else                            v = va_arg (args, int);
        return putDirect (out, spec, "I64", v);
    }
    unsigned long long v;
    if (strcmp (l, "hh") == 0)      v = (unsigned char) va_arg (args, unsigned);
    else if (strcmp (l, "h") == 0)  v = (unsigned short) va_arg (args, unsigned);
    else if (strcmp (l, "l") == 0)  v = va_arg (args, unsigned long);
    else if (strcmp (l, "ll") == 0) v = va_arg (args, unsigned long long);
    else if (strcmp (l, "z") == 0)  v = (unsigned long long) va_arg (args, size_t);
    else if (strcmp (l, "j") == 0)  v = (unsigned long long) va_arg (args, uintmax_t);
    else if (strcmp (l, "t") == 0)  v = (unsigned long long) (size_t) va_arg (args, ptrdiff_t);
    else                            v = va_arg (args, unsigned);
    return putDirect (out, spec, "I64", v);
}
}

// The runtime's own printf differs from C99 in a few places that reach the
// text (three exponent digits, its own words for infinities and NaNs, %zu
// and %hhd unknown), so the format is taken apart here and each conversion
// is formatted on its own and mended: numbers then read the same as on every
// other platform. Allocation-free.
int VmVFormatC (char* buffer, size_t size, const char* format, va_list args)
{
    FormatOutput out { buffer, buffer != nullptr ? size : 0, 0 };
    va_list rest;
    va_copy (rest, args);
    bool ok = format != nullptr;
    for (const char* p = format; ok && *p != '\0';)
    {
        if (*p != '%')
        {
            const char* literal = p;
            while (*p != '\0' && *p != '%')
                ++p;
            out.put (literal, (size_t) (p - literal));
            continue;
        }
        ++p;
        if (*p == '%')
        {
            out.put ("%", 1);
            ++p;
            continue;
        }

        ConversionSpec spec;
        if (! readSpec (p, rest, spec))
        {
            ok = false;
            break;
        }
        switch (spec.conversion)
        {
            case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
            {
                const double value = strcmp (spec.length, "L") == 0 ? (double) va_arg (rest, long double)
                                                                    : va_arg (rest, double);
                if (spec.conversion == 'a' || spec.conversion == 'A')
                    ok = putDirect (out, spec, "", value);
                else
                    ok = putFloat (out, spec, value);
                break;
            }
            case 'c':
                ok = putDirect (out, spec, strcmp (spec.length, "l") == 0 ? "l" : "", va_arg (rest, int));
                break;
            case 's':
                if (strcmp (spec.length, "l") == 0)
                    ok = putDirect (out, spec, "l", va_arg (rest, const wchar_t*));
                else
                    ok = putDirect (out, spec, "", va_arg (rest, const char*));
                break;
            case 'p':
                ok = putDirect (out, spec, "", va_arg (rest, void*));
                break;
            case 'n':
                // Writing through a pointer from a format is refused, as the
                // runtime itself does; the argument is passed over.
                (void) va_arg (rest, void*);
                break;
            default:
                ok = putInteger (out, spec, rest);
                break;
        }
    }
    va_end (rest);

    if (out.size > 0)
        out.buffer[out.pos < out.size ? out.pos : out.size - 1] = '\0';
    return ok && out.pos <= (size_t) INT_MAX ? (int) out.pos : -1;
}

double VmParseDoubleC (const char* text, const char** end)
{
    char* stop = nullptr;
    const double value = _strtod_l (text, &stop, cLocale());
    if (end != nullptr)
        *end = stop;
    return value;
}
