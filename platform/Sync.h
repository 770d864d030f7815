#pragma once
// Thread synchronisation: a waitable event and the counted lock that guards
// spectra, the spectra list and the acquisition object.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace platform {

// An event in the auto-reset (one waiter released per Set) or manual-reset
// (stays set until Reset) flavour.
class Event {
public:
    explicit Event(bool manualReset = false, bool initiallySet = false);
    void Set();
    void Reset();
    // Waits until the event is set or the timeout (ms; negative = forever)
    // passes. Returns true when the event was set.
    bool Wait(int timeoutMs = -1);
    bool IsSet() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_manual;
    bool m_set;
};

constexpr std::uint32_t WAIT_INFINITE = 0xFFFFFFFF;

} // namespace platform

// A recursive critical section with a count of the entries held.
class CCriticalLock {
public:
    CCriticalLock() = default;
    ~CCriticalLock();
    CCriticalLock(const CCriticalLock&) = delete;
    CCriticalLock& operator=(const CCriticalLock&) = delete;

    void Lock();
    void Unlock();
    bool TryLock();
    int LockCount() const { return m_nLockCount.load(); }

    std::atomic<int> m_nLockCount{0};

private:
    std::recursive_mutex m_cs;
    std::atomic<std::thread::id> m_owner{};
};

// Scoped holder for a CCriticalLock (or anything with Lock/Unlock).
template <typename L>
class CSingleLock {
public:
    explicit CSingleLock(L& lock) : m_lock(lock) { m_lock.Lock(); }
    ~CSingleLock() { m_lock.Unlock(); }
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

private:
    L& m_lock;
};
