#include "platform/Process.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

struct ChildProcess::State {
    std::mutex mutex;
    std::condition_variable ended;
    bool exited = false;
    int status = 0;
};

ChildProcess::ChildProcess(pid_t pid, std::shared_ptr<State> state) : m_pid(pid), m_state(std::move(state)) {}

bool ChildProcess::HasExited() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->exited;
}

bool ChildProcess::Wait(int ms) const
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    auto done = [this] { return m_state->exited; };
    if (ms < 0) {
        m_state->ended.wait(lock, done);
        return true;
    }
    return m_state->ended.wait_for(lock, std::chrono::milliseconds(ms), done);
}

int ChildProcess::Status() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->status;
}

namespace {

// Waits for the child on a thread of its own, so that it is reaped the
// moment it ends, however long that takes and whoever holds its handle.
// Only this pid is waited for: children that others started (QProcess's)
// stay theirs.
void Reap(pid_t pid, std::shared_ptr<ChildProcess::State> state)
{
    std::thread([pid, state] {
        int status = 0;
        pid_t r;
        do {
            r = waitpid(pid, &status, 0);
        } while (r < 0 && errno == EINTR);
        std::lock_guard<std::mutex> lock(state->mutex);
        state->exited = true;
        state->status = r == pid ? status : 0;
        state->ended.notify_all();
    }).detach();
}

bool IsFile(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Looks for name in folder: exactly, then (first in name order) a name that
// differs only in case.
std::string FindInFolder(const std::string& folder, const std::string& name, bool ignoreCase)
{
    if (folder.empty())
        return {};
    const std::string base = folder.back() == '/' ? folder : folder + "/";
    if (IsFile(base + name))
        return base + name;
    if (!ignoreCase)
        return {};
    std::string found;
    if (DIR* dir = opendir(base.c_str())) {
        while (dirent* e = readdir(dir)) {
            if (strcasecmp(e->d_name, name.c_str()) == 0 && IsFile(base + e->d_name) &&
                (found.empty() || found > e->d_name))
                found = e->d_name;
        }
        closedir(dir);
    }
    return found.empty() ? std::string() : base + found;
}

} // namespace

int SpawnProgram(const SpawnRequest& request, std::shared_ptr<ChildProcess>* child)
{
    if (request.argv.empty() || request.argv[0].empty())
        return ENOENT;
    std::vector<char*> argv;
    argv.reserve(request.argv.size() + 1);
    for (const std::string& a : request.argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!request.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, request.workingFolder.c_str());
    // Sockets, pipes and files of ours are none of the program's business.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // Its own session: a hang-up or Ctrl+C meant for us is not its end.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    pid_t pid = -1;
    // glibc reports a failed exec (or chdir) as the result of posix_spawn
    // itself; the child is then already gone and reaped.
    const int error = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return error;

    auto state = std::make_shared<ChildProcess::State>();
    Reap(pid, state);
    if (child)
        *child = std::make_shared<ChildProcess>(pid, state);
    return 0;
}

std::string FindProgram(const std::string& name, const std::vector<std::string>& folders, int* error)
{
    if (error)
        *error = ENOENT;
    if (name.empty())
        return {};
    if (name.find('/') != std::string::npos) {
        if (error)
            *error = 0;
        return name;
    }
    bool refused = false;
    auto usable = [&](const std::string& path) {
        if (path.empty())
            return false;
        if (access(path.c_str(), X_OK) == 0)
            return true;
        refused = true;
        return false;
    };
    for (const std::string& folder : folders) {
        const std::string path = FindInFolder(folder, name, true);
        if (usable(path)) {
            if (error)
                *error = 0;
            return path;
        }
    }
    const char* searchPath = std::getenv("PATH");
    std::string list = searchPath ? searchPath : "";
    std::size_t from = 0;
    while (from <= list.size()) {
        std::size_t colon = list.find(':', from);
        if (colon == std::string::npos)
            colon = list.size();
        const std::string folder = list.substr(from, colon - from);
        from = colon + 1;
        // An empty entry would mean the current folder, which is never
        // searched for a program of ours.
        if (folder.empty() || folder[0] != '/')
            continue;
        const std::string path = FindInFolder(folder, name, false);
        if (usable(path)) {
            if (error)
                *error = 0;
            return path;
        }
    }
    if (error)
        *error = refused ? EACCES : ENOENT;
    return {};
}

bool IsNotFoundError(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

std::string SystemErrorText(int error)
{
    char buf[256];
    // The GNU form returns the text, which may or may not be in buf.
    return strerror_r(error, buf, sizeof buf);
}

} // namespace platform
