#include "device/ReplyTiming.h"

#include <algorithm>
#include <cmath>

void CReplyTiming::Answered(std::int64_t tripMicros, std::size_t bytes)
{
    const std::int64_t latency = std::max<std::int64_t>(0, tripMicros - TransferMicros(bytes));
    if (m_latencies.size() >= kKeptTrips)
        m_latencies.pop_front();
    m_latencies.push_back(latency);
}

std::int64_t CReplyTiming::TransferMicros(std::size_t bytes) const
{
    return static_cast<std::int64_t>(std::ceil(static_cast<double>(bytes) * m_microsPerByte));
}

std::int64_t CReplyTiming::LongestLatencyMicros() const
{
    return m_latencies.empty() ? 0 : *std::max_element(m_latencies.begin(), m_latencies.end());
}

std::int64_t CReplyTiming::WindowMicros(std::size_t bytes) const
{
    const std::int64_t latency = m_latencies.empty()
                                     ? kFirstWindowMicros
                                     : std::max(kMinWindowMicros, 2 * LongestLatencyMicros() + kMarginMicros);
    // The bytes' own time, with room for a line that runs a little slow.
    return latency + TransferMicros(bytes) * 3 / 2;
}
