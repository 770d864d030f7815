// The outside-program commands of the running program (Analyze menu and
// toolbar): offered while their programs lie beside this one, starting a
// fake program placed there (asking first), raising one that already runs,
// letting the operator locate one that has gone, and running the
// Gamma-W/Sodigam dialog with its procedure list kept in its settings file.
#include "tests/app/AppFixture.h"

#include "external/dialogs/GammaWDlg.h"
#include "res/resource.h"
#include "tests/support/DialogAnswerer.h"
#include "tests/support/FakeProgram.h"
#include "ui/dialogs/FileBrowseDlg.h"
#include "ui/menu/Menu.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>

#include <utime.h>

using namespace apptest;

namespace {

using Args = std::vector<std::string>;

class OutsidePrograms : public AppFixture {
protected:
    // A fake program beside this one, logging to log.
    void PutFakeProgram(const std::string& name, const std::string& log, bool executable = true, int stay = 0)
    {
        ASSERT_TRUE(testsupport::WriteFakeProgram(HomeFile(name), log, executable, stay));
    }

    // The command as the operator gives it: its toolbar button.
    void Click(UINT id)
    {
        Frame().OnIdleUpdateCmdUI();
        const int index = Frame().ToolBar().CommandToIndex(id);
        ASSERT_GE(index, 0) << id;
        ASSERT_TRUE(Frame().ToolBar().IsButtonEnabled(id)) << id;
        Frame().ToolBar().GetButtonAction(index)->trigger();
    }

    // Whether the menu item is there and enabled when its popup opens.
    bool MenuItemEnabled(UINT id)
    {
        HMENU owner = nullptr;
        if (!FindMenuItem(Frame().GetMenu(), id, MF_BYCOMMAND, &owner))
            return false;
        Frame().OnInitMenuPopup(owner, 4, FALSE);
        return !(GetMenuState(owner, id, MF_BYCOMMAND) & MF_GRAYED);
    }

    testsupport::TempDir m_elsewhere;
};

} // namespace

TEST_F(OutsidePrograms, CommandsOfProgramsBesideThisOneAreEnabled)
{
    for (const char* file : {"Qalix.Exe", "Selka2.exe", "GammaW_Pivlar.ini"})
        PutProgramFile(file);
    ASSERT_TRUE(Start());
    Frame().OnIdleUpdateCmdUI();
    for (UINT id : {UINT(ID_ANALYZE_FP), UINT(ID_ANALYZE_SELKA), UINT(ID_ANALYZE_GAMMAW)}) {
        EXPECT_TRUE(MenuItemEnabled(id)) << id;
        EXPECT_TRUE(Frame().ToolBar().IsButtonEnabled(id)) << id;
    }
}

TEST_F(OutsidePrograms, FundamentalParametersStartsTheAnalysisProgramBesideThisOne)
{
    const std::string log = m_elsewhere.File("qalix.log");
    PutFakeProgram("Qalix.Exe", log);
    ASSERT_TRUE(Start());

    // No: nothing starts.
    m_prompter.messageAnswers = {IDNO};
    Click(ID_ANALYZE_FP);
    EXPECT_EQ(m_prompter.Texts(), Args{"Qalix not running.  Start Qalix?"});
    PumpUntil([] { return false; }, 300);
    EXPECT_FALSE(testsupport::ReadFakeProgramLog(log).present);

    // Yes: the program beside this one runs, in this program's folder, and
    // is reaped when it ends.
    m_prompter.messageAnswers = {IDYES};
    Click(ID_ANALYZE_FP);
    const testsupport::FakeProgramLog run = testsupport::WaitForFakeProgramLog(log);
    ASSERT_TRUE(run.present);
    EXPECT_EQ(run.argv, Args{HomeFile("Qalix.Exe")});
    EXPECT_EQ(run.cwd, QDir::currentPath().toStdString());
    EXPECT_TRUE(testsupport::ProcessGoneWithin(run.pid, 1000));
    EXPECT_EQ(m_prompter.shown.size(), 2u);
    EXPECT_TRUE(Logged("OnFundamentalParameters 33066"));
}

TEST_F(OutsidePrograms, ARunningAnalysisProgramIsRaisedNotStartedAgain)
{
    const std::string log = m_elsewhere.File("qalix.log");
    PutFakeProgram("Qalix.Exe", log);
    ASSERT_TRUE(Start());
    QProcess qalix;
    qalix.start(QStringLiteral(PIVLAR_MSG_PATH), {QStringLiteral("serve"), QStringLiteral("Qalix")});
    ASSERT_TRUE(qalix.waitForStarted(5000));
    ASSERT_TRUE(PumpUntil([] { return platform::FindWindow("Qalix"); }, 15000));

    Click(ID_ANALYZE_FP);
    std::string out;
    PumpUntil(
        [&] {
            out += qalix.readAllStandardOutput().toStdString();
            return out.find("posted") != std::string::npos;
        },
        5000);
    // Restore (SC_RESTORE): it comes up when minimised, and to the top.
    EXPECT_NE(out.find("posted msg=0x0112 wParam=61728"), std::string::npos) << out;
    EXPECT_TRUE(m_prompter.shown.empty()) << "nothing is asked";
    EXPECT_FALSE(testsupport::ReadFakeProgramLog(log).present);
    qalix.kill();
    qalix.waitForFinished(2000);
}

TEST_F(OutsidePrograms, ATubeControllerGoneSinceStartUpIsLocatedByTheOperator)
{
    const std::string log = m_elsewhere.File("selka.log");
    PutFakeProgram("Selka2.exe", log);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(App().m_bTubeCtrlV2);
    ASSERT_TRUE(QFile::remove(QString::fromStdString(HomeFile("Selka2.exe"))));

    // Its new place has a blank in every part.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_elsewhere.File("my tools"))));
    const std::string moved = m_elsewhere.File("my tools/Selka two");
    ASSERT_TRUE(testsupport::WriteFakeProgram(moved, log));
    m_prompter.messageAnswers = {IDYES};
    m_prompter.fileAnswers = {{moved}};
    std::string title, message, located;
    testsupport::DialogAnswerer<CFileBrowseDlg> answer([&](CFileBrowseDlg& dlg) {
        title = dlg.windowTitle().toStdString();
        message = dlg.MessageEdit()->toPlainText().toStdString();
        dlg.BrowseButton()->click();
        located = dlg.MessageEdit()->toPlainText().toStdString();
        dlg.accept();
    });
    Click(ID_ANALYZE_SELKA);

    EXPECT_EQ(m_prompter.Texts(), Args{"Selka Controller not running.  Start Selka Controller?"});
    EXPECT_EQ(answer.Answered(), 1);
    EXPECT_EQ(title, "Location for Velmor Selka2 Controller");
    // The system's reason first, then what Browse found.
    EXPECT_EQ(message, "No such file or directory");
    EXPECT_EQ(located, "File located - Location for Velmor Selka2 Controller");
    ASSERT_EQ(m_prompter.fileRequests.size(), 1u);
    EXPECT_TRUE(m_prompter.fileRequests[0].executablesOnly);
    const testsupport::FakeProgramLog run = testsupport::WaitForFakeProgramLog(log);
    EXPECT_EQ(run.argv, Args{moved}) << "one program, blanks and all";
    EXPECT_TRUE(testsupport::ProcessGoneWithin(run.pid, 1000));
}

TEST_F(OutsidePrograms, GammaWRunsOnTheSavedLiveSpectrumWithAProcedureFromItsList)
{
    // The program with its "Spectra" and "Process" folders; two procedures,
    // b.prc the newer one.
    const std::string folder = m_elsewhere.File("gw");
    for (const char* sub : {"gw/Spectra", "gw/Process"})
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_elsewhere.File(sub))));
    const std::string program = folder + "/Gamma W";
    const std::string log = m_elsewhere.File("gw.log");
    ASSERT_TRUE(testsupport::WriteFakeProgram(program, log, true, 1));
    for (const char* name : {"a.prc", "b.prc"})
        ASSERT_TRUE(testsupport::WriteFile(folder + "/Process/" + name, "x"));
    utimbuf old{1000000, 1000000};
    ASSERT_EQ(::utime((folder + "/Process/a.prc").c_str(), &old), 0);
    PutProgramFile("GammaW_Pivlar.ini", "[GammaW Setup]\r\n"
                                        "strAnalysisProgramPath=" + program + "\r\n"
                                        "strSpectrumFilenameRoot=sample\r\n"
                                        "strSpectrumFileExtension=.mca\r\n"
                                        "iAdditionalProcessingCommands=2\r\n");
    ASSERT_TRUE(Start());

    std::vector<std::string> offered;
    testsupport::DialogAnswerer<CGammaWDlg> answer([&](CGammaWDlg& dlg) {
        auto* procedures = dlg.Controls().Get<QComboBox>(IDC_GW_PROCEDURES);
        dlg.Controls().Get<QPushButton>(IDC_GW_CREATE_PROCEDURE_LIST)->click();
        for (int i = 0; i < procedures->count(); ++i)
            offered.push_back(procedures->itemText(i).toStdString());
        // Browsing for the program offers what may be run; cancelled here.
        dlg.Controls().Get<QPushButton>(IDC_GW_BROWSE_PROGRAM)->click();
        dlg.Controls().Get<QPushButton>(IDC_GW_RUN)->click();
        dlg.Controls().Get<QPushButton>(IDOK)->click();
    });
    Click(ID_ANALYZE_GAMMAW);
    ASSERT_EQ(answer.Answered(), 1);

    EXPECT_EQ(offered, (Args{"b.prc", "a.prc"}));
    ASSERT_EQ(m_prompter.fileRequests.size(), 1u);
    EXPECT_TRUE(m_prompter.fileRequests[0].executablesOnly);
    const std::string spectrum = folder + "/Spectra/sample.mca";
    const testsupport::FakeProgramLog run = testsupport::ReadFakeProgramLog(log);
    ASSERT_TRUE(run.present) << "the program ran before the dialog went on";
    EXPECT_EQ(run.argv, (Args{program, spectrum, "b.prc"}));
    EXPECT_EQ(run.cwd, folder);
    EXPECT_EQ(run.firstFileHash, testsupport::FileHash(spectrum));
    // The device session saved the live spectrum there.
    EXPECT_EQ(g_Data.spectraList.m_apSpectra[0]->m_header.m_strPath, spectrum);
    EXPECT_NE(testsupport::ReadFile(spectrum).find("<<DATA>>"), std::string::npos);
    EXPECT_TRUE(testsupport::ProcessGoneWithin(run.pid, 1000));

    // Done kept the list in the settings file, the chosen procedure first.
    const std::string ini = testsupport::ReadFile(HomeFile("GammaW_Pivlar.ini"));
    EXPECT_NE(ini.find("[GammaW MRU Procedures]\r\n000=b.prc\r\n001=a.prc\r\n"), std::string::npos) << ini;
}

TEST_F(OutsidePrograms, TheAnalysisProgramsCommandsReachTheWindowAndTheApplication)
{
    ASSERT_TRUE(Start());
    auto tell = [this](ULONG_PTR command, const std::string& text) {
        const std::string block = text + '\0';
        COPYDATASTRUCT cds;
        cds.dwData = command;
        cds.cbData = static_cast<DWORD>(block.size());
        cds.lpData = block.data();
        return Frame().SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    };
    EXPECT_EQ(tell(13, "Qalix is fitting"), TRUE);
    EXPECT_EQ(Frame().StatusBar().GetPaneText(0).toStdString(), "Qalix is fitting");
    EXPECT_EQ(tell(9, "3.1"), TRUE);
    EXPECT_EQ(tell(10, "65"), TRUE);
    EXPECT_EQ(tell(11, "70000"), TRUE);
    EXPECT_EQ(App().m_strFpDllVersion, "3.1");
    EXPECT_EQ(App().m_dwFpCapabilities, 65);
    EXPECT_EQ(App().m_strFpCapabilities, "FP, KVD");
    EXPECT_EQ(App().m_wFpOption, 70000 & 0xFFFF);

    // Not connected: the message pane says so and the connect button shows
    // it.
    const CToolbarButtonState& connect = Frame().ButtonState(CMainFrame::kRowConnect);
    Frame().SetStatusText(0, "idle");
    Frame().SetConnectButtonState(TRUE);
    ASSERT_EQ(Frame().ToolBar().GetImageIndex(connect.button), connect.ownImage);
    Frame().SendMessage(WM_FP_QUERY, 28, 1);
    EXPECT_EQ(Frame().StatusBar().GetPaneText(0).toStdString(), "MCA not connected...");
    EXPECT_EQ(Frame().ToolBar().GetImageIndex(connect.button), connect.companionImage);
}
