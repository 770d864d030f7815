#pragma once
// The pivlar-devsim program run by a test: started with its arguments,
// waited for until it says "ready", and stopped (terminated, then killed)
// when the object goes.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

namespace testsupport {

class DevsimProcess {
public:
    DevsimProcess(const QString& program, const QStringList& args);
    ~DevsimProcess();
    DevsimProcess(const DevsimProcess&) = delete;
    DevsimProcess& operator=(const DevsimProcess&) = delete;

    // Reads standard output up to its first line; true when that is
    // "ready". Standard error so far (the bound addresses) is in err.
    bool WaitReady();
    std::string Errors() const { return err.toStdString(); }

    QProcess proc;
    QByteArray out, err;
};

} // namespace testsupport
