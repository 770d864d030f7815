/*
 * Answers UDP datagrams for one DeviceService. Each received datagram is decoded as exactly one
 * request packet, and decode failures are turned into error acknowledges by the service. Every
 * outgoing reply is cut into datagram-sized pieces by SplitReply and handed to the base endpoint's
 * Send with its delay. An injected disconnect closes the endpoint once the queued sends are out.
 */
#include "sim/UdpTransport.h"

#include "device/DppConstants.h"

#include <arpa/inet.h>

namespace sim {

// Pieces are consecutive slices in order. With a limit of 1024 a 2500-byte reply gives 1024, 1024
// and 452 bytes, and an empty reply gives no datagrams at all.
std::vector<std::vector<std::uint8_t>> UdpTransport::SplitReply(const std::vector<std::uint8_t>& reply)
{
    std::vector<std::vector<std::uint8_t>> out;
    for (std::size_t pos = 0; pos < reply.size(); pos += DPP_UDP_DATAGRAM_MAX) {
        const std::size_t end = std::min(reply.size(), pos + DPP_UDP_DATAGRAM_MAX);
        out.emplace_back(reply.begin() + static_cast<std::ptrdiff_t>(pos),
                         reply.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return out;
}

void UdpTransport::OnDatagram(const std::uint8_t* data, std::size_t size, std::size_t fullSize,
                              const sockaddr_in& from)
{
    const std::string peer = EndpointText(ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
    const std::string name = "udp " + Endpoint();
    Exchange ex;
    Packet packet;
    std::size_t total = 0;
    const auto r = PacketCodec::Decode(data, size, packet, total);
    // A fullSize larger than size means not all of the datagram was delivered. This is answered
    // with a length error before the decode result is looked at, even when the delivered part
    // happened to decode.
    if (fullSize > size) {
        ex = m_service.ServeError(name, peer, DPP_ACK_LEN_ERROR, "oversize datagram");
    } else if (r == PacketCodec::Result::Ok && packet.data.size() <= DPP_MAX_REQUEST_DATA) {
        ex = m_service.Serve(name, peer, packet);
    } else if (r == PacketCodec::Result::Ok || r == PacketCodec::Result::Incomplete ||
               r == PacketCodec::Result::BadLength) {
        ex = m_service.ServeError(name, peer, DPP_ACK_LEN_ERROR, PacketCodec::ResultName(r));
    } else if (r == PacketCodec::Result::BadSync) {
        ex = m_service.ServeError(name, peer, DPP_ACK_SYNC_ERROR, PacketCodec::ResultName(r));
    } else {
        ex = m_service.ServeError(name, peer, DPP_ACK_CHECKSUM_ERROR, PacketCodec::ResultName(r));
    }
    // Each reply of the exchange is sent whole, as a run of datagrams, after its own delay, to the
    // sender's address.
    for (const auto& o : ex.out)
        Send(from, SplitReply(o.bytes), o.delayMs);
    // The disconnect is noted before closing, and the close waits for the queued replies, so the
    // reply that carries the fault still goes out.
    if (ex.disconnect) {
        m_service.Note(name, peer, "link closed (injected disconnect)");
        CloseAfterQueue();
    }
}

} // namespace sim
