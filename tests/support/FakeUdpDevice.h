#pragma once
// A device of the test's own on a loopback UDP port: it sends whatever reply
// the test makes, as a device does (in datagrams of at most
// DPP_UDP_DATAGRAM_MAX bytes, from the port the program sends its requests
// to), and reads nothing. Replies the simulator never sends (damaged ones,
// ones too short for their kind) reach the program over the real link.
#include "device/DppConstants.h"
#include "platform/UdpSocket.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace testsupport {

class FakeUdpDevice {
public:
    FakeUdpDevice() { m_socket.Open(platform::UdpAddress(127, 0, 0, 1), 0); }

    bool IsOpen() const { return m_socket.IsOpen(); }
    std::uint16_t Port() const { return m_socket.LocalAddress().port; }

    // The whole packet to 127.0.0.1:port.
    void Send(const std::vector<std::uint8_t>& packet, std::uint16_t port)
    {
        for (std::size_t at = 0; at < packet.size(); at += DPP_UDP_DATAGRAM_MAX) {
            const std::size_t count = std::min(DPP_UDP_DATAGRAM_MAX, packet.size() - at);
            m_socket.SendTo(packet.data() + at, count, platform::UdpAddress(127, 0, 0, 1), port);
        }
    }

    // The datagrams that came so far (the program's requests), in order.
    std::vector<std::vector<std::uint8_t>> Received()
    {
        std::vector<std::vector<std::uint8_t>> out;
        std::uint8_t buffer[2048];
        platform::UdpDatagram d;
        while (m_socket.ReceiveFrom(buffer, sizeof buffer, &d) == 0)
            out.emplace_back(buffer, buffer + d.received);
        return out;
    }

private:
    platform::UdpSocket m_socket;
};

} // namespace testsupport
