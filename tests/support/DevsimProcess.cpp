/*
 * Runs the simulator as a child process whose first line of standard output tells whether it is
 * ready, and ends it when the object goes.
 */
#include "tests/support/DevsimProcess.h"

namespace testsupport {

DevsimProcess::DevsimProcess(const QString& program, const QStringList& args)
{
    proc.start(program, args);
    proc.waitForStarted(5000);
}

DevsimProcess::~DevsimProcess()
{
    if (proc.state() == QProcess::NotRunning)
        return;
    proc.terminate();
    if (!proc.waitForFinished(3000)) {
        proc.kill();
        proc.waitForFinished(3000);
    }
}

bool DevsimProcess::WaitReady()
{
    // At most 100 waits of 100 ms, about ten seconds, ending at the first newline or once the
    // process has stopped.
    for (int i = 0; i < 100 && !out.contains("\n"); ++i) {
        if (!proc.waitForReadyRead(100) && proc.state() == QProcess::NotRunning)
            break;
        out += proc.readAllStandardOutput();
    }
    err += proc.readAllStandardError();
    return out == "ready\n";
}

} // namespace testsupport
