#pragma once
// pivlar-devsim run as its own process inside a network namespace made by
// the test, with only loopback up: the device answers on 127.0.0.1 of that
// namespace, and a test reaches it with sockets made while it has entered
// the namespace (NetNamespace::Enter). Several programs may run there one
// after the other (a unit that goes, another in its place).
#include "tests/support/DevsimProcess.h"
#include "tests/support/NetNamespace.h"

#include <memory>
#include <string>

namespace testsupport {

class DevsimNamespace {
public:
    explicit DevsimNamespace(std::string devsimPath, const std::string& prefix = "pvsim");

    // Makes the namespace; false with the reason (network namespaces need
    // root).
    bool Create(std::string& why);
    // Starts the program there with its arguments and waits until it is
    // ready; null, with the reason, when it does not get ready.
    std::unique_ptr<DevsimProcess> Run(const QStringList& args, std::string& why) const;
    // Stops a program as an operator would (SIGTERM) and waits until it has
    // ended, files written.
    static bool Stop(DevsimProcess& devsim);

    const NetNamespace& Namespace() const { return m_namespace; }

private:
    std::string m_devsimPath;
    NetNamespace m_namespace;
};

} // namespace testsupport
