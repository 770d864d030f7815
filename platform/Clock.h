#pragma once
// Time readings: a monotonic microsecond clock (the performance counter's
// stand-in) and the 32-bit millisecond tick count that wraps after 2^32 ms.
#include <cstdint>

namespace platform {

// Microseconds since an arbitrary fixed point (monotonic).
std::int64_t MonotonicMicros();

// Milliseconds since an arbitrary fixed point, cut to 32 bits.
std::uint32_t TickCountMs();

// Sleeps without pumping events (for worker threads).
void SleepMs(std::uint32_t ms);

} // namespace platform
