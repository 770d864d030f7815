#pragma once
// The state of the upper vector halves at the moment a piece of work first
// touches its input: what the work's loops start in, wherever in the work
// the state is cleared. Reading the state after the work cannot tell a
// clear at the start from one at the end.
//
// The input lies in pages of their own that are made untouchable; the first
// touch stops the work with a fault, whose handler reads the state from
// what the processor saved for the signal (the XSAVE header's bit of the
// AVX state), makes the pages touchable again and lets the work go on.
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace testsupport {

class VectorStateAtFirstTouch {
public:
    // `bytes` watched bytes from a page boundary on, after `lead` bytes that
    // are not watched (for the members of an object before its input).
    explicit VectorStateAtFirstTouch(std::size_t bytes, std::size_t lead = 0);
    ~VectorStateAtFirstTouch();
    VectorStateAtFirstTouch(const VectorStateAtFirstTouch&) = delete;
    VectorStateAtFirstTouch& operator=(const VectorStateAtFirstTouch&) = delete;

    // The first watched byte.
    void* Watched() const { return m_watched; }

    template <typename T>
    struct Destroy {
        void operator()(T* p) const { p->~T(); }
    };
    template <typename T>
    using Placed = std::unique_ptr<T, Destroy<T>>;

    // A T made so that its bytes from `offset` on are the watched ones (but
    // for fewer than its alignment, where `offset` is not a multiple of it);
    // null when it does not fit.
    template <typename T, typename... Args>
    Placed<T> Make(std::size_t offset, Args&&... args)
    {
        const std::size_t before = (offset + alignof(T) - 1) / alignof(T) * alignof(T);
        if (before > m_leadRoom || sizeof(T) - before > m_watchedSize)
            return nullptr;
        void* at = static_cast<std::byte*>(m_watched) - before;
        return Placed<T>(new (at) T(std::forward<Args>(args)...));
    }

    // Makes the watched pages untouchable until the next touch. One watch
    // is armed at a time.
    void Arm();
    // The state at the first touch since Arm: 1 the upper halves were in
    // use, 0 clear, -1 not touched (or the state was not saved with the
    // signal). Disarms.
    int Seen();

private:
    void Disarm();

    std::byte* m_map = nullptr;
    std::size_t m_mapSize = 0;
    void* m_watched = nullptr;
    std::size_t m_leadRoom = 0;
    std::size_t m_watchedSize = 0;
};

// How far a member lies into its object.
template <typename T, typename M>
std::size_t OffsetOf(const T& object, const M& member)
{
    return static_cast<std::size_t>(reinterpret_cast<const std::byte*>(&member) -
                                    reinterpret_cast<const std::byte*>(&object));
}

} // namespace testsupport
