/*
 * Checks a first-in, first-out queue of fixed-size items that doubles its storage when full,
 * through push, pop and its public capacity and count. The fixture routes log output into one
 * shared vector of lines, because that is where a growth is announced. It has to empty that vector
 * and set the log level before a list is filled, and detach the writer afterwards. Expected values
 * read in arrival order, since draining pops until the queue reports empty.
 */
#include "dsp/ArrayList.h"

#include "dsp/VmLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace
{
// Global because the log writer is a plain function; it outlives each test, so SetUp has to empty
// it.
std::vector<std::string> gLines;

void captureLine (void*, int, const char* line)
{
    gLines.push_back (line);
}

// Captures log lines at "Debug" for the life of a test.
class ArrayListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gLines.clear();
        savedLevel = VmLogGetLevel();
        VmLogSetLevel (VM_LOG_DEBUG);
        VmLogSetWriter (captureLine, nullptr);
    }
    void TearDown() override
    {
        VmLogSetWriter (nullptr, nullptr);
        VmLogSetLevel (savedLevel);
    }

    static std::vector<int> Drain (ArrayList& list)
    {
        std::vector<int> items;
        int item;
        while (ArrayListPop (&list, &item))
            items.push_back (item);
        return items;
    }

    int savedLevel = VM_LOG_INFO;
};

void push (ArrayList& list, int value)
{
    // A failed assertion leaves only this helper, not the calling test, which then runs on with
    // the item absent.
    ASSERT_TRUE (ArrayListPush (&list, &value));
}
} // namespace

TEST_F (ArrayListTest, EmptyPopFails)
{
    ArrayList list (sizeof (int), 4);
    int item = 99;
    EXPECT_FALSE (ArrayListPop (&list, &item));
    EXPECT_EQ (item, 99);
    EXPECT_EQ (list.capacity, 4);
}

TEST_F (ArrayListTest, FifoWithWrapAtCapacity)
{
    ArrayList list (sizeof (int), 4);
    // Fifteen items pass through four slots, three at a time; the second round already uses slots
    // 3, 0 and 1, so the positions wrap without a growth.
    for (int round = 0; round < 5; ++round)
    {
        push (list, round * 10 + 1);
        push (list, round * 10 + 2);
        push (list, round * 10 + 3);
        EXPECT_THAT (Drain (list), ElementsAre (round * 10 + 1, round * 10 + 2, round * 10 + 3));
    }
    EXPECT_EQ (list.capacity, 4);
    EXPECT_EQ (list.count, 0);
    EXPECT_TRUE (gLines.empty());
}

TEST_F (ArrayListTest, GrowsFromFourToEightAcrossWrap)
{
    // Read and write positions offset by 3, so the full queue wraps when the
    // fifth item arrives.
    struct Case
    {
        int offset;
    };
    for (const Case c : { Case { 0 }, Case { 1 }, Case { 3 } })
    {
        gLines.clear();
        ArrayList list (sizeof (int), 4);
        for (int i = 0; i < c.offset; ++i)
        {
            push (list, -1);
            int dropped;
            ASSERT_TRUE (ArrayListPop (&list, &dropped));
        }
        for (int v = 1; v <= 5; ++v)
            push (list, v);
        EXPECT_EQ (list.capacity, 8) << "offset " << c.offset;
        EXPECT_EQ (list.count, 5);
        ASSERT_EQ (gLines.size(), 1u);
        EXPECT_THAT (gLines[0], HasSubstr ("growing array from 4 to 8 items"));
        EXPECT_THAT (gLines[0], HasSubstr ("ArrayList"));

        // Pop two, push four more: the write position wraps in the new buffer.
        int item;
        ASSERT_TRUE (ArrayListPop (&list, &item));
        EXPECT_EQ (item, 1);
        ASSERT_TRUE (ArrayListPop (&list, &item));
        EXPECT_EQ (item, 2);
        // Three items are left of five, so five more fill all eight slots exactly and the capacity
        // must stay at 8.
        for (int v = 6; v <= 10; ++v)
            push (list, v);
        EXPECT_EQ (list.capacity, 8);
        EXPECT_THAT (Drain (list), ElementsAre (3, 4, 5, 6, 7, 8, 9, 10)) << "offset " << c.offset;
    }
}

TEST_F (ArrayListTest, KeepsEveryItemThroughRepeatedGrowth)
{
    ArrayList list (sizeof (int), 4);
    std::vector<int> expected;
    for (int v = 0; v < 40; ++v)
    {
        push (list, v);
        expected.push_back (v);
        if (v % 3 == 0)
        {
            int item;
            ASSERT_TRUE (ArrayListPop (&list, &item));
            EXPECT_EQ (item, expected.front());
            expected.erase (expected.begin());
        }
    }
    // Fourteen pops leave 26 of the 40 items; the peak of 27, just before the last pop, needs 32
    // slots, reached by three growths: to 8, 16 and 32.
    EXPECT_EQ (list.capacity, 32);
    EXPECT_EQ (Drain (list), expected);
    EXPECT_EQ (gLines.size(), 3u);
}

TEST_F (ArrayListTest, GrowthLineOnlyAtDebug)
{
    VmLogSetLevel (VM_LOG_INFO);
    ArrayList list (sizeof (int), 4);
    for (int v = 0; v < 5; ++v)
        push (list, v);
    EXPECT_EQ (list.capacity, 8);
    EXPECT_TRUE (gLines.empty());
}

TEST_F (ArrayListTest, ItemsOfAnySizeCopiedWhole)
{
    struct Item
    {
        double a;
        char text[13];
    };
    ArrayList list (sizeof (Item), 4);
    // Six items also force a growth, so the move into the larger buffer is checked for whole items
    // too.
    for (int i = 0; i < 6; ++i)
    {
        Item item { i * 1.5, "" };
        snprintf (item.text, sizeof (item.text), "item %d", i);
        ASSERT_TRUE (ArrayListPush (&list, &item));
    }
    for (int i = 0; i < 6; ++i)
    {
        Item item {};
        ASSERT_TRUE (ArrayListPop (&list, &item));
        EXPECT_EQ (item.a, i * 1.5);
        EXPECT_EQ (std::string (item.text), "item " + std::to_string (i));
    }
}

TEST_F (ArrayListTest, ZeroCapacityStillQueues)
{
    ArrayList list (sizeof (int), 0);
    // The first push has to make room from nothing; doubling zero would stay zero, hence the
    // expected step to 4 slots.
    push (list, 7);
    push (list, 8);
    EXPECT_EQ (list.capacity, 4);
    EXPECT_THAT (Drain (list), ElementsAre (7, 8));
}
