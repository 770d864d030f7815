#pragma once
// Leaves the upper halves of all sixteen ymm registers holding ones, as code
// built for AVX does when it returns without VZEROUPPER, for the tests of
// the code that must clear them before numeric work.
#include "platform/VectorState.h"

namespace testsupport {

// True when the processor now reports the upper halves in use; false where
// it has no AVX or cannot tell (the test then has nothing to check).
inline bool MarkUpperVectorStateInUse()
{
#if defined(__x86_64__)
    if (!platform::HasAvxState() || platform::UpperVectorStateInUse() < 0)
        return false;
    static const float one = 1.0f;
    __asm__ volatile("vbroadcastss %0, %%ymm0\n\tvbroadcastss %0, %%ymm1\n\tvbroadcastss %0, %%ymm2\n\t"
                     "vbroadcastss %0, %%ymm3\n\tvbroadcastss %0, %%ymm4\n\tvbroadcastss %0, %%ymm5\n\t"
                     "vbroadcastss %0, %%ymm6\n\tvbroadcastss %0, %%ymm7\n\tvbroadcastss %0, %%ymm8\n\t"
                     "vbroadcastss %0, %%ymm9\n\tvbroadcastss %0, %%ymm10\n\tvbroadcastss %0, %%ymm11\n\t"
                     "vbroadcastss %0, %%ymm12\n\tvbroadcastss %0, %%ymm13\n\tvbroadcastss %0, %%ymm14\n\t"
                     "vbroadcastss %0, %%ymm15"
                     :
                     : "m"(one)
                     : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
                       "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
    return platform::UpperVectorStateInUse() == 1;
#else
    return false;
#endif
}

} // namespace testsupport
