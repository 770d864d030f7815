// The measurement procedures run from the main window against simulated
// devices: a repeat run set up in its window, a sample-changer run, both
// threshold tunings (and the device that never finishes its own tuning),
// the oscilloscope's live traces and the noise test started from the plot.
#include "tests/app/DeviceFixture.h"
#include "tests/app/ProceduresFixture.h"
#include "tests/support/HubDeviceState.h"
#include "tests/support/SessionState.h"

#include "app/runs/FrameProcedures.h"
#include "device/dialogs/SelectTQ4.h"
#include "dppconfig/pages/TQ4CfgWnd.h"
#include "app/plot/Plot.h"
#include "app/prefs/PrefsLogic.h"
#include "dppconfig/PeakingTimeList.h"
#include "procedures/RepeatRun.h"
#include "procedures/ThresholdTuner.h"
#include "procedures/dialogs/ASCDlg.h"
#include "procedures/dialogs/Oscilloscope.h"
#include "procedures/dialogs/OscilloscopeDlg.h"
#include "procedures/dialogs/RepeatMeasureDlg.h"
#include "spectrum/NumberText.h"
#include "spectrum/SpectrumOpen.h"
#include "tests/procedures_dialogs/GrabSupport.h"
#include "tests/support/DialogAnswerer.h"
#include "tests/support/DevsimNamespace.h"
#include "tests/support/WorkingFolder.h"
#include "ui/draw/ColorRef.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

#include <unistd.h>

using namespace apptest;

namespace {

// The pivlar-devsim program in a network namespace made for the test, which
// holds only loopback: the device answers at 127.0.0.1:10001 inside it, and
// the window's socket is made inside it too.
class DevsimProcedures : public Procedures {
protected:
    // False, with the reason, when no network namespace can be made here
    // (namespaces need root): the caller skips. A program that does not get
    // ready there is a failure of the test, which the caller's skip then
    // only ends.
    bool StartDevsim(const QStringList& extra, std::string& why)
    {
        if (!m_sim.Create(why))
            return false;
        m_devsim = m_sim.Run(QStringList{"--udp", "127.0.0.1:10001", "--serial", "8101", "--time-scale",
                                         QString::number(kDeviceTimeScale), "--log",
                                         QString::fromStdString(DeviceLogPath())} +
                                 extra,
                             why);
        if (m_devsim)
            return true;
        ADD_FAILURE() << "the simulator did not get ready: " << why;
        why = "the simulator did not get ready";
        return false;
    }
    void StartConnectedInNamespace()
    {
        ASSERT_TRUE(Start());
        {
            testsupport::NetNamespace::Enter in(m_sim.Namespace());
            ASSERT_TRUE(in.Ok());
            ConnectUdp(10001);
        }
        CheckConnectionUntilAStatusCame();
        Session().ResumeAfterConnect();
        Settle();
    }
    std::string DeviceLogPath() const { return m_deviceLog.File("devsim.log"); }
    // The kinds of the requests the device received, in order.
    std::vector<std::string> DeviceHeard() const { return LoggedKinds(DeviceLogPath()); }
    // The requests the device received, from the n-th on, each as its kind
    // and data ("REQ_CONFIG_TEXT \"THSL=0.10;\"").
    std::vector<std::string> DeviceRequests(std::size_t from = 0) const
    {
        std::vector<std::string> requests;
        for (const std::string& line : Lines(testsupport::ReadFile(DeviceLogPath())))
            if (const std::string request = testsupport::LoggedRequest(line); !request.empty())
                requests.push_back(request);
        requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(std::min(from, requests.size())));
        return requests;
    }
    // What a procedure asked of the device from the n-th request on, in the
    // order the device received it, polls aside: no status or spectrum read
    // (the data timer's, and those after a start, a stop or a clear), nor a
    // clear where every poll clears (DELTA mode), nor the noise
    // collection's checks of the scope settings; a read-back named by what
    // it reads; a run of noise traces (a trigger and its trace each) as one
    // entry with their count.
    std::vector<std::string> ProcedureRequests(std::size_t from, bool pollsClear = false) const
    {
        std::vector<std::string> asked;
        int traces = 0;
        const auto endTraces = [&] {
            if (traces > 0)
                asked.push_back(std::to_string(traces) + " noise traces");
            traces = 0;
        };
        for (const std::string& request : DeviceRequests(from)) {
            const std::string kind = request.substr(0, request.find(' '));
            if (kind == "REQ_STATUS" || kind == "REQ_SPECTRUM_STATUS" ||
                (pollsClear && kind == "REQ_SPECTRUM_STATUS_CLEAR") || kind == "REQ_SCOPE_DATA_REARM" ||
                request.rfind(kScopeSettingsCheck, 0) == 0)
                continue;
            if (kind == "REQ_AUX_SCOPE_TRIGGER") {
                ++traces;
                continue;
            }
            endTraces();
            if (request.rfind("REQ_READBACK \"RESC=?;", 0) == 0)
                asked.push_back("REQ_READBACK of the whole configuration");
            else if (request.rfind("REQ_READBACK \"CLCK=?;TPEA=?;GAIN=?;MCAS=?;MCAC=?;PURE=?;", 0) == 0)
                asked.push_back("REQ_READBACK of the tuning's check");
            else if (request.rfind("REQ_READBACK \"CLCK=?;", 0) == 0)
                asked.push_back("REQ_READBACK of the settings");
            else
                asked.push_back(request);
        }
        endTraces();
        return asked;
    }
    // The requests asked, with an expected entry that ends in "*" standing
    // for any that begins with what is before it (a value the device's
    // counts decide).
    static bool SameAsked(const std::vector<std::string>& asked, const std::vector<std::string>& expected)
    {
        bool same = asked.size() == expected.size();
        for (std::size_t i = 0; same && i < asked.size(); ++i) {
            const std::string& e = expected[i];
            same = !e.empty() && e.back() == '*' ? asked[i].rfind(e.substr(0, e.size() - 1), 0) == 0 : asked[i] == e;
        }
        return same;
    }
    static void ExpectAsked(const std::vector<std::string>& asked, const std::vector<std::string>& expected)
    {
        EXPECT_TRUE(SameAsked(asked, expected)) << "asked: " << ::testing::PrintToString(asked)
                                                << "\nexpected: " << ::testing::PrintToString(expected);
    }
    // A procedure's menu command, carried out to its end.
    void RunProcedureCommand(UINT id) { ProcedureDone(id); }

    testsupport::TempDir m_deviceLog;
    testsupport::DevsimNamespace m_sim{PIVLAR_DEVSIM_PATH, "pvproc"};
    std::unique_ptr<testsupport::DevsimProcess> m_devsim;
};

// The counts of a spectrum file and its start time, as the program reads it.
struct SavedSpectrum {
    double total = 0;
    std::string startTime;
};
SavedSpectrum ReadSaved(const std::string& path)
{
    SavedSpectrum saved;
    CSpectrum s;
    EXPECT_EQ(ReadSpectrumFile(path, &s), 0) << path;
    for (int i = 0; i < s.m_nChannels; ++i)
        saved.total += s.m_pData[i];
    saved.startTime = s.m_szStartTime;
    return saved;
}

std::vector<std::string> CsvFields(const std::string& row)
{
    std::vector<std::string> fields;
    std::istringstream in(row);
    for (std::string field; std::getline(in, field, ',');)
        fields.push_back(field);
    return fields;
}

} // namespace

TEST_F(Procedures, ARepeatRunOfThreeLoopsSavesThreeNumberedFilesAndLogsEach)
{
    StartConnected({});
    // A preset of one device second ends each acquisition.
    Configure("PRET=1;");
    testsupport::TempDir out;

    // The T key opens the repeat window; its folder comes from Browse.
    PressPlotKey(Qt::Key_T);
    CRepeatMeasureDlg& dlg = Frame().Procedures().RepeatMeasureDlg();
    ASSERT_TRUE(dlg.isVisible());
    m_prompter.folderAnswers.push_back(out.Path());
    ui::CControlMap& c = dlg.Controls();
    Click(c, IDC_RM_BROWSE);
    Type(c, IDC_RM_FILENAME, "run");
    Type(c, IDC_RM_LOOPS, "3");
    Type(c, IDC_RM_DELAY, "0");
    c.Get<QCheckBox>(IDC_RM_ENABLE)->setChecked(true);
    grabtest::Keep(grabtest::Grab(dlg), "repeat-measure.png");
    Click(c, IDOK);
    ASSERT_FALSE(dlg.isVisible());
    ASSERT_EQ(g_Data.pProfile->RepeatMeasDirectory, out.Path());

    const std::size_t from = RequestLines().size();
    Command(ID_MCA_START);
    ASSERT_TRUE(PumpUntil([&] { return !g_Data.pProfile->RepeatMeasEnable; }, 30000))
        << "the run ends by itself; " << RunState(from);
    EXPECT_EQ(RepeatRunning(), 0);
    EXPECT_EQ(Requests("REQ_ENABLE_MCA"), 3) << "three acquisitions";
    for (const char* name : {"run1.mca", "run2.mca", "run3.mca"})
        EXPECT_TRUE(Exists(out.File(name))) << name;
    EXPECT_FALSE(Exists(out.File("run4.mca")));
    grabtest::Keep(grabtest::Grab(Frame()), "after-repeat-run.png");

    const std::vector<std::string> log = Lines(testsupport::ReadFile(out.File("RepeatSpectrumTest.csv")));
    ASSERT_EQ(log.size(), 4u) << "one header and a row per loop";
    EXPECT_EQ(log[0], "Filename,Date Time Stamp,Total Counts,Peak Time,Flattop,Fast Count,TEC Monitor");
    for (int step = 1; step <= 3; ++step) {
        const std::string row = log[static_cast<std::size_t>(step)];
        EXPECT_EQ(row.rfind("file://" + out.File("run" + std::to_string(step) + ".mca") + ",", 0), 0u) << row;
        EXPECT_EQ(std::count(row.begin(), row.end(), ','), 6) << row;
    }
    // A later start is a single acquisition again.
    Command(ID_MCA_START);
    EXPECT_EQ(RepeatRunning(), 0);
}

TEST_F(Procedures, AResolutionTestSendsEachPeakingTimeWithTheDevicesOtherSettings)
{
    StartConnected({});
    ASSERT_EQ(testsupport::HubDevice().deviceData.bClock80MHz, 1);
    Configure("PRET=1;");
    testsupport::TempDir out;
    SetUpRepeatRun(out.Path(), "res", 2);
    CSProfile& p = *g_Data.pProfile;
    p.SpectrumResStartInt = 10;
    p.m_bResolutionTest = 1;
    const std::string peaking = Model().Config("TPEA");
    const std::string flatTop = Model().Config("TFLA");
    const std::size_t from = RequestLines().size();

    Command(ID_MCA_START);
    ASSERT_TRUE(PumpUntil([&] { return !p.RepeatMeasEnable && !Frame().RunningProcedure() && Settled(); }, 30000))
        << RunState(from);
    CPeakingTimeList list;
    list.SetClock(true);
    const std::vector<std::string> configs = Configs(Conversation(from));
    ASSERT_EQ(configs.size(), 3u) << "one per step, and the device's own put back at the end"
                                  << ::testing::PrintToString(configs);
    EXPECT_EQ(Model().Config("TPEA"), peaking);
    EXPECT_EQ(Model().Config("TFLA"), flatTop);
    for (int step = 0; step < 2; ++step) {
        const std::string& sent = configs[static_cast<std::size_t>(step)];
        EXPECT_NE(sent.find("TPEA=" + list.GetPeakingTimeText(10 + step, false) + ";"), std::string::npos) << sent;
        EXPECT_NE(sent.find("TFLA=" + list.GetFlatTopText(10 + step, 0.2) + ";"), std::string::npos) << sent;
        EXPECT_NE(sent.find("MCAC=1024;"), std::string::npos) << "the other settings go with it: " << sent;
    }
    // Each step's row carries the peaking time it was measured with.
    const std::vector<std::string> log = Lines(testsupport::ReadFile(out.File("RepeatSpectrumTest.csv")));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_NE(log[1].find(",2.0uS,"), std::string::npos) << log[1];
    EXPECT_NE(log[2].find(",2.4uS,"), std::string::npos) << log[2];
    EXPECT_EQ(p.m_bResolutionTest, 0);
}

TEST_F(Procedures, ASampleChangerRunSendsEachSamplesCommandBeforeItsAcquisition)
{
    StartConnectedWithASampleChanger();
    Configure("PRET=1;");
    // The spectra folder the window proposes is not there yet: the run makes
    // it before the first sample.
    ASSERT_FALSE(Exists(HomeFile("Spectra")));
    const std::string threshold = Model().Config("THSL");
    const std::size_t from = RequestLines().size();

    const AscEnd end = RunTheOnlyProcedureInTheSampleChangersWindow();
    const std::string& statusAtEnd = end.statusText;
    EXPECT_EQ(statusAtEnd.rfind("ASC Status: ASC Done", 0), 0u) << statusAtEnd;

    const std::vector<std::string> expected = {
        "CONFIG AU34=2;",     "CONFIG THSL=1.50;", "REQ_ENABLE_MCA", "REQ_AUX_NEXT_SAMPLE",
        "CONFIG THSL=2.50;", "REQ_ENABLE_MCA",     "REQ_AUX_NEXT_SAMPLE", "CONFIG THSL=3.50;",
        "REQ_ENABLE_MCA"};
    std::vector<std::string> sent = Only(Conversation(from), {"CONFIG ", "REQ_ENABLE_MCA", "REQ_AUX_NEXT_SAMPLE"});
    ASSERT_EQ(sent.size(), expected.size() + 1) << ::testing::PrintToString(sent);
    EXPECT_EQ(sent.back().rfind("CONFIG THSL=", 0), 0u) << "the threshold goes back at the end: " << sent.back();
    sent.pop_back();
    EXPECT_EQ(sent, expected);
    for (const char* name : {"sample1.mca", "sample2.mca", "sample3.mca"})
        EXPECT_TRUE(Exists(HomeFile(std::string("Spectra/") + name))) << name;
    EXPECT_FALSE(Exists(HomeFile("Spectra/sample4.mca")));
    EXPECT_EQ(Model().Config("THSL"), threshold) << "the threshold the samples changed is the device's own again";
    EXPECT_EQ(g_Data.pProfile->RepeatMeasEnable, 0);
    EXPECT_EQ(ProcedureRunning(), 0);
    // The run is over; the device's changer is still enabled.
    EXPECT_NE(statusAtEnd.find("Repeat Measure Enable Status: Disabled"), std::string::npos) << statusAtEnd;
    EXPECT_NE(statusAtEnd.find("ASC Control Enable Status: Enabled"), std::string::npos) << statusAtEnd;

    // After the run (the last sample's preset is reached: its data are
    // deleted first), F3 is a single acquisition of its own: started, shown
    // acquiring while the device acquires, and followed to its preset.
    CommandDone(ID_MCA_DELETE_RESET);
    const std::size_t before = RequestLines().size();
    Command(ID_MCA_START);
    ASSERT_TRUE(PumpUntil([&] { return Model().McaEnabled(); }, 15000)) << RunState(before);
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_ACQUIRING && Pane(0) == "Acquisition started..."; }, 15000))
        << Pane(0);
    const std::vector<std::string> started = Conversation(before);
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started.front(), "REQ_ENABLE_MCA") << "the start goes first";
    ASSERT_TRUE(PumpUntil([&] { return !Model().McaEnabled() && State() == ACQ_STOPPED; }, 30000))
        << RunState(before);
    ASSERT_TRUE(PumpUntil([&] { return Pane(0) == "Acquisition stopped..."; }, 15000)) << Pane(0);
    EXPECT_EQ(Only(Conversation(before), {"REQ_ENABLE_MCA", "REQ_AUX_NEXT_SAMPLE", "CONFIG "}),
              std::vector<std::string>{"REQ_ENABLE_MCA"})
        << "no sample is asked for, set or started again";
    EXPECT_FALSE(Exists(HomeFile("Spectra/sample4.mca")));
}

TEST_F(Procedures, TuningTheThresholdsLetsTheDeviceTuneThenSetsTheSlowThresholdFromTheNoiseEdge)
{
    StartConnected({});
    const std::size_t from = RequestLines().size();
    ProcedureDone(ID_DPP_TUNE_THRESHOLDS);

    const std::vector<std::string> talk = Conversation(from);
    const std::vector<std::string> steps = Only(talk, {"REQ_ENABLE_MCA", "REQ_TUNE_FAST_THRESHOLD", "CONFIG "});
    const CDeviceDataRecord& d = testsupport::HubDevice().deviceData;
    const std::string slow = CThresholdTuner::SlowThresholdCommand(d.dSlowThreshold);
    const std::vector<std::string> expected = {"REQ_ENABLE_MCA", "REQ_TUNE_FAST_THRESHOLD", "CONFIG THSL=0.10;",
                                               "CONFIG " + slow};
    EXPECT_EQ(steps, expected);
    EXPECT_GE(d.nSlowThresholdStep, 6) << "at least six channels of 1024";
    EXPECT_EQ(Model().Config("THFA"), "10.25") << "the device's own tuning";
    EXPECT_NEAR(std::stod(Model().Config("THSL")), d.dSlowThreshold, 0.006);
    EXPECT_EQ(d.bDeltaMode, 0) << "delta mode as it was";
    EXPECT_TRUE(m_prompter.Texts().empty());
    // The acquisition it started for the noise ends with it, so the data it
    // deleted stay deleted.
    EXPECT_EQ(State(), ACQ_STOPPED);
    EXPECT_FALSE(Model().McaEnabled());
    ASSERT_TRUE(EarlierRepliesAreIn());
    EXPECT_EQ(LiveTotal(), 0);
}

// A tuning given while the device still answers an earlier command starts
// its acquisition in its turn: that acquisition ends with the tuning all the
// same.
TEST_F(Procedures, ATuningGivenWhileTheDeviceStillAnswersEndsTheAcquisitionItStarted)
{
    StartConnected({});
    for (const UINT command : {ID_DPP_TUNE_THRESHOLDS, ID_DPP_ADVANCED_TUNE}) {
        SCOPED_TRACE(command == ID_DPP_TUNE_THRESHOLDS ? "Tune Slow/Fast Thresholds" : "Advanced Tune Thresholds");
        Command(ID_MCA_UPDATE);
        ASSERT_FALSE(Settled()) << "the read is under way";
        ProcedureDone(command);
        EXPECT_TRUE(m_prompter.Texts().empty()) << ::testing::PrintToString(m_prompter.Texts());
        EXPECT_EQ(State(), ACQ_STOPPED);
        EXPECT_FALSE(Model().McaEnabled());
    }
}

// Both tunings delete the live counts: counts not saved are asked about
// first with Exit's question (Cancel the default); Cancel keeps them and
// tells the device nothing. Agreed, the tuning runs.
TEST_F(Procedures, TuningOverUnsavedCountsAsksFirstAndCancelKeepsThem)
{
    StartConnected({});
    const double counts = AcquireUnsavedCounts();
    ASSERT_GT(counts, 0);

    for (const UINT command : {ID_DPP_TUNE_THRESHOLDS, ID_DPP_ADVANCED_TUNE}) {
        SCOPED_TRACE(command == ID_DPP_TUNE_THRESHOLDS ? "Tune Slow/Fast Thresholds" : "Advanced Tune Thresholds");
        m_prompter.shown.clear();
        m_prompter.messageAnswers = {IDCANCEL};
        const std::size_t from = RequestLines().size();
        Command(command);
        ASSERT_EQ(m_prompter.shown.size(), 1u);
        const testsupport::ScriptedPrompter::Shown& asked = m_prompter.shown[0];
        EXPECT_EQ(asked.text, "The live spectrum holds counts that have not been saved. They are lost when the "
                              "thresholds are tuned, which deletes the live counts and resets the time.\n\n"
                              "Tune the thresholds anyway?");
        EXPECT_TRUE(asked.style & MB_DEFBUTTON2) << "Cancel is the default";
        ASSERT_TRUE(EarlierRepliesAreIn());
        EXPECT_EQ(LiveTotal(), counts) << "Cancel keeps the counts";
        EXPECT_EQ(State(), ACQ_STOPPED);
        EXPECT_TRUE(Only(Conversation(from), {"REQ_ENABLE_MCA", "REQ_TUNE_FAST_THRESHOLD", "CONFIG "}).empty())
            << ::testing::PrintToString(Conversation(from));
    }

    m_prompter.shown.clear();
    m_prompter.messageAnswers = {IDOK};
    const std::size_t from = RequestLines().size();
    ProcedureDone(ID_DPP_TUNE_THRESHOLDS);
    EXPECT_EQ(m_prompter.shown.size(), 1u) << "asked once";
    EXPECT_EQ(Only(Conversation(from), {"REQ_TUNE_FAST_THRESHOLD"}).size(), 1u) << "agreed, it tunes";
    EXPECT_EQ(State(), ACQ_STOPPED);
}

TEST_F(Procedures, AdvancedTuningSetsBothThresholdsFromTheNoisePeaks)
{
    StartConnected({});
    // Pile-up rejection on and a preset: the tuning turns both off and
    // puts them back.
    Configure("PURE=ON;PRET=8;");
    const char* const kept[] = {"PURE", "PRET", "PRER", "PREC", "MCAS", "MCAC"};
    std::map<std::string, std::string> before;
    for (const char* key : kept)
        before[key] = Model().Config(key);
    const std::size_t from = RequestLines().size();
    ProcedureDone(ID_DPP_ADVANCED_TUNE);

    const std::vector<std::string> configs = Configs(Conversation(from));
    ASSERT_EQ(configs.size(), 6u) << ::testing::PrintToString(configs);
    EXPECT_EQ(configs[0], "CONFIG PRER=0;PREC=0;PRET=0;");
    EXPECT_EQ(configs[1], "CONFIG MCAS=FAST;MCAC=1024;PURE=OFF;PRER=5;THSL=0.0;");
    const std::string fastPrefix = "CONFIG MCAS=NORM;MCAC=1024;PRER=0;THFA=";
    ASSERT_EQ(configs[2].rfind(fastPrefix, 0), 0u) << configs[2];
    EXPECT_EQ(configs[2].substr(fastPrefix.size()), Model().Config("THFA") + ";") << "the device took the fast one";
    EXPECT_EQ(configs[3], "CONFIG THSL=0.10;");
    EXPECT_EQ(configs[4], "CONFIG " + CThresholdTuner::SlowThresholdCommand(testsupport::HubDevice().deviceData.dSlowThreshold));
    EXPECT_EQ(configs[5].rfind("CONFIG PRER=", 0), 0u) << configs[5];
    for (const char* key : kept)
        EXPECT_EQ(Model().Config(key), before[key]) << key << " put back";
    EXPECT_EQ(Model().Config("MCAS"), "NORM") << "the normal spectrum again";
    EXPECT_TRUE(m_prompter.Texts().empty());
}

TEST_F(Procedures, ADeviceThatNeverFinishesItsTuningGetsNoThresholdAndTheOperatorIsTold)
{
    sim::SimOptions o;
    o.behaviour.tuneNeverDone = true;
    StartConnected(o);
    const std::string before = Model().Config("THSL");
    const std::size_t from = RequestLines().size();
    ProcedureDone(ID_DPP_TUNE_THRESHOLDS);

    // Told from the message loop once the tuning has ended.
    const std::string told = "Tune fast threshold error.\nPlease remove source if present.\nSet thresholds manually "
                             "if out of auto tuning range.";
    EXPECT_TRUE(PumpUntil([&] { return !m_prompter.Texts().empty(); }, 15000));
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{told});
    const std::vector<std::string> talk = Conversation(from);
    EXPECT_EQ(Only(talk, {"REQ_TUNE_FAST_THRESHOLD"}).size(), 1u);
    // About eight in the five seconds of the wait; fewer when a busy machine
    // stretches each of its pumped waits.
    EXPECT_GE(Only(talk, {"REQ_STATUS"}).size(), 2u) << "the flag was asked for again while waiting";
    EXPECT_TRUE(Configs(talk).empty());
    EXPECT_EQ(Model().Config("THSL"), before);
}

TEST_F(Procedures, TheOscilloscopeShowsLiveTracesAndTheMainWindowsKeysWorkInIt)
{
    sim::SimOptions o;
    std::string error;
    ASSERT_TRUE(o.behaviour.ParseTrace("pulse", error)) << error;
    StartConnected(o);
    // Opened from its toolbar button.
    Frame().OnIdleUpdateCmdUI();
    CToolBar& bar = Frame().ToolBar();
    QAction* button = bar.GetButtonAction(bar.CommandToIndex(ID_DPP_OSCILLOSCOPE));
    ASSERT_TRUE(button && button->isEnabled());
    button->trigger();
    ASSERT_TRUE(g_Data.scopeDlg && Scope().IsWindowOpen());
    ASSERT_EQ(testsupport::HubDevice().pScopeWnd, Scope().GetSafeHwnd());

    Click(Scope().Controls(), IDC_SCOPE_ARM);
    const std::array<BYTE, 2048> blank{};
    // Each status reply asks for a trace the device has ready: a status is
    // asked for whenever the last one has been answered.
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (Settled())
                Session().SendRequest(REQ_STATUS);
            return Scope().View().Trace() != blank;
        },
        15000));
    const QImage picture = grabtest::Grab(Scope());
    grabtest::Keep(picture, "oscilloscope-live.png");
    EXPECT_GT(grabtest::CountColour(picture, ui::ToQColor(COscilloscope::kTraceColor)), 300) << "the trace is drawn";

    // F3 in the oscilloscope starts the acquisition as in the main window.
    Scope().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Scope()));
    QTest::keyClick(&Scope(), Qt::Key_F3);
    Settle();
    EXPECT_EQ(State(), ACQ_ACQUIRING);
    // The first start opens the spectra list's window, which takes the
    // focus: the operator clicks the oscilloscope again.
    Scope().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Scope()));
    QTest::keyClick(&Scope(), Qt::Key_F3);
    Settle();
    EXPECT_EQ(State(), ACQ_STOPPED);

    Click(Scope().Controls(), IDC_SCOPE_CLOSE);
    EXPECT_FALSE(Scope().IsWindowOpen());
    EXPECT_EQ(testsupport::HubDevice().pScopeWnd, nullptr);
}

TEST_F(Procedures, CtrlTRunsTheNoiseTestWhichReportsAFigureAndRestoresTheScopeSettings)
{
    StartConnectedWithNoiseTraces();
    const std::string gainBefore = Model().Config("SCOG");
    CSpectrum* live = Live();
    const int channels = live->m_nChannels;
    ASSERT_GT(channels, 0);
    // Figures in keV of this calibration.
    live->m_calibrate.m_dB = 1.0;
    g_Data.pProfile->calibrate_enable = 1;

    StartTheNoiseTest();
    EXPECT_EQ(testsupport::HubDevice().bNoiseTestActive, 1);
    EXPECT_EQ(Model().Config("SCOG"), "16") << "the noise settings were sent";
    const std::string saved = Scope().SavedScopeSettings();
    EXPECT_NE(saved.find("SCOG=" + gainBefore + ";"), std::string::npos) << saved;

    CalculateNoise(false);
    const std::string result = Scope().Controls().GetText(IDC_NOISE_RESULT);
    double figure = -1;
    ASSERT_TRUE(numtext::ParseDouble(result, figure)) << result;
    // Whole-number samples add 1/12 to the variance; gain 16 stores each
    // sample twice its size; the FWHM in eV per channel at 8192 channels.
    const double evPerChannel = 1.0 * 1000 * channels / 8192;
    const double expected = std::sqrt(9.0 + 1.0 / 12) * 2 * 2.35482 * evPerChannel / 1000;
    EXPECT_NEAR(figure, expected, expected * 0.03) << result;
    EXPECT_NE(result.find(" [16]"), std::string::npos) << "one block per pass: " << result;
    EXPECT_EQ(Scope().Controls().GetText(IDC_NOISE_UNIT), "keV");
    grabtest::Keep(grabtest::Grab(Scope()), "noise-test.png");

    const std::size_t from = RequestLines().size();
    Click(Scope().Controls(), IDC_SCOPE_CLOSE);
    EXPECT_EQ(testsupport::HubDevice().bNoiseTestActive, 0);
    ASSERT_TRUE(PumpUntil([&] { return !Configs(Conversation(from)).empty(); }, 15000));
    EXPECT_EQ(Configs(Conversation(from)).front(), "CONFIG " + saved);
    EXPECT_EQ(Model().Config("SCOG"), gainBefore) << "the device's own scope settings again";
}

// Ctrl+T deletes the live counts and resets the time: counts not saved are
// asked about first, as Exit asks (Cancel keeps them). The oscilloscope it
// runs in comes back from being minimised, by Ctrl+T and by DPP > Digital
// Oscilloscope, without a second question.
TEST_F(Procedures, CtrlTAsksBeforeItDeletesUnsavedCountsAndBringsItsWindowBack)
{
    sim::SimOptions o;
    o.rate = 100;
    StartConnected(o);
    const double counts = AcquireUnsavedCounts();
    ASSERT_GT(counts, 0);

    m_prompter.messageAnswers = {IDCANCEL};
    PressPlotKey(Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(m_prompter.shown.size(), 1u);
    const testsupport::ScriptedPrompter::Shown& asked = m_prompter.shown[0];
    EXPECT_NE(asked.text.find("counts that have not been saved"), std::string::npos) << asked.text;
    EXPECT_NE(asked.text.find("Start the noise test anyway?"), std::string::npos) << asked.text;
    EXPECT_TRUE(asked.style & MB_DEFBUTTON2) << "Cancel is the default";
    ASSERT_TRUE(EarlierRepliesAreIn());
    EXPECT_EQ(LiveTotal(), counts) << "Cancel keeps the counts";
    EXPECT_EQ(testsupport::HubDevice().bNoiseTestActive, 0);
    EXPECT_FALSE(g_Data.scopeDlg && Scope().IsWindowOpen());

    m_prompter.messageAnswers = {IDOK};
    PressPlotKey(Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(PumpUntil([&] { return g_Data.scopeDlg && Scope().IsWindowOpen(); }, 15000));
    EXPECT_EQ(testsupport::HubDevice().bNoiseTestActive, 1);
    const std::size_t questions = m_prompter.shown.size();

    Click(Scope().Controls(), IDC_SCOPE_MINIMIZE);
    ASSERT_TRUE(Scope().isMinimized());
    PressPlotKey(Qt::Key_T, Qt::ControlModifier);
    EXPECT_FALSE(Scope().isMinimized());
    EXPECT_TRUE(Scope().isVisible());
    Click(Scope().Controls(), IDC_SCOPE_MINIMIZE);
    Command(ID_DPP_OSCILLOSCOPE);
    EXPECT_FALSE(Scope().isMinimized());
    EXPECT_EQ(m_prompter.shown.size(), questions) << "nothing more is deleted, nothing more asked";
    Click(Scope().Controls(), IDC_SCOPE_CLOSE);
}

namespace {

// The MCA and DPP menus, updated as when the operator opens them.
std::pair<HMENU, HMENU> OpenMcaAndDppMenus(CMainFrame& frame)
{
    HMENU menu = frame.GetMenu();
    HMENU mca = GetSubMenu(menu, 2);
    HMENU dpp = GetSubMenu(menu, 5);
    frame.OnInitMenuPopup(mca, 2, FALSE);
    frame.OnInitMenuPopup(dpp, 5, FALSE);
    return {mca, dpp};
}

} // namespace

// The noise test is the procedure under way from Ctrl+T until its window's
// end is carried out. Meanwhile another procedure is refused with a word,
// while Delete Data and the configuration go through: the counts are not
// what it measures, and the settings are the operator's to tune while
// watching the noise. F3, during a collection, ends it: its window closes,
// the device's own scope settings go back, nothing is started, and the
// operator is told.
TEST_F(Procedures, DuringTheNoiseTestAnotherProcedureIsRefusedAndF3EndsIt)
{
    StartConnectedWithNoiseTraces();
    const std::string gainBefore = Model().Config("SCOG");
    StartTheNoiseTest();
    ASSERT_NE(Frame().RunningProcedure(), nullptr);
    EXPECT_EQ(Frame().RunningProcedure()->ProcedureName(), "the noise test");

    auto [mca, dpp] = OpenMcaAndDppMenus(Frame());
    EXPECT_FALSE(Grayed(mca, ID_MCA_DELETE_RESET));
    EXPECT_FALSE(Grayed(dpp, ID_DPP_SETUP));
    for (const UINT id : {UINT(ID_DPP_TUNE_THRESHOLDS), UINT(ID_DPP_ADVANCED_TUNE)})
        EXPECT_TRUE(Grayed(dpp, id)) << id;
    Command(ID_DPP_TUNE_THRESHOLDS);
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{"Tune Slow/Fast Thresholds was not carried out: the noise "
                                                            "test is running.\nEnd it first with F3 or the "
                                                            "oscilloscope window's Close."});
    const std::size_t beforeClear = RequestLines().size();
    CommandDone(ID_MCA_DELETE_RESET);
    const std::vector<std::string> cleared = Conversation(beforeClear);
    EXPECT_TRUE(std::any_of(cleared.begin(), cleared.end(),
                            [](const std::string& r) { return r.find("CLEAR") != std::string::npos; }))
        << ::testing::PrintToString(cleared);
    EXPECT_EQ(m_prompter.Texts().size(), 1u) << "Delete Data went through";

    CalculateNoise(true);
    ASSERT_TRUE(PumpUntil([&] { return Scope().NoiseCalc().goodTraces > 0; }, 15000)) << "traces come";
    ASSERT_TRUE(Scope().CollectionRunning());

    const std::size_t from = RequestLines().size();
    Command(ID_MCA_START);
    ASSERT_TRUE(EndedAndTold("The noise test was ended", 30000)) << "the end is carried out";
    EXPECT_FALSE(Scope().IsWindowOpen());
    EXPECT_FALSE(Scope().CollectionRunning());
    EXPECT_EQ(testsupport::HubDevice().bNoiseTestActive, 0);
    ASSERT_TRUE(EarlierRepliesAreIn());
    EXPECT_EQ(Model().Config("SCOG"), gainBefore) << "the device's own scope settings again";
    EXPECT_TRUE(Only(Conversation(from), {"REQ_ENABLE_MCA"}).empty()) << "F3 started nothing";
    EXPECT_FALSE(Model().McaEnabled());
    ASSERT_EQ(m_prompter.Texts().size(), 2u) << ::testing::PrintToString(m_prompter.Texts());
    const std::string told = m_prompter.Texts()[1];
    EXPECT_EQ(told.rfind("The noise test was ended", 0), 0u) << told;
    EXPECT_NE(told.find("SCOG=" + gainBefore + ";"), std::string::npos) << told;

    std::tie(mca, dpp) = OpenMcaAndDppMenus(Frame());
    EXPECT_FALSE(Grayed(dpp, ID_DPP_TUNE_THRESHOLDS)) << "no procedure runs any more";
}

// DPP Setup opened while the noise test collects without end: the test
// goes on while the configuration window is up, asking one trace at a time
// of its own; no other poll adds traces to its figures, and no error box
// comes, then or after.
TEST_F(Procedures, DppSetupDuringAContinuousNoiseCollectionLeavesItsFiguresWhole)
{
    StartConnectedWithNoiseTraces();
    StartTheNoiseTest();
    CalculateNoise(true);
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_AUX_SCOPE_TRIGGER") > 16; }, 15000));
    // Open for several passes of the collection (a pass asks 128 traces).
    // What the window saw is noted there and checked once it has closed.
    int triggersWhileOpen = 0;
    bool ownPollWhileOpen = true;
    testsupport::DialogAnswerer<CTQ4CfgWnd> setup([&](CTQ4CfgWnd& w) {
        ownPollWhileOpen = testsupport::ScopePollArmed(Session());
        const int before = Requests("REQ_AUX_SCOPE_TRIGGER");
        PumpUntil([&] { return Requests("REQ_AUX_SCOPE_TRIGGER") >= before + 400; }, 60000);
        triggersWhileOpen = Requests("REQ_AUX_SCOPE_TRIGGER") - before;
        w.Controls().Get<QAbstractButton>(IDCANCEL)->click();
    });
    Command(ID_DPP_SETUP);
    ASSERT_EQ(setup.Answered(), 1);
    EXPECT_FALSE(ownPollWhileOpen) << "a poll of its own would add traces to the figures";
    EXPECT_GE(triggersWhileOpen, 400) << "the collection goes on while the window is up";
    const int after = Requests("REQ_AUX_SCOPE_TRIGGER");
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_AUX_SCOPE_TRIGGER") >= after + 200; }, 60000))
        << "the collection goes on after";
    EXPECT_TRUE(Scope().CollectionRunning());
    EXPECT_TRUE(m_prompter.Texts().empty()) << ::testing::PrintToString(m_prompter.Texts());
    CalculateNoise(true);
    ASSERT_TRUE(PumpUntil([&] { return !Scope().CollectionRunning(); }, 15000));
    Click(Scope().Controls(), IDC_SCOPE_CLOSE);
    ASSERT_TRUE(PumpUntil([&] { return !Frame().RunningProcedure() && Settled(); }, 15000));
    EXPECT_TRUE(m_prompter.Texts().empty()) << ::testing::PrintToString(m_prompter.Texts());
}

// The noise test, collecting without end, asks the device now and then for
// its scope settings. Settings the program itself changes meanwhile (the
// gain chosen in the oscilloscope window, a configuration another window
// sends) are the test's from then on, once they are read back: the
// collection goes on, and nobody is told anything.
TEST_F(Procedures, ScopeSettingsTheProgramChangesDuringANoiseCollectionKeepItGoing)
{
    StartConnectedWithNoiseTraces();
    StartTheNoiseTest();
    CalculateNoise(true);
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_AUX_SCOPE_TRIGGER") > 16; }, 15000));
    const auto checks = [&] {
        int n = 0;
        for (const std::string& line : RequestLines())
            n += line.rfind(kScopeSettingsCheck, 0) == 0 ? 1 : 0;
        return n;
    };
    // The device holds the change, and its settings were asked twice since.
    const auto goesOnAfter = [&](const char* key, const std::string& value) {
        ASSERT_TRUE(PumpUntil([&] { return Model().Config(key) == value; }, 15000)) << key;
        const int from = checks();
        ASSERT_TRUE(PumpUntil([&] { return checks() >= from + 2 || !Scope().CollectionRunning(); }, 30000));
        EXPECT_TRUE(Scope().CollectionRunning()) << ::testing::PrintToString(m_prompter.Texts());
        EXPECT_NE(Frame().RunningProcedure(), nullptr);
        EXPECT_TRUE(m_prompter.Texts().empty()) << ::testing::PrintToString(m_prompter.Texts());
    };
    auto* gain = Scope().Controls().Get<QComboBox>(IDC_SCOG_COMBO);
    const int four = gain->findText(QStringLiteral("4"));
    ASSERT_GE(four, 0);
    gain->setCurrentIndex(four);
    emit gain->activated(four);
    goesOnAfter("SCOG", "4");
    Session().SendConfiguration("SCOG=1;", false);
    goesOnAfter("SCOG", "1");
    EXPECT_EQ(Scope().Controls().GetText(IDC_SCOG_COMBO), "1") << "the window shows what the device holds";

    CalculateNoise(true);
    ASSERT_TRUE(PumpUntil([&] { return !Scope().CollectionRunning(); }, 15000));
    Click(Scope().Controls(), IDC_SCOPE_CLOSE);
    ASSERT_TRUE(PumpUntil([&] { return !Frame().RunningProcedure() && Settled(); }, 15000));
}

// F3 during a threshold tuning ends it: the device is stopped, no later step
// sends anything (no lowest slow threshold, no threshold found in a spectrum
// nobody measured), the thresholds go back to what the device had before
// the tuning (the fast one once the device's own tuning of it is done), and
// the operator is told which procedure ended and after which step.
TEST_F(Procedures, F3DuringATuningEndsItAndSetsTheThresholdsBack)
{
    struct Case {
        const char* what;
        // What the device has heard when the operator presses F3.
        const char* heard;
        std::vector<std::string> configs;
    };
    const Case cases[] = {
        {"while the device tunes its fast threshold", "REQ_TUNE_FAST_THRESHOLD", {"CONFIG THFA=12.00;"}},
        {"while the noise is measured at the lowest slow threshold", "CONFIG THSL=0.10;",
         {"CONFIG THSL=0.10;", "CONFIG THSL=1.953;THFA=12.00;"}},
    };
    sim::SimOptions o;
    // Device seconds: about two seconds here.
    o.behaviour.tuneDelay = 40;
    StartConnected(o);
    const std::string slowBefore = Model().Config("THSL");
    const std::string fastBefore = Model().Config("THFA");
    ASSERT_EQ(slowBefore, "1.953");
    ASSERT_EQ(fastBefore, "12.00");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counts an ended tuning leaves are deleted: its next start has
        // nothing to ask about.
        CommandDone(ID_MCA_DELETE_RESET);
        m_prompter.shown.clear();
        const std::size_t from = RequestLines().size();
        Command(ID_DPP_TUNE_THRESHOLDS);
        ASSERT_TRUE(PumpUntil([&] { return !Only(Conversation(from), {c.heard}).empty(); }, 30000))
            << ::testing::PrintToString(Conversation(from));
        Command(ID_MCA_START);
        ASSERT_TRUE(EndedAndTold("The threshold tuning was ended", 30000)) << "the end is carried out";
        ASSERT_TRUE(EarlierRepliesAreIn());
        EXPECT_EQ(Configs(Conversation(from)), c.configs);
        EXPECT_EQ(Model().Config("THSL"), slowBefore);
        EXPECT_EQ(Model().Config("THFA"), fastBefore) << "set back after the device's own tuning";
        EXPECT_FALSE(Model().McaEnabled());
        EXPECT_EQ(State(), ACQ_STOPPED);
        ASSERT_EQ(m_prompter.Texts().size(), 1u) << ::testing::PrintToString(m_prompter.Texts());
        const std::string told = m_prompter.Texts()[0];
        EXPECT_EQ(told.rfind("The threshold tuning was ended after step ", 0), 0u) << told;
        EXPECT_NE(told.find(c.configs.back().substr(std::string("CONFIG ").size())), std::string::npos) << told;
        // Nothing of the tuning comes later.
        const std::size_t after = RequestLines().size();
        ASSERT_TRUE(EarlierRepliesAreIn());
        EXPECT_TRUE(Only(Conversation(after), {"CONFIG ", "REQ_ENABLE_MCA", "REQ_TUNE_FAST_THRESHOLD"}).empty());
    }
}

// F3 in the pause between two steps of a repeat run ends the run: nothing
// is cleared or started, the file and log row it saved are kept, and the
// operator is told after which step it ended. The next Start, whose run
// would write over that file, asks first; Cancel starts nothing.
TEST_F(Procedures, F3InARepeatRunsPauseEndsItAndKeepsWhatItSaved)
{
    StartConnected({});
    testsupport::TempDir out;
    RunTheFirstStepOfALongPausedRun(out.Path());
    const std::string first = out.File("rep1.mca");
    const std::string log = out.File("RepeatSpectrumTest.csv");
    const auto rows = [&] { return Exists(log) ? Lines(testsupport::ReadFile(log)).size() : 0u; };
    ASSERT_EQ(rows(), 2u);
    const std::string saved = testsupport::ReadFile(first);
    const std::size_t from = RequestLines().size();

    Command(ID_MCA_START);
    ASSERT_TRUE(EndedAndTold("The repeat run was ended", 15000));
    ASSERT_TRUE(EarlierRepliesAreIn());
    EXPECT_TRUE(Only(Conversation(from), {"REQ_ENABLE_MCA", "REQ_SPECTRUM_STATUS_CLEAR"}).empty())
        << "nothing cleared or started: " << ::testing::PrintToString(Conversation(from));
    EXPECT_EQ(State(), ACQ_STOPPED);
    EXPECT_EQ(RepeatRunning(), 0);
    EXPECT_EQ(testsupport::ReadFile(first), saved);
    EXPECT_EQ(rows(), 2u) << "its header and its one row";
    EXPECT_FALSE(Exists(out.File("rep2.mca")));
    EXPECT_EQ(m_prompter.Texts(),
              std::vector<std::string>{"The repeat run was ended after step 1 of 3. What it saved is kept:\n" + first});

    m_prompter.shown.clear();
    m_prompter.messageAnswers = {IDCANCEL};
    const std::size_t again = RequestLines().size();
    Command(ID_MCA_START);
    // Asked once the device has said what it holds now.
    ASSERT_TRUE(PumpUntil([&] { return !m_prompter.Texts().empty(); }, 15000));
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{"The run would write over files of an earlier run:\n" +
                                                           first + "\n\nWrite over them?"});
    ASSERT_TRUE(EarlierRepliesAreIn());
    EXPECT_TRUE(Only(Conversation(again), {"REQ_ENABLE_MCA"}).empty());
    EXPECT_EQ(testsupport::ReadFile(first), saved);
    EXPECT_EQ(rows(), 2u);
}

// F2 during a procedure ends it as F3 does; the connection dialog opens once
// what the end asked of the device is carried out: nothing of the procedure
// runs or waits while the dialog is up.
class ProceduresAndF2 : public Procedures {
protected:
    void PressF2AndSeeTheDialogOpenAfterTheEnd(const char* told)
    {
        const std::size_t from = RequestLines().size();
        struct AtOpen {
            bool running = true;
            bool acquiring = true;
            std::string fast;
            std::vector<std::string> heard;
        } atOpen;
        testsupport::DialogAnswerer<CSelectTQ4> dialog([&](CSelectTQ4& d) {
            atOpen.running = Frame().RunningProcedure() != nullptr;
            atOpen.acquiring = Model().McaEnabled();
            atOpen.fast = Model().Config("THFA");
            atOpen.heard = Conversation(from);
            d.reject();
        });
        Command(ID_MCA_CONNECT);
        ASSERT_TRUE(PumpUntil([&] { return dialog.Answered() == 1 && !Frame().m_bConnecting; }, 30000));
        EXPECT_FALSE(atOpen.running);
        EXPECT_FALSE(atOpen.acquiring);
        EXPECT_EQ(atOpen.fast, "12.00") << "the fast threshold as before";
        EXPECT_TRUE(Only(atOpen.heard, {"REQ_ENABLE_MCA", "CONFIG THSL"}).empty())
            << ::testing::PrintToString(atOpen.heard);
        ASSERT_EQ(m_prompter.Texts().size(), 1u) << ::testing::PrintToString(m_prompter.Texts());
        EXPECT_NE(m_prompter.Texts()[0].find(told), std::string::npos) << m_prompter.Texts()[0];
    }
};

TEST_F(ProceduresAndF2, DuringATuning)
{
    BeginATuningWhoseDeviceTakesItsTime();
    PressF2AndSeeTheDialogOpenAfterTheEnd("The threshold tuning was ended");
}

TEST_F(ProceduresAndF2, DuringTheNoiseTest)
{
    StartConnectedWithNoiseTraces();
    const std::string gainBefore = Model().Config("SCOG");
    StartTheNoiseTest();
    PressF2AndSeeTheDialogOpenAfterTheEnd("The noise test was ended");
    EXPECT_FALSE(Scope().IsWindowOpen());
    EXPECT_EQ(Model().Config("SCOG"), gainBefore) << "the device's own scope settings again";
}

TEST_F(ProceduresAndF2, DuringARepeatRunsPause)
{
    StartConnected({});
    testsupport::TempDir out;
    RunTheFirstStepOfALongPausedRun(out.Path());
    PressF2AndSeeTheDialogOpenAfterTheEnd("The repeat run was ended after step 1 of 3.");
    EXPECT_FALSE(Exists(out.File("rep2.mca")));
}

namespace {

// A procedure that only keeps how it was ended, and the news it heard.
class RecordedProcedure : public IRunningProcedure {
public:
    std::string ProcedureName() const override { return "the recorded procedure"; }
    void EndByOperator() override { ends.push_back("by the operator"); }
    void EndForLostDevice(DeviceLoss loss) override { ends.push_back(DeviceLossText(loss)); }
    void EndForChangedSettings(const std::string& why) override { ends.push_back(why); }
    bool Hear(const CDeviceNews& news) override
    {
        heard.push_back(news.acquisition);
        if (order)
            order->push_back(this);
        return tells;
    }
    std::vector<std::string> ends;
    std::vector<unsigned> heard;
    std::vector<const RecordedProcedure*>* order = nullptr;
    bool tells = false;
};

CDeviceNews News(CDeviceNews::Kind kind, unsigned acquisition = 0)
{
    CDeviceNews news;
    news.kind = kind;
    news.acquisition = acquisition;
    return news;
}

} // namespace

// The session's news reaches the owner of the procedures, by one road. A
// lost device: the procedure under way and whatever else keeps the device
// as the program shows it (a listener, as the oscilloscope is) hear it at
// once, in the operator's words; a procedure that has ended hears nothing,
// and one found holding other settings by a listener is ended by the same
// road. The news of an acquisition: every procedure under way, the
// innermost first, decides what it means for its run, and the session
// adds no telling of its own where one tells it itself.
TEST_F(Procedures, TheDevicesNewsReachesTheProceduresUnderWayAndTheListenersAtOnce)
{
    ASSERT_TRUE(Start());
    CRunningProcedures& procedures = Frame().Procedures().RunningProcedures();
    IDeviceNewsHearer& seam = procedures;
    struct Listener : IDeviceNewsListener {
        void DeviceLost(DeviceLoss loss) override { heard.push_back(DeviceLossText(loss)); }
        void SettingsChangedElsewhere(const std::string& why) override { heard.push_back(why); }
        std::vector<std::string> heard;
    } listener, finder;
    procedures.Listen(listener);
    procedures.Listen(finder);
    const std::pair<DeviceLoss, std::string> losses[] = {
        {DeviceLoss::NotResponding, "the device stopped answering"},
        {DeviceLoss::OtherUnit, "another unit answered in the device's place"},
        {DeviceLoss::Restarted, "the device restarted"},
        {DeviceLoss::LinkClosed, "the device's link closed"},
    };
    const CDeviceNews::Kind kinds[] = {CDeviceNews::Kind::NotResponding, CDeviceNews::Kind::OtherUnit,
                                       CDeviceNews::Kind::Restarted, CDeviceNews::Kind::LinkClosed};
    for (std::size_t i = 0; i < std::size(losses); ++i) {
        const std::string& why = losses[i].second;
        SCOPED_TRACE(why);
        ASSERT_EQ(News(kinds[i]).Loss(), losses[i].first);
        RecordedProcedure running;
        listener.heard.clear();
        procedures.Begin(running);
        EXPECT_FALSE(seam.Hear(News(kinds[i]))) << "the session's own telling stays";
        EXPECT_EQ(running.ends, std::vector<std::string>{why});
        EXPECT_TRUE(running.heard.empty()) << "a loss is heard as one";
        EXPECT_EQ(listener.heard, std::vector<std::string>{why});
        procedures.Finished(running);
    }

    RecordedProcedure ended;
    procedures.Begin(ended);
    procedures.Finished(ended);
    seam.Hear(News(CDeviceNews::Kind::NotResponding));
    seam.Hear(News(CDeviceNews::Kind::Started, 7));
    EXPECT_TRUE(ended.ends.empty());
    EXPECT_TRUE(ended.heard.empty());

    // A run inside another: the inner one hears first, both hear it once,
    // and one that tells it itself keeps the session from telling it.
    listener.heard.clear();
    std::vector<const RecordedProcedure*> order;
    RecordedProcedure outer, inner;
    outer.order = inner.order = &order;
    procedures.Begin(outer);
    procedures.Begin(inner);
    EXPECT_FALSE(seam.Hear(News(CDeviceNews::Kind::PresetReached, 3)));
    EXPECT_EQ(order, (std::vector<const RecordedProcedure*>{&inner, &outer}));
    EXPECT_EQ(inner.heard, std::vector<unsigned>{3});
    inner.tells = true;
    EXPECT_TRUE(seam.Hear(News(CDeviceNews::Kind::ClearedElsewhere, 3)));
    EXPECT_TRUE(listener.heard.empty()) << "listeners hear losses only";
    procedures.Finished(inner);
    procedures.Finished(outer);

    RecordedProcedure running;
    listener.heard.clear();
    finder.heard.clear();
    procedures.Begin(running);
    procedures.SettingsChangedElsewhere("found changed", &finder);
    EXPECT_EQ(running.ends, std::vector<std::string>{"found changed"});
    EXPECT_EQ(listener.heard, std::vector<std::string>{"found changed"});
    EXPECT_TRUE(finder.heard.empty()) << "the finder acts on it itself";
    procedures.Finished(running);
    procedures.StopListening(listener);
    procedures.StopListening(finder);
}


// The noise test collecting without end when its device restarts: within
// seconds the collection has ended (no trace is asked of the restarted
// device any more), its window is closed and the operator is told why; the
// scope settings the window showed are not sent to the restarted device,
// nor those the test saved.
TEST_F(RestartedDevice, DuringAContinuousNoiseCollection)
{
    StartConnectedWithNoiseTraces();
    const std::string settings = "SCOT=" + Model().Config("SCOT") + ";SCOG=" + Model().Config("SCOG") +
                                 ";DACO=" + Model().Config("DACO") + ";DACF=" + Model().Config("DACF") +
                                 ";AUO1=" + Model().Config("AUO1") + ";";
    StartTheNoiseTest();
    CalculateNoise(true);
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_AUX_SCOPE_TRIGGER") > 16; }, 15000));
    RestartDevice();
    ASSERT_TRUE(PumpUntil([&] { return !Scope().CollectionRunning() && !Frame().RunningProcedure(); }, 15000))
        << "the collection goes on: " << Requests("REQ_AUX_SCOPE_TRIGGER") << " traces asked of the restarted device";
    EXPECT_FALSE(Scope().IsWindowOpen());
    EXPECT_EQ(testsupport::HubDevice().bNoiseTestActive, 0);
    // Told by the test itself, which found the device's scope settings
    // other than those it set: a status cannot show the restart of a
    // device that has counted nothing since the test's clear. Shown once
    // the handling that ended the test has returned.
    const char* const ended = "The noise test was ended and its window closed: ";
    EXPECT_TRUE(PumpUntil([&] { return !Told(ended).empty(); }, 15000))
        << ::testing::PrintToString(m_prompter.Texts());
    const std::string told = Told(ended);
    EXPECT_NE(told.find("restarted"), std::string::npos) << ::testing::PrintToString(m_prompter.Texts());
    // The restarted unit holds the scope settings it had before the test
    // (its own): nothing differs, so nothing is said not set back.
    EXPECT_EQ(told.find("were not set back"), std::string::npos) << told;
    EXPECT_EQ("SCOT=" + Model().Config("SCOT") + ";SCOG=" + Model().Config("SCOG") + ";DACO=" +
                  Model().Config("DACO") + ";DACF=" + Model().Config("DACF") + ";AUO1=" + Model().Config("AUO1") + ";",
              settings);
    const int traces = Requests("REQ_AUX_SCOPE_TRIGGER");
    ExpectTheRestartedDeviceHeardNone({"CONFIG "});
    EXPECT_EQ(Requests("REQ_AUX_SCOPE_TRIGGER"), traces) << "a trace was asked after the end";
    // What the program shows of the device's scope is what the restarted
    // device holds, not the test's settings: the oscilloscope opened now
    // would not send those to it.
    const CDeviceDataRecord& shown = Session().DeviceData();
    EXPECT_EQ("SCOT=" + shown.strScopeSCOT + ";SCOG=" + shown.strScopeSCOG + ";AUO1=" + shown.strScopeAUO1 + ";",
              "SCOT=" + Model().Config("SCOT") + ";SCOG=" + Model().Config("SCOG") + ";AUO1=" +
                  Model().Config("AUO1") + ";");
}

// A threshold tuning whose device restarts while it tunes its own fast
// threshold ends: nothing is searched in a spectrum of the restarted
// device, and neither the thresholds it would set back nor a stop go to it.
TEST_F(RestartedDevice, DuringAThresholdTuning)
{
    BeginATuningWhoseDeviceTakesItsTime();
    const std::string fastBefore = Model().Config("THFA");
    RestartDevice();
    ASSERT_TRUE(EndedAndTold("The threshold tuning was ended", 30000)) << "the tuning did not end";
    ExpectTheRestartedDeviceHeardNone({"CONFIG ", "REQ_ENABLE_MCA", "REQ_DISABLE_MCA", "REQ_TUNE_FAST_THRESHOLD"});
    // The restarted unit holds the fast threshold it had before the tuning
    // (its own): nothing differs, so nothing is said not set back.
    ASSERT_EQ(Model().Config("THFA"), fastBefore);
    EXPECT_EQ(Told("The threshold tuning was ended"),
              "The threshold tuning was ended after step 1 of 5, during the device's own tuning of its fast "
              "threshold: the device restarted.\nSent since the device was last found as the procedure left it, "
              "and so perhaps after it restarted: the tuning of its fast threshold.");
}

// A repeat run whose device restarts while a step measures ends: the step
// is neither saved nor logged, no later step is cleared or started on the
// restarted device, and what the run saved before is kept.
TEST_F(RestartedDevice, DuringARepeatRunsStep)
{
    StartConnected({});
    testsupport::TempDir out;
    // Three seconds a step.
    Configure("PRET=60;");
    SetUpRepeatRun(out.Path(), "rep", 3);
    Command(ID_MCA_START);
    const std::string first = out.File("rep1.mca");
    // The second step has counted a while: a device found stopped with its
    // time gone back is one that restarted.
    ASSERT_TRUE(PumpUntil(
        [&] { return Exists(first) && Model().McaEnabled() && Session().DeviceData().dAccumulationTime > 10; },
        30000))
        << RunState(0);
    RestartDevice();
    ASSERT_TRUE(EndedAndTold("The repeat run was ended", 30000))
        << RunState(0) << ::testing::PrintToString(m_prompter.Texts());
    ExpectTheRestartedDeviceHeardNone({"CONFIG ", "REQ_ENABLE_MCA", "REQ_DISABLE_MCA", "REQ_SPECTRUM_STATUS_CLEAR"});
    EXPECT_FALSE(Exists(out.File("rep2.mca")));
    EXPECT_EQ(RepeatRunning(), 0);
    EXPECT_EQ(Told("The repeat run was ended"),
              "The repeat run was ended after step 1 of 3: the device restarted. What it saved is kept:\n" + first);
}

// A sample-changer run whose device restarts while a sample measures ends:
// the changer is asked for no next sample, no sample's command goes, and
// the settings the samples changed are not set back on the restarted
// device; the window says so.
TEST_F(RestartedDevice, DuringASampleChangerRun)
{
    StartConnectedWithASampleChanger();
    // Long enough to restart the device while the first sample measures;
    // a threshold other than the one the device restarts with.
    Configure("PRET=100000;THSL=2.500;");
    const std::string thresholdBefore = Model().Config("THSL");
    const AscEnd end = RunTheOnlyProcedureInTheSampleChangersWindow(
        [&](const std::string& text) {
            return Model().McaEnabled() && Session().DeviceData().dAccumulationTime > 10 &&
                   text.find("Running Data Acquisition") != std::string::npos;
        },
        [&] { RestartDevice(); });
    ExpectTheRestartedDeviceHeardNone({"CONFIG ", "REQ_ENABLE_MCA", "REQ_DISABLE_MCA", "REQ_AUX_NEXT_SAMPLE"});
    EXPECT_EQ(end.statusLine, "The sample-changer run was ended after sample 0 of 3: the device restarted.\nThe "
                              "settings its samples changed were not set back to what they were before it (THSL=" +
                                  thresholdBefore + ";): " + kOwnSettingsAgain);
    EXPECT_EQ(ProcedureRunning(), 0);
}

// While a tuning runs, another procedure, Delete Data (from the menu or an
// outside program) and the configuration's commands are refused with a word
// that names the tuning and how to end it, and the menus show them
// disabled; the tuning goes on to its end as if nothing had been asked, and
// once it has ended they are there again.
TEST_F(Procedures, WhileATuningRunsOtherProceduresDeleteDataAndConfigurationSendsAreRefused)
{
    const std::size_t from = BeginATuningWhoseDeviceTakesItsTime();

    auto [mca, dpp] = OpenMcaAndDppMenus(Frame());
    EXPECT_TRUE(Grayed(mca, ID_MCA_DELETE_RESET));
    EXPECT_TRUE(Grayed(mca, ID_MCA_ACQ_SETUP));
    EXPECT_FALSE(Grayed(mca, ID_MCA_START)) << "F3 ends the tuning";
    for (const UINT id : {UINT(ID_DPP_TUNE_THRESHOLDS), UINT(ID_DPP_ADVANCED_TUNE), UINT(ID_DPP_SETUP)})
        EXPECT_TRUE(Grayed(dpp, id)) << id;

    const std::string end = " was not carried out: the threshold tuning is running.\nEnd it first with F3.";
    Command(ID_DPP_TUNE_THRESHOLDS);
    Command(ID_DPP_ADVANCED_TUNE);
    Command(ID_MCA_DELETE_RESET);
    Frame().SendMessage(WM_EXT_DELETE_DATA, 0, 0);
    Command(ID_DPP_SETUP);
    PressPlotKey(Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(m_prompter.Texts(),
              (std::vector<std::string>{"Tune Slow/Fast Thresholds" + end, "Advanced Tune Thresholds" + end,
                                        "Delete Data and Reset Time" + end, "Delete Data and Reset Time" + end,
                                        "DPP Setup" + end, "The noise test (Ctrl+T)" + end}));
    EXPECT_EQ(testsupport::HubDevice().bNoiseTestActive, 0);

    ASSERT_TRUE(PumpUntil([&] { return !Frame().RunningProcedure(); }, 60000));
    ASSERT_TRUE(EarlierRepliesAreIn());
    const std::vector<std::string> talk = Conversation(from);
    EXPECT_EQ(Only(talk, {"REQ_TUNE_FAST_THRESHOLD"}).size(), 1u) << "one tuning";
    EXPECT_EQ(Only(talk, {"REQ_ENABLE_MCA"}).size(), 1u);
    const std::vector<std::string> configs = Configs(talk);
    ASSERT_EQ(configs.size(), 2u) << ::testing::PrintToString(configs);
    EXPECT_EQ(configs[0], "CONFIG THSL=0.10;");
    EXPECT_EQ(m_prompter.Texts().size(), 6u) << "the tuning ended by itself, saying nothing";

    std::tie(mca, dpp) = OpenMcaAndDppMenus(Frame());
    EXPECT_FALSE(Grayed(mca, ID_MCA_DELETE_RESET));
    for (const UINT id : {UINT(ID_DPP_TUNE_THRESHOLDS), UINT(ID_DPP_ADVANCED_TUNE), UINT(ID_DPP_SETUP)})
        EXPECT_FALSE(Grayed(dpp, id)) << id;
}

TEST_F(DevsimProcedures, RepeatRunsOverAnOpenedFileLogAndSaveTheirOwnLiveSpectraInTheSpectraFolder)
{
    std::string why;
    if (!StartDevsim({}, why))
        GTEST_SKIP() << why;
    // An earlier measurement of the operator's, and the program started from
    // a working folder of its own.
    testsupport::TempDir files, cwd;
    const std::string earlier = files.File("earlier.mca");
    const std::string earlierStart = "01/02/2020 03:04:05";
    WriteSpectrumFile(earlier, "E", [&](CSpectrum& s) {
        std::snprintf(s.m_szStartTime, sizeof s.m_szStartTime, "%s", earlierStart.c_str());
    });
    testsupport::WorkingFolder here(cwd.Path());
    ASSERT_TRUE(here.Entered());
    StartConnectedInNamespace();
    ConfigureAndSettle("PRET=1;");

    // The earlier file opened and shown, the live spectrum hidden.
    m_prompter.fileAnswers.push_back({earlier});
    Command(ID_FILE_OPEN);
    CSpectraList& list = g_Data.spectraList;
    ASSERT_EQ(list.m_nCount, 2);
    CSpectrum* opened = list.m_apSpectra[1];
    ASSERT_EQ(list.m_pActive, opened);
    const double openedTotal = ReadSaved(earlier).total;
    Frame().m_spectraListHighlight = [] { return 0; };
    Command(ID_SLIST_HIDE);
    Frame().m_spectraListHighlight = nullptr;
    ASSERT_EQ(Live()->m_bHidden, 1);

    // Three runs; the folder setting is empty.
    SetUpRepeatRun("", "run", 3);
    const CSProfile& p = *g_Data.pProfile;
    Command(ID_MCA_START);
    EXPECT_TRUE(PumpUntil([&] { return list.m_pActive == Live(); }, 15000)) << "the live spectrum is shown while the runs go";
    EXPECT_EQ(Live()->m_bHidden, 0);
    ASSERT_TRUE(PumpUntil([&] { return !p.RepeatMeasEnable; }, 30000)) << "the run ends by itself";
    grabtest::Keep(grabtest::Grab(Frame()), "repeat-run-over-an-opened-file.png");
    EXPECT_EQ(Count(DeviceHeard(), "REQ_ENABLE_MCA"), 3) << "three acquisitions";
    EXPECT_EQ(list.m_pActive, Live());
    {
        CSingleLock<CCriticalLock> lock(opened->m_lock);
        double total = 0;
        for (int i = 0; i < opened->m_nChannels; ++i)
            total += opened->m_pData[i];
        EXPECT_EQ(total, openedTotal) << "the runs' Delete Data left the opened file's counts alone";
    }

    // Each row describes the spectrum its own file holds.
    const std::string spectra = HomeFile("Spectra/");
    const std::vector<std::string> log = Lines(testsupport::ReadFile(spectra + "RepeatSpectrumTest.csv"));
    ASSERT_EQ(log.size(), 4u) << "one header and a row per run";
    for (int step = 1; step <= 3; ++step) {
        const std::string file = spectra + "run" + std::to_string(step) + ".mca";
        const SavedSpectrum saved = ReadSaved(file);
        const std::vector<std::string> row = CsvFields(log[static_cast<std::size_t>(step)]);
        ASSERT_GE(row.size(), 3u) << log[static_cast<std::size_t>(step)];
        EXPECT_EQ(row[0], "file://" + file);
        EXPECT_EQ(row[1], saved.startTime) << "run " << step;
        EXPECT_NE(row[1], earlierStart);
        EXPECT_GT(saved.total, 0) << "run " << step;
        EXPECT_EQ(row[2], std::to_string(static_cast<long long>(saved.total))) << "run " << step;
    }
    EXPECT_EQ(here.Contents(), QStringList()) << "nothing was written to the working folder";
}

// A repeat run whose folder is left empty saves into the spectra folder
// Preferences shows, made when it is not there yet, and its window names
// that folder; nothing lands in the program's own folder.
TEST_F(DevsimProcedures, ARunWithoutAFolderSavesInTheSpectraFolderPreferencesShows)
{
    std::string why;
    if (!StartDevsim({}, why))
        GTEST_SKIP() << why;
    StartConnectedInNamespace();
    ConfigureAndSettle("PRET=1;");
    testsupport::TempDir chosen;
    CSProfile& p = *g_Data.pProfile;
    p.spectra_directory = chosen.Path() + "set in Preferences";
    const std::string inUse = CPrefsPaths::FolderInUse(p.spectra_directory);
    ASSERT_EQ(inUse, chosen.Path() + "set in Preferences/");

    PressPlotKey(Qt::Key_T);
    CRepeatMeasureDlg& dlg = Frame().Procedures().RepeatMeasureDlg();
    ASSERT_TRUE(dlg.isVisible());
    ui::CControlMap& c = dlg.Controls();
    Type(c, IDC_RM_FOLDER, "");
    EXPECT_EQ(c.Get<QLineEdit>(IDC_RM_FOLDER)->placeholderText().toStdString(), "the spectra folder " + inUse);
    Type(c, IDC_RM_FILENAME, "run");
    Type(c, IDC_RM_LOOPS, "2");
    Type(c, IDC_RM_DELAY, "0");
    c.Get<QCheckBox>(IDC_RM_ENABLE)->setChecked(true);
    Click(c, IDOK);
    ASSERT_FALSE(dlg.isVisible());
    ASSERT_EQ(p.RepeatMeasDirectory, "");

    Command(ID_MCA_START);
    ASSERT_TRUE(PumpUntil([&] { return !p.RepeatMeasEnable; }, 30000)) << "the run ends by itself";
    EXPECT_EQ(Count(DeviceHeard(), "REQ_ENABLE_MCA"), 2) << "two acquisitions";
    for (const char* name : {"run1.mca", "run2.mca"})
        EXPECT_GT(ReadSaved(inUse + name).total, 0) << name;
    EXPECT_EQ(Lines(testsupport::ReadFile(inUse + "RepeatSpectrumTest.csv")).size(), 3u);
    EXPECT_FALSE(Exists(HomeFile("Spectra"))) << "nothing in the program's own spectra folder";
    EXPECT_TRUE(m_prompter.Texts().empty()) << ::testing::PrintToString(m_prompter.Texts());
}

TEST_F(DevsimProcedures, ASampleChangerRunWhoseSampleIsNotSavedEndsAsFailedWithTheReason)
{
    std::string why;
    if (!StartDevsim({"--model", "VN2"}, why))
        GTEST_SKIP() << why;
    StartConnectedInNamespace();
    ConfigureAndSettle("PRET=1;");
    PutThreeSampleProcedure();
    // The second sample's file name is taken by a folder: its save fails.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(HomeFile("Spectra/sample2.mca"))));

    const AscEnd end = RunTheOnlyProcedureInTheSampleChangersWindow();
    const std::string second = HomeFile("Spectra/sample2.mca");
    const std::string reason = "Sample 2 of 3 could not be saved as " + second + "; the run was stopped.";
    EXPECT_EQ(end.statusText.rfind("ASC Status: ASC Failed\n" + reason + "\n", 0), 0u) << end.statusText;
    EXPECT_EQ(end.statusText.find("ASC Done"), std::string::npos);
    EXPECT_EQ(end.statusLine.rfind(reason + "\nThe settings its samples changed were set back to what they were "
                                            "before it: THSL=",
                                   0),
              0u)
        << end.statusLine;
    ASSERT_FALSE(m_prompter.Texts().empty());
    EXPECT_NE(m_prompter.Texts().front().find(second), std::string::npos) << "the save said why it failed";

    const std::vector<std::string> heard = DeviceHeard();
    EXPECT_EQ(Count(heard, "REQ_ENABLE_MCA"), 2) << "the third sample is not measured";
    EXPECT_EQ(Count(heard, "REQ_AUX_NEXT_SAMPLE"), 1);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(HomeFile("Spectra/sample1.mca"))).isFile());
    EXPECT_FALSE(Exists(HomeFile("Spectra/sample3.mca")));
    const std::vector<std::string> log = Lines(testsupport::ReadFile(HomeFile("Spectra/RepeatSpectrumTest.csv")));
    ASSERT_EQ(log.size(), 2u) << "the header and the first sample's row";
    EXPECT_EQ(g_Data.pProfile->RepeatMeasEnable, 0);
    EXPECT_EQ(ProcedureRunning(), 0);
}

// Each procedure, run without a fault, asks the device the same things in
// the same order whatever carries it from step to step: the requests it
// put on the wire, polls aside, and the files it saved.
TEST_F(DevsimProcedures, FaultFreeTuningsAskTheDeviceInTheirOrder)
{
    std::string why;
    if (!StartDevsim({}, why))
        GTEST_SKIP() << why;
    StartConnectedInNamespace();
    const std::string settings = "REQ_READBACK of the settings";
    const std::string whole = "REQ_READBACK of the whole configuration";
    // Before each change of the device the tuning asks it what it holds (a
    // status too, left out here as a poll): a restart shows there.
    const std::string check = "REQ_READBACK of the tuning's check";
    struct Tuning {
        UINT command;
        const char* name;
        // Tune Slow/Fast Thresholds measures in DELTA mode.
        bool pollsClear;
        std::vector<std::string> asked;
    };
    const Tuning tunings[] = {
        {ID_DPP_TUNE_THRESHOLDS,
         "Tune Slow/Fast Thresholds",
         true,
         {check, "REQ_ENABLE_MCA", check, "REQ_TUNE_FAST_THRESHOLD", whole, check, "REQ_CONFIG_TEXT \"THSL=0.10;\"",
          settings, check, "REQ_CONFIG_TEXT \"THSL=*", settings, "REQ_DISABLE_MCA"}},
        {ID_DPP_ADVANCED_TUNE,
         "Advanced Tune Thresholds",
         false,
         // The settings it changes are read first and sent back at its end.
         {"REQ_READBACK \"PRER=?;PREC=?;PRET=?;MCAS=?;MCAC=?;PURE=?;\"", check,
          "REQ_CONFIG_TEXT \"PRER=0;PREC=0;PRET=0;\"", settings, check, "REQ_ENABLE_MCA", check,
          "REQ_SPECTRUM_STATUS_CLEAR", "REQ_CONFIG_TEXT \"MCAS=FAST;MCAC=1024;PURE=OFF;PRER=5;THSL=0.0;\"", settings,
          "REQ_DISABLE_MCA", settings, check, "REQ_CONFIG_TEXT \"MCAS=NORM;MCAC=1024;PRER=0;THFA=*", settings, check,
          "REQ_SPECTRUM_STATUS_CLEAR", "REQ_ENABLE_MCA", whole, "REQ_DISABLE_MCA", "REQ_CONFIG_TEXT \"THSL=0.10;\"",
          settings, check, "REQ_CONFIG_TEXT \"THSL=*", settings, "REQ_SPECTRUM_STATUS_CLEAR", check,
          "REQ_CONFIG_TEXT \"PRER=OFF;PREC=OFF;PRET=OFF;MCAS=NORM;MCAC=1024;PURE=ON;\"", settings}},
    };
    for (const Tuning& tuning : tunings) {
        SCOPED_TRACE(tuning.name);
        const std::size_t from = DeviceRequests().size();
        RunProcedureCommand(tuning.command);
        ASSERT_TRUE(EarlierRepliesAreIn());
        ExpectAsked(ProcedureRequests(from, tuning.pollsClear), tuning.asked);
        // Its counts are deleted once it has stopped the acquisition.
        const std::vector<std::string> all = DeviceRequests(from);
        const auto stop = std::find(all.rbegin(), all.rend(), "REQ_DISABLE_MCA");
        EXPECT_NE(std::find(all.rbegin(), stop, "REQ_SPECTRUM_STATUS_CLEAR"), stop)
            << "no clear after the stop: " << ::testing::PrintToString(all);
        EXPECT_TRUE(m_prompter.Texts().empty()) << ::testing::PrintToString(m_prompter.Texts());
        EXPECT_EQ(State(), ACQ_STOPPED);
    }
}

TEST_F(DevsimProcedures, AFaultFreeRepeatRunWithPausesAsksTheDeviceInItsOrder)
{
    std::string why;
    if (!StartDevsim({}, why))
        GTEST_SKIP() << why;
    StartConnectedInNamespace();
    ConfigureAndSettle("PRET=1;");
    testsupport::TempDir out;
    SetUpRepeatRun(out.Path(), "rep", 3, 0.5);
    const CSProfile& p = *g_Data.pProfile;
    const std::size_t from = DeviceRequests().size();
    Command(ID_MCA_START);
    ASSERT_TRUE(PumpUntil([&] { return !p.RepeatMeasEnable; }, 30000)) << "the run ends by itself";
    ASSERT_TRUE(EarlierRepliesAreIn());
    // Each step: a clear of what counted before it, its start, the
    // settings it measures with, its stop, and its file with the whole
    // configuration; the next step deletes the finished one's data (twice:
    // its preset flags go with the second clear) before it starts.
    const std::string settings = "REQ_READBACK of the settings";
    const std::string whole = "REQ_READBACK of the whole configuration";
    const std::vector<std::string> step = {"REQ_DISABLE_MCA", settings, whole};
    const std::vector<std::string> next = {"REQ_SPECTRUM_STATUS_CLEAR", "REQ_SPECTRUM_STATUS_CLEAR", settings,
                                           "REQ_ENABLE_MCA", settings};
    // Before it all, the settings (its presets) the run is decided on.
    std::vector<std::string> asked = {settings, "REQ_SPECTRUM_STATUS_CLEAR", "REQ_ENABLE_MCA", settings};
    for (int i = 1; i <= 3; ++i) {
        asked.insert(asked.end(), step.begin(), step.end());
        if (i < 3)
            asked.insert(asked.end(), next.begin(), next.end());
    }
    ExpectAsked(ProcedureRequests(from), asked);
    EXPECT_EQ(QDir(QString::fromStdString(out.Path())).entryList(QDir::Files, QDir::Name),
              (QStringList{"RepeatSpectrumTest.csv", "rep1.mca", "rep2.mca", "rep3.mca"}));
    EXPECT_EQ(Lines(testsupport::ReadFile(out.File("RepeatSpectrumTest.csv"))).size(), 4u);
    EXPECT_TRUE(m_prompter.Texts().empty()) << ::testing::PrintToString(m_prompter.Texts());
}

TEST_F(DevsimProcedures, AFaultFreeSampleChangerRunAsksTheDeviceInItsOrder)
{
    std::string why;
    if (!StartDevsim({"--model", "VN2"}, why))
        GTEST_SKIP() << why;
    StartConnectedInNamespace();
    ConfigureAndSettle("PRET=1;");
    PutThreeSampleProcedure("[Repeat Measure Setup]\r\nFilename=sample\r\nSamples=3\r\nDelay=0.5\r\n"
                            "[Sample Setup]\r\nS1=THSL=1.50;\r\nS2=THSL=2.50;\r\nS3=THSL=3.50;\r\n");
    const std::size_t from = DeviceRequests().size();
    const AscEnd end = RunTheOnlyProcedureInTheSampleChangersWindow();
    ASSERT_TRUE(EarlierRepliesAreIn());
    // The changer asked whether it is enabled, enabled and asked again as
    // the window opens; the setting the samples change read before the
    // first is sent, and the changer asked again as the run begins; each
    // sample's command before its acquisition, its data deleted before its
    // start; the changer asked whether it is still enabled, and the next
    // sample asked for, after each file but the last, and asked again once
    // the sample is in place.
    const std::string settings = "REQ_READBACK of the settings";
    const std::string whole = "REQ_READBACK of the whole configuration";
    const std::vector<std::string> saved = {"REQ_DISABLE_MCA", settings, whole};
    std::vector<std::string> asked = {"REQ_READBACK \"AU34=2;\"", "REQ_CONFIG_TEXT \"AU34=2;\"", settings,
                                      "REQ_READBACK \"AU34=2;\"", "REQ_READBACK \"THSL=?;\"",
                                      "REQ_READBACK \"AU34=2;\"", "REQ_CONFIG_TEXT \"THSL=1.50;\"", settings,
                                      "REQ_SPECTRUM_STATUS_CLEAR", "REQ_ENABLE_MCA", settings};
    asked.insert(asked.end(), saved.begin(), saved.end());
    for (const char* threshold : {"2.50", "3.50"}) {
        const std::vector<std::string> sample = {"REQ_READBACK \"AU34=2;\"", "REQ_AUX_NEXT_SAMPLE 02 01",
                                                 "REQ_READBACK \"AU34=2;\"",
                                                 std::string("REQ_CONFIG_TEXT \"THSL=") + threshold + ";\"",
                                                 settings,
                                                 "REQ_SPECTRUM_STATUS_CLEAR",
                                                 "REQ_SPECTRUM_STATUS_CLEAR",
                                                 settings,
                                                 "REQ_ENABLE_MCA",
                                                 settings};
        asked.insert(asked.end(), sample.begin(), sample.end());
        asked.insert(asked.end(), saved.begin(), saved.end());
    }
    // The threshold the samples changed goes back to the device's own.
    asked.insert(asked.end(), {"REQ_CONFIG_TEXT \"THSL=*", settings});
    ExpectAsked(ProcedureRequests(from), asked);
    EXPECT_EQ(end.statusText.rfind("ASC Status: ASC Done", 0), 0u) << end.statusText;
    EXPECT_EQ(QDir(QString::fromStdString(HomeFile("Spectra"))).entryList(QDir::Files, QDir::Name),
              (QStringList{"RepeatSpectrumTest.csv", "sample1.mca", "sample2.mca", "sample3.mca"}));
    EXPECT_TRUE(m_prompter.Texts().empty()) << ::testing::PrintToString(m_prompter.Texts());
}

TEST_F(DevsimProcedures, AFaultFreeNoiseTestAsksTheDeviceInItsOrder)
{
    std::string why;
    if (!StartDevsim({"--rate", "100", "--scope-trace", "gauss:128:3"}, why))
        GTEST_SKIP() << why;
    StartConnectedInNamespace();
    const std::size_t from = DeviceRequests().size();
    StartTheNoiseTest();
    CalculateNoise(false);
    EXPECT_NE(Scope().Controls().GetText(IDC_NOISE_RESULT).find(" [16]"), std::string::npos)
        << Scope().Controls().GetText(IDC_NOISE_RESULT);
    Click(Scope().Controls(), IDC_SCOPE_CLOSE);
    ASSERT_TRUE(EarlierRepliesAreIn());
    // The data deleted, the device's scope settings read, the test's own
    // sent and read back, one trace at a time (16 blocks of 16 traces, all
    // good, after the first asked, which the device has no trace for yet:
    // its scope is armed by that trigger), and the device's own settings
    // sent back.
    const std::string settings = "REQ_READBACK of the settings";
    ExpectAsked(ProcedureRequests(from),
                {"REQ_SPECTRUM_STATUS_CLEAR", settings,
                 "REQ_CONFIG_TEXT \"SCOT=-25;SCOG=16;DACO=SHAPED;DACF=50;AUO1=SCA8;\"", settings, settings,
                 "257 noise traces", "REQ_CONFIG_TEXT \"SCOT=50;SCOG=1;DACO=SHAPED;DACF=50;AUO1=ICR;\"", settings});
    // The collection asks for its first trace once the device is found to
    // hold the test's settings.
    const std::vector<std::string> heard = DeviceRequests(from);
    const auto check = std::find_if(heard.begin(), heard.end(),
                                    [](const std::string& r) { return r.rfind(kScopeSettingsCheck, 0) == 0; });
    EXPECT_LT(check - heard.begin(), std::find(heard.begin(), heard.end(), "REQ_AUX_SCOPE_TRIGGER") - heard.begin());
    EXPECT_TRUE(m_prompter.Texts().empty()) << ::testing::PrintToString(m_prompter.Texts());
}

namespace {

// Runs checked for what they measure and say, with the device on UDP or on
// a serial line.
class MeasuredRuns : public Procedures {
protected:
    // The device on a pseudo-terminal at 115,200 baud, over which every reply
    // comes byte by byte and one reply is taken for each request.
    void StartConnectedOverSerial(sim::SimOptions o)
    {
        o.timeScale = kDeviceTimeScale;
        o.pty = m_line.File("ttyDPP");
        o.baud = 115200;
        StartDevice(o);
        ASSERT_TRUE(Start());
        ConnectSerial(o.pty, o.baud);
        CheckConnectionOnceAStatusCame();
        Session().ResumeAfterConnect();
        Settle();
    }

    testsupport::TempDir m_line;
};

// The device seconds a spectrum file was measured for (the accumulation
// time it stores), and its counts.
struct MeasuredFile {
    double seconds = 0;
    double total = 0;
    std::vector<double> counts;
    std::string text;
};
MeasuredFile ReadMeasured(const std::string& path)
{
    MeasuredFile m;
    CSpectrum s;
    EXPECT_EQ(ReadSpectrumFile(path, &s), 0) << path;
    m.seconds = s.m_dRealTime;
    for (int i = 0; i < s.m_nChannels; ++i) {
        m.total += s.m_pData[i];
        m.counts.push_back(s.m_pData[i]);
    }
    m.text = testsupport::ReadFile(path);
    return m;
}

bool HasDeviceSections(const std::string& fileText)
{
    return fileText.find("<<TQ4 CONFIGURATION>>\r\n") != std::string::npos
           && fileText.find("<<DPP STATUS>>\r\n") != std::string::npos
           && fileText.find("Device Type: ") != std::string::npos;
}

} // namespace

TEST_F(MeasuredRuns, ARepeatRunWhoseDeviceShowsItsPresetReachedMeasuresItsFirstStepWhole)
{
    StartConnected({});
    // An earlier acquisition of three device seconds without a preset, then
    // a preset of one second: the device's status shows that preset reached.
    Configure("PRET=0;");
    CommandDone(ID_MCA_START);
    ASSERT_TRUE(PumpUntil([&] { return testsupport::HubDevice().deviceData.dAccumulationTime >= 3; }, 15000));
    CommandDone(ID_MCA_START);
    ASSERT_EQ(State(), ACQ_STOPPED);
    Configure("PRET=1;");
    ASSERT_TRUE(EarlierRepliesAreIn());
    ASSERT_EQ(testsupport::HubDevice().deviceData.PresetRtDone, 1) << "the device's last status shows the preset reached";

    testsupport::TempDir out;
    SetUpRepeatRun(out.Path(), "rep", 3);
    const CSProfile& p = *g_Data.pProfile;
    const std::size_t from = RequestLines().size();
    Command(ID_MCA_START);
    ASSERT_TRUE(PumpUntil([&] { return !p.RepeatMeasEnable; }, 30000)) << RunState(from);

    const std::vector<std::string> log = Lines(testsupport::ReadFile(out.File("RepeatSpectrumTest.csv")));
    ASSERT_EQ(log.size(), 4u);
    for (int step = 1; step <= 3; ++step) {
        const MeasuredFile file = ReadMeasured(out.File("rep" + std::to_string(step) + ".mca"));
        EXPECT_GE(file.seconds, 0.999) << "step " << step << " counted for its whole preset";
        const std::vector<std::string> row = CsvFields(log[static_cast<std::size_t>(step)]);
        ASSERT_GE(row.size(), 3u);
        EXPECT_EQ(row[2], std::to_string(static_cast<long long>(file.total))) << "step " << step;
    }
}

// A Start that begins a repeat run has the run delete the live counts
// first: counts not saved are asked about before anything starts. Cancel
// keeps them and starts nothing; agreed, the run goes.
TEST_F(MeasuredRuns, AStartThatBeginsARepeatRunAsksBeforeItDeletesUnsavedCounts)
{
    StartConnected({});
    Configure("PRET=0;");
    ASSERT_GT(AcquireUnsavedCounts(), 0);
    Configure("PRET=1;");
    ASSERT_TRUE(EarlierRepliesAreIn());
    const double counts = LiveTotal();
    const std::string started = Live()->m_szStartTime;
    testsupport::TempDir out;
    SetUpRepeatRun(out.Path(), "rep", 2);
    const CSProfile& p = *g_Data.pProfile;

    m_prompter.messageAnswers = {IDCANCEL};
    const std::size_t from = RequestLines().size();
    Command(ID_MCA_START);
    // Asked once the device has said what it holds now.
    ASSERT_TRUE(PumpUntil([&] { return !m_prompter.shown.empty(); }, 15000));
    ASSERT_EQ(m_prompter.shown.size(), 1u);
    EXPECT_EQ(m_prompter.shown[0].text,
              "The live spectrum holds counts that have not been saved. They are lost when the repeat run begins, "
              "which deletes the live counts and resets the time.\n\nBegin the repeat run anyway?");
    EXPECT_TRUE(m_prompter.shown[0].style & MB_DEFBUTTON2) << "Cancel is the default";
    ASSERT_TRUE(EarlierRepliesAreIn());
    EXPECT_EQ(State(), ACQ_STOPPED);
    EXPECT_TRUE(Only(Conversation(from), {"REQ_ENABLE_MCA"}).empty()) << "nothing was started";
    EXPECT_EQ(LiveTotal(), counts);
    EXPECT_EQ(std::string(Live()->m_szStartTime), started);
    EXPECT_EQ(p.RepeatMeasEnable, 1) << "the run stays set up for the next Start";
    EXPECT_FALSE(Exists(out.File("RepeatSpectrumTest.csv")));

    m_prompter.messageAnswers = {IDOK};
    Command(ID_MCA_START);
    ASSERT_TRUE(PumpUntil([&] { return !p.RepeatMeasEnable; }, 30000)) << RunState(from);
    EXPECT_EQ(m_prompter.shown.size(), 2u);
    EXPECT_TRUE(Exists(out.File("rep1.mca")));
    EXPECT_TRUE(Exists(out.File("rep2.mca")));
}

// The sample changer's run deletes the live counts before its first
// sample: Run asks first, and Cancel starts nothing.
TEST_F(MeasuredRuns, ASampleChangerRunAsksBeforeItDeletesUnsavedCounts)
{
    StartConnectedWithASampleChanger();
    Configure("PRET=0;");
    ASSERT_GT(AcquireUnsavedCounts(), 0);
    Configure("PRET=1;");
    ASSERT_TRUE(EarlierRepliesAreIn());
    const double counts = LiveTotal();

    m_prompter.messageAnswers = {IDCANCEL};
    const std::size_t from = RequestLines().size();
    const AscEnd end = RunTheOnlyProcedureInTheSampleChangersWindow();
    ASSERT_EQ(m_prompter.shown.size(), 1u);
    EXPECT_EQ(m_prompter.shown[0].text,
              "The live spectrum holds counts that have not been saved. They are lost when the sample-changer run "
              "begins, which deletes the live counts and resets the time.\n\nRun the procedure anyway?");
    // The window enabled the changer on opening; no sample was asked for,
    // sent or measured.
    EXPECT_TRUE(Only(Conversation(from), {"REQ_ENABLE_MCA", "REQ_AUX_NEXT_SAMPLE", "CONFIG THSL"}).empty())
        << ::testing::PrintToString(Conversation(from));
    EXPECT_EQ(LiveTotal(), counts);
    EXPECT_EQ(ProcedureRunning(), 0);
    EXPECT_EQ(g_Data.pProfile->RepeatMeasEnable, 0);
    EXPECT_FALSE(Exists(HomeFile("Spectra/sample1.mca")));
    EXPECT_EQ(end.statusText.find("Running Data Acquisition"), std::string::npos) << end.statusText;
}

TEST_F(MeasuredRuns, ARepeatRunOverTheSerialLineMeasuresAndSavesEveryStep)
{
    StartConnectedOverSerial({});
    Configure("PRET=1;");
    testsupport::TempDir out;
    SetUpRepeatRun(out.Path(), "run", 3);
    const CSProfile& p = *g_Data.pProfile;
    const std::size_t from = RequestLines().size();
    Command(ID_MCA_START);
    ASSERT_TRUE(PumpUntil([&] { return !p.RepeatMeasEnable; }, 60000)) << RunState(from);

    EXPECT_EQ(Requests("REQ_ENABLE_MCA"), 3) << "three acquisitions";
    for (int step = 1; step <= 3; ++step) {
        const MeasuredFile file = ReadMeasured(out.File("run" + std::to_string(step) + ".mca"));
        EXPECT_GE(file.seconds, 0.999) << "step " << step;
        EXPECT_GT(file.total, 0) << "step " << step;
        EXPECT_TRUE(HasDeviceSections(file.text)) << "step " << step;
    }
    // The device keeps the last step's spectrum: its file holds it.
    const std::vector<std::uint32_t> device = Model().Spectrum();
    const MeasuredFile last = ReadMeasured(out.File("run3.mca"));
    ASSERT_EQ(last.counts.size(), device.size());
    for (std::size_t i = 0; i < device.size(); ++i)
        ASSERT_EQ(last.counts[i], device[i]) << "channel " << i;
    EXPECT_TRUE(m_prompter.Texts().empty()) << ::testing::PrintToString(m_prompter.Texts());
}

TEST_F(MeasuredRuns, ASampleChangerRunOverTheSerialLineStartsEverySample)
{
    sim::SimOptions o;
    o.model = MODEL_VN2;
    StartConnectedOverSerial(o);
    PutThreeSampleProcedure();
    Configure("PRET=1;");
    const std::string threshold = Model().Config("THSL");

    const AscEnd end = RunTheOnlyProcedureInTheSampleChangersWindow();
    EXPECT_EQ(end.statusText.rfind("ASC Status: ASC Done", 0), 0u) << end.statusText;
    EXPECT_EQ(Requests("REQ_ENABLE_MCA"), 3) << "each sample measured";
    for (const char* name : {"sample1.mca", "sample2.mca", "sample3.mca"}) {
        const MeasuredFile file = ReadMeasured(HomeFile(std::string("Spectra/") + name));
        EXPECT_GE(file.seconds, 0.999) << name;
    }
    EXPECT_EQ(Model().Config("THSL"), threshold) << "the threshold the samples changed is put back";
}

TEST_F(MeasuredRuns, StoppingASampleChangerRunLeavesItsStatusSayingSo)
{
    StartConnectedWithASampleChanger();
    // Long enough to be stopped while it measures the first sample.
    Configure("PRET=100000;");

    const AscEnd end = RunTheOnlyProcedureInTheSampleChangersWindow([&](const std::string& text) {
        return State() == ACQ_ACQUIRING && text.find("Running Data Acquisition") != std::string::npos;
    });
    const std::string& afterStop = end.statusText;
    EXPECT_EQ(afterStop.find("Running Data Acquisition"), std::string::npos) << afterStop;
    EXPECT_NE(afterStop.find("Repeat Measure Enable Status: Disabled"), std::string::npos) << afterStop;
    EXPECT_NE(afterStop.find("ASC Control Enable Status: Enabled"), std::string::npos) << afterStop;
    EXPECT_NE(afterStop.find("Acquisition Status: STOPPED"), std::string::npos) << afterStop;
    EXPECT_EQ(State(), ACQ_STOPPED);
    EXPECT_FALSE(Model().McaEnabled());
}

namespace {

// A sample-changer run of three samples whose first sample measures for a
// device second and whose second measures until it is ended, operated while
// its second sample measures.
class ProceduresDuringASampleChangerRun : public Procedures {
protected:
    // An outside program's Delete Data, refused: nothing is cleared and the
    // sample measures on. Then `startStop` ends the run: the window says
    // after which sample, the device is stopped, no later sample is asked
    // for, set or started, and the first sample's file and log row are kept.
    // When a later Start/Stop may come once the end is carried out, it
    // starts a plain acquisition, never one against the stop: after the
    // stop and its final spectrum, with nothing of the run's.
    void RefuseAnOutsideDeleteDataThenEndTheRunWith(const std::function<void()>& startStop,
                                                    bool laterStartMayFollow = false)
    {
        StartConnectedWithASampleChanger({}, "[Repeat Measure Setup]\r\nFilename=sample\r\nSamples=3\r\nDelay=0\r\n"
                                             "[Sample Setup]\r\nS1=THSL=1.50;\r\nS2=THSL=2.50;PRET=100000;\r\n"
                                             "S3=THSL=3.50;PRET=1;\r\n");
        Configure("PRET=1;");
        const std::string spectra = HomeFile("Spectra/");
        const std::string first = spectra + "sample1.mca";
        const std::string log = spectra + "RepeatSpectrumTest.csv";
        const std::string threshold = Model().Config("THSL");
        const std::string preset = Model().Config("PRET");
        const std::size_t from = RequestLines().size();
        std::size_t ending = 0;
        std::string firstAsSaved;

        const auto secondSampleMeasures = [&](const std::string& status) {
            return status.find("Running Data Acquisition") != std::string::npos
                   && status.find("Sample Setup 2 ") != std::string::npos && Model().McaEnabled()
                   && State() == ACQ_ACQUIRING && LiveTotal() > 0 && Exists(first);
        };
        const AscEnd end = RunTheOnlyProcedureInTheSampleChangersWindow(secondSampleMeasures, [&] {
            firstAsSaved = testsupport::ReadFile(first);
            const double counts = LiveTotal();
            const std::size_t before = RequestLines().size();
            PostFromOutside({"0x8115"});
            EXPECT_TRUE(PumpUntil([&] { return Logged("OnDeleteDataResetTime"); }, 15000))
                << "the window took the outside Delete Data";
            EXPECT_EQ(m_prompter.Texts(),
                      std::vector<std::string>{"Delete Data and Reset Time was not carried out: the sample-changer "
                                               "run is running.\nEnd it first with Stop ASC Procedure."});
            EXPECT_TRUE(EarlierRepliesAreIn());
            EXPECT_TRUE(Only(Conversation(before), {"REQ_SPECTRUM_STATUS_CLEAR", "REQ_DISABLE_MCA"}).empty())
                << ::testing::PrintToString(Conversation(before));
            EXPECT_GE(LiveTotal(), counts) << "the live counts stay";
            EXPECT_TRUE(Model().McaEnabled()) << "the second sample measures on";
            EXPECT_NE(Frame().RunningProcedure(), nullptr);
            ending = RequestLines().size();
            startStop();
        });
        ASSERT_NE(ending, 0u) << "the operator did not act during the second sample: " << end.statusText;

        // The window names what was sent back, and that is what was sent:
        // the device holds its own settings again.
        const std::string ended = "The sample-changer run was ended after sample 1 of 3.\nThe settings its samples "
                                  "changed were set back to what they were before it: ";
        ASSERT_EQ(end.statusLine.rfind(ended, 0), 0u) << end.statusLine;
        EXPECT_NE(end.statusText.find("Repeat Measure Enable Status: Disabled"), std::string::npos) << end.statusText;
        EXPECT_NE(end.statusText.find("ASC Control Enable Status: Enabled"), std::string::npos) << end.statusText;
        ASSERT_TRUE(EarlierRepliesAreIn());
        const std::vector<std::string> afterEnd = Conversation(ending);
        EXPECT_EQ(Only(afterEnd, {"CONFIG "}), std::vector<std::string>{"CONFIG " + end.statusLine.substr(ended.size())});
        EXPECT_EQ(Model().Config("THSL"), threshold);
        EXPECT_EQ(Model().Config("PRET"), preset);
        const std::vector<std::string> started = Only(afterEnd, {"REQ_ENABLE_MCA", "REQ_AUX_NEXT_SAMPLE"});
        if (laterStartMayFollow && !started.empty()) {
            EXPECT_EQ(started, std::vector<std::string>{"REQ_ENABLE_MCA"}) << ::testing::PrintToString(afterEnd);
            const auto stop = std::find(afterEnd.begin(), afterEnd.end(), "REQ_DISABLE_MCA");
            const auto start = std::find(afterEnd.begin(), afterEnd.end(), "REQ_ENABLE_MCA");
            EXPECT_TRUE(stop < start && std::find(stop, start, "REQ_SPECTRUM_STATUS") != start)
                << "started before the stop's final spectrum was read: " << ::testing::PrintToString(afterEnd);
            // (Whether the device acquires on depends on when the start came:
            // the preset the run put back may already be reached.)
        } else {
            EXPECT_NE(end.statusText.find("Acquisition Status: STOPPED"), std::string::npos) << end.statusText;
            EXPECT_FALSE(Model().McaEnabled());
            EXPECT_EQ(State(), ACQ_STOPPED);
            EXPECT_TRUE(started.empty()) << ::testing::PrintToString(afterEnd);
        }
        const std::vector<std::string> run = {"CONFIG AU34=2;",     "CONFIG THSL=1.50;",
                                              "REQ_ENABLE_MCA",     "REQ_AUX_NEXT_SAMPLE",
                                              "CONFIG THSL=2.50;PRET=100000;", "REQ_ENABLE_MCA"};
        const std::vector<std::string> whole = Conversation(from);
        const std::vector<std::string> toTheEnd(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(ending - from));
        EXPECT_EQ(Only(toTheEnd, {"CONFIG ", "REQ_ENABLE_MCA", "REQ_AUX_NEXT_SAMPLE"}), run);
        EXPECT_EQ(testsupport::ReadFile(first), firstAsSaved) << "the first sample's file is kept as saved";
        EXPECT_GT(ReadSaved(first).total, 0);
        EXPECT_EQ(Lines(testsupport::ReadFile(log)).size(), 2u) << "the header and the first sample's row";
        EXPECT_EQ(QDir(QString::fromStdString(spectra)).entryList(QDir::Files, QDir::Name),
                  (QStringList{"RepeatSpectrumTest.csv", "sample1.mca"}));
        // The refusal, and the run's end, told in a box as in the window,
        // for it was ended from outside the window.
        ASSERT_EQ(m_prompter.Texts().size(), 2u) << ::testing::PrintToString(m_prompter.Texts());
        EXPECT_EQ(m_prompter.Texts()[1], end.statusLine);
        EXPECT_EQ(g_Data.pProfile->RepeatMeasEnable, 0);
        EXPECT_EQ(ProcedureRunning(), 0);
    }
};

} // namespace

TEST_F(ProceduresDuringASampleChangerRun, AnOutsideDeleteDataIsRefusedAndF3EndsTheRun)
{
    RefuseAnOutsideDeleteDataThenEndTheRunWith([&] { Command(ID_MCA_START); });
}

TEST_F(ProceduresDuringASampleChangerRun, AnOutsideDeleteDataIsRefusedAndAnOutsideStartStopEndsTheRun)
{
    RefuseAnOutsideDeleteDataThenEndTheRunWith([] { PostFromOutside({"0x8139"}); });
}

// Two outside programs' Start/Stop at once: the first ends the run; the
// second, come while the end is carried out, does nothing, and come after
// it, starts a plain acquisition.
TEST_F(ProceduresDuringASampleChangerRun, AnOutsideDeleteDataIsRefusedAndTwoOutsideStartStopsAtOnceEndTheRun)
{
    RefuseAnOutsideDeleteDataThenEndTheRunWith([] { PostFromOutsideAtOnce({"0x8139"}, 2); }, true);
}

// With a repeat run set up, the threshold tuning's own acquisitions are no
// step of it: no numbered file, no log, no run file in the title, and the
// run's settings stay as they were, so the operator's next Start runs it.
TEST_F(MeasuredRuns, ATuningWithARepeatRunSetUpIsNoStepOfIt)
{
    StartConnected({});
    // Five seconds at the device's pace: the tuning sees its acquisition
    // running, and the preset may end it while the tuning still goes on.
    Configure("PRET=100;");
    testsupport::TempDir out;
    SetUpRepeatRun(out.Path(), "rep", 2);
    const CSProfile& p = *g_Data.pProfile;
    const std::size_t from = RequestLines().size();

    ProcedureDone(ID_DPP_TUNE_THRESHOLDS);
    EXPECT_TRUE(m_prompter.Texts().empty()) << ::testing::PrintToString(m_prompter.Texts());
    const std::vector<std::string> talk = Conversation(from);
    EXPECT_EQ(Only(talk, {"REQ_TUNE_FAST_THRESHOLD"}).size(), 1u) << "it tuned";
    EXPECT_EQ(Configs(talk).size(), 2u) << "and set the slow threshold: " << ::testing::PrintToString(Configs(talk));
    ASSERT_TRUE(EarlierRepliesAreIn());
    EXPECT_TRUE(QDir(QString::fromStdString(out.Path())).isEmpty()) << "no numbered file, no log";
    const std::string title = Frame().windowTitle().toStdString();
    EXPECT_EQ(title.find("rep1.mca"), std::string::npos) << title;
    EXPECT_EQ(p.RepeatMeasEnable, 1);
    EXPECT_EQ(p.RepeatMeasLoops, 2);
    EXPECT_EQ(p.RepeatMeasFilename, "rep");
    EXPECT_EQ(p.RepeatMeasDirectory, out.Path());
    EXPECT_EQ(RepeatRunning(), 0);

    Configure("PRET=1;");
    Command(ID_MCA_START);
    ASSERT_TRUE(PumpUntil([&] { return !p.RepeatMeasEnable; }, 30000)) << RunState(from);
    EXPECT_TRUE(Exists(out.File("rep1.mca")));
    EXPECT_TRUE(Exists(out.File("rep2.mca")));
    EXPECT_EQ(Lines(testsupport::ReadFile(out.File("RepeatSpectrumTest.csv"))).size(), 3u);
}

// F3 with a repeat run set up but no preset in the device: no step of the
// run would ever end, so nothing starts, and the operator is told why and
// what to do; the run stays set up.
TEST_F(MeasuredRuns, StartWithARepeatRunSetUpAndNoPresetStartsNothingAndSaysWhy)
{
    StartConnected({});
    Configure("PRET=0;");
    testsupport::TempDir out;
    SetUpRepeatRun(out.Path(), "rep", 2);
    const std::size_t from = RequestLines().size();

    Command(ID_MCA_START);
    // Said once the device has said what it holds now.
    ASSERT_TRUE(PumpUntil([&] { return !m_prompter.Texts().empty(); }, 15000));
    EXPECT_EQ(m_prompter.Texts(),
              std::vector<std::string>{CRepeatRun::CannotBeginText(CSpectrumLog::Obstacle::NoPreset, false)});
    ASSERT_TRUE(EarlierRepliesAreIn());
    EXPECT_TRUE(Only(Conversation(from), {"REQ_ENABLE_MCA", "REQ_SPECTRUM_STATUS_CLEAR"}).empty())
        << ::testing::PrintToString(Conversation(from));
    EXPECT_EQ(State(), ACQ_STOPPED);
    EXPECT_FALSE(Model().McaEnabled());
    EXPECT_EQ(g_Data.pProfile->RepeatMeasEnable, 1);
    EXPECT_TRUE(QDir(QString::fromStdString(out.Path())).isEmpty());
}

// A sample-changer run without a preset would stay on its first sample for
// ever: Run says why at once, where the window shows a failed run, and
// neither the changer nor the device is asked anything.
TEST_F(MeasuredRuns, ASampleChangerRunWithoutAPresetSaysWhyAndAsksTheChangerNothing)
{
    StartConnectedWithASampleChanger();
    Configure("PRET=0;");
    const std::size_t from = RequestLines().size();

    const AscEnd end = RunTheOnlyProcedureInTheSampleChangersWindow();
    const std::string reason = CRepeatRun::CannotBeginText(CSpectrumLog::Obstacle::NoPreset, true);
    EXPECT_EQ(end.statusLine, reason);
    EXPECT_EQ(end.statusText.rfind("ASC Status: ASC Failed\n" + reason + "\n", 0), 0u) << end.statusText;
    ASSERT_TRUE(EarlierRepliesAreIn());
    EXPECT_TRUE(Only(Conversation(from), {"REQ_ENABLE_MCA", "REQ_AUX_NEXT_SAMPLE", "CONFIG THSL"}).empty())
        << ::testing::PrintToString(Conversation(from));
    EXPECT_EQ(State(), ACQ_STOPPED);
    EXPECT_EQ(ProcedureRunning(), 0);
    EXPECT_FALSE(Exists(HomeFile("Spectra/sample1.mca")));
    EXPECT_TRUE(m_prompter.Texts().empty()) << "the window says it";
}

TEST_F(MeasuredRuns, TuningAfterAnAcquisitionThatReachedItsPresetSaysThePresetIsReached)
{
    StartConnected({});
    Configure("PRET=1;");
    Command(ID_MCA_START);
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_STOPPED && testsupport::HubDevice().deviceData.PresetRtDone; }, 15000));
    const std::string before = Model().Config("THSL");
    ASSERT_TRUE(EarlierRepliesAreIn());
    const double counts = LiveTotal();
    const std::string started = testsupport::HubDevice().deviceData.strStartTime;
    const std::string shownStart = Live()->m_szStartTime;
    ASSERT_EQ(shownStart, started);
    // Once the clock shows another second, a start would stamp the data
    // with another time.
    ASSERT_TRUE(PumpUntil([&] { return StartTimeNow() != started; }, 5000));
    const std::size_t from = RequestLines().size();

    Command(ID_DPP_TUNE_THRESHOLDS);
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{CThresholdTuner::kPresetReachedText})
        << "refused before the question about the unsaved counts";
    EXPECT_NE(m_prompter.Texts().front().find("(MCA/Delete Data and Reset Time)"), std::string::npos)
        << "it names the item that deletes the data";
    EXPECT_EQ(Model().Config("THSL"), before) << "no threshold was set";
    // Refused, it changed nothing: no start was sent, and the data keep
    // their start time and counts.
    EXPECT_TRUE(Only(Conversation(from), {"REQ_ENABLE_MCA", "CONFIG "}).empty())
        << ::testing::PrintToString(Conversation(from));
    ASSERT_TRUE(EarlierRepliesAreIn());
    EXPECT_EQ(testsupport::HubDevice().deviceData.strStartTime, started);
    EXPECT_EQ(std::string(Live()->m_szStartTime), shownStart);
    EXPECT_EQ(LiveTotal(), counts);
    EXPECT_EQ(State(), ACQ_STOPPED);
}

TEST_F(MeasuredRuns, TheNoiseTestOfAnUncalibratedSpectrumGivesItsFigureInChannels)
{
    StartConnectedWithNoiseTraces();
    CSpectrum* live = Live();
    const int channels = live->m_nChannels;
    ASSERT_GT(channels, 0);
    // The display shows energies, but this spectrum has no calibration.
    live->m_calibrate.m_dA = live->m_calibrate.m_dB = live->m_calibrate.m_dC = 0;
    g_Data.pProfile->calibrate_enable = 1;

    StartTheNoiseTest();
    CalculateNoise(false);

    const std::string result = Scope().Controls().GetText(IDC_NOISE_RESULT);
    EXPECT_EQ(Scope().Controls().GetText(IDC_NOISE_UNIT), "Channels");
    EXPECT_EQ(Scope().Controls().GetText(IDC_NOISE_CAL), COscilloscopeDlg::kNoCalibrationCalText);
    double figure = -1;
    ASSERT_TRUE(numtext::ParseDouble(result, figure)) << result;
    // The FWHM of samples of deviation 3 (and the 1/12 of whole numbers),
    // stored twice their size at gain 16, in channels of this spectrum.
    const double expected = std::sqrt(9.0 + 1.0 / 12) * 2 * 2.35482 * channels / 8192;
    EXPECT_NEAR(figure, expected, expected * 0.03) << result;
    Click(Scope().Controls(), IDC_SCOPE_CLOSE);
}

namespace {

// A repeat run whose device stops answering: the simulator is gone.
class RepeatRunWithALostDevice : public Procedures {
protected:
    // Once the program finds the device not responding, the session tells
    // the main window that the device was lost. The run ends: no procedure
    // is under way once what its end asks is done (nothing of the device).
    // What the operator was told of it.
    std::string LoseTheDeviceAndSeeTheRunEnd()
    {
        Device().Stop();
        const int limit = static_cast<int>(Session().NoReplyLimitMs());
        // In a pause nothing is asked of the device: it is found silent
        // once the next step asks it.
        const int pause = static_cast<int>(g_Data.pProfile->RepeatMeasDelay * 1000);
        EXPECT_TRUE(PumpUntil([&] { return Session().DeviceNotResponding(); }, pause + limit + 15000))
            << "the program never found the device silent: " << RunState(0);
        // (The program goes on asking the silent device for its status
        // meanwhile: its queue need not be idle.)
        EXPECT_TRUE(EndedAndTold("The repeat run was ended", limit + 60000)) << RunState(0);
        EXPECT_EQ(RepeatRunning(), 0);
        EXPECT_EQ(m_prompter.Texts().size(), 1u) << ::testing::PrintToString(m_prompter.Texts());
        return m_prompter.Texts().empty() ? std::string() : m_prompter.Texts().back();
    }
};

} // namespace

// Lost in the pause after step 1 (found once step 2 asks the device): step
// 1's file and log row are kept as saved, and step 2 is never saved.
TEST_F(RepeatRunWithALostDevice, InThePauseAfterAStepItEndsAndKeepsWhatItSaved)
{
    StartConnected({});
    testsupport::TempDir out;
    Configure("PRET=1;");
    SetUpRepeatRun(out.Path(), "rep", 3);
    // Long enough for the device to go within it on any machine.
    g_Data.pProfile->RepeatMeasDelay = 10;
    Command(ID_MCA_START);
    const std::string first = out.File("rep1.mca");
    ASSERT_TRUE(PumpUntil([&] { return Exists(first) && Settled(); }, 30000)) << RunState(0);
    const std::string saved = testsupport::ReadFile(first);
    const std::size_t enables = Only(Conversation(), {"REQ_ENABLE_MCA"}).size();

    const std::string told = LoseTheDeviceAndSeeTheRunEnd();
    EXPECT_NE(told.find("The repeat run was ended after step 1 of 3: the device stopped answering."),
              std::string::npos)
        << told;
    EXPECT_NE(told.find(first), std::string::npos) << told;
    EXPECT_EQ(testsupport::ReadFile(first), saved);
    EXPECT_EQ(Lines(testsupport::ReadFile(out.File("RepeatSpectrumTest.csv"))).size(), 2u)
        << "its header and its one row";
    EXPECT_FALSE(Exists(out.File("rep2.mca")));
    EXPECT_EQ(Only(Conversation(), {"REQ_ENABLE_MCA"}).size(), enables) << "the device went within the pause";
}

// Lost while step 1 measures: the run ends without a file of that step.
TEST_F(RepeatRunWithALostDevice, WhileAStepMeasuresItEndsWithoutAFileOfThatStep)
{
    StartConnected({});
    testsupport::TempDir out;
    Configure("PRET=100000;");
    SetUpRepeatRun(out.Path(), "rep", 3);
    Command(ID_MCA_START);
    ASSERT_TRUE(PumpUntil([&] { return RepeatRunning() && Model().McaEnabled() && LiveTotal() > 0; }, 30000))
        << RunState(0);

    const std::string told = LoseTheDeviceAndSeeTheRunEnd();
    EXPECT_EQ(told.rfind("The repeat run was ended after step ", 0), 0u) << told;
    EXPECT_FALSE(Exists(out.File("rep1.mca")));
    EXPECT_EQ(Only(Conversation(), {"REQ_ENABLE_MCA"}).size(), 1u) << "no later step started";
}
