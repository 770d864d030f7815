// The oscilloscope window over fakes: filling from the read-back, hidden
// rows by model, the refill rule, typed values, the noise test's window
// side (opening, closing, Esc and close during a collection), capture,
// moving, the drawn trace, and traces taken from a device that restarts,
// stops answering, loses a send or is set by another program.
#include "procedures/dialogs/OscilloscopeDlg.h"

#include "core/DeviceDataRecord.h"
#include "core/SProfile.h"
#include "device/Acq.h"
#include "procedures/ProcedureDoor.h"
#include "procedures/dialogs/Oscilloscope.h"
#include "res/resource.h"
#include "tests/procedures_dialogs/GrabSupport.h"
#include "tests/procedures_dialogs/ScopeFakes.h"
#include "tests/support/GrabWindow.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"
#include "tests/ui/ScreenFit.h"
#include "tests/ui/TextFit.h"
#include "ui/draw/ColorRef.h"
#include "ui/controls/SpinButtonCtrl.h"
#include "ui/print/WindowCapture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

using namespace proctest;
using namespace scopetest;

namespace {

struct Scope : ::testing::Test {
    Scope() : frame(bench.data)
    {
        bench.device.standardReadback = "MCAC=1024;" + frame.reply;
        // The same as a query of those settings finds them, and what the
        // device is sent changes them.
        for (const auto& [key, value] : std::map<std::string, std::string>{
                 {"SCOT", "50"}, {"SCOG", "4"}, {"DACO", "INPUT"}, {"DACF", "0"}, {"AUO1", "ICR"}})
            bench.device.settings[key] = value;
        bench.device.standardFollows = true;
        bench.profile.device_type = MODEL_TQ4;
        CDeviceDataRecord& d = bench.data;
        d.strScopeDACO = "SHAPED";
        d.strScopeINOF = "-12";
        d.strScopeDACF = "25";
        d.strScopeAUO1 = "ICR";
        d.strScopeSCOE = "FALLING";
        d.strScopeSCOT = "12";
        d.strScopeSCOG = "4";
        d.dPeakingTime = 3.2;
    }
    COscilloscopeDlg& Open()
    {
        dlg.reset();
        dlg = std::make_unique<COscilloscopeDlg>(link ? bench.Host().Through(*link) : bench.Host(), frame, frame);
        dlg->OpenWindow();
        return *dlg;
    }
    QComboBox* Combo(int id) { return dlg->Controls().Get<QComboBox>(id); }
    std::string Text(int id) { return dlg->Controls().GetText(id); }
    bool Shown(int id) { return dlg->Controls().IsShown(id); }
    void Click(int id) { dlg->Controls().Get<QAbstractButton>(id)->click(); }
    // The operator picks an item of a combo.
    void Pick(int id, const char* item)
    {
        const int index = Combo(id)->findText(QString::fromLatin1(item));
        ASSERT_GE(index, 0) << item;
        Combo(id)->setCurrentIndex(index);
        emit Combo(id)->activated(index);
    }
    // The operator types into an edit and leaves it.
    void Type(int id, const char* text)
    {
        auto* edit = dlg->Controls().Get<QLineEdit>(id);
        edit->setText(QString::fromLatin1(text));
        emit edit->textEdited(edit->text());
        emit edit->editingFinished();
    }
    std::vector<std::string> Sent()
    {
        bench.clock.RunFor(5);
        return bench.device.Logged("CONFIG ");
    }
    // A read-back reply as the main window stores it.
    void Readback(const char* daco)
    {
        bench.data.strScopeDACO = daco;
        bench.data.bReadbackValuesReady = 1;
    }

    testsupport::ScriptedPrompter prompter;
    Bench bench;
    FakeScopeFrame frame;
    // The way to the device the window is given (the bench's device when
    // null).
    IDeviceControl* link = nullptr;
    std::unique_ptr<COscilloscopeDlg> dlg;
};

} // namespace

TEST_F(Scope, OpeningShowsTheReadBackSettingsAndHidesTheChannelRowsOfModel8)
{
    constexpr int kChannelRows[] = {IDC_DACO_COMBO, IDC_INOF_COMBO, IDC_INOF_EDIT, IDC_DACF_EDIT,
                                    IDC_SCOPE_CHANNEL_GROUP, IDC_SCOPE_OFFSET_GROUP, IDC_SCOPE_DACF_SPIN};
    for (int model : {MODEL_TQ4, MODEL_ORVELD}) {
        bench.profile.device_type = model;
        Open();
        EXPECT_EQ(Combo(IDC_DACO_COMBO)->currentText().toStdString(), "SHAPED");
        EXPECT_EQ(Combo(IDC_INOF_COMBO)->currentText().toStdString(), "+-####") << "a number: the typed-value item";
        EXPECT_EQ(Text(IDC_INOF_EDIT), "-12");
        EXPECT_EQ(Text(IDC_DACF_EDIT), "25");
        EXPECT_EQ(Combo(IDC_AUO1_COMBO)->currentText().toStdString(), "ICR");
        EXPECT_FALSE(Shown(IDC_AUO1_EDIT)) << "a fixed choice hides the edit";
        EXPECT_EQ(Combo(IDC_SCOE_COMBO)->currentText().toStdString(), "FALLING");
        EXPECT_EQ(Combo(IDC_SCOG_COMBO)->currentText().toStdString(), "4");
        EXPECT_EQ(dlg->View().TriggerMarker(), 2);
        EXPECT_EQ(bench.data.nScopeSelection, 2);
        EXPECT_EQ(Text(IDC_SCOPE_TIMEBASE), "12.8uS/Div");
        EXPECT_FALSE(Shown(IDC_NOISE_GROUP)) << "no noise test";
        EXPECT_EQ(frame.window, dlg->GetSafeHwnd());
        for (int id : kChannelRows)
            EXPECT_EQ(Shown(id), model != MODEL_ORVELD) << model << " " << id;
        EXPECT_TRUE(Shown(IDC_AUO1_COMBO)) << "the trigger rows stay";
        EXPECT_TRUE(Shown(IDC_SCOG_COMBO));
    }
    frame.clock80 = true;
    bench.data.dPeakingTime = 1.62;
    Open();
    EXPECT_EQ(Text(IDC_SCOPE_TIMEBASE), "Not Available");
    EXPECT_TRUE(bench.device.Logged("CONFIG").empty()) << "filling sends nothing";
}

TEST_F(Scope, TheWindowsOwnChangeIsNotRefilledByItsReadBackWhileOthersAre)
{
    Open();
    Pick(IDC_DACO_COMBO, "FAST");
    // The read-back that follows the window's own change: in before the
    // device has carried out what is asked after the send.
    Readback("SHAPED");
    EXPECT_EQ(Sent(), std::vector<std::string>{"CONFIG DACO=FAST;"});
    dlg->OnRefreshTimer();
    EXPECT_EQ(Combo(IDC_DACO_COMBO)->currentText().toStdString(), "FAST");
    EXPECT_EQ(bench.data.bReadbackValuesReady, 0);

    Readback("PEAK"); // the configuration window changed it
    dlg->OnRefreshTimer();
    EXPECT_EQ(Combo(IDC_DACO_COMBO)->currentText().toStdString(), "PEAK");
    EXPECT_EQ(bench.data.bReadbackValuesReady, 0) << "taken once";
    dlg->OnRefreshTimer();
    EXPECT_EQ(Combo(IDC_DACO_COMBO)->currentText().toStdString(), "PEAK");
    EXPECT_EQ(Sent().size(), 1u) << "a refill sends nothing";

    Pick(IDC_SCOT_COMBO, "87");
    EXPECT_EQ(dlg->View().TriggerMarker(), 0);
    EXPECT_EQ(bench.data.nScopeSelection, 0);
    EXPECT_EQ(Sent().back(), "CONFIG SCOT=87;");
}

TEST_F(Scope, TypedValuesAreCheckedBeforeTheyAreSent)
{
    Open();
    struct Case {
        int edit;
        const char* text;
        const char* sent; // nullptr: refused with a message, "" nothing sent
    };
    const Case cases[] = {
        {IDC_DACF_EDIT, "5;HVSE=900", nullptr},
        {IDC_DACF_EDIT, "500", nullptr},
        {IDC_DACF_EDIT, "-20", "CONFIG DACF=-20;"},
        {IDC_DACF_EDIT, "", ""},
        {IDC_INOF_EDIT, "AUTO=1", nullptr},
        {IDC_INOF_EDIT, "2047", "CONFIG INOF=2047;"},
    };
    for (const Case& c : cases) {
        const std::size_t before = Sent().size();
        prompter.shown.clear();
        Type(c.edit, c.text);
        const auto sent = Sent();
        if (!c.sent) {
            EXPECT_EQ(prompter.shown.size(), 1u) << c.text;
            EXPECT_EQ(sent.size(), before) << c.text;
        } else if (!*c.sent) {
            EXPECT_TRUE(prompter.shown.empty()) << c.text;
            EXPECT_EQ(sent.size(), before) << c.text;
        } else {
            ASSERT_EQ(sent.size(), before + 1) << c.text;
            EXPECT_EQ(sent.back(), c.sent);
        }
    }
    EXPECT_EQ(bench.profile.strInputOffsetTxt, "2047") << "typed text kept for the next start";

    // The arrows step the value and send it.
    const std::size_t before = Sent().size();
    dlg->Controls().Get<CSpinButtonCtrl>(IDC_SCOPE_INOF_SPIN)->Step(-1);
    EXPECT_EQ(Text(IDC_INOF_EDIT), "2046");
    ASSERT_EQ(Sent().size(), before + 1);
    EXPECT_EQ(Sent().back(), "CONFIG INOF=2046;");

    // Leaving an edit without typing sends nothing again.
    emit dlg->Controls().Get<QLineEdit>(IDC_INOF_EDIT)->editingFinished();
    EXPECT_EQ(Sent().size(), before + 1);
}

TEST_F(Scope, ANoiseTestOpensTheWindowInNoiseModeAndClosingRestoresTheSettings)
{
    dlg = std::make_unique<COscilloscopeDlg>(bench.Host(), frame, frame);
    dlg->RunNoiseTest();
    bench.clock.RunFor(5000);
    ASSERT_TRUE(dlg->IsWindowOpen());
    EXPECT_TRUE(frame.active);
    EXPECT_TRUE(dlg->View().NoiseMode());
    EXPECT_EQ(dlg->View().TraceColor(), COscilloscope::kNoiseTraceColor);
    for (int id : {IDC_NOISE_GROUP, IDC_NOISE_PREVIEW, IDC_NOISE_CALCULATE, IDC_NOISE_RESULT, IDC_NOISE_STATUS})
        EXPECT_TRUE(Shown(id)) << id;
    EXPECT_FALSE(Shown(IDC_NOISE_MEAN));
    EXPECT_FALSE(dlg->Controls().IsEnabled(IDC_NOISE_FANO_VALUE)) << "Noise without Fano is chosen";
    EXPECT_TRUE(dlg->Controls().Get<QCheckBox>(IDC_NOISE_CONTINUOUS)->isChecked());
    EXPECT_EQ(Text(IDC_NOISE_UNIT), "Channels");
    EXPECT_EQ(Text(IDC_NOISE_CAL), "12.501");
    EXPECT_EQ(Text(IDC_NOISE_FANO_VALUE), "119.0");
    EXPECT_EQ(Sent(), std::vector<std::string>{"CONFIG SCOT=-25;SCOG=16;DACO=SHAPED;DACF=50;AUO1=SCA8;"});

    Click(IDC_NOISE_FANO);
    EXPECT_TRUE(dlg->Controls().IsEnabled(IDC_NOISE_FANO_VALUE));
    Click(IDC_NOISE_RMS);
    EXPECT_EQ(Text(IDC_NOISE_RESULT_LABEL), "RMS");
    EXPECT_EQ(dlg->NoiseCalc().fwhm, 0);

    Click(IDC_SCOPE_CLOSE);
    EXPECT_FALSE(dlg->IsWindowOpen());
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(Sent().back(), "CONFIG " + frame.reply) << "the saved settings go back";
    EXPECT_FALSE(frame.active);
    EXPECT_FALSE(dlg->View().NoiseMode());
    EXPECT_EQ(frame.window, nullptr);

    dlg->OpenWindow();
    EXPECT_FALSE(Shown(IDC_NOISE_GROUP)) << "reopened without a noise test";
}

TEST_F(Scope, EscDoesNotCloseXWaitsForTheCollectionAndClosingEndsIt)
{
    dlg = std::make_unique<COscilloscopeDlg>(bench.Host(), frame, frame);
    dlg->RunNoiseTest();
    bench.clock.RunFor(5000);
    const Trace trace = Pulse();
    frame.onPoll = [&](int n) {
        frame.Deliver(trace);
        if (n == 3) {
            QTest::keyClick(dlg.get(), Qt::Key_Escape);
            EXPECT_TRUE(dlg->IsWindowOpen()) << "Esc";
        } else if (n == 4) {
            Click(IDC_SCOPE_CLOSE);
            EXPECT_TRUE(dlg->IsWindowOpen()) << "X during a collection";
        } else if (n == 5) {
            dlg->close();
        }
    };
    Click(IDC_NOISE_CALCULATE);
    // The device is found to hold the test's settings before the first poll.
    bench.clock.RunFor(bench.device.readbackDelayMs);
    // Each poll is asked once the one before has ended, from the message
    // loop.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !dlg->IsWindowOpen(); }, 30000));
    EXPECT_EQ(frame.polls, 5) << "closing ended the collection";
    EXPECT_FALSE(dlg->CollectionRunning());
    EXPECT_FALSE(dlg->IsWindowOpen());
    EXPECT_EQ(prompter.Texts(), std::vector<std::string>{"Please stop noise test before closing dialog.\n\n"
                                                             "\tPress \"Preview Noise\"\n\t\tOR\n"
                                                             "\t\"Calculate Noise\" to stop noise test."});
    EXPECT_EQ(Sent().back(), "CONFIG " + frame.reply);
    EXPECT_FALSE(frame.active);
}

TEST_F(Scope, ATraceIsDrawnAndCapturedToAFileAndTheClipboard)
{
    Open();
    frame.Deliver(Pulse());
    const QImage screen = dlg->View().Image();
    EXPECT_GT(grabtest::CountColour(screen, ui::ToQColor(COscilloscope::kTraceColor)), 300);
    EXPECT_GT(grabtest::CountColour(screen, ui::ToQColor(COscilloscope::kGridColor)), 7 * 2 * 200);

    Click(IDC_SCOPE_PERSISTENCE); // starts on a fresh screen
    frame.Deliver(Pulse());
    frame.Deliver(Pulse(20, 120));
    const int persisted = grabtest::CountColour(dlg->View().Image(), ui::ToQColor(COscilloscope::kTraceColor));
    EXPECT_GT(persisted, grabtest::CountColour(screen, ui::ToQColor(COscilloscope::kTraceColor)) + 200)
        << "both traces stay";
    Click(IDC_SCOPE_CLEAR);
    EXPECT_LT(grabtest::CountColour(dlg->View().Image(), ui::ToQColor(COscilloscope::kTraceColor)), 300);

    // The capture goes to the spectra folder, and the status line says so.
    testsupport::TempDir spectra;
    bench.profile.spectra_directory = spectra.Path();
    Click(IDC_SCOPE_CAPTURE);
    const QString path = QString::fromStdString(spectra.File("Ulvem_OSC-tmp.bmp"));
    EXPECT_EQ(dlg->CapturePath(), path.toStdString());
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_GT(QFileInfo(path).size(), 100000);
    // Said on the status line, the path shortened in its middle to fit,
    // and whole in its tip.
    const std::string said = std::string("Oscilloscope Window capture successful... saved as ");
    const auto* status = dlg->Controls().Get<QLabel>(IDC_SCOPE_STATUS);
    const std::string text = dlg->StatusText();
    EXPECT_EQ(text.rfind(said, 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - std::strlen("Ulvem_OSC-tmp.bmp")), "Ulvem_OSC-tmp.bmp");
    EXPECT_LE(QFontMetrics(status->font()).horizontalAdvance(status->text()), status->contentsRect().width());
    EXPECT_EQ(status->toolTip(), path);
    grabtest::Keep(grabtest::Grab(*dlg), "oscilloscope-capture-said.png");
    EXPECT_FALSE(QApplication::clipboard()->image().isNull());
    QFile::remove(path);
}

// The status line speaks of the session it was said in: opened again, by
// itself or by a noise test, the window says nothing of the last one.
TEST_F(Scope, OpenedAgainTheStatusLineSaysNothingOfTheLastSession)
{
    testsupport::TempDir spectra;
    bench.profile.spectra_directory = spectra.Path();
    bench.device.connected = true;
    bench.device.acqState = ACQ_STOPPED;
    struct Case {
        const char* what;
        int button;
        bool noiseTest;
    };
    for (const Case c : {Case{"a capture, then the noise test", IDC_SCOPE_CAPTURE, true},
                         Case{"a capture, then the oscilloscope", IDC_SCOPE_CAPTURE, false},
                         Case{"an armed trigger, then the oscilloscope", IDC_SCOPE_ARM, false}}) {
        SCOPED_TRACE(c.what);
        Open();
        Click(c.button);
        ASSERT_FALSE(dlg->StatusText().empty());
        Click(IDC_SCOPE_CLOSE);
        ASSERT_FALSE(dlg->IsWindowOpen());
        if (c.noiseTest) {
            dlg->RunNoiseTest();
            bench.clock.RunFor(5000);
        } else {
            dlg->OpenWindow();
        }
        ASSERT_TRUE(dlg->IsWindowOpen());
        EXPECT_EQ(dlg->StatusText(), "");
        Click(IDC_SCOPE_CLOSE);
    }
}

TEST_F(Scope, TheWindowIsDraggedByItsBody)
{
    Open();
    dlg->move(100, 100);
    const QPoint start = dlg->pos();
    const QPoint inside(200, 340); // the panel below the screen
    QMouseEvent press(QEvent::MouseButtonPress, inside, dlg->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(dlg.get(), &press);
    const QPoint to = dlg->mapToGlobal(inside) + QPoint(40, 25);
    QMouseEvent drag(QEvent::MouseMove, dlg->mapFromGlobal(to), to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dlg.get(), &drag);
    EXPECT_EQ(dlg->pos(), start + QPoint(40, 25));
}

TEST_F(Scope, ArmTriggerSaysWhatItWaitsForAndFetchesTheTraceWithoutAnAcquisition)
{
    Open();
    const auto statusRequests = [this] { return bench.device.Logged("REQ " + std::to_string(REQ_STATUS)).size(); };
    const auto traceArrives = [this](bool rearmed) {
        frame.trace = Pulse();
        ::SendMessage(frame.window, WM_SCOPE_DATA, 0, rearmed ? 1 : 0);
    };

    bench.device.connected = false;
    Click(IDC_SCOPE_ARM);
    EXPECT_EQ(dlg->StatusText(), "Not connected: there is no trigger to arm");
    EXPECT_EQ(frame.arms, 0);

    bench.device.connected = true;
    bench.device.acqState = ACQ_STOPPED;
    Click(IDC_SCOPE_ARM);
    EXPECT_EQ(frame.arms, 1);
    EXPECT_EQ(dlg->StatusText(), "Trigger armed: waiting for a pulse to trigger the trace");
    // Nothing else asks for the status that announces the trace.
    dlg->OnRefreshTimer();
    dlg->OnRefreshTimer();
    EXPECT_EQ(statusRequests(), 2u);

    traceArrives(false);
    EXPECT_EQ(dlg->View().Trace(), frame.trace);
    EXPECT_EQ(dlg->StatusText(), "Trace taken: Arm Trigger waits for the next one");
    dlg->OnRefreshTimer();
    EXPECT_EQ(statusRequests(), 2u) << "no trace is awaited";

    // A trace read with a re-arm leaves the trigger waiting again.
    Click(IDC_SCOPE_ARM);
    traceArrives(true);
    EXPECT_EQ(dlg->StatusText(), "Trigger armed: waiting for a pulse to trigger the trace");
    EXPECT_TRUE(dlg->AwaitingTrace());

    // While an acquisition runs its own status polls bring the trace.
    bench.device.acqState = ACQ_ACQUIRING;
    const std::size_t before = statusRequests();
    dlg->OnRefreshTimer();
    EXPECT_EQ(statusRequests(), before);
}

TEST_F(Scope, EveryTextIsWholeAtTheDefaultFontAndAtOneAndAHalfTimesIt)
{
    frame.active = true; // the noise controls shown too
    bench.data.strScopeAUO1 = "3";
    Open();
    EXPECT_EQ(dlg->Controls().Get<QLabel>(IDC_NOISE_BUSY)->text(), QString(QChar(0x25CF))) << "the busy mark";
    const double defaultScale = dlg->Scale();
    struct Font {
        bool enlarged;
        const char* name;
    };
    for (const Font f : {Font{false, "oscilloscope-texts"}, Font{true, "oscilloscope-texts-1.5x"}}) {
        if (f.enlarged)
            dlg->setFont(textfit::Enlarged(*dlg));
        // The longest texts: the limits of the input and DAC offsets, and
        // the noise figures.
        ASSERT_TRUE(Shown(IDC_SCOPE_INOF_LIMITS));
        ASSERT_TRUE(Shown(IDC_SCOPE_DACF_LIMITS));
        dlg->ShowFigures("0.185 [16]", "0.000", "0.000", "Packets:16 G:16 B:0 MSecs:522");
        EXPECT_EQ(textfit::WindowClips(*dlg), "") << f.name;
        testsupport::GrabWindow(*dlg, f.name);
    }
    EXPECT_GT(dlg->Scale(), defaultScale) << "the controls grew with the font";
    EXPECT_GE(dlg->width(), dlg->Controls().Get(IDC_SCOPE_CLOSE)->geometry().right());
}

// "_" minimises the window; opening it again, or a noise test, brings it
// back at its size, and a window closed while minimised opens at its size.
TEST_F(Scope, AMinimisedWindowComesBackWhenItIsOpenedAgain)
{
    Open();
    Click(IDC_SCOPE_MINIMIZE);
    ASSERT_TRUE(dlg->isMinimized());
    dlg->OpenWindow();
    EXPECT_FALSE(dlg->isMinimized());
    EXPECT_TRUE(dlg->isVisible());

    Click(IDC_SCOPE_MINIMIZE_SMALL);
    ASSERT_TRUE(dlg->isMinimized());
    dlg->DestroyWindow();
    dlg->OpenWindow();
    EXPECT_FALSE(dlg->isMinimized());
    EXPECT_TRUE(dlg->isVisible());

    Click(IDC_SCOPE_MINIMIZE);
    dlg->RunNoiseTest();
    bench.clock.RunFor(5000);
    EXPECT_TRUE(dlg->View().NoiseMode());
    EXPECT_FALSE(dlg->isMinimized()) << "the noise test shows the window it runs in";
}

// ---------------------------------------------------------------------------
// The window on the screens people have

namespace {

struct FitsTheScreen : Scope {};

} // namespace

// The full view with the noise controls, and the compact view of the panel
// alone: on the screen, nothing cut by the window's outline.
TEST_F(FitsTheScreen, TheOscilloscopeInBothViews)
{
    frame.active = true;
    Open();
    dlg->ShowFigures("0.185 [16]", "0.000", "0.000", "Packets:16 G:16 B:0 MSecs:522");
    testsupport::ExpectFits(*dlg, "oscilloscope-full");
    for (int id : {IDC_SCOPE_CLOSE, IDC_SCOPE_MINIMIZE, IDC_SCOPE_ARM, IDC_NOISE_CALCULATE})
        EXPECT_TRUE(dlg->Controls().Get(id)->isVisible()) << id;

    Click(IDC_SCOPE_COMPACT_VIEW);
    ASSERT_TRUE(dlg->CompactView());
    testsupport::ExpectFits(*dlg, "oscilloscope-compact");
    for (int id : {IDC_SCOPE_FULL_VIEW, IDC_SCOPE_MINIMIZE_SMALL, IDC_SCOPE_VIEW})
        EXPECT_TRUE(dlg->Controls().Get(id)->isVisible()) << id;
    EXPECT_FALSE(dlg->Controls().Get(IDC_SCOPE_ARM)->isVisible()) << "the controls beside the panel are put away";

    Click(IDC_SCOPE_FULL_VIEW);
    EXPECT_FALSE(dlg->CompactView());
    EXPECT_TRUE(dlg->Controls().Get(IDC_SCOPE_ARM)->isVisible());
    testsupport::ExpectFits(*dlg, "oscilloscope-full-again");
}

TEST(OnCommonScreens, TheOscilloscopeFitsAtOneAndOneAndAHalfTimes)
{
    testsupport::RunFitTestsOnScreens(testsupport::CommonScreens());
}


// ---------------------------------------------------------------------------
// Traces taken while the device holds the settings shown

namespace {

// What the status line says while traces are taken.
const char* const kArmed = "Trigger armed: waiting for a pulse to trigger the trace";
const char* const kFoundSentAgain = "The device held other settings: the settings shown were sent to it again.";
const char* const kRestartSentAgain = "The device restarted: the settings shown were sent to it again.";
const char* const kNotAnswering = "The device does not answer: the trigger is armed again when it does.";
const char* const kLinkGone = "Not connected: the trigger is armed again once the device answers.";
const char* const kHoldsOthers = "The device holds other settings than those shown: no trace is drawn.";

// A way to the device on which the next sends of settings are lost before
// they reach it: neither carried out nor answered.
class LossyLink : public CProcedureDoor {
public:
    explicit LossyLink(FakeDevice& device) : CProcedureDoor(device), m_device(device) {}
    void PostConfiguration(const std::string& commands, bool full) override
    {
        if (lose > 0) {
            --lose;
            m_device.Note("LOST " + commands);
            return;
        }
        CProcedureDoor::PostConfiguration(commands, full);
    }
    int lose = 0;

private:
    FakeDevice& m_device;
};

// What the others that keep the device (the procedures, a window) hear.
struct HeardNews : IDeviceNewsListener {
    void DeviceLost(DeviceLoss) override {}
    void SettingsChangedElsewhere(const std::string& why) override { changed.push_back(why); }
    std::vector<std::string> changed;
};

// The window taking traces with Auto ReArm, the device behind it holding
// what the window shows (as its record read it back). The device's trigger,
// once armed by the window, gives a trace every 100 ms of the bench's clock
// (read with a re-arm, the trigger waits again); a restart loses the armed
// trigger; a device that does not answer gives none. The window's refresh
// timer runs on the bench's clock.
struct ScopeTakingTraces : Scope {
    // A trace as the device gave it: when, whether the device held the
    // settings the window showed then, whether the window drew it, whether
    // the screen then showed a trace the device gave under other settings,
    // and what the status line said then.
    struct Given {
        std::int64_t at;
        bool underShown;
        bool drawn;
        bool screenOfOthers;
        std::string said;
    };

    ScopeTakingTraces() : lossy(bench.device)
    {
        link = &lossy;
        bench.device.connected = true;
        bench.device.acqState = ACQ_STOPPED;
        bench.profile.ScopeAutoReArm = 1;
        bench.device.settings.clear();
        PutShownBack();
        bench.procedures.Listen(news);
        m_traces = bench.clock.Every(100, [this] { GiveTrace(); });
        m_ticks = bench.clock.Every(500, [this] {
            if (dlg && dlg->IsWindowOpen())
                dlg->OnRefreshTimer();
        });
    }
    ~ScopeTakingTraces() override
    {
        *m_traces = false;
        *m_ticks = false;
        bench.procedures.StopListening(news);
    }

    // The settings the window shows, by key.
    std::map<std::string, std::string> ShownSettings()
    {
        return {{"INOF", Text(IDC_INOF_EDIT)},   {"DACO", Text(IDC_DACO_COMBO)}, {"DACF", Text(IDC_DACF_EDIT)},
                {"AUO1", Text(IDC_AUO1_COMBO)},  {"SCOE", Text(IDC_SCOE_COMBO)}, {"SCOT", Text(IDC_SCOT_COMBO)},
                {"SCOG", Text(IDC_SCOG_COMBO)}};
    }
    bool DeviceHoldsShown()
    {
        for (const auto& [key, value] : ShownSettings()) {
            const auto held = bench.device.settings.find(key);
            if (held == bench.device.settings.end() || held->second != value)
                return false;
        }
        return true;
    }
    // The device back at its own settings, its trigger not armed.
    void Restart()
    {
        for (const auto& [key, value] : std::map<std::string, std::string>{{"INOF", "DEF"},
                                                                            {"DACO", "SHAPED"},
                                                                            {"DACF", "50"},
                                                                            {"AUO1", "ICR"},
                                                                            {"SCOE", "RI"},
                                                                            {"SCOT", "50"},
                                                                            {"SCOG", "1"}})
            bench.device.settings[key] = value;
        m_armed = false;
    }
    // The device at the settings the window shows when it opens (those its
    // record read back).
    void PutShownBack()
    {
        for (const auto& [key, value] : std::map<std::string, std::string>{{"INOF", "-12"},
                                                                            {"DACO", "SHAPED"},
                                                                            {"DACF", "25"},
                                                                            {"AUO1", "ICR"},
                                                                            {"SCOE", "FALLING"},
                                                                            {"SCOT", "12"},
                                                                            {"SCOG", "4"}})
            bench.device.settings[key] = value;
    }
    // The window opened, its trigger armed, and traces taken for three
    // seconds, nothing given or heard before counted (a case of a table
    // begins).
    void TakeTracesAfresh()
    {
        given.clear();
        news = {};
        Open();
        Click(IDC_SCOPE_ARM);
        bench.clock.RunFor(3000);
    }
    // ...and ends: the window closed, the device answering at the settings
    // the window shows when it opens.
    void CloseAndPutBack()
    {
        Click(IDC_SCOPE_CLOSE);
        AnswerAgain();
        lossy.lose = 0;
        PutShownBack();
        bench.clock.RunFor(1000);
    }
    // Restarted holding the settings it had: only its armed trigger is lost,
    // and nothing it says shows it.
    void LoseTrigger() { m_armed = false; }
    // The device stops answering (its link still there), or its link
    // closes; and answers again.
    void GoSilent(bool linkCloses)
    {
        if (linkCloses)
            bench.device.connected = false;
        else
            bench.device.notResponding = true;
    }
    // A reply overdue, the link not giving the device up yet: nothing is
    // told, the device just does not answer.
    void GoQuiet() { bench.device.silent = true; }
    void AnswerAgain()
    {
        bench.device.connected = true;
        bench.device.notResponding = false;
        bench.device.silent = false;
    }

    std::size_t Checks() const
    {
        return bench.device.Logged("REQ " + std::to_string(REQ_READBACK_PENDING) + " SCOT=?;").size();
    }
    std::vector<std::string> ConfigsSince(std::size_t from, const char* kind = "CONFIG ") const
    {
        std::vector<std::string> out;
        for (std::size_t i = from; i < bench.device.log.size(); ++i)
            if (bench.device.log[i].rfind(kind, 0) == 0)
                out.push_back(bench.device.log[i]);
        return out;
    }
    // When the first send of settings (or its loss) at or after entry
    // `from` was logged; -1 when none was.
    std::int64_t FirstSendSince(std::size_t from) const
    {
        for (std::size_t i = from; i < bench.device.log.size(); ++i)
            if (bench.device.log[i].rfind("CONFIG ", 0) == 0 || bench.device.log[i].rfind("LOST ", 0) == 0)
                return bench.device.times[i];
        return -1;
    }
    // When the first check asked at or after `from` was answered.
    std::int64_t FirstCheckAnsweredAfter(std::int64_t from) const
    {
        const std::string check = "REQ " + std::to_string(REQ_READBACK_PENDING) + " SCOT=?;";
        for (std::size_t i = 0; i < bench.device.log.size(); ++i)
            if (bench.device.times[i] >= from && bench.device.log[i].rfind(check, 0) == 0)
                return bench.device.times[i] + bench.device.readbackDelayMs;
        return -1;
    }
    // Traces given from the index `from` on that the window drew, of the
    // settings it shows.
    int DrawnSince(std::size_t from) const
    {
        int n = 0;
        for (std::size_t i = from; i < given.size(); ++i)
            n += given[i].drawn && given[i].underShown ? 1 : 0;
        return n;
    }
    // The device's own settings taken back for the window's: what is
    // shown, as the window's read-back after a send of its own brings it.
    void ReadBackShown()
    {
        bench.data.strScopeSCOG = bench.device.settings["SCOG"];
        bench.data.bReadbackValuesReady = 1;
        dlg->OnRefreshTimer();
    }
    void ExpectStatusWhole()
    {
        const auto* line = dlg->Controls().Get<QLabel>(IDC_SCOPE_STATUS);
        EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width())
            << "the status line shows it whole: " << line->text().toStdString();
    }

    // Whether the screen shows a trace the device gave under other
    // settings than those shown.
    bool ScreenOfOthers() const
    {
        const auto& shown = dlg->View().Trace();
        if (shown[0] == 0 || shown[1] == 0)
            return false;
        const std::size_t index = static_cast<std::size_t>(shown[1] - 1) * 251 + (shown[0] - 1);
        return index < given.size() && !given[index].underShown;
    }

    LossyLink lossy;
    HeardNews news;
    std::vector<Given> given;

private:
    void GiveTrace()
    {
        if (frame.arms > m_armsSeen) {
            m_armsSeen = frame.arms;
            m_armed = true;
        }
        if (!m_armed || !frame.window || !bench.device.connected || bench.device.DeviceSilent())
            return;
        const bool underShown = DeviceHoldsShown();
        Trace t = Pulse(underShown ? 40 : 10);
        // Each trace its own.
        t[0] = static_cast<std::uint8_t>(given.size() % 251 + 1);
        t[1] = static_cast<std::uint8_t>(given.size() / 251 + 1);
        // Read without a re-arm, it used the trigger up.
        const bool rearmed = bench.profile.ScopeAutoReArm != 0;
        if (!rearmed)
            m_armed = false;
        frame.Deliver(t, rearmed);
        given.push_back({bench.clock.NowMs(), underShown, dlg->View().Trace() == t, false, dlg->StatusText()});
        given.back().screenOfOthers = ScreenOfOthers();
    }

    std::shared_ptr<bool> m_traces;
    std::shared_ptr<bool> m_ticks;
    int m_armsSeen = 0;
    bool m_armed = false;
};

} // namespace

// Taking traces from a device that keeps the settings shown, the window
// asks it for them at once and every two seconds, and sends nothing again:
// every trace is drawn, and the status line says what the trigger does.
TEST_F(ScopeTakingTraces, AHealthyDeviceIsAskedNowAndThenAndSentNothingAgain)
{
    Open();
    Click(IDC_SCOPE_ARM);
    const std::size_t logged = bench.device.log.size();
    bench.clock.RunFor(10000);
    EXPECT_GE(Checks(), 5u) << "asked at once and every two seconds";
    EXPECT_LE(Checks(), 6u) << "no more often";
    EXPECT_TRUE(ConfigsSince(logged).empty()) << ::testing::PrintToString(ConfigsSince(logged));
    EXPECT_EQ(frame.arms, 1) << "a trigger that brings traces is not armed again";
    ASSERT_GE(given.size(), 90u);
    for (const Given& g : given)
        EXPECT_TRUE(g.drawn) << "at " << g.at;
    EXPECT_EQ(dlg->StatusText(), kArmed);
    EXPECT_TRUE(news.changed.empty());

    // Armed once without Auto ReArm: the trace it brings ends the asking.
    bench.profile.ScopeAutoReArm = 0;
    frame.trace = Pulse();
    ::SendMessage(frame.window, WM_SCOPE_DATA, 0, 0);
    ASSERT_FALSE(dlg->AwaitingTrace());
    const std::size_t checks = Checks();
    bench.clock.RunFor(10000);
    EXPECT_EQ(Checks(), checks) << "asked while no trace is awaited";
}

// The device no longer holds the settings the window shows: restarted (its
// own settings, its trigger lost) while traces are taken or before the
// trigger was armed, told by the session or not, or set by another program
// while its trigger stays armed. The window sends the settings it shows to
// the device again, once, arms the trigger again and says so on its status
// line, which keeps saying it over the traces that follow; what it found
// is told to the others that keep the device. No trace given once the
// change was found (or told) is drawn before the device holds the settings
// shown again, the screen no longer shows one from the send on, and traces
// are drawn again after.
TEST_F(ScopeTakingTraces, SettingsTheDeviceNoLongerHoldsAreSentAgainAndTracesOfOthersAreNotDrawn)
{
    enum class Change { Restarted, RestartedBeforeArming, RestartTold, SetByAnother };
    struct Case {
        const char* what;
        Change change;
        const char* said;
    };
    const Case cases[] = {
        {"restarted while traces are taken", Change::Restarted, kFoundSentAgain},
        {"restarted before the trigger was armed", Change::RestartedBeforeArming, kFoundSentAgain},
        {"a restart the session tells", Change::RestartTold, kRestartSentAgain},
        {"set by another program, the trigger still armed", Change::SetByAnother, kFoundSentAgain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        given.clear();
        news = {};
        Open();
        const std::map<std::string, std::string> shown = ShownSettings();
        const std::size_t armedAt = bench.device.log.size();
        if (c.change == Change::RestartedBeforeArming)
            Restart();
        Click(IDC_SCOPE_ARM);
        const int arms = frame.arms;
        bench.clock.RunFor(5000);
        const std::size_t logged = bench.device.log.size();
        const std::int64_t changedAt = bench.clock.NowMs();
        switch (c.change) {
        case Change::Restarted: Restart(); break;
        case Change::RestartedBeforeArming: break;
        case Change::RestartTold:
            Restart();
            bench.procedures.DeviceLost(DeviceLoss::Restarted);
            break;
        case Change::SetByAnother: bench.device.settings["SCOT"] = "87"; break;
        }
        const std::size_t givenBefore = given.size();
        ASSERT_TRUE(bench.clock.RunUntil([&] { return DeviceHoldsShown(); }, 10000))
            << "the settings shown never went back to the device";
        EXPECT_FALSE(ScreenOfOthers()) << "the screen shows a trace of other settings as they are sent again";
        const std::int64_t backAt = bench.clock.NowMs();
        bench.clock.RunFor(5000);

        EXPECT_EQ(ShownSettings(), shown) << "the window still shows its settings";
        EXPECT_EQ(ConfigsSince(logged).size(), c.change == Change::RestartedBeforeArming ? 0u : 1u)
            << ::testing::PrintToString(ConfigsSince(logged));
        EXPECT_GT(frame.arms, arms) << "the trigger armed again";
        EXPECT_EQ(dlg->StatusText(), c.said);
        ExpectStatusWhole();
        // Told to the others when the window found it itself.
        if (c.change == Change::RestartTold) {
            EXPECT_TRUE(news.changed.empty()) << ::testing::PrintToString(news.changed);
        } else {
            ASSERT_EQ(news.changed.size(), 1u) << ::testing::PrintToString(news.changed);
            EXPECT_NE(news.changed[0].find("settings changed, not by this program, to SCOT="), std::string::npos)
                << news.changed[0];
        }
        // When the window knew: told at once, else the check that found it.
        const std::int64_t knownAt = c.change == Change::RestartTold ? changedAt
                                     : c.change == Change::RestartedBeforeArming ? 0
                                                                                 : FirstCheckAnsweredAfter(changedAt);
        ASSERT_GE(knownAt, 0);
        const std::int64_t sentAt =
            FirstSendSince(c.change == Change::RestartedBeforeArming ? armedAt : logged);
        ASSERT_GE(sentAt, 0);
        int drawnAfter = 0;
        for (std::size_t i = 0; i < given.size(); ++i) {
            const Given& g = given[i];
            if (g.at > knownAt) {
                EXPECT_FALSE(g.drawn && !g.underShown) << "a trace of other settings drawn at " << g.at;
            }
            if (g.at > sentAt) {
                EXPECT_FALSE(g.screenOfOthers) << "the screen still shows a trace of other settings at " << g.at;
            }
            if (i >= givenBefore && g.at > backAt + 200) {
                EXPECT_TRUE(g.underShown);
                EXPECT_TRUE(g.drawn) << "a trace of the settings shown not drawn at " << g.at;
                ++drawnAfter;
            }
        }
        EXPECT_GE(drawnAfter, 40) << "traces are drawn again";
        if (c.change == Change::SetByAnother) {
            const auto dropped = std::count_if(given.begin() + static_cast<std::ptrdiff_t>(givenBefore), given.end(),
                                               [&](const Given& g) { return g.at > knownAt && !g.underShown; });
            EXPECT_GE(dropped, 5) << "the trigger stayed armed: traces came while the change was asked once more";
        }
        CloseAndPutBack();
    }
}

// Armed or re-arming, the window asks for traces again once its device
// answers again, restarted or not: a restarted device has lost its armed
// trigger, and with nothing counted and the same settings nothing it says
// shows the restart. The trigger is armed again (harmless on a device whose
// trigger still waits), and the settings shown are sent again only when
// the device is found holding others, or told restarted. While the device
// does not answer, the status line says so, not that it waits for a pulse,
// and the device is sent nothing.
TEST_F(ScopeTakingTraces, TracesAreAskedAgainOnceTheDeviceAnswersAgainRestartedOrNot)
{
    enum class Gone { No, Quiet, Silent, LinkClosed };
    enum class Back { TriggerKept, TriggerLost, OwnSettings, RestartTold };
    struct Case {
        const char* what;
        Gone gone;
        // The session tells it (it does once the device misses its
        // replies past the limit); how long it lasts.
        bool told;
        std::int64_t ms;
        Back back;
        std::size_t sends;
        const char* said;
    };
    const Case cases[] = {
        {"restarted with the same settings, nothing told", Gone::No, false, 0, Back::TriggerLost, 0, kArmed},
        {"silent a while, its trigger kept", Gone::Silent, true, 6000, Back::TriggerKept, 0, kArmed},
        {"replies overdue a while, not yet given up, back restarted with the same settings", Gone::Quiet, false, 6000,
         Back::TriggerLost, 0, kArmed},
        {"silent a while, back restarted with the same settings", Gone::Silent, true, 6000, Back::TriggerLost, 0,
         kArmed},
        {"silent for less than a check's period, back restarted with the same settings", Gone::Silent, true, 1000,
         Back::TriggerLost, 0, kArmed},
        {"silent a while, back restarted with its own settings", Gone::Silent, true, 6000, Back::OwnSettings, 1,
         kFoundSentAgain},
        {"silent a while, back restarted and told so (its counts lost)", Gone::Silent, true, 6000, Back::RestartTold,
         1, kRestartSentAgain},
        {"its link closed a while, back restarted with the same settings", Gone::LinkClosed, true, 6000,
         Back::TriggerLost, 0, kArmed},
        {"disconnected a while, untold, back restarted with the same settings", Gone::LinkClosed, false, 6000,
         Back::TriggerLost, 0, kArmed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TakeTracesAfresh();
        ASSERT_GE(DrawnSince(0), 20);
        const std::size_t logged = bench.device.log.size();
        if (c.gone != Gone::No) {
            const bool closes = c.gone == Gone::LinkClosed;
            if (c.gone == Gone::Quiet)
                GoQuiet();
            else
                GoSilent(closes);
            const char* silent = closes ? kLinkGone : kNotAnswering;
            if (c.told) {
                bench.procedures.DeviceLost(closes ? DeviceLoss::LinkClosed : DeviceLoss::NotResponding);
                EXPECT_EQ(dlg->StatusText(), silent) << "said at once";
            }
            const std::size_t checks = Checks();
            for (std::int64_t ms = 100; ms <= c.ms; ms += 100) {
                bench.clock.RunFor(100);
                // Untold, seen by the window's refresh timer.
                if (c.told || ms >= 500) {
                    ASSERT_EQ(dlg->StatusText(), silent) << "after " << ms << " ms";
                }
            }
            ExpectStatusWhole();
            EXPECT_EQ(Checks(), checks) << "a device that does not answer is asked no settings";
        }
        switch (c.back) {
        case Back::TriggerKept: break;
        case Back::TriggerLost: LoseTrigger(); break;
        case Back::OwnSettings:
        case Back::RestartTold: Restart(); break;
        }
        AnswerAgain();
        if (c.back == Back::RestartTold)
            bench.procedures.DeviceLost(DeviceLoss::Restarted);
        const std::size_t from = given.size();
        if (c.gone != Gone::No && c.back != Back::OwnSettings) {
            // Once the refresh timer sees it answer, its settings are asked
            // and its trigger armed: not a check's period later.
            EXPECT_TRUE(bench.clock.RunUntil([&] { return DrawnSince(from) >= 1; }, 1000))
                << "no trace within a second of the device's return";
        }
        EXPECT_TRUE(bench.clock.RunUntil([&] { return DrawnSince(from) >= 5; }, 15000))
            << "fewer than 5 traces within 15 s of the device's return: " << DrawnSince(from);
        bench.clock.RunFor(2000);
        EXPECT_EQ(ConfigsSince(logged).size(), c.sends) << ::testing::PrintToString(ConfigsSince(logged));
        EXPECT_EQ(dlg->StatusText(), c.said);
        for (std::size_t i = from; i < given.size(); ++i)
            EXPECT_FALSE(given[i].drawn && !given[i].underShown) << "a trace of other settings drawn";
        EXPECT_EQ(news.changed.size(), c.back == Back::OwnSettings ? 1u : 0u)
            << ::testing::PrintToString(news.changed);
        CloseAndPutBack();
    }
}

// A send of the settings shown is said only once the device has carried it
// out and reads them back. A send lost on the way is sent again; sent three
// times without the device taking them (or saying what it took), the window
// says so and draws no trace taken meanwhile, until the device is found
// holding them or Arm Trigger sends them once more. A link that closes as
// they are sent has them sent again once the device answers. Said or not,
// no trace of other settings is drawn from the first send on.
TEST_F(ScopeTakingTraces, ASendOfTheSettingsShownIsSaidOnlyOnceTheDeviceReadsThemBack)
{
    enum class Trouble { FirstSendLost, EverySendLost, LinkClosesAsTheyAreSent, NoAnswerToWhatItTook };
    struct Case {
        const char* what;
        Trouble trouble;
        std::size_t lost;
        std::size_t carried;
        const char* said;
        // Said on the way (nullptr: nothing else).
        const char* meanwhile;
    };
    const Case cases[] = {
        {"the first send lost", Trouble::FirstSendLost, 1, 1, kFoundSentAgain, nullptr},
        {"every send lost", Trouble::EverySendLost, 3, 0, kHoldsOthers, nullptr},
        {"the link closes as they are sent, told restarted", Trouble::LinkClosesAsTheyAreSent, 0, 1,
         kRestartSentAgain, nullptr},
        // Carried out each time, but not said: not said sent again either;
        // once it says it holds them, traces are drawn.
        {"told restarted, no answer to what it took", Trouble::NoAnswerToWhatItTook, 0, 3, kArmed,
         "The device did not confirm the settings shown: no trace is drawn."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TakeTracesAfresh();
        const std::size_t logged = bench.device.log.size();
        const std::size_t from = given.size();
        Restart();
        switch (c.trouble) {
        case Trouble::FirstSendLost: lossy.lose = 1; break;
        case Trouble::EverySendLost: lossy.lose = 1000; break;
        case Trouble::LinkClosesAsTheyAreSent:
            bench.procedures.DeviceLost(DeviceLoss::Restarted);
            GoSilent(true);
            bench.clock.RunFor(3000);
            EXPECT_EQ(dlg->StatusText(), kLinkGone);
            AnswerAgain();
            break;
        case Trouble::NoAnswerToWhatItTook:
            bench.device.readbackFaults.assign(3, CReadbackAnswer::NoneCame());
            bench.procedures.DeviceLost(DeviceLoss::Restarted);
            break;
        }
        if (c.meanwhile) {
            EXPECT_TRUE(bench.clock.RunUntil([&] { return dlg->StatusText() == c.meanwhile; }, 12000))
                << "never said: " << c.meanwhile;
            ExpectStatusWhole();
        }
        bench.clock.RunFor(12000);
        EXPECT_EQ(ConfigsSince(logged, "LOST ").size(), c.lost);
        EXPECT_EQ(ConfigsSince(logged).size(), c.carried) << ::testing::PrintToString(ConfigsSince(logged));
        EXPECT_EQ(dlg->StatusText(), c.said);
        ExpectStatusWhole();
        const std::int64_t sentAt = FirstSendSince(logged);
        EXPECT_GE(sentAt, 0) << "the settings shown were never sent";
        for (std::size_t i = from; i < given.size(); ++i) {
            const Given& g = given[i];
            EXPECT_FALSE((g.said == kFoundSentAgain || g.said == kRestartSentAgain) && !g.underShown)
                << "said while the device held other settings, at " << g.at;
            if (sentAt >= 0 && g.at > sentAt) {
                EXPECT_FALSE(g.drawn && !g.underShown) << "a trace of other settings drawn at " << g.at;
                EXPECT_FALSE(g.screenOfOthers) << "the screen shows a trace of other settings at " << g.at;
            }
        }
        if (c.trouble == Trouble::EverySendLost) {
            EXPECT_EQ(DrawnSince(from), 0);
            EXPECT_FALSE(DeviceHoldsShown());
            // The link mended, Arm Trigger sends them once more.
            lossy.lose = 0;
            const std::size_t again = given.size();
            Click(IDC_SCOPE_ARM);
            EXPECT_TRUE(bench.clock.RunUntil([&] { return DrawnSince(again) >= 5; }, 15000));
            EXPECT_TRUE(DeviceHoldsShown());
            EXPECT_EQ(dlg->StatusText(), kFoundSentAgain);
        } else {
            EXPECT_GE(DrawnSince(from), 5);
        }
        CloseAndPutBack();
    }
}

// The operator's own change while traces are taken, read back as the
// window's sends are: the device holds what the window shows. It is not
// taken for another program's: nothing is sent again, nobody is told, and
// the traces of the new setting are drawn.
TEST_F(ScopeTakingTraces, TheOperatorsOwnChangeIsNotTakenForAnotherProgramsChange)
{
    TakeTracesAfresh();
    const std::size_t logged = bench.device.log.size();
    const std::size_t from = given.size();
    Pick(IDC_SCOG_COMBO, "16");
    bench.clock.RunFor(5);
    ASSERT_EQ(bench.device.settings["SCOG"], "16");
    ReadBackShown();
    bench.clock.RunFor(10000);
    EXPECT_EQ(ConfigsSince(logged), std::vector<std::string>{"CONFIG SCOG=16;"});
    EXPECT_EQ(dlg->StatusText(), kArmed);
    EXPECT_TRUE(news.changed.empty()) << ::testing::PrintToString(news.changed);
    EXPECT_GE(DrawnSince(from), 90) << "every trace of the new setting drawn";
}

// News of a device lost in another way than a restart (it stopped
// answering, another unit answers in its place, its link closed), and a
// restart while no trace is awaited: nothing is sent to the device, its
// trigger is not armed, and the status line says what the window waits
// for (another unit: nothing).
TEST_F(ScopeTakingTraces, NewsOfALostDeviceSendsItNothing)
{
    struct Case {
        const char* what;
        DeviceLoss loss;
        bool awaiting;
        const char* said;
    };
    const Case cases[] = {
        {"stopped answering", DeviceLoss::NotResponding, true, kNotAnswering},
        {"another unit in its place", DeviceLoss::OtherUnit, true,
         "Another unit answers in the device's place: no trace is taken of it."},
        {"its link closed", DeviceLoss::LinkClosed, true, kLinkGone},
        {"restarted while no trace is awaited", DeviceLoss::Restarted, false,
         "Trace taken: Arm Trigger waits for the next one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bench.profile.ScopeAutoReArm = c.awaiting ? 1 : 0;
        TakeTracesAfresh();
        ASSERT_EQ(dlg->AwaitingTrace(), c.awaiting);
        const std::size_t logged = bench.device.log.size();
        const int arms = frame.arms;
        switch (c.loss) {
        case DeviceLoss::NotResponding: GoSilent(false); break;
        case DeviceLoss::LinkClosed: GoSilent(true); break;
        case DeviceLoss::Restarted: Restart(); break;
        // Another unit's trigger is not the window's (its traces, were
        // they ready, would be left aside as not the device's).
        case DeviceLoss::OtherUnit: LoseTrigger(); break;
        }
        bench.procedures.DeviceLost(c.loss);
        bench.clock.RunFor(5000);
        EXPECT_TRUE(ConfigsSince(logged).empty()) << ::testing::PrintToString(ConfigsSince(logged));
        EXPECT_EQ(frame.arms, arms) << "armed while it does not answer, another unit answers, or no trace is awaited";
        EXPECT_EQ(dlg->StatusText(), c.said);
        ExpectStatusWhole();
        CloseAndPutBack();
    }
}

// Without Auto ReArm a trace uses the trigger up. One given while a
// difference is asked once more is not drawn; when the device is then found
// to hold the settings shown after all, its trigger is armed again at once,
// and the trace that follows is drawn.
TEST_F(ScopeTakingTraces, ATraceNotDrawnWhileADifferenceIsAskedAgainHasItsTriggerArmedAgain)
{
    bench.profile.ScopeAutoReArm = 0;
    Open();
    bench.device.settings["SCOT"] = "87"; // another program, before the trigger is armed
    Click(IDC_SCOPE_ARM);
    ASSERT_TRUE(bench.clock.RunUntil([&] { return !given.empty(); }, 1000));
    EXPECT_FALSE(given[0].drawn);
    EXPECT_TRUE(dlg->AwaitingTrace());
    // Set back before the device is asked once more.
    bench.device.settings["SCOT"] = "12";
    const int arms = frame.arms;
    const std::size_t checks = Checks();
    ASSERT_TRUE(bench.clock.RunUntil([&] { return Checks() > checks; }, 3000));
    bench.clock.RunFor(bench.device.readbackDelayMs);
    EXPECT_EQ(frame.arms, arms + 1) << "the trigger the trace used is armed again";
    ASSERT_TRUE(bench.clock.RunUntil([&] { return DrawnSince(1) == 1; }, 500)) << "no trace follows";
    EXPECT_EQ(dlg->StatusText(), "Trace taken: Arm Trigger waits for the next one");
    EXPECT_TRUE(ConfigsSince(0).empty());
    EXPECT_TRUE(news.changed.empty());
}

// What another (a procedure's check) found is asked at once, while traces
// are awaited; while the settings shown are being sent, the device is asked
// what it holds by that send alone; while no trace is awaited, nothing.
TEST_F(ScopeTakingTraces, WhenAnotherFindsOtherSettingsTheyAreAskedAtOnce)
{
    Open();
    Click(IDC_SCOPE_ARM);
    bench.clock.RunFor(2500);
    std::size_t checks = Checks();
    bench.procedures.SettingsChangedElsewhere("the repeat run found the device holding no preset");
    bench.clock.RunFor(50);
    EXPECT_EQ(Checks(), checks + 1) << "asked at once, not at the next period";

    lossy.lose = 1;
    Restart();
    bench.procedures.DeviceLost(DeviceLoss::Restarted);
    checks = Checks();
    bench.procedures.SettingsChangedElsewhere("the repeat run found the device holding no preset");
    ASSERT_TRUE(bench.clock.RunUntil([&] { return dlg->StatusText() == kRestartSentAgain; }, 10000));
    EXPECT_EQ(Checks(), checks + 2) << "asked once after each of the two sends";
    EXPECT_EQ(ConfigsSince(0).size(), 1u);

    Click(IDC_SCOPE_CLOSE);
    checks = Checks();
    bench.procedures.SettingsChangedElsewhere("the repeat run found the device holding no preset");
    bench.clock.RunFor(3000);
    EXPECT_EQ(Checks(), checks) << "asked with no trace awaited";
}

// The read-back that follows the window's send of its settings says what
// the device took of them, not what is shown anew: a restart right after it
// is found as the first one was.
TEST_F(ScopeTakingTraces, ARestartRightAfterTheSettingsWereSentAgainIsFoundToo)
{
    TakeTracesAfresh();
    Restart();
    bench.procedures.DeviceLost(DeviceLoss::Restarted);
    ASSERT_TRUE(bench.clock.RunUntil([&] { return dlg->StatusText() == kRestartSentAgain; }, 5000));
    // The read-back after that send reaches the window's record.
    bench.data.strScopeSCOT = bench.device.settings["SCOT"];
    bench.data.strScopeSCOG = bench.device.settings["SCOG"];
    bench.data.bReadbackValuesReady = 1;
    dlg->OnRefreshTimer();
    const std::size_t logged = bench.device.log.size();
    Restart();
    ASSERT_TRUE(bench.clock.RunUntil([&] { return DeviceHoldsShown(); }, 10000)) << "the second restart not found";
    EXPECT_EQ(ConfigsSince(logged).size(), 1u);
    bench.clock.RunFor(100);
    EXPECT_EQ(dlg->StatusText(), kFoundSentAgain);
}

// The operator's own change lost on its way to the device, the read-back
// after it bringing the device's value back: armed then, the window finds
// the device holding other settings than it shows, sends them and draws
// none of the traces of the others.
TEST_F(ScopeTakingTraces, AnOwnChangeLostBeforeTheTriggerIsArmedIsSentAgain)
{
    Open();
    lossy.lose = 1;
    Pick(IDC_SCOG_COMBO, "16");
    // Read back before the device has carried out what is asked after the
    // send, as the session reads back after each.
    ReadBackShown();
    bench.clock.RunFor(5);
    ASSERT_EQ(bench.device.settings["SCOG"], "4");
    const std::size_t logged = bench.device.log.size();
    Click(IDC_SCOPE_ARM);
    bench.clock.RunFor(5000);
    EXPECT_EQ(ConfigsSince(logged).size(), 1u) << ::testing::PrintToString(ConfigsSince(logged));
    EXPECT_TRUE(DeviceHoldsShown());
    EXPECT_EQ(dlg->StatusText(), kFoundSentAgain);
    for (const Given& g : given)
        EXPECT_FALSE(g.drawn && !g.underShown) << "a trace of other settings drawn at " << g.at;
    EXPECT_GE(DrawnSince(0), 30);
}

// From what the device's news is to what the window shows and sends. Traces
// are drawn only under settings the device was found holding, by an answer
// (none after a silence is no answer); an answer that leaves one of them out
// does not hold it; and a change the operator made elsewhere in the program
// (DPP Setup) is shown, never undone, even when the read-back that followed
// the window's own send of its settings was lost.
TEST_F(ScopeTakingTraces, TracesAreDrawnOnlyUnderSettingsFoundHeldAndTheOperatorsChangeIsKept)
{
    // The settings the window shows, as it sends them again, with the gain
    // it shows.
    const auto shownSent = [](const char* gain) {
        return "CONFIG INOF=-12;DACO=SHAPED;DACF=25;AUO1=ICR;SCOE=FALLING;SCOT=12;SCOG=" + std::string(gain) + ";";
    };
    enum class News {
        ReadbackLostThenSetInDppSetup,
        BackRestartedFirstCheckUnanswered,
        BackSameFirstCheckUnanswered,
        RestartedAnswerLeavesTheGainOut,
    };
    struct Case {
        const char* what;
        News news;
        // The gain the device holds, and the window shows, when it opens;
        // the one it shows at the end.
        const char* opened;
        const char* gain;
        std::vector<std::string> sent;
        std::size_t lost;
        std::size_t told;
        const char* said;
    };
    const Case cases[] = {
        {"told restarted, the read-back after the settings sent again lost; then the gain set to 16 in DPP Setup",
         News::ReadbackLostThenSetInDppSetup, "4", "16", {shownSent("4"), "CONFIG SCOG=16;"}, 0, 0,
         kRestartSentAgain},
        {"silent a while, back restarted with its own settings, the first check after it unanswered",
         News::BackRestartedFirstCheckUnanswered, "4", "4", {shownSent("4")}, 0, 1, kFoundSentAgain},
        {"silent a while, back with the same settings and its trigger lost, the first check after it unanswered",
         News::BackSameFirstCheckUnanswered, "4", "4", {}, 0, 0, kArmed},
        // The gain shown is the first of its list, as a value the answer
        // lacks would be read.
        {"told restarted, the first send lost, the answer to what it took leaves the gain out",
         News::RestartedAnswerLeavesTheGainOut, "1", "1", {shownSent("1")}, 1, 0, kRestartSentAgain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bench.data.strScopeSCOG = c.opened;
        bench.device.settings["SCOG"] = c.opened;
        TakeTracesAfresh();
        ASSERT_GE(DrawnSince(0), 20);
        const std::size_t logged = bench.device.log.size();
        // No trace given from here on is drawn under settings other than
        // those shown.
        std::size_t from = given.size();
        switch (c.news) {
        case News::ReadbackLostThenSetInDppSetup:
            // The bench's link reads nothing back after a send: the
            // read-back that follows the settings sent again is lost.
            Restart();
            bench.procedures.DeviceLost(DeviceLoss::Restarted);
            ASSERT_TRUE(bench.clock.RunUntil([&] { return dlg->StatusText() == kRestartSentAgain; }, 10000));
            // The configuration window sends the gain, and reads it back.
            bench.device.PostConfiguration("SCOG=16;", true);
            bench.clock.RunFor(5);
            ReadBackShown();
            from = given.size();
            break;
        case News::BackRestartedFirstCheckUnanswered:
        case News::BackSameFirstCheckUnanswered:
            GoSilent(false);
            bench.procedures.DeviceLost(DeviceLoss::NotResponding);
            bench.clock.RunFor(3000);
            if (c.news == News::BackRestartedFirstCheckUnanswered)
                Restart();
            else
                LoseTrigger();
            bench.device.readbackFaults = {CReadbackAnswer::NoneCame()};
            from = given.size();
            AnswerAgain();
            // Said as the refresh timer sees it answer, and as the check
            // after it goes unanswered.
            for (const char* said : {"The device answers again: its settings are asked before the trigger is armed.",
                                     "The device did not confirm the settings shown: no trace is drawn."}) {
                EXPECT_TRUE(bench.clock.RunUntil([&] { return dlg->StatusText() == said; }, 1000)) << said;
                ExpectStatusWhole();
            }
            break;
        case News::RestartedAnswerLeavesTheGainOut:
            Restart();
            lossy.lose = 1;
            bench.device.readbackFaults = {CReadbackAnswer::Came("SCOT=12;DACO=SHAPED;DACF=25;AUO1=ICR;SCOE=FALLING;")};
            bench.procedures.DeviceLost(DeviceLoss::Restarted);
            break;
        }
        EXPECT_TRUE(bench.clock.RunUntil([&] { return DrawnSince(from) >= 5; }, 15000))
            << "fewer than 5 traces drawn within 15 s: " << DrawnSince(from) << "; " << dlg->StatusText();
        bench.clock.RunFor(3000);
        EXPECT_EQ(ConfigsSince(logged), c.sent);
        EXPECT_EQ(ConfigsSince(logged, "LOST ").size(), c.lost);
        EXPECT_EQ(news.changed.size(), c.told) << ::testing::PrintToString(news.changed);
        EXPECT_EQ(dlg->StatusText(), c.said);
        ExpectStatusWhole();
        EXPECT_EQ(Text(IDC_SCOG_COMBO), c.gain);
        EXPECT_TRUE(DeviceHoldsShown());
        for (std::size_t i = from; i < given.size(); ++i)
            EXPECT_FALSE(given[i].drawn && !given[i].underShown) << "a trace of other settings drawn at " << given[i].at;
        CloseAndPutBack();
    }
}

// A device restarted with the settings it had, nothing told, has lost its
// armed trigger and says nothing that shows it. The trigger is armed again
// by the first check answered once no trace came for a whole period of the
// checks (as the device sees them come).
TEST_F(ScopeTakingTraces, ATriggerQuietForACheckPeriodIsArmedAgainByTheCheckThatFindsIt)
{
    TakeTracesAfresh();
    bench.clock.RunFor(2000);
    const std::string check = "REQ " + std::to_string(REQ_READBACK_PENDING) + " SCOT=?;";
    std::vector<std::int64_t> asked;
    for (std::size_t i = 0; i < bench.device.log.size(); ++i)
        if (bench.device.log[i].rfind(check, 0) == 0)
            asked.push_back(bench.device.times[i]);
    ASSERT_GE(asked.size(), 3u);
    const std::int64_t period = asked.back() - asked[asked.size() - 2];
    const int arms = frame.arms;
    LoseTrigger();
    ASSERT_FALSE(given.empty());
    const std::int64_t lastTrace = given.back().at;
    ASSERT_TRUE(bench.clock.RunUntil([&] { return frame.arms > arms; }, 20000)) << "never armed again";
    const std::int64_t armedAt = bench.clock.NowMs();
    // A check is answered a moment after it is asked: the next is asked a
    // period on from that answer.
    EXPECT_GE(armedAt - lastTrace, period - bench.device.readbackDelayMs)
        << "armed again before a period passed without a trace";
    EXPECT_LT(armedAt - lastTrace, 2 * period) << "not armed by the first check a period after the last trace";
    const std::size_t armedFrom = given.size();
    EXPECT_TRUE(bench.clock.RunUntil([&] { return DrawnSince(armedFrom) >= 1; }, 1000)) << "no trace follows";
}
