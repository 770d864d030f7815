#pragma once
// The private heap for spectrum channel data and display points: blocks of
// any size from any thread, all released at once when the heap goes. It
// starts with a commitment of its initial size and grows as blocks are
// asked for, up to its limit (none unless one is set: tests set one to
// reach the failure paths).
#include <cstddef>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>

class CPrivateHeap {
public:
    static constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

    // Null when the initial size cannot be committed under the limit.
    static std::unique_ptr<CPrivateHeap> Create(std::size_t initialSize, std::size_t limit = kNoLimit);
    ~CPrivateHeap();
    CPrivateHeap(const CPrivateHeap&) = delete;
    CPrivateHeap& operator=(const CPrivateHeap&) = delete;

    // A block of bytes (zero-filled when asked), or null when the heap
    // cannot grow to hold it.
    void* Alloc(std::size_t bytes, bool zeroFill);
    // Returns a block; null and blocks this heap did not hand out are
    // ignored.
    void Free(void* block);

    // A block for a caller that handles a null result but cannot go on
    // without the block: bytes (a negative count is refused), zero-filled
    // when zeroFill is non-zero. Null after the message "Can not allocate
    // memory!" (topmost, task-modal) when heap is null or has no room.
    static void* AllocOrTell(CPrivateHeap* heap, int bytes, unsigned zeroFill);

    // Bytes in blocks held now, the committed size (never below the initial
    // size) and the number of blocks held.
    std::size_t BytesInUse() const;
    std::size_t CommittedSize() const;
    std::size_t BlockCount() const;
    void SetLimit(std::size_t limit);

private:
    CPrivateHeap(std::size_t initialSize, std::size_t limit);

    mutable std::mutex m_mutex;
    std::unordered_map<void*, std::size_t> m_blocks;
    std::size_t m_inUse = 0;
    std::size_t m_committed;
    std::size_t m_limit;
};
