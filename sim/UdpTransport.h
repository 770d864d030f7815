#pragma once
// The device's UDP port: each datagram is one request; the reply goes back
// to the sender in datagrams of at most 1024 bytes, the first one starting
// with the packet's sync bytes.
#include "sim/DatagramEndpoint.h"
#include "sim/DeviceService.h"

namespace sim {

class UdpTransport : public DatagramEndpoint {
public:
    explicit UdpTransport(DeviceService& service) : m_service(service) {}
    ~UdpTransport() override { Stop(); }

    // Splits one reply into the datagrams that carry it.
    static std::vector<std::vector<std::uint8_t>> SplitReply(const std::vector<std::uint8_t>& reply);

protected:
    void OnDatagram(const std::uint8_t* data, std::size_t size, std::size_t fullSize,
                    const sockaddr_in& from) override;

private:
    DeviceService& m_service;
};

} // namespace sim
