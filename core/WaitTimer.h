#pragma once
// Waiting on the UI thread while window messages keep flowing: the usual way
// to wait for a device reply after sending a request. Handlers run inside the
// wait (waits nest), so callers test what the awaited reply set afterwards.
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
