/*
 * Exercises a record that passes spectra from a writer to a reader. Rows go in singly or as a
 * whole spectrum, the last row marks the spectrum ready, and a successful read copies the rows out
 * and clears that mark. The fixture tests share one small record and two output rows preset to -1,
 * a value no test puts in, so an untouched output differs from a copied zero. The remaining tests
 * cover refused sizes, failed allocations, null records, the log line at deletion, and a writer
 * and reader running at the same time.
 */
#include "dsp/SpectData.h"

#include "dsp/VmLog.h"
#include "dsp_alloc_failure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A two-row spectrum of FFT size 8 (5 bins a row) with the caller's rows.
class SpectDataFixture : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body but still run TearDown, which then
    // passes null to SpectDataDelete.
    void SetUp() override
    {
        data = SpectDataCreate (SpectDataSize { 8, 2 });
        ASSERT_NE (nullptr, data);
    }
    void TearDown() override { SpectDataDelete (data); }

    // Reads into out0 / out1; true when a spectrum was copied.
    bool read()
    {
        float* out[2] = { out0.data(), out1.data() };
        return SpectDataRead (data, out);
    }

    SpectData* data = nullptr;
    std::vector<float> out0 = std::vector<float> (5, -1.0f);
    std::vector<float> out1 = std::vector<float> (5, -1.0f);
};

TEST_F (SpectDataFixture, StartsZeroedAndNotReady)
{
    EXPECT_EQ (8, data->fftSize);
    EXPECT_EQ (2, data->rows);
    // An FFT of size N gives N / 2 + 1 bins, so 8 / 2 + 1 = 5, the length of the fixture's output
    // rows.
    EXPECT_EQ (5, data->bins);
    EXPECT_STREQ ("SpectData", data->name);
    EXPECT_FALSE (SpectDataIsReady (data));
    EXPECT_FALSE (read());
    EXPECT_EQ (std::vector<float> (5, -1.0f), out0) << "a failed read leaves the caller's rows untouched";

    // Zeros merged by maximum change no bin that is zero or above, so this put makes the record
    // ready without hiding what creation left there. Row 0 is not written at all, and its zeros in
    // the read come from creation.
    const float zeros[5] = {};
    ASSERT_TRUE (SpectDataPutRow (data, zeros, 1, false));
    ASSERT_TRUE (read());
    EXPECT_EQ (std::vector<float> (5, 0.0f), out0);
    EXPECT_EQ (std::vector<float> (5, 0.0f), out1);

    const SpectDataSize size = SpectDataGetSize (data);
    EXPECT_EQ (8, size.fftSize);
    EXPECT_EQ (2, size.rows);
}

// Readiness depends on the row index alone: row 0 leaves the record unready and row 1, the last of
// two, completes it.
TEST_F (SpectDataFixture, OnlyTheLastRowMakesASpectrumReady)
{
    const float a[5] = { 1, 2, 3, 4, 5 };
    const float b[5] = { 5, 4, 3, 2, 1 };
    ASSERT_TRUE (SpectDataPutRow (data, a, 0, true));
    EXPECT_FALSE (SpectDataIsReady (data));
    ASSERT_TRUE (SpectDataPutRow (data, b, 1, true));
    EXPECT_TRUE (SpectDataIsReady (data));
    // Valid indices run from 0 to rows - 1, here 0 and 1. The read below shows that the two
    // refused puts altered neither row.
    EXPECT_FALSE (SpectDataPutRow (data, a, 2, true));
    EXPECT_FALSE (SpectDataPutRow (data, a, -1, true));

    ASSERT_TRUE (read());
    EXPECT_EQ (std::vector<float> (a, a + 5), out0);
    EXPECT_EQ (std::vector<float> (b, b + 5), out1);
}

// The last argument selects the mode: true overwrites the row, false keeps the larger value in
// each bin. Row 0 therefore becomes max(1,3)=3, max(5,1)=5, 2, max(0,4)=4, max(7,6)=7, while row 1
// holds only the second put and loses the earlier 5 and 7.
TEST_F (SpectDataFixture, CopyReplacesAndMaximumMerges)
{
    const float first[5] = { 1, 5, 2, 0, 7 };
    const float second[5] = { 3, 1, 2, 4, 6 };
    SpectDataPutRow (data, first, 0, true);
    SpectDataPutRow (data, second, 0, false);
    SpectDataPutRow (data, first, 1, true);
    SpectDataPutRow (data, second, 1, true);
    ASSERT_TRUE (read());
    EXPECT_EQ ((std::vector<float> { 3, 5, 2, 4, 7 }), out0);
    EXPECT_EQ (std::vector<float> (second, second + 5), out1);
}

TEST_F (SpectDataFixture, ReadingClearsReadyButKeepsTheRows)
{
    const float a[5] = { 1, 2, 3, 4, 5 };
    SpectDataPutRow (data, a, 0, true);
    SpectDataPutRow (data, a, 1, true);
    EXPECT_TRUE (read());
    // The first read filled out0, so it goes back to -1; otherwise a wrongly repeated copy of the
    // same values would go unnoticed.
    out0.assign (5, -1.0f);
    EXPECT_FALSE (read());
    EXPECT_EQ (std::vector<float> (5, -1.0f), out0);

    // A merge of zeros after the read shows that the rows were kept.
    const float zeros[5] = {};
    SpectDataPutRow (data, zeros, 0, false);
    SpectDataPutRow (data, zeros, 1, false);
    ASSERT_TRUE (read());
    EXPECT_EQ (std::vector<float> (a, a + 5), out0);
    EXPECT_EQ (std::vector<float> (a, a + 5), out1);
}

TEST_F (SpectDataFixture, ClearZeroesRowsAndReady)
{
    const float a[5] = { 1, 2, 3, 4, 5 };
    SpectDataPutRow (data, a, 0, true);
    SpectDataPutRow (data, a, 1, true);
    SpectDataClear (data);
    EXPECT_FALSE (SpectDataIsReady (data));
    const float zeros[5] = {};
    // Merging is what makes this check strict: a value that survived the clear would win against
    // zero and show in the output. Row 0 gets no put, so it must already be zero.
    SpectDataPutRow (data, zeros, 1, false);
    ASSERT_TRUE (read());
    EXPECT_EQ (std::vector<float> (5, 0.0f), out0);
    EXPECT_EQ (std::vector<float> (5, 0.0f), out1);
}

TEST_F (SpectDataFixture, WholeSpectrumHandOver)
{
    const float a0[5] = { 1, 5, 1, 5, 1 };
    const float a1[5] = { 2, 2, 2, 2, 2 };
    const float b0[5] = { 3, 3, 3, 3, 3 };
    const float b1[5] = { 1, 1, 9, 1, 1 };
    const float* a[2] = { a0, a1 };
    const float* b[2] = { b0, b1 };

    // Peak hold: a spectrum arriving while the last is unread merges by maximum.
    SpectDataPutSpectrum (data, a, true);
    EXPECT_TRUE (SpectDataIsReady (data));
    // The first spectrum is still unread, so the two combine bin by bin: row 0 starts max(1,3)=3,
    // max(5,3)=5, and the middle bin of row 1 becomes max(2,9)=9.
    SpectDataPutSpectrum (data, b, true);
    ASSERT_TRUE (read());
    EXPECT_EQ ((std::vector<float> { 3, 5, 3, 5, 3 }), out0);
    EXPECT_EQ ((std::vector<float> { 2, 2, 9, 2, 2 }), out1);

    // Once read, the next spectrum starts afresh.
    SpectDataPutSpectrum (data, b, true);
    // Reading clears readiness but not the rows, so the put has to overwrite them. A merge with
    // the old contents would leave 5 in the second and fourth bins of row 0.
    ASSERT_TRUE (read());
    EXPECT_EQ (std::vector<float> (b0, b0 + 5), out0);
    EXPECT_EQ (std::vector<float> (b1, b1 + 5), out1);

    // Without peak hold the latest spectrum replaces an unread one.
    SpectDataPutSpectrum (data, a, false);
    SpectDataPutSpectrum (data, b, false);
    ASSERT_TRUE (read());
    EXPECT_EQ (std::vector<float> (b0, b0 + 5), out0);
    EXPECT_EQ (std::vector<float> (b1, b1 + 5), out1);
}

TEST_F (SpectDataFixture, ReadWithoutRowsCopiesNothing)
{
    const float a[5] = { 1, 2, 3, 4, 5 };
    SpectDataPutRow (data, a, 1, true);
    // The null sits in the second row on purpose: a read that checked each pointer just before
    // copying would already have overwritten out0.
    float* missingRow[2] = { out0.data(), nullptr };
    EXPECT_FALSE (SpectDataRead (data, nullptr));
    EXPECT_FALSE (SpectDataRead (data, missingRow));
    EXPECT_EQ (std::vector<float> (5, -1.0f), out0);
    EXPECT_TRUE (SpectDataIsReady (data)) << "a refused read leaves the spectrum for the next one";
}

// Collects log lines for a test. The writer is a static function, so the object to fill arrives
// through the context pointer given to VmLogSetWriter, and it must stay alive while that writer is
// installed.
struct LogCapture
{
    std::vector<std::string> lines;
    static void write (void* context, int, const char* line)
    {
        static_cast<LogCapture*> (context)->lines.push_back (line);
    }
};

TEST (SpectData, RefusesImpossibleGeometry)
{
    LogCapture capture;
    VmLogSetWriter (LogCapture::write, &capture);
    EXPECT_EQ (nullptr, SpectDataCreate (SpectDataSize { 0, 1 }));
    EXPECT_EQ (nullptr, SpectDataCreate (SpectDataSize { 1024, 0 }));
    EXPECT_EQ (nullptr, SpectDataCreate (SpectDataSize { 1024, 3 }));
    // The installed context is the address of a local, so the writer is removed before capture
    // goes out of scope.
    VmLogSetWriter (nullptr, nullptr);
    // Three refusals, three lines: no FFT size, no rows, and three rows.
    EXPECT_EQ (3u, capture.lines.size());
    SpectDataDelete (nullptr);
}

TEST (SpectData, CreationThatRunsOutOfMemoryLeavesNothingBehind)
{
    const DspAllocFailureSweep sweep = SweepAllocationFailures ([]
    {
        // When creation fails, the delete below receives null and can release nothing, so
        // SpectDataCreate itself has to free whatever it had obtained before the failure.
        SpectData* data = SpectDataCreate (SpectDataSize { 1024, 2 });
        SpectDataDelete (data);
        return data != nullptr;
    });
    EXPECT_EQ (4, sweep.cycles);   // the record, two rows, then success
    EXPECT_EQ (0, sweep.leakingCycles);
    EXPECT_EQ (0, sweep.madeDespiteFailure);
}

TEST (SpectData, NullRecordDoesNothing)
{
    const float values[1] = { 1.0f };
    const float* rows[1] = { values };
    float out[1] = { -1.0f };
    float* outRows[1] = { out };
    EXPECT_FALSE (SpectDataPutRow (nullptr, values, 0, true));
    SpectDataPutSpectrum (nullptr, rows, false);
    SpectDataClear (nullptr);
    EXPECT_FALSE (SpectDataIsReady (nullptr));
    EXPECT_FALSE (SpectDataRead (nullptr, outRows));
    EXPECT_EQ (-1.0f, out[0]);
    // A null record still yields a size, with an FFT size of 0, so a caller can test for that
    // value.
    EXPECT_EQ (0, SpectDataGetSize (nullptr).fftSize);
    SpectDataDelete (nullptr);
}

TEST (SpectData, DeletionPrintsLockWaitsAtDetailedLevel)
{
    LogCapture capture;
    const int level = VmLogGetLevel();
    VmLogSetWriter (LogCapture::write, &capture);

    SpectData* quiet = SpectDataCreate (SpectDataSize { 16, 1 });
    ASSERT_NE (nullptr, quiet);
    // Gives the quiet record one locked call to report, so its silence at deletion comes from the
    // log level and not from an empty count.
    SpectDataClear (quiet);
    VmLogSetLevel (VM_LOG_DEBUG);
    SpectDataDelete (quiet);
    EXPECT_TRUE (capture.lines.empty());

    SpectData* data = SpectDataCreate (SpectDataSize { 16, 1 });
    ASSERT_NE (nullptr, data);
    const float row[9] = {};
    float out[9];
    float* outRows[1] = { out };
    // Put, read, ready check and clear each add one to the count, which gives the 4 expected
    // below.
    SpectDataPutRow (data, row, 0, true);
    SpectDataRead (data, outRows);
    SpectDataIsReady (data);
    SpectDataClear (data);
    VmLogSetLevel (VM_LOG_DETAILED);
    SpectDataDelete (data);

    VmLogSetLevel (level);
    VmLogSetWriter (nullptr, nullptr);
    ASSERT_EQ (1u, capture.lines.size());
    // The space after the 4 keeps a count such as 40 from matching.
    EXPECT_NE (std::string::npos, capture.lines[0].find ("SpectData count 4 ")) << capture.lines[0];
}

// The audio side hands over two-row spectra whose every bin holds the
// spectrum's sequence number while the reader copies them: every copy must be
// one whole spectrum (all bins of both rows equal), and copies never go back
// in time.
class SpectDataThreads : public ::testing::TestWithParam<bool> {};

// Runs in both hold modes. Merging keeps the bins equal too, because sequence numbers only rise:
// an unread 7 merged with 8 gives 8 in every bin.
TEST_P (SpectDataThreads, ReaderNeverSeesAMixedSpectrum)
{
    const bool peakHold = GetParam();
    SpectData* data = SpectDataCreate (SpectDataSize { 1024, 2 });
    ASSERT_NE (nullptr, data);
    const int bins = 513;
    const int spectra = 4000;
    std::atomic<bool> writing { true };

    std::thread audio ([&]
    {
        std::vector<float> row0 (bins), row1 (bins);
        const float* rows[2] = { row0.data(), row1.data() };
        // Numbering starts at 1 so that no spectrum looks like the zeroed record, and 4000 is well
        // inside the range where float holds integers exactly. Assigning the same length keeps the
        // vectors' storage, so the pointers in rows stay valid.
        for (int s = 1; s <= spectra; ++s)
        {
            row0.assign (bins, (float) s);
            row1.assign (bins, (float) s);
            SpectDataPutSpectrum (data, rows, peakHold);
        }
        writing = false;
    });

    std::vector<float> out0 (bins), out1 (bins);
    float* out[2] = { out0.data(), out1.data() };
    int copies = 0, mixed = 0;
    float last = 0.0f, wentBack = 0.0f;
    bool more = true;
    while (more)
    {
        // The flag must be loaded before the read. Once it is seen false, every put has finished,
        // so the read that follows still picks up the last spectrum; loading it afterwards could
        // end the loop with that spectrum unread.
        more = writing.load();
        if (! SpectDataRead (data, out))
            continue;
        ++copies;
        for (int k = 0; k < bins; ++k)
            if (out0[k] != out0[0] || out1[k] != out0[0])
                ++mixed;
        if (out0[0] < last)
            wentBack = out0[0];
        last = out0[0];
    }
    // The writer uses the record until its last put, so it has to finish before the record is
    // deleted.
    audio.join();
    SpectDataDelete (data);

    EXPECT_GT (copies, 0);
    EXPECT_EQ (0, mixed);
    EXPECT_EQ (0.0f, wentBack);
    EXPECT_EQ ((float) spectra, last) << "the last spectrum is the last one read";
}

INSTANTIATE_TEST_SUITE_P (HoldModes, SpectDataThreads, ::testing::Values (false, true));
}
