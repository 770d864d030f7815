/*
 * Connects a PtyEndpoint to a RequestFramer and a DeviceService. Received bytes are framed, and
 * each request or framing error is served. The replies that come back are queued with their
 * delays. The idle hooks drop a request that stalls half-way.
 */
#include "sim/PtyTransport.h"

namespace sim {

void PtyTransport::OnBytes(const std::uint8_t* data, std::size_t size, std::int64_t nowMs)
{
    const std::string name = "pty " + LinkPath();
    const std::size_t skippedBefore = m_framer.SkippedBytes();
    m_framer.Feed(data, size, nowMs);
    while (auto ev = m_framer.Next()) {
        const Exchange ex = ev->ok ? m_service.Serve(name, "-", ev->packet)
                                   : m_service.ServeError(name, "-", ev->ackCode,
                                                          PacketCodec::ResultName(ev->result));
        for (const auto& o : ex.out)
            Send(o.bytes, o.delayMs);
        // Once the line is set to close, any framed events still waiting stay unserved.
        if (ex.disconnect) {
            m_service.Note(name, "-", "line closed (injected disconnect)");
            CloseAfterQueue();
            return;
        }
    }
    if (m_framer.SkippedBytes() != skippedBefore)
        m_service.Note(name, "-", "skipped " + std::to_string(m_framer.SkippedBytes() - skippedBefore) +
                                      " bytes before a sync pair");
}

void PtyTransport::OnIdle(std::int64_t nowMs)
{
    // Run calls this at every wake-up, so the stall check is repeated here.
    if (m_framer.HasPartial() && nowMs - m_framer.LastByteMs() >= kStallMs) {
        m_framer.Expire(nowMs, kStallMs);
        m_service.Note("pty " + LinkPath(), "-", "dropped a partial request");
    }
}

std::int64_t PtyTransport::NextIdleMs() const
{
    // Example: a last byte at 4000 ms wakes OnIdle at 5000.
    return m_framer.HasPartial() ? m_framer.LastByteMs() + kStallMs : -1;
}

} // namespace sim
