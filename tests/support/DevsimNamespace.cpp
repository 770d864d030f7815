/*
 * Starts the simulator inside the test's own network namespace by running it under "ip netns
 * exec", so Create must succeed first; the process Run returns is the one Stop terminates.
 */
#include "tests/support/DevsimNamespace.h"

#include <unistd.h>

namespace testsupport {

DevsimNamespace::DevsimNamespace(std::string devsimPath, const std::string& prefix)
    : m_devsimPath(std::move(devsimPath)), m_namespace(UniqueName(prefix))
{
}

bool DevsimNamespace::Create(std::string& why)
{
    // Checked first, so a run without root fails with the uid in the reason and no namespace is
    // made.
    if (::geteuid() != 0) {
        why = "network namespaces need root (running as uid " + std::to_string(::geteuid()) + ")";
        return false;
    }
    return m_namespace.Create(why);
}

std::unique_ptr<DevsimProcess> DevsimNamespace::Run(const QStringList& args, std::string& why) const
{
    // "ip netns exec" runs the program itself in the namespace: a signal to
    // the process reaches the simulator.
    QStringList all{QStringLiteral("netns"), QStringLiteral("exec"), QString::fromStdString(m_namespace.Name()),
                    QString::fromStdString(m_devsimPath)};
    all += args;
    auto devsim = std::make_unique<DevsimProcess>(QStringLiteral("ip"), all);
    if (!devsim->WaitReady()) {
        why = "pivlar-devsim did not get ready: " + devsim->Errors();
        return nullptr;
    }
    return devsim;
}

bool DevsimNamespace::Stop(DevsimProcess& devsim)
{
    if (devsim.proc.state() == QProcess::NotRunning)
        return true;
    devsim.proc.terminate();
    // True only when the program ends within ten seconds of SIGTERM; one already stopped counts as
    // stopped.
    return devsim.proc.waitForFinished(10000);
}

} // namespace testsupport
