/*
 * Hands out the process's one spectrum context, built on first use, and routes profile lookups,
 * allocations and frees through its members.
 */
#include "spectrum/SpectrumContext.h"

#include "core/PrivateHeap.h"

CSpectrumContext& SpectrumContext()
{
    static CSpectrumContext context;
    return context;
}

CSProfile* ContextProfile()
{
    const CSpectrumContext& c = SpectrumContext();
    // A null owner pointer gives null; otherwise the owner's current profile is returned, and that
    // may itself be null.
    return c.profile ? *c.profile : nullptr;
}

void* ContextAlloc(int bytes, unsigned zeroFill)
{
    CPrivateHeap* heap = SpectrumContext().heap;
    return heap ? CPrivateHeap::AllocOrTell(heap, bytes, zeroFill) : nullptr;
}

void ContextFree(void* block)
{
    if (CPrivateHeap* heap = SpectrumContext().heap)
        heap->Free(block);
}
