/*
 * Records every block it hands out in a map from address to requested size, under one mutex. That
 * lets Free ignore foreign pointers and lets the destructor release whatever is left. Alloc checks
 * the running total against the limit before asking malloc or calloc. It raises the committed size
 * as a high-water mark of bytes in use, and nothing lowers it. AllocOrTell wraps Alloc for callers
 * that want the failure reported to the operator.
 */
#include "core/PrivateHeap.h"

#include "platform/Prompter.h"

#include <cstdlib>
#include <cstring>
#include <new>

std::unique_ptr<CPrivateHeap> CPrivateHeap::Create(std::size_t initialSize, std::size_t limit)
{
    // An initial size above the limit could never be honoured, so no heap is made.
    if (initialSize > limit)
        return nullptr;
    // The initial commitment must be obtainable now, not only on paper.
    void* probe = std::malloc(initialSize ? initialSize : 1);
    if (!probe)
        return nullptr;
    std::free(probe);
    // With nothrow a failed new gives null, which reaches the caller as an empty pointer like the
    // other failures.
    return std::unique_ptr<CPrivateHeap>(new (std::nothrow) CPrivateHeap(initialSize, limit));
}

CPrivateHeap::CPrivateHeap(std::size_t initialSize, std::size_t limit) : m_committed(initialSize), m_limit(limit)
{
}

CPrivateHeap::~CPrivateHeap()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Releases each block still held; any pointer from this heap is invalid afterwards.
    for (auto& [block, size] : m_blocks)
        std::free(block);
    m_blocks.clear();
}

void* CPrivateHeap::Alloc(std::size_t bytes, bool zeroFill)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Compares m_inUse with limit - bytes rather than adding, so a huge request cannot wrap. With
    // limit 100 and 60 in use, 40 bytes pass and 41 fail.
    if (bytes > m_limit || m_inUse > m_limit - bytes)
        return nullptr;
    // Every block is distinct, also one of 0 bytes.
    const std::size_t size = bytes ? bytes : 1;
    void* block = zeroFill ? std::calloc(1, size) : std::malloc(size);
    if (!block)
        return nullptr;
    try {
        // The recorded size is the request, so a 0-byte block adds nothing to m_inUse although
        // malloc gave 1 byte. If the map cannot grow, the block goes back to the system and the
        // call fails as if memory ran out.
        m_blocks.emplace(block, bytes);
    } catch (...) {
        std::free(block);
        return nullptr;
    }
    m_inUse += bytes;
    if (m_inUse > m_committed)
        m_committed = m_inUse;
    return block;
}

void CPrivateHeap::Free(void* block)
{
    if (!block)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_blocks.find(block);
    if (it == m_blocks.end())
        return;
    // Subtracts the size recorded at Alloc, so m_inUse returns exactly to its earlier value.
    m_inUse -= it->second;
    m_blocks.erase(it);
    std::free(block);
}

std::size_t CPrivateHeap::BytesInUse() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_inUse;
}

std::size_t CPrivateHeap::CommittedSize() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_committed;
}

std::size_t CPrivateHeap::BlockCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blocks.size();
}

void CPrivateHeap::SetLimit(std::size_t limit)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_limit = limit;
}

void* CPrivateHeap::AllocOrTell(CPrivateHeap* heap, int bytes, unsigned zeroFill)
{
    void* block = nullptr;
    // A null heap or a negative count skips Alloc and goes straight to the message.
    if (heap && bytes >= 0)
        block = heap->Alloc(static_cast<std::size_t>(bytes), zeroFill != 0);
    if (!block)
        AfxMessageBox("Can not allocate memory!", MB_TOPMOST | MB_TASKMODAL);
    return block;
}
