// Folder settings as the program uses them: an empty setting is the spectra
// folder in the data folder, a relative one lies inside it, and a file
// dialog never starts in the working folder.
#include "platform/Paths.h"
#include "tests/support/HomeFolder.h"
#include "tests/support/TempDir.h"
#include "tests/support/WorkingFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

using testsupport::TempDir;

namespace {

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The data folder of one test, and a working folder of its own that must
// stay empty.
struct FolderSettings : ::testing::Test {
    bool WorkingFolderEmpty() const { return here.Contents().isEmpty(); }

    testsupport::HomeFolder home;
    TempDir cwd, elsewhere;
    testsupport::WorkingFolder here{cwd.Path()};
};

} // namespace

TEST_F(FolderSettings, EmptyMeansTheSpectraFolderAndRelativeLiesInsideIt)
{
    const std::string spectra = home.Path() + "Spectra/";
    EXPECT_EQ(platform::SpectraFolder(), spectra);
    const struct {
        std::string setting;
        std::string folder;
    } cases[] = {
        {"", spectra},
        {"  \t", spectra},
        {".", spectra},
        {"./", spectra},
        {"runs", spectra + "runs/"},
        {" runs/day 1/ ", spectra + "runs/day 1/"},
        {elsewhere.Path(), elsewhere.Path()},
        {elsewhere.Path() + "x", elsewhere.Path() + "x/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::FolderSetting(c.setting), c.folder) << '"' << c.setting << '"';
    EXPECT_FALSE(IsFolder(spectra)) << "naming a folder makes nothing";
    EXPECT_TRUE(WorkingFolderEmpty());
}

TEST_F(FolderSettings, MakeFolderMakesTheWholePathOrSaysWhyNot)
{
    std::string error;
    const std::string nested = elsewhere.Path() + "a/b/c/";
    ASSERT_TRUE(platform::MakeFolder(nested, error)) << error;
    EXPECT_TRUE(IsFolder(nested));
    EXPECT_TRUE(platform::MakeFolder(nested, error)) << "a folder that is there is fine";

    // A file stands where a folder of the path should be.
    ASSERT_TRUE(testsupport::WriteFile(elsewhere.File("plain"), "x"));
    EXPECT_FALSE(platform::MakeFolder(elsewhere.Path() + "plain/sub/", error));
    EXPECT_EQ(error, std::strerror(ENOTDIR));
    EXPECT_FALSE(platform::MakeFolder(elsewhere.File("plain"), error));
    EXPECT_EQ(error, std::strerror(ENOTDIR));
}

TEST_F(FolderSettings, DialogsStartInTheSettingsFolderOrElseTheSpectraFolder)
{
    const std::string spectra = home.Path() + "Spectra/";
    ASSERT_TRUE(testsupport::WriteFile(elsewhere.File("file"), "x"));
    const struct {
        std::string setting;
        std::string start;
    } cases[] = {
        {elsewhere.Path(), elsewhere.Path()},
        {elsewhere.Path().substr(0, elsewhere.Path().size() - 1), elsewhere.Path()},
        {"", spectra},
        {"./", spectra},
        {elsewhere.Path() + "missing/", spectra},
        {elsewhere.File("file"), spectra},
        {"not-in-spectra", spectra},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::DialogFolder(c.setting), c.start) << '"' << c.setting << '"';
    EXPECT_TRUE(IsFolder(spectra)) << "the spectra folder is made for the dialog";
    EXPECT_TRUE(WorkingFolderEmpty());
}
