/*
 * Turns a printf-style message into one decorated line on the caller's stack and passes it to the
 * installed writer. The level functions go through VmLogV to buildAndOutput, which assembles the
 * line, and VmLogOutput then calls the writer and may flush the file. Settings, writer and file
 * are separate atomics, so no lock is taken here, and the order in which they are stored and read
 * matters. Closing relies on the count of lines in flight.
 */
#include "dsp/VmLog.h"

#include "dsp/platform/VmPlatform.h"

#include <cstring>
#include <thread>

std::atomic<int> VmLogLevel { VM_LOG_INFO };
std::atomic<int> VmLogDecor { LOG_TIME | LOG_SOURCE | LOG_NEWLINE };
std::atomic<int> VmLogFlushLevel { VM_LOG_ERROR };

namespace
{
std::atomic<VmLogWriter> writer { nullptr };
std::atomic<void*> writerContext { nullptr };
std::atomic<FILE*> logFile { nullptr };
std::atomic<uint32_t> previousThread { 0 };

// Lines being output right now. CloseLog removes the writer, then waits for
// this to drop to 0 before it closes the file, so no line is ever written to
// a closed file. (Sequentially consistent order: a writer either sees the
// writer removed, or the closer sees it counted.)
std::atomic<int> linesInFlight { 0 };

const char* const tooLarge = "*log message too large*\n";

void fileWriter (void* context, int, const char* line)
{
    if (context != nullptr)
        fputs (line, static_cast<FILE*> (context));
}

int clampLevel (int level)
{
    // For example -1 becomes 0 and 7 becomes 5.
    return level < 0 ? 0 : (level > 5 ? 5 : level);
}

// Appends at most room characters of text; returns the new position.
int appendText (char* line, int pos, const char* text)
{
    // Text that does not fit is cut, so the position never passes VM_LOG_MAX_LINE and the
    // terminator's place stays free.
    const int room = VM_LOG_MAX_LINE - pos;
    int n = (int) strlen (text);
    if (n > room)
        n = room;
    memcpy (line + pos, text, (size_t) n);
    return pos + n;
}

void buildAndOutput (int decor, const char* tag, int level, const char* format, va_list args)
{
    // Only spares the formatting; VmLogOutput reads the writer again, since it may be removed
    // while the line is being built.
    if (writer.load() == nullptr)
        return;
    if (format == nullptr)
        format = "";

    char line[VM_LOG_MAX_LINE + 1];
    int pos = 0;
    const uint32_t thread = VmCurrentThreadId();

    if (decor & LOG_LEAD_NEWLINE)
        line[pos++] = '\n';
    if (decor & LOG_LEAD_BLANK)
        line[pos++] = ' ';

    if (decor & (LOG_DATE | LOG_TIME))
    {
        VmLocalTime t;
        VmGetLocalTime (&t);
        char piece[64];
        if (decor & LOG_DATE)
        {
            snprintf (piece, sizeof (piece), "%02d-%02d-%04d ", t.month, t.day, t.year);
            pos = appendText (line, pos, piece);
        }
        if (decor & LOG_TIME)
        {
            snprintf (piece, sizeof (piece), "%02d:%02d:%02d.%03d ", t.hour, t.minute, t.second, t.millisecond);
            pos = appendText (line, pos, piece);
        }
    }

    if (decor & LOG_THREAD)
    {
        char piece[16];
        snprintf (piece, sizeof (piece), "%08x ", (unsigned) thread);
        pos = appendText (line, pos, piece);
    }

    // An exclamation mark shows that the line before came from another thread.
    if ((decor & LOG_THREAD_MARK) && pos < VM_LOG_MAX_LINE)
        line[pos++] = thread != previousThread.load (std::memory_order_relaxed) ? '!' : ' ';

    if (decor & LOG_SOURCE)
    {
        pos = appendText (line, pos, tag != nullptr ? tag : "");
        if (pos < VM_LOG_MAX_LINE)
            line[pos++] = ' ';
    }

    // Stored even when the mark is off, so that switching it on later compares with the latest
    // line.
    previousThread.store (thread, std::memory_order_relaxed);

    // The message gets a buffer of room characters including its terminator,
    // so it may fill at most room - 1 and leave one for the newline.
    const int room = VM_LOG_MAX_LINE - pos;
    // With the default decorations and the tag VmfxC, the time takes 13 characters and the tag 6,
    // so pos is 19 and room 1005. A message of 1004 characters ends at 1023, the newline fills the
    // last place and the terminator goes to line[1024].
    const int needed = room > 0 ? VmVFormatC (line + pos, (size_t) room, format, args) : -1;
    if (needed < 0 || needed >= room)
    {
        // The text may end the line exactly at its limit.
        const int n = (int) strlen (tooLarge);
        if (n <= room)
        {
            // Overwrites whatever the formatter left at pos. The marker brings its own newline, so
            // LOG_NEWLINE is not consulted on this path.
            memcpy (line + pos, tooLarge, (size_t) n);
            pos += n;
        }
    }
    else
    {
        pos += needed;
        const size_t formatLength = strlen (format);
        // Only the format itself is examined: a newline at the end of a %s argument does not
        // suppress the added one.
        const bool formatEndsWithNewline = formatLength > 0 && format[formatLength - 1] == '\n';
        if ((decor & LOG_NEWLINE) && ! formatEndsWithNewline)
            line[pos++] = '\n';
    }
    line[pos] = '\0';

    if (decor & LOG_STRIP_CR)
    {
        // Compacts in place; out never gets ahead of in, so no character is overwritten before it
        // is read.
        char* out = line;
        for (const char* in = line; *in != '\0'; ++in)
            if (*in != '\r')
                *out++ = *in;
        *out = '\0';
    }

    VmLogOutput (level, line);
}
}

void VmLogV (const char* tag, int level, const char* format, va_list args)
{
    buildAndOutput (VmLogDecor.load (std::memory_order_relaxed), tag, level, format, args);
}

void VmLogOutput (int level, const char* line)
{
    // Counted before the writer is read. In the other order CloseLog could see 0 and close the
    // file between the two steps, while this line still goes to it.
    linesInFlight.fetch_add (1);
    const VmLogWriter w = writer.load();
    if (w != nullptr)
    {
        void* context = writerContext.load();
        w (context, level, line);
        FILE* file = logFile.load();
        // Lower levels are more severe: at the initial flush level 2, errors (2) and critical
        // lines (1) are flushed and info lines (3) are not. Writers other than fileWriter are
        // never flushed here.
        if (level <= VmLogFlushLevel.load (std::memory_order_relaxed) && w == fileWriter && file != nullptr)
            VmFlushFileToDisk (file);
    }
    linesInFlight.fetch_sub (1);
}

// Expands to several statements and uses the enclosing function's parameters by name, so each user
// must call them tag and format.
#define VM_LOG_AT(levelValue)                        \
    va_list args;                                    \
    va_start (args, format);                         \
    VmLogV (tag, levelValue, format, args);          \
    va_end (args)

void VmLogAlways (const char* tag, const char* format, ...)   { VM_LOG_AT (VM_LOG_NONE); }
void VmLogCritical (const char* tag, const char* format, ...) { VM_LOG_AT (VM_LOG_CRITICAL); }
void VmLogError (const char* tag, const char* format, ...)    { VM_LOG_AT (VM_LOG_ERROR); }
void VmLogInfo (const char* tag, const char* format, ...)     { VM_LOG_AT (VM_LOG_INFO); }
void VmLogDebug (const char* tag, const char* format, ...)    { VM_LOG_AT (VM_LOG_DEBUG); }
void VmLogDetailed (const char* tag, const char* format, ...) { VM_LOG_AT (VM_LOG_DETAILED); }

#undef VM_LOG_AT

void VmLogSetLevel (int level)      { VmLogLevel.store (clampLevel (level)); }
void VmLogSetFlushLevel (int level) { VmLogFlushLevel.store (clampLevel (level)); }
void VmLogSetDecor (int decor)      { VmLogDecor.store (decor); }
int VmLogGetLevel()                 { return VmLogLevel.load(); }
int VmLogGetFlushLevel()            { return VmLogFlushLevel.load(); }
int VmLogGetDecor()                 { return VmLogDecor.load(); }

void VmLogSetWriter (VmLogWriter w, void* context)
{
    // The context goes in first, so a thread that sees the new writer also finds its context.
    writerContext.store (context);
    writer.store (w);
}

void VmLogUseFile (FILE* file)
{
    // Set before the writer is installed, so that the first line can already be flushed.
    logFile.store (file);
    VmLogSetWriter (fileWriter, file);
}

namespace
{
void logStartedLine (const char* format, ...)
{
    va_list args;
    va_start (args, format);
    // Level VM_LOG_NONE is at or below every flush level the setter can store, so with the file
    // writer the banner is flushed to disk at once.
    buildAndOutput (LOG_DATE | LOG_TIME | LOG_SOURCE | LOG_NEWLINE | LOG_LEAD_NEWLINE, "VmLog", VM_LOG_NONE, format, args);
    va_end (args);
}
}

void VmLogStarted()
{
    logStartedLine ("============================== Log started at level %d", VmLogLevel.load());
}

bool VmLogFileOpen()
{
    return logFile.load() != nullptr;
}

void CloseLog()
{
    writer.store (nullptr);
    while (linesInFlight.load() != 0)
        std::this_thread::yield();
    // Cleared only after the wait, because a line in flight may still have to load it.
    writerContext.store (nullptr);

    // The exchange hands the file to one caller only, so two closing threads cannot both close it.
    FILE* file = logFile.exchange (nullptr);
    if (file != nullptr && file != stdout)
        fclose (file);
}
