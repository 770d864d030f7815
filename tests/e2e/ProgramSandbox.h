#pragma once
// The whole program run by a test as its own process: a private world of
// folders (settings, runtime sockets, the folder beside the program, program
// data, the message log) and a run of the program in a network namespace of
// its own with only loopback, so that nothing it sends leaves the machine.
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

#include <string>

namespace e2e {

using testsupport::PumpUntil;

// Whether the program can be started in a network namespace of its own
// that has only loopback.
inline bool HaveNetworkNamespace()
{
    static const bool have = [] {
        QProcess p;
        p.start(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral("true")});
        return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }();
    return have;
}

// The program is only ever started where it can have a network namespace of
// its own; a machine that cannot give it one skips the test.
#define PIVLAR_SKIP_WITHOUT_NAMESPACE()                                                                 \
    do {                                                                                               \
        if (!e2e::HaveNetworkNamespace())                                                              \
            GTEST_SKIP() << "no network namespace (unshare -rn) for the program";                      \
    } while (0)

class Sandbox {
public:
    Sandbox()
    {
        for (const char* d : {"config/Velmor", "runtime", "home", "data"})
            QDir().mkpath(QString::fromStdString(m_dir.File(d)));
        chmod(m_dir.File("runtime").c_str(), 0700);
        SetProfile();
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(m_dir.File("runtime")));
    }
    ~Sandbox() { qputenv("XDG_RUNTIME_DIR", m_savedRuntime); }

    // The stored profile: no automatic connection, nothing saved, and the
    // lines of more (each ending in "\n").
    void SetProfile(const std::string& more = {}) const
    {
        testsupport::WriteFile(m_dir.File("config/Velmor/Pivlar.ini"),
                               "[Standard]\nstart_dlg_show=0\nsave_on_exit=0\n" + more);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    QProcessEnvironment Environment(const std::string& log) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(m_dir.File("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(m_dir.File("runtime")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(m_dir.File("data")));
        env.insert(QStringLiteral("PIVLAR_HOME"), QString::fromStdString(m_dir.File("home")));
        env.insert(QStringLiteral("PIVLAR_MESSAGE_LOG"), QString::fromStdString(m_dir.File(log)));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }
    std::string Log(const std::string& name) const { return testsupport::ReadFile(m_dir.File(name)); }
    std::string File(const std::string& name) const { return m_dir.File(name); }

private:
    testsupport::TempDir m_dir;
    QByteArray m_savedRuntime;
};

// One run of the program, killed when the test is done with it.
class Program {
public:
    Program(const Sandbox& box, const std::string& log, QStringList args = {}) : m_box(box), m_log(log)
    {
        m_proc.setProcessEnvironment(box.Environment(log));
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Never outside a namespace of its own: the tests skip where there is
        // none (PIVLAR_SKIP_WITHOUT_NAMESPACE).
        args.prepend(QStringLiteral(PIVLAR_PATH));
        args.prepend(QStringLiteral("-rn"));
        m_proc.start(QStringLiteral("unshare"), args);
        m_proc.waitForStarted(5000);
    }
    ~Program() { Kill(); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Ends the program at once, as a crash would: its socket file stays.
    void Kill()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }
    bool Running() const { return m_proc.state() == QProcess::Running; }
    std::string Log() const { return m_box.Log(m_log); }
    bool Logged(const std::string& line) const { return ("\n" + Log()).find("\n" + line + "\n") != std::string::npos; }
    // Start-up is over once the window has handled the status message that
    // start-up posts last.
    bool WaitStarted() const
    {
        return PumpUntil([&] { return Logged("OnSetStatusText 1 "); }, 30000);
    }

private:
    const Sandbox& m_box;
    std::string m_log;
    QProcess m_proc;
};

inline testsupport::ProgramResult RunMsg(const QStringList& args)
{
    return testsupport::RunProgram(QStringLiteral(PIVLAR_MSG_PATH), args, 15000);
}

} // namespace e2e
