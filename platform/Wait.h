#pragma once
// Waiting on the UI thread while its messages keep flowing. Handlers may run
// inside a wait, and may wait themselves: waits nest and unwind innermost
// first.
#include <cstdint>

namespace platform {

// Waits at least ms milliseconds, dispatching the calling thread's events
// meanwhile. On a thread without an event loop of the application it sleeps.
void PumpWait(std::uint32_t ms);

// Dispatches the events that are waiting now, without blocking.
void PumpPending();

} // namespace platform
