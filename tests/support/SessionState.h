#pragma once
// The tests' door to what an acquisition session keeps private: a test sets
// a scene up (a link, a flag, a device record) the way a device or the
// connection dialog would leave it, and reads what the session holds. The
// program itself has no such door.
#include "device/AcqSession.h"

struct CAcqSessionTestAccess {
    static CDeviceState& State(CAcqSession& session) { return session.m_state; }
};

namespace testsupport {

inline CDeviceState& DeviceState(CAcqSession& session)
{
    return CAcqSessionTestAccess::State(session);
}

} // namespace testsupport
