/*
 * Backs the procedure clock with the platform: milliseconds from the monotonic microsecond clock,
 * deferred calls for timers, and waits that keep messages pumping.
 */
#include "procedures/PumpedClock.h"

#include "platform/Clock.h"
#include "platform/Deferred.h"
#include "platform/Wait.h"

#include <algorithm>
#include <limits>
#include <utility>

std::int64_t CPumpedClock::NowMs()
{
    return platform::MonotonicMicros() / 1000;
}

void CPumpedClock::Wait(std::int64_t ms)
{
    if (ms <= 0)
        return;
    // A wait past the 32-bit millisecond range is cut to that range's maximum.
    platform::PumpWait(static_cast<std::uint32_t>(std::min<std::int64_t>(ms, std::numeric_limits<std::uint32_t>::max())));
}

std::uint64_t CPumpedClock::After(std::int64_t ms, std::function<void()> due)
{
    return platform::CallAfter(ms, std::move(due));
}

void CPumpedClock::Cancel(std::uint64_t id)
{
    platform::CancelCall(id);
}
