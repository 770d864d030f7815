/*
 * Writes shell scripts that record how they were started, then reads those records back. The log
 * holds one line each for the working folder, the process id and the first argument's file hash,
 * then one line per argument beginning with $0, and ReadFakeProgramLog takes the lines in that
 * same order.
 */
#include "tests/support/FakeProgram.h"

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>
#include <sstream>

#include <sys/stat.h>

namespace testsupport {

bool WriteFakeProgram(const std::string& path, const std::string& log, bool executable, int staySeconds)
{
    // The log appears whole (written aside, then renamed), so a reader
    // never sees half of it.
    std::string script = "#!/bin/sh\n"
                         "{ pwd; echo $$;\n"
                         "  if [ -f \"$1\" ]; then sha256sum \"$1\" | cut -d' ' -f1; else echo -; fi\n"
                         "  for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                         log + ".part' && mv '" + log + ".part' '" + log + "'\n";
    if (staySeconds > 0)
        script += "sleep " + std::to_string(staySeconds) + "\n";
    if (!WriteFile(path, script))
        return false;
    // Mode 0644 leaves the script unrunnable, for tests of a program that cannot be started.
    return chmod(path.c_str(), executable ? 0755 : 0644) == 0;
}

FakeProgramLog ReadFakeProgramLog(const std::string& log)
{
    FakeProgramLog out;
    struct stat st {};
    // A missing log gives present false; because the script renames the log into place, a log that
    // exists is whole.
    if (stat(log.c_str(), &st) != 0)
        return out;
    std::istringstream in(ReadFile(log));
    std::string line;
    out.present = true;
    std::getline(in, out.cwd);
    std::getline(in, line);
    out.pid = std::atol(line.c_str());
    std::getline(in, out.firstFileHash);
    while (std::getline(in, line))
        out.argv.push_back(line);
    return out;
}

FakeProgramLog WaitForFakeProgramLog(const std::string& log, int ms)
{
    FakeProgramLog out;
    PumpUntil([&] { return (out = ReadFakeProgramLog(log)).present; }, ms);
    return out;
}

bool ProcessGoneWithin(long pid, int ms)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    QElapsedTimer t;
    t.start();
    struct stat st {};
    // Polls /proc every 10 ms; the entry stays while the process is a zombie, so true means it was
    // also reaped.
    while (stat(proc.c_str(), &st) == 0) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(10);
    }
    return true;
}

std::string FileHash(const std::string& path)
{
    const std::string bytes = ReadFile(path);
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

} // namespace testsupport
