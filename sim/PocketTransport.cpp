/*
 * Collects the bytes the program writes, finds each 3-byte block request among them, and answers
 * it with the PocketMca block its selector names. When a non-empty fault plan is set, the reply
 * goes through that plan first.
 */
#include "sim/PocketTransport.h"

#include "device/DppConstants.h"

#include <cstdio>

namespace sim {

void PocketTransport::OnBytes(const std::uint8_t* data, std::size_t size, std::int64_t nowMs)
{
    (void)nowMs;
    const std::string name = "pocket " + LinkPath();
    m_pending.insert(m_pending.end(), data, data + size);
    std::size_t pos = 0;
    while (m_pending.size() - pos >= POCKET_REQUEST_SIZE) {
        // There is no request at this offset, so the scan slides one byte and tests again; noise
        // is skipped one byte at a time.
        if (m_pending[pos] != POCKET_REQUEST_HEAD || m_pending[pos + 2] != POCKET_REQUEST_TAIL) {
            ++pos;
            continue;
        }
        const std::uint8_t selector = m_pending[pos + 1];
        pos += POCKET_REQUEST_SIZE;
        char text[96];
        std::snprintf(text, sizeof text, "FD %02X FF POCKET_BLOCK group %d block %d", selector,
                      selector / POCKET_GROUP_STRIDE, selector % POCKET_GROUP_STRIDE);
        if (m_log)
            m_log->Note(name, "-", text);
        // The counter is raised before the lookup, so the fault plan sees 1 for the first request,
        // including a request with no block.
        ++m_requests;
        const auto block = m_mca.Block(selector);
        if (!block) {
            if (m_log)
                m_log->Note(name, "-", "no such block; no reply");
            continue;
        }
        std::vector<std::uint8_t> reply(block->begin(), block->end());
        if (m_faults && !m_faults->Empty()) {
            const auto d = m_faults->Decide("POCKET_BLOCK", "--/--", m_requests);
            for (const auto& f : d.applied)
                if (m_log)
                    m_log->Note(name, "-", "fault " + f + " on block reply");
            // Each reply that Apply returns is sent with the delay that was decided.
            for (auto& r : m_faults->Apply(d, reply))
                Send(std::move(r), d.delayMs);
            if (d.disconnect) {
                CloseAfterQueue();
                // Bytes after this request stay in m_pending; only the requests already consumed
                // are erased below.
                break;
            }
            continue;
        }
        Send(std::move(reply), 0);
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(pos));
}

} // namespace sim
