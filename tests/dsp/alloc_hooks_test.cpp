/*
 * Exercises two allocation families, each with its own calloc, malloc and free, through
 * replaceable hooks. The parameterised tests run once per family: the fixture installs recording
 * hooks in the global gAllocHooks, the test calls the family's functions through a Family entry,
 * and the hooks note in gLog what reached them. Because both globals are shared by the whole
 * program, the fixture clears the log before a test and puts the previous hooks back after it. The
 * last test runs with a default-constructed hook set instead.
 */
#include "dsp/AllocHooks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// What the hooks below saw; reset by the fixture.
struct HookLog
{
    std::vector<size_t> primarySizes;
    std::vector<size_t> fallbackSizes;
    std::vector<void*> freed;
    bool primaryFails = false;
    bool fallbackFails = false;
};

HookLog gLog;

constexpr unsigned char kGarbage = 0xA5;

// Both allocators hand out blocks full of a non-zero pattern, so that a
// caller who should zero them and does not is seen.
void* garbageBlock (size_t size)
{
    void* p = malloc (size);
    if (p != nullptr)
        memset (p, kGarbage, size);
    return p;
}

void* primaryHook (size_t size)
{
    // Logged before the outcome is decided, so an attempt that is made to fail still counts.
    gLog.primarySizes.push_back (size);
    return gLog.primaryFails ? nullptr : garbageBlock (size);
}

void* fallbackHook (size_t size)
{
    gLog.fallbackSizes.push_back (size);
    return gLog.fallbackFails ? nullptr : garbageBlock (size);
}

void freeHook (void* p)
{
    gLog.freed.push_back (p);
    free (p);
}

// One allocation family: its entry points and the hook fields they read.
struct Family
{
    const char* name;
    void* (*calloc) (size_t);
    void* (*malloc) (size_t);
    void (*free) (void*);
    // Pointers to members let one test body set either family's hooks: gAllocHooks.*f.alloc is
    // dspAlloc for "Dsp" and auxAlloc for "Aux".
    AllocHookFn AllocHooks::*alloc;
    AllocHookFn AllocHooks::*fallback;
    FreeHookFn AllocHooks::*freeHook;
};

const Family kFamilies[] = {
    { "Dsp", DspCalloc, DspMalloc, DspFree, &AllocHooks::dspAlloc, &AllocHooks::dspFallbackAlloc, &AllocHooks::dspFree },
    { "Aux", AuxCalloc, AuxMalloc, AuxFree, &AllocHooks::auxAlloc, &AllocHooks::auxFallbackAlloc, &AllocHooks::auxFree },
};

bool allBytesAre (const void* p, size_t size, unsigned char value)
{
    const auto* bytes = static_cast<const unsigned char*> (p);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != value)
            return false;
    return true;
}

class AllocHooksTest : public ::testing::TestWithParam<Family>
{
protected:
    void SetUp() override
    {
        // The copy must be taken before the first field is replaced, or TearDown would put the
        // test hooks back.
        saved = gAllocHooks;
        // Replacing the whole log also resets both failure flags, so a test starts with hooks that
        // succeed.
        gLog = HookLog {};
        const Family& f = GetParam();
        gAllocHooks.*f.alloc = primaryHook;
        gAllocHooks.*f.fallback = fallbackHook;
        gAllocHooks.*f.freeHook = freeHook;
    }
    void TearDown() override { gAllocHooks = saved; }

    AllocHooks saved;
};

TEST_P (AllocHooksTest, FallbackHookServesWhenTheFirstAttemptGivesNull)
{
    const Family& f = GetParam();
    gLog.primaryFails = true;

    void* p = f.malloc (48);
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (gLog.primarySizes, std::vector<size_t> ({ 48 }));
    // The fallback must be asked for the same size as the first attempt.
    EXPECT_EQ (gLog.fallbackSizes, std::vector<size_t> ({ 48 }));
    f.free (p);

    // A first attempt that succeeds never reaches the fallback.
    gLog = HookLog {};
    p = f.malloc (16);
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (gLog.primarySizes.size(), 1u);
    EXPECT_TRUE (gLog.fallbackSizes.empty());
    f.free (p);
}

TEST_P (AllocHooksTest, CallocZeroesWhateverTheHookReturned)
{
    const Family& f = GetParam();
    // An odd size, so zeroing that stopped at the last whole word would leave pattern bytes at the
    // end.
    constexpr size_t size = 333;

    void* viaPrimary = f.calloc (size);
    ASSERT_NE (viaPrimary, nullptr);
    EXPECT_TRUE (allBytesAre (viaPrimary, size, 0));

    gLog.primaryFails = true;
    void* viaFallback = f.calloc (size);
    ASSERT_NE (viaFallback, nullptr);
    // The first calloc was served by the primary hook, so this single entry belongs to the second
    // call.
    EXPECT_EQ (gLog.fallbackSizes.size(), 1u);
    EXPECT_TRUE (allBytesAre (viaFallback, size, 0));

    // Malloc leaves the block as the hook gave it.
    gLog.primaryFails = false;
    void* raw = f.malloc (size);
    ASSERT_NE (raw, nullptr);
    EXPECT_TRUE (allBytesAre (raw, size, kGarbage));

    f.free (viaPrimary);
    f.free (viaFallback);
    f.free (raw);
}

TEST_P (AllocHooksTest, NullWhenEveryAttemptFails)
{
    const Family& f = GetParam();
    gLog.primaryFails = true;
    gLog.fallbackFails = true;
    EXPECT_EQ (f.calloc (64), nullptr);
    EXPECT_EQ (f.malloc (64), nullptr);
    // One entry from calloc and one from malloc: each must try the fallback before it gives null.
    EXPECT_EQ (gLog.fallbackSizes.size(), 2u);
}

TEST_P (AllocHooksTest, FreeOfNullCallsNothingAndABlockGoesToTheHook)
{
    const Family& f = GetParam();
    f.free (nullptr);
    EXPECT_TRUE (gLog.freed.empty());

    void* p = f.malloc (8);
    ASSERT_NE (p, nullptr);
    f.free (p);
    // Exactly one entry, with the address that malloc returned: the block reaches the hook
    // unshifted.
    EXPECT_EQ (gLog.freed, std::vector<void*> ({ p }));
}

INSTANTIATE_TEST_SUITE_P (Families, AllocHooksTest, ::testing::ValuesIn (kFamilies),
                          [] (const ::testing::TestParamInfo<Family>& info) { return std::string (info.param.name); });

TEST (AllocHooks, WithoutHooksEitherFreeReleasesEitherFamilysBlocks)
{
    // This test does not use the fixture, so it saves and restores the global hooks itself.
    const AllocHooks saved = gAllocHooks;
    gAllocHooks = AllocHooks {};

    auto* fromDsp = static_cast<unsigned char*> (DspCalloc (100));
    auto* fromAux = static_cast<unsigned char*> (AuxCalloc (100));
    ASSERT_NE (fromDsp, nullptr);
    ASSERT_NE (fromAux, nullptr);
    EXPECT_TRUE (allBytesAre (fromDsp, 100, 0));
    EXPECT_TRUE (allBytesAre (fromAux, 100, 0));
    // Under the address sanitizer a mismatched heap would be reported here.
    AuxFree (fromDsp);
    DspFree (fromAux);
    DspFree (nullptr);
    AuxFree (nullptr);

    gAllocHooks = saved;
}
} // namespace
