#pragma once
// A microsecond stopwatch on the monotonic clock. The hub's instance, started
// when the hub is built, is the time base of the time queue, the plot and the
// auto-repeat buttons; any thread may read it.
#include "platform/WinTypes.h"

#include <atomic>

class CHiResTimer {
public:
    CHiResTimer();

    // Counter ticks since construction (one tick is one microsecond here).
    LONGLONG ElapsedTicks() const;
    double ElapsedMicroseconds() const;

    // Spins until us microseconds have passed or Stop is called; returns the
    // microseconds actually spent.
    double BusyWait(double us);
    // Ends a running busy wait.
    void Stop();

private:
    LONGLONG m_startCount;
    double m_microsecondsPerTick;
    // Cleared from another thread to end a busy wait.
    std::atomic<int> m_bStop;
};
