// The Gamma-W/Sodigam run dialog driven as an operator drives it, offscreen:
// a fake analysis program gets the live spectrum the device session saved (it
// records the file and its hash), the dialog waits for it under a modal
// window while events keep flowing, and the settings go to the INI file
// only with "Done".
#include "core/INI.h"
#include "external/ProcedureList.h"
#include "external/dialogs/GammaWDlg.h"
#include "external/dialogs/ProgramWaitDlg.h"
#include "hub/GlobalData.h"
#include "platform/Deferred.h"
#include "res/resource.h"
#include "tests/hub/HubSpectrumFixture.h"
#include "tests/support/DialogAnswerer.h"
#include "tests/support/FakeProgram.h"
#include "tests/support/RunProgram.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// A procedure list in memory, with a folder listing the test fills.
struct MemoryProcedures : IProcedureList {
    // True only after Save, or when a test presets it; Clear turns it off.
    bool SectionExists() override { return stored; }
    // Load copies the saved list into the working one and sets has from whether the list is empty.
    void Load() override
    {
        entries = storedEntries;
        has = !entries.empty();
    }
    const std::vector<std::string>& Entries() const override { return entries; }
    bool HasEntries() const override { return has; }
    void MoveToFront(const std::string& name) override
    {
        auto it = std::find(entries.begin(), entries.end(), name);
        // The range begin..it+1 is rotated so the chosen name goes first and the names before it
        // move up by one place. For example, {b, a} with a chosen gives {a, b}. A name that is
        // absent leaves the list unchanged.
        if (it != entries.end())
            std::rotate(entries.begin(), it, it + 1);
    }
    void SetEntries(const std::vector<std::string>& names) override
    {
        entries = names;
        has = !names.empty();
    }
    // Only the working list and the stored flag change here; storedEntries and has keep their
    // values.
    void Clear() override
    {
        entries.clear();
        stored = false;
    }
    void Save() override
    {
        storedEntries = entries;
        stored = true;
    }
    // Each folder asked for is recorded, and the answer is always the preset inFolder.
    std::vector<std::string> ListProcedures(const std::string& folder) override
    {
        listed.push_back(folder);
        return inFolder;
    }

    bool stored = false;
    bool has = false;
    // entries is the working list, storedEntries what Save kept, inFolder what a folder listing
    // returns, and listed the folders asked for.
    std::vector<std::string> entries, storedEntries, inFolder, listed;
};

} // namespace

class GammaWDialog : public HubSpectrumTestBase {
protected:
    void SetUp() override
    {
        HubSpectrumTestBase::SetUp();
        // The old value is kept so TearDown restores PIVLAR_HOME for the tests that follow.
        m_savedHome = qgetenv("PIVLAR_HOME");
        qputenv("PIVLAR_HOME", QByteArray::fromStdString(m_dir.File("data/")));
        // The spectra folder must exist next to the program; the run is expected to write
        // gw/Spectra/sample.mca there.
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_dir.File("gw/Spectra"))));
        m_program = m_dir.File("gw/Gamma W");
        ASSERT_TRUE(testsupport::WriteFakeProgram(m_program, Log(), true, 1));
        m_ini = m_dir.File("GammaW_Pivlar.ini");
        // These settings give the expected run: root "sample" plus ".mca" with no date stamp
        // (bCreateDTS=0) is "sample.mca". The extra arguments should reach the program as "-q" and
        // "two words", with the quotes gone.
        ASSERT_TRUE(testsupport::WriteFile(m_ini, "[GammaW Setup]\r\n"
                                                  "strAnalysisProgramPath=" + m_program + "\r\n"
                                                  "strDTSFormat=_%Y%m%d_%H%M%S\r\n"
                                                  "strSpectrumFilenameRoot=sample\r\n"
                                                  "strAdditionalArguments=-q \"two words\"\r\n"
                                                  "strSpectrumFileExtension=.mca\r\n"
                                                  "bCreateDTS=0\r\n"
                                                  "iAdditionalProcessingCommands=1\r\n"));
        CSpectrum* live = AddLive();
        // Channel values are i % 97, so the saved file carries varied data rather than zeros.
        for (int i = 0; i < live->m_nChannels; ++i)
            live->m_pData[i] = i % 97;
        live->m_bDataValid = 1;
    }
    void TearDown() override
    {
        qputenv("PIVLAR_HOME", m_savedHome);
        HubSpectrumTestBase::TearDown();
    }
    std::string Log() const { return m_dir.File("gw.log"); }

    std::unique_ptr<CGammaWDlg> Open(IProcedureList* procedures = nullptr)
    {
        // The program's own session saves the live spectrum; the test counts
        // the saves, and hears of each from the message loop, as a save that
        // reads the device's part first is heard.
        CGammaWRun::Seams seams = CGammaWRun::SeamsFor(&g_Data.acqSession);
        // The session's save is wrapped: each call is counted, the original save runs, and its
        // completion is posted to the event loop instead of being called in place.
        seams.saveDeviceSpectrum = [this, save = seams.saveDeviceSpectrum](const std::string& path,
                                                                          std::function<void(bool)> done) {
            ++m_saves;
            // done is moved into the completion handler and then copied into the posted call, so
            // it outlives the save's own call stack.
            save(path, [done = std::move(done)](bool written) { platform::PostCall([done, written] { done(written); }); });
        };
        auto dlg = std::make_unique<CGammaWDlg>(nullptr, procedures, std::move(seams));
        dlg->SetIniPath(m_ini);
        // OnInitDialog is called by hand before show, so the controls hold the INI's values when
        // the test starts.
        dlg->OnInitDialog();
        dlg->show();
        return dlg;
    }
    template <typename T = QWidget>
    static T* Ctl(CGammaWDlg& d, int id)
    {
        return d.Controls().Get<T>(id);
    }

    testsupport::TempDir m_dir;
    QByteArray m_savedHome;
    std::string m_program;
    std::string m_ini;
    int m_saves = 0;
};

TEST_F(GammaWDialog, RunHandsTheSavedSpectrumToTheProgramAndWaitsUnderAModalWindow)
{
    auto dlg = Open();
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Run Gamma-W/Sodigam Spectrum Processing Program");
    EXPECT_TRUE(Ctl<QRadioButton>(*dlg, IDC_GW_ATTACH_ARGUMENTS)->isChecked());
    EXPECT_TRUE(dlg->Controls().IsShown(IDC_GW_ARGUMENTS));
    EXPECT_FALSE(dlg->Controls().IsShown(IDC_GW_PROCEDURES));
    EXPECT_FALSE(dlg->Controls().IsShown(IDC_GW_SPECTRUM_FILE));

    // While the program runs: the waiting window is the modal one, and the
    // program's own events (a timer here) keep being handled.
    int ticks = 0;
    // A 50 ms timer counts how often the event loop runs while the program is awaited.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(50);
    std::string waitText;
    bool waitWasModal = false;
    // The watcher records whether the wait window is the active modal widget and what its label
    // says. Because reject leaves it open, close is called to dismiss it.
    testsupport::DialogAnswerer<CProgramWaitDlg> watcher([&](CProgramWaitDlg& w) {
        waitWasModal = QApplication::activeModalWidget() == &w;
        waitText = w.findChild<QLabel*>(QStringLiteral("waitText"))->text().toStdString();
        w.reject(); // Esc: the window stays
        w.close();
    });
    QElapsedTimer t;
    t.start();
    Ctl<QPushButton>(*dlg, IDC_GW_RUN)->click();
    // Run is disabled after the first click. The second click must not start another save, which
    // is why m_saves is expected to be 1.
    EXPECT_FALSE(dlg->Controls().IsEnabled(IDC_GW_RUN)) << "Run waits for the save it asked";
    Ctl<QPushButton>(*dlg, IDC_GW_RUN)->click();
    // The program runs once the live spectrum is saved.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !dlg->Controls().GetText(IDC_GW_FILE_PATH).empty(); }, 10000));
    EXPECT_GE(t.elapsed(), 1000);
    // At least 10 ticks of a 50 ms timer show events kept flowing while the dialog waited.
    EXPECT_GE(ticks, 10);
    EXPECT_EQ(watcher.Answered(), 1);
    EXPECT_TRUE(waitWasModal);
    EXPECT_EQ(waitText, "Waiting for Gamma W to finish...");

    const std::string path = m_dir.File("gw/Spectra/sample.mca");
    const testsupport::FakeProgramLog log = testsupport::ReadFakeProgramLog(Log());
    // The saved spectrum comes first, then the extra arguments split as described above, with the
    // program's own folder as the working directory.
    EXPECT_EQ(log.argv, (Args{m_program, path, "-q", "two words"}));
    EXPECT_EQ(log.cwd, m_dir.File("gw"));
    // The program's first file argument must have the same hash as the saved file, so it was given
    // the finished save.
    EXPECT_EQ(log.firstFileHash, testsupport::FileHash(path));
    EXPECT_EQ(m_saves, 1);
    EXPECT_TRUE(dlg->Controls().IsEnabled(IDC_GW_RUN));
    EXPECT_EQ(g_Data.spectraList.m_apSpectra[0]->m_header.m_strPath, path) << "the live spectrum names its file";
    EXPECT_NE(testsupport::ReadFile(path).find("<<DATA>>"), std::string::npos);
    EXPECT_EQ(dlg->Controls().GetText(IDC_GW_FILE_PATH), path);
    EXPECT_TRUE(testsupport::ProcessGoneWithin(log.pid, 1000));
    EXPECT_TRUE(m_prompter.shown.empty());

}

TEST_F(GammaWDialog, AChosenSpectrumIsCopiedAndAFailedStartIsReported)
{
    const std::string chosen = m_dir.File("chosen.mca");
    ASSERT_TRUE(testsupport::WriteFile(chosen, "chosen\r\n"));
    // The fake program is written again with only the path and the log, as used in this test.
    ASSERT_TRUE(testsupport::WriteFakeProgram(m_program, Log()));
    auto dlg = Open();
    // The file dialog's answer is queued before Browse asks for it.
    m_prompter.fileAnswers = {{chosen}};
    Ctl<QCheckBox>(*dlg, IDC_GW_SELECT_SPECTRUM)->click();
    EXPECT_TRUE(dlg->Controls().IsShown(IDC_GW_SPECTRUM_FILE));
    Ctl<QPushButton>(*dlg, IDC_GW_BROWSE_SPECTRUM)->click();
    EXPECT_EQ(m_prompter.fileRequests.at(0).title, "Find Spectrum For Processing");
    EXPECT_EQ(dlg->Controls().GetText(IDC_GW_SPECTRUM_FILE), chosen);
    Ctl<QRadioButton>(*dlg, IDC_GW_NO_ARGUMENTS)->click();
    Ctl<QPushButton>(*dlg, IDC_GW_RUN)->click();
    const testsupport::FakeProgramLog log = testsupport::WaitForFakeProgramLog(Log());
    // The chosen file is copied under the usual run name and keeps its hash. The device session
    // saves nothing, so m_saves stays 0.
    EXPECT_EQ(log.argv, (Args{m_program, m_dir.File("gw/Spectra/sample.mca")}));
    EXPECT_EQ(log.firstFileHash, testsupport::FileHash(chosen));
    EXPECT_EQ(m_saves, 0);

    dlg->Controls().Get<QLineEdit>(IDC_GW_PROGRAM_PATH)->setText(QString::fromStdString(m_dir.File("gw/missing")));
    Ctl<QPushButton>(*dlg, IDC_GW_RUN)->click();
    ASSERT_EQ(m_prompter.shown.size(), 1u);
    // rfind with start position 0 only matches at the start, so this checks that the message
    // begins with the text.
    EXPECT_EQ(m_prompter.shown[0].text.rfind("Can not start the program " + m_dir.File("gw/missing"), 0), 0u);
}

TEST_F(GammaWDialog, DoneKeepsTheSettingsAndCancelKeepsNothing)
{
    // The INI is read before the Cancel run so the file can be compared byte for byte afterwards.
    const std::string before = testsupport::ReadFile(m_ini);
    {
        auto dlg = Open();
        dlg->Controls().Get<QLineEdit>(IDC_GW_ROOT)->setText(QStringLiteral("other"));
        Ctl<QPushButton>(*dlg, IDCANCEL)->click();
        EXPECT_EQ(dlg->result(), IDCANCEL);
    }
    EXPECT_EQ(testsupport::ReadFile(m_ini), before);
    {
        auto dlg = Open();
        dlg->Controls().Get<QLineEdit>(IDC_GW_ROOT)->setText(QStringLiteral("other"));
        Ctl<QCheckBox>(*dlg, IDC_GW_CREATE_DTS)->setChecked(true);
        Ctl<QRadioButton>(*dlg, IDC_GW_RUN_PROCEDURE)->click();
        Ctl<QPushButton>(*dlg, IDOK)->click();
        EXPECT_EQ(dlg->result(), IDOK);
    }
    CINI ini(m_ini);
    EXPECT_EQ(ini.GetString("strSpectrumFilenameRoot", "GammaW Setup"), "other");
    EXPECT_EQ(ini.GetString("bCreateDTS", "GammaW Setup"), "1");
    // The procedure choice is stored as 2, where the INI began with 1 for attached arguments.
    EXPECT_EQ(ini.GetString("iAdditionalProcessingCommands", "GammaW Setup"), "2");
    EXPECT_EQ(ini.GetString("strProgramStartDirectory", "GammaW Reference"), "");
}

TEST_F(GammaWDialog, ExampleStampDefaultsAndTheProcedureList)
{
    MemoryProcedures procedures;
    // With a stored section preset, the combo is filled in the stored order, so "b.prc" comes
    // first.
    procedures.stored = true;
    procedures.storedEntries = {"b.prc", "a.prc"};
    auto dlg = Open(&procedures);
    auto* combo = Ctl<QComboBox>(*dlg, IDC_GW_PROCEDURES);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText().toStdString(), "b.prc");

    // A choice moves to the front of the list.
    combo->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the test emits it as an operator's choice would.
    emit combo->activated(1);
    EXPECT_EQ(procedures.entries, (std::vector<std::string>{"a.prc", "b.prc"}));
    EXPECT_EQ(combo->itemText(0).toStdString(), "a.prc");

    // Made from the program's Process folder, newest first.
    procedures.inFolder = {"new.prc", "old.prc"};
    Ctl<QPushButton>(*dlg, IDC_GW_CREATE_PROCEDURE_LIST)->click();
    // The procedure list is made from the Process folder beside the program, and the result is
    // saved.
    EXPECT_EQ(procedures.listed, std::vector<std::string>{m_dir.File("gw/Process")});
    EXPECT_EQ(procedures.storedEntries, (std::vector<std::string>{"new.prc", "old.prc"}));
    EXPECT_EQ(combo->count(), 2);

    // The procedure is one argument of its own.
    Ctl<QRadioButton>(*dlg, IDC_GW_RUN_PROCEDURE)->click();
    EXPECT_TRUE(dlg->Controls().IsShown(IDC_GW_PROCEDURES));
    EXPECT_FALSE(dlg->Controls().IsShown(IDC_GW_ARGUMENTS));
    // The argument text is the front procedure alone.
    EXPECT_EQ(dlg->GetArgumentText(), "new.prc");

    dlg->Controls().Get<QLineEdit>(IDC_GW_DTS_FORMAT)->setText(QStringLiteral("%D"));
    Ctl<QPushButton>(*dlg, IDC_GW_EXAMPLE_DTS)->click();
    // The example button first restores the default format in place of "%D". The example is 16
    // characters: '_' plus 8 date digits, '_' and 6 time digits.
    EXPECT_EQ(dlg->Controls().GetText(IDC_GW_DTS_FORMAT), "_%Y%m%d_%H%M%S");
    EXPECT_EQ(dlg->Controls().GetText(IDC_GW_EXAMPLE_TEXT).size(), 16u);

    Ctl<QCheckBox>(*dlg, IDC_GW_SELECT_SPECTRUM)->click();
    dlg->Controls().Get<QLineEdit>(IDC_GW_DTS_FORMAT)->setText(QStringLiteral("%H"));
    // Defaults resets the date format, the example, the arguments, the argument mode and the
    // select-spectrum choice. It also clears the procedure list and its stored flag, but leaves
    // the file name root.
    Ctl<QPushButton>(*dlg, IDC_GW_DEFAULTS)->click();
    EXPECT_EQ(dlg->Controls().GetText(IDC_GW_DTS_FORMAT), "_%Y%m%d_%H%M%S");
    EXPECT_EQ(dlg->Controls().GetText(IDC_GW_EXAMPLE_TEXT), "");
    EXPECT_EQ(dlg->Controls().GetText(IDC_GW_ARGUMENTS), "");
    EXPECT_TRUE(Ctl<QRadioButton>(*dlg, IDC_GW_NO_ARGUMENTS)->isChecked());
    EXPECT_FALSE(Ctl<QCheckBox>(*dlg, IDC_GW_SELECT_SPECTRUM)->isChecked());
    EXPECT_FALSE(dlg->SelectSpectrumFlag());
    EXPECT_EQ(combo->count(), 0);
    EXPECT_FALSE(procedures.stored);
    EXPECT_EQ(dlg->Controls().GetText(IDC_GW_ROOT), "sample") << "the root stays";
}
