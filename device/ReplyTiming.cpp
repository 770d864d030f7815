/*
 * Keeps the last reply latencies, overall and per reply kind, and turns them into expected-reply
 * windows and owed times; Answered strips each trip's byte time before keeping it.
 */
#include "device/ReplyTiming.h"

#include <algorithm>
#include <cmath>

void CReplyTiming::Keep(std::deque<std::int64_t>& latencies, std::int64_t latency)
{
    // Drops the oldest, so at most kKeptTrips latencies remain.
    if (latencies.size() >= kKeptTrips)
        latencies.pop_front();
    latencies.push_back(latency);
}

std::int64_t CReplyTiming::Longest(const std::deque<std::int64_t>& latencies)
{
    return latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
}

void CReplyTiming::Answered(std::int64_t tripMicros, std::size_t bytes, unsigned kind)
{
    // Clamped at zero: a trip shorter than its bytes' line time counts as no latency.
    const std::int64_t latency = std::max<std::int64_t>(0, tripMicros - TransferMicros(bytes));
    Keep(m_all, latency);
    if (kind != 0)
        Keep(m_kinds[kind], latency);
}

std::int64_t CReplyTiming::TransferMicros(std::size_t bytes) const
{
    return static_cast<std::int64_t>(std::ceil(static_cast<double>(bytes) * m_microsPerByte));
}

std::int64_t CReplyTiming::LongestLatencyMicros() const
{
    return Longest(m_all);
}

std::int64_t CReplyTiming::WindowMicros(std::size_t bytes, unsigned kinds) const
{
    const auto learned = [](std::int64_t longest) { return std::max(kMinWindowMicros, 2 * longest + kMarginMicros); };
    std::int64_t latency = m_all.empty() ? kFirstWindowMicros : learned(Longest(m_all));
    if (kinds != 0) {
        const auto it = m_kinds.find(kinds);
        // The kind's own history, when it has any, replaces the overall one; e.g. longest 50000
        // gives max(300000, 200000) = 300000.
        if (it != m_kinds.end() && !it->second.empty())
            latency = learned(Longest(it->second));
    }
    // The bytes' own time, with room for a line that runs a little slow.
    return latency + TransferMicros(bytes) * 3 / 2;
}

std::int64_t CReplyTiming::OwedMicros(std::int64_t windowMicros) const
{
    // Until Lost zeroes the floor, at least six seconds; afterwards a 300000 window owes 600000.
    return std::max(m_owedFloorMicros, 2 * windowMicros);
}
