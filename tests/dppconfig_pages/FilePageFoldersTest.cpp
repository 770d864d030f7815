// Where the File page's Open and Save Configuration dialogs start before a
// configuration file was opened or saved: the spectra folder setting's
// folder, or else the program's spectra folder; never the working folder.
#include "CfgWindowFixture.h"

#include "tests/support/TempDir.h"
#include "tests/support/WorkingFolder.h"

#include <QDir>

using namespace cfgpagestest;

namespace {

class FilePageFolders : public CfgWindowTest {
protected:
    // The initial folder of the dialog a button of the page opens (cancelled).
    std::string StartFolderOf(int button)
    {
        m_prompter.fileAnswers.push_back({});
        Click(Window().m_filePage.Controls(), button);
        return m_prompter.fileRequests.back().initialFolder;
    }

    testsupport::TempDir m_cwd;
    testsupport::WorkingFolder m_here{m_cwd.Path()};
};

} // namespace

TEST_F(FilePageFolders, OpenAndSaveStartInTheSpectraFolderNeverTheWorkingFolder)
{
    testsupport::TempDir spectra;
    const struct {
        std::string setting;
        std::string start;
    } cases[] = {
        {"", m_home.Path() + "Spectra/"},
        {spectra.Path() + "missing/", m_home.Path() + "Spectra/"},
        {spectra.Path(), spectra.Path()},
    };
    Open();
    for (const auto& c : cases) {
        m_profile->spectra_directory = c.setting;
        EXPECT_EQ(StartFolderOf(IDC_FILE_OPEN), c.start) << c.setting;
        EXPECT_EQ(StartFolderOf(IDC_FILE_SAVE), c.start) << c.setting;
    }
    EXPECT_TRUE(QDir(QString::fromStdString(m_home.Path() + "Spectra/")).exists());

    // Once a file was saved, its path says where the next dialog starts.
    m_prompter.fileAnswers.push_back({spectra.File("mine.txt")});
    Click(Window().m_filePage.Controls(), IDC_FILE_SAVE);
    EXPECT_EQ(StartFolderOf(IDC_FILE_SAVE), "");
    EXPECT_EQ(m_prompter.fileRequests.back().initialName, spectra.File("mine.txt"));
    EXPECT_EQ(m_here.Contents(), QStringList()) << "nothing in the working folder";
}
