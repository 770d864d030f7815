#pragma once
// The procedures' clock in the running program: the monotonic clock, and
// timers that run from the UI thread's message loop.
#include "procedures/ProcedureHost.h"

class CProgramClock : public IProcedureClock {
public:
    std::int64_t NowMs() override;
    std::uint64_t After(std::int64_t ms, std::function<void()> due) override;
    void Cancel(std::uint64_t id) override;
};
