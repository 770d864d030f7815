// The analysis program's bare file names while no spectra folder is set: they
// name files of the program's spectra folder, never of the working folder.
#include "tests/external/FpFixture.h"

#include "spectrum/SpectrumOpen.h"
#include "tests/support/TempDir.h"
#include "tests/support/WorkingFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

namespace {

// Fixture that points PIVLAR_HOME at a temporary home folder and makes a second temporary folder
// the working folder. A test can then tell which of the two a bare file name lands in.
class FpNoSpectraFolder : public FpTestBase {
protected:
    void SetUp() override
    {
        // The old value is kept so that TearDown can put it back after the test.
        m_savedHome = qgetenv("PIVLAR_HOME");
        // This is set ahead of the base SetUp, so the temporary home applies from the start of the
        // fixture.
        qputenv("PIVLAR_HOME", QByteArray::fromStdString(m_home.Path()));
        FpTestBase::SetUp();
        MakeGroups(1);
        // An empty spectra folder setting is the case under test. The 33.0 in channel 3 marks the
        // spectrum, so the saved file can be recognised when it is read back.
        Profile().spectra_directory.clear();
        List().m_apSpectra[0]->m_pData[3] = 33.0;
    }
    void TearDown() override
    {
        // The steps run in the reverse order of SetUp: base teardown first, then the variable is
        // restored.
        FpTestBase::TearDown();
        qputenv("PIVLAR_HOME", m_savedHome);
    }

    testsupport::TempDir m_home, m_cwd;
    // Members are built in declaration order, so m_cwd exists before m_here takes its path.
    // Declaring m_here above m_cwd would hand it an unbuilt folder.
    testsupport::WorkingFolder m_here{m_cwd.Path()};
    QByteArray m_savedHome;
};

} // namespace

TEST_F(FpNoSpectraFolder, BareNamesAreSavedLoadedAndReportedInTheProgramsSpectraFolder)
{
    const std::string spectra = m_home.Path() + "Spectra/";
    // Command 30 writes run1.mca into <home>/Spectra/, and the host is asked to open exactly that
    // path. An empty reply list means the command answers nothing.
    EXPECT_EQ(Command(30, "run1, Tag1, First run"), TRUE);
    EXPECT_TRUE(TakeReplies().empty());
    CSpectrum saved;
    ASSERT_EQ(ReadSpectrumFile(spectra + "run1.mca", &saved), 0);
    EXPECT_EQ(saved.m_pData[3], 33.0);
    EXPECT_EQ(m_host.opened, std::vector<std::string>{spectra + "run1.mca"});

    m_host.opened.clear();
    // Command 31 with the same bare name opens the same file in the program's spectra folder, not
    // the working folder.
    EXPECT_EQ(Command(31, "run1"), TRUE);
    EXPECT_TRUE(TakeReplies().empty());
    EXPECT_EQ(m_host.opened, std::vector<std::string>{spectra + "run1.mca"});

    // The file-name query resolves a bare header path against that same folder.
    List().m_apSpectra[1]->m_header.m_strPath = "group.mca";
    Query(CFPCmdInterface::QRY_OVIK_GET_FILE_NAME);
    const auto replies = TakeReplies();
    ASSERT_FALSE(replies.empty());
    EXPECT_EQ(replies.back().second, spectra + "group.mca");
    EXPECT_EQ(m_here.Contents(), QStringList()) << "nothing in the working folder";
}

TEST_F(FpNoSpectraFolder, ARelativeSpectraFolderLiesInTheProgramsSpectraFolder)
{
    const std::string sub = m_home.Path() + "Spectra/sub/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(sub)));
    // Each form of the setting resolves to <home>/Spectra/sub/: with a trailing slash, without
    // one, or with a leading "./". The file is removed after each pass, so the next read proves a
    // fresh write.
    for (const char* setting : {"sub", "sub/", "./sub"}) {
        Profile().spectra_directory = setting;
        EXPECT_EQ(Command(30, "run2, Tag2, Second run"), TRUE) << setting;
        EXPECT_TRUE(TakeReplies().empty()) << setting;
        CSpectrum saved;
        EXPECT_EQ(ReadSpectrumFile(sub + "run2.mca", &saved), 0) << setting;
        QFile::remove(QString::fromStdString(sub + "run2.mca"));
    }
    EXPECT_EQ(m_here.Contents(), QStringList()) << "nothing in the working folder";
}
