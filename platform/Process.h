#pragma once
// Starting other programs. A program is started from a path and an argument
// list - never through a shell, so no text given here is ever read as a
// command - with this process's environment, in its own session, and with
// no descriptor of ours beyond the standard three. Every child is reaped
// when it ends, whether or not anybody watches it: none is left as a zombie.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace platform {

// A started program, for whoever wants to know when it ends. Any thread.
class ChildProcess {
public:
    struct State;
    explicit ChildProcess(pid_t pid, std::shared_ptr<State> state);

    pid_t Pid() const { return m_pid; }
    bool HasExited() const;
    // Waits at most ms (forever when negative) without dispatching events;
    // true when the program has ended.
    bool Wait(int ms) const;
    // The status as waitpid gives it; meaningful once it has ended.
    int Status() const;

private:
    pid_t m_pid;
    std::shared_ptr<State> m_state;
};

struct SpawnRequest {
    // argv[0] is the program's path, used as it stands (no search).
    std::vector<std::string> argv;
    // The child's working folder; empty: this process's.
    std::string workingFolder;
};

// Starts the program. 0 when it runs, else the errno of the failure: the
// program or the folder is missing (ENOENT, ENOTDIR), may not be run
// (EACCES), is no program (ENOEXEC), and so on. child, when given, receives
// the handle of a started program.
int SpawnProgram(const SpawnRequest& request, std::shared_ptr<ChildProcess>* child = nullptr);

// The program a bare name (no '/') stands for: the first of the folders in
// order that holds a file of that name (in a folder a name that differs
// only in case counts too, as on the system these names come from), then
// the folders of PATH. A name with '/' is a path and is returned as it
// stands. "" when none is found; *error then says why (ENOENT, or EACCES
// when only files that may not be run were found).
std::string FindProgram(const std::string& name, const std::vector<std::string>& folders, int* error = nullptr);

// Whether an error of SpawnProgram or FindProgram means that the program (or
// a folder of its path) does not exist.
bool IsNotFoundError(int error);

// The system's text for an errno value.
std::string SystemErrorText(int error);

} // namespace platform
