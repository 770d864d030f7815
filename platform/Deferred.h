#pragma once
// Work that the UI thread's event loop carries out later, never inside the
// call that asks for it: a call after what is already waiting, or after a
// time. Nothing here runs the program's messages itself, so a step of a
// procedure or a reply's handler can ask for its continuation without
// nesting one handler inside another.
#include <cstdint>
#include <functional>

namespace platform {

// `call` runs on this thread once its event loop has handled what is
// already waiting (posted messages keep their order with it).
void PostCall(std::function<void()> call);

// `call` runs once, `ms` milliseconds from now (at once for ms <= 0, but
// still from the event loop), unless cancelled first. The id is never 0.
std::uint64_t CallAfter(std::int64_t ms, std::function<void()> call);
// Nothing happens when the call has run or was cancelled already.
void CancelCall(std::uint64_t id);

} // namespace platform
