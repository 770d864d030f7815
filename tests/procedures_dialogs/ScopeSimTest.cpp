// The oscilloscope window and the noise test against the simulated device:
// live traces drawn, and noise figures from traces of known spread, bad
// first samples or no traces at all.
#include "procedures/dialogs/OscilloscopeDlg.h"

#include "procedures/dialogs/Oscilloscope.h"
#include "res/resource.h"
#include "spectrum/NumberText.h"
#include "tests/procedures_dialogs/GrabSupport.h"
#include "tests/procedures_dialogs/SimScopeFrame.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScriptedPrompter.h"
#include "ui/draw/ColorRef.h"

#include <QAbstractButton>
#include <QCheckBox>

#include <gtest/gtest.h>

#include <cmath>

using namespace proctest;

namespace {

struct ScopeSim : ::testing::Test {
    // A device whose scope gives traces of the kind named ("pulse",
    // "gauss:MEAN:SIGMA", "constant:LEVEL", "bad", "none").
    void Start(const std::string& traces, double rate = 100)
    {
        sim::SimOptions o;
        o.udp = {"127.0.0.1:0"};
        o.rate = rate;
        o.seed = 11;
        std::string error;
        ASSERT_TRUE(o.behaviour.ParseTrace(traces, error)) << error;
        device = std::make_unique<sim::Simulator>(o);
        ASSERT_TRUE(device->Start(error)) << error;
        profile.device_type = MODEL_TQ4;
        frame = std::make_unique<scopesim::SimScopeFrame>(*device, profile, data, status);
        ASSERT_TRUE(frame->connected);
        dlg = std::make_unique<COscilloscopeDlg>(Host(), *frame, *frame);
    }
    CProcedureHost Host() { return CProcedureHost{profile, data, status, configLoaded, *frame, spectra, display, clock, beeper, procedures}; }
    void Click(int id) { dlg->Controls().Get<QAbstractButton>(id)->click(); }
    // Starts the noise test and sets up a single (not continuous) collection.
    void StartNoiseTest()
    {
        dlg->RunNoiseTest();
        // The window opens once the device has answered the start's requests.
        ASSERT_TRUE(testsupport::PumpUntil([&] { return dlg->IsWindowOpen(); }, 20000));
        auto* continuous = dlg->Controls().Get<QCheckBox>(IDC_NOISE_CONTINUOUS);
        if (continuous->isChecked())
            continuous->click();
    }
    // A collection from its button to its end, which comes a poll at a time.
    void Collect(int button = IDC_NOISE_CALCULATE)
    {
        Click(button);
        ASSERT_TRUE(testsupport::PumpUntil([&] { return !dlg->CollectionRunning(); }, 120000))
            << "the collection never ended";
    }
    // The number before " [" of a noise result.
    double Figure()
    {
        const std::string text = dlg->Controls().GetText(IDC_NOISE_RESULT);
        double value = -1;
        EXPECT_TRUE(numtext::ParseDouble(text, value)) << text;
        return value;
    }

    testsupport::ScriptedPrompter prompter;
    CSProfile profile;
    CDeviceDataRecord data;
    CDppStatus status;
    int configLoaded = 0;
    CProgramClock clock;
    FakeBeeper beeper{clock};
    FakeSpectra spectra;
    FakeDisplay display;
    CRunningProcedures procedures;
    std::unique_ptr<sim::Simulator> device;
    std::unique_ptr<scopesim::SimScopeFrame> frame;
    std::unique_ptr<COscilloscopeDlg> dlg;
};

} // namespace

TEST_F(ScopeSim, AnArmedTriggerBringsALiveTraceThatIsDrawn)
{
    Start("pulse");
    dlg->OpenWindow();
    Click(IDC_SCOPE_ARM);
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] {
            frame->SendRequest(REQ_STATUS); // as every data-timer tick does
            return frame->traces > 0;
        },
        20000));
    EXPECT_EQ(dlg->View().Trace(), frame->trace);
    const QImage picture = grabtest::Grab(*dlg);
    grabtest::Keep(picture, "oscilloscope.png");
    EXPECT_GT(grabtest::CountColour(picture, ui::ToQColor(COscilloscope::kTraceColor)), 300) << "the trace is drawn";
    EXPECT_GT(grabtest::DistinctColours(picture), 8);
}

TEST_F(ScopeSim, AnArmedTriggerBringsItsTraceWhileNoAcquisitionRuns)
{
    Start("pulse");
    ASSERT_FALSE(frame->acquiring);
    dlg->OpenWindow();
    Click(IDC_SCOPE_ARM);
    EXPECT_EQ(dlg->StatusText(), "Trigger armed: waiting for a pulse to trigger the trace");
    // Only the window's own timer asks for the status here.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame->traces > 0; }, 20000));
    EXPECT_EQ(dlg->View().Trace(), frame->trace);
    EXPECT_EQ(dlg->StatusText(), "Trace taken: Arm Trigger waits for the next one");
}

TEST_F(ScopeSim, TracesOfKnownSpreadGiveTheirNoiseInEachForm)
{
    const double sigma = 3.0;
    Start("gauss:128:3");
    StartNoiseTest();
    EXPECT_EQ(frame->configsSent.front(), "SCOT=-25;SCOG=16;DACO=SHAPED;DACF=50;AUO1=SCA8;");
    EXPECT_EQ(dlg->Controls().GetText(IDC_SCOG_COMBO), "16") << "the noise settings came back";
    // Samples are whole numbers: rounding adds 1/12 to the variance.
    const double spread = std::sqrt(sigma * sigma + 1.0 / 12) * 2; // stored x2 at gain 16
    const double fwhmEv = spread * CNoiseCalc::kFwhmFactor * frame->calibration.evPerChannel;
    struct Case {
        int resultKind;
        int noiseKind;
        double keV;
    };
    const Case cases[] = {
        {IDC_NOISE_FWHM, IDC_NOISE_PLAIN, fwhmEv / 1000},
        {IDC_NOISE_RMS, IDC_NOISE_PLAIN, spread * frame->calibration.evPerChannel / 1000},
        {IDC_NOISE_FWHM, IDC_NOISE_FANO, std::hypot(119.0, fwhmEv) / 1000},
    };
    for (const Case& c : cases) {
        Click(c.resultKind);
        Click(c.noiseKind);
        Collect();
        const std::string result = dlg->Controls().GetText(IDC_NOISE_RESULT);
        EXPECT_NEAR(Figure(), c.keV, c.keV * 0.03) << result;
        EXPECT_NE(result.find(" [16]"), std::string::npos) << result;
        EXPECT_EQ(dlg->Controls().GetText(IDC_NOISE_STATUS).rfind("Packets:", 0), 0u);
        EXPECT_FALSE(dlg->CollectionRunning());
    }
    EXPECT_EQ(dlg->Controls().GetText(IDC_NOISE_UNIT), "keV");
    grabtest::Keep(grabtest::Grab(*dlg), "oscilloscope_noise.png");
    EXPECT_TRUE(prompter.shown.empty()) << prompter.shown.front().text;

    const std::string saved = dlg->SavedScopeSettings();
    EXPECT_NE(saved.find("SCOG="), std::string::npos) << saved;
    Click(IDC_SCOPE_CLOSE);
    // The main window sends what was posted.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return frame->configsSent.back() == saved; }, 10000))
        << "the settings from before the test go back: " << frame->configsSent.back();
    EXPECT_FALSE(frame->noiseActive);
}

TEST_F(ScopeSim, ConstantTracesHaveNoNoiseButTheFanoTerm)
{
    Start("constant:90");
    frame->calibration = {10.0, false, 8192};
    StartNoiseTest();
    Collect();
    EXPECT_EQ(dlg->Controls().GetText(IDC_NOISE_RESULT), "0.000 [16]");
    EXPECT_EQ(dlg->Controls().GetText(IDC_NOISE_UNIT), "Channels");
    Click(IDC_NOISE_FANO);
    Collect();
    EXPECT_EQ(dlg->Controls().GetText(IDC_NOISE_RESULT), "11.900 [16]") << "119 eV at 10 eV per channel";
}

// What the operator chose for the noise test outlives a read-back that
// refills the window (settings changed in another window): Continuous Mode
// stays unticked, and the collection ends by itself.
TEST_F(ScopeSim, TheNoiseTestsChoicesOutliveARefillFromAReadBack)
{
    Start("constant:90");
    frame->calibration = {10.0, false, 8192};
    StartNoiseTest();
    Click(IDC_NOISE_RMS);
    Click(IDC_NOISE_FANO);
    dlg->Controls().SetText(IDC_NOISE_FANO_VALUE, "100.0");
    for (int tick = 0; tick < 2; ++tick) {
        data.bReadbackValuesReady = 1;
        dlg->OnRefreshTimer();
    }
    ui::CControlMap& c = dlg->Controls();
    EXPECT_FALSE(c.Get<QCheckBox>(IDC_NOISE_CONTINUOUS)->isChecked());
    EXPECT_TRUE(c.Get<QAbstractButton>(IDC_NOISE_RMS)->isChecked());
    EXPECT_TRUE(c.Get<QAbstractButton>(IDC_NOISE_FANO)->isChecked());
    EXPECT_EQ(c.GetText(IDC_NOISE_FANO_VALUE), "100.0");
    Collect();
    EXPECT_EQ(c.GetText(IDC_NOISE_RESULT_LABEL), "RMS");
    EXPECT_EQ(c.GetText(IDC_NOISE_RESULT), "10.000 [16]") << "the Fano term typed (100 eV), not the default";
}

TEST_F(ScopeSim, ADeviceSendingOnlyBadTracesIsGivenUp)
{
    Start("bad");
    StartNoiseTest();
    Collect();
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text.rfind("The device sends only bad traces", 0), 0u);
    EXPECT_EQ(dlg->NoiseCalc().blocks, 0);
    EXPECT_FALSE(dlg->CollectionRunning());
    // Four bad traces for each of the 16 a pass wants.
    EXPECT_LE(frame->polls, 4 * 16 + 1);
}

TEST_F(ScopeSim, PollsWithoutTracesEndEveryPassWithTheErrorBox)
{
    Start("none");
    StartNoiseTest();
    Collect();
    // Each of the 16 passes polls its 16 traces and 64 more.
    EXPECT_EQ(frame->polls, 16 * (16 + 64));
    ASSERT_EQ(prompter.shown.size(), 16u);
    EXPECT_EQ(prompter.shown[0].text.rfind("Error: \nPackets:0 G:0 B:0 MSecs:", 0), 0u);
}

TEST_F(ScopeSim, TooHighAnInputRateStopsTheTestBeforeItStarts)
{
    Start("pulse", 5000);
    frame->StartStopAcquisition(false);
    // Enough counts that the rate they give is the device's.
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] {
            frame->SendRequest(REQ_STATUS);
            return data.dFastCount >= 100;
        },
        20000));
    frame->StartStopAcquisition(true);
    dlg->RunNoiseTest();
    // The rate is the device's since the clear, once it has answered.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !prompter.shown.empty(); }, 20000));
    ASSERT_EQ(prompter.shown.size(), 1u);
    const std::string text = prompter.shown[0].text;
    EXPECT_EQ(text.rfind("Input rate (", 0), 0u) << text;
    EXPECT_NE(text.find(" cps) too high for noise test"), std::string::npos) << text;
    EXPECT_FALSE(dlg->IsWindowOpen());
    EXPECT_FALSE(frame->noiseActive);
}

// Continuous Mode, ticked for the noise test (also in a window that was open
// before the test began), goes on asking for traces, one at a time, pass
// after pass, until the operator ends it; a read-back another window caused
// meanwhile (DPP Setup opened during the collection) refills the window's
// controls but neither restarts the collection's counts nor makes a pass
// come up short: no error box.
TEST_F(ScopeSim, AContinuousCollectionGoesOnUntilTheOperatorEndsItWhateverIsReadBackMeanwhile)
{
    for (const bool openBefore : {false, true}) {
        SCOPED_TRACE(openBefore ? "the window open before the test" : "the window opened by the test");
        Start("gauss:128:3");
        if (openBefore)
            dlg->OpenWindow();
        dlg->RunNoiseTest();
        // The window shows the noise settings (SCOT=-25;SCOG=16;...AUO1=SCA8;)
        // once the test's start is done.
        ASSERT_TRUE(testsupport::PumpUntil(
            [&] {
                return dlg->IsWindowOpen() && dlg->Controls().GetText(IDC_SCOT_COMBO) == "-25" &&
                       dlg->Controls().GetText(IDC_AUO1_COMBO) == "SCA8";
            },
            20000))
            << dlg->Controls().GetText(IDC_SCOT_COMBO) << " " << dlg->Controls().GetText(IDC_AUO1_COMBO);
        EXPECT_EQ(dlg->Controls().GetText(IDC_SCOG_COMBO), "16");
        ASSERT_TRUE(dlg->Controls().Get<QCheckBox>(IDC_NOISE_CONTINUOUS)->isChecked()) << "ticked for the noise test";
        Click(IDC_NOISE_CALCULATE);
        const int wanted = 8 * 16;
        // Near the end of the first pass, the other window's read-back (the
        // read-back after the noise settings, the window's own, is passed
        // over first, whenever its tick comes).
        ASSERT_TRUE(testsupport::PumpUntil([&] { return dlg->NoiseCalc().goodTraces >= wanted - 8; }, 60000));
        for (int tick = 0; tick < 2; ++tick) {
            data.bReadbackValuesReady = 1;
            dlg->OnRefreshTimer();
        }
        // Past the end of the first pass and well past where a single
        // collection would end.
        const int beyond = 16 * 16 + 3 * wanted;
        ASSERT_TRUE(testsupport::PumpUntil([&] { return frame->traces >= beyond; }, 300000))
            << "traces stopped coming at " << frame->traces << ": " << dlg->Controls().GetText(IDC_NOISE_STATUS);
        EXPECT_TRUE(dlg->CollectionRunning());
        EXPECT_TRUE(prompter.shown.empty()) << prompter.shown.front().text;
        EXPECT_GE(dlg->NoiseCalc().blocks, 1);

        Click(IDC_NOISE_CALCULATE);
        EXPECT_FALSE(dlg->CollectionRunning()) << "ended by the operator";
        EXPECT_TRUE(prompter.shown.empty());
        dlg.reset();
        frame.reset();
        device.reset();
        data = CDeviceDataRecord();
        prompter.shown.clear();
    }
}
