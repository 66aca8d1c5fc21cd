// The process-wide diagnostic log. Any thread may log; each message becomes
// one decorated line built in a buffer on the caller's stack and handed to
// the installed writer. Call sites test VmLogLevel before calling, so a
// disabled message costs one comparison:
//     if (VmLogLevel >= VM_LOG_DEBUG) VmLogDebug ("RestFx", "value %g", v);
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdio>

enum VmLogLevels
{
    VM_LOG_NONE = 0,
    VM_LOG_CRITICAL = 1,
    VM_LOG_ERROR = 2,
    VM_LOG_INFO = 3,
    VM_LOG_DEBUG = 4,
    VM_LOG_DETAILED = 5
};

// Decoration bits, listed in the order their pieces appear in a line.
enum VmLogDecorBits
{
    LOG_LEAD_NEWLINE = 0x10,
    LOG_LEAD_BLANK = 0x20,
    LOG_DATE = 0x01,
    LOG_TIME = 0x02,
    LOG_THREAD = 0x40,
    LOG_THREAD_MARK = 0x80,
    LOG_SOURCE = 0x04,
    LOG_NEWLINE = 0x08,
    LOG_STRIP_CR = 0x100
};

// Longest line without its terminator.
constexpr int VM_LOG_MAX_LINE = 1024;

extern std::atomic<int> VmLogLevel;        // 0..5, initially 3
extern std::atomic<int> VmLogDecor;        // initially 14
extern std::atomic<int> VmLogFlushLevel;   // initially 2

// Receives each finished line; context is the pointer given at installation.
typedef void (*VmLogWriter) (void* context, int level, const char* line);

#if defined(__GNUC__)
  #define VM_LOG_PRINTF(fmtIndex) __attribute__ ((format (printf, fmtIndex, fmtIndex + 1)))
#else
  #define VM_LOG_PRINTF(fmtIndex)
#endif

// One message at level 0 ("Always") to 5 ("Detailed"). They do not test the
// level themselves; only VmLogAlways is meant to be called without a test.
void VmLogAlways (const char* tag, const char* format, ...) VM_LOG_PRINTF (2);
void VmLogCritical (const char* tag, const char* format, ...) VM_LOG_PRINTF (2);
void VmLogError (const char* tag, const char* format, ...) VM_LOG_PRINTF (2);
void VmLogInfo (const char* tag, const char* format, ...) VM_LOG_PRINTF (2);
void VmLogDebug (const char* tag, const char* format, ...) VM_LOG_PRINTF (2);
void VmLogDetailed (const char* tag, const char* format, ...) VM_LOG_PRINTF (2);

// Builds the line with the current decorations and outputs it; returns at
// once, without formatting, when no writer is installed.
void VmLogV (const char* tag, int level, const char* format, va_list args);

// Passes a finished line to the writer, then flushes the log file to disk when
// the level is at or below the flush level.
void VmLogOutput (int level, const char* line);

void VmLogSetLevel (int level);       // clamped to 0..5
void VmLogSetFlushLevel (int level);  // clamped to 0..5
void VmLogSetDecor (int decor);       // stored unchanged
int VmLogGetLevel();
int VmLogGetFlushLevel();
int VmLogGetDecor();

// Installs a writer of the caller's (tests, other sinks); null removes it.
void VmLogSetWriter (VmLogWriter writer, void* context);

// Makes an open file the log: installs the file writer with the file as its
// context.
void VmLogUseFile (FILE* file);

// Writes the "Log started" banner with date, time, tag and a leading newline,
// whatever the configured decorations (which stay as they are).
void VmLogStarted();

// Whether a log file is open (VmLogUseFile, until CloseLog).
bool VmLogFileOpen();

// Closes the log file unless it is the standard output, forgets it and
// removes the writer. A line being written on another thread finishes first.
void CloseLog();
