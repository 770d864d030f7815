/*
 * Device seconds are steady-clock time since construction multiplied by a positive scale, with a
 * non-positive scale falling back to 1; MonotonicMs gives unscaled steady-clock milliseconds.
 */
#include "sim/SimClock.h"

namespace sim {

ScaledClock::ScaledClock(double scale)
    : m_start(std::chrono::steady_clock::now()), m_scale(scale > 0 ? scale : 1.0)
{
}

double ScaledClock::Now() const
{
    const auto elapsed = std::chrono::steady_clock::now() - m_start;
    return std::chrono::duration<double>(elapsed).count() * m_scale;
}

std::int64_t MonotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace sim
