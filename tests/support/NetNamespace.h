#pragma once
// Network namespaces made (and removed) by a test, so that broadcasts and
// fixed ports stay inside the test's own network; and running a program
// (no shell) with its output.
#include "platform/UdpSocket.h"

#include <string>
#include <vector>

#include <unistd.h>

namespace testsupport {

// A loopback address that belongs to this test process: 127.<a>.<b>.<host>
// with a and b taken from the process id, so that tests running at the same
// time never share one.
inline std::uint32_t OwnLoopback(std::uint8_t host)
{
    const unsigned pid = static_cast<unsigned>(::getpid());
    return platform::UdpAddress(127, static_cast<std::uint8_t>(1 + pid % 254),
                                static_cast<std::uint8_t>(1 + (pid / 254) % 254), host);
}

// Runs a program with its arguments (no shell); its exit status, -1 when it
// could not run. output receives what it wrote to both streams.
int Run(const std::vector<std::string>& argv, std::string* output = nullptr);

// A network namespace made by the test and deleted with it.
class NetNamespace {
public:
    explicit NetNamespace(std::string name) : m_name(std::move(name)) {}
    ~NetNamespace();
    NetNamespace(const NetNamespace&) = delete;
    NetNamespace& operator=(const NetNamespace&) = delete;

    // Creates it with its loopback up; false with the reason (also when
    // namespaces need rights this process does not have).
    bool Create(std::string& why);
    // Runs "ip -n <name> <args...>"; false with the reason.
    bool Ip(const std::vector<std::string>& args, std::string& why);
    const std::string& Name() const { return m_name; }

    // Puts the calling thread into the namespace while it lives: sockets
    // (and threads) made meanwhile belong to it.
    class Enter {
    public:
        explicit Enter(const NetNamespace& ns);
        ~Enter();
        bool Ok() const { return m_ok; }
        Enter(const Enter&) = delete;
        Enter& operator=(const Enter&) = delete;

    private:
        int m_home = -1;
        bool m_ok = false;
    };

private:
    std::string m_name;
    bool m_created = false;
};

// Two namespaces joined by a veth pair: the program's side (app) at
// appAddress/24 with its default route through the pair, the devices' side
// (dev) with each of deviceAddresses. False, with the reason, when this
// process may not make them (network namespaces need root).
bool JoinNamespaces(NetNamespace& app, NetNamespace& dev, const std::string& appAddress,
                    const std::vector<std::string>& deviceAddresses, std::string& why);

// A unique name for this process: "<prefix><pid>".
std::string UniqueName(const std::string& prefix);

} // namespace testsupport
