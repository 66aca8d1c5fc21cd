// Test helper: collects log lines in memory through VmLogSetWriter, with the
// level and decorations of the test, and puts the log's settings and writer
// state back afterwards.
#pragma once

#include "dsp/VmLog.h"

#include <mutex>
#include <string>
#include <vector>

struct LogLine
{
    int level;
    std::string text;
};

// The writer is registered with this object's address, so the object cannot be copied and stays in
// one place while it captures.
class LogCapture
{
public:
    // The initialiser list reads the current settings before the body overwrites them; the flush
    // level is saved but not changed here.
    explicit LogCapture (int level = VM_LOG_DETAILED, int decor = LOG_SOURCE | LOG_NEWLINE)
        : savedLevel (VmLogGetLevel()), savedDecor (VmLogGetDecor()), savedFlush (VmLogGetFlushLevel())
    {
        VmLogSetLevel (level);
        VmLogSetDecor (decor);
        VmLogSetWriter (&LogCapture::write, this);
    }

    ~LogCapture()
    {
        // Called first, while mutex and lines still exist, since write uses both.
        CloseLog();
        VmLogSetLevel (savedLevel);
        VmLogSetDecor (savedDecor);
        VmLogSetFlushLevel (savedFlush);
    }

    LogCapture (const LogCapture&) = delete;
    LogCapture& operator= (const LogCapture&) = delete;

    std::vector<LogLine> Lines() const
    {
        std::lock_guard<std::mutex> hold (mutex);
        return lines;
    }

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        // Lines returns a copy, so the mutex is held just for the copying and not while this loop
        // runs.
        for (const LogLine& l : Lines())
            texts.push_back (l.text);
        return texts;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> hold (mutex);
        lines.clear();
    }

private:
    static void write (void* context, int level, const char* line)
    {
        LogCapture* self = static_cast<LogCapture*> (context);
        std::lock_guard<std::mutex> hold (self->mutex);
        self->lines.push_back ({ level, line });
    }

    mutable std::mutex mutex;
    std::vector<LogLine> lines;
    int savedLevel;
    int savedDecor;
    int savedFlush;
};
