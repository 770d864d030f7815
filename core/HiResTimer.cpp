/*
 * Elapsed time is the monotonic microsecond clock minus the count read at construction; BusyWait
 * spins on that reading until its time is spent or Stop clears the shared flag.
 */
#include "core/HiResTimer.h"

#include "platform/Clock.h"

CHiResTimer::CHiResTimer()
    // The monotonic clock counts microseconds, so its frequency is 1 MHz.
    : m_startCount(platform::MonotonicMicros()), m_microsecondsPerTick(1.0), m_bStop(0)
{
}

LONGLONG CHiResTimer::ElapsedTicks() const
{
    return platform::MonotonicMicros() - m_startCount;
}

double CHiResTimer::ElapsedMicroseconds() const
{
    return static_cast<double>(ElapsedTicks()) * m_microsecondsPerTick;
}

double CHiResTimer::BusyWait(double us)
{
    const double base = ElapsedMicroseconds();
    double spent = ElapsedMicroseconds() - base;
    // Raised before the loop so that only a Stop from another thread can end the wait early.
    m_bStop.store(1);
    while (us > spent && m_bStop.load() != 0)
        spent = ElapsedMicroseconds() - base;
    m_bStop.store(0);
    return spent;
}

void CHiResTimer::Stop()
{
    m_bStop.store(0);
}
