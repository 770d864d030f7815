/*
 * Runs outside programs through QProcess without a shell, and drives the "ip" tool to build and
 * remove network namespaces for tests. Create first deletes namespaces left by earlier processes
 * that are gone, then adds its own and raises its loopback. Ip puts "-n <name>" before every
 * command so it acts inside that namespace, and the destructor deletes only a namespace that
 * Create made. Enter switches the calling thread with setns and switches it back when destroyed.
 * JoinNamespaces checks for root, creates both namespaces and links them with a veth pair,
 * stopping at the first failing step with its reason in why.
 */
#include "tests/support/NetNamespace.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace testsupport {

int Run(const std::vector<std::string>& argv, std::string* output)
{
    // With no program name there is nothing to start, so the result is -1 as for a program that
    // could not run.
    if (argv.empty())
        return -1;
    QProcess process;
    // Merged channels make output hold stdout and stderr interleaved in one stream.
    process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args;
    for (std::size_t i = 1; i < argv.size(); ++i)
        args << QString::fromStdString(argv[i]);
    process.start(QString::fromStdString(argv[0]), args);
    if (!process.waitForStarted(5000)) {
        if (output)
            *output = argv[0] + " could not be started";
        return -1;
    }
    process.waitForFinished(20000);
    if (output)
        *output = process.readAll().toStdString();
    // A process that crashed yields -1, the same value as one that never started.
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

// For example, prefix "ns" in process 4321 gives "ns4321".
std::string UniqueName(const std::string& prefix) { return prefix + std::to_string(::getpid()); }

// Namespaces of earlier test processes that ended without removing theirs
// (killed, crashed): "<letters><pid>" whose process is gone.
static void RemoveStale(const std::string& name)
{
    // The prefix is everything before the first digit: "ns4321" gives "ns". A name with no digits
    // has no pid part, so nothing is removed.
    std::size_t digits = name.find_first_of("0123456789");
    if (digits == std::string::npos)
        return;
    const std::string prefix = name.substr(0, digits);
    std::string list;
    if (Run({"ip", "netns", "list"}, &list) != 0)
        return;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find('\n', start);
        if (end == std::string::npos)
            end = list.size();
        std::string line = list.substr(start, end - start);
        start = end + 1;
        // Only the first word of each listed line is taken as the namespace name.
        line = line.substr(0, line.find(' '));
        // Skips names with another prefix, and the bare prefix with no pid after it.
        if (line.rfind(prefix, 0) != 0 || line.size() == prefix.size())
            continue;
        const std::string pid = line.substr(prefix.size());
        // Skips names whose rest is not all digits, such as "ns12x".
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // Deletes a namespace with exactly this name, or one whose /proc/<pid> entry is missing
        // because that process has ended. With prefix "ns", "ns4321" is deleted when /proc/4321 is
        // absent, and "ns999" is kept while process 999 runs.
        if (line == name || ::access(("/proc/" + pid).c_str(), F_OK) != 0)
            Run({"ip", "netns", "delete", line});
    }
}

bool NetNamespace::Create(std::string& why)
{
    // Clearing stale namespaces first keeps "ip netns add" from failing on a leftover namespace
    // with the same name.
    RemoveStale(m_name);
    std::string out;
    if (Run({"ip", "netns", "add", m_name}, &out) != 0) {
        why = "ip netns add " + m_name + ": " + out;
        return false;
    }
    // Set before the loopback step, so the destructor still deletes the namespace if that step
    // fails.
    m_created = true;
    return Ip({"link", "set", "lo", "up"}, why);
}

bool NetNamespace::Ip(const std::vector<std::string>& args, std::string& why)
{
    // For namespace "ns4321" and args {"link","set","lo","up"}, this runs "ip -n ns4321 link set
    // lo up".
    std::vector<std::string> argv = {"ip", "-n", m_name};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    if (Run(argv, &out) != 0) {
        std::string line;
        for (const std::string& a : argv)
            line += a + " ";
        why = line + ": " + out;
        return false;
    }
    return true;
}

NetNamespace::~NetNamespace()
{
    // Deleting the namespace also removes the veth ends that live in it.
    if (m_created)
        Run({"ip", "netns", "delete", m_name});
}

NetNamespace::Enter::Enter(const NetNamespace& ns)
{
    // The thread's own namespace ("thread-self") is kept open, because setns moves only the
    // calling thread and the destructor must return to it.
    m_home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const std::string path = "/run/netns/" + ns.Name();
    int target = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // setns is tried only when both opens succeeded; otherwise m_ok stays false and errno holds
    // the failing open's error.
    if (m_home >= 0 && target >= 0)
        m_ok = ::setns(target, CLONE_NEWNET) == 0;
    // ADD_FAILURE records a non-fatal test failure and construction goes on; the caller checks
    // Ok().
    if (!m_ok)
        ADD_FAILURE() << "entering " << path << ": " << std::strerror(errno);
    if (target >= 0)
        ::close(target);
}

NetNamespace::Enter::~Enter()
{
    if (m_home >= 0) {
        // The thread returns only if it entered; m_home is closed either way.
        if (m_ok && ::setns(m_home, CLONE_NEWNET) != 0)
            ADD_FAILURE() << "returning to the test's own network namespace: " << std::strerror(errno);
        ::close(m_home);
    }
}

bool JoinNamespaces(NetNamespace& app, NetNamespace& dev, const std::string& appAddress,
                    const std::vector<std::string>& deviceAddresses, std::string& why)
{
    // Checking the effective uid first gives a plain reason instead of ip's own error text.
    if (::geteuid() != 0) {
        why = "network namespaces need root (running as uid " + std::to_string(::geteuid()) + ")";
        return false;
    }
    // Short-circuit: dev is not created when app fails, and each object deletes only what it
    // created.
    if (!app.Create(why) || !dev.Create(why))
        return false;
    // The pair is made inside app, and its peer end veth1 is moved into dev in the same command.
    if (!app.Ip({"link", "add", "veth0", "type", "veth", "peer", "name", "veth1", "netns", dev.Name()}, why))
        return false;
    if (!app.Ip({"addr", "add", appAddress + "/24", "dev", "veth0"}, why) || !app.Ip({"link", "set", "veth0", "up"}, why)
        || !app.Ip({"route", "add", "default", "dev", "veth0"}, why))
        return false;
    // Every device address goes on veth1; the first one that fails stops the join.
    for (const std::string& address : deviceAddresses)
        if (!dev.Ip({"addr", "add", address + "/24", "dev", "veth1"}, why))
            return false;
    return dev.Ip({"link", "set", "veth1", "up"}, why);
}

} // namespace testsupport
