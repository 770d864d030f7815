// Text log files: appended lines, the folder fallback and the access error.
#include "core/FileIO.h"
#include "tests/support/HomeFolder.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The program data folder is a folder of the test's own.
struct FileIO : ::testing::Test {
    testsupport::HomeFolder home;
    testsupport::TempDir dir;
    // Records each message box the code under test raises, so a test can check its text and style
    // or that none was shown.
    testsupport::ScriptedPrompter prompter;
    CFileIO log;
};

} // namespace

TEST_F(FileIO, EachAppendAddsOneLineWithCrLf)
{
    // The same file is reached with and without a trailing separator, so folder and name are
    // joined with exactly one '/'; each append returns the full path it wrote to.
    const std::string folder = dir.Path().substr(0, dir.Path().size() - 1); // no trailing '/'
    EXPECT_EQ(log.AppendLineInFolder(folder, "a.csv", "one,1"), dir.File("a.csv"));
    EXPECT_EQ(log.AppendLineInFolder(dir.Path(), "a.csv", "two,2"), dir.File("a.csv"));
    EXPECT_EQ(testsupport::ReadFile(dir.File("a.csv")), "one,1\r\ntwo,2\r\n");
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(FileIO, TheFolderProbeTouchesNoFileOfTheFolder)
{
    testsupport::WriteFile(dir.File("temp.tmp"), "mine");
    log.AppendLineInFolder(dir.Path(), "a.csv", "x");
    EXPECT_EQ(testsupport::ReadFile(dir.File("temp.tmp")), "mine");
    // Two entries: the existing temp.tmp and the new a.csv. A probe file left in the folder would
    // make three.
    EXPECT_EQ(QDir(QString::fromStdString(dir.Path())).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "no probe file is left behind";
}

TEST_F(FileIO, AFolderThatCannotTakeFilesGivesWayToTheProgramDataFolder)
{
    // The folder does not exist, so the line goes to the same name in the program data folder and
    // that path is returned; AppendLine with no folder writes there directly.
    EXPECT_EQ(log.AppendLineInFolder(dir.File("missing/deeper"), "a.csv", "x"), home.File("a.csv"));
    EXPECT_EQ(testsupport::ReadFile(home.File("a.csv")), "x\r\n");
    EXPECT_EQ(log.AppendLine("b.log", "y"), home.File("b.log"));
    EXPECT_EQ(testsupport::ReadFile(home.File("b.log")), "y\r\n");
    // CanCreateFile answers 1 or 0; only the path inside the missing subfolder fails.
    EXPECT_EQ(CFileIO::CanCreateFile(dir.File("any")), 1);
    EXPECT_EQ(CFileIO::CanCreateFile(dir.File("missing/any")), 0);
}

TEST_F(FileIO, ALogThatCannotBeOpenedIsReportedWithTitleAndPath)
{
    // A directory with the log's name cannot be opened as a file, which forces the access error.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.File("busy.csv"))));
    log.SetTitle("Repeat Spectrum Test Log");
    // A failed append returns an empty path and shows exactly one message built from the title set
    // above and the full path.
    EXPECT_EQ(log.AppendLineInFolder(dir.Path(), "busy.csv", "x"), "");
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text,
              "---- Repeat Spectrum Test Log File access error. ---- \r\n Please close file if open in another "
              "application. \r\n Check file and path for access. \r\n " +
                  dir.File("busy.csv"));
    EXPECT_EQ(log.AppendLineInFolder(dir.Path(), "ok.csv", "next"), dir.File("ok.csv")) << "the program goes on";
}
