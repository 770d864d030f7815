#include "tests/support/DevsimProcess.h"

#include <QRegularExpression>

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
    for (int i = 0; i < 100 && !out.contains("\n"); ++i) {
        if (!proc.waitForReadyRead(100) && proc.state() == QProcess::NotRunning)
            break;
        out += proc.readAllStandardOutput();
    }
    err += proc.readAllStandardError();
    return out == "ready\n";
}

int DevsimProcess::Port(const std::string& kind, int n) const
{
    // "pivlar-devsim: udp 127.0.0.1:40123 (TQ4 S/N 21001)"
    const QRegularExpression line(QStringLiteral("^pivlar-devsim: %1 [0-9.]+:([0-9]+)")
                                      .arg(QRegularExpression::escape(QString::fromStdString(kind))),
                                  QRegularExpression::MultilineOption);
    auto it = line.globalMatch(QString::fromUtf8(err));
    for (int i = 0; it.hasNext(); ++i) {
        const QRegularExpressionMatch m = it.next();
        if (i == n)
            return m.captured(1).toInt();
    }
    return 0;
}

} // namespace testsupport
