#pragma once
// Running another program from a test while this thread keeps serving its
// own windows (the other program may be talking to them), and waiting on a
// condition the same way.
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace testsupport {

struct ProgramResult {
    int exitCode = -1; // -1 when it crashed or was killed
    std::string out;
    std::string err;
};

// Runs program with args until it ends, at most timeoutMs (then it is
// killed), dispatching this thread's events meanwhile.
ProgramResult RunProgram(const QString& program, const QStringList& args, int timeoutMs = 10000);

// Dispatches this thread's events until done() holds (true) or ms have
// passed (false).
bool PumpUntil(const std::function<bool()>& done, int ms);

} // namespace testsupport
