// The settings saved as the main window goes: the settings file follows the
// rule of every file the program replaces, and a save that is refused or
// fails is said, never passed over.
#include "tests/app/AppFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <string>
#include <vector>

using namespace apptest;

namespace {

// What the process writes to standard error while it lives.
class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        const int fd = open(m_dir.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~StderrCapture() { Restore(); }
    std::string Text()
    {
        Restore();
        return testsupport::ReadFile(m_dir.File("stderr"));
    }

private:
    void Restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }
    testsupport::TempDir m_dir;
    int m_saved = -1;
};

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

class SettingsSaveTest : public AppFixture {
protected:
    // Write-protects the settings file, which holds update_interval 1000.
    static std::string WriteProtectedSettings()
    {
        SetStored("save_on_exit", 1);
        SetStored("update_interval", 1000);
        const std::string ini = platform::ProfileStore("Velmor", "Pivlar").FilePath();
        EXPECT_EQ(chmod(ini.c_str(), 0444), 0);
        return ini;
    }
};

TEST_F(SettingsSaveTest, ClosingSavesTheSettingsAndKeepsTheFilesMode)
{
    SetStored("save_on_exit", 1);
    SetStored("update_interval", 1000);
    const std::string ini = platform::ProfileStore("Velmor", "Pivlar").FilePath();
    ASSERT_EQ(chmod(ini.c_str(), 0640), 0);
    ASSERT_TRUE(Start());
    g_Data.pProfile->update_interval = 750;
    StderrCapture err;
    Frame().close();
    EXPECT_EQ(GetStored("update_interval", 0), 750);
    EXPECT_EQ(ModeOf(ini), 0640u);
    EXPECT_TRUE(m_prompter.Texts().empty());
    EXPECT_EQ(err.Text().find("settings"), std::string::npos);
}


TEST_F(SettingsSaveTest, AWriteProtectedSettingsFileIsLeftAsItIsAndTheOperatorIsTold)
{
    const std::string ini = WriteProtectedSettings();
    const std::string before = testsupport::ReadFile(ini);
    ASSERT_TRUE(Start());
    g_Data.pProfile->update_interval = 750;
    StderrCapture err;
    Frame().close();

    const std::string said = "The settings could not be saved: " + ini + ": Permission denied.";
    EXPECT_NE(err.Text().find("pivlar: " + said + "\n"), std::string::npos);
    const std::vector<std::string> shown = m_prompter.Texts();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), said), 1);
    EXPECT_EQ(testsupport::ReadFile(ini), before);
    EXPECT_EQ(ModeOf(ini), 0444u);
    EXPECT_EQ(GetStored("update_interval", 0), 1000);
}

// Once the window is gone there is nobody to show a message to: the failure
// is said on standard error only.
TEST_F(SettingsSaveTest, ARefusedSaveWithoutAWindowIsSaidOnStandardError)
{
    const std::string ini = WriteProtectedSettings();
    ASSERT_TRUE(Start());
    g_Data.pProfile->update_interval = 250;
    StderrCapture err;
    m_app->ExitInstance();
    m_app.reset();
    EXPECT_NE(err.Text().find("pivlar: The settings could not be saved: " + ini + ": Permission denied."),
              std::string::npos);
    EXPECT_TRUE(m_prompter.Texts().empty());
    EXPECT_EQ(GetStored("update_interval", 0), 1000);
}

// A FIFO in the settings file's place holds up neither the start nor the
// end (its open would wait for a writer): the program starts on the
// defaults, and at the end the save is refused and said, as for a folder
// there; the FIFO stays.
TEST_F(SettingsSaveTest, ASettingsFileThatIsAFifoIsRefusedWithoutWaitingAndTheOperatorIsTold)
{
    SetStored("update_interval", 1000);
    const std::string ini = platform::ProfileStore("Velmor", "Pivlar").FilePath();
    ASSERT_EQ(std::remove(ini.c_str()), 0);
    ASSERT_EQ(mkfifo(ini.c_str(), 0600), 0);
    // Should the program wait on the FIFO, it is let go after a while (each
    // open of the other end ends one wait), and that is the failure.
    std::atomic<bool> finished{false};
    std::atomic<bool> released{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 400 && !finished; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        while (!finished) {
            const int fd = open(ini.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                released = true;
                close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const bool started = Start();
    if (started) {
        g_Data.pProfile->save_on_exit = 1;
        StderrCapture err;
        Frame().close();
        const std::string said = "The settings could not be saved: " + ini + ": Not a regular file.";
        EXPECT_NE(err.Text().find("pivlar: " + said + "\n"), std::string::npos);
        const std::vector<std::string> shown = m_prompter.Texts();
        EXPECT_EQ(std::count(shown.begin(), shown.end(), said), 1);
    }
    finished = true;
    watchdog.join();
    ASSERT_TRUE(started);
    EXPECT_FALSE(released) << "the program waited on the FIFO";
    struct stat st {};
    ASSERT_EQ(lstat(ini.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is left as it is";
}
