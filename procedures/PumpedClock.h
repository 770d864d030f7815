#pragma once
// The procedures' clock in the running program: the monotonic clock, and
// waits during which the UI thread's messages keep flowing.
#include "procedures/ProcedureHost.h"

class CPumpedClock : public IProcedureClock {
public:
    std::int64_t NowMs() override;
    void Wait(std::int64_t ms) override;
    std::uint64_t After(std::int64_t ms, std::function<void()> due) override;
    void Cancel(std::uint64_t id) override;
};
