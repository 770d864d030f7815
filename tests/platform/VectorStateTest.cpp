/*
 * Checks that the AVX report matches the processor's own feature bits (always false off x86), that
 * the in-use query yields only -1, 0 or 1, and that clearing a marked state reads 0.
 */
#include "platform/VectorState.h"
#include "tests/support/VectorStateMark.h"

#include <gtest/gtest.h>

TEST(VectorState, AvxAsTheProcessorAndSystemReportIt)
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    EXPECT_EQ(platform::HasAvxState(), __builtin_cpu_supports("avx") != 0);
#else
    EXPECT_FALSE(platform::HasAvxState());
#endif
    const int inUse = platform::UpperVectorStateInUse();
    EXPECT_TRUE(inUse == -1 || inUse == 0 || inUse == 1) << inUse;
}

TEST(VectorState, ClearingEndsTheMarkThatAvxCodeLeft)
{
    // Skipped rather than failed, since the checks below need a state known to be marked in use.
    if (!testsupport::MarkUpperVectorStateInUse())
        GTEST_SKIP() << "this processor has no AVX or does not report which state is in use";
    platform::ClearUpperVectorState();
    EXPECT_EQ(platform::UpperVectorStateInUse(), 0);
    // Clearing a clear state keeps it clear.
    platform::ClearUpperVectorState();
    EXPECT_EQ(platform::UpperVectorStateInUse(), 0);
}
