/*
 * Checks that a scoped guard turns on denormal flushing in the floating-point control register and
 * puts the earlier value back on scope exit, by exception, or when nested. The fixture saves the
 * register and clears the guard's bits before a test, then restores it afterwards, so tests do not
 * affect one another.
 */
#include "dsp/DenormalGuard.h"

#include "dsp/platform/VmPlatform.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace
{
bool haveControlRegister()
{
#if defined(__SSE__) || defined(_M_X64) || defined(_M_IX86)
    return true;
#else
    return false;
#endif
}

// The control part of the register; the low six bits are sticky status
// flags that arithmetic on denormals raises.
unsigned control (unsigned value)
{
    // Clears bits 0 to 5: 0x1fa2 becomes 0x1f80.
    return value & ~0x3fu;
}

// A denormal times one: zero only while denormals are treated as zero.
float denormalTimesOne()
{
    // 2^-149 * 64 is 2^-143, still below the smallest normal float, 2^-126. Volatile keeps the
    // multiplication at run time, where the register setting applies.
    volatile float tiny = std::numeric_limits<float>::denorm_min() * 64.0f;
    volatile float one = 1.0f;
    return tiny * one;
}

class DenormalGuardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! haveControlRegister())
            GTEST_SKIP() << "no SSE control register on this machine";
        saved = VmGetFpControl();
        VmSetFpControl (saved & ~DENORMAL_GUARD_MASK);
    }
    void TearDown() override
    {
        // TearDown runs even after a skip in SetUp, when saved is still 0 and must not be written.
        if (haveControlRegister())
            VmSetFpControl (saved);
    }
    unsigned saved = 0;
};
} // namespace

TEST_F (DenormalGuardTest, FlushesInsideAndRestoresAfter)
{
    // Proves denormals survive before the guard, otherwise the zero seen inside would show
    // nothing.
    ASSERT_NE (denormalTimesOne(), 0.0f);
    const unsigned before = VmGetFpControl();
    {
        DenormalGuard guard;
        EXPECT_EQ (guard.GetSaved(), before);
        EXPECT_EQ (VmGetFpControl() & DENORMAL_GUARD_MASK, DENORMAL_GUARD_MASK);
        EXPECT_EQ (VmGetFpControl() & ~DENORMAL_GUARD_MASK, before & ~DENORMAL_GUARD_MASK);
        EXPECT_EQ (denormalTimesOne(), 0.0f);
    }
    // Status flags are masked out because the multiplications in this test may raise them.
    EXPECT_EQ (control (VmGetFpControl()), control (before));
    EXPECT_NE (denormalTimesOne(), 0.0f);
}

TEST_F (DenormalGuardTest, RestoresOnExceptionUnwinding)
{
    const unsigned before = VmGetFpControl();
    try
    {
        DenormalGuard guard;
        EXPECT_EQ (VmGetFpControl() & DENORMAL_GUARD_MASK, DENORMAL_GUARD_MASK);
        // Unwinding destroys the guard before the handler is entered.
        throw std::runtime_error ("leave the scope");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ (VmGetFpControl(), before);
}

TEST_F (DenormalGuardTest, NestedGuardsRestoreInTurn)
{
    const unsigned before = VmGetFpControl();
    {
        DenormalGuard outer;
        const unsigned inside = VmGetFpControl();
        {
            DenormalGuard inner;
            EXPECT_EQ (inner.GetSaved(), inside);
        }
        // The inner guard must return to the outer guard's state, with flushing still on, not to
        // the default.
        EXPECT_EQ (VmGetFpControl(), inside);
    }
    EXPECT_EQ (VmGetFpControl(), before);
}

TEST_F (DenormalGuardTest, KeepsBitsAlreadySet)
{
    // A caller that already runs with flush-to-zero keeps it afterwards.
    VmSetFpControl (VmGetFpControl() | 0x8000);
    const unsigned before = VmGetFpControl();
    {
        DenormalGuard guard;
        EXPECT_EQ (VmGetFpControl() & DENORMAL_GUARD_MASK, DENORMAL_GUARD_MASK);
    }
    // A guard that simply cleared its mask on exit would lose the 0x8000 bit set above.
    EXPECT_EQ (VmGetFpControl(), before);
}
