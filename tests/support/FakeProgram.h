#pragma once
// Stand-ins for outside programs: small scripts written by a test that log
// how they were started (working folder, process id, the hash of the file
// named by their first argument, their arguments) and then, when asked, stay
// a while before they end.
#include <string>
#include <vector>

namespace testsupport {

struct FakeProgramLog {
    bool present = false;
    std::string cwd;
    long pid = 0;
    std::string firstFileHash; // sha256 of the file argv[1] names; "-" when none
    std::vector<std::string> argv;
};

// Writes the program at path, logging to log (replaced whole at each run).
// Without executable the file may not be run.
bool WriteFakeProgram(const std::string& path, const std::string& log, bool executable = true,
                      int staySeconds = 0);
FakeProgramLog ReadFakeProgramLog(const std::string& log);
// Waits (dispatching events) until the log is there.
FakeProgramLog WaitForFakeProgramLog(const std::string& log, int ms = 10000);
// Whether the process is gone for good (no zombie either) within ms.
bool ProcessGoneWithin(long pid, int ms);
// sha256 of a file's bytes, as sha256sum prints it.
std::string FileHash(const std::string& path);

} // namespace testsupport
