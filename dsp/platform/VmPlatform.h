// The operating-system layer of the engine: thread ids, local time, the
// high-resolution counter, files, the SSE control word, a key state and
// number text that does not follow the process locale. Each call is cheap and
// allocation-free, so any thread (the audio thread included) may use it,
// except the file calls, which may allocate and wait.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct VmLocalTime
{
    int year, month, day;                     // month 1..12, day 1..31
    int hour, minute, second, millisecond;
};

// Local wall-clock time of now.
void VmGetLocalTime (VmLocalTime* out);

// A 32-bit id of the calling thread, as the operating system numbers it.
uint32_t VmCurrentThreadId();

// The high-resolution counter in ticks, and ticks per second.
int64_t VmHighResCounter();
int64_t VmHighResFrequency();

// Flushes the C buffers of an open file and asks the system to write them to
// disk. Returns false when either step fails.
bool VmFlushFileToDisk (FILE* file);

// Opens a file as fopen does; the path is UTF-8 on every system (on Windows
// the wide-character calls take it, so names outside the ANSI code page
// work).
FILE* VmOpenFile (const char* path, const char* mode);

// Deletes a file (UTF-8 path). Returns false when it could not.
bool VmRemoveFile (const char* path);

// Renames the file at path from to path to (UTF-8 paths), replacing a file
// already there, so that to names either the old file or the whole new one,
// never a part.
// A target that another program holds open is waited for (up to 2 s on
// Windows, where it blocks the replace). Returns false on failure, with errno
// set; from is then left in place.
bool VmReplaceFile (const char* from, const char* to);

// Whether the number pad's plus key was down when the keyboard message being
// handled now was made. Windows hands that key over as a plain '+'; the state
// is read as of the message, not of now, since a quick tap is over before its
// character is handled. Elsewhere false: the key comes with its own code.
bool VmNumberPadPlusHeld();

// The SSE control and status register (MXCSR); 0 / no-op where there is none.
unsigned VmGetFpControl();
void VmSetFpControl (unsigned value);

// snprintf / vsnprintf with the "C" locale's number formatting, whatever
// locale the host process has set: "1.5" stays "1.5".
int VmFormatC (char* buffer, size_t size, const char* format, ...)
#if defined(__GNUC__)
    __attribute__ ((format (printf, 3, 4)))
#endif
    ;
int VmVFormatC (char* buffer, size_t size, const char* format, va_list args);

// atof with the "C" locale's decimal point. When end is not null it receives
// the position behind the last character the conversion used.
double VmParseDoubleC (const char* text, const char** end = nullptr);
