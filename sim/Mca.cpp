/*
 * Simulates spectrum accumulation. Advance turns elapsed device time into channel counts, counters
 * and times, and stops short at the first preset reached. Configure rebuilds the shape and clears
 * the data when the channel count or mode changes, and Enable and Disable gate accumulation.
 * m_last holds the device time of the last Enable or Advance, and only time after it is counted.
 * The generator seeded in the constructor supplies all Poisson noise.
 */
#include "sim/Mca.h"

#include "sim/SyntheticSpectrum.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sim {

namespace {
// Times are compared with a little slack so that a preset of 10 s is reached
// at 10 s and not one rounding step later.
constexpr double kTimeEps = 1e-9;
} // namespace

// Negative rate or dead time become 0. Configure runs with m_counts still empty, so it builds the
// shape and zeroed counts for the default 1024 channels.
Mca::Mca(std::uint64_t seed, double inputRate, double deadTime)
    : m_rng(seed), m_rate(inputRate > 0 ? inputRate : 0), m_deadTime(deadTime > 0 ? deadTime : 0)
{
    Configure(m_settings);
}

void Mca::Configure(const McaSettings& settings)
{
    // Only a new channel count or mode, or the first call, rebuilds the shape and clears; other
    // changes keep the counts already taken.
    const bool reshape = settings.channels != m_settings.channels ||
                         settings.mcs != m_settings.mcs || m_counts.empty();
    m_settings = settings;
    // The channel count is clamped: a request for 100 gives 256.
    m_settings.channels = std::clamp(m_settings.channels, 256, 8192);
    if (reshape) {
        m_shape = SyntheticSpectrum::Shape(m_settings.channels);
        m_counts.assign(static_cast<std::size_t>(m_settings.channels), 0);
        Clear();
    }
    // New presets may already be met; with stopClearsEnable the acquisition stops at once.
    if (m_enabled && m_settings.stopClearsEnable && Finished())
        m_enabled = false;
}

void Mca::Enable(double now)
{
    // m_last is reset only when turning on, so time spent disabled is never counted, and a second
    // Enable keeps the earlier start.
    if (!m_enabled) {
        m_enabled = true;
        m_last = now;
    }
    if (m_settings.stopClearsEnable && Finished())
        m_enabled = false;
}

void Mca::Disable(double now)
{
    // Time up to `now` is counted before stopping.
    Advance(now);
    m_enabled = false;
}

void Mca::Clear()
{
    // The enable flag and m_last are untouched, so a running acquisition continues from zero.
    std::fill(m_counts.begin(), m_counts.end(), 0u);
    m_fast = m_slow = m_gp = 0;
    m_acc = m_real = m_live = 0;
}

double Mca::RangeFraction(int lo, int hi) const
{
    // This is the share of the output rate landing in channels lo..hi, since Accumulate gives
    // channel i the share m_shape[i]; lo above hi gives 0.
    const int n = static_cast<int>(m_shape.size());
    lo = std::clamp(lo, 0, n - 1);
    hi = std::clamp(hi, 0, n - 1);
    double f = 0;
    for (int i = lo; i <= hi; ++i)
        f += m_shape[static_cast<std::size_t>(i)];
    return f;
}

std::uint64_t Mca::CountsInPresetRange() const
{
    const int n = static_cast<int>(m_counts.size());
    const int lo = std::clamp(m_settings.presetLow, 0, n - 1);
    const int hi = std::clamp(m_settings.presetHigh, 0, n - 1);
    std::uint64_t sum = 0;
    for (int i = lo; i <= hi; ++i)
        sum += m_counts[static_cast<std::size_t>(i)];
    return sum;
}

bool Mca::TimePresetReached() const
{
    return (m_settings.presetTime > 0 && m_acc + kTimeEps >= m_settings.presetTime) ||
           (m_settings.presetReal > 0 && m_real + kTimeEps >= m_settings.presetReal);
}

bool Mca::LivePresetReached() const
{
    return m_settings.presetLive > 0 && m_live + kTimeEps >= m_settings.presetLive;
}

bool Mca::CountPresetReached() const
{
    // The count preset does not apply in MCS mode.
    return !m_settings.mcs && m_settings.presetCounts > 0 &&
           CountsInPresetRange() >= m_settings.presetCounts;
}

bool Mca::McsDone() const
{
    // MCS ends when every bin has had its time: 1024 channels at 0.1 s end at 102.4 s.
    return m_settings.mcs &&
           m_acc + kTimeEps >= m_settings.mcsTime * static_cast<double>(m_settings.channels);
}

std::uint64_t Mca::Poisson(double mean)
{
    // A mean that is not positive, NaN included, gives 0; above 1e12 a normal approximation is
    // used, rounded and floored at 0.
    if (!(mean > 0))
        return 0;
    if (mean > 1e12) {
        std::normal_distribution<double> g(mean, std::sqrt(mean));
        return static_cast<std::uint64_t>(std::max(0.0, std::round(g(m_rng))));
    }
    std::poisson_distribution<std::uint64_t> d(mean);
    return d(m_rng);
}

void Mca::AddCounts(std::size_t channel, std::uint64_t n)
{
    const std::uint64_t v = m_counts[channel] + n;
    // A channel saturates at kMaxCount instead of wrapping.
    m_counts[channel] = static_cast<std::uint32_t>(std::min<std::uint64_t>(v, kMaxCount));
}

void Mca::Advance(double now)
{
    // m_last moves to `now` even when nothing is counted, so a disabled or finished MCA drops that
    // time.
    double dt = now - m_last;
    m_last = now;
    if (!m_enabled || !(dt > 0))
        return;
    if (Finished()) {
        if (m_settings.stopClearsEnable)
            m_enabled = false;
        return;
    }
    // Dead-time loss: output fraction 1/(1 + rate × dead time); with 100000/s and 1 µs the
    // fraction is 1/1.1, about 90909/s out.
    const double outFraction = m_rate > 0 ? 1.0 / (1.0 + m_rate * m_deadTime) : 1.0;
    const double outRate = m_rate * outFraction;
    constexpr double kInf = std::numeric_limits<double>::infinity();

    // How long until the first preset is reached.
    double limit = kInf;
    bool byCounts = false;
    if (m_settings.presetTime > 0)
        limit = std::min(limit, m_settings.presetTime - m_acc);
    if (m_settings.presetReal > 0)
        limit = std::min(limit, m_settings.presetReal - m_real);
    if (m_settings.presetLive > 0 && outFraction > 0)
        limit = std::min(limit, (m_settings.presetLive - m_live) / outFraction);
    if (m_settings.mcs)
        limit = std::min(limit, m_settings.mcsTime * m_settings.channels - m_acc);
    else if (m_settings.presetCounts > 0) {
        // The expected time to the count preset, from the expected rate inside its range; byCounts
        // records that this preset set the limit.
        const double r = outRate * RangeFraction(m_settings.presetLow, m_settings.presetHigh);
        const double left = static_cast<double>(m_settings.presetCounts) -
                            static_cast<double>(CountsInPresetRange());
        if (r > 0 && left / r < limit) {
            limit = left / r;
            byCounts = true;
        }
    }
    const bool clamped = limit < dt;
    // When a preset falls inside the interval only the time up to it is counted; a limit already
    // passed gives a step of 0.
    const double step = clamped ? std::max(0.0, limit) : dt;
    Accumulate(step);

    if (clamped && byCounts) {
        // Poisson noise may leave the sum just short; the device stops exactly
        // when the count is reached, so make up the last few counts.
        std::uint64_t have = CountsInPresetRange();
        const int n = static_cast<int>(m_counts.size());
        const int lo = std::clamp(m_settings.presetLow, 0, n - 1);
        const int hi = std::clamp(m_settings.presetHigh, 0, n - 1);
        // The counts still missing are placed by the shape within the range; Poisson overshoot is
        // not taken back.
        std::discrete_distribution<int> pick(m_shape.begin() + lo, m_shape.begin() + hi + 1);
        while (have < m_settings.presetCounts) {
            AddCounts(static_cast<std::size_t>(lo + pick(m_rng)), 1);
            m_slow += 1;
            m_fast += 1;
            ++have;
        }
    }
    // `clamped` means a preset was reached within this interval.
    if (clamped && m_settings.stopClearsEnable)
        m_enabled = false;
}

void Mca::Accumulate(double seconds)
{
    if (!(seconds > 0))
        return;
    const double outFraction = m_rate > 0 ? 1.0 / (1.0 + m_rate * m_deadTime) : 1.0;
    const double outRate = m_rate * outFraction;
    double slow = 0;
    if (!m_settings.mcs) {
        for (std::size_t i = 0; i < m_counts.size(); ++i) {
            // Pulse-height mode: each channel draws Poisson with mean outRate × seconds × its
            // shape share, and the slow counter sums the draws.
            const std::uint64_t k = Poisson(outRate * seconds * m_shape[i]);
            if (k) {
                AddCounts(i, k);
                slow += static_cast<double>(k);
            }
        }
    } else {
        // Each channel is a time bin; it counts the events inside the window.
        const double window = RangeFraction(m_settings.mcsLow, m_settings.mcsHigh);
        // A bin time that is not positive falls back to 0.01 s.
        const double binTime = m_settings.mcsTime > 0 ? m_settings.mcsTime : 0.01;
        double t = m_acc;
        const double end = m_acc + seconds;
        while (t < end - kTimeEps) {
            // The bin follows accumulated time: with 0.1 s bins, t 0.25 falls in bin 2. An
            // interval that crosses a bin boundary is split, and time past the last bin adds
            // nothing.
            const auto bin = static_cast<std::size_t>(std::floor(t / binTime + 1e-9));
            if (bin >= m_counts.size())
                break;
            const double binEnd = std::min(end, (static_cast<double>(bin) + 1) * binTime);
            const double span = binEnd - t;
            AddCounts(bin, Poisson(outRate * span * window));
            t = binEnd;
        }
        // In MCS mode the slow counter is drawn separately from the full output rate, not summed
        // from the bins.
        slow = static_cast<double>(Poisson(outRate * seconds));
    }
    m_slow += slow;
    // The fast counter adds the events lost to dead time to the slow ones; the general-purpose
    // counter runs at 2% of the input rate.
    m_fast += slow + static_cast<double>(Poisson((m_rate - outRate) * seconds));
    m_gp += static_cast<double>(Poisson(m_rate * 0.02 * seconds));
    m_acc += seconds;
    m_real += seconds;
    m_live += seconds * outFraction;
}

} // namespace sim
