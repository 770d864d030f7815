/*
 * Keeps timed requests in a list and checks them on a message-window timer. Add appends a request
 * and starts the timer when the list was empty, the host forwards each tick to OnTimer, and
 * OnTimer posts and removes every request whose due time the clock has reached, stopping the timer
 * once none are left.
 */
#include "core/TimeQueue.h"

#include "core/AppMessages.h"
#include "core/HiResTimer.h"
#include "platform/MsgTarget.h"

#include <utility>

// Receives the queue's timer, the way a timer procedure would: nothing but
// the tick of TIMER_TIME_QUEUE reaches the queue.
class CTimeQueue::TimerHost : public platform::MsgTarget {
public:
    explicit TimerHost(CTimeQueue& queue) : m_queue(queue) {}

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM) override
    {
        if (msg == WM_TIMER && wParam == TIMER_TIME_QUEUE)
            m_queue.OnTimer();
        return 0;
    }

private:
    CTimeQueue& m_queue;
};

CTimeQueue::CTimeQueue(ClockFn clock)
{
    SetClock(std::move(clock));
}

CTimeQueue::~CTimeQueue() = default;

void CTimeQueue::SetClock(ClockFn clock)
{
    if (!clock) {
        // Every copy of the lambda shares this one stopwatch, so all copies read one time base.
        auto watch = std::make_shared<CHiResTimer>();
        clock = [watch] { return watch->ElapsedMicroseconds(); };
    }
    m_clock = std::move(clock);
}

UINT CTimeQueue::Add(HWND target, double due, int id, int value)
{
    CTimeRequest request;
    request.target = target;
    request.due = due;
    request.id = id;
    request.value = value;
    // The timer is started only for the first waiting request, and later requests reuse its id.
    // The host is made once and kept. If SetTimer gives 0, the request is dropped, and the next
    // Add tries again because the list is still empty.
    if (m_requests.empty()) {
        if (!m_host)
            m_host = std::make_unique<TimerHost>(*this);
        m_nTimerId = m_host->SetTimer(TIMER_TIME_QUEUE, TIMER_TIME_QUEUE_MS);
    }
    if (m_nTimerId != 0)
        m_requests.push_back(request);
    return m_nTimerId;
}

UINT CTimeQueue::Add(platform::MsgTarget* target, double due, int id, int value)
{
    return Add(target ? target->GetSafeHwnd() : nullptr, due, id, value);
}

void CTimeQueue::OnTimer()
{
    const double now = m_clock();
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        if (now >= it->due) {
            // A window that has gone refuses the post; nothing else to do.
            ::PostMessage(it->target, WM_TIME_QUEUE_DUE, static_cast<WPARAM>(it->id), static_cast<LPARAM>(it->value));
            // erase returns the next element, so requests due on the same tick keep their list
            // order.
            it = m_requests.erase(it);
        } else {
            ++it;
        }
    }
    if (m_requests.empty() && m_nTimerId != 0) {
        if (m_host)
            m_host->KillTimer(TIMER_TIME_QUEUE);
        m_nTimerId = 0;
    }
}
