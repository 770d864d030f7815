// The oscilloscope window over fakes: filling from the read-back, hidden
// rows by model, the refill rule, typed values, the noise test's window
// side (opening, closing, Esc and close during a collection), capture,
// moving, and the drawn trace.
#include "procedures/dialogs/OscilloscopeDlg.h"

#include "core/DeviceDataRecord.h"
#include "core/SProfile.h"
#include "device/Acq.h"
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
        dlg = std::make_unique<COscilloscopeDlg>(bench.Host(), frame, frame);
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
    EXPECT_EQ(Sent(), std::vector<std::string>{"CONFIG DACO=FAST;"});

    Readback("SHAPED"); // the read-back that follows the window's own change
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
    EXPECT_EQ(Sent(), std::vector<std::string>{std::string("CONFIG ") + CNoiseTest::kNoiseSettings});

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
    EXPECT_EQ(prompter.Texts(), std::vector<std::string>{CNoiseTest::kStopText});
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
    const QString path = QString::fromStdString(spectra.File(COscilloscopeDlg::kCaptureFile));
    EXPECT_EQ(dlg->CapturePath(), path.toStdString());
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_GT(QFileInfo(path).size(), 100000);
    // Said on the status line, the path shortened in its middle to fit,
    // and whole in its tip.
    const std::string said = std::string(COscilloscopeDlg::kCaptureOkText) + " saved as ";
    const auto* status = dlg->Controls().Get<QLabel>(IDC_SCOPE_STATUS);
    const std::string text = dlg->StatusText();
    EXPECT_EQ(text.rfind(said, 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - std::strlen(COscilloscopeDlg::kCaptureFile)), COscilloscopeDlg::kCaptureFile);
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
    EXPECT_EQ(dlg->StatusText(), COscilloscopeDlg::kNotConnectedText);
    EXPECT_EQ(frame.arms, 0);

    bench.device.connected = true;
    bench.device.acqState = ACQ_STOPPED;
    Click(IDC_SCOPE_ARM);
    EXPECT_EQ(frame.arms, 1);
    EXPECT_EQ(dlg->StatusText(), COscilloscopeDlg::kArmedText);
    // Nothing else asks for the status that announces the trace.
    dlg->OnRefreshTimer();
    dlg->OnRefreshTimer();
    EXPECT_EQ(statusRequests(), 2u);

    traceArrives(false);
    EXPECT_EQ(dlg->View().Trace(), frame.trace);
    EXPECT_EQ(dlg->StatusText(), COscilloscopeDlg::kTraceTakenText);
    dlg->OnRefreshTimer();
    EXPECT_EQ(statusRequests(), 2u) << "no trace is awaited";

    // A trace read with a re-arm leaves the trigger waiting again.
    Click(IDC_SCOPE_ARM);
    traceArrives(true);
    EXPECT_EQ(dlg->StatusText(), COscilloscopeDlg::kArmedText);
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

// The window taking traces with Auto ReArm, the device behind it holding
// what the window shows (as its record read it back). The device's trigger,
// once armed by the window, gives a trace every 100 ms of the bench's clock
// (each re-arms it); a restart loses the armed trigger.
struct ScopeTakingTraces : Scope {
    // A trace as the device gave it: when, whether the device held the
    // settings the window showed then, and whether the window drew it.
    struct Given {
        std::int64_t at;
        bool underShown;
        bool drawn;
    };

    ScopeTakingTraces()
    {
        bench.device.connected = true;
        bench.device.acqState = ACQ_STOPPED;
        bench.profile.ScopeAutoReArm = 1;
        bench.device.settings.clear();
        for (const auto& [key, value] : std::map<std::string, std::string>{{"INOF", "-12"},
                                                                            {"DACO", "SHAPED"},
                                                                            {"DACF", "25"},
                                                                            {"AUO1", "ICR"},
                                                                            {"SCOE", "FALLING"},
                                                                            {"SCOT", "12"},
                                                                            {"SCOG", "4"}})
            bench.device.settings[key] = value;
        m_traces = bench.clock.Every(100, [this] { GiveTrace(); });
    }
    ~ScopeTakingTraces() override { *m_traces = false; }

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
    std::size_t Checks() const
    {
        return bench.device.Logged("REQ " + std::to_string(REQ_READBACK_PENDING) + " SCOT=?;").size();
    }
    std::vector<std::string> ConfigsSince(std::size_t from) const
    {
        std::vector<std::string> out;
        for (std::size_t i = from; i < bench.device.log.size(); ++i)
            if (bench.device.log[i].rfind("CONFIG ", 0) == 0)
                out.push_back(bench.device.log[i]);
        return out;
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
    // The device's own settings taken back for the window's: what is
    // shown, as the window's read-back after a send of its own brings it.
    void ReadBackShown()
    {
        bench.data.strScopeSCOG = bench.device.settings["SCOG"];
        bench.data.bReadbackValuesReady = 1;
        dlg->OnRefreshTimer();
    }

    std::vector<Given> given;

private:
    void GiveTrace()
    {
        if (frame.arms > m_armsSeen) {
            m_armsSeen = frame.arms;
            m_armed = true;
        }
        if (!m_armed || !frame.window)
            return;
        Trace t = Pulse(DeviceHoldsShown() ? 40 : 10);
        // Each trace its own.
        t[0] = static_cast<std::uint8_t>(given.size() % 251 + 1);
        t[1] = static_cast<std::uint8_t>(given.size() / 251 + 1);
        const bool underShown = DeviceHoldsShown();
        frame.Deliver(t);
        given.push_back({bench.clock.NowMs(), underShown, dlg->View().Trace() == t});
    }

    std::shared_ptr<bool> m_traces;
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
    EXPECT_EQ(frame.arms, 1);
    ASSERT_GE(given.size(), 90u);
    for (const Given& g : given)
        EXPECT_TRUE(g.drawn) << "at " << g.at;
    EXPECT_EQ(dlg->StatusText(), "Trigger armed: waiting for a pulse to trigger the trace");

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
// line, which keeps saying it over the traces that follow. No trace given
// once the change was found (or told) is drawn before the device holds the
// settings shown again, and traces are drawn again after.
TEST_F(ScopeTakingTraces, SettingsTheDeviceNoLongerHoldsAreSentAgainAndTracesOfOthersAreNotDrawn)
{
    enum class Change { Restarted, RestartedBeforeArming, RestartTold, SetByAnother };
    struct Case {
        const char* what;
        Change change;
        const char* said;
    };
    const char* const found = "The device held other settings: the settings shown were sent to it again.";
    const Case cases[] = {
        {"restarted while traces are taken", Change::Restarted, found},
        {"restarted before the trigger was armed", Change::RestartedBeforeArming, found},
        {"a restart the session tells", Change::RestartTold,
         "The device restarted: the settings shown were sent to it again."},
        {"set by another program, the trigger still armed", Change::SetByAnother, found},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        given.clear();
        Open();
        const std::map<std::string, std::string> shown = ShownSettings();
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
            dlg->DeviceLost(DeviceLoss::Restarted);
            break;
        case Change::SetByAnother: bench.device.settings["SCOT"] = "87"; break;
        }
        const std::size_t givenBefore = given.size();
        ASSERT_TRUE(bench.clock.RunUntil([&] { return DeviceHoldsShown(); }, 10000))
            << "the settings shown never went back to the device";
        const std::int64_t backAt = bench.clock.NowMs();
        bench.clock.RunFor(5000);

        EXPECT_EQ(ShownSettings(), shown) << "the window still shows its settings";
        EXPECT_EQ(ConfigsSince(logged).size(), c.change == Change::RestartedBeforeArming ? 0u : 1u)
            << ::testing::PrintToString(ConfigsSince(logged));
        EXPECT_GT(frame.arms, arms) << "the trigger armed again";
        EXPECT_EQ(dlg->StatusText(), c.said);
        const auto* line = dlg->Controls().Get<QLabel>(IDC_SCOPE_STATUS);
        EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width())
            << "the status line shows it whole";
        // When the window knew: told at once, else the check that found it.
        const std::int64_t knownAt = c.change == Change::RestartTold ? changedAt
                                                                     : FirstCheckAnsweredAfter(changedAt);
        ASSERT_GE(knownAt, 0);
        int drawnAfter = 0;
        for (std::size_t i = givenBefore; i < given.size(); ++i) {
            const Given& g = given[i];
            if (g.at > knownAt) {
                EXPECT_FALSE(g.drawn && !g.underShown) << "a trace of other settings drawn at " << g.at;
            }
            if (g.at > backAt + 200) {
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
        Click(IDC_SCOPE_CLOSE);
        Restart();
        for (const auto& [key, value] : shown)
            bench.device.settings[key] = value;
        bench.clock.RunFor(1000);
    }
}
