// The hardware-under-test wizard driven as an operator drives it, offscreen,
// on the station's fixture files: the spectrum's tag, path and notes after
// Finish, the notes handed over for the device, and the runs
// that must change nothing.
#include "external/dialogs/AddNoteDlg.h"
#include "external/dialogs/AddNoteWizardRun.h"
#include "external/dialogs/HardwarePage.h"
#include "external/dialogs/PerfDataPage.h"
#include "external/dialogs/SystemPage.h"
#include "external/dialogs/WizardControls.h"
#include "platform/ProfileStore.h"
#include "res/resource.h"
#include "tests/external_dialogs/WizardDriver.h"
#include "tests/hub/HubSpectrumFixture.h"
#include "tests/support/DialogAnswerer.h"
#include "ui/controls/Label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

namespace {

using wizardtest::Ctl;
using wizardtest::FillHardware;
using wizardtest::FillPerformance;
using wizardtest::Nav;

} // namespace

// Each test gets a temporary station folder holding fixture INI files, a profile store, and the
// wizard's run hooks. The hooks are pointed at the hub's spectra list, the test's device readings
// and a list collecting the device notes.
class AddNoteWizard : public HubSpectrumTestBase {
protected:
    void SetUp() override
    {
        // The base SetUp runs first so the hub state it builds exists before AddLive and Profile
        // are used below.
        HubSpectrumTestBase::SetUp();
        m_store = std::make_unique<platform::ProfileStore>("PivlarProductionTest", "Pivlar");
        for (const char* name : {"DetPnd_PIVLAR.ini", "MyParts.ini"})
            Install(name, name);
        // The part number table is installed from its ".expected" fixture under the name the
        // program reads.
        Install("M1PartNumberTable.expected.ini", "M1PartNumberTable.ini");
        // The program's part: the hub's spectra, the device's readings of
        // the test, and the notes for the device recorded.
        CAddNoteWizardRun::Install({[] { return &g_Data.spectraList; },
                                    [this](CAddNoteRun::Inputs& in) {
                                        // The readings are copied when the wizard asks for them,
                                        // not at SetUp. That is why a test can set Profile and
                                        // m_device after SetUp, before Run.
                                        in.autoCalUnits = Profile().AutoCalUnits;
                                        in.deviceType = Profile().device_type;
                                        in.peakingTime = m_device.peakingTime;
                                        in.tecTempText = m_device.tecTempText;
                                        in.hvSetting = m_device.hvSetting;
                                    },
                                    [this](const std::string& notes) { m_deviceNotes.push_back(notes); }});
        m_live = AddLive();
    }
    void TearDown() override
    {
        // The hooks are cleared because they capture this; a later run must not call into a
        // fixture that is gone.
        CAddNoteWizardRun::Install({});
        HubSpectrumTestBase::TearDown();
    }
    void Install(const std::string& name, const std::string& target)
    {
        ASSERT_TRUE(testsupport::WriteFile(m_station.File(target),
                                           testsupport::ReadFile(std::string(PIVLAR_EXTERNAL_FIXTURES) + name)));
    }
    CProductionFiles Files() const { return CProductionFiles::InFolder(m_station.Path()); }

    // Runs the wizard with drive(wizard) as the operator; the wizard's result.
    int Run(std::function<void(CAddNoteDlg&)> drive)
    {
        // The answerer runs drive against the wizard dialog. Run then expects exactly one answer,
        // so each test shows the wizard once.
        testsupport::DialogAnswerer<CAddNoteDlg> answer(std::move(drive));
        const int result = CAddNoteWizardRun::Run(nullptr, Files(), *m_store);
        // Events posted while the wizard ran are delivered before the test inspects the spectrum
        // and the notes.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(answer.Answered(), 1);
        return result;
    }

    void FillSystem(CAddNoteDlg& w)
    {
        EXPECT_FALSE(Nav(w, ID_WIZNEXT)->isEnabled()) << "Next waits for Check Filename";
        // The folder handed over is the spectra path without its trailing '/'.
        wizardtest::FillSystem(w, m_prompter, m_spectra.Path().substr(0, m_spectra.Path().size() - 1));
    }

    std::vector<std::string> m_deviceNotes;
    CAddNoteRun::Inputs m_device;
    CSpectrum* m_live = nullptr;
    testsupport::TempDir m_station;
    testsupport::TempDir m_spectra;
    std::unique_ptr<platform::ProfileStore> m_store;
};

TEST_F(AddNoteWizard, FinishWritesTheSpectrumAndTheDeviceNotes)
{
    // These readings feed the performance text checked below: "230.0K" appears as "T = 230.0
    // Degrees K" and -110.0 as "HV Bias: -110.0 Volts".
    Profile().device_type = 10;
    m_device.peakingTime = 0.8;
    m_device.tecTempText = "230.0K";
    m_device.hvSetting = -110.0;

    std::string typeOfSystem;
    const int result = Run([&](CAddNoteDlg& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Hardware Under Test"));
        EXPECT_EQ(w.Controls().GetText(IDC_HUT_DESIGNATOR_STATUS),
                  "Running Detector Part Number Designator 03/15/2024 Rev. B2");
        FillHardware(w);
        EXPECT_EQ(wizard::GetText(w.Controls(), IDC_HUT_GENERAL_NOTES), "VN2 S/N: 4711");
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Select System and Spectrum Properties"));
        FillSystem(w);
        // The system notes are read while the system page's controls are live and compared after
        // Run returns.
        typeOfSystem = wizard::GetText(w.Controls(), IDC_HUT_SYSTEM_NOTES);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Enter Performance Data"));
        EXPECT_FALSE(Nav(w, ID_WIZFINISH)->isEnabled());
        FillPerformance(w);
        EXPECT_TRUE(Nav(w, ID_WIZFINISH)->isEnabled());
        // Return must not act as a default Finish button, so the wizard is still visible
        // afterwards.
        QTest::keyClick(&w, Qt::Key_Return);
        EXPECT_TRUE(w.isVisible()) << "Enter does not finish";
        Nav(w, ID_WIZFINISH)->click();
    });
    EXPECT_EQ(result, ID_WIZFINISH);
    EXPECT_EQ(typeOfSystem, "7mm2 SDD, 500uM, 2 stage cooler");

    const CSpectrumHeader& h = m_live->m_header;
    EXPECT_EQ(h.m_strTag, "Fe55");
    // Slot 1's prefix and the serial number as typed.
    EXPECT_EQ(h.m_strPath, m_spectra.Path() + "JQ 4711_7mm2_450uM_0.8uS_Fe55_Acme.mca");
    EXPECT_EQ(h.m_strDescription, "Acme");
    EXPECT_EQ(h.m_strGenNotes, "VN2 S/N: 4711");
    EXPECT_EQ(h.m_strSysNotes, "7mm2 SDD, 500uM, 2 stage cooler");
    const std::string performance =
        "T = 230.0 Degrees K, FWHM@0.000keV:0eV, HV Bias: -110.0 Volts, Velmor Code # S152-GB13AAA-0N";
    EXPECT_EQ(h.m_strNotes, performance);

    ASSERT_EQ(m_deviceNotes.size(), 1u);
    // The device gets the general and the performance notes, tagged "<gen>" and "<not>" with CRLF
    // line ends. Unlike the header's notes, they carry no "Velmor Code" part.
    EXPECT_EQ(m_deviceNotes[0], "<gen>VN2 S/N: 4711\r\n<not>T = 230.0 Degrees K, FWHM@0.000keV:0eV, HV Bias: -110.0 Volts, \r\n");
    ASSERT_FALSE(m_prompter.shown.empty());
    EXPECT_EQ(m_prompter.shown.back().style, MB_ICONINFORMATION | MB_OK);
    // The summary's first 20 characters are the 14 of "File: \n======\n" plus the first 6 of the
    // spectra path.
    EXPECT_EQ(m_prompter.shown.back().text.substr(0, 20), "File: \n======\n" + m_spectra.Path().substr(0, 6));
}

TEST_F(AddNoteWizard, TypedFieldsMakeOneFileInTheTypedFolder)
{
    // The operator types the folder, without its '/', and fields holding
    // separators.
    const std::string folder = m_spectra.Path().substr(0, m_spectra.Path().size() - 1);
    const int result = Run([&](CAddNoteDlg& w) {
        auto& hardware = *dynamic_cast<CHardwarePage*>(w.GetActivePage());
        Ctl<QCheckBox>(hardware, IDC_HW_CHECK1)->click();
        // The serial holds '/' and '.'. The expected file name "JQ4711…" drops them, while the
        // general notes keep "../47/11" as typed.
        Ctl<QLineEdit>(hardware, IDC_HW_SERIAL1)->setText(QStringLiteral("../47/11"));
        Nav(w, ID_WIZNEXT)->click();

        auto& page = *dynamic_cast<CSystemPage*>(w.GetActivePage());
        Ctl<QComboBox>(page, IDC_SYS_PART_LIST)->setCurrentIndex(0);
        Ctl<QPushButton>(page, IDC_SYS_GET_SYSTEM)->click();
        Ctl<QLineEdit>(page, IDC_SYS_FOLDER)->setText(QString::fromStdString(folder));
        // In the same way, "A/S" becomes "AS" in the file name, while the description keeps the
        // slash.
        Ctl<QLineEdit>(page, IDC_SYS_CUSTOMER)->setText(QStringLiteral("A/S"));
        Ctl<QLineEdit>(page, IDC_SYS_TAG)->setText(QStringLiteral("Mn54"));
        Ctl<QPushButton>(page, IDC_SYS_CHECK_FILENAME)->click();
        // No peaking time is set in this test, so the name carries "0.0uS".
        EXPECT_EQ(page.Controls().GetText(IDC_SYS_FILENAME), "JQ4711_7mm2_450uM_0.0uS_Mn54_AS.mca")
            << "the name shown is the name made";
        Nav(w, ID_WIZNEXT)->click();
        Ctl<QPushButton>(*w.GetActivePage(), IDC_PERF_GET_DATA)->click();
        Nav(w, ID_WIZFINISH)->click();
    });
    EXPECT_EQ(result, ID_WIZFINISH);
    const CSpectrumHeader& h = m_live->m_header;
    // The typed folder and the name are joined with a single '/'.
    EXPECT_EQ(h.m_strPath, folder + "/JQ4711_7mm2_450uM_0.0uS_Mn54_AS.mca");
    EXPECT_EQ(h.m_strTag, "Mn54");
    EXPECT_EQ(h.m_strDescription, "A/S") << "the description keeps what was typed";
    EXPECT_EQ(h.m_strGenNotes, "TQ4-X S/N: ../47/11");
}

TEST_F(AddNoteWizard, ASpectrumClosedWhileTheWizardRunsIsLeftAlone)
{
    // A second spectrum is made active, so it is the one the wizard takes up. The drive then
    // deletes it from the list before Finish.
    CSpectrum* file = AddPlain(2, "File1");
    List().SetActive(1);
    const int result = Run([&](CAddNoteDlg& w) {
        FillHardware(w);
        FillSystem(w);
        // Meanwhile an outside program's commands close it.
        List().SetActive(0);
        List().DeleteSpectrum(file);
        Ctl<QPushButton>(*w.GetActivePage(), IDC_PERF_GET_DATA)->click();
        Nav(w, ID_WIZFINISH)->click();
    });
    EXPECT_EQ(result, ID_WIZFINISH);
    EXPECT_EQ(List().m_nCount, 1);
    // The finish must not fall back to writing the live spectrum in place of the deleted one.
    EXPECT_NE(m_live->m_header.m_strTag, "Fe55") << "the live spectrum was not the wizard's";
    // The rest of the finish still happens: the device notes and the summary.
    EXPECT_EQ(m_deviceNotes.size(), 1u);
    ASSERT_FALSE(m_prompter.shown.empty());
    EXPECT_EQ(m_prompter.shown.back().text.substr(0, 14), "File: \n======\n");
}

TEST_F(AddNoteWizard, CancelAfterEveryPageChangesNothing)
{
    // A known tag makes any write to the live header visible.
    m_live->m_header.m_strTag = "live";
    const std::string notesBefore = m_live->m_header.m_strNotes;
    // No device values: the ticked temperature and high voltage are missing.
    m_prompter.messageAnswers = {IDOK, IDNO, IDYES};
    const int result = Run([&](CAddNoteDlg& w) {
        FillHardware(w);
        FillSystem(w);
        FillPerformance(w);
        // Going back to the system page before cancelling shows the cancel question does not
        // depend on the page shown.
        Nav(w, ID_WIZBACK)->click();
        Nav(w, IDCANCEL)->click();
        EXPECT_TRUE(w.isVisible()) << "No keeps the wizard open";
        // Escape asks again. The queued Yes ends the wizard with IDCANCEL.
        QTest::keyClick(&w, Qt::Key_Escape);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(m_prompter.Texts(),
              (std::vector<std::string>{"Temperature Monitor Data Missing\nHV Bias Data Missing",
                                        "Are you sure you want to cancel?", "Are you sure you want to cancel?"}))
        << "the performance page asks even from an earlier page";
    EXPECT_EQ(m_live->m_header.m_strTag, "live");
    EXPECT_EQ(m_live->m_header.m_strNotes, notesBefore);
    EXPECT_TRUE(m_deviceNotes.empty());
}

TEST_F(AddNoteWizard, DevicesThatKeepNoNotesGetNone)
{
    const int result = Run([&](CAddNoteDlg& w) {
        auto& page = *dynamic_cast<CHardwarePage*>(w.GetActivePage());
        // Only device 3 is ticked; the test expects its "RM3" notes never to be handed to the
        // device.
        Ctl<QCheckBox>(page, IDC_HW_CHECK3)->click();
        Ctl<QLineEdit>(page, IDC_HW_SERIAL3)->setText(QStringLiteral("9"));
        Nav(w, ID_WIZNEXT)->click();
        EXPECT_EQ(wizard::GetText(w.Controls(), IDC_HUT_GENERAL_NOTES), "RM3 S/N: 9");
        FillSystem(w);
        Nav(w, ID_WIZFINISH)->click();
        // Finish without the performance data leaves the wizard open. The second click, after Get
        // Data, ends it.
        EXPECT_TRUE(w.isVisible()) << "Finish waits for the performance data";
        Ctl<QPushButton>(*w.GetActivePage(), IDC_PERF_GET_DATA)->click();
        Nav(w, ID_WIZFINISH)->click();
    });
    EXPECT_EQ(result, ID_WIZFINISH);
    EXPECT_EQ(m_live->m_header.m_strPath, m_spectra.Path() + "RM3_9_7mm2_450uM_0.0uS_Fe55_Acme.mca");
    EXPECT_TRUE(m_deviceNotes.empty());
}

TEST_F(AddNoteWizard, WithoutACurrentDesignatorFileOnlyCancelRemains)
{
    // The designator file is replaced with one holding only a bare date, which the status text
    // reports as an error.
    ASSERT_TRUE(testsupport::WriteFile(Files().designatorIni, "[Current Version]\r\nDate=2024\r\n"));
    const int result = Run([&](CAddNoteDlg& w) {
        EXPECT_EQ(w.Controls().GetText(IDC_HUT_DESIGNATOR_STATUS),
                  "Detector Part Number Designator Error -->  Please get the latest /DetPnd_PIVLAR.ini");
        for (int id : {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDC_HUT_GENERAL_NOTES, IDC_HUT_UPDATE_SYSTEM,
                       IDC_HUT_CLEAR_PERFORMANCE})
            EXPECT_FALSE(w.Controls().IsShown(id)) << id;
        EXPECT_TRUE(w.Controls().IsShown(IDCANCEL));
        EXPECT_TRUE(w.GetActivePage()->isVisible());
        Nav(w, IDCANCEL)->click();
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(AddNoteWizard, NoteBoxesReachTheRecordOnlyThroughUpdate)
{
    // The dialog is built directly without Run, so no answerer or posted events are involved.
    CAddNoteDlg w(nullptr, Files(), *m_store);
    // Typing into the box leaves the record empty until Update is clicked.
    wizard::SetText(w.Controls(), IDC_HUT_PERFORMANCE_NOTES, "edited\r\nby hand");
    EXPECT_EQ(w.m_data.m_strPerformanceNotes, "");
    w.Controls().Get<QPushButton>(IDC_HUT_UPDATE_PERFORMANCE)->click();
    EXPECT_EQ(w.m_data.m_strPerformanceNotes, "edited\r\nby hand");
    w.Controls().Get<QPushButton>(IDC_HUT_CLEAR_PERFORMANCE)->click();
    EXPECT_EQ(wizard::GetText(w.Controls(), IDC_HUT_PERFORMANCE_NOTES), "");
    EXPECT_EQ(w.m_data.m_strPerformanceNotes, "edited\r\nby hand") << "Clear empties the box only";
}
