#pragma once
// A UDP socket served by its own thread: datagrams in go to OnDatagram,
// datagrams out wait in a time-ordered queue (for injected delays). The base
// of the device port and of the discovery listener.
#include "sim/EndpointThread.h"

#include <atomic>
#include <cstdint>
#include <netinet/in.h>
#include <string>
#include <vector>

namespace sim {

// "127.0.0.1:10001" -> address and port (host order); the port is optional
// (defaultPort). False with a message when the text is not an IPv4 endpoint.
bool ParseEndpoint(const std::string& text, std::uint16_t defaultPort, std::uint32_t& address,
                   std::uint16_t& port, std::string& error);
std::string EndpointText(std::uint32_t address, std::uint16_t port);

class DatagramEndpoint : public EndpointThread {
public:
    DatagramEndpoint() = default;
    ~DatagramEndpoint() override;

    // Binds the socket (port 0: the system picks one). `shared` lets several
    // listeners share the port (broadcast receivers).
    bool Bind(std::uint32_t address, std::uint16_t port, bool shared, std::string& error);
    void Start();

    std::uint32_t Address() const { return m_address; }
    std::uint16_t Port() const { return m_port; }
    std::string Endpoint() const { return EndpointText(m_address, m_port); }
    // The socket was closed by an injected disconnect.
    bool Closed() const { return m_closed.load(); }

protected:
    virtual void OnDatagram(const std::uint8_t* data, std::size_t size, std::size_t fullSize,
                            const sockaddr_in& from) = 0;
    // Queues datagrams for `to`, sent `delayMs` from now in the order given.
    void Send(const sockaddr_in& to, std::vector<std::vector<std::uint8_t>> datagrams, int delayMs);
    // Closes the socket once everything queued so far has gone out.
    void CloseAfterQueue();

private:
    struct Pending {
        std::int64_t dueMs = 0;
        sockaddr_in to{};
        std::vector<std::uint8_t> bytes;
        bool closeAfter = false;
    };
    void Run() override;
    void FlushDue(std::int64_t nowMs);

    int m_fd = -1;
    std::uint32_t m_address = 0;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_closed{false};
    DueQueue<Pending> m_queue;
};

} // namespace sim
