#pragma once
// The tests' door to what an acquisition session keeps private: a test sets
// a scene up (a link, a flag, a device record) the way a device or the
// connection dialog would leave it, and reads what the session holds. The
// program itself has no such door.
#include "device/AcqSession.h"

struct CAcqSessionTestAccess {
    static CDeviceState& State(CAcqSession& session) { return session.m_state; }
    // The oscilloscope's poll timer runs (it is the read-backs' own).
    static bool ScopePollArmed(const CAcqSession& session)
    {
        return session.m_readbacks.IsTimerRunning(CReadbacks::kScopePollTimer);
    }
};

namespace testsupport {

inline CDeviceState& DeviceState(CAcqSession& session)
{
    return CAcqSessionTestAccess::State(session);
}

inline bool ScopePollArmed(const CAcqSession& session)
{
    return CAcqSessionTestAccess::ScopePollArmed(session);
}

} // namespace testsupport
