// Replacing a file through a temporary file and a rename: what it refuses
// and what the replaced file keeps.
#include "platform/FileReplace.h"
#include "platform/PrivateProfile.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
