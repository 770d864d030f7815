// The noise calculation on traces of known spread, and the noise test's
// start, collection and end against fakes.
#include "ProcedureFakes.h"

#include "procedures/NoiseTest.h"
#include "procedures/ProcedureRule.h"
#include "tests/support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <utility>
#include <cmath>
#include <random>

using namespace proctest;

namespace {

using Trace = std::array<std::uint8_t, CNoiseCalc::kTraceSamples>;

// Samples alternating between low and high: a spread of exactly
// (high - low) / 2 around their mean.
Trace Alternating(std::uint8_t low, std::uint8_t high)
{
    Trace t{};
    for (std::size_t i = 0; i < t.size(); ++i)
        t[i] = (i % 2) ? high : low;
    return t;
}

Trace Gaussian(std::mt19937& rng, double mean, double sigma)
{
    std::normal_distribution<double> normal(mean, sigma);
    Trace t{};
    for (auto& s : t)
        s = static_cast<std::uint8_t>(std::clamp(std::lround(normal(rng)), 1L, 255L));
    return t;
}

void AddBlock(CNoiseCalc& calc, const Trace& trace)
{
    for (int i = 0; i < CNoiseCalc::kBlockTraces; ++i)
        calc.AddTrace(trace.data());
}

} // namespace

TEST(NoiseCalc, ABlockOfKnownSpreadInEachUnit)
{
    // Stored x2 (gain 16): 200 and 208, a spread of 4 sample units.
    const Trace trace = Alternating(100, 104);
    struct Case {
        bool fwhm;
        bool fano;
        bool energy;
        const char* text;
    };
    const Case cases[] = {
        {true, false, true, "0.094 [1]"},   // 4 x 2.35482 x 10 eV
        {false, false, true, "0.040 [1]"},  // 4 x 10 eV
        {true, false, false, "9.419 [1]"},  // in channels of an 8192-channel spectrum
        {false, false, false, "4.000 [1]"},
        {true, true, true, "0.152 [1]"},    // with the Fano term of 119 eV
        {true, true, false, "15.177 [1]"},
    };
    for (const Case& c : cases) {
        CNoiseCalc calc;
        calc.sampleMode = 2;
        calc.calibration = 10;
        calc.channels = 8192;
        calc.fwhm = c.fwhm;
        calc.fano = c.fano;
        calc.fanoValue = 0.5; // below 1: the default
        AddBlock(calc, trace);
        ASSERT_EQ(calc.blocks, 1);
        EXPECT_DOUBLE_EQ(calc.mean, 204.0);
        EXPECT_DOUBLE_EQ(calc.stdDev, 4.0);
        EXPECT_EQ(calc.FormatNoise(calc.average, c.energy, calc.blocks), c.text) << c.fwhm << c.fano << c.energy;
    }
}

TEST(NoiseCalc, GainIndexScalesTheSamplesAndConstantTracesHaveNoNoise)
{
    CNoiseCalc calc;
    calc.calibration = 1;
    calc.sampleMode = 1; // gain 4: x8
    AddBlock(calc, Alternating(100, 104));
    EXPECT_DOUBLE_EQ(calc.stdDev, 16.0);

    CNoiseCalc flat;
    flat.calibration = 3;
    AddBlock(flat, Alternating(90, 90));
    EXPECT_EQ(flat.average, 0.0);
    flat.fano = 1;
    AddBlock(flat, Alternating(90, 90));
    EXPECT_DOUBLE_EQ(flat.average, (0.0 + 119.0) / 2) << "the Fano term alone";
}

TEST(NoiseCalc, SeededGaussianTracesGiveTheirSigma)
{
    std::mt19937 rng(7);
    CNoiseCalc calc;
    calc.calibration = 5;
    calc.channels = 1024;
    for (int block = 0; block < 4; ++block)
        for (int i = 0; i < CNoiseCalc::kBlockTraces; ++i)
            calc.AddTrace(Gaussian(rng, 128, 3.0).data());
    ASSERT_EQ(calc.blocks, 4);
    // sigma 3 x 2 (gain 16) x 2.35482 x 5 eV, in eV; in channels / 5 x 1024 / 8192.
    const double expected = 3.0 * 2 * CNoiseCalc::kFwhmFactor * 5;
    EXPECT_NEAR(calc.average, expected, expected * 0.03);
    EXPECT_NEAR(calc.ToChannels(calc.average), expected / 5 / 8, expected / 5 / 8 * 0.03);
}

TEST(NoiseCalc, AGainWithoutFactorGivesNoFigureFromOldSamples)
{
    CNoiseCalc calc;
    calc.calibration = 1;
    AddBlock(calc, Alternating(100, 104));
    ASSERT_EQ(calc.blocks, 1);
    calc.Reset();
    calc.sampleMode = 0; // gain 1
    for (int i = 0; i < 3 * CNoiseCalc::kBlockTraces; ++i)
        EXPECT_FALSE(calc.AddTrace(Alternating(0, 200).data()));
    EXPECT_EQ(calc.blocks, 0);
    EXPECT_EQ(calc.fillIndex, 0);
    // What the window shows is that of a collection that has nothing yet.
    CNoiseCalc fresh;
    fresh.calibration = 1;
    EXPECT_EQ(calc.FormatNoise(calc.average, false, calc.blocks), fresh.FormatNoise(fresh.average, false, 0));
    EXPECT_EQ(CNoiseCalc::FormatValue(calc.mean), CNoiseCalc::FormatValue(fresh.mean));
    EXPECT_EQ(CNoiseCalc::FormatValue(calc.stdDev), CNoiseCalc::FormatValue(fresh.stdDev));
}

TEST(NoiseCalc, ResultTexts)
{
    CNoiseCalc calc;
    struct Case {
        double value;
        const char* text;
    };
    for (const Case& c : {Case{9999, "9.999 [2]"}, Case{10000, "10.00 [2]"}, Case{99990, "99.99 [2]"},
                          Case{100000, "100.0 [2]"}, Case{999000, "999.0 [2]"}, Case{1000000, "1000 [2]"}})
        EXPECT_EQ(calc.FormatNoise(c.value, true, 2), c.text);

    calc.calibration = 2;
    calc.channels = 1024;
    EXPECT_EQ(calc.FormatNoise(240, false, 7), "15.000 [7]");
    // Without a calibration the value is in channels of 8192 already; only
    // the Fano term, an energy, needs a calibration.
    calc.calibration = 0;
    EXPECT_EQ(calc.FormatNoise(240, false, 7), "30.000 [7]");
    EXPECT_EQ(calc.ToChannels(240), 30.0);
    calc.fano = 1;
    EXPECT_EQ(calc.FormatNoise(240, false, 7), "no calibration");
    calc.fano = 0;
    EXPECT_EQ(calc.FormatNoise(240, true, 7), "0.240 [7]");
    EXPECT_EQ(CNoiseCalc::FormatValue(1.23456), "1.235");
}

TEST(NoiseCalc, ClockWrapsEvery2To20Seconds)
{
    CNoiseCalc calc;
    std::int64_t wall = ((std::int64_t(1) << 20) * 3 + 5) * 1000 + 123;
    calc.SetWallClock([&] { return wall; });
    EXPECT_EQ(calc.GetTimeMs(), 5123);
    EXPECT_EQ(CNoiseCalc::ElapsedMs(1048575000, 1000), 2000);
    EXPECT_EQ(calc.GetElapsedMs(5000), 123);
    EXPECT_EQ(calc.GetElapsedMs(1048576000 - 877), 6000);
}

namespace {

class FakeNoiseHost : public INoiseTestHost {
public:
    bool NoiseTestActive() override { return active; }
    void SetNoiseTestActive(bool on) override { active = on; }
    CNoiseCalibration ActiveCalibration() override { return calibration; }
    void EnterNoiseMode(const CNoiseCalibration& c, const std::string& u) override
    {
        noiseMode = true;
        unit = u;
        entered = c;
    }
    void LeaveNoiseMode() override { noiseMode = false; }
    void NoiseSettingsSent() override { ++settingsSent; }
    void OpenScopeWindow() override { ++opened; }
    // The window's close ends the test, as the real one's does.
    void CloseScopeWindow() override
    {
        if (opened > closed) {
            ++closed;
            if (test)
                test->EndNoiseTest();
        }
    }

    bool active = false;
    bool noiseMode = false;
    CNoiseCalibration calibration{12.5, true, 2048};
    CNoiseCalibration entered;
    std::string unit;
    int settingsSent = 0;
    int opened = 0;
    int closed = 0;
    CNoiseTest* test = nullptr;
};

struct NoiseRig {
    NoiseRig() : test(bench.Host(), host, calc)
    {
        // The device's scope settings among others, as its standard
        // read-back gives them: what it holds at the moment (the noise
        // settings once the test has sent them).
        bench.device.standardReadback = "MCAC=1024;SCOT=50;SCOG=4;DACO=INPUT;DACF=0;AUO1=ICR;TPEA=1.000;";
        bench.device.standardFollows = true;
        bench.profile.device_type = MODEL_TQ4;
        bench.data.dFastCount = 100;
        bench.data.dAccumulationTime = 1;
        host.test = &test;
        // The same, as a query of those settings finds them.
        for (const auto& [key, value] : std::map<std::string, std::string>{
                 {"SCOT", "50"}, {"SCOG", "4"}, {"DACO", "INPUT"}, {"DACF", "0"}, {"AUO1", "ICR"}})
            bench.device.settings[key] = value;
    }
    testsupport::ScriptedPrompter prompter;
    Bench bench;
    FakeNoiseHost host;
    CNoiseCalc calc;
    CNoiseTest test;
};

struct Noise : ::testing::Test, NoiseRig {};

} // namespace

TEST_F(Noise, StartSavesTheScopeSettingsAndOpensTheWindowEndRestoresThem)
{
    bench.device.acqState = ACQ_ACQUIRING;
    bench.profile.AutoCalUnits = "  eV ";
    test.RunNoiseTest();
    bench.clock.RunFor(60000);
    EXPECT_TRUE(host.active);
    EXPECT_TRUE(host.noiseMode);
    EXPECT_EQ(host.unit, "eV");
    EXPECT_EQ(host.entered.evPerChannel, 12.5);
    EXPECT_EQ(host.settingsSent, 1);
    EXPECT_EQ(host.opened, 1);
    EXPECT_EQ(bench.device.Logged("STOP").size(), 1u) << "the acquisition is stopped";
    EXPECT_EQ(bench.device.log.front(), "DELETE");
    EXPECT_EQ(bench.device.Logged("REQ " + std::to_string(REQ_READBACK_STANDARD)).size(), 2u);

    test.RunNoiseTest();
    bench.clock.RunFor(60000);
    EXPECT_EQ(host.opened, 1) << "Ctrl+T does nothing while a test is active";

    test.EndNoiseTest();
    bench.clock.RunFor(10);
    // The noise settings went through the test's own door, as the settings
    // saved went back.
    EXPECT_EQ(bench.device.Logged("CONFIG "),
              (std::vector<std::string>{std::string("CONFIG SCOT=-25;SCOG=16;DACO=SHAPED;DACF=50;AUO1=SCA8;"),
                                        "CONFIG SCOT=50;SCOG=4;DACO=INPUT;DACF=0;AUO1=ICR;"}));
    EXPECT_FALSE(host.active);
    EXPECT_FALSE(host.noiseMode);
}

// The start waits for the device's answers without holding the operator:
// Ctrl+T again meanwhile is the same start, not a second one.
TEST_F(Noise, CtrlTWhileTheTestStartsStartsNoSecondOne)
{
    bench.device.readbackDelayMs = 900;
    test.RunNoiseTest();
    EXPECT_EQ(host.opened, 0) << "the window opens once the device has answered";
    EXPECT_FALSE(test.CanStart());
    test.RunNoiseTest();
    bench.clock.RunFor(60000);
    EXPECT_EQ(bench.device.Logged("DELETE").size(), 1u);
    EXPECT_EQ(bench.device.Logged("REQ " + std::to_string(REQ_READBACK_STANDARD)).size(), 2u);
    EXPECT_EQ(host.settingsSent, 1);
    EXPECT_EQ(host.opened, 1);
}

TEST_F(Noise, SettingsThatComeLateAreWaitedForAndAskedOnce)
{
    // Far longer than the pauses the start once gave them.
    bench.device.standardReadback = "SCOT=50;SCOG=4;";
    bench.device.readbackDelayMs = 900;
    test.RunNoiseTest();
    bench.clock.RunFor(60000);
    EXPECT_EQ(bench.device.Logged("REQ " + std::to_string(REQ_READBACK_STANDARD)).size(), 2u)
        << "the scope settings' read-back, then the one after the noise settings";
    EXPECT_EQ(host.opened, 1);
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(test.SavedScopeSettings(), "SCOT=50;SCOG=4;");
}

TEST_F(Noise, SettingsThatNeverArriveEndTheTestSoItCanStartAgain)
{
    bench.device.standardReadback.clear();
    test.RunNoiseTest();
    bench.clock.RunFor(60000);
    EXPECT_EQ(bench.device.Logged("REQ " + std::to_string(REQ_READBACK_STANDARD)).size(), 2u) << "asked twice";
    EXPECT_FALSE(host.active);
    EXPECT_FALSE(host.noiseMode);
    EXPECT_EQ(host.opened, 0);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, std::string(CNoiseTest::kNoSettingsText) + "the device did not answer it.");

    bench.device.standardReadback = "SCOT=50;";
    test.RunNoiseTest();
    bench.clock.RunFor(60000);
    EXPECT_EQ(host.opened, 1);
    test.EndNoiseTest();
    bench.clock.RunFor(10);
    EXPECT_EQ(bench.device.Logged("CONFIG "),
              (std::vector<std::string>{std::string("CONFIG SCOT=-25;SCOG=16;DACO=SHAPED;DACF=50;AUO1=SCA8;"),
                                        "CONFIG SCOT=50;"}));
}

// The read-back of the settings the test saves is answered by the device's
// error acknowledge: a request damaged on the way is asked once more, a
// refused one not. Then the start ends with the device's word: nothing is
// stopped or sent, no noise mode is left on, and nothing of the test
// refuses another procedure; Ctrl+T can start it again.
TEST(NoiseProcedure, AStartWhoseReadbackTheDeviceRefusesOrGetsDamagedEndsWithItsWord)
{
    for (const ReadbackFault& c : DamagedOrRefused()) {
        SCOPED_TRACE(c.what);
        NoiseRig f;
        f.bench.device.acqState = ACQ_ACQUIRING;
        f.bench.device.readbackFaults = c.answers;
        f.test.RunNoiseTest();
        f.bench.clock.RunFor(60000);

        EXPECT_EQ(f.bench.device.Logged("REQ " + std::to_string(REQ_READBACK_STANDARD)).size(), c.asked);
        ASSERT_EQ(f.prompter.shown.size(), 1u);
        EXPECT_EQ(f.prompter.shown[0].text, std::string(CNoiseTest::kNoSettingsText) + c.why + ".");
        EXPECT_FALSE(f.test.Running());
        EXPECT_EQ(f.bench.procedures.Running(), nullptr);
        EXPECT_FALSE(Refuses(f.bench.procedures, ERuledCommand::Procedure)) << "a tuning may run";
        EXPECT_FALSE(f.host.active);
        EXPECT_FALSE(f.host.noiseMode);
        EXPECT_EQ(f.host.opened, 0);
        EXPECT_EQ(f.host.settingsSent, 0);
        EXPECT_TRUE(f.bench.device.Logged("CONFIG").empty());
        EXPECT_TRUE(f.bench.device.Logged("STOP").empty()) << "the acquisition goes on";

        f.bench.device.readbackFaults.clear();
        EXPECT_TRUE(f.test.CanStart());
        f.test.RunNoiseTest();
        f.bench.clock.RunFor(60000);
        EXPECT_EQ(f.host.opened, 1) << "started again, it opens";
    }
}

// A device lost (its link silent past its limit, another unit in its place,
// restarted) ends the test after the step it is in: its window closes and
// the operator is told why. Nothing more is sent to the device: not a stop,
// and not the oscilloscope settings saved at the start, which a restarted
// device does not hold and another unit never had; the same when it is
// lost while F3's end is under way. The message says what was not set back.
TEST(NoiseProcedure, ADeviceLostEndsTheTestAndSendsItNothing)
{
    struct Case {
        const char* when;
        int readbackDelayMs;
        std::int64_t lostAfterMs;
        bool opened;
        DeviceLoss loss;
        bool operatorFirst; // F3, and the loss while its end goes on
        const char* told;
    };
    const Case cases[] = {
        {"during the start", 900, 100, false, DeviceLoss::Restarted, false,
         "The noise test was ended during its start, before its window opened: the device restarted."},
        {"with the window open", 0, 60000, true, DeviceLoss::Restarted, false,
         "The noise test was ended and its window closed: the device restarted.\nThe device's oscilloscope "
         "settings were not set back to what they were before it (SCOT=50;SCOG=4;DACO=INPUT;DACF=0;AUO1=ICR;): "
         "the device holds its own settings again, and nothing was sent to it once the restart was found."},
        {"with the window open, silent", 0, 60000, true, DeviceLoss::NotResponding, false,
         "The noise test was ended and its window closed: the device stopped answering.\nThe device's "
         "oscilloscope settings were not set back to what they were before it "
         "(SCOT=50;SCOG=4;DACO=INPUT;DACF=0;AUO1=ICR;): nothing more was sent to the device."},
        {"while F3 ends it", 0, 60000, true, DeviceLoss::NotResponding, true,
         "The noise test was ended and its window closed.\nThe device's oscilloscope settings were not set back to "
         "what they were before it (SCOT=50;SCOG=4;DACO=INPUT;DACF=0;AUO1=ICR;): the device stopped answering, and "
         "nothing more was sent to the device."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        NoiseRig f;
        f.bench.device.readbackDelayMs = c.readbackDelayMs;
        f.test.RunNoiseTest();
        f.bench.clock.RunFor(c.lostAfterMs);
        ASSERT_EQ(f.host.opened, c.opened ? 1 : 0);
        const std::size_t before = f.bench.device.log.size();
        f.bench.device.acqState = ACQ_ACQUIRING; // as the session last knew it
        IRunningProcedure* running = f.bench.procedures.Running();
        ASSERT_NE(running, nullptr);
        if (c.operatorFirst)
            running->EndByOperator();
        running->EndForLostDevice(c.loss);
        f.bench.clock.RunFor(60000);

        EXPECT_FALSE(f.test.Running());
        EXPECT_EQ(f.bench.procedures.Running(), nullptr);
        EXPECT_EQ(f.host.closed, c.opened ? 1 : 0);
        EXPECT_FALSE(f.host.active);
        EXPECT_FALSE(f.host.noiseMode);
        EXPECT_EQ(f.host.opened, c.opened ? 1 : 0) << "no later step of the start ran";
        // Nothing was set on the device. One that answers with its own
        // settings is asked what it holds, so that they are what is shown;
        // a silent one hears nothing.
        const std::vector<std::string> sent(f.bench.device.log.begin() + static_cast<std::ptrdiff_t>(before),
                                            f.bench.device.log.end());
        const std::vector<std::string> asked =
            c.loss == DeviceLoss::Restarted
                ? std::vector<std::string>{"REQ " + std::to_string(REQ_STATUS),
                                           "REQ " + std::to_string(REQ_READBACK_STANDARD)}
                : std::vector<std::string>{};
        EXPECT_EQ(sent, asked);
        ASSERT_EQ(f.prompter.shown.size(), 1u);
        EXPECT_EQ(f.prompter.shown[0].text, c.told);
        EXPECT_TRUE(f.test.CanStart());
    }
}

// From Ctrl+T until its settings are back, the test is the procedure under
// way: F3 ends it, during its start or with its window open, and the
// operator is told; no later step of its start runs.
TEST(NoiseProcedure, F3EndsTheTestAndItsSettingsGoBack)
{
    struct Case {
        const char* when;
        int readbackDelayMs;
        std::int64_t endAfterMs;
        bool opened;
    };
    const Case cases[] = {
        {"during the start", 900, 100, false},
        {"with the window open", 0, 60000, true},
    };
    for (const Case& c : cases) {
        NoiseRig f;
        f.bench.device.acqState = ACQ_ACQUIRING;
        f.bench.device.readbackDelayMs = c.readbackDelayMs;
        f.test.RunNoiseTest();
        ASSERT_TRUE(f.test.Running()) << c.when;
        IRunningProcedure* running = f.bench.procedures.Running();
        ASSERT_NE(running, nullptr) << c.when;
        EXPECT_EQ(running->ProcedureName(), CNoiseTest::kName);
        f.bench.clock.RunFor(c.endAfterMs);
        EXPECT_EQ(f.host.opened, c.opened ? 1 : 0) << c.when;
        running->EndByOperator();
        f.bench.clock.RunFor(60000);

        EXPECT_FALSE(f.test.Running()) << c.when;
        EXPECT_EQ(f.bench.procedures.Running(), nullptr) << c.when;
        EXPECT_EQ(f.host.opened, c.opened ? 1 : 0) << c.when << ": no later step of the start ran";
        EXPECT_EQ(f.host.closed, c.opened ? 1 : 0) << c.when;
        EXPECT_FALSE(f.host.active) << c.when;
        EXPECT_FALSE(f.host.noiseMode) << c.when;
        EXPECT_EQ(f.bench.device.acqState, ACQ_STOPPED) << c.when;
        ASSERT_EQ(f.prompter.shown.size(), 1u) << c.when;
        const std::string& told = f.prompter.shown[0].text;
        EXPECT_EQ(told.rfind("The noise test was ended ", 0), 0u) << told;
        if (c.opened) {
            EXPECT_EQ(f.host.settingsSent, 1);
            EXPECT_EQ(f.bench.device.Logged("CONFIG "),
                      (std::vector<std::string>{std::string("CONFIG SCOT=-25;SCOG=16;DACO=SHAPED;DACF=50;AUO1=SCA8;"),
                                                "CONFIG SCOT=50;SCOG=4;DACO=INPUT;DACF=0;AUO1=ICR;"}));
            EXPECT_NE(told.find("SCOT=50;SCOG=4;DACO=INPUT;DACF=0;AUO1=ICR;"), std::string::npos) << told;
        } else {
            EXPECT_EQ(f.host.settingsSent, 0) << "the noise settings were sent after the end";
            EXPECT_TRUE(f.bench.device.Logged("CONFIG ").empty());
            // Nothing of the test's is on the device: its settings are not
            // asked after either.
            EXPECT_TRUE(f.bench.device.Logged("REQ " + std::to_string(REQ_READBACK_PENDING)).empty())
                << ::testing::PrintToString(f.bench.device.log);
        }
        EXPECT_TRUE(f.test.CanStart()) << c.when << ": it can be started again";
    }
}

TEST_F(Noise, TheTestRunsUntilItsWindowsCloseIsCarriedOut)
{
    test.RunNoiseTest();
    bench.clock.RunFor(60000);
    ASSERT_EQ(host.opened, 1);
    EXPECT_TRUE(test.Running());
    test.EndNoiseTest();
    EXPECT_TRUE(test.Running()) << "the settings it saved are not back yet";
    EXPECT_NE(bench.procedures.Running(), nullptr);
    bench.clock.RunFor(60000);
    EXPECT_FALSE(test.Running());
    EXPECT_EQ(bench.procedures.Running(), nullptr);
    EXPECT_TRUE(prompter.shown.empty()) << "closing the window is no end to tell of";
}

TEST_F(Noise, NoTestOnATooHighRateAModelWithoutScopeOrWithoutALink)
{
    bench.data.dFastCount = 4000;
    bench.data.dAccumulationTime = 2;
    test.RunNoiseTest();
    bench.clock.RunFor(60000);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, "Input rate (2000 cps) too high for noise test");
    EXPECT_FALSE(host.active);

    bench.data.dFastCount = 100;
    bench.profile.device_type = MODEL_ORVELD;
    test.RunNoiseTest();
    bench.clock.RunFor(60000);
    bench.profile.device_type = MODEL_TQ4;
    bench.device.connected = false;
    test.RunNoiseTest();
    bench.clock.RunFor(60000);
    // Only the refused test's clear went, and the read-back that shows when
    // it was carried out: the device's scope was left alone.
    EXPECT_EQ(bench.device.Logged("DELETE").size(), 1u);
    EXPECT_EQ(bench.device.Logged("REQ " + std::to_string(REQ_READBACK_STANDARD)).size(), 1u);
    EXPECT_TRUE(bench.device.Logged("CONFIG ").empty());
    EXPECT_FALSE(host.noiseMode);
}

namespace {

// The oscilloscope window in noise mode: each poll brings the next trace of
// a script (good, bad, none), handed to the test as the frame hands it on,
// once the test's message loop (Answer) comes to it.
class FakeCollectionView : public INoiseCollectionView {
public:
    enum class Reply { Good, ZeroStart, None };
    explicit FakeCollectionView(CNoiseTest& test) : m_test(test) {}
    void Poll(std::function<void()> then) override
    {
        ++polls;
        pending = std::move(then);
        if (onPoll)
            onPoll(polls);
    }
    // Ends each poll in turn, its trace first, until none is asked.
    void Answer()
    {
        while (pending) {
            const auto then = std::exchange(pending, nullptr);
            switch (reply) {
            case Reply::Good: m_test.OnTrace(*this, good.data()); break;
            case Reply::ZeroStart: {
                Trace t = good;
                std::fill(t.begin(), t.begin() + 16, 0);
                m_test.OnTrace(*this, t.data());
                break;
            }
            case Reply::None: break;
            }
            then();
        }
    }
    void ReadNoiseInputs(double& f, int& gain) override
    {
        f = fano;
        gain = gainIndex;
    }
    void ShowFigures(const std::string& result, const std::string&, const std::string&,
                     const std::string& status) override
    {
        lastResult = result;
        lastStatus = status;
    }
    void ShowBusy(bool b) override { busy.push_back(b); }
    void ShowTrace(const std::uint8_t*, bool isGood) override { drawn.push_back(isGood); }
    void ShowError(const std::string& text) override { errors.push_back(text); }

    Reply reply = Reply::Good;
    Trace good = Alternating(100, 104);
    double fano = 119;
    int gainIndex = 2;
    int polls = 0;
    std::function<void()> pending;
    std::function<void(int)> onPoll;
    std::string lastResult, lastStatus;
    std::vector<bool> busy, drawn;
    std::vector<std::string> errors;

private:
    CNoiseTest& m_test;
};

} // namespace

TEST_F(Noise, ACollectionGathersSixteenBlocksOfSixteenTraces)
{
    FakeCollectionView view(test);
    calc.calibration = 10;
    calc.channels = 8192;
    test.CollectNoiseTraces(view, true, false, false, false);
    EXPECT_EQ(view.polls, 1) << "one poll at a time, each asked once the one before has ended";
    view.Answer();
    EXPECT_EQ(view.polls, 256);
    EXPECT_EQ(calc.blocks, 16);
    EXPECT_EQ(view.lastResult, "9.419 [16]");
    EXPECT_EQ(view.lastStatus.rfind("Packets:16 G:16 B:0 MSecs:", 0), 0u);
    EXPECT_TRUE(view.errors.empty());
    EXPECT_EQ(view.drawn.size(), 256u) << "Preview draws every trace";
    EXPECT_EQ(view.busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(calc.running, 0);
}

TEST_F(Noise, BadTracesAreCountedAndADeviceSendingOnlyThoseIsGivenUp)
{
    FakeCollectionView view(test);
    view.reply = FakeCollectionView::Reply::ZeroStart;
    test.CollectNoiseTraces(view, false, false, false, true);
    view.Answer();
    const int wanted = 8 * 16;
    EXPECT_EQ(view.polls, CNoiseTest::kBadTracesPerWantedTrace * wanted);
    EXPECT_EQ(calc.badTraces, CNoiseTest::kBadTracesPerWantedTrace * wanted);
    EXPECT_EQ(calc.blocks, 0);
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_EQ(view.errors[0].rfind("The device sends only bad traces", 0), 0u);
    EXPECT_EQ(calc.running, 0);
}

TEST_F(Noise, PollsWithoutTracesEndEachPassWithTheErrorBox)
{
    FakeCollectionView view(test);
    view.reply = FakeCollectionView::Reply::None;
    test.CollectNoiseTraces(view, false, false, false, false);
    view.Answer();
    EXPECT_EQ(view.polls, 16 * (16 + CNoiseTest::kExtraPolls));
    ASSERT_EQ(view.errors.size(), 16u);
    EXPECT_EQ(view.errors[0].rfind("Error: \nPackets:0 G:0 B:0 MSecs:", 0), 0u);
}

TEST_F(Noise, PressingTheButtonAgainStopsTheCollection)
{
    FakeCollectionView view(test);
    view.onPoll = [&](int n) {
        if (n == 40)
            test.CollectNoiseTraces(view, false, false, false, true);
    };
    test.CollectNoiseTraces(view, false, false, false, true);
    view.Answer();
    EXPECT_EQ(view.polls, 40);
    EXPECT_EQ(calc.running, 0);
    EXPECT_TRUE(view.errors.empty());
    EXPECT_EQ(view.busy, (std::vector<bool>{true, false}));
}

TEST_F(Noise, APollOfAStoppedCollectionMovesNoLaterCollectionOn)
{
    FakeCollectionView view(test);
    test.CollectNoiseTraces(view, false, false, false, false);
    // The poll has ended and what follows it waits its turn in the message
    // loop, while the operator stops the collection and starts another.
    const auto stale = std::exchange(view.pending, nullptr);
    test.CollectNoiseTraces(view, false, false, false, false);
    test.CollectNoiseTraces(view, false, false, false, false);
    ASSERT_EQ(view.polls, 2);
    stale();
    EXPECT_EQ(view.polls, 2) << "the earlier collection's poll asked a poll of the new one";
    view.Answer();
    EXPECT_EQ(view.polls, 1 + 256);
    EXPECT_EQ(calc.blocks, 16);
    EXPECT_EQ(calc.running, 0);
}

TEST_F(Noise, StatisticsRestartAfterAFullRoundManyTracesOrEightMinutes)
{
    std::int64_t wall = 1000000;
    calc.SetWallClock([&] { return wall; });
    FakeCollectionView view(test);
    const Trace t = Alternating(100, 104);
    struct Case {
        const char* what;
        int blocks;
        int good;
        std::int64_t elapsed;
        bool restart;
    };
    const Case cases[] = {
        {"a full round with more than 32 good", 128, 33, 0, true},
        {"a full round, 32 good", 128, 32, 0, false},
        {"more than 4096 good", 0, 4097, 0, true},
        {"over eight minutes", 0, 1, 480001, true},
        {"eight minutes", 0, 1, 480000, false},
    };
    for (const Case& c : cases) {
        calc.Reset();
        calc.blocksPerPass = 8;
        calc.blocks = c.blocks;
        calc.goodTraces = c.good;
        calc.start = calc.GetTimeMs() - c.elapsed;
        test.OnTrace(view, t.data());
        EXPECT_EQ(calc.packets, 1) << c.what;
        EXPECT_EQ(calc.blocks == 0 && calc.goodTraces == 1, c.restart) << c.what;
    }
}

// The collection learns of a lost device (a restarted one holds its own
// scope settings, not those the window shows) at once: no trace that
// comes after counts in the figures, no later poll is asked, and none
// starts while the test ends.
TEST(NoiseProcedure, ALostDeviceStopsTheCollectionAndNoLaterTraceCounts)
{
    NoiseRig f;
    f.test.RunNoiseTest();
    f.bench.clock.RunFor(60000);
    ASSERT_EQ(f.host.opened, 1);
    FakeCollectionView view(f.test);
    int packetsAtLoss = -1;
    view.onPoll = [&](int n) {
        // A collection that went on would poll for ever.
        if (n == 200)
            f.test.StopCollection(view);
        if (n != 40)
            return;
        packetsAtLoss = f.calc.packets;
        f.bench.procedures.Running()->EndForLostDevice(DeviceLoss::Restarted);
        EXPECT_EQ(f.calc.running, 0) << "the collection stopped with the loss";
    };
    f.test.CollectNoiseTraces(view, false, false, false, true);
    // The device is found to hold the test's settings first.
    f.bench.clock.RunFor(f.bench.device.readbackDelayMs);
    ASSERT_EQ(view.polls, 1);
    view.Answer();
    EXPECT_EQ(view.polls, 40);
    EXPECT_EQ(packetsAtLoss, 39);
    EXPECT_EQ(f.calc.packets, 39) << "the trace that came after the loss was counted";
    f.test.CollectNoiseTraces(view, false, false, false, true);
    EXPECT_EQ(view.polls, 40) << "a collection started while the test ends";
    f.bench.clock.RunFor(60000);
    EXPECT_EQ(f.host.closed, 1);
    EXPECT_FALSE(f.test.Running());
    ASSERT_EQ(f.prompter.shown.size(), 1u);
    EXPECT_EQ(f.prompter.shown[0].text.rfind("The noise test was ended and its window closed: the device restarted.", 0),
              0u)
        << f.prompter.shown[0].text;
}

namespace {

// The window's polls answered as the device answers them: a trace a few
// milliseconds after each poll, on the bench's clock.
class PacedCollectionView : public FakeCollectionView {
public:
    PacedCollectionView(CNoiseTest& test, FakeClock& clock) : FakeCollectionView(test), m_paced(test), m_clock(clock) {}
    void Poll(std::function<void()> then) override
    {
        ++polls;
        m_clock.After(5, [this, then = std::move(then)] {
            m_paced.OnTrace(*this, good.data());
            then();
        });
    }

private:
    CNoiseTest& m_paced;
    FakeClock& m_clock;
};

} // namespace

// As a collection begins and now and then while it runs, the device is
// asked for the scope settings the test set. Settings it no longer holds,
// and the program did not set or show (a restart, which no status shows of
// a device that has counted nothing since the test's clear; another
// program), are asked once more, and then the test ends: no trace after
// the change counts once it is found (none at all when it was found as the
// collection began), and nothing is sent to the device. Settings the
// program itself changed (a setting the window sent, one DPP Setup sent,
// each read back into the window) are the test's from then on, whenever
// the window learns of them; a check the device does not answer changes
// nothing.
TEST(NoiseProcedure, ADeviceThatNoLongerHoldsTheTestsScopeSettingsEndsTheTest)
{
    enum class Change { Itself, BeforeTheCollection, ShownAtOnce, ShownWhileAskedAgain, ShownLate, NoAnswer };
    struct Case {
        const char* what;
        Change change;
        bool ends;
    };
    const Case cases[] = {
        {"restarted: its own settings again", Change::Itself, true},
        {"restarted between two collections", Change::BeforeTheCollection, true},
        {"a setting the program sent, read back at once", Change::ShownAtOnce, false},
        {"a setting the program sent, read back while it is asked once more", Change::ShownWhileAskedAgain, false},
        {"a setting the program sent, read back after a slow answer", Change::ShownLate, false},
        {"the check not answered", Change::NoAnswer, false},
    };
    const std::int64_t changeAt = 10000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NoiseRig f;
        FakeDevice& device = f.bench.device;
        const std::string check = "REQ " + std::to_string(REQ_READBACK_PENDING) + " SCOT=?;";
        f.test.RunNoiseTest();
        f.bench.clock.RunFor(1000);
        ASSERT_EQ(f.host.opened, 1);
        PacedCollectionView view(f.test, f.bench.clock);
        const bool before = c.change == Change::BeforeTheCollection;
        if (before)
            device.settings["SCOG"] = "1";
        f.test.CollectNoiseTraces(view, false, false, false, true);
        if (!before) {
            f.bench.clock.RunFor(changeAt);
            ASSERT_TRUE(f.test.Running());
            ASSERT_GE(device.Logged(check).size(), 4u) << "the settings are asked while the collection runs";
        }
        const std::size_t logged = device.log.size();
        const std::size_t checks = device.Logged(check).size();
        int lateTraceCounted = -1;
        switch (c.change) {
        case Change::Itself:
            device.settings["SCOG"] = "1";
            // A trace that comes while the difference is asked once more
            // (a reply come late) is none of the test's.
            ASSERT_TRUE(f.bench.clock.RunUntil([&] { return device.Logged(check).size() > checks; }));
            f.bench.clock.RunFor(device.readbackDelayMs + 1);
            lateTraceCounted = f.calc.packets;
            f.test.OnTrace(view, view.good.data());
            lateTraceCounted = f.calc.packets - lateTraceCounted;
            break;
        case Change::BeforeTheCollection: break;
        case Change::ShownAtOnce:
            device.settings["SCOG"] = "1";
            f.test.SettingsShownAnew();
            break;
        case Change::ShownWhileAskedAgain:
            device.settings["SCOG"] = "1";
            // Once the device has been found with other settings (the
            // check's answer is in), before it is asked once more.
            ASSERT_TRUE(f.bench.clock.RunUntil([&] { return device.Logged(check).size() > checks; }));
            f.bench.clock.RunFor(device.readbackDelayMs + 1);
            f.test.SettingsShownAnew();
            break;
        case Change::ShownLate:
            device.settings["SCOG"] = "1";
            // Something asked with the change is given up only after three
            // seconds; the change is read back after the pause that
            // follows the first check, before that.
            device.AskReadbackOf("ZZZZ=?;", false, [](const CReadbackAnswer&) {});
            ASSERT_TRUE(f.bench.clock.RunUntil([&] { return device.Logged(check).size() > checks; }));
            f.bench.clock.RunFor(CNoiseTest::kSettingsConfirmMs + 500);
            f.test.SettingsShownAnew();
            break;
        case Change::NoAnswer:
            device.readbackFaults = {CReadbackAnswer::NoneCame(), CReadbackAnswer::NoneCame()};
            break;
        }
        const int pollsAtChange = view.polls;
        const int countedOnceFound = f.calc.packets;
        f.bench.clock.RunFor(2000 + 1000 + 1000);
        if (!c.ends) {
            EXPECT_TRUE(f.test.Running());
            EXPECT_EQ(f.calc.running, 1) << "the collection goes on";
            EXPECT_GT(view.polls, pollsAtChange);
            EXPECT_TRUE(f.prompter.shown.empty()) << f.prompter.shown.front().text;
            f.test.StopCollection(view);
            continue;
        }
        EXPECT_FALSE(f.test.Running());
        EXPECT_EQ(f.calc.running, 0);
        EXPECT_EQ(f.host.closed, 1);
        // The checks, and at the end its status (which unit answers) and
        // what the device holds, so that it is what is shown: nothing set.
        ASSERT_GT(device.log.size(), logged + 1);
        EXPECT_EQ(device.log.back(), "REQ " + std::to_string(REQ_READBACK_STANDARD));
        EXPECT_EQ(device.log[device.log.size() - 2], "REQ " + std::to_string(REQ_STATUS));
        for (std::size_t i = logged; i + 2 < device.log.size(); ++i)
            EXPECT_EQ(device.log[i].rfind(check, 0), 0u) << "only the checks were asked: " << device.log[i];
        if (before) {
            EXPECT_EQ(view.polls, 0) << "no trace asked of a device found with other settings";
        } else {
            // Found once the first check asked after the change was
            // answered: no trace counts from then on.
            EXPECT_EQ(lateTraceCounted, 0) << "a trace counted while the settings were found other";
            EXPECT_EQ(f.calc.packets, countedOnceFound) << "traces counted once the change was found";
        }
        ASSERT_EQ(f.prompter.shown.size(), 1u);
        EXPECT_EQ(f.prompter.shown[0].text,
                  "The noise test was ended and its window closed: the device's oscilloscope settings changed, not "
                  "by this program, to SCOT=-25;SCOG=1;DACO=SHAPED;DACF=50;AUO1=SCA8; (the device restarted, or "
                  "another program set them).\nThe device's oscilloscope settings were not set back to what they were "
                  "before it (SCOT=50;SCOG=4;DACO=INPUT;DACF=0;AUO1=ICR;): nothing was sent to the device once its "
                  "settings were found changed.");
    }
}

// F3 while a collection's check of the scope settings is answered: the
// answer moves nothing on, whatever it says: no trace is asked of the
// device after F3, and the end is the operator's.
TEST(NoiseProcedure, ACheckAnsweredDuringF3sEndAsksNoTrace)
{
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "the settings found other" : "the settings held");
        NoiseRig f;
        f.test.RunNoiseTest();
        f.bench.clock.RunFor(1000);
        ASSERT_EQ(f.host.opened, 1);
        f.bench.device.readbackDelayMs = 200;
        if (changed)
            f.bench.device.settings["SCOG"] = "1";
        PacedCollectionView view(f.test, f.bench.clock);
        f.test.CollectNoiseTraces(view, false, false, false, true);
        // The collection's first check is asked; F3 before its answer.
        const int polls = view.polls;
        f.bench.procedures.Running()->EndByOperator();
        f.bench.clock.RunFor(60000);
        EXPECT_EQ(view.polls, polls) << "a trace was asked during the end";
        EXPECT_FALSE(f.test.Running());
        ASSERT_EQ(f.prompter.shown.size(), 1u);
        EXPECT_EQ(f.prompter.shown[0].text.rfind("The noise test was ended and its window closed.\n", 0), 0u)
            << f.prompter.shown[0].text;
    }
}

// F3 with the window open on a device whose scope settings are no longer
// the test's (a restart no status shows, or another program): before the
// saved settings go back the device is asked for them, found changed, and
// sent nothing; the operator is told why they were not set back.
TEST(NoiseProcedure, F3OnADeviceFoundWithOtherSettingsSetsNothingBack)
{
    NoiseRig f;
    f.test.RunNoiseTest();
    f.bench.clock.RunFor(60000);
    ASSERT_EQ(f.host.opened, 1);
    f.bench.device.settings["SCOG"] = "1";
    const std::size_t configs = f.bench.device.Logged("CONFIG ").size();
    f.bench.procedures.Running()->EndByOperator();
    f.bench.clock.RunFor(60000);
    EXPECT_FALSE(f.test.Running());
    EXPECT_EQ(f.bench.device.Logged("CONFIG ").size(), configs) << "nothing set back";
    ASSERT_EQ(f.prompter.Texts().size(), 1u);
    EXPECT_EQ(f.prompter.Texts()[0],
              "The noise test was ended and its window closed.\nThe device's oscilloscope settings were not set back "
              "to what they were before it (SCOT=50;SCOG=4;DACO=INPUT;DACF=0;AUO1=ICR;): the device's oscilloscope "
              "settings changed, not by this program, to SCOT=-25;SCOG=1;DACO=SHAPED;DACF=50;AUO1=SCA8; (the device "
              "restarted, or another program set them), and nothing was sent to the device once that was found.");
}
