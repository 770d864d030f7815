#include "procedures/PumpedClock.h"

#include "platform/Clock.h"
#include "platform/Wait.h"

#include <algorithm>
#include <limits>

std::int64_t CPumpedClock::NowMs()
{
    return platform::MonotonicMicros() / 1000;
}

void CPumpedClock::Wait(std::int64_t ms)
{
    if (ms <= 0)
        return;
    platform::PumpWait(static_cast<std::uint32_t>(std::min<std::int64_t>(ms, std::numeric_limits<std::uint32_t>::max())));
}
