// The running program and another program that talks to its main window
// through the local message endpoint: sent and posted messages, refusals,
// a second instance and a crashed one.
#include "platform/LocalEndpoint.h"
#include "platform/Wait.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using testsupport::PumpUntil;

// Whether the program can be started in a network namespace of its own
// that has only loopback, so that nothing it sends leaves the machine.
bool HaveNetworkNamespace()
{
    static const bool have = [] {
        QProcess p;
        p.start(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral("true")});
        return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }();
    return have;
}

class Sandbox {
public:
    Sandbox()
    {
        for (const char* d : {"config/Velmor", "runtime", "home", "data"})
            QDir().mkpath(QString::fromStdString(m_dir.File(d)));
        chmod(m_dir.File("runtime").c_str(), 0700);
        // The stored profile: no automatic connection, nothing saved.
        testsupport::WriteFile(m_dir.File("config/Velmor/Pivlar.ini"),
                               "[Standard]\nstart_dlg_show=0\nsave_on_exit=0\n");
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(m_dir.File("runtime")));
    }
    ~Sandbox() { qputenv("XDG_RUNTIME_DIR", m_savedRuntime); }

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
        if (HaveNetworkNamespace()) {
            args.prepend(QStringLiteral(PIVLAR_PATH));
            args.prepend(QStringLiteral("-rn"));
            m_proc.start(QStringLiteral("unshare"), args);
        } else {
            m_proc.start(QStringLiteral(PIVLAR_PATH), args);
        }
        m_proc.waitForStarted(5000);
    }
    ~Program() { Kill(); }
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

testsupport::ProgramResult RunMsg(const QStringList& args)
{
    return testsupport::RunProgram(QStringLiteral(PIVLAR_MSG_PATH), args, 15000);
}

} // namespace

TEST(ProgramEndpoint, AnotherProgramSendsAndPostsAndIsRefusedWhatItMayNotSend)
{
    Sandbox box;
    Program app(box, "a.log", {QString::fromStdString(box.File("home/missing.mca"))});
    ASSERT_TRUE(app.WaitStarted()) << app.Log();
    ASSERT_TRUE(platform::FindWindow("OvikWindow"));
    EXPECT_TRUE(app.Logged("OnOpenSpectrumFile " + box.File("home/missing.mca")));

    testsupport::ProgramResult r = RunMsg({"send", "OvikWindow", "WM_USER+256", "3", "4"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "result 0\n");
    EXPECT_TRUE(app.Logged("OnFpQuery 3 4")) << app.Log();

    EXPECT_EQ(RunMsg({"post", "OvikWindow", "WM_COMMAND", "33081"}).exitCode, 0);
    EXPECT_EQ(RunMsg({"post", "OvikWindow", "0x8115"}).exitCode, 0);
    EXPECT_TRUE(PumpUntil([&] { return app.Logged("OnStartAcquisition 33081"); }, 5000)) << app.Log();
    EXPECT_TRUE(PumpUntil([&] { return app.Logged("OnDeleteDataResetTime"); }, 5000)) << app.Log();

    // Refused: Exit, and a status text whose lParam would be a pointer.
    EXPECT_EQ(RunMsg({"post", "OvikWindow", "WM_COMMAND", "57665"}).exitCode, 0);
    EXPECT_EQ(RunMsg({"send", "OvikWindow", "WM_USER+301", "0", "140737488355328"}).out, "result 0\n");
    // A message that is accepted afterwards shows the refused ones were
    // passed over, not queued.
    EXPECT_EQ(RunMsg({"send", "OvikWindow", "WM_USER+256", "7", "0"}).out, "result 0\n");
    EXPECT_TRUE(app.Logged("OnFpQuery 7 0"));
    EXPECT_TRUE(app.Running());
    EXPECT_EQ(app.Log().find("OnAppExit"), std::string::npos);
    EXPECT_EQ(app.Log().find("OnSetStatusText 0"), std::string::npos);
}

TEST(ProgramEndpoint, ASecondInstanceNeverTakesTheNameAndACrashedOneGivesItUp)
{
    Sandbox box;
    auto first = std::make_unique<Program>(box, "first.log");
    ASSERT_TRUE(first->WaitStarted()) << first->Log();
    ASSERT_TRUE(platform::FindWindow("OvikWindow"));

    Program second(box, "second.log");
    ASSERT_TRUE(second.WaitStarted()) << second.Log();
    EXPECT_EQ(RunMsg({"send", "OvikWindow", "WM_USER+256", "5", "6"}).out, "result 0\n");
    EXPECT_TRUE(first->Logged("OnFpQuery 5 6"));
    EXPECT_FALSE(second.Logged("OnFpQuery 5 6"));

    // The first one crashes: its socket file stays, and nobody answers on
    // it, although the second one still runs.
    first->Kill();
    struct stat st {};
    EXPECT_EQ(lstat(box.File("runtime/pivlar/OvikWindow").c_str(), &st), 0);
    EXPECT_TRUE(second.Running());
    EXPECT_FALSE(platform::FindWindow("OvikWindow"));

    // A new start clears the stale file and takes the name.
    Program third(box, "third.log");
    ASSERT_TRUE(third.WaitStarted()) << third.Log();
    EXPECT_TRUE(platform::FindWindow("OvikWindow"));
    EXPECT_EQ(RunMsg({"send", "OvikWindow", "WM_USER+256", "8", "9"}).out, "result 0\n");
    EXPECT_TRUE(third.Logged("OnFpQuery 8 9"));
}
