// Replacing a file through a temporary file and a rename: what it refuses
// and what the replaced file keeps.
#include "platform/FileReplace.h"
#include "platform/PrivateProfile.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

int FileCount(const TempDir& dir)
{
    return static_cast<int>(QDir(QString::fromStdString(dir.Path())).entryList(QDir::Files | QDir::System).size());
}

std::set<std::string> Names(const TempDir& dir)
{
    std::set<std::string> names;
    for (const QString& n : QDir(QString::fromStdString(dir.Path())).entryList(QDir::Files | QDir::System | QDir::Hidden))
        names.insert(n.toStdString());
    return names;
}

// A child process that does nothing until it is killed.
pid_t StartIdleChild()
{
    const pid_t child = fork();
    if (child == 0) {
        for (;;)
            pause();
    }
    return child;
}

void KillAndReap(pid_t child)
{
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
}

// The size of a file the process is writing in folder without a name yet,
// or -1 while it has none open. Such a file shows as "<folder>/#<n>
// (deleted)" among the process's descriptors.
long long UnnamedFileSize(pid_t pid, const std::string& folder)
{
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (!dir)
        return -1;
    long long size = -1;
    while (dirent* e = readdir(dir)) {
        char target[4096];
        const std::string link = fds + "/" + e->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        target[n] = '\0';
        const std::string t(target);
        if (t.rfind(folder + "#", 0) != 0)
            continue;
        struct stat st {};
        if (stat(link.c_str(), &st) == 0)
            size = st.st_size;
    }
    closedir(dir);
    return size;
}

} // namespace

TEST(FileReplace, ReadOnlyFilesAreRefusedAndModesKept)
{
    const struct Case {
        const char* name;
        mode_t mode;   // 0: the file does not exist yet
        bool viaLink;  // the path is a symbolic link to the file
        int error;
        mode_t after;  // the mode afterwards (0: not checked)
    } cases[] = {
        {"group readable", 0640, false, 0, 0640},
        {"through a link", 0604, true, 0, 0604},
        {"set-id bits dropped", 06755, false, 0, 0755},
        {"read-only", 0444, false, EACCES, 0444},
        {"read-only through a link", 0400, true, EACCES, 0400},
        {"new file", 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir.File("data.txt");
        const bool existed = c.mode != 0;
        if (existed) {
            ASSERT_TRUE(WriteFile(file, "old"));
            ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        }
        std::string path = file;
        if (c.viaLink) {
            path = dir.File("link.txt");
            ASSERT_EQ(symlink(file.c_str(), path.c_str()), 0);
        }
        EXPECT_EQ(platform::ReplaceFileContents(path, "new"), c.error);
        EXPECT_EQ(ReadFile(file), c.error ? "old" : "new");
        if (c.after) {
            EXPECT_EQ(ModeOf(file), c.after);
        }
        struct stat st {};
        if (c.viaLink) {
            EXPECT_TRUE(lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << "the link stays a link";
        }
        EXPECT_EQ(FileCount(dir), c.viaLink ? 2 : 1) << "no temporary file left";
    }
}

TEST(FileReplace, IniWritesRefuseAReadOnlyFile)
{
    TempDir dir;
    const std::string file = dir.File("settings.ini");
    ASSERT_TRUE(WriteFile(file, "[A]\r\nkey=1\r\n"));
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    EXPECT_FALSE(platform::WritePrivateProfileString("A", "key", "2", file));
    EXPECT_EQ(ReadFile(file), "[A]\r\nkey=1\r\n");
    EXPECT_EQ(ModeOf(file), 0444u);
}

// A file of another user, writable only by its owner, in a folder everybody
// may write: the folder would allow the rename, the file does not.
TEST(FileReplace, AnotherUsersFileIsRefusedThoughTheFolderIsWritable)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as two users";
    TempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    const std::string file = dir.File("theirs.mca");
    ASSERT_TRUE(WriteFile(file, "theirs"));
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The unprivileged user of most systems.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(100);
        _exit(platform::ReplaceFileContents(file, "mine"));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EACCES);
    EXPECT_EQ(ReadFile(file), "theirs");
}

// A process killed while it writes a new version leaves the old file whole
// and nothing that a later replace does not clear away.
TEST(FileReplace, AKillDuringAReplaceLeavesNoTemporaryFileBehind)
{
    TempDir dir;
    const std::string file = dir.File("big.mca");
    const std::string old(1000, 'o');
    ASSERT_TRUE(WriteFile(file, old));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Replaces the file again and again with 64 MB, so that whenever it
        // is killed it is somewhere inside a replace.
        const std::string big(64u << 20, 'n');
        for (;;)
            platform::ReplaceFileContents(file, big);
    }
    // Killed as soon as its new file has bytes in it.
    long long seen = -1;
    for (int i = 0; i < 60000 && seen <= 0; ++i) {
        seen = UnnamedFileSize(child, dir.Path());
        if (seen <= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    KillAndReap(child);
    ASSERT_GT(seen, 0) << "the writer was never seen writing";

    const std::string left = ReadFile(file);
    EXPECT_TRUE(left == old || left == std::string(64u << 20, 'n')) << "the file is whole: " << left.size();
    // The instant between naming the whole new file and renaming it may
    // leave it under the dead writer's temporary name; nothing else stays.
    const std::string mark = "big.mca.~" + std::to_string(child) + "_";
    for (const std::string& n : Names(dir)) {
        if (n != "big.mca") {
            EXPECT_EQ(n.rfind(mark, 0), 0u) << n;
        }
    }
    EXPECT_EQ(platform::ReplaceFileContents(file, "after"), 0);
    EXPECT_EQ(Names(dir), std::set<std::string>{"big.mca"});
    EXPECT_EQ(ReadFile(file), "after");
}

// Temporaries under the names a replace gives them: those of processes that
// are gone are cleared by the next replace of their target; those of running
// processes, of other targets and other names stay.
TEST(FileReplace, TemporariesOfDeadProcessesAreClearedByTheNextReplace)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir.File("run.mca"), "old"));
    // A writer that was killed half-way, as on a file system where the new
    // file must have a name from the start.
    const pid_t dead = fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) {
        const std::string temp = dir.File("run.mca.~" + std::to_string(getpid()) + "_0");
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0 || write(fd, "partial", 7) != 7)
            _exit(1);
        for (;;)
            pause();
    }
    const pid_t alive = StartIdleChild();
    ASSERT_GE(alive, 0);
    const std::string deadTemp = "run.mca.~" + std::to_string(dead) + "_0";
    for (int i = 0; i < 10000 && !Names(dir).count(deadTemp); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    KillAndReap(dead);
    ASSERT_TRUE(Names(dir).count(deadTemp)) << "the killed writer's file is there";

    const std::string aliveTemp = "run.mca.~" + std::to_string(alive) + "_3";
    const std::set<std::string> kept = {
        aliveTemp,                                    // a writer that still runs
        "other.mca.~" + std::to_string(dead) + "_0",  // another target's
        "run.mca.~" + std::to_string(dead) + "_x",    // not a temporary's name
        "run.mca.~" + std::to_string(dead),           // nor this
        "run.mca.bak",
    };
    for (const std::string& n : kept)
        ASSERT_TRUE(WriteFile(dir.File(n), "x"));

    ASSERT_EQ(platform::ReplaceFileContents(dir.File("run.mca"), "new"), 0);
    std::set<std::string> expected = kept;
    expected.insert("run.mca");
    EXPECT_EQ(Names(dir), expected);
    EXPECT_EQ(ReadFile(dir.File("run.mca")), "new");

    // Once that writer is gone too, the next replace clears its file.
    KillAndReap(alive);
    ASSERT_EQ(platform::ReplaceFileContents(dir.File("run.mca"), "newer"), 0);
    expected.erase(aliveTemp);
    EXPECT_EQ(Names(dir), expected);
}

// Reading a file whole or up to a limit: the bytes as written, cut at the
// limit, and the open's error for a missing file.
TEST(FileReplace, ReadingGivesTheFileUpToTheLimit)
{
    TempDir dir;
    std::string big(70000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);
    ASSERT_TRUE(WriteFile(dir.File("big"), big));
    ASSERT_TRUE(WriteFile(dir.File("empty"), ""));

    struct Case {
        const char* file;
        std::size_t limit;
        std::string expected;
    };
    const Case cases[] = {
        {"big", SIZE_MAX, big},
        {"big", big.size(), big},
        {"big", big.size() + 1, big},
        {"big", 5000, big.substr(0, 5000)},
        {"big", 1, "a"},
        {"big", 0, ""},
        {"empty", SIZE_MAX, ""},
    };
    for (const Case& c : cases) {
        std::string bytes = "left over";
        EXPECT_EQ(platform::ReadFileContents(dir.File(c.file), bytes, c.limit), 0) << c.file << " " << c.limit;
        EXPECT_EQ(bytes, c.expected) << c.file << " " << c.limit;
    }
    std::string bytes = "left over";
    EXPECT_EQ(platform::ReadFileContents(dir.File("missing"), bytes), ENOENT);
    EXPECT_EQ(bytes, "");
}
