#pragma once
// The multichannel analyser of the simulated device: while enabled it turns
// device time into counts (Poisson noise on the synthetic shape, at a set
// input rate with a dead-time loss), keeps the fast, slow and general-purpose
// counters and the accumulation, real and live times, and stops at a preset.
#include <cstdint>
#include <random>
#include <vector>

namespace sim {

struct McaSettings {
    int channels = 1024;          // 256 .. 8192
    bool mcs = false;             // multichannel scaling instead of pulse-height analysis
    double presetTime = 0;        // accumulation-time preset, s (0 = none)
    double presetReal = 0;        // real-time preset, s
    double presetLive = 0;        // live-time preset, s
    std::uint64_t presetCounts = 0;
    int presetLow = 0;            // channel range the count preset sums
    int presetHigh = 8191;
    int mcsLow = 0;               // energy window an MCS bin counts
    int mcsHigh = 8191;
    double mcsTime = 0.1;         // seconds per MCS bin
    bool stopClearsEnable = false; // a reached preset also clears the enable flag
};

class Mca {
public:
    static constexpr std::uint32_t kMaxCount = 0xFFFFFF;  // three bytes per channel

    Mca(std::uint64_t seed, double inputRate, double deadTime);

    // New settings; a new channel count or mode clears the data.
    void Configure(const McaSettings& settings);
    const McaSettings& Settings() const { return m_settings; }

    void SetInputRate(double rate) { m_rate = rate; }
    double InputRate() const { return m_rate; }

    void Enable(double now);
    void Disable(double now);
    bool Enabled() const { return m_enabled; }

    // Brings the data up to device time `now`.
    void Advance(double now);
    // Clears counts, counters and times (the acquisition keeps running).
    void Clear();

    const std::vector<std::uint32_t>& Counts() const { return m_counts; }
    double FastCount() const { return m_fast; }
    double SlowCount() const { return m_slow; }
    double GpCount() const { return m_gp; }
    double AccumulationTime() const { return m_acc; }
    double RealTime() const { return m_real; }
    double LiveTime() const { return m_live; }
    std::uint64_t CountsInPresetRange() const;

    bool TimePresetReached() const;   // accumulation or real time
    bool LivePresetReached() const;
    bool CountPresetReached() const;
    bool McsDone() const;
    bool Finished() const
    {
        return TimePresetReached() || LivePresetReached() || CountPresetReached() || McsDone();
    }

private:
    void Accumulate(double seconds);
    std::uint64_t Poisson(double mean);
    void AddCounts(std::size_t channel, std::uint64_t n);
    double RangeFraction(int lo, int hi) const;

    McaSettings m_settings;
    std::vector<double> m_shape;
    std::vector<std::uint32_t> m_counts;
    std::mt19937_64 m_rng;
    double m_rate;
    double m_deadTime;
    bool m_enabled = false;
    double m_last = 0;
    double m_fast = 0, m_slow = 0, m_gp = 0;
    double m_acc = 0, m_real = 0, m_live = 0;
};

} // namespace sim
