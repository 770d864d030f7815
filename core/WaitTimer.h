#pragma once
// Waiting on the UI thread while window messages keep flowing. Handlers run
// inside the wait (waits nest), so nothing that waits for the device or a
// procedure's step uses it: they go on from a callback instead.
#include "platform/WinTypes.h"

class CWaitTimer {
public:
    CWaitTimer() = default;

    // Milliseconds from start to now on the 32-bit millisecond clock; the
    // unsigned difference stays right across the clock's wrap.
    static DWORD Elapsed(DWORD start, DWORD now);
    // Whether ms milliseconds have passed since start.
    static BOOL IsElapsed(DWORD start, DWORD ms);
    // Waits at least ms milliseconds, dispatching messages; always TRUE.
    BOOL Wait(DWORD ms);
};
