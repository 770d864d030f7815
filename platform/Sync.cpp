#include "platform/Sync.h"

#include <chrono>

namespace platform {

Event::Event(bool manualReset, bool initiallySet) : m_manual(manualReset), m_set(initiallySet) {}

void Event::Set()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = true;
    }
    if (m_manual)
        m_cv.notify_all();
    else
        m_cv.notify_one();
}

void Event::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = false;
}

bool Event::Wait(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    auto ready = [this] { return m_set; };
    if (timeoutMs < 0)
        m_cv.wait(lock, ready);
    else if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
        return false;
    if (!m_manual)
        m_set = false;
    return true;
}

bool Event::IsSet() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_set;
}

} // namespace platform

CCriticalLock::~CCriticalLock()
{
    // Leaving a section held by this thread keeps the mutex destruction
    // well-defined; a section held by another thread at this point is a bug
    // of the caller that no unlock here could repair.
    if (m_owner.load() == std::this_thread::get_id()) {
        while (m_nLockCount.load() > 0) {
            --m_nLockCount;
            m_cs.unlock();
        }
    }
}

void CCriticalLock::Lock()
{
    m_cs.lock();
    m_owner.store(std::this_thread::get_id());
    ++m_nLockCount;
}

bool CCriticalLock::TryLock()
{
    if (!m_cs.try_lock())
        return false;
    m_owner.store(std::this_thread::get_id());
    ++m_nLockCount;
    return true;
}

void CCriticalLock::Unlock()
{
    if (--m_nLockCount == 0)
        m_owner.store(std::thread::id{});
    m_cs.unlock();
}
