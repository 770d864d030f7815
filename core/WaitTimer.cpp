/*
 * Measures intervals on the 32-bit millisecond tick count and waits while the platform pumps
 * messages.
 */
#include "core/WaitTimer.h"

#include "platform/Clock.h"
#include "platform/Wait.h"

DWORD CWaitTimer::Elapsed(DWORD start, DWORD now)
{
    // Start 4294967290 and now 4 wrap to 10.
    return now - start;
}

BOOL CWaitTimer::IsElapsed(DWORD start, DWORD ms)
{
    return Elapsed(start, platform::TickCountMs()) >= ms ? TRUE : FALSE;
}

BOOL CWaitTimer::Wait(DWORD ms)
{
    platform::PumpWait(ms);
    return TRUE;
}
