/*
 * Checks the thin layer over the operating system: tick counter, thread ids, local time, file
 * handling, the re-entrant lock, and number formatting that reads alike on every platform. The
 * file tests work in a Folder of their own, which is deleted when the test's scope ends, and go
 * through fileText and writeFile so that no stream stays open across a call under test. Clock and
 * thread tests avoid depending on machine speed: they bracket readings or wait on atomic flags,
 * and use sleeps to give another thread time, not as proof of order. The formatting tests compare
 * exact text and the returned length.
 */
#include "dsp/platform/VmPlatform.h"
#include "dsp/platform/VmLock.h"

#include "tests/common/TestPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A file that cannot be opened reads as an empty string, the same as an empty file, so tests that
// care about absence ask exists() as well.
std::string fileText (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces what the file held before. The stream is flushed and closed on return, so the next
// platform call finds no handle of ours on the path.
void writeFile (const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out (path, std::ios::binary);
    out << text;
}

// Owns one temporary folder for the length of a test; everything below it goes with it, whichever
// ASSERT ends the test early.
class Folder
{
public:
    Folder() : root (TestMakeUniqueFolder ("tarvex-platform-")) {}
    ~Folder()
    {
        // The overload with an error code does not throw on a failed removal; an exception leaving
        // a destructor would end the whole test run.
        std::error_code ignored;
        std::filesystem::remove_all (root, ignored);
    }
    std::filesystem::path operator/ (const char* name) const { return root / name; }
    // An empty root means the folder could not be made. Tests assert this first, because joining a
    // name to an empty path gives a relative one, and the files would land in the current
    // directory.
    bool made() const { return ! root.empty(); }

private:
    std::filesystem::path root;
};

// ---------------------------------------------------------------- counter

TEST (VmPlatformCounter, FrequencyIsFixedAndFineEnough)
{
    const int64_t frequency = VmHighResFrequency();
    // At a million ticks per second, one tick is a microsecond or less.
    EXPECT_GE (frequency, 1000000) << "ticks per second";
    EXPECT_EQ (frequency, VmHighResFrequency());
}

TEST (VmPlatformCounter, NeverGoesBackAndMeasuresASleep)
{
    int64_t previous = VmHighResCounter();
    for (int i = 0; i < 10000; ++i)
    {
        const int64_t now = VmHighResCounter();
        // Equal readings are allowed, since two calls may fall within one tick; only a step
        // backwards fails.
        ASSERT_GE (now, previous);
        previous = now;
    }

    // The counter's interval lies between the standard clock's intervals
    // just inside and just outside it, however long the machine pauses
    // anywhere in between: the two clocks agree on what passed (within 1 %
    // for a clock slewed against the other, and a few ticks).
    using Clock = std::chrono::steady_clock;
    // The order of these readings is what makes the bounds hold: outer start, counter, inner
    // start, then inner end, counter, outer end. A pause between any two of them can widen the gap
    // between the bounds but cannot push the counter's interval outside them.
    const auto outerStart = Clock::now();
    const int64_t start = VmHighResCounter();
    const auto innerStart = Clock::now();
    while (Clock::now() - innerStart < std::chrono::milliseconds (50))
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    const auto innerEnd = Clock::now();
    const int64_t end = VmHighResCounter();
    const auto outerEnd = Clock::now();
    const double seconds = (double) (end - start) / (double) VmHighResFrequency();
    const double inner = std::chrono::duration<double> (innerEnd - innerStart).count();
    const double outer = std::chrono::duration<double> (outerEnd - outerStart).count();
    // A fixed floor that does not depend on the measured inner interval. The loop above runs for
    // at least 50 ms, so the next check already asks for about 0.0495 s.
    EXPECT_GE (seconds, 0.045);
    EXPECT_GE (seconds, inner * 0.99 - 1e-5);
    EXPECT_LE (seconds, outer * 1.01 + 1e-5);
}

// ---------------------------------------------------------------- thread ids

TEST (VmPlatformThreads, EachThreadHasItsOwnSteadyId)
{
    const uint32_t main = VmCurrentThreadId();
    EXPECT_NE (0u, main);
    EXPECT_EQ (main, VmCurrentThreadId());

    constexpr int count = 4;
    std::vector<uint32_t> ids (count);
    std::vector<std::thread> threads;
    std::atomic<int> running { 0 };
    for (int t = 0; t < count; ++t)
        threads.emplace_back ([&, t] {
            // The vector has its full size before any thread starts and each thread writes its own
            // element, so the writes need no lock.
            ids[(size_t) t] = VmCurrentThreadId();
            // All alive at once, so no id can be handed on to a later one.
            running.fetch_add (1);
            while (running.load() < count)
                std::this_thread::yield();
            EXPECT_EQ (ids[(size_t) t], VmCurrentThreadId());
        });
    for (auto& t : threads)
        t.join();
    // Four workers and the main thread must give five different ids; a shared one would shrink the
    // set.
    std::set<uint32_t> distinct (ids.begin(), ids.end());
    distinct.insert (main);
    EXPECT_EQ ((size_t) count + 1, distinct.size());
}

// ---------------------------------------------------------------- local time

// The runtime's clock is read before and after the platform's. The platform
// may read another clock than the runtime (a coarse one lags a fine one by up
// to a tick), so its second is one of those between the two readings or the
// one just before or after them; its fields are the runtime's local time of
// that second.
TEST (VmPlatformTime, LocalTimeIsTheRuntimesLocalTime)
{
    using Clock = std::chrono::system_clock;
    const std::time_t before = Clock::to_time_t (Clock::now());
    VmLocalTime t;
    VmGetLocalTime (&t);
    const std::time_t after = Clock::to_time_t (Clock::now());

    std::vector<std::tm> candidates;
    // If both readings fall in second s, the candidates are s - 1, s and s + 1. Taking min and max
    // keeps the range valid even if the system clock is set back between the readings.
    for (std::time_t s = std::min (before, after) - 1; s <= std::max (before, after) + 1; ++s)
    {
        const std::tm* local = std::localtime (&s);
        ASSERT_NE (nullptr, local);
        // The structure is copied because localtime may reuse the same storage on its next call.
        candidates.push_back (*local);
    }
    // Matching on minute and second alone picks the candidate; a wrong hour or date then shows up
    // in the comparisons below instead of as no match.
    const auto sameSecond = [&t] (const std::tm& c) { return c.tm_sec == t.second && c.tm_min == t.minute; };
    const auto found = std::find_if (candidates.begin(), candidates.end(), sameSecond);
    // With no match, the second entry, which is the earlier of the two readings, serves as the
    // expected time so that the failures print something meaningful. The loop yields at least
    // three entries, so it exists.
    const std::tm& expected = found != candidates.end() ? *found : candidates[1];
    EXPECT_EQ (expected.tm_year + 1900, t.year);
    EXPECT_EQ (expected.tm_mon + 1, t.month);
    EXPECT_EQ (expected.tm_mday, t.day);
    EXPECT_EQ (expected.tm_hour, t.hour);
    EXPECT_EQ (expected.tm_min, t.minute);
    EXPECT_EQ (expected.tm_sec, t.second);
    EXPECT_GE (t.millisecond, 0);
    EXPECT_LE (t.millisecond, 999);
}

TEST (VmPlatformTime, MillisecondsMove)
{
    VmLocalTime first;
    VmGetLocalTime (&first);
    VmLocalTime later = first;
    // The limit of a minute only keeps a stuck clock from hanging the test; normally the loop ends
    // after a few passes.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    // Seconds are compared too: a reading exactly one second later, say 12.345 and then 13.345,
    // has the same milliseconds though time has moved.
    while (later.millisecond == first.millisecond && later.second == first.second
           && std::chrono::steady_clock::now() < end)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (3));
        VmGetLocalTime (&later);
    }
    EXPECT_TRUE (later.millisecond != first.millisecond || later.second != first.second);
}

// ---------------------------------------------------------------- files

TEST (VmPlatformFiles, FlushPutsTheBufferedTextInTheFile)
{
    Folder folder;
    ASSERT_TRUE (folder.made());
    const auto path = folder / "flushed.txt";
    FILE* file = std::fopen (path.string().c_str(), "wb");
    ASSERT_NE (nullptr, file);
    // Full buffering with 4096 bytes keeps the 18 characters in memory. It has to be set before
    // the first output to the stream.
    ASSERT_EQ (0, setvbuf (file, nullptr, _IOFBF, 4096));
    std::fputs ("held in the buffer", file);
    // Shows that nothing has reached the file yet, so the text found after the next call was put
    // there by the flush and not by fputs.
    EXPECT_EQ ("", fileText (path));
    EXPECT_TRUE (VmFlushFileToDisk (file));
    EXPECT_EQ ("held in the buffer", fileText (path));
    std::fclose (file);
    EXPECT_FALSE (VmFlushFileToDisk (nullptr));
}

TEST (VmPlatformFiles, ReplaceTakesAnExistingFilesPlace)
{
    Folder folder;
    ASSERT_TRUE (folder.made());
    const auto from = folder / "new.tmp";
    const auto to = folder / "presets.txt";
    // The old text is longer on purpose: if the new one were written over it in place, a tail of
    // the old would remain and the comparison would fail.
    writeFile (to, "old text, longer than the new");
    writeFile (from, "new");
    ASSERT_TRUE (VmReplaceFile (from.string().c_str(), to.string().c_str()));
    EXPECT_EQ ("new", fileText (to));
    // The source name is gone, so the file was moved and not copied.
    EXPECT_FALSE (std::filesystem::exists (from));

    // No file there yet: a plain rename.
    const auto fresh = folder / "fresh.txt";
    writeFile (from, "first");
    ASSERT_TRUE (VmReplaceFile (from.string().c_str(), fresh.string().c_str()));
    EXPECT_EQ ("first", fileText (fresh));
}

TEST (VmPlatformFiles, ReplaceWaitsForAReaderOfTheTarget)
{
    Folder folder;
    ASSERT_TRUE (folder.made());
    const auto from = folder / "new.tmp";
    const auto to = folder / "presets.txt";
    // Another reader has the file open, as a second instance reading presets
    // does, and closes it 200 ms after the replace begins. A run in which the
    // machine kept the reader from closing until the replace had given up
    // says nothing of the replace, and is made again.
    bool replaced = false;
    bool readerClosedInTime = false;
    for (int attempt = 0; attempt < 10 && ! readerClosedInTime; ++attempt)
    {
        writeFile (to, "old");
        writeFile (from, "new");
        FILE* reader = std::fopen (to.string().c_str(), "r");
        ASSERT_NE (reader, nullptr);
        std::atomic<bool> replacing { false };
        std::atomic<bool> closed { false };
        std::thread closer ([&] {
            // Holds back the 200 ms until the main thread is about to call the replace, however
            // long the thread took to start.
            while (! replacing.load())
                std::this_thread::yield();
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
            std::fclose (reader);
            // Set after fclose, so a true value means the file is really closed.
            closed = true;
        });
        replacing = true;
        replaced = VmReplaceFile (from.string().c_str(), to.string().c_str());
        // Read before the join, since after it the flag would be true in every run. A failure with
        // the reader still open leads to another attempt; a failure with the reader closed ends
        // the loop and fails the assertion below.
        readerClosedInTime = replaced || closed.load();
        // The thread uses this pass's local variables by reference, so it must finish before they
        // go out of scope.
        closer.join();
    }
    ASSERT_TRUE (replaced);
    EXPECT_EQ ("new", fileText (to));
    EXPECT_FALSE (std::filesystem::exists (from));
}

TEST (VmPlatformFiles, PathsOutsideAsciiOpenReplaceAndRemove)
{
    Folder folder;
    ASSERT_TRUE (folder.made());
    // A user profile folder such as "José 日本".
    const auto profile = folder / "Users" / std::filesystem::u8path ("Jos\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac");
    ASSERT_TRUE (std::filesystem::create_directories (profile));
    // The platform calls get UTF-8 here. The narrow string() used in the other tests follows the
    // system's own encoding on Windows, which may have no form for these characters.
    const std::string from = (profile / "new.tmp").u8string();
    const std::string to = (profile / std::filesystem::u8path ("Pr\xc3\xa9sets.txt")).u8string();
    writeFile (std::filesystem::u8path (to), "old");

    FILE* file = VmOpenFile (from.c_str(), "w");
    ASSERT_NE (file, nullptr);
    std::fputs ("new", file);
    std::fclose (file);
    ASSERT_TRUE (VmReplaceFile (from.c_str(), to.c_str()));
    EXPECT_EQ ("new", fileText (std::filesystem::u8path (to)));
    EXPECT_FALSE (std::filesystem::exists (std::filesystem::u8path (from)));

    file = VmOpenFile (to.c_str(), "r");
    ASSERT_NE (file, nullptr);
    char text[8] = "";
    EXPECT_NE (std::fgets (text, sizeof text, file), nullptr);
    std::fclose (file);
    EXPECT_STREQ ("new", text);

    EXPECT_TRUE (VmRemoveFile (to.c_str()));
    EXPECT_FALSE (std::filesystem::exists (std::filesystem::u8path (to)));
    // Removing a file that is already gone counts as a failure, not as a success with nothing to
    // do.
    EXPECT_FALSE (VmRemoveFile (to.c_str()));
    EXPECT_EQ (nullptr, VmOpenFile (to.c_str(), "r"));
    EXPECT_EQ (nullptr, VmOpenFile (nullptr, "r"));
    EXPECT_FALSE (VmRemoveFile (nullptr));
}

TEST (VmPlatformFiles, FailedReplaceLeavesBothInPlace)
{
    Folder folder;
    ASSERT_TRUE (folder.made());
    const auto from = folder / "new.tmp";
    const auto taken = folder / "taken";
    // A folder with something in it stands where the target should go, so the file cannot take its
    // place on any platform.
    std::filesystem::create_directories (taken / "inside");
    writeFile (from, "new");
    EXPECT_FALSE (VmReplaceFile (from.string().c_str(), taken.string().c_str()));
    // After a failure the caller still has its new text under the temporary name and can try
    // again.
    EXPECT_EQ ("new", fileText (from));
    EXPECT_TRUE (std::filesystem::is_directory (taken / "inside"));

    // A missing source must fail without leaving an empty target behind.
    EXPECT_FALSE (VmReplaceFile ((folder / "missing").string().c_str(), (folder / "other").string().c_str()));
    EXPECT_FALSE (std::filesystem::exists (folder / "other"));
    EXPECT_FALSE (VmReplaceFile (nullptr, from.string().c_str()));
    EXPECT_FALSE (VmReplaceFile (from.string().c_str(), nullptr));
}

// ---------------------------------------------------------------- lock

TEST (VmPlatformLock, HolderReentersOthersWait)
{
    VmLock lock;
    lock.Enter();
    // The same thread gets in a second time, and the scoped lock below makes it three entries
    // deep.
    EXPECT_TRUE (lock.TryEnter());
    {
        VmScopedLock again (lock);
        std::atomic<int> otherGot { -1 };
        // The attempt has to come from another thread: the holder's own would succeed, as the line
        // above the block shows.
        std::thread other ([&] { otherGot = lock.TryEnter() ? 1 : 0; });
        other.join();
        EXPECT_EQ (0, otherGot.load());
    }
    // The scoped lock has already given back its own entry; these two match Enter and TryEnter.
    lock.Leave();
    lock.Leave();

    // Released as often as entered: free for another thread.
    std::atomic<int> otherGot { -1 };
    std::thread other ([&] {
        otherGot = lock.TryEnter() ? 1 : 0;
        // The lock belongs to the thread that entered it, so that thread also leaves it, and only
        // if it got in.
        if (otherGot == 1)
            lock.Leave();
    });
    other.join();
    EXPECT_EQ (1, otherGot.load());
}

TEST (VmPlatformLock, EnterWaitsForTheHolder)
{
    VmLock lock;
    std::atomic<bool> held { false };
    std::atomic<bool> release { false };
    std::atomic<bool> entered { false };
    std::thread holder ([&] {
        VmScopedLock hold (lock);
        held = true;
        while (! release.load())
            std::this_thread::yield();
    });
    // The waiter starts only once the holder has the lock; otherwise it could get there first and
    // the test would prove nothing.
    while (! held.load())
        std::this_thread::yield();
    std::atomic<bool> trying { false };
    std::thread waiter ([&] {
        trying = true;
        VmScopedLock hold (lock);
        entered = true;
    });
    // However long the waiter is kept from running, it cannot enter while the
    // holder holds the lock.
    while (! trying.load())
        std::this_thread::yield();
    // Gives the waiter time to reach the lock. If it is slower than that, the check below still
    // passes, so a busy machine cannot cause a false failure.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_FALSE (entered.load());
    release = true;
    holder.join();
    waiter.join();
    EXPECT_TRUE (entered.load());
}

// ---------------------------------------------------------------- number text

struct FormatCase
{
    // Must hold exactly one conversion, for a double, because value is the only argument passed
    // with it.
    const char* format;
    double value;
    const char* text;
};

class VmPlatformNumberText : public ::testing::TestWithParam<FormatCase> {};

// Numbers read the same on every platform: two exponent digits where two
// suffice, one spelling of infinity and NaN, padding after the mending.
TEST_P (VmPlatformNumberText, IsTheSameEverywhere)
{
    const FormatCase& c = GetParam();
    char text[64];
    const int n = VmFormatC (text, sizeof text, c.format, c.value);
    EXPECT_STREQ (c.text, text) << c.format;
    // The result is the length without the terminator, as with snprintf.
    EXPECT_EQ ((int) std::strlen (c.text), n) << c.format;
}

// Padding has to be counted on the finished text. For "%012.3e" the number -1.000e-07 has 10
// characters, so two zeros go in after the sign. With a three-digit exponent it would have 11 and
// get one zero, and shortening it afterwards would leave the field one short.
INSTANTIATE_TEST_SUITE_P (Formats, VmPlatformNumberText, ::testing::Values (
    FormatCase { "%g", 1e-7, "1e-07" },
    FormatCase { "%g", 0.1f, "0.1" },
    FormatCase { "%g", 1234567.0, "1.23457e+06" },
    FormatCase { "%g", 1e100, "1e+100" },
    FormatCase { "%G", 2.5e-300, "2.5E-300" },
    FormatCase { "%e", 1.5e-10, "1.500000e-10" },
    FormatCase { "%.3E", 12345.678, "1.235E+04" },
    FormatCase { "%12.3e", 1e-7, "   1.000e-07" },
    FormatCase { "%-12.3e|", 1e-7, "1.000e-07   |" },
    FormatCase { "%012.3e", -1e-7, "-001.000e-07" },
    FormatCase { "%+g", 3e-5, "+3e-05" },
    FormatCase { "%.2f", 2.3456, "2.35" },
    FormatCase { "%08.3f", -3.14159, "-003.142" },
    FormatCase { "%g", std::numeric_limits<double>::infinity(), "inf" },
    FormatCase { "%g", -std::numeric_limits<double>::infinity(), "-inf" },
    FormatCase { "%5.1f", std::numeric_limits<double>::quiet_NaN(), "  nan" },
    FormatCase { "%E", std::numeric_limits<double>::infinity(), "INF" }
), [] (const ::testing::TestParamInfo<FormatCase>& info) { return "case" + std::to_string (info.index); });

TEST (VmPlatformFormat, IntegersStringsAndTheC99Result)
{
    char text[128];
    // In "%*d" the 3 is the width and the 4 the value; in "%.*f" the 1 is the precision, which
    // rounds 0.26 to 0.3. The value 1LL << 40 does not fit in 32 bits, so a truncated argument
    // would show.
    EXPECT_EQ (44, VmFormatC (text, sizeof text, "%s|%5d|%-4u|%zu|%lld|%x|%c|%%|%*d|%.*f", "ab", -3, 7u,
                              (size_t) 9, 1LL << 40, 255u, 'q', 3, 4, 1, 0.26));
    EXPECT_STREQ ("ab|   -3|7   |9|1099511627776|ff|q|%|  4|0.3", text);

    // Cut to the buffer, terminated, and the whole length returned.
    EXPECT_EQ (12, VmFormatC (text, 5, "%s %g", "abcdef", 1e-7));
    // The full text "abcdef 1e-07" has 12 characters. The buffer of 5 takes four of them and the
    // terminator.
    EXPECT_STREQ ("abcd", text);
    // With no buffer and size 0 the call only measures, here the five characters of "1e-07".
    EXPECT_EQ (5, VmFormatC (nullptr, 0, "%g", 1e-7));
}

TEST (VmPlatformFormat, ParseReadsPointDecimals)
{
    EXPECT_EQ (0.25, VmParseDoubleC ("0.25"));
    EXPECT_EQ (-1e-7, VmParseDoubleC ("-1e-07"));
    // An exponent written with three digits reads as the same value, so text saved in that form
    // still loads.
    EXPECT_EQ (1e-7, VmParseDoubleC ("1e-007"));
}
}
