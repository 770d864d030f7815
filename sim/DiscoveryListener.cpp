/*
 * Checks each datagram against the fixed identity-request layout, then sends every member device's
 * record back to the sender. When a fault plan is active, each record passes through it first.
 */
#include "sim/DiscoveryListener.h"

#include "device/DppConstants.h"

#include <arpa/inet.h>

namespace sim {

void DiscoveryListener::OnDatagram(const std::uint8_t* data, std::size_t size, std::size_t fullSize,
                                   const sockaddr_in& from)
{
    const std::string peer = EndpointText(ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
    const std::string name = "discovery " + Endpoint();
    // The received and full sizes must both match, so a truncated or oversized datagram is logged
    // and dropped without a reply.
    if (fullSize != NETFINDER_REQUEST_SIZE || size != NETFINDER_REQUEST_SIZE || data[0] != 0 ||
        data[1] != 0 || data[4] != NETFINDER_REQUEST_TAIL1 || data[5] != NETFINDER_REQUEST_TAIL2) {
        if (m_log)
            m_log->Note(name, peer, "ignored datagram of " + std::to_string(fullSize) + " bytes");
        return;
    }
    // Bytes 2 and 3 hold the request id, high byte first, and it is echoed into each record.
    const auto id = static_cast<std::uint16_t>((data[2] << 8) | data[3]);
    if (m_log)
        m_log->Note(name, peer, "NETFINDER_BROADCAST id " + std::to_string(id));
    ++m_requests;
    for (const Member& m : m_members) {
        const auto record = m.device->IdentityRecord(id, m.address);
        FaultPlan::Decision d;
        std::vector<std::vector<std::uint8_t>> out{record};
        if (m_faults && !m_faults->Empty()) {
            // The count advances once per broadcast, not per member, so all records of one
            // broadcast are decided with the same count.
            d = m_faults->Decide("NETFINDER_BROADCAST", "--/--", m_requests);
            for (const auto& f : d.applied)
                if (m_log)
                    m_log->Note(name, peer, "fault " + f + " on identity record");
            out = m_faults->Apply(d, record);
        }
        Send(from, std::move(out), d.delayMs);
    }
}

} // namespace sim
