#pragma once
// Timed requests: a window asks to be told once, by WM_TIME_QUEUE_DUE
// (wParam = id, lParam = value), when a moment on the hub's stopwatch has
// passed. A 200 ms timer runs only while requests wait; a request fires on
// the first tick at or after its due time, and requests due on the same
// tick fire in the order they were added. The message goes to the request's
// own window only; a window that has gone by then gets nothing.
//
// UI thread only.
#include "platform/Messages.h"

#include <cstddef>
#include <functional>
#include <list>
#include <memory>

namespace platform {
class MsgTarget;
}

struct CTimeRequest {
    HWND target = nullptr;
    double due = 0.0; // microseconds on the queue's clock
    int id = 0;
    int value = 0;
};

class CTimeQueue {
public:
    // Microseconds on the time base that due times are given in.
    using ClockFn = std::function<double()>;

    // With no clock the queue keeps its own stopwatch, started now.
    explicit CTimeQueue(ClockFn clock = {});
    ~CTimeQueue();
    CTimeQueue(const CTimeQueue&) = delete;
    CTimeQueue& operator=(const CTimeQueue&) = delete;

    // Queues a request; returns the timer id (TIMER_TIME_QUEUE), or 0 when
    // the timer could not be started and the request was dropped.
    UINT Add(HWND target, double due, int id, int value);
    UINT Add(platform::MsgTarget* target, double due, int id, int value);

    // One tick: posts every due request once, in list order, and removes
    // it; stops the timer when nothing is left.
    void OnTimer();

    void SetClock(ClockFn clock);
    std::size_t GetCount() const { return m_requests.size(); }
    bool IsTimerRunning() const { return m_nTimerId != 0; }

private:
    class TimerHost;

    std::list<CTimeRequest> m_requests;
    UINT m_nTimerId = 0;
    ClockFn m_clock;
    std::unique_ptr<TimerHost> m_host;
};
