#pragma once
// Device time. The simulated device measures its acquisition, presets and
// slow actions (threshold tuning, the sample changer) in device seconds; a
// time scale lets tests run a 10 s preset in a tenth of a second, and a manual
// clock lets them step time exactly.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace sim {

class SimClock {
public:
    virtual ~SimClock() = default;
    // Device seconds since the clock started.
    virtual double Now() const = 0;
};

// Real time, multiplied by a scale (1 = real time).
class ScaledClock : public SimClock {
public:
    explicit ScaledClock(double scale = 1.0);
    double Now() const override;
    double Scale() const { return m_scale; }

private:
    std::chrono::steady_clock::time_point m_start;
    double m_scale;
};

// Time that moves only when told to.
class ManualClock : public SimClock {
public:
    double Now() const override { return m_now.load(); }
    void Advance(double seconds) { m_now.store(m_now.load() + seconds); }
    void Set(double seconds) { m_now.store(seconds); }

private:
    std::atomic<double> m_now{0.0};
};

// Milliseconds of the monotonic clock, for transport time-outs and pacing.
std::int64_t MonotonicMs();

} // namespace sim
