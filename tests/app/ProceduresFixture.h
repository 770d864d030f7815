#pragma once
// The measurement procedures run from the main window against the simulated
// device: the window started and connected, what the device was asked, and
// the sample changer's window operated as an operator does.
#include "tests/app/DeviceFixture.h"
#include "tests/support/HubDeviceState.h"

#include "app/plot/Plot.h"
#include "app/runs/FrameProcedures.h"
#include "procedures/dialogs/ASCDlg.h"
#include "procedures/dialogs/OscilloscopeDlg.h"
#include "tests/procedures_dialogs/GrabSupport.h"
#include "tests/support/DialogAnswerer.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace apptest {

// The noise collection's question for the scope settings the test set.
inline const char* const kScopeSettingsCheck = "REQ_READBACK \"SCOT=?;SCOG=?;DACO=?;DACF=?;AUO1=?;\"";

inline const char* const kThreeSamples = "[Repeat Measure Setup]\r\nFilename=sample\r\nSamples=3\r\nDelay=0\r\n"
                                         "[Sample Setup]\r\nS1=THSL=1.50;\r\nS2=THSL=2.50;\r\nS3=THSL=3.50;\r\n";

class Procedures : public DeviceFrame {
protected:
    // A device on UDP whose time runs fast, the window started and
    // connected to it as the connect sequence leaves it.
    void StartConnected(sim::SimOptions o)
    {
        o.timeScale = kDeviceTimeScale;
        StartDevice(o);
        m_port = Device().Udp(0)->Port();
        ASSERT_TRUE(Start());
        ConnectUdp();
        CheckConnectionOnceAStatusCame();
        Session().ResumeAfterConnect();
        Settle();
    }

    // What the device was told and asked, from line `from` of its log on:
    // the texts of the configurations it received ("CONFIG <text>") and the
    // kinds of the other requests.
    std::vector<std::string> Conversation(std::size_t from = 0) const
    {
        std::vector<std::string> out;
        const std::vector<std::string> lines = RequestLines();
        for (std::size_t i = from; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            const std::size_t space = line.find(' ');
            const std::string kind = line.substr(0, space);
            if (kind == "REQ_CONFIG_TEXT" && space != std::string::npos) {
                std::string text = line.substr(space + 1);
                if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
                    text = text.substr(1, text.size() - 2);
                out.push_back("CONFIG " + text);
            } else {
                out.push_back(kind);
            }
        }
        return out;
    }
    // The entries of a conversation that name one of these.
    static std::vector<std::string> Only(const std::vector<std::string>& talk, const std::vector<std::string>& kinds)
    {
        std::vector<std::string> out;
        for (const std::string& entry : talk)
            for (const std::string& kind : kinds)
                if (entry.rfind(kind, 0) == 0)
                    out.push_back(entry);
        return out;
    }
    static std::vector<std::string> Configs(const std::vector<std::string>& talk) { return Only(talk, {"CONFIG "}); }

    // Every reply to a request sent before now has come in and been taken:
    // the device answers in order, and a status asked for now has come.
    // What shows that a command refused or done sent nothing more, and that
    // no late reply changes the live spectrum afterwards.
    bool EarlierRepliesAreIn()
    {
        Session().SendRequest(REQ_STATUS);
        return PumpUntil([&] { return Session().QueueIdle(); }, 15000);
    }

    // Counts of an acquisition started and stopped by the operator, not
    // saved: what the live spectrum holds then.
    double AcquireUnsavedCounts()
    {
        CommandDone(ID_MCA_START);
        EXPECT_TRUE(PumpUntil([&] { return LiveTotal() > 0; }, 15000));
        CommandDone(ID_MCA_START);
        EXPECT_EQ(State(), ACQ_STOPPED);
        return LiveTotal();
    }

    // Connected to a device whose own tuning of its fast threshold takes two
    // seconds, Tune Slow/Fast Thresholds, until the device was asked to tune:
    // where the conversation of the tuning begins.
    std::size_t BeginATuningWhoseDeviceTakesItsTime()
    {
        sim::SimOptions o;
        o.behaviour.tuneDelay = 40; // device seconds
        StartConnected(o);
        const std::size_t from = RequestLines().size();
        Command(ID_DPP_TUNE_THRESHOLDS);
        EXPECT_TRUE(PumpUntil([&] { return !Only(Conversation(from), {"REQ_TUNE_FAST_THRESHOLD"}).empty(); }, 30000));
        return from;
    }
    // A repeat run of `loops` steps saving into folder under prefix, with a
    // pause of that many seconds between steps, as its window leaves it set
    // up: it begins at the operator's next start.
    static void SetUpRepeatRun(const std::string& folder, const std::string& prefix, int loops,
                               double pauseSeconds = 0)
    {
        CSProfile& p = *g_Data.pProfile;
        p.RepeatMeasDirectory = folder;
        p.RepeatMeasFilename = prefix;
        p.RepeatMeasLoops = loops;
        p.RepeatMeasDelay = pauseSeconds;
        p.RepeatMeasEnable = 1;
    }
    // A repeat run of three steps "rep1.mca", ... into folder, each a second
    // of the device's; its pause so long that the operator's command comes
    // within it on any machine. Returns once its first step is saved and
    // what it asked of the device carried out.
    void RunTheFirstStepOfALongPausedRun(const std::string& folder)
    {
        Configure("PRET=1;");
        SetUpRepeatRun(folder, "rep", 3, 60);
        Command(ID_MCA_START);
        ASSERT_TRUE(PumpUntil([&] { return Exists(folder + "rep1.mca") && Settled(); }, 30000)) << RunState(0);
    }
    // A procedure's command, and the procedure carried out to its end (its
    // last requests answered).
    void ProcedureDone(UINT id)
    {
        Command(id);
        ASSERT_TRUE(PumpUntil([&] { return !Frame().RunningProcedure() && Settled(); }, 60000))
            << "the procedure did not end";
    }

    static void Click(ui::CControlMap& controls, int id) { controls.Get<QAbstractButton>(id)->click(); }
    static void Type(ui::CControlMap& controls, int id, const std::string& text)
    {
        controls.Get<QLineEdit>(id)->setText(QString::fromStdString(text));
    }
    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    static bool Exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }
    // A message an outside program posts to the window, through the endpoint
    // as pivlar-msg sends it.
    static void PostFromOutside(const QStringList& message)
    {
        const testsupport::ProgramResult r =
            testsupport::RunProgram(QStringLiteral(PIVLAR_MSG_PATH), QStringList{"post", "OvikWindow"} + message);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // The same message from several outside programs at once.
    static void PostFromOutsideAtOnce(const QStringList& message, int programs)
    {
        std::vector<std::unique_ptr<QProcess>> senders;
        for (int i = 0; i < programs; ++i) {
            senders.push_back(std::make_unique<QProcess>());
            senders.back()->start(QStringLiteral(PIVLAR_MSG_PATH), QStringList{"post", "OvikWindow"} + message);
        }
        for (const auto& sender : senders) {
            ASSERT_TRUE(PumpUntil([&] { return sender->state() == QProcess::NotRunning; }, 15000));
            ASSERT_EQ(sender->exitCode(), 0) << sender->readAllStandardError().toStdString();
        }
    }

    void PressPlotKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        ASSERT_NE(g_Data.pPlot, nullptr);
        QTest::keyClick(g_Data.pPlot, key, modifiers);
    }
    COscilloscopeDlg& Scope() { return *g_Data.scopeDlg; }
    // A device whose scope gives traces of spread 3 about 128, with no
    // source in front of its detector, connected.
    void StartConnectedWithNoiseTraces()
    {
        sim::SimOptions o;
        o.rate = 100;
        std::string error;
        ASSERT_TRUE(o.behaviour.ParseTrace("gauss:128:3", error)) << error;
        StartConnected(o);
    }
    // Ctrl+T, until the window is open in noise mode.
    void StartTheNoiseTest()
    {
        PressPlotKey(Qt::Key_T, Qt::ControlModifier);
        ASSERT_TRUE(PumpUntil([&] { return g_Data.scopeDlg && Scope().IsWindowOpen(); }, 15000))
            << "the window opens in noise mode";
    }
    // Calculate Noise, continuous or a single collection; a single one is
    // waited for to its end, which comes a poll at a time.
    void CalculateNoise(bool continuous)
    {
        auto* box = Scope().Controls().Get<QCheckBox>(IDC_NOISE_CONTINUOUS);
        if (box->isChecked() != continuous)
            box->click();
        Click(Scope().Controls(), IDC_NOISE_CALCULATE);
        if (!continuous) {
            ASSERT_TRUE(PumpUntil([&] { return !Scope().CollectionRunning(); }, 60000));
        }
    }
    // A VN2 with its sample changer (its other options as given), connected,
    // and a procedure of three samples as the only one in the procedure
    // folder.
    void StartConnectedWithASampleChanger(sim::SimOptions o = {}, const char* procedure = kThreeSamples)
    {
        o.model = MODEL_VN2;
        StartConnected(o);
        PutThreeSampleProcedure(procedure);
    }
    void PutThreeSampleProcedure(const char* procedure = kThreeSamples)
    {
        ASSERT_EQ(testsupport::HubDevice().dppStatus.AscPresent, 1) << "the device reports its sample changer";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(HomeFile("ASC"))));
        PutProgramFile("ASC/three.dpc", procedure);
    }

    // The sample changer's window as the operator uses it, each step once the
    // window is ready for it: once the window has the changer enabled, the
    // procedure list made from the ASC folder, its one procedure chosen and
    // run; when the run has ended (the window's status timer stopped), Done.
    // Given stopWhen, the operator ends the run as soon as it holds for the
    // run's status text, once: with `stop` when given, else with Stop ASC
    // Procedure. The window's own waits run below these steps, so none of
    // them waits itself (`stop` may, for what it checks). What the window
    // said at the end.
    struct AscEnd {
        std::string statusText;
        std::string statusLine;
    };
    AscEnd RunTheOnlyProcedureInTheSampleChangersWindow(
        const std::function<bool(const std::string& statusText)>& stopWhen = {},
        const std::function<void()>& stop = {})
    {
        QPointer<CASCDlg> window;
        testsupport::DialogAnswerer<CASCDlg> found([&](CASCDlg& dlg) { window = &dlg; });
        enum { kOpening, kRunning, kStopped, kDone } step = kOpening;
        AscEnd end;
        QElapsedTimer elapsed;
        elapsed.start();
        QTimer operatorSteps;
        operatorSteps.setInterval(50);
        QObject::connect(&operatorSteps, &QTimer::timeout, [&] {
            if (!window || step == kDone)
                return;
            ui::CControlMap& c = window->Controls();
            if (elapsed.elapsed() > 60000) {
                ADD_FAILURE() << "step " << step << ": " << c.GetText(IDC_ASC_STATUS_LINE) << " / "
                              << c.GetText(IDC_ASC_STATUS_TEXT);
                step = kDone;
                Click(c, IDCANCEL);
            } else if (step == kOpening
                       && c.GetText(IDC_ASC_STATUS_LINE) == "ASC is Enabled, ASC Ready For Repeat Measurement") {
                step = kRunning;
                Click(c, IDC_ASC_CREATE_LIST);
                auto* list = c.Get<QComboBox>(IDC_ASC_PROCEDURES);
                EXPECT_EQ(list->count(), 1);
                emit list->activated(0);
                EXPECT_TRUE(c.IsEnabled(IDC_ASC_RUN)) << c.GetText(IDC_ASC_CONTENT);
                // The run starts the window's status timer before it waits
                // for anything; the main window carries the run on, and the
                // timer's tick that sees the run over stops it.
                Click(c, IDC_ASC_RUN);
            } else if (step == kRunning && stopWhen && window->StatusTimerRunning()
                       && stopWhen(c.GetText(IDC_ASC_STATUS_TEXT))) {
                step = kStopped;
                if (stop)
                    stop();
                else
                    Click(c, IDC_ASC_STOP);
            } else if ((step == kRunning || step == kStopped) && !window->StatusTimerRunning()
                       && !Frame().RunningProcedure()) {
                step = kDone;
                end.statusText = c.GetText(IDC_ASC_STATUS_TEXT);
                end.statusLine = c.GetText(IDC_ASC_STATUS_LINE);
                grabtest::Keep(grabtest::Grab(*window), "sample-changer.png");
                Click(c, IDOK);
            }
        });
        operatorSteps.start();
        Command(ID_MCA_REPEAT_TEST);
        EXPECT_EQ(step, kDone);
        return end;
    }

    // 1 while the repeat run is under way, else 0; the same for any
    // procedure.
    int RepeatRunning() { return Frame().Procedures().RepeatRun().UnderWay() ? 1 : 0; }
    int ProcedureRunning() { return Frame().RunningProcedure() ? 1 : 0; }

    // Where a repeat run stands and what the device heard since `from`, for
    // a run that did not end.
    std::string RunState(std::size_t from)
    {
        const CRepeatRun& run = Frame().Procedures().RepeatRun();
        std::ostringstream out;
        out << "running " << RepeatRunning() << ", step " << run.StepsDone() << " of " << run.Plan().loops
            << ", acquisition \"" << Session().AcqStatusText() << "\"; the device heard:";
        for (const std::string& entry : Conversation(from))
            out << ' ' << entry.substr(0, 40);
        return out.str();
    }

    // The paragraphs the operator was told that begin so, each up to its
    // box's next paragraph: an ending told with the device's news that
    // ended it (a restart, the data held) is one box of paragraphs.
    std::vector<std::string> ToldAll(const std::string& start) const
    {
        std::vector<std::string> told;
        for (const std::string& text : m_prompter.Texts()) {
            for (std::size_t at = 0; at != std::string::npos && at <= text.size();) {
                const std::size_t next = text.find("\n\n", at);
                const std::string paragraph = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
                if (paragraph.rfind(start, 0) == 0)
                    told.push_back(paragraph);
                at = next == std::string::npos ? next : next + 2;
            }
        }
        return told;
    }
    // The box that says this, whole ("": none).
    std::string BoxSaying(const std::string& piece) const
    {
        for (const std::string& text : m_prompter.Texts())
            if (text.find(piece) != std::string::npos)
                return text;
        return std::string();
    }
    // The procedure under way has ended and the operator has been told so
    // (a text that begins with `start`): the ending's message comes from
    // the message loop once the end has unregistered the procedure, so it
    // is waited for, not looked for at once. `also` must hold too.
    bool EndedAndTold(const std::string& start, int ms, const std::function<bool()>& also = {})
    {
        return PumpUntil([&] { return !Frame().RunningProcedure() && !ToldAll(start).empty() && (!also || also()); },
                         ms);
    }
    // The first of them ("" when nothing was): the program tells of the
    // restart itself as well.
    std::string Told(const std::string& start) const
    {
        const std::vector<std::string> told = ToldAll(start);
        return told.empty() ? std::string() : told.front();
    }
    // Where the device started by StartConnected answers, and answers again
    // once started anew.
    std::uint16_t m_port = 0;
};

// The device restarted at its address while a procedure runs, as a power
// cycle does it: the in-process device stopped and started again on the
// same UDP port, back at its own settings with nothing counted (and a
// request log of its own). The program learns of it from the device's
// status; the procedure ends, sends the restarted device nothing of its
// own or of what it would have set back, and tells the operator why.
class RestartedDevice : public Procedures {
protected:
    // The device's options for a start at its address, whether it runs now
    // or was stopped.
    sim::SimOptions AtItsAddress()
    {
        sim::SimOptions o = Device().Options();
        o.udp = {"127.0.0.1:" + std::to_string(m_port)};
        return o;
    }
    // Started again at its address, at its own settings with nothing
    // counted, with these faults.
    void RestartDevice(const std::string& faults = "")
    {
        sim::SimOptions o = AtItsAddress();
        o.fault = faults;
        StartDevice(o);
    }
    // The device stopped: nothing answers at its address until it is
    // started again.
    void StopDevice() { Device().Stop(); }
    // Nothing of these went to the restarted device, once what was asked
    // of it before now has been answered.
    void ExpectTheRestartedDeviceHeardNone(const std::vector<std::string>& kinds)
    {
        ASSERT_TRUE(EarlierRepliesAreIn());
        const std::vector<std::string> heard = Conversation();
        EXPECT_TRUE(Only(heard, kinds).empty()) << ::testing::PrintToString(heard);
    }
    static constexpr const char* kOwnSettingsAgain =
        "the device holds its own settings again, and nothing was sent to it once the restart was found.";
};

} // namespace apptest
