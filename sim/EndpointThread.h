#pragma once
// The thread of a transport endpoint with its wake-up event, and the queue of
// outgoing replies ordered by the time each may go out (injected delays).
#include "sim/Wakeup.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace sim {

class EndpointThread {
public:
    EndpointThread() = default;
    virtual ~EndpointThread();
    EndpointThread(const EndpointThread&) = delete;
    EndpointThread& operator=(const EndpointThread&) = delete;

    // Ends the thread and waits for it. Derived classes call it in their
    // destructors, before their own members go.
    void Stop();

protected:
    void StartThread();
    virtual void Run() = 0;
    bool Stopping() const { return m_stop.load(); }
    Wakeup& WakeupEvent() { return m_wakeup; }

private:
    std::thread m_thread;
    Wakeup m_wakeup;
    std::atomic<bool> m_stop{false};
};

// Items with a `dueMs` member, kept in due order (equal times keep their order).
template <class Item>
class DueQueue {
public:
    void Push(Item item)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = std::upper_bound(m_items.begin(), m_items.end(), item.dueMs,
                                   [](std::int64_t t, const Item& q) { return t < q.dueMs; });
        m_items.insert(it, std::move(item));
    }
    // Appends after everything queued, due no earlier than the last item.
    void PushLast(Item item, std::int64_t nowMs)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        item.dueMs = m_items.empty() ? nowMs : std::max(nowMs, m_items.back().dueMs);
        m_items.push_back(std::move(item));
    }
    bool PopDue(std::int64_t nowMs, Item& out)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_items.empty() || m_items.front().dueMs > nowMs)
            return false;
        out = std::move(m_items.front());
        m_items.pop_front();
        return true;
    }
    // The due time of the first item, -1 when empty.
    std::int64_t NextDue() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_items.empty() ? -1 : m_items.front().dueMs;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::deque<Item> m_items;
};

} // namespace sim
