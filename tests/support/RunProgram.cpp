/*
 * Runs a program through QProcess and waits by pumping this thread's events with
 * platform::PumpWait in 5 ms steps, so the thread's windows keep being served meanwhile; PumpUntil
 * waits on a condition the same way.
 */
#include "tests/support/RunProgram.h"

#include "platform/Wait.h"

#include <QElapsedTimer>
#include <QProcess>

namespace testsupport {

ProgramResult RunProgram(const QString& program, const QStringList& args, int timeoutMs)
{
    QProcess p;
    p.start(program, args);
    p.waitForStarted(5000);
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < timeoutMs)
        platform::PumpWait(5);
    if (p.state() != QProcess::NotRunning) {
        // After the timeout the process is killed and given up to 2 s to end; a killed process
        // does not exit normally, so exitCode becomes -1.
        p.kill();
        p.waitForFinished(2000);
    }
    ProgramResult r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

bool PumpUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    // done is checked before any wait, so a condition that already holds returns true without
    // pumping.
    while (!done()) {
        if (t.elapsed() >= ms)
            return false;
        platform::PumpWait(5);
    }
    return true;
}

} // namespace testsupport
