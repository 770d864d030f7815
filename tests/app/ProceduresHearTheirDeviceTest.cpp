// Every procedure hears its device's news by the one road and ends once,
// told: the simulated device restarted at its address at each kind of
// moment (in a step, between steps, while the ending's message is up), and
// a second command while that message is up. Nothing of a procedure goes to
// a restarted unit unseen, and what went is said.
#include "tests/app/ProceduresFixture.h"

#include "app/runs/FrameProcedures.h"
#include "device/dialogs/SelectTQ4.h"
#include "procedures/RunningProcedures.h"
#include "procedures/dialogs/ASCDlg.h"
#include "sim/PacketCodec.h"
#include "tests/support/DialogAnswerer.h"

#include <QApplication>
#include <QFileInfo>

using namespace apptest;

namespace {

class ProceduresHearTheirDevice : public RestartedDevice {
protected:
    // The device restarted; keeping: settings it comes back with ("PRET=1;":
    // a unit that keeps its preset), as its own.
    void RestartDeviceWith(const std::string& keeping)
    {
        RestartDevice();
        if (keeping.empty())
            return;
        const sim::Packet config{PID_REQ_CONFIG_TEXT.pid1, PID_REQ_CONFIG_TEXT.pid2,
                                 std::vector<std::uint8_t>(keeping.begin(), keeping.end())};
        Model().Handle(config);
    }
    // What the device's session said of the restart.
    bool RestartTold() const
    {
        for (const std::string& text : m_prompter.Texts())
            if (text.find("the device was restarted") != std::string::npos)
                return true;
        return false;
    }

    void RestartInTheRepeatRunsPause(const std::string& keeping)
    {
        StartConnected({});
        testsupport::TempDir out;
        RunTheFirstStepOfALongPausedRun(out.Path());
        const std::string first = out.File("rep1.mca");
        const std::string saved = testsupport::ReadFile(first);
        RestartDeviceWith(keeping);
        // The pause is a minute: the run is told within it, not after it.
        ASSERT_TRUE(EndedAndTold("The repeat run was ended", 40000)) << RunState(0);
        ExpectTheRestartedDeviceHeardNone({"CONFIG ", "REQ_ENABLE_MCA", "REQ_DISABLE_MCA", "REQ_SPECTRUM_STATUS_CLEAR"});
        EXPECT_TRUE(RestartTold());
        EXPECT_EQ(ToldAll("The repeat run was ended"),
                  std::vector<std::string>{"The repeat run was ended after step 1 of 3: the device restarted. What it "
                                           "saved is kept:\n" +
                                           first});
        EXPECT_EQ(testsupport::ReadFile(first), saved);
        EXPECT_FALSE(Exists(out.File("rep2.mca")));
        EXPECT_EQ(RepeatRunning(), 0);
    }

    // A repeat run of three steps whose second step meets these faults:
    // it ends once, saying this, and keeps the first step's file alone.
    void SecondStepNeverBegins(const char* faults, const std::string& why)
    {
        StartConnected({});
        testsupport::TempDir out;
        Configure("PRET=1;");
        SetUpRepeatRun(out.Path(), "rep", 3, 2);
        Command(ID_MCA_START);
        // The faults are the device's from the moment the first step is
        // saved: the second step's start comes a pause of seconds later.
        ASSERT_TRUE(PumpUntil([&] { return Exists(out.File("rep1.mca")); }, 30000)) << RunState(0);
        PutFaults(faults);
        ASSERT_TRUE(EndedAndTold("The repeat run was ended", 60000)) << RunState(0);
        EXPECT_EQ(ToldAll("The repeat run was ended"),
                  std::vector<std::string>{"The repeat run was ended after step 1 of 3: " + why +
                                           ". What it saved is kept:\n" + out.File("rep1.mca")});
        EXPECT_FALSE(Exists(out.File("rep2.mca")));
        EXPECT_FALSE(Model().McaEnabled());
    }

    // The advanced tuning, its device restarted once it heard `stage`. The
    // operator had set the device's peaking time, which the tuning leaves
    // alone: a unit restarted with its own shows that it restarted.
    void RestartTheAdvancedTuningAfter(const char* stage)
    {
        StartConnected({});
        Configure("TPEA=6.400;");
        const std::string peaking = Model().Config("TPEA");
        Command(ID_DPP_ADVANCED_TUNE);
        ASSERT_TRUE(PumpUntil([&] { return !Only(Conversation(), {stage}).empty(); }, 60000));
        RestartDevice();
        ASSERT_NE(Model().Config("TPEA"), peaking) << "the restarted unit holds its own";
        ASSERT_TRUE(EndedAndTold("The threshold tuning was ended", 60000)) << "the tuning did not end";
        ASSERT_TRUE(EarlierRepliesAreIn());
        const std::vector<std::string> told = ToldAll("The threshold tuning was ended");
        ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(m_prompter.Texts());
        // Also as "(the device restarted, or another program set them)".
        EXPECT_NE(told[0].find("the device restarted"), std::string::npos) << told[0];
        EXPECT_EQ(told[0].find("were set back"), std::string::npos) << told[0];
        // Each setting of the tuning's the restarted unit heard is in the
        // message (what else it heard, a start, a stop or a clear, leaves
        // nothing on it).
        for (const std::string& heard : Configs(Conversation()))
            EXPECT_NE(told[0].find(heard.substr(7)), std::string::npos) << "the restarted unit heard " << heard;
    }

    // F3 in a repeat run's pause, and F3 again: at once (while the end is
    // carried out), or while the ending's message is up.
    void PressF3TwiceInARepeatRunsPause(bool inTheMessage)
    {
        StartConnected({});
        testsupport::TempDir out;
        RunTheFirstStepOfALongPausedRun(out.Path());
        if (inTheMessage) {
            // Asked inside the ending's message, the question is answered first.
            m_prompter.messageAnswers = {IDCANCEL};
            m_prompter.whileShown = [&](const std::string& text) {
                if (text.rfind("The repeat run was ended", 0) == 0) {
                    EXPECT_EQ(Frame().RunningProcedure(), nullptr) << "no longer under way while it is told";
                    Command(ID_MCA_START);
                    EXPECT_TRUE(PumpUntil(
                        [&] { return !ToldAll("The run would write over files of an earlier run").empty(); }, 15000));
                }
            };
        }
        Command(ID_MCA_START);
        if (!inTheMessage)
            Command(ID_MCA_START);
        ASSERT_TRUE(EndedAndTold("The repeat run was ended", 30000, [&] { return Settled(); })) << RunState(0);
        EXPECT_EQ(ToldAll("The repeat run was ended").size(), 1u) << ::testing::PrintToString(m_prompter.Texts());
        EXPECT_EQ(ToldAll("The run would write over files of an earlier run").size(), inTheMessage ? 1u : 0u)
            << ::testing::PrintToString(m_prompter.Texts());
        EXPECT_FALSE(Model().McaEnabled());
        EXPECT_FALSE(Exists(out.File("rep2.mca")));
        m_prompter.whileShown = nullptr;
    }
};

} // namespace

// Restarted in the pause after a step, with its preset lost or kept: the run
// hears it while it pauses (it asks the device now and then), ends at once
// and says so; no later step is cleared, started or saved on the restarted
// unit, and the first step's file is kept.
TEST_F(ProceduresHearTheirDevice, ARepeatRunRestartedInItsPauseItsPresetLost)
{
    RestartInTheRepeatRunsPause("");
}

TEST_F(ProceduresHearTheirDevice, ARepeatRunRestartedInItsPauseItsPresetKept)
{
    RestartInTheRepeatRunsPause("PRET=1;");
}

// F3 twice in a repeat run's pause: the first ends the run, once; the
// second, given while the end is carried out, adds nothing, and given while
// the ending's message is up, is a Start for no procedure (with repeats
// still set up, it would begin a new run over the same files: the operator
// is asked, and cancels).
TEST_F(ProceduresHearTheirDevice, F3TwiceAtOnceInARepeatRunsPauseEndsItOnce)
{
    PressF3TwiceInARepeatRunsPause(false);
}

TEST_F(ProceduresHearTheirDevice, F3AgainWhileARepeatRunsEndingIsToldIsAStartForNoProcedure)
{
    PressF3TwiceInARepeatRunsPause(true);
}

// Restarted while the message of a repeat run's end is up: the run, over,
// hears nothing of it; the session tells the restart, and nothing of the
// run goes to the restarted unit.
TEST_F(ProceduresHearTheirDevice, ARestartWhileARepeatRunsEndingIsToldIsNotTheRunsAnyMore)
{
    StartConnected({});
    testsupport::TempDir out;
    RunTheFirstStepOfALongPausedRun(out.Path());
    m_prompter.whileShown = [&](const std::string& text) {
        if (text.rfind("The repeat run was ended", 0) != 0)
            return;
        RestartDevice();
        Session().SendRequest(REQ_STATUS);
        EXPECT_TRUE(PumpUntil([&] { return RestartTold(); }, 30000)) << "the session told the restart";
    };
    Command(ID_MCA_START);
    ASSERT_TRUE(EndedAndTold("The repeat run was ended", 60000, [&] { return RestartTold(); })) << RunState(0);
    EXPECT_EQ(ToldAll("The repeat run was ended"),
              std::vector<std::string>{"The repeat run was ended after step 1 of 3. What it saved is kept:\n" +
                                       out.File("rep1.mca")});
    ExpectTheRestartedDeviceHeardNone({"CONFIG ", "REQ_ENABLE_MCA", "REQ_SPECTRUM_STATUS_CLEAR"});
    m_prompter.whileShown = nullptr;
}

// A sample-changer run restarted between two samples (while the changer
// brings the second): it ends at once, says so in its window and in a box,
// and says what of it may have reached the restarted unit; nothing more
// goes to it, and its first sample's file is kept.
TEST_F(ProceduresHearTheirDevice, ASampleChangerRunRestartedBetweenSamples)
{
    sim::SimOptions o;
    // Device seconds: the changer takes about ten seconds to bring a sample.
    o.behaviour.ascMoveDelay = 200;
    StartConnectedWithASampleChanger(o);
    // A threshold other than the one the device restarts with.
    Configure("PRET=1;THSL=2.500;");
    const std::string thresholdBefore = Model().Config("THSL");
    const AscEnd end = RunTheOnlyProcedureInTheSampleChangersWindow(
        [&](const std::string& text) {
            return text.find("Waiting For Next Sample") != std::string::npos &&
                   Exists(HomeFile("Spectra/sample1.mca"));
        },
        [&] { RestartDevice(); });
    ExpectTheRestartedDeviceHeardNone({"CONFIG ", "REQ_ENABLE_MCA", "REQ_DISABLE_MCA", "REQ_SPECTRUM_STATUS_CLEAR"});
    const std::string told = "The sample-changer run was ended after sample 1 of 3: the device restarted.\nThe "
                             "settings its samples changed were not set back to what they were before it (THSL=" +
                             thresholdBefore + ";): " + kOwnSettingsAgain +
                             "\nSent since the device was last found as the procedure left it, and so perhaps "
                             "after it restarted: the request for the next sample.";
    EXPECT_EQ(end.statusLine, told);
    EXPECT_EQ(ToldAll("The sample-changer run was ended"), std::vector<std::string>{told});
    EXPECT_TRUE(Exists(HomeFile("Spectra/sample1.mca")));
    EXPECT_FALSE(Exists(HomeFile("Spectra/sample2.mca")));
    EXPECT_EQ(ProcedureRunning(), 0);
}

// F2 during a sample-changer run ends it as F3 does, and says so: in its
// window and in a box, before the connection dialog opens.
TEST_F(ProceduresHearTheirDevice, F2DuringASampleChangerRunIsTold)
{
    StartConnectedWithASampleChanger();
    Configure("PRET=100000;");
    const std::string thresholdBefore = Model().Config("THSL");
    std::vector<std::string> toldAtOpen;
    bool runningAtOpen = true;
    testsupport::DialogAnswerer<CSelectTQ4> dialog([&](CSelectTQ4& d) {
        toldAtOpen = m_prompter.Texts();
        runningAtOpen = Frame().RunningProcedure() != nullptr;
        d.reject();
    });
    const AscEnd end = RunTheOnlyProcedureInTheSampleChangersWindow(
        [&](const std::string& text) {
            return Model().McaEnabled() && text.find("Running Data Acquisition") != std::string::npos;
        },
        [&] {
            // Modal, it keeps the main window's own keys from the operator,
            // and works the main window's commands by its own.
            auto* window = qobject_cast<CASCDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr) << "the sample changer's window is modal";
            // Offscreen, each window shown takes the focus (the spectra
            // list's, opened by the run's first start); on a desktop the
            // modal window keeps it.
            window->activateWindow();
            ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == window; }, 15000))
                << "the sample changer's window never became active";
            QTest::keyClick(window, Qt::Key_F2);
        });
    ASSERT_TRUE(PumpUntil([&] { return dialog.Answered() == 1 && !Frame().m_bConnecting; }, 30000));
    const std::string told = "The sample-changer run was ended after sample 0 of 3.\nThe settings its samples "
                             "changed were set back to what they were before it: THSL=" +
                             thresholdBefore + ";";
    EXPECT_FALSE(runningAtOpen);
    EXPECT_EQ(toldAtOpen, std::vector<std::string>{told});
    EXPECT_EQ(end.statusLine, told);
    EXPECT_EQ(Model().Config("THSL"), thresholdBefore);
}

// A second outside Start/Stop while the message of a tuning's end is up is
// a Start for no procedure: the acquisition starts, the tuning is not ended
// again, and its settings are not sent a second time.
TEST_F(ProceduresHearTheirDevice, AnOutsideStartWhileATuningsEndingIsToldStartsTheAcquisition)
{
    const std::size_t from = BeginATuningWhoseDeviceTakesItsTime();
    bool startedInTheMessage = false;
    m_prompter.whileShown = [&](const std::string& text) {
        if (text.rfind("The threshold tuning was ended", 0) != 0)
            return;
        EXPECT_EQ(Frame().RunningProcedure(), nullptr);
        PostFromOutside({"WM_COMMAND", "33081"});
        startedInTheMessage = PumpUntil([&] { return Model().McaEnabled(); }, 30000);
    };
    PostFromOutside({"WM_COMMAND", "33081"});
    ASSERT_TRUE(PumpUntil([&] { return !Frame().RunningProcedure() && startedInTheMessage; }, 60000))
        << ::testing::PrintToString(m_prompter.Texts());
    ASSERT_TRUE(EarlierRepliesAreIn());
    platform::PumpPending();
    EXPECT_EQ(ToldAll("The threshold tuning was ended").size(), 1u) << ::testing::PrintToString(m_prompter.Texts());
    EXPECT_EQ(Configs(Conversation(from)), std::vector<std::string>{"CONFIG THFA=12.00;"})
        << "the fast threshold set back once";
    EXPECT_TRUE(Model().McaEnabled()) << "the outside program's Start was carried out";
    m_prompter.whileShown = nullptr;
}

// The tuning restarted in its first step (the acquisition it started, before
// the device is asked to tune): it ends before the restarted unit is asked to
// tune its fast threshold, and says so.
TEST_F(ProceduresHearTheirDevice, ATuningRestartedInItsFirstStepAsksTheRestartedUnitNothing)
{
    sim::SimOptions o;
    o.behaviour.tuneDelay = 40;
    StartConnected(o);
    const std::string fastBefore = Model().Config("THFA");
    Command(ID_DPP_TUNE_THRESHOLDS);
    ASSERT_TRUE(PumpUntil([&] { return !Only(Conversation(), {"REQ_ENABLE_MCA"}).empty(); }, 30000));
    RestartDevice();
    ASSERT_TRUE(EndedAndTold("The threshold tuning was ended", 30000)) << "the tuning did not end";
    ExpectTheRestartedDeviceHeardNone({"CONFIG ", "REQ_TUNE_FAST_THRESHOLD", "REQ_ENABLE_MCA"});
    EXPECT_EQ(Model().Config("THFA"), fastBefore) << "the restarted unit's own fast threshold";
    const std::vector<std::string> told = ToldAll("The threshold tuning was ended");
    ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(m_prompter.Texts());
    EXPECT_NE(told[0].find("the device restarted"), std::string::npos) << told[0];
    // Nothing was set back on the restarted unit, and the message does not
    // say otherwise.
    EXPECT_EQ(told[0].find(" were set back to what they were before"), std::string::npos) << told[0];
}

// The advanced tuning restarted at each of its stages: it ends before it
// changes the restarted unit again, nothing of it is set back on that unit,
// and whatever of it did reach the restarted unit is said in its message.
TEST_F(ProceduresHearTheirDevice, AnAdvancedTuningRestartedAsItClearsThePresets)
{
    RestartTheAdvancedTuningAfter("CONFIG PRER=0;");
}

TEST_F(ProceduresHearTheirDevice, AnAdvancedTuningRestartedAsItMeasuresTheFastChannel)
{
    RestartTheAdvancedTuningAfter("CONFIG MCAS=FAST;");
}

TEST_F(ProceduresHearTheirDevice, AnAdvancedTuningRestartedOnceItSetTheFastThreshold)
{
    RestartTheAdvancedTuningAfter("CONFIG MCAS=NORM;");
}

TEST_F(ProceduresHearTheirDevice, AnAdvancedTuningRestartedAtTheLowestSlowThreshold)
{
    RestartTheAdvancedTuningAfter("CONFIG THSL=0.10;");
}

// The second step of a repeat run never begins on the device (a start lost
// only once is asked again and is no case here): the run does not wait for
// ever for a step that never began, nor end without a word: it ends, says
// why, and keeps what it saved.
TEST_F(ProceduresHearTheirDevice, ARepeatRunWhoseStepsStartIsRefusedEndsAndSaysSo)
{
    SecondStepNeverBegins("refuse@ENABLE_MCA=1000:parameter",
                          "the device refused the start of step 2 (DPP error: Bad Parameter)");
}

TEST_F(ProceduresHearTheirDevice, ARepeatRunWhoseStepsStartIsAlwaysLostEndsAndSaysSo)
{
    SecondStepNeverBegins("lose@ENABLE_MCA=1000", "the device stopped answering");
}

// F3 while the message of the noise test's end is up is a Start for no
// procedure: the acquisition starts, and the test is not ended again.
TEST_F(ProceduresHearTheirDevice, F3WhileTheNoiseTestsEndingIsToldStartsTheAcquisition)
{
    StartConnectedWithNoiseTraces();
    StartTheNoiseTest();
    bool startedInTheMessage = false;
    m_prompter.whileShown = [&](const std::string& text) {
        if (text.rfind("The noise test was ended", 0) != 0)
            return;
        EXPECT_EQ(Frame().RunningProcedure(), nullptr);
        Command(ID_MCA_START);
        startedInTheMessage = PumpUntil([&] { return Model().McaEnabled(); }, 30000);
    };
    Command(ID_MCA_START);
    ASSERT_TRUE(PumpUntil([&] { return !Frame().RunningProcedure() && startedInTheMessage; }, 60000))
        << ::testing::PrintToString(m_prompter.Texts());
    platform::PumpPending();
    EXPECT_EQ(ToldAll("The noise test was ended").size(), 1u) << ::testing::PrintToString(m_prompter.Texts());
    EXPECT_FALSE(Scope().IsWindowOpen());
    EXPECT_TRUE(Model().McaEnabled());
    m_prompter.whileShown = nullptr;
}
