/*
 * Reads the standard steady clock, so both readings share one fixed point and never step back when
 * the wall clock changes.
 */
#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace platform {

std::int64_t MonotonicMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::uint32_t TickCountMs()
{
    using namespace std::chrono;
    // A difference of two ticks taken by unsigned subtraction stays right across one wrap.
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SleepMs(std::uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace platform
