#pragma once
// Test clients of the simulator's transports: a UDP socket on loopback and a
// serial port opened through the published pseudo-terminal link.
#include "ProtocolProbe.h"

#include <cstdint>
#include <string>
#include <vector>

namespace simtest {

class UdpClient {
public:
    UdpClient();
    ~UdpClient();
    void SendTo(std::uint32_t address, std::uint16_t port, const probe::Bytes& bytes);
    // One datagram, or false after `timeoutMs`.
    bool Receive(probe::Bytes& datagram, int timeoutMs, std::uint32_t* fromAddress = nullptr);
    // Sends a request and collects replies (reassembled as the program does) until `count`
    // are complete or `timeoutMs` passes. Every datagram must be <= 1024 bytes.
    std::vector<probe::Bytes> Exchange(std::uint32_t address, std::uint16_t port,
                                       const probe::Bytes& request, std::size_t count = 1,
                                       int timeoutMs = 2000);
    int datagrams = 0;          // datagrams received by Exchange
    std::size_t largest = 0;    // largest of them

private:
    int m_fd = -1;
};

class SerialClient {
public:
    explicit SerialClient(const std::string& path);
    ~SerialClient();
    bool IsOpen() const { return m_fd >= 0; }
    void Write(const probe::Bytes& bytes);
    // Reads whatever arrives within `timeoutMs` (stops early once `want` bytes are in).
    probe::Bytes Read(std::size_t want, int timeoutMs);
    // Writes a request and reads one whole reply packet (empty on time-out).
    probe::Bytes Exchange(const probe::Bytes& request, int timeoutMs = 3000);
    // True when the line reports a hang-up within `timeoutMs`.
    bool HangsUp(int timeoutMs);

private:
    int m_fd = -1;
};

std::uint32_t Loopback(std::uint8_t b, std::uint8_t c, std::uint8_t d);

} // namespace simtest
