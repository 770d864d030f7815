// Replacing a file through a temporary file and a rename: what it refuses
// and what the replaced file keeps.
#include "platform/FileReplace.h"
#include "platform/Paths.h"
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
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <grp.h>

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

namespace {

// Runs body in a child process acting as the given user: its exit status,
// or -1 when the child could not become that user.
int AsUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (setgroups(groups.size(), groups.data()) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
            _exit(100);
        _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

struct Owner {
    uid_t uid;
    gid_t gid;
    mode_t mode;
    bool operator==(const Owner&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Owner& o)
{
    return out << o.uid << ":" << o.gid << " " << std::oct << o.mode << std::dec;
}

Owner OwnerOf(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return {0, 0, 0};
    return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

} // namespace

// A file replaced by another user than its owner (root, or a writer through
// the group) keeps its owner, group and mode as far as the writer may give
// them: its owner can still read it.
TEST(FileReplace, AReplacedFileKeepsItsOwnerGroupAndMode)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as several users";
    const struct Case {
        const char* name;
        uid_t writer;
        std::vector<gid_t> writerGroups;
        Owner before;
        Owner after;
    } cases[] = {
        {"root over a user's private file", 0, {}, {12345, 12345, 0640}, {12345, 12345, 0640}},
        {"the owner, in another group", 12345, {23456}, {12345, 23456, 0660}, {12345, 23456, 0660}},
        // Only root gives a file away: the writer becomes its owner, the
        // group it shares stays.
        {"a group member who is not the owner", 12345, {23456}, {34567, 23456, 0660}, {12345, 23456, 0660}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
        const std::string file = dir.File("run.mca");
        ASSERT_TRUE(WriteFile(file, "old"));
        ASSERT_EQ(chown(file.c_str(), c.before.uid, c.before.gid), 0);
        ASSERT_EQ(chmod(file.c_str(), c.before.mode), 0);

        EXPECT_EQ(AsUser(c.writer, c.writer, c.writerGroups, [&] { return platform::ReplaceFileContents(file, "new"); }),
                  0);
        EXPECT_EQ(ReadFile(file), "new");
        EXPECT_EQ(OwnerOf(file), c.after);
        const auto read = [&] {
            std::string bytes;
            return platform::ReadFileContents(file, bytes);
        };
        EXPECT_EQ(AsUser(c.before.uid, c.before.gid, {}, read), 0) << "its owner reads it";
        EXPECT_EQ(FileCount(dir), 1) << "no temporary file left";
    }
}

// A link to a file elsewhere stays a link; the file it names is replaced and
// keeps its owner, group and mode. A link to a file not there yet makes it.
TEST(FileReplace, ALinkIsWrittenThroughToTheFileItNames)
{
    TempDir dir, elsewhere;
    const std::string target = elsewhere.File("Pivlar.ini");
    ASSERT_TRUE(WriteFile(target, "old"));
    ASSERT_EQ(chmod(target.c_str(), 0604), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(target.c_str(), 12345, 23456), 0);
    }
    const Owner before = OwnerOf(target);
    // Relative links, one through the other.
    ASSERT_EQ(symlink(("../" + QDir(QString::fromStdString(elsewhere.Path())).dirName().toStdString() + "/Pivlar.ini").c_str(),
                      dir.File("inner.ini").c_str()),
              0);
    ASSERT_EQ(symlink("inner.ini", dir.File("settings.ini").c_str()), 0);
    ASSERT_EQ(ReadFile(dir.File("settings.ini")), "old") << "the links lead to the file";

    EXPECT_EQ(platform::ReplaceFileContents(dir.File("settings.ini"), "new"), 0);
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(OwnerOf(target), before);
    struct stat st {};
    ASSERT_EQ(lstat(dir.File("settings.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
    ASSERT_EQ(lstat(dir.File("inner.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // A link whose file is not there yet: the file is made where it points.
    const std::string later = elsewhere.File("later.ini");
    ASSERT_EQ(symlink(later.c_str(), dir.File("later.ini").c_str()), 0);
    EXPECT_EQ(platform::ReplaceFileContents(dir.File("later.ini"), "made"), 0);
    EXPECT_EQ(ReadFile(later), "made");
    ASSERT_EQ(lstat(dir.File("later.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // Links in a circle name no file: refused, and they stay.
    ASSERT_EQ(symlink("b.ini", dir.File("a.ini").c_str()), 0);
    ASSERT_EQ(symlink("a.ini", dir.File("b.ini").c_str()), 0);
    EXPECT_EQ(platform::ReplaceFileContents(dir.File("a.ini"), "x"), ELOOP);
    ASSERT_EQ(lstat(dir.File("a.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// What is not a regular file is refused at once, read or replaced: a FIFO
// (whose open would wait for a writer), a socket, a device; a folder is
// refused as before.
TEST(FileReplace, WhatIsNoRegularFileIsRefusedWithoutWaiting)
{
    TempDir dir;
    const std::string fifo = dir.File("settings.ini");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.File("folder.ini").c_str(), 0700), 0);
    const struct Case {
        std::string path;
        int read;
        int replace;
    } cases[] = {
        {fifo, platform::kNotRegularFile, platform::kNotRegularFile},
        {"/dev/null", platform::kNotRegularFile, -1},
        {dir.File("folder.ini"), EISDIR, EISDIR},
    };
    // Each call runs apart, so that one that waits is seen as such, and is
    // then released by opening the FIFO's other end (a writer that does not
    // wait itself: it opens only while a reader waits). One that cannot be
    // released is left behind, failed, rather than holding up the suite.
    const auto withoutWaiting = [&fifo](const char* what, std::function<int()> call) {
        auto result = std::make_shared<std::promise<int>>();
        std::future<int> done = result->get_future();
        std::thread caller([result, call] { result->set_value(call()); });
        if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
            caller.join();
            return done.get();
        }
        ADD_FAILURE() << what << " waited";
        for (int tries = 0; tries < 50; ++tries) {
            close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
            if (done.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready) {
                caller.join();
                return done.get();
            }
        }
        caller.detach();
        return -1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(withoutWaiting("the read", [&] {
                      std::string bytes;
                      return platform::ReadFileContents(c.path, bytes);
                  }),
                  c.read);
        EXPECT_EQ(withoutWaiting("the whole read", [&] {
                      std::string bytes;
                      return platform::ReadWholeFile(c.path, bytes, 100);
                  }),
                  c.read);
        if (c.replace >= 0) {
            EXPECT_EQ(withoutWaiting("the replace", [&] { return platform::ReplaceFileContents(c.path, "x"); }),
                      c.replace);
        }
    }
    struct stat st {};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is left as it is";
    EXPECT_EQ(platform::FileErrorText(platform::kNotRegularFile), "Not a regular file");
    EXPECT_EQ(platform::FileErrorText(ENOENT), std::strerror(ENOENT));
}

// A file read whole only up to a bound: one larger is refused before a byte
// of it is read, however large it claims to be.
TEST(FileReplace, AWholeReadRefusesAFileAboveItsBound)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir.File("small"), "12345"));
    // 4 GiB without a byte on the disk: read whole, it would take all.
    const int fd = open(dir.File("sparse").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 4LL << 30), 0);
    close(fd);
    const struct Case {
        const char* file;
        std::size_t bound;
        int error;
        std::string bytes;
    } cases[] = {
        {"small", 5, 0, "12345"},
        {"small", 100, 0, "12345"},
        {"small", 4, EFBIG, ""},
        {"sparse", 1u << 20, EFBIG, ""},
    };
    for (const Case& c : cases) {
        std::string bytes = "left over";
        EXPECT_EQ(platform::ReadWholeFile(dir.File(c.file), bytes, c.bound), c.error) << c.file << " " << c.bound;
        EXPECT_EQ(bytes, c.bytes) << c.file << " " << c.bound;
    }
}

// The folder probe makes its file as a replace does: a probe killed before
// it removes its file leaves nothing, or a file the next probe clears.
TEST(FileReplace, AProbeKilledBeforeItRemovesItsFileLeavesNothingBehind)
{
    TempDir dir;
    const std::string probe = dir.File("ovik-temp.tmp");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (;;)
            platform::ProbeFileCreation(probe, 40000);
    }
    // Stopped while its probe file is there, named or not, then killed.
    const auto hasFile = [&] { return UnnamedFileSize(child, dir.Path()) >= 0 || !Names(dir).empty(); };
    bool caught = false;
    for (int i = 0; i < 20000 && !caught; ++i) {
        if (!hasFile())
            continue;
        kill(child, SIGSTOP);
        int status = 0;
        waitpid(child, &status, WUNTRACED);
        caught = hasFile();
        if (!caught)
            kill(child, SIGCONT);
    }
    KillAndReap(child);
    ASSERT_TRUE(caught) << "the prober was never seen with its file";
    EXPECT_EQ(platform::ProbeFileCreation(probe, 40000), platform::FileProbe::Created);
    EXPECT_EQ(Names(dir), std::set<std::string>{}) << "no probe file stays";

    // Where the file system cannot make a file without a name, a killed
    // prober's named file is cleared by the next probe.
    const pid_t dead = StartIdleChild();
    ASSERT_GE(dead, 0);
    KillAndReap(dead);
    const std::string left = "ovik-temp.tmp.~" + std::to_string(dead) + "_0";
    ASSERT_TRUE(WriteFile(dir.File(left), std::string(40000, '\0')));
    EXPECT_EQ(platform::ProbeFileCreation(probe, 40000), platform::FileProbe::Created);
    EXPECT_EQ(Names(dir), std::set<std::string>{});
}
