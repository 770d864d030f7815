// The sample-changer window: what its controls show of the changer's state
// and of a run, and its buttons, over the fake device and clock.
#include "procedures/dialogs/ASCDlg.h"

#include "core/INI.h"
#include "procedures/RepeatRun.h"
#include "res/resource.h"
#include "tests/procedures/ProcedureFakes.h"
#include "tests/procedures_dialogs/GrabSupport.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

using namespace proctest;

namespace {

const char* const kThreeSamples = "[Repeat Measure Setup]\r\nFilename=sample\r\nSamples=3\r\nDelay=2\r\n"
                                  "[Sample Setup]\r\nS0=TPEA=1.6;\r\nS1=TPEA=3.2;\r\nS2=TPEA=6.4;\r\n";

// The controls Stop and Cancel aside that an unconfirmed changer or a run
// disables.
constexpr int kSwitched[] = {IDC_ASC_DEFAULTS,      IDC_ASC_PROCEDURES,       IDC_ASC_CREATE_LIST,
                             IDC_ASC_CLEAR_LIST,    IDC_ASC_SPECTRA_FOLDER,   IDC_ASC_SPECTRA_BROWSE,
                             IDC_ASC_PROCEDURE_FOLDER, IDC_ASC_PROCEDURE_BROWSE, IDOK};

struct AscDlg : ::testing::Test {
    AscDlg() : repeat(bench.Host(), peaking)
    {
        bench.profile.device_type = MODEL_VN2;
        bench.data.dPresetTime = 10;
        CINI ini(home.File("ASC_Pivlar.ini"));
        ini.WriteString(procedures.Path(), "strAscProcedureDirectory", "ASC Setup");
        ini.WriteString(spectra.Path(), "strAscSpectraDirectory", "ASC Setup");
        ini.WriteString("other.dpc", "000", "ASC MRU Procedures");
        ini.WriteString("three.dpc", "001", "ASC MRU Procedures");
        testsupport::WriteFile(procedures.File("three.dpc"), kThreeSamples);
        testsupport::WriteFile(procedures.File("other.dpc"), "[Sample Setup]\r\nS0=TPEA=1.6;\r\n");
    }
    CASCDlg& Open()
    {
        dlg = std::make_unique<CASCDlg>(bench.Host(), repeat);
        dlg->show();
        dlg->OnInitDialog();
        // The device is asked about its changer: the window is ready once it
        // has answered.
        bench.clock.RunFor(5000);
        // The window's 200 ms timer, on the test's clock.
        ticks = bench.clock.Every(CAscRun::kStatusTimerMs, [this] {
            if (dlg->StatusTimerRunning()) {
                dlg->OnStatusTimer();
                shownStatus.push_back(Text(IDC_ASC_STATUS_TEXT));
            }
        });
        return *dlg;
    }
    std::string Text(int id) { return dlg->Controls().GetText(id); }
    bool Enabled(int id) { return dlg->Controls().IsEnabled(id); }
    void Click(int id) { dlg->Controls().Get<QPushButton>(id)->click(); }
    void Choose(const char* name)
    {
        auto* combo = dlg->Controls().Get<QComboBox>(IDC_ASC_PROCEDURES);
        const int index = combo->findText(QString::fromLatin1(name));
        ASSERT_GE(index, 0) << name;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    HomeScope scope;
    const testsupport::TempDir& home = scope.home;
    testsupport::TempDir procedures, spectra;
    testsupport::ScriptedPrompter prompter;
    Bench bench;
    FakePeakingTimes peaking;
    CRepeatRun repeat;
    std::unique_ptr<CASCDlg> dlg;
    std::shared_ptr<bool> ticks;
    std::vector<std::string> shownStatus;
};

} // namespace

TEST_F(AscDlg, OpeningShowsWhetherTheChangerIsEnabled)
{
    struct Case {
        const char* au34;
        bool accepts;
        const char* line;
        bool enabled;
    };
    for (const Case& c : {Case{"2", true, CAscRun::kReadyText, true},
                          Case{"0", true, CAscRun::kEnabledNowText, true},
                          Case{"0", false, CAscRun::kNotEnabledText, false}}) {
        bench.device.au34 = c.au34;
        bench.device.acceptsAu34 = c.accepts;
        Open();
        EXPECT_EQ(Text(IDC_ASC_STATUS_LINE), c.line);
        for (int id : kSwitched)
            EXPECT_EQ(Enabled(id), c.enabled) << c.line << " " << id;
        EXPECT_FALSE(Enabled(IDC_ASC_RUN)) << "the procedure shown selected cannot run";
        EXPECT_FALSE(Enabled(IDC_ASC_STOP)) << "nothing runs";
        EXPECT_TRUE(Enabled(IDCANCEL));
        EXPECT_EQ(Text(IDC_ASC_PROCEDURE_FOLDER), procedures.Path());
        EXPECT_EQ(Text(IDC_ASC_SPECTRA_FOLDER), spectra.Path());
        auto* combo = dlg->Controls().Get<QComboBox>(IDC_ASC_PROCEDURES);
        ASSERT_EQ(combo->count(), 2);
        EXPECT_EQ(combo->currentText().toStdString(), "other.dpc");
    }
}

TEST_F(AscDlg, ChoosingAProcedureShowsItAndARunGoesThroughItsStates)
{
    Open();
    Choose("other.dpc");
    EXPECT_FALSE(Enabled(IDC_ASC_RUN)) << "no setup section";
    Choose("three.dpc");
    EXPECT_EQ(dlg->Controls().Get<QComboBox>(IDC_ASC_PROCEDURES)->currentIndex(), 0) << "moved to the front";
    EXPECT_EQ(Text(IDC_ASC_CONTENT), "[Repeat Measure Setup]\nFilename=sample\nSamples=3\nDelay=2\n\n"
                                     "[Sample Setup]\nS0=TPEA=1.6;\nS1=TPEA=3.2;\nS2=TPEA=6.4;\n");
    ASSERT_TRUE(Enabled(IDC_ASC_RUN));
    const QImage picture = grabtest::Grab(*dlg);
    grabtest::Keep(picture, "sample_changer.png");
    EXPECT_GT(grabtest::DistinctColours(picture), 4);

    bool doneDisabledDuringRun = false;
    bench.clock.After(3000, [&] { doneDisabledDuringRun = !Enabled(IDOK) && Enabled(IDC_ASC_STOP); });
    Click(IDC_ASC_RUN);
    bench.clock.RunFor(3600 * 1000);

    EXPECT_TRUE(doneDisabledDuringRun);
    EXPECT_EQ(bench.device.Logged("CONFIG "), (std::vector<std::string>{"CONFIG TPEA=1.6;", "CONFIG TPEA=3.2;",
                                                                        "CONFIG TPEA=6.4;", "CONFIG TPEA=3.200;"}))
        << "each sample's, and the peaking time the device had before the run";
    EXPECT_EQ(bench.configLoaded, 1) << "the pages count what the changer sent as a loaded configuration";
    EXPECT_EQ(bench.spectra.saved.size(), 3u);
    // The status box, tick by tick, and as the run's end left it: each
    // state's text as the run reached it.
    shownStatus.push_back(Text(IDC_ASC_STATUS_TEXT));
    std::vector<std::string> firstLines;
    for (const std::string& text : shownStatus) {
        const std::string first = text.substr(0, text.find('\n'));
        if (firstLines.empty() || firstLines.back() != first)
            firstLines.push_back(first);
    }
    ASSERT_FALSE(firstLines.empty());
    EXPECT_EQ(firstLines.front(), "ASC Status: 2 Second Acquisition Delay");
    EXPECT_EQ(firstLines.back(), "ASC Status: ASC Done");
    EXPECT_NE(std::find(firstLines.begin(), firstLines.end(), "ASC Status: Waiting For Next Sample"), firstLines.end());
    EXPECT_NE(shownStatus.back().find("Acquisition Status: STOPPED\n"), std::string::npos);
    EXPECT_FALSE(dlg->StatusTimerRunning()) << "the run's end stopped it";
    EXPECT_TRUE(Enabled(IDOK));
}

// The new list shows its first entry selected: that procedure is the one
// loaded, so its content shows and Run follows it without picking it again.
TEST_F(AscDlg, CreatingTheListLoadsTheEntryItSelects)
{
    const auto now = std::filesystem::file_time_type::clock::now();
    std::filesystem::last_write_time(procedures.File("other.dpc"), now - std::chrono::hours(1));
    std::filesystem::last_write_time(procedures.File("three.dpc"), now);
    Open();
    ASSERT_TRUE(Enabled(IDC_ASC_CREATE_LIST));
    EXPECT_FALSE(Enabled(IDC_ASC_RUN));
    Click(IDC_ASC_CREATE_LIST);
    EXPECT_EQ(dlg->Controls().Get<QComboBox>(IDC_ASC_PROCEDURES)->currentText().toStdString(), "three.dpc");
    EXPECT_EQ(Text(IDC_ASC_CONTENT).rfind("[Repeat Measure Setup]\nFilename=sample\n", 0), 0u) << Text(IDC_ASC_CONTENT);
    EXPECT_TRUE(Enabled(IDC_ASC_RUN));

    // A newest procedure that cannot run leaves Run greyed, as picking it
    // does.
    std::filesystem::last_write_time(procedures.File("other.dpc"), now + std::chrono::hours(1));
    Click(IDC_ASC_CREATE_LIST);
    EXPECT_EQ(dlg->Controls().Get<QComboBox>(IDC_ASC_PROCEDURES)->currentText().toStdString(), "other.dpc");
    EXPECT_FALSE(Enabled(IDC_ASC_RUN));
}

TEST_F(AscDlg, StopCancelAndDone)
{
    Open();
    Choose("three.dpc");
    bench.device.ascReadyAt = -1; // the changer never gets ready
    bench.clock.After(5000, [&] { Click(IDC_ASC_STOP); });
    Click(IDC_ASC_RUN);
    EXPECT_TRUE(dlg->StatusTimerRunning()) << "the changer is awaited with the window usable";
    bench.clock.RunFor(10000);
    EXPECT_FALSE(dlg->StatusTimerRunning());
    EXPECT_FALSE(repeat.UnderWay());
    EXPECT_NE(Text(IDC_ASC_STATUS_LINE), CAscRun::kReadyTimeoutText) << "a stop is not a time-out";
    EXPECT_EQ(Text(IDC_ASC_STATUS_LINE), "The sample-changer run was ended after sample 0 of 3.");
    EXPECT_TRUE(Enabled(IDOK));

    // The operator's own repeat settings are the plain runs', not the
    // window's.
    bench.profile.RepeatMeasEnable = 1;
    Click(IDCANCEL);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(bench.profile.RepeatMeasEnable, 1);

    Open();
    dlg->Controls().SetText(IDC_ASC_SPECTRA_FOLDER, "/typed/spectra/");
    Click(IDOK);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(CINI(home.File("ASC_Pivlar.ini")).GetString("strAscSpectraDirectory", "ASC Setup"), "/typed/spectra/");
}

// Without a spectra folder of its own the box stays empty and names the
// spectra folder in use (Preferences' one), where the run saves.
TEST_F(AscDlg, AnEmptySpectraFolderIsTheSpectraFolderInUse)
{
    CINI(home.File("ASC_Pivlar.ini")).WriteString("", "strAscSpectraDirectory", "ASC Setup");
    testsupport::TempDir preferred;
    bench.profile.spectra_directory = preferred.Path();
    Open();
    EXPECT_EQ(Text(IDC_ASC_SPECTRA_FOLDER), "");
    EXPECT_EQ(dlg->Controls().Get<QLineEdit>(IDC_ASC_SPECTRA_FOLDER)->placeholderText().toStdString(),
              "the spectra folder " + preferred.Path());
    Choose("three.dpc");
    Click(IDC_ASC_RUN);
    bench.clock.RunFor(3600 * 1000);
    EXPECT_EQ(bench.spectra.saved,
              (std::vector<std::string>{preferred.File("sample1.mca"), preferred.File("sample2.mca"),
                                        preferred.File("sample3.mca")}));
    EXPECT_EQ(Text(IDC_ASC_SPECTRA_FOLDER), "") << "still the folder in use, not one fixed now";
}

// Reopened after a run, the window shows the procedure last chosen selected
// with its content, ready to run again; Stop is usable only while a run is
// under way.
TEST_F(AscDlg, ReopenedItShowsTheLastProcedureReadyToRun)
{
    Open();
    EXPECT_FALSE(Enabled(IDC_ASC_STOP));
    Choose("three.dpc");
    bool stopDuringRun = false;
    bench.clock.After(3000, [&] { stopDuringRun = Enabled(IDC_ASC_STOP); });
    Click(IDC_ASC_RUN);
    bench.clock.RunFor(3600 * 1000);
    EXPECT_TRUE(stopDuringRun);
    EXPECT_FALSE(Enabled(IDC_ASC_STOP)) << "the run is over";
    ASSERT_TRUE(Enabled(IDOK));
    Click(IDOK);

    Open();
    EXPECT_EQ(dlg->Controls().Get<QComboBox>(IDC_ASC_PROCEDURES)->currentText().toStdString(), "three.dpc");
    EXPECT_EQ(Text(IDC_ASC_CONTENT), "[Repeat Measure Setup]\nFilename=sample\nSamples=3\nDelay=2\n\n"
                                     "[Sample Setup]\nS0=TPEA=1.6;\nS1=TPEA=3.2;\nS2=TPEA=6.4;\n");
    EXPECT_TRUE(Enabled(IDC_ASC_RUN));
    EXPECT_FALSE(Enabled(IDC_ASC_STOP));
    grabtest::Keep(grabtest::Grab(*dlg), "sample_changer_reopened.png");

    // As it was chosen: Run runs it.
    const std::size_t saved = bench.spectra.saved.size();
    Click(IDC_ASC_RUN);
    bench.clock.RunFor(3600 * 1000);
    EXPECT_EQ(bench.spectra.saved.size(), saved + 3);
}

// A run the device cannot carry is refused with its reason on the status
// line, which wraps within the window: the window keeps its width.
TEST_F(AscDlg, ARefusedRunSaysWhyWithinTheWindow)
{
    Open();
    Choose("three.dpc");
    const int width = dlg->width();
    const std::size_t talk = bench.device.log.size();
    bench.data.dPresetTime = 0;
    Click(IDC_ASC_RUN);
    bench.clock.RunFor(1000);
    const std::string reason = CRepeatRun::CannotBeginText(CSpectrumLog::Obstacle::NoPreset, true);
    EXPECT_EQ(Text(IDC_ASC_STATUS_LINE), reason);
    EXPECT_EQ(Text(IDC_ASC_STATUS_TEXT).rfind("ASC Status: ASC Failed\n" + reason + "\n", 0), 0u)
        << Text(IDC_ASC_STATUS_TEXT);
    EXPECT_EQ(bench.device.log.size(), talk) << "the changer and the device are asked nothing";
    EXPECT_TRUE(Enabled(IDC_ASC_RUN)) << "the operator may try again once the device has a preset";
    EXPECT_FALSE(Enabled(IDC_ASC_STOP));
    QApplication::processEvents();
    EXPECT_LE(dlg->width(), width);
    EXPECT_LE(dlg->minimumSizeHint().width(), width);
    // The wrapped line has its room: nothing is drawn over it.
    QWidget* line = dlg->Controls().Get(IDC_ASC_STATUS_LINE);
    for (const int box : {IDC_ASC_CONTENT, IDC_ASC_STATUS_TEXT, IDC_ASC_RUN}) {
        QWidget* other = dlg->Controls().Get(box);
        const QRect theirs(other->mapTo(dlg.get(), QPoint(0, 0)), other->size());
        const QRect mine(line->mapTo(dlg.get(), QPoint(0, 0)), line->size());
        EXPECT_FALSE(theirs.intersects(mine)) << box;
    }
    EXPECT_GE(line->height(), line->heightForWidth(line->width()));
    grabtest::Keep(grabtest::Grab(*dlg), "sample_changer_refused.png");
}

// However the operator closes the window while its run is under way (Cancel,
// the window's close, Escape), the run ends as Stop ASC Procedure ends it:
// the acquisition is stopped and nothing of the run is left under way to
// refuse other commands. The window goes once the stop is carried out, and
// the operator is told.
TEST_F(AscDlg, ClosingTheWindowInAnyWayEndsItsRunAsStopDoes)
{
    struct Case {
        const char* how;
        std::function<void(CASCDlg&)> close;
    };
    const Case cases[] = {
        {"Cancel", [this](CASCDlg&) { Click(IDCANCEL); }},
        {"the window's close", [](CASCDlg& d) { d.close(); }},
        {"Escape", [](CASCDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        if (ticks)
            *ticks = false;
        prompter.shown.clear();
        Open();
        Choose("three.dpc");
        const std::size_t started = bench.device.Logged("START").size();
        Click(IDC_ASC_RUN);
        ASSERT_TRUE(bench.clock.RunUntil([&] { return bench.device.Logged("START").size() > started; }));
        ASSERT_EQ(bench.device.AcqStatus(), ACQ_ACQUIRING);
        c.close(*dlg);
        EXPECT_TRUE(dlg->isVisible()) << "the window waits for the stop";
        bench.clock.RunFor(60000);
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_EQ(dlg->result(), QDialog::Rejected);
        EXPECT_EQ(bench.procedures.Running(), nullptr) << "no procedure is left under way";
        EXPECT_EQ(bench.device.AcqStatus(), ACQ_STOPPED);
        EXPECT_EQ(bench.device.Logged("START").size(), started + 1) << "no later sample";
        EXPECT_FALSE(repeat.UnderWay());
        EXPECT_EQ(dlg->Run().RunState().running, 0);
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].text.rfind(
                      "The sample-changer run was ended after sample 0 of 3 when its window was closed.", 0),
                  0u)
            << prompter.shown[0].text;
    }
}
