/*
 * Implements the procedure clock by passing time reads and timers straight to the platform's
 * monotonic clock and deferred calls.
 */
#include "procedures/ProgramClock.h"

#include "platform/Clock.h"
#include "platform/Deferred.h"

#include <utility>

std::int64_t CProgramClock::NowMs()
{
    return platform::MonotonicMicros() / 1000;
}

std::uint64_t CProgramClock::After(std::int64_t ms, std::function<void()> due)
{
    return platform::CallAfter(ms, std::move(due));
}

void CProgramClock::Cancel(std::uint64_t id)
{
    platform::CancelCall(id);
}
