/*
 * Holds received bytes in one buffer that Next trims from the front: noise before a sync pair, the
 * sync pair of a bad header, or a whole decoded packet. A partial packet waits either for more
 * bytes or for Expire.
 */
#include "sim/RequestFramer.h"

#include "device/DppConstants.h"

namespace sim {

void RequestFramer::Feed(const std::uint8_t* bytes, std::size_t count, std::int64_t nowMs)
{
    // An empty feed does not refresh the stall timestamp.
    if (count == 0)
        return;
    m_buffer.insert(m_buffer.end(), bytes, bytes + count);
    m_lastByteMs = nowMs;
}

std::optional<RequestFramer::Event> RequestFramer::Next()
{
    for (;;) {
        // Skip noise up to the next sync pair (a lone trailing F5 may start one).
        std::size_t start = 0;
        while (start < m_buffer.size()) {
            if (m_buffer[start] == DPP_SYNC1 &&
                (start + 1 == m_buffer.size() || m_buffer[start + 1] == DPP_SYNC2))
                break;
            ++start;
        }
        if (start > 0) {
            m_skipped += start;
            m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(start));
        }
        if (m_buffer.size() < DPP_HEADER_SIZE)
            return std::nullopt;

        Event ev;
        const std::size_t length = (static_cast<std::size_t>(m_buffer[4]) << 8) | m_buffer[5];
        // Lengths above m_maxData are also refused; with the default of 512, a header declaring
        // 600 bytes gets BadLength even though Decode would accept it.
        if (m_buffer[4] >= DPP_LEN_HIGH_LIMIT || length > m_maxData) {
            // Unusable length: answer it and look for the next sync after this one.
            m_buffer.erase(m_buffer.begin(), m_buffer.begin() + 2);
            ev.ackCode = DPP_ACK_LEN_ERROR;
            ev.result = PacketCodec::Result::BadLength;
            return ev;
        }
        std::size_t total = 0;
        const auto r = PacketCodec::Decode(m_buffer.data(), m_buffer.size(), ev.packet, total);
        // The scan has already ensured a sync pair and the length has been checked, so here Decode
        // can only give Ok, BadChecksum or Incomplete.
        if (r == PacketCodec::Result::Incomplete)
            return std::nullopt;
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(total));
        ev.result = r;
        if (r == PacketCodec::Result::Ok) {
            ev.ok = true;
            return ev;
        }
        ev.ackCode = DPP_ACK_CHECKSUM_ERROR;
        return ev;
    }
}

void RequestFramer::Expire(std::int64_t nowMs, std::int64_t stallMs)
{
    if (!m_buffer.empty() && nowMs - m_lastByteMs >= stallMs) {
        // Expired bytes are counted as skipped.
        m_skipped += m_buffer.size();
        m_buffer.clear();
    }
}

} // namespace sim
