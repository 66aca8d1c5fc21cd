/*
 * Checks the log from the make-up of a single line up to files and racing threads. A message goes
 * through the level calls or VmLogV, gets its decorations and reaches the one writer of the
 * process, which is a LogCapture in most cases and a real file in the others. Level, decorations,
 * flush level, writer and the thread of the previous line are shared by the whole process, so a
 * case that changes settings holds a LogCapture to put them back. File cases read the text through
 * a second stream, which shows only what was flushed or closed.
 */
#include "dsp/VmLog.h"

#include "dsp/platform/VmPlatform.h"

#include "log_capture.h"
#include "tests/common/TestPlatform.h"
#include "tests/common/TestRegex.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using ::testing::ElementsAre;

namespace
{
// Logs through VmLogV, so formats that the compiler would warn about (the
// empty one) can be tested too.
void logAt (const char* tag, int level, const char* format, ...)
{
    va_list args;
    va_start (args, format);
    VmLogV (tag, level, format, args);
    va_end (args);
}

// Logs one line under the given decorations and returns it as the writer got it. Without an
// argument the format must hold no conversion. The check for one line is an EXPECT because ASSERT
// needs a void function, so an empty result is handled before texts[0] is read.
std::string oneLine (int decor, const char* tag, const char* format, const char* argument = nullptr)
{
    LogCapture log (VM_LOG_DETAILED, decor);
    if (argument != nullptr)
        logAt (tag, VM_LOG_INFO, format, argument);
    else
        logAt (tag, VM_LOG_INFO, format);
    const std::vector<std::string> texts = log.Texts();
    EXPECT_EQ (1u, texts.size());
    return texts.empty() ? std::string() : texts[0];
}

std::string threadPiece()
{
    char piece[16];
    // The cast to unsigned lets %08x print the id in eight digits; with the blank and the
    // terminator that takes 10 of the 16 bytes.
    snprintf (piece, sizeof (piece), "%08x ", (unsigned) VmCurrentThreadId());
    return piece;
}

// Both patterns end in the blank that belongs to their piece, so they can be joined to the next
// piece as they are.
const char* const datePattern = "(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])-[0-9]{4} ";
const char* const timePattern = "([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]\\.[0-9]{3} ";

TEST (VmLog, InitialSettings)
{
    // Every other test puts the settings back, so these hold in any order.
    EXPECT_EQ (VM_LOG_INFO, VmLogGetLevel());
    EXPECT_EQ (LOG_TIME | LOG_SOURCE | LOG_NEWLINE, VmLogGetDecor());
    // Pins the number as well as the names: renumbering the bits could leave the check above true
    // and break this one.
    EXPECT_EQ (14, VmLogGetDecor());
    EXPECT_EQ (VM_LOG_ERROR, VmLogGetFlushLevel());
}

TEST (VmLog, SettersClampLevelsAndKeepDecor)
{
    LogCapture restore;
    // Levels are clamped to 0..5: -100 becomes 0, 9 becomes 5, and 3 stays.
    const struct { int in, out; } levels[] = { { -1, 0 }, { 0, 0 }, { 3, 3 }, { 5, 5 }, { 9, 5 }, { -100, 0 } };
    for (const auto& c : levels)
    {
        VmLogSetLevel (c.in);
        EXPECT_EQ (c.out, VmLogGetLevel()) << c.in;
        EXPECT_EQ (c.out, VmLogLevel.load()) << c.in;
        VmLogSetFlushLevel (c.in);
        EXPECT_EQ (c.out, VmLogGetFlushLevel()) << c.in;
    }
    // Decorations are stored as given, even negative or with bits above the nine of 0x1ff.
    for (int decor : { 0, 31, 0x1ff, -5, 123456 })
    {
        VmLogSetDecor (decor);
        EXPECT_EQ (decor, VmLogGetDecor());
    }
}

TEST (VmLog, EachCallWritesItsLevel)
{
    LogCapture log (VM_LOG_DETAILED, 0);
    VmLogAlways ("t", "a");
    VmLogCritical ("t", "c");
    VmLogError ("t", "e");
    VmLogInfo ("t", "i");
    VmLogDebug ("t", "d");
    VmLogDetailed ("t", "x");
    const std::vector<LogLine> lines = log.Lines();
    ASSERT_EQ (6u, lines.size());
    const char* texts[] = { "a", "c", "e", "i", "d", "x" };
    // The level doubles as the index: the calls above run from level 0 (always) to level 5
    // (detailed).
    for (int level = 0; level <= 5; ++level)
    {
        EXPECT_EQ (level, lines[(size_t) level].level);
        EXPECT_EQ (texts[level], lines[(size_t) level].text);
    }
}

// The calls themselves never test the level: that is the call site's work.
TEST (VmLog, CallsWriteWhateverTheLevel)
{
    LogCapture log (VM_LOG_NONE, 0);
    VmLogDetailed ("t", "written");
    EXPECT_THAT (log.Texts(), ElementsAre ("written"));
}

TEST (VmLog, NothingWithoutAWriter)
{
    LogCapture restore;
    CloseLog();
    // No formatting happens either: the bad pointer is never read.
    VmLogAlways ("t", "%s", reinterpret_cast<const char*> (1));
    VmLogCritical ("t", "%s", reinterpret_cast<const char*> (1));
    VmLogOutput (VM_LOG_CRITICAL, "line");
    VmLogStarted();
}

TEST (VmLog, WriterReceivesItsContext)
{
    struct Sink
    {
        // A writer is a plain function, so it finds its object through the context pointer handed
        // over with it.
        static void write (void* context, int level, const char* line)
        {
            Sink* s = static_cast<Sink*> (context);
            s->text += line;
            s->level = level;
        }
        std::string text;
        int level = -1;
    } sink;
    LogCapture restore;
    VmLogSetWriter (&Sink::write, &sink);
    VmLogSetDecor (0);
    VmLogError ("t", "to sink %d", 7);
    // Removes the writer while the local sink still exists; the line logged next must not reach
    // it.
    VmLogSetWriter (nullptr, nullptr);
    VmLogError ("t", "lost");
    EXPECT_EQ ("to sink 7", sink.text);
    EXPECT_EQ (VM_LOG_ERROR, sink.level);
}

TEST (VmLog, DecorZeroIsTheBareMessage)
{
    EXPECT_EQ ("value x", oneLine (0, "Tag", "value %s", "x"));
}

TEST (VmLog, InitialDecorationsAreTimeTagMessageNewline)
{
    EXPECT_THAT (oneLine (14, "RestFx", "hello"), MatchesFullRegex (std::string (timePattern) + "RestFx hello\n"));
}

struct DecorCase
{
    int decor;
    std::string pattern;   // a regular expression for the whole line of tag "T" and message "m"
};

class DecorationBits : public ::testing::TestWithParam<DecorCase> {};

TEST_P (DecorationBits, Piece)
{
    EXPECT_THAT (oneLine (GetParam().decor, "T", "m"), MatchesFullRegex (GetParam().pattern))
        << "decor 0x" << std::hex << GetParam().decor;
}

// Each bit is set alone, so a pattern shows just its own piece before or after "m". The thread
// mark may be either character here, since it depends on which thread logged last. Stripping
// changes nothing in a line without a carriage return.
INSTANTIATE_TEST_SUITE_P (EachBit, DecorationBits, ::testing::Values (
    DecorCase { LOG_LEAD_NEWLINE, "\nm" },
    DecorCase { LOG_LEAD_BLANK, " m" },
    DecorCase { LOG_DATE, std::string (datePattern) + "m" },
    DecorCase { LOG_TIME, std::string (timePattern) + "m" },
    DecorCase { LOG_THREAD, "[0-9a-f]{8} m" },
    DecorCase { LOG_THREAD_MARK, "[! ]m" },
    DecorCase { LOG_SOURCE, "T m" },
    DecorCase { LOG_NEWLINE, "m\n" },
    DecorCase { LOG_STRIP_CR, "m" }));

TEST (VmLog, AllDecorationsInTheirOrder)
{
    // 0x1ff sets all nine bits. The order is newline, blank, date, time, thread, mark, tag,
    // message, newline, whatever the order of the bits in the call.
    const std::string line = oneLine (0x1ff, "Tag", "msg");
    EXPECT_THAT (line, MatchesFullRegex (std::string ("\n ") + datePattern + timePattern + "[0-9a-f]{8} [! ]Tag msg\n"));
    // The thread piece is this thread's id.
    EXPECT_NE (std::string::npos, line.find (threadPiece()));
}

TEST (VmLog, DatePieceIsMonthDayYear)
{
    // The date is read on both sides of the log call, so a midnight in between still leaves one of
    // the two matching.
    VmLocalTime before;
    VmGetLocalTime (&before);
    const std::string line = oneLine (LOG_DATE, "T", "m");
    VmLocalTime after;
    VmGetLocalTime (&after);
    char expectedBefore[32];
    char expectedAfter[32];
    snprintf (expectedBefore, sizeof (expectedBefore), "%02d-%02d-%04d m", before.month, before.day, before.year);
    snprintf (expectedAfter, sizeof (expectedAfter), "%02d-%02d-%04d m", after.month, after.day, after.year);
    EXPECT_TRUE (line == expectedBefore || line == expectedAfter) << line;
}

TEST (VmLog, NewlineFollowsTheFormatNotTheMessage)
{
    // A newline is added unless the format itself ends in one. "%s" does not, so an argument
    // ending in a newline gets a second; an empty format gets one too. With no decorations an
    // empty format still reaches the writer, as an empty line.
    EXPECT_EQ ("done\n", oneLine (LOG_NEWLINE, "T", "done\n"));
    EXPECT_EQ ("text\n\n", oneLine (LOG_NEWLINE, "T", "%s", "text\n"));
    EXPECT_EQ ("T \n", oneLine (LOG_SOURCE | LOG_NEWLINE, "T", ""));
    EXPECT_EQ ("", oneLine (0, "T", ""));
}

TEST (VmLog, StripCrRemovesEveryCarriageReturn)
{
    // This format ends in a carriage return, not a newline, so one is added after it and the
    // carriage returns go. The next check shows that the tag is stripped as well, and that a
    // format ending in "\r\n" gets no second newline.
    EXPECT_EQ ("a\nb\n", oneLine (LOG_NEWLINE | LOG_STRIP_CR, "T", "a\r\nb\r"));
    EXPECT_EQ ("TX m\n", oneLine (LOG_SOURCE | LOG_NEWLINE | LOG_STRIP_CR, "T\rX", "\rm\r\n"));
    EXPECT_EQ ("a\r\n", oneLine (LOG_NEWLINE, "T", "a\r"));
}

TEST (VmLog, NullTagIsEmpty)
{
    // The tag piece keeps its blank even when the tag is null.
    EXPECT_EQ (" m\n", oneLine (LOG_SOURCE | LOG_NEWLINE, nullptr, "m"));
}

TEST (VmLogThreads, ThreadMarkShowsAChangeOfThread)
{
    LogCapture log (VM_LOG_DETAILED, LOG_THREAD_MARK);
    VmLogInfo ("t", "main");
    std::thread other ([] {
        VmLogInfo ("t", "first");
        VmLogInfo ("t", "second");
    });
    other.join();
    VmLogInfo ("t", "back");
    VmLogInfo ("t", "again");
    const std::vector<std::string> texts = log.Texts();
    ASSERT_EQ (5u, texts.size());
    // The check starts at the second line: the mark of "main" depends on whichever thread logged
    // before this test.
    EXPECT_EQ ("!first", texts[1]);
    EXPECT_EQ (" second", texts[2]);
    EXPECT_EQ ("!back", texts[3]);
    EXPECT_EQ (" again", texts[4]);
}

// The previous-line thread is stored whatever the decorations.
TEST (VmLogThreads, ThreadIsRememberedWithoutTheMark)
{
    LogCapture log (VM_LOG_DETAILED, 0);
    std::thread other ([] { VmLogInfo ("t", "elsewhere"); });
    other.join();
    // Written by the main thread with the mark off, yet it replaces the other thread as the last
    // one seen. The marked line therefore finds no change and starts with a blank.
    VmLogInfo ("t", "undecorated");
    VmLogSetDecor (LOG_THREAD_MARK);
    VmLogInfo ("t", "marked");
    EXPECT_THAT (log.Texts(), ElementsAre ("elsewhere", "undecorated", " marked"));
}

// A line holds at most 1024 characters. What the leading decorations leave is the room, and a
// message, counting a newline of its own, must be shorter than the room by at least one. That
// spare place takes the added newline, but it is kept even when none is added. A longer message is
// replaced by a fixed text of 24 characters, newline included.
class LineLimit : public ::testing::Test
{
protected:
    // With formatNewline the newline is part of the format, so the log adds none of its own.
    std::string Line (int decor, const std::string& tag, const std::string& message, bool formatNewline = false)
    {
        LogCapture log (VM_LOG_DETAILED, decor);
        // The message is its own format (it holds no '%').
        const std::string format = message + (formatNewline ? "\n" : "");
        logAt (tag.c_str(), VM_LOG_INFO, format.c_str());
        const std::vector<std::string> texts = log.Texts();
        EXPECT_EQ (1u, texts.size());
        return texts.empty() ? std::string() : texts[0];
    }
};

TEST_F (LineLimit, MessageOfRoomMinusOneGivesA1024CharacterLine)
{
    // "T " leaves a room of 1022: 1021 characters and the newline fill it.
    const std::string message (1021, 'm');
    const std::string line = Line (LOG_SOURCE | LOG_NEWLINE, "T", message);
    EXPECT_EQ (1024u, line.size());
    EXPECT_EQ ("T " + message + "\n", line);
}

TEST_F (LineLimit, OneCharacterMoreIsTooLarge)
{
    // The room is 1022, so 1022 characters are one too many. The replacement takes the place of
    // the whole message and nothing of it is kept.
    EXPECT_EQ ("T *log message too large*\n", Line (LOG_SOURCE | LOG_NEWLINE, "T", std::string (1022, 'm')));
    EXPECT_EQ ("T *log message too large*\n", Line (LOG_SOURCE | LOG_NEWLINE, "T", std::string (5000, 'm')));
}

TEST_F (LineLimit, BareLines)
{
    // With no leading decorations the room is the full 1024, so 1023 characters are the limit with
    // or without an added newline. The replacement brings its own newline even when no decoration
    // asks for one.
    EXPECT_EQ (std::string (1023, 'm') + "\n", Line (LOG_NEWLINE, "T", std::string (1023, 'm')));
    EXPECT_EQ (std::string (1023, 'm'), Line (0, "T", std::string (1023, 'm')));
    EXPECT_EQ ("*log message too large*\n", Line (0, "T", std::string (1024, 'm')));
}

TEST_F (LineLimit, TooLargeTextThatExactlyFillsTheLine)
{
    // 999 + 1 characters of tag leave a room of 24, the length of the text.
    const std::string tag (999, 't');
    // Only 23 characters of message would fit, so 30 bring in the replacement, which may use the
    // whole room.
    const std::string line = Line (LOG_SOURCE | LOG_NEWLINE, tag, std::string (30, 'm'));
    EXPECT_EQ (tag + " *log message too large*\n", line);
    EXPECT_EQ (1024u, line.size());
}

TEST_F (LineLimit, TooLargeTextThatDoesNotFitLeavesTheDecorations)
{
    // 1000 characters and the blank leave a room of 23, one less than the replacement needs.
    // Neither text is written then, and the newline is left out too.
    const std::string tag (1000, 't');
    EXPECT_EQ (tag + " ", Line (LOG_SOURCE | LOG_NEWLINE, tag, std::string (30, 'm')));
}

TEST_F (LineLimit, OverlongTagIsCutToTheLine)
{
    const std::string tag (2000, 't');
    const std::string line = Line (LOG_LEAD_NEWLINE | LOG_SOURCE | LOG_NEWLINE, tag, "m");
    EXPECT_EQ (1024u, line.size());
    // The leading newline takes one place and the tag the other 1023; blank, message and newline
    // are dropped.
    EXPECT_EQ ("\n" + std::string (1023, 't'), line);
}

TEST_F (LineLimit, FormatNewlineCountsInTheMessage)
{
    // The message's own newline is one of its characters.
    const std::string message (1020, 'm');
    // 1020 characters and the newline make 1021, the most that the room of 1022 accepts.
    EXPECT_EQ ("T " + message + "\n", Line (LOG_SOURCE | LOG_NEWLINE, "T", message, true));
}

TEST (VmLog, StartedBannerHasItsOwnDecorations)
{
    LogCapture log (VM_LOG_DEBUG, 0);
    VmLogStarted();
    // The banner replaces the decorations for its own line only and then puts back what was set;
    // the second round repeats this with a value other than 0.
    EXPECT_EQ (0, VmLogGetDecor());
    VmLogSetDecor (LOG_THREAD | LOG_STRIP_CR);
    VmLogSetLevel (VM_LOG_NONE);
    VmLogStarted();
    EXPECT_EQ (LOG_THREAD | LOG_STRIP_CR, VmLogGetDecor());

    const std::vector<LogLine> lines = log.Lines();
    ASSERT_EQ (2u, lines.size());
    const std::string banner = std::string ("\n") + datePattern + timePattern
                               + "VmLog ============================== Log started at level ";
    EXPECT_THAT (lines[0].text, MatchesFullRegex (banner + "4\n"));
    EXPECT_THAT (lines[1].text, MatchesFullRegex (banner + "0\n"));
    // The banner is written at level 0 whatever the level in force, which appears only in its
    // text: 4 for debug, then 0.
    EXPECT_EQ (VM_LOG_NONE, lines[0].level);
    EXPECT_EQ (VM_LOG_NONE, lines[1].level);
}

// A log file of the temporary folder, read back by name through a stream of
// its own: what the writer's C buffer still holds stays unseen, and the
// reader moves no position of the writer's.
class LogFileOnDisk
{
public:
    LogFileOnDisk() : folder (TestMakeUniqueFolder ("tarvex-log-")), path (folder / "log.txt") {}

    ~LogFileOnDisk()
    {
        // The overload with an error code reports failure instead of throwing, which a destructor
        // must not do; a folder that can't be removed simply stays.
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    }

    // The file, created empty, in binary mode: the text read back is exactly
    // what the log wrote, with no line-end translation.
    FILE* Open() const { return folder.empty() ? nullptr : fopen (path.string().c_str(), "wb"); }

    std::string Text() const
    {
        std::ifstream in (path, std::ios::binary);
        std::stringstream text;
        // Nothing to copy sets the fail bit of text, but str() still gives an empty string, so an
        // empty file reads as "".
        text << in.rdbuf();
        return text.str();
    }

private:
    // Must stay before path, whose initialiser reads it: members are initialised in the order of
    // their declaration.
    std::filesystem::path folder;
    std::filesystem::path path;
};

class LogFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        file = disk.Open();
        // A failure here skips the test body, but TearDown still runs, so CloseLog must also cope
        // with no file in use.
        ASSERT_NE (nullptr, file);
        VmLogSetDecor (0);
        // Hands the file over to the log: CloseLog closes it, and the fixture must not call fclose
        // as well.
        VmLogUseFile (file);
    }

    void TearDown() override
    {
        // Runs before the members are destroyed, so the file is closed by the time disk removes
        // its folder. A test may have closed the log already; a second call does no harm.
        CloseLog();
    }

    std::string OnDisk() const { return disk.Text(); }

    LogCapture restore;   // settings back afterwards
    LogFileOnDisk disk;
    FILE* file = nullptr;
};

TEST_F (LogFile, FlushAtOrBelowTheFlushLevel)
{
    // A line is flushed when its level is at or below the flush level. Error is 2, so info (3) and
    // debug (4) wait in the C buffer until the error line pushes them out in order. "more" waits
    // in the same way for the line of level 0.
    VmLogSetFlushLevel (VM_LOG_ERROR);
    VmLogInfo ("t", "info\n");
    VmLogDebug ("t", "debug\n");
    EXPECT_EQ ("", OnDisk());
    VmLogError ("t", "error\n");
    EXPECT_EQ ("info\ndebug\nerror\n", OnDisk());
    VmLogInfo ("t", "more\n");
    EXPECT_EQ ("info\ndebug\nerror\n", OnDisk());
    VmLogAlways ("t", "always\n");
    EXPECT_EQ ("info\ndebug\nerror\nmore\nalways\n", OnDisk());
}

TEST_F (LogFile, FlushLevelZeroFlushesOnlyTheBanner)
{
    VmLogSetFlushLevel (VM_LOG_NONE);
    // Critical is level 1, above the flush level 0, so it stays buffered. The banner is level 0,
    // and its flush brings out both lines.
    VmLogCritical ("t", "critical\n");
    EXPECT_EQ ("", OnDisk());
    VmLogStarted();
    EXPECT_THAT (OnDisk(), MatchesFullRegex ("critical\n\n.*Log started at level [0-5]\n"));
}

TEST_F (LogFile, FlushLevelFiveFlushesEveryLine)
{
    VmLogSetFlushLevel (VM_LOG_DETAILED);
    VmLogDetailed ("t", "detail\n");
    EXPECT_EQ ("detail\n", OnDisk());
}

TEST_F (LogFile, CloseLogClosesTheFileAndRemovesTheWriter)
{
    VmLogInfo ("t", "kept\n");
    // Taken before CloseLog, because a closed stream may no longer be asked for its descriptor.
    const int fd = fileno (file);
    CloseLog();
    EXPECT_FALSE (TestIsOpenDescriptor (fd));
    // Closing the stream writes out what its buffer still held.
    EXPECT_EQ ("kept\n", OnDisk());
    // No writer now: nothing more is written anywhere.
    VmLogCritical ("t", "lost\n");
    EXPECT_EQ ("kept\n", OnDisk());
    // The settings stay.
    EXPECT_EQ (0, VmLogGetDecor());
}

TEST (VmLog, CloseLogNeverClosesStandardOutput)
{
    LogCapture restore;
    const int fd = fileno (stdout);
    VmLogUseFile (stdout);
    CloseLog();
    // Standard output belongs to the whole process, so CloseLog only lets go of it. The flush
    // below shows that the stream still works, and the last CloseLog finds nothing left to close.
    EXPECT_TRUE (TestIsOpenDescriptor (fd));
    EXPECT_EQ (0, fflush (stdout));
    CloseLog();
}

TEST (VmLog, CloseLogWithoutFileOnlyRemovesTheWriter)
{
    LogCapture log (VM_LOG_DETAILED, 0);
    VmLogInfo ("t", "before");
    CloseLog();
    VmLogInfo ("t", "after");
    EXPECT_THAT (log.Texts(), ElementsAre ("before"));
    EXPECT_EQ (VM_LOG_DETAILED, VmLogGetLevel());
}

// Lines of several threads never mix within a line.
TEST (VmLogThreads, LinesStayWhole)
{
    LogCapture log (VM_LOG_DETAILED, LOG_SOURCE | LOG_THREAD | LOG_THREAD_MARK | LOG_NEWLINE);
    constexpr int threads = 4;
    // As a constexpr it can be read inside the lambda without being captured.
    constexpr int perThread = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([t] {
            for (int i = 0; i < perThread; ++i)
                VmLogDebug ("Worker", "thread %d line %d of a message long enough to matter", t, i);
        });
    for (std::thread& w : workers)
        w.join();
    const std::vector<std::string> texts = log.Texts();
    // The count, 4 x 500 = 2000, reveals lost or split lines; the pattern below has to match a
    // whole line and so reveals mixed ones.
    ASSERT_EQ ((size_t) (threads * perThread), texts.size());
    for (const std::string& line : texts)
        EXPECT_THAT (line, MatchesFullRegex ("[0-9a-f]{8} [! ]Worker thread [0-3] line [0-9]+ of a message long "
                                         "enough to matter\n"));
}

// Lines racing with CloseLog on a file: each line is either written whole
// before the file closes or not at all; never into a closed file.
TEST (VmLogThreads, LinesRaceWithCloseLog)
{
    LogCapture restore (VM_LOG_DETAILED, LOG_SOURCE | LOG_NEWLINE);
    for (int round = 0; round < 20; ++round)
    {
        // Made anew in each round, so every round reads only its own lines; the folder goes at the
        // end of the round, after the workers are joined.
        const LogFileOnDisk disk;
        FILE* file = disk.Open();
        ASSERT_NE (nullptr, file);
        VmLogUseFile (file);

        std::atomic<bool> stop { false };
        std::atomic<int> started { 0 };
        std::vector<std::thread> workers;
        for (int t = 0; t < 3; ++t)
            workers.emplace_back ([&stop, &started, t] {
                started.fetch_add (1);
                int i = 0;
                while (! stop.load())
                {
                    VmLogDebug ("Race", "thread %d line %d", t, i++);
                    // Mixes flushed lines with buffered ones: when i reaches 16 a critical line
                    // takes that number and the debug lines go on from 17.
                    if (i % 16 == 0)
                        VmLogCritical ("Race", "thread %d flushed line %d", t, i++);
                }
            });
        // Closing waits until all three workers run; otherwise it could come before any of them
        // had logged.
        while (started.load() < 3)
            std::this_thread::yield();
        // Moves the moment of closing from round to round: 0, 200, 400, 600 and 800 microseconds,
        // then again from 0.
        std::this_thread::sleep_for (std::chrono::microseconds (200 * (round % 5)));
        // Must come before stop is set, so that the workers are still logging while the file
        // closes and for a while after it.
        CloseLog();
        stop.store (true);
        for (std::thread& w : workers)
            w.join();

        const std::string text = disk.Text();

        // Walks the file line by line. An empty file, possible when closing comes very early,
        // passes with nothing to check, while text after the last newline means a line was cut.
        // The workers are joined by now, so an ASSERT may leave the test here.
        size_t start = 0;
        while (start < text.size())
        {
            const size_t end = text.find ('\n', start);
            ASSERT_NE (std::string::npos, end) << "a line was cut: " << text.substr (start);
            EXPECT_THAT (text.substr (start, end - start + 1),
                         MatchesFullRegex ("Race thread [0-2] (flushed )?line [0-9]+\n"));
            start = end + 1;
        }
    }
}
}
