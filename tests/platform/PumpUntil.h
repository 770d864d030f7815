#pragma once
// Pumps the test thread's messages until a condition holds or time is up.
#include "platform/Wait.h"

#include <chrono>
#include <functional>

namespace testplatform {

inline bool PumpUntil(const std::function<bool()>& done, int ms)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        platform::PumpWait(5);
    }
    return true;
}

} // namespace testplatform
