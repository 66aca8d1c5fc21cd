/*
 * Exercises preset records, singly and in linked lists, from creation through copying and renaming
 * to fitting their values to a wanted count. Records come from PresetNew, and a test must give
 * them back with PresetFree or, once linked, with PresetFreeList. Memory failures are provoked by
 * swapping hooks in the global gAllocHooks for the length of a scope, so the code under test runs
 * unchanged. The failure tests then check that the record, slot or list the caller already held is
 * still usable.
 */
#include "plugin/core/PresetData.h"

#include "dsp/AllocHooks.h"
#include "dsp/dsp_alloc_counter.h"
#include "dsp/log_capture.h"
#include "preset_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace
{
// Makes every auxiliary allocation fail while it lives, optionally with a
// working fallback.
class FailingAux
{
public:
    // The hooks are saved in the initialiser list, before the body overwrites them. The counter is
    // static and outlives the object, so it is reset here to let a new guard count from 0.
    explicit FailingAux (bool withFallback = false) : saved (gAllocHooks)
    {
        gAllocHooks.auxAlloc = [] (size_t) -> void* { return nullptr; };
        gAllocHooks.auxFallbackAlloc = withFallback ? &FailingAux::fallback : nullptr;
        fallbackCalls() = 0;
    }
    // Puts the whole hook set back, so nested guards must end in reverse order, which block scope
    // ensures.
    ~FailingAux() { gAllocHooks = saved; }

    // A function-local static, because the static fallback has no object to count in and the test
    // reads the total without naming one.
    static int& fallbackCalls()
    {
        static int n = 0;
        return n;
    }

private:
    static void* fallback (size_t size)
    {
        ++fallbackCalls();
        // malloc leaves the memory uninitialised, so zeros seen in a record built this way were
        // put there by the preset code.
        return malloc (size);
    }

    AllocHooks saved;
};

TEST (PresetRecord, NewCopiesTextsAndZeroesValues)
{
    char name[] = "My preset";
    PresetData* record = PresetNew (name, "Tarvex 6", 603, 15);
    ASSERT_NE (nullptr, record);
    // Changing the caller's buffer after the call shows that the record holds its own copy of the
    // text and not the pointer.
    name[0] = 'X';
    EXPECT_STREQ ("My preset", record->name);
    EXPECT_STREQ ("Tarvex 6", record->plug);
    EXPECT_EQ (603, record->version);
    EXPECT_EQ (15, record->numparam);
    EXPECT_EQ (nullptr, record->next);
    EXPECT_EQ (std::vector<float> (15, 0.0f), ValuesOf (record));
    PresetFree (record);

    // Null texts become empty strings, so readers of name and plug need no null check. With a
    // count of 0, values is null.
    PresetData* empty = PresetNew (nullptr, nullptr, 0, 0);
    ASSERT_NE (nullptr, empty);
    EXPECT_STREQ ("", empty->name);
    EXPECT_STREQ ("", empty->plug);
    EXPECT_EQ (nullptr, empty->values);
    PresetFree (empty);

    // A negative count is refused with null, unlike 0, which gives a valid record.
    EXPECT_EQ (nullptr, PresetNew ("bad", "p", 1, -1));
    PresetFree (nullptr);
    PresetFreeList (nullptr);
}

TEST (PresetRecord, AllocatesThroughTheHooksWithTheirFallback)
{
    {
        DspAllocCounter counter;
        PresetData* record = PresetNew ("a", "b", 1, 3);
        EXPECT_EQ (4, counter.Allocations());   // record, name, plug, values
        PresetFree (record);
    }
    {
        // The main hook fails for all four requests of PresetNew, so each one has to arrive at the
        // fallback and the count is again 4.
        FailingAux failing (true);
        PresetData* record = PresetNew ("a", "b", 1, 3);
        ASSERT_NE (nullptr, record);
        EXPECT_EQ (4, FailingAux::fallbackCalls());
        EXPECT_EQ (std::vector<float> (3, 0.0f), ValuesOf (record));
        PresetFree (record);
    }
}

TEST (PresetRecord, OutOfMemoryGivesNullAndLeaksNothing)
{
    FailingAux failing;
    EXPECT_EQ (nullptr, PresetNew ("a", "b", 1, 3));
    EXPECT_EQ (nullptr, PresetStrDup ("text"));
    // LeakSanitizer checks that the partial record was released.
}

TEST (PresetRecord, CloneToReplacesTheSlotWithAFullCopy)
{
    PresetData* source = PresetNew ("source", "Tarvex 6", 603, 4);
    const float values[] = { 1, 2.5f, -3, 0.1f };
    PresetSetValues (source, values);

    // Starting from null covers the empty slot; the later calls reuse the same variable to cover
    // an occupied one.
    PresetData* slot = nullptr;
    ASSERT_TRUE (PresetCloneTo (source, &slot));
    ASSERT_NE (nullptr, slot);
    // Different addresses for the record, its name and its values show a deep copy, so freeing one
    // record cannot harm the other.
    EXPECT_NE (source, slot);
    EXPECT_NE (source->name, slot->name);
    EXPECT_NE (source->values, slot->values);
    EXPECT_STREQ ("source", slot->name);
    EXPECT_STREQ ("Tarvex 6", slot->plug);
    EXPECT_EQ (603, slot->version);
    EXPECT_THAT (ValuesOf (slot), ::testing::ElementsAre (1, 2.5f, -3, 0.1f));

    // An occupied slot: the old record is freed (LeakSanitizer) and replaced.
    source->values[0] = 9;
    // The source now starts with 9 where the slot still has 1, so the check below can tell a fresh
    // copy from the old one.
    ASSERT_TRUE (PresetCloneTo (source, &slot));
    EXPECT_EQ (9, slot->values[0]);

    // Cloning a slot onto itself keeps a valid record.
    ASSERT_TRUE (PresetCloneTo (slot, &slot));
    // Here source and target are the same record, so the copy has to be finished before the old
    // record is freed.
    EXPECT_STREQ ("source", slot->name);
    EXPECT_EQ (9, slot->values[0]);

    {
        FailingAux failing;
        PresetData* before = slot;
        EXPECT_FALSE (PresetCloneTo (source, &slot));
        // A failed clone leaves the slot pointing at its old record, which the caller still owns
        // and frees below.
        EXPECT_EQ (before, slot);
    }
    EXPECT_FALSE (PresetCloneTo (nullptr, &slot));
    PresetFree (slot);
    PresetFree (source);
}

TEST (PresetRecord, SetValuesCopiesNumparamValues)
{
    const float source[] = { 4, 5, 6, 7 };
    PresetData* record = PresetNew ("n", "p", 1, 3);
    // The record has room for 3 values and the array holds 4, so numparam sets the length and the
    // 7 is not copied.
    PresetSetValues (record, source);
    EXPECT_THAT (ValuesOf (record), ::testing::ElementsAre (4, 5, 6));
    // A null source is accepted and leaves the values as they were.
    PresetSetValues (record, nullptr);
    EXPECT_THAT (ValuesOf (record), ::testing::ElementsAre (4, 5, 6));
    PresetFree (record);
}

TEST (PresetRecord, StrDupAndRename)
{
    char* copy = PresetStrDup ("Speech Band");
    EXPECT_STREQ ("Speech Band", copy);
    AuxFree (copy);
    // Null gives an allocated empty string, not null, so it has to be released with AuxFree like
    // any other copy.
    char* empty = PresetStrDup (nullptr);
    EXPECT_STREQ ("", empty);
    AuxFree (empty);

    PresetData* record = PresetNew ("old", "p", 1, 0);
    EXPECT_TRUE (PresetSetName (record, "new"));
    EXPECT_STREQ ("new", record->name);
    {
        FailingAux failing;
        // The old name must survive a failed rename, so it may be released only once its
        // replacement exists.
        EXPECT_FALSE (PresetSetName (record, "lost"));
    }
    EXPECT_STREQ ("new", record->name);
    PresetFree (record);
}

TEST (PresetList, AppendCountAndFree)
{
    PresetData* list = nullptr;
    EXPECT_EQ (0, PresetCount (list));
    // The address of the head is passed so that the first append can set a null list. The list
    // then owns the record, and PresetFreeList releases the whole chain.
    PresetAppend (&list, PresetNew ("a", "p", 1, 1));
    PresetAppend (&list, PresetNew ("b", "p", 1, 2));
    PresetAppend (&list, PresetNew ("c", "p", 1, 0));
    ASSERT_EQ (3, PresetCount (list));
    EXPECT_STREQ ("a", list->name);
    EXPECT_STREQ ("b", list->next->name);
    EXPECT_STREQ ("c", list->next->next->name);
    PresetFreeList (list);
}

// ---------------------------------------------------------------- normalising

const float kDefaults[] = { 10, 11, 12, 13, 14 };

// One row of the table: values go in, count is the wanted length, and numDefaults says how many
// entries of kDefaults may be used.
struct NormaliseCase
{
    const char* what;
    std::vector<float> values;
    int count;
    int numDefaults;
    std::vector<float> expected;
};

class PresetNormaliseCases : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P (PresetNormaliseCases, GivesExactlyCountValues)
{
    const NormaliseCase& c = GetParam();
    SCOPED_TRACE (c.what);
    PresetData* record = PresetNew ("n", "Tarvex 6", 603, (int) c.values.size());
    // An empty vector may return a null data pointer, and there is nothing to copy anyway.
    if (! c.values.empty())
        PresetSetValues (record, c.values.data());
    ASSERT_TRUE (PresetNormalise (record, c.count, kDefaults, c.numDefaults));
    EXPECT_EQ (c.count, record->numparam);
    EXPECT_EQ (c.expected, ValuesOf (record));
    PresetFree (record);
}

// NaN does not compare equal to itself, so it may stand among the inputs of a case but not among
// its expected values.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Filling goes by position: a finite value stays, a missing or non-finite one takes the default of
// the same index, and past the defaults it becomes 0. With NaN, 2, inf, -inf the result is 10, 2,
// 12, 13; with a single 1 stretched to 7 places it is 1, 11, 12, 13, 14, 0, 0.
INSTANTIATE_TEST_SUITE_P (Normalise, PresetNormaliseCases, ::testing::Values (
    NormaliseCase { "missing values take the defaults", { 1, 2 }, 5, 5, { 1, 2, 12, 13, 14 } },
    NormaliseCase { "no values at all", {}, 3, 5, { 10, 11, 12 } },
    NormaliseCase { "extra values dropped", { 1, 2, 3, 4, 5, 6, 7 }, 5, 5, { 1, 2, 3, 4, 5 } },
    NormaliseCase { "exact count unchanged", { 5, 4, 3, 2, 1 }, 5, 5, { 5, 4, 3, 2, 1 } },
    NormaliseCase { "non-finite values take the defaults", { kNaN, 2, kInf, -kInf }, 4, 5, { 10, 2, 12, 13 } },
    NormaliseCase { "no default beyond the defaults: 0", { 1 }, 7, 5, { 1, 11, 12, 13, 14, 0, 0 } },
    NormaliseCase { "to no values", { 1, 2 }, 0, 5, {} }
));

TEST (PresetNormalise, RefusesBadArgumentsAndKeepsTheRecordWithoutMemory)
{
    PresetData* record = PresetNew ("n", "p", 1, 2);
    EXPECT_FALSE (PresetNormalise (nullptr, 3, kDefaults, 5));
    EXPECT_FALSE (PresetNormalise (record, -1, kDefaults, 5));
    {
        FailingAux failing;
        // Growing from 2 to 5 values needs memory. On failure numparam stays 2, so the count still
        // matches the values held.
        EXPECT_FALSE (PresetNormalise (record, 5, kDefaults, 5));
    }
    EXPECT_EQ (2, record->numparam);
    ASSERT_TRUE (PresetNormalise (record, 3, nullptr, 0));
    EXPECT_THAT (ValuesOf (record), ::testing::ElementsAre (0, 0, 0));
    PresetFree (record);
}

TEST (PresetNormalise, ListTouchesOnlyTheGivenPlugAndDropsWhatCannotBeFixed)
{
    PresetData* list = nullptr;
    PresetAppend (&list, PresetNew ("mine", "Tarvex 6", 603, 2));
    // The plug text has to match in full: "Tarvex" is only the start of "Tarvex 6", so this record
    // keeps its 20 values.
    PresetAppend (&list, PresetNew ("other", "Tarvex", 1, 20));
    PresetAppend (&list, PresetNew ("mine too", "Tarvex 6", 603, 9));
    PresetNormaliseList (&list, "Tarvex 6", 5, kDefaults, 5);
    ASSERT_EQ (3, PresetCount (list));
    // The two zeros were real, finite values and stay; the defaults fill only places 2 to 4.
    EXPECT_THAT (ValuesOf (list), ::testing::ElementsAre (0, 0, 12, 13, 14));
    EXPECT_EQ (20, list->next->numparam);
    EXPECT_EQ (5, list->next->next->numparam);

    PresetAppend (&list, PresetNew ("short", "Tarvex 6", 603, 1));
    {
        LogCapture log (VM_LOG_ERROR);
        FailingAux failing;
        // The two records already at 5 values get through without memory. "short" has to grow from
        // 1 to 5, cannot, and is unlinked, freed and logged by name.
        PresetNormaliseList (&list, "Tarvex 6", 5, kDefaults, 5);
        EXPECT_THAT (log.Texts(), ::testing::ElementsAre ("PresetData out of memory for preset 'short', dropped\n"));
    }
    ASSERT_EQ (3, PresetCount (list));
    EXPECT_STREQ ("mine too", list->next->next->name);
    PresetFreeList (list);
}
}
