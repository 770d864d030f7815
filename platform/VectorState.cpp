#include "platform/VectorState.h"

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define PIVLAR_VECTOR_STATE_X86 1
#endif

namespace platform {

#ifdef PIVLAR_VECTOR_STATE_X86
namespace {

std::uint64_t ReadXcr(unsigned index)
{
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(index));
    return static_cast<std::uint64_t>(hi) << 32 | lo;
}

struct Support {
    bool avx = false;    // VZEROUPPER can run
    bool xinuse = false; // XGETBV with ECX = 1 can run
};

Support Detect()
{
    Support s;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return s;
    // XGETBV needs the system to have enabled XSAVE; AVX instructions need
    // it to save the SSE and AVX state (XCR0 bits 1 and 2) on a switch.
    if (!(c & 1u << 27))
        return s;
    s.avx = (c & 1u << 28) && (ReadXcr(0) & 6u) == 6u;
    if (__get_cpuid_max(0, nullptr) >= 0xD) {
        __cpuid_count(0xD, 1, a, b, c, d);
        s.xinuse = (a & 1u << 2) != 0;
    }
    return s;
}

const Support& Supported()
{
    static const Support s = Detect();
    return s;
}

} // namespace

void ClearUpperVectorState()
{
    // The clobbers keep a caller built for AVX, should this ever be inlined
    // into one, from holding a value in an upper half across it.
    if (Supported().avx)
        __asm__ volatile("vzeroupper" ::: "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7"
#ifdef __x86_64__
                         ,
                         "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15"
#endif
        );
}

bool HasAvxState()
{
    return Supported().avx;
}

int UpperVectorStateInUse()
{
    if (!Supported().xinuse)
        return -1;
    return static_cast<int>(ReadXcr(1) >> 2 & 1u);
}

#else

void ClearUpperVectorState() {}

bool HasAvxState()
{
    return false;
}

int UpperVectorStateInUse()
{
    return -1;
}

#endif

} // namespace platform

#undef PIVLAR_VECTOR_STATE_X86
