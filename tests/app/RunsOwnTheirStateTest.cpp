// A run is its procedure's own, and hears what became of each of its steps:
// against the simulated device, from what the device does (a restart,
// another program's clear, another unit in its place) to what the operator
// is told, and with the operator's own windows used meanwhile.
#include "tests/app/ProceduresFixture.h"

#include "app/runs/FrameProcedures.h"
#include "procedures/dialogs/RepeatMeasureDlg.h"

#include <gtest/gtest.h>

using namespace apptest;

namespace {

class RunsOwnTheirState : public RestartedDevice {
protected:
    // What a saved spectrum file says its real time was, in seconds (-1:
    // none said).
    static double RealTimeOf(const std::string& file)
    {
        const std::string text = testsupport::ReadFile(file);
        const std::size_t at = text.find("REAL_TIME - ");
        return at == std::string::npos ? -1 : std::atof(text.c_str() + at + 12);
    }
    // The repeat run's step under way measures: the device acquires for it
    // and has counted.
    bool StepMeasures() { return RepeatRunning() && Model().McaEnabled() && LiveTotal() > 0; }
    void RestartBetweenSamples(const std::function<bool()>& when, bool silentFirst);
};

} // namespace

// OK in the Repeat Measure window while a step measures: the settings are
// written for the next run, the window says the run goes on as it began,
// and it does: every step is measured and saved, the run ends by itself.
TEST_F(RunsOwnTheirState, OkInTheRepeatMeasureWindowDuringAStepLeavesTheRunGoingAndSaysSo)
{
    StartConnected({});
    // Device seconds run fast: a step lasts a few seconds here, long
    // enough to be seen measuring on a loaded machine.
    Configure("PRET=100;");
    testsupport::TempDir out;
    SetUpRepeatRun(out.Path(), "rep", 3);
    Command(ID_MCA_START);
    ASSERT_TRUE(PumpUntil([&] { return StepMeasures(); }, 30000)) << RunState(0);

    // The operator opens the window, switches repeats off and on again, and
    // presses OK.
    Command(ID_MCA_REPEAT_TEST);
    CRepeatMeasureDlg& dlg = Frame().Procedures().RepeatMeasureDlg();
    ASSERT_TRUE(PumpUntil([&] { return dlg.isVisible(); }, 15000));
    Click(dlg.Controls(), IDC_RM_ENABLE);
    Click(dlg.Controls(), IDC_RM_ENABLE);
    // ...and asks for one step from now on: the run under way keeps its
    // three.
    dlg.Controls().SetText(IDC_RM_LOOPS, "1");
    Click(dlg.Controls(), IDOK);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(m_prompter.Texts(),
              std::vector<std::string>{"The repeat run under way goes on as it began; these settings apply from "
                                       "the next run."});
    ASSERT_TRUE(PumpUntil([&] { return !RepeatRunning() && Settled(); }, 60000)) << RunState(0);
    for (const char* name : {"rep1.mca", "rep2.mca", "rep3.mca"})
        EXPECT_TRUE(Exists(out.File(name))) << name;
    EXPECT_EQ(m_prompter.Texts().size(), 1u) << ::testing::PrintToString(m_prompter.Texts());
    EXPECT_EQ(g_Data.pProfile->RepeatMeasLoops, 1) << "kept for the next run";
}

// Another program clears the device while a step measures: what the step
// had counted is gone from the device, so the run measures that step again
// from its start and says so in one message (the clear, and what the run
// does about it). The step's file holds a whole step.
TEST_F(RunsOwnTheirState, AClearByAnotherProgramDuringAStepMeasuresTheStepAgainAndSaysSo)
{
    StartConnected({});
    // Device seconds, which run fast: each step lasts a few seconds, and the
    // clear comes well into it (counts that went back are told apart from a
    // late reply only when they went back by more than the device counts
    // between two polls).
    Configure("PRET=100;");
    testsupport::TempDir out;
    SetUpRepeatRun(out.Path(), "rep", 2);
    Command(ID_MCA_START);
    ASSERT_TRUE(
        PumpUntil([&] { return StepMeasures() && Session().DeviceData().dAccumulationTime > 40.0; }, 30000))
        << RunState(0);
    Model().Handle(sim::Packet{0x02, 0x04, {}});

    ASSERT_TRUE(PumpUntil([&] { return !RepeatRunning() && Settled(); }, 60000)) << RunState(0);
    const std::vector<std::string> told = m_prompter.Texts();
    ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told) << RunState(0);
    EXPECT_NE(told[0].find("its data were cleared, not by this program"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("\n\nWhat step 1 of 2 of the repeat run had counted is not saved: the step is measured "
                           "again from its start."),
              std::string::npos)
        << told[0];
    EXPECT_EQ(told[0].find("The live spectrum keeps"), std::string::npos) << "the run deletes them: " << told[0];
    ASSERT_TRUE(Exists(out.File("rep1.mca")));
    ASSERT_TRUE(Exists(out.File("rep2.mca")));
    EXPECT_GE(RealTimeOf(out.File("rep1.mca")), 100.0) << "the step measured again is whole";
    EXPECT_EQ(Requests("REQ_ENABLE_MCA"), 3) << "step 1 twice, step 2 once";
}

// The sample changer's run, its device restarted between the first and the
// second sample, when `when` holds (gone until the program finds it silent
// first, with silentFirst): the run finds it before the next sample starts,
// ends, says so, and sends the restarted unit nothing of its own (no
// sample, no start, no settings).
void RunsOwnTheirState::RestartBetweenSamples(const std::function<bool()>& when, bool silentFirst)
{
    // The device takes its time over statuses: the restart comes while the
    // run asks how the device is.
    sim::SimOptions o;
    o.fault = "delay@STATUS=400ms";
    StartConnectedWithASampleChanger(o);
    Configure("PRET=1;");
    bool restarted = false;
    const auto restart = [&] {
        if (silentFirst) {
            StopDevice();
            EXPECT_TRUE(PumpUntil([&] { return Session().DeviceSilent(); }, 30000));
        }
        RestartDevice();
        restarted = true;
    };
    const AscEnd end =
        RunTheOnlyProcedureInTheSampleChangersWindow([&](const std::string&) { return when(); }, restart);
    ASSERT_TRUE(restarted);
    ASSERT_TRUE(EndedAndTold("The sample-changer run was ended", 30000)) << end.statusLine;
    ExpectTheRestartedDeviceHeardNone(
        {"CONFIG ", "REQ_AUX_NEXT_SAMPLE", "REQ_ENABLE_MCA", "REQ_DISABLE_MCA", "REQ_SPECTRUM_STATUS_CLEAR"});
    const std::string told = Told("The sample-changer run was ended");
    EXPECT_EQ(told.rfind("The sample-changer run was ended after sample 1 of 3: ", 0), 0u) << told;
    EXPECT_EQ(end.statusLine, told);
    EXPECT_TRUE(Exists(HomeFile("Spectra/sample1.mca")));
    EXPECT_FALSE(Exists(HomeFile("Spectra/sample2.mca")));
}

TEST_F(RunsOwnTheirState, ARestartRightAfterASampleIsFoundBeforeTheNextSampleStarts)
{
    RestartBetweenSamples([&] { return Exists(HomeFile("Spectra/sample1.mca")); }, false);
}

// The changer was asked for the next sample before the device went, and the
// restarted unit's first answers report a sample in place: the run looks
// again before it sets the sample up.
TEST_F(RunsOwnTheirState, ARestartWhileTheChangerBringsTheNextSampleIsFoundBeforeItStarts)
{
    RestartBetweenSamples([&] { return Requests("REQ_AUX_NEXT_SAMPLE") >= 1; }, true);
}

// The sample changer's window open while its device restarts (nothing asks
// the idle device meanwhile, and its changer is not enabled any more): Run
// ASC Procedure asks the device's changer as it is now, enables it once
// more as the window does when it opens, and the run works; the status box
// shows the changer as the device last said.
TEST_F(RunsOwnTheirState, TheChangerWindowRestartedUnderItAsksTheDeviceAgainAndTheRunWorks)
{
    StartConnectedWithASampleChanger();
    Configure("PRET=1;");
    std::vector<std::string> linesAfterRestart;
    std::string statusWhileRunning;
    QPointer<CASCDlg> window;
    testsupport::DialogAnswerer<CASCDlg> found([&](CASCDlg& dlg) { window = &dlg; });
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer operatorSteps;
    operatorSteps.setInterval(50);
    enum { kOpening, kRestarted, kRunning, kDone } step = kOpening;
    QObject::connect(&operatorSteps, &QTimer::timeout, [&] {
        if (!window || step == kDone)
            return;
        ui::CControlMap& c = window->Controls();
        const std::string line = c.GetText(IDC_ASC_STATUS_LINE);
        if (elapsed.elapsed() > 60000) {
            ADD_FAILURE() << "step " << step << ": " << line << " / " << c.GetText(IDC_ASC_STATUS_TEXT);
            step = kDone;
            Click(c, IDCANCEL);
        } else if (step == kOpening && line == "ASC is Enabled, ASC Ready For Repeat Measurement") {
            RestartDevice();
            ASSERT_NE(Model().Config("AU34"), "2") << "the restarted unit's changer is not enabled";
            // It keeps its preset, as a unit configured at power-up does.
            const std::string preset = "PRET=1;";
            Model().Handle(sim::Packet{0x20, 0x02, std::vector<std::uint8_t>(preset.begin(), preset.end())});
            step = kRestarted;
            Click(c, IDC_ASC_CREATE_LIST);
            emit c.Get<QComboBox>(IDC_ASC_PROCEDURES)->activated(0);
            Click(c, IDC_ASC_RUN);
        } else if (step == kRestarted) {
            if (linesAfterRestart.empty() || linesAfterRestart.back() != line)
                linesAfterRestart.push_back(line);
            if (Model().McaEnabled()) {
                step = kRunning;
                statusWhileRunning = c.GetText(IDC_ASC_STATUS_TEXT);
            }
        } else if (step == kRunning && !window->StatusTimerRunning() && !Frame().RunningProcedure()) {
            step = kDone;
            Click(c, IDOK);
        }
    });
    operatorSteps.start();
    Command(ID_MCA_REPEAT_TEST);
    EXPECT_EQ(step, kDone) << ::testing::PrintToString(linesAfterRestart);
    EXPECT_NE(std::find(linesAfterRestart.begin(), linesAfterRestart.end(),
                        "ASC is NOT Enabled, Please remember to add \"AU34=2;\" to VN2 Configuration (Attempting to "
                        "set...)"),
              linesAfterRestart.end())
        << ::testing::PrintToString(linesAfterRestart);
    EXPECT_EQ(Model().Config("AU34"), "2");
    EXPECT_NE(statusWhileRunning.find("ASC Control Enable Status: Enabled"), std::string::npos) << statusWhileRunning;
    for (const char* name : {"sample1.mca", "sample2.mca", "sample3.mca"})
        EXPECT_TRUE(Exists(HomeFile(std::string("Spectra/") + name))) << name;
}

// The noise test ended for a device whose scope settings changed: another
// unit answers in its place. The end asks which unit answers, so the other
// unit is found and said, and the next F3 starts nothing on it.
TEST_F(RunsOwnTheirState, AfterTheNoiseTestEndsForAnotherUnitF3StartsNothingOnIt)
{
    StartConnectedWithNoiseTraces();
    StartTheNoiseTest();
    CalculateNoise(true);
    sim::SimOptions o = AtItsAddress();
    o.serial = static_cast<std::uint32_t>(Session().DeviceData().nSerialNumber + 1);
    o.serialGiven = true;
    StartDevice(o);
    ASSERT_TRUE(EndedAndTold("The noise test was ended", 60000)) << ::testing::PrintToString(m_prompter.Texts());
    ASSERT_TRUE(PumpUntil(
        [&] { return !Told("Another device answers in place of the one whose data are shown").empty(); }, 15000))
        << ::testing::PrintToString(m_prompter.Texts());
    const std::size_t told = m_prompter.Texts().size();
    Command(ID_MCA_START);
    ASSERT_TRUE(PumpUntil([&] { return m_prompter.Texts().size() > told; }, 15000)) << "F3 is answered";
    ASSERT_TRUE(EarlierRepliesAreIn());
    EXPECT_TRUE(Only(Conversation(), {"REQ_ENABLE_MCA", "CONFIG "}).empty())
        << ::testing::PrintToString(Conversation());
    EXPECT_FALSE(Model().McaEnabled());
    EXPECT_NE(m_prompter.Texts().back().find("before a new acquisition"), std::string::npos)
        << ::testing::PrintToString(m_prompter.Texts());
}

// A Start with repeats enabled is decided on what the device answers; a
// threshold tuning begun while the device is asked holds the device: the
// decided Start then begins no run and starts nothing, and the tuning goes
// on to its end.
TEST_F(RunsOwnTheirState, AStartDecidedWhileAProcedureBeganMeanwhileStartsNothing)
{
    sim::SimOptions o;
    o.fault = "delay@READBACK=1500ms";
    StartConnected(o);
    testsupport::TempDir out;
    SetUpRepeatRun(out.Path(), "rep", 2);
    const std::size_t from = RequestLines().size();
    Command(ID_MCA_START);
    // The device is asked its status and settings first; meanwhile the
    // operator starts a tuning.
    ASSERT_TRUE(PumpUntil([&] { return !Only(Conversation(from), {"REQ_READBACK"}).empty(); }, 15000));
    Command(ID_DPP_TUNE_THRESHOLDS);
    ASSERT_NE(Frame().RunningProcedure(), nullptr);
    EXPECT_EQ(Frame().RunningProcedure()->ProcedureName(), "the threshold tuning");
    ASSERT_TRUE(PumpUntil([&] { return !Frame().RunningProcedure() && Settled(); }, 120000));
    EXPECT_FALSE(RepeatRunning());
    EXPECT_FALSE(Exists(out.File("rep1.mca"))) << "no run began";
    EXPECT_FALSE(Exists(out.File("RepeatSpectrumTest.csv")));
}
