// Threshold tuning: the searches as tables, and both commands end to end
// against the fake device, with the commands it received.
#include "ProcedureFakes.h"

#include "procedures/ThresholdTuner.h"
#include "tests/support/ScriptedPrompter.h"

#include <QDir>
#include <gtest/gtest.h>

#include <functional>

using namespace proctest;

namespace {

struct Tuning : ::testing::Test {
    Tuning() : tuner(bench.Host())
    {
        bench.profile.device_type = MODEL_TQ4;
        bench.data.nChannelCount = 1024;
        bench.data.nFpgaVersion = 0x71;
    }
    // A buffer of the work size with the given leading values.
    static std::vector<double> Buffer(const std::vector<double>& lead, double rest = 0)
    {
        std::vector<double> b(CThresholdTuner::kBufferChannels, rest);
        std::copy(lead.begin(), lead.end(), b.begin());
        return b;
    }
    // A noise peak rising to channel 9, falling to 100 at channel 39, and
    // nothing from channel 40 on.
    static std::vector<double> NoisePeak()
    {
        std::vector<double> c(1024, 0.0);
        for (int j = 0; j < 10; ++j)
            c[static_cast<std::size_t>(j)] = 100.0 * (j + 1);
        for (int j = 10; j < 40; ++j)
            c[static_cast<std::size_t>(j)] = 1000.0 - 30.0 * (j - 9);
        return c;
    }
    std::vector<std::string> Sent() const { return bench.device.Logged("CONFIG "); }
    // The tuning is over and what it tells the operator (once it is no
    // longer under way) has been told.
    static bool Over(Bench& b, CThresholdTuner& t, std::int64_t ms = 3600 * 1000)
    {
        if (!b.clock.RunUntil([&] { return !t.Running() && !b.procedures.Running(); }, ms))
            return false;
        b.clock.RunFor(0);
        return true;
    }
    // A bench of its own: a TQ4 with 1024 channels, the noise peak in its
    // spectrum, and an acquisition that no preset ends meanwhile.
    static void Prepare(Bench& b)
    {
        b.profile.device_type = MODEL_TQ4;
        b.data.nChannelCount = 1024;
        b.spectra.counts = NoisePeak();
        b.device.acquisitionMs = 24LL * 3600 * 1000;
    }

    // A tuning on a bench prepared as above (and then as `prepare` does),
    // its device's thresholds 1.953 and 12 before it, ended by `end` at ms
    // (the device's log as long as it was then is in `logged`); the program
    // then runs for a minute.
    void TuneEndedAt(Bench& b, CThresholdTuner& t, bool advanced, std::int64_t ms,
                     const std::function<void(IRunningProcedure&)>& end, std::size_t* logged = nullptr,
                     const std::function<void(Bench&)>& prepare = {})
    {
        Prepare(b);
        if (prepare)
            prepare(b);
        b.data.dSlowThreshold = 1.953;
        b.data.dFastThreshold = 12;
        prompter.shown.clear();
        b.clock.After(ms, [&b, end, logged] {
            ASSERT_NE(b.procedures.Running(), nullptr);
            if (logged)
                *logged = b.device.log.size();
            end(*b.procedures.Running());
        });
        advanced ? t.AdvancedTuneThresholds() : t.TuneThresholds();
        b.clock.RunFor(60000);
    }

    testsupport::ScriptedPrompter prompter;
    Bench bench;
    CThresholdTuner tuner;
};

} // namespace

TEST_F(Tuning, LimitsPerChannelCount)
{
    struct Case {
        int channels, a, b, wait;
    };
    const Case cases[] = {{256, 2, 2, 4},  {512, 3, 3, 3},  {1024, 4, 4, 2}, {2048, 5, 4, 1},
                          {4096, 6, 5, 1}, {8192, 7, 5, 1}, {1000, 2, 2, 0}, {0, 2, 2, 0}};
    for (const Case& c : cases) {
        const auto l = CThresholdTuner::LimitsFor(c.channels);
        EXPECT_EQ(l.limitA, c.a) << c.channels;
        EXPECT_EQ(l.limitB, c.b) << c.channels;
        EXPECT_EQ(l.valleyWaitMs, c.wait) << c.channels;
    }
}

TEST_F(Tuning, ChannelConversionsAndFactors)
{
    EXPECT_EQ(tuner.SearchLimit(), 245);
    EXPECT_EQ(tuner.ChannelsToThreshold(6), 6);
    EXPECT_EQ(tuner.ChannelsToThreshold(245), 245);
    EXPECT_EQ(tuner.ChannelsToThreshold(300), 44) << "taken as a byte";
    bench.data.nChannelCount = 256;
    EXPECT_EQ(tuner.ChannelsToThreshold(6), 2);
    EXPECT_EQ(tuner.SearchLimit(), 61);

    EXPECT_EQ(CThresholdTuner::FastFactor(0x68), 1.0) << "6.08";
    EXPECT_EQ(CThresholdTuner::FastFactor(0x70), 1.0) << "7.00";
    EXPECT_EQ(CThresholdTuner::FastFactor(0x71), 2.0) << "7.01";
    EXPECT_EQ(CThresholdTuner::FastThresholdCommand(40), "THFA=40.00;");
}

TEST_F(Tuning, ThresholdChannelIsTheNoiseEdge)
{
    struct Case {
        const char* what;
        int channels;
        std::vector<double> lead; // the rest is 0
        double level;
        int edge;
        bool tooHigh;
    };
    const std::vector<double> highTo2(3, 50.0), highTo48(49, 50.0);
    std::vector<double> spike(70, 0.0);
    std::fill(spike.begin(), spike.begin() + 30, 50.0);
    spike[60] = 50;
    const Case cases[] = {
        {"edge at 3, raised to 6", 1024, highTo2, 5, 6, false},
        {"edge at 49, one above", 1024, highTo48, 5, 50, false},
        {"the run below the level ends at the limit", 1024, spike, 5, 62, false},
        {"nothing above the level", 1024, {}, 5, 6, false},
        {"all up to the limit above", 8192, std::vector<double>(2000, 50.0), 5, 1960, true},
    };
    for (const Case& c : cases) {
        bench.data.nChannelCount = c.channels;
        prompter.shown.clear();
        EXPECT_EQ(tuner.FindThresholdChannel(Buffer(c.lead), c.level), c.edge) << c.what;
        EXPECT_EQ(prompter.shown.size(), c.tooHigh ? 1u : 0u) << c.what;
        if (c.tooHigh) {
            EXPECT_EQ(prompter.shown[0].text, CThresholdTuner::kSlowTooHighText);
        }
    }
}

TEST_F(Tuning, PeakEndAndValleySearches)
{
    struct Case {
        const char* what;
        int channels;
        std::vector<double> lead;
        double rest;
        int start; // -1: the peak end search
        CThresholdTuner::Variant variant;
        int result;
    };
    std::vector<double> rising(10);
    for (int j = 0; j < 10; ++j)
        rising[static_cast<std::size_t>(j)] = 100.0 * (j + 1);
    // Falling to a floor of 100 at channel 19.
    std::vector<double> valley(20);
    for (int j = 0; j < 20; ++j)
        valley[static_cast<std::size_t>(j)] = j < 10 ? 100.0 * (j + 1) : 1000.0 - 100.0 * (j - 10);
    using V = CThresholdTuner::Variant;
    const Case cases[] = {
        {"peak end, A at 1024", 1024, rising, 0, -1, V::A, 14},
        {"peak end, A at 2048", 2048, rising, 0, -1, V::A, 15},
        {"peak end, B at 2048", 2048, rising, 0, -1, V::B, 14},
        {"a flat spectrum stops the peak end at once", 1024, {}, 0, -1, V::A, 4},
        {"valley floor, A: j - stall / 2", 1024, valley, 100, 14, V::A, 22},
        {"valley floor, B: j - q", 1024, valley, 100, 14, V::B, 20},
        {"below the limit counts as found", 1024, NoisePeak(), 0, 14, V::A, 40},
        {"at least 1", 1024, {}, 7, 0, V::B, 1},
    };
    for (const Case& c : cases) {
        bench.data.nChannelCount = c.channels;
        const auto buffer = Buffer(c.lead, c.rest);
        const int result = c.start < 0 ? tuner.FindPeakEnd(buffer, c.variant)
                                       : tuner.FindValley(buffer, c.start, c.variant);
        EXPECT_EQ(result, c.result) << c.what;
    }
    // A rising peak that never stops rising below the limit.
    std::vector<double> ramp(300);
    for (int j = 0; j < 300; ++j)
        ramp[static_cast<std::size_t>(j)] = j + 1.0;
    bench.data.nChannelCount = 1024;
    EXPECT_EQ(tuner.FindPeakEnd(Buffer(ramp), CThresholdTuner::Variant::A), 245);
}

TEST_F(Tuning, CopyTakesAtMostTheSpectrumsChannels)
{
    bench.spectra.counts = std::vector<double>(100, 9.0);
    std::vector<double> buffer(5, 77.0);
    tuner.CopySpectrum(buffer);
    ASSERT_EQ(buffer.size(), static_cast<std::size_t>(CThresholdTuner::kBufferChannels));
    EXPECT_EQ(bench.spectra.copies, std::vector<int>{1024});
    EXPECT_EQ(buffer[99], 9.0);
    EXPECT_EQ(buffer[100], 0.0);
    EXPECT_EQ(buffer[1023], 0.0);
}

TEST_F(Tuning, SlowThresholdIsSentAsAPercentage)
{
    tuner.SetSlowThreshold(50);
    EXPECT_EQ(bench.data.nSlowThresholdStep, 50);
    EXPECT_NEAR(bench.data.dSlowThreshold, 4.8828, 1e-4);
    tuner.SetSlowThreshold(0);
    EXPECT_EQ(bench.data.nSlowThresholdStep, 1) << "channel 0 counts as 1";
    bench.clock.RunFor(10);
    bench.device.connected = false;
    tuner.SetSlowThreshold(10);
    EXPECT_EQ(bench.data.nSlowThresholdStep, 10) << "kept, not sent";
    bench.device.connected = true;
    bench.clock.RunFor(10);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"CONFIG THSL=4.88;", "CONFIG THSL=0.10;"}));
}

TEST_F(Tuning, SimpleTuningLetsTheDeviceTuneThenSetsTheSlowThresholdAtTheNoiseEdge)
{
    std::vector<double> counts(1024, 5.0);
    std::fill(counts.begin(), counts.begin() + 49, 1000.0);
    bench.spectra.counts = counts;
    tuner.TuneThresholds();
    bench.clock.RunFor(60000);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"CONFIG THSL=0.10;", "CONFIG THSL=4.88;"}));
    const auto& log = bench.device.log;
    const auto at = [&](const std::string& what) { return std::find(log.begin(), log.end(), what) - log.begin(); };
    EXPECT_LT(at("START"), at("REQ " + std::to_string(REQ_TUNE_FAST_THRESHOLD)));
    EXPECT_LT(at("REQ " + std::to_string(REQ_TUNE_FAST_THRESHOLD)), at("READBACK FULL"));
    EXPECT_EQ(log.back(), "DELETE");
    EXPECT_EQ(bench.display.busy, std::vector<std::string>{"Tuning...please wait"});
    EXPECT_EQ(bench.display.busyClosed, 1);
    EXPECT_EQ(bench.display.cursor.back(), 50);
    EXPECT_EQ(bench.data.bDeltaMode, 0) << "delta mode is put back";
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(Tuning, SimpleTuningGivesUpWhenTheDeviceNeverFinishes)
{
    bench.device.tuneMs = -1;
    tuner.TuneThresholds();
    ASSERT_TRUE(Over(bench, tuner));
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text,
              "Tune fast threshold error.\nPlease remove source if present.\nSet thresholds manually if out of "
              "auto tuning range.");
    EXPECT_TRUE(prompter.shown[0].style & MB_TOPMOST);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(bench.display.busyClosed, 1);
    const std::int64_t asked = bench.device.TimeOf("REQ " + std::to_string(REQ_TUNE_FAST_THRESHOLD));
    // Five seconds of looks from 50 ms on, each status's answer waited for;
    // then whether the device still answers is asked.
    const std::int64_t gaveUp = bench.device.TimeOf("REQ " + std::to_string(REQ_READBACK_PENDING) + " THFA=?;");
    EXPECT_GE(gaveUp - asked, 50 + CThresholdTuner::kFastTuneTimeoutMs);
    EXPECT_LT(gaveUp - asked, 50 + CThresholdTuner::kFastTuneTimeoutMs + 100);
    // A status request after every sixth look of 100 ms, and one as the
    // tuning begins, before it asks the device to tune and before it sets
    // back what it changed: a restart shows in them.
    EXPECT_EQ(bench.device.Logged("REQ " + std::to_string(REQ_STATUS)).size(), 8u + 3u);
}

TEST_F(Tuning, BothCommandsNeedAnAcquisition)
{
    for (bool advanced : {false, true}) {
        Bench b;
        CThresholdTuner t(b.Host());
        b.device.acqState = ACQ_UNKNOWN; // cannot be started
        prompter.shown.clear();
        advanced ? t.AdvancedTuneThresholds() : t.TuneThresholds();
        b.clock.RunFor(60000);
        ASSERT_EQ(prompter.shown.size(), 1u) << advanced;
        EXPECT_EQ(prompter.shown[0].text, CThresholdTuner::kNoAcquisitionText);
        EXPECT_EQ(b.display.busyClosed, 1);

        b.device.connected = false;
        prompter.shown.clear();
        advanced ? t.AdvancedTuneThresholds() : t.TuneThresholds();
        b.clock.RunFor(60000);
        EXPECT_TRUE(prompter.shown.empty()) << "without a connection nothing happens";
    }
}

TEST_F(Tuning, AdvancedTuningSetsBothThresholdsFromTheValleys)
{
    struct Case {
        int model;
        int fpga;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {MODEL_TQ4, 0x71,
         {"CONFIG PRER=0;PREC=0;PRET=0;", "CONFIG MCAS=FAST;MCAC=1024;PURE=OFF;PRER=5;THSL=0.0;",
          "CONFIG MCAS=NORM;MCAC=1024;PRER=0;THFA=40.00;", "CONFIG THSL=0.10;", "CONFIG THSL=3.91;",
          "CONFIG PRER=OFF;PREC=OFF;PRET=8.0;MCAS=NORM;MCAC=1024;PURE=ON;"}},
        {MODEL_TQ4, 0x68,
         {"CONFIG PRER=0;PREC=0;PRET=0;", "CONFIG MCAS=FAST;MCAC=1024;PURE=OFF;PRER=5;THSL=0.0;",
          "CONFIG MCAS=NORM;MCAC=1024;PRER=0;THFA=20.00;", "CONFIG THSL=0.10;", "CONFIG THSL=3.91;",
          "CONFIG PRER=OFF;PREC=OFF;PRET=8.0;MCAS=NORM;MCAC=1024;PURE=ON;"}},
        {MODEL_ORVELD, 0x71,
         {"CONFIG PRER=0;PREC=0;PREL=0;", "CONFIG THSL=0.10;", "CONFIG THSL=3.91;",
          "CONFIG PRER=OFF;PREC=OFF;PREL=OFF;"}},
    };
    for (const Case& c : cases) {
        Bench b;
        CThresholdTuner t(b.Host());
        b.profile.device_type = c.model;
        b.data.nChannelCount = 1024;
        b.data.nFpgaVersion = static_cast<BYTE>(c.fpga);
        b.data.bDeltaMode = 1;
        b.spectra.counts = NoisePeak();
        t.AdvancedTuneThresholds();
        b.clock.RunFor(60000);
        EXPECT_EQ(b.device.Logged("CONFIG "), c.sent) << c.model << " " << c.fpga;
        EXPECT_EQ(b.data.bDeltaMode, 1) << "DELTA mode, off while it measured, is on again";
        EXPECT_EQ(b.display.cursor.front(), 2);
        EXPECT_EQ(b.display.cursor.back(), 40);
        EXPECT_EQ(b.device.log.back(), b.device.Logged("CONFIG ").back()) << "its settings go back last";
        EXPECT_EQ(b.display.busyClosed, 1);
    }
    EXPECT_TRUE(prompter.shown.empty());
}

// Both tunings delete the live counts: counts kept nowhere else are asked
// about first, and Cancel leaves everything as it was (no device request,
// no busy indicator, no cursor); agreed, or with nothing to lose, the
// tuning runs without a question.
TEST_F(Tuning, CountsKeptNowhereElseAreAskedAboutAndCancelChangesNothing)
{
    struct Case {
        bool advanced;
        bool unsaved;
        std::vector<bool> answers;
        bool runs;
    };
    const Case cases[] = {{false, true, {false}, false}, {true, true, {false}, false}, {false, true, {true}, true},
                          {true, true, {true}, true},    {false, false, {}, true},     {true, false, {}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.advanced ? "advanced" : "simple") + (c.unsaved ? ", unsaved counts" : "") +
                     (c.answers.empty() ? "" : c.answers[0] ? ", OK" : ", Cancel"));
        Bench b;
        CThresholdTuner t(b.Host());
        b.profile.device_type = MODEL_TQ4;
        b.data.nChannelCount = 1024;
        b.spectra.counts = NoisePeak();
        b.spectra.unsavedCounts = c.unsaved;
        b.spectra.answers = c.answers;
        c.advanced ? t.AdvancedTuneThresholds() : t.TuneThresholds();
        b.clock.RunFor(60000);
        const std::vector<std::string> asked = {
            "lost when the thresholds are tuned, which deletes the live counts and resets the time / Tune the "
            "thresholds anyway?"};
        EXPECT_EQ(b.spectra.questions, c.unsaved ? asked : std::vector<std::string>{});
        if (c.runs) {
            EXPECT_EQ(b.device.log.back(),
                      c.advanced ? "CONFIG PRER=OFF;PREC=OFF;PRET=8.0;MCAS=NORM;MCAC=1024;PURE=ON;" : "DELETE");
            EXPECT_EQ(b.display.busyClosed, 1);
        } else {
            EXPECT_TRUE(b.device.log.empty()) << b.device.log.front();
            EXPECT_TRUE(b.display.busy.empty());
            EXPECT_TRUE(b.display.cursor.empty());
            EXPECT_EQ(b.data.nSlowThresholdStep, 0);
        }
    }
    EXPECT_TRUE(prompter.shown.empty());
}

// A stopped acquisition whose preset is reached cannot be started for the
// tuning: the tuning is refused before it starts anything (a start would
// stamp the stopped data with a new start time) and asks nothing, and its
// message names the menu item that deletes the data.
TEST_F(Tuning, APresetReachedRefusesTheTuningBeforeItTouchesAnything)
{
    struct Case {
        const char* what;
        std::function<void(CDeviceDataRecord&)> reach;
    };
    const Case cases[] = {{"real time", [](CDeviceDataRecord& d) { d.PresetRtDone = 1; }},
                          {"live time", [](CDeviceDataRecord& d) { d.PresetLtDone = 1; }},
                          {"counts", [](CDeviceDataRecord& d) { d.PresetCountExpired = 1; }},
                          {"MCS", [](CDeviceDataRecord& d) {
                               d.AcqMode = 1;
                               d.MCSDone = 1;
                           }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        CThresholdTuner t(b.Host());
        b.spectra.unsavedCounts = true;
        c.reach(b.data);
        prompter.shown.clear();
        t.TuneThresholds();
        b.clock.RunFor(60000);
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].text, CThresholdTuner::kPresetReachedText);
        EXPECT_NE(prompter.shown[0].text.find("(MCA/Delete Data and Reset Time)"), std::string::npos);
        EXPECT_TRUE(b.device.log.empty()) << b.device.log.front();
        EXPECT_TRUE(b.display.busy.empty());
        EXPECT_TRUE(b.spectra.questions.empty()) << "refused before the question";
    }
}

// An acquisition a tuning started is stopped before its data are deleted,
// also when the tuning fails; one the operator had running goes on.
TEST_F(Tuning, AnAcquisitionTheTuningStartedDoesNotOutliveIt)
{
    struct Case {
        const char* what;
        bool runningBefore;
        bool deviceTunes;
        bool advanced;
        int stops;
        int stateAfter;
    };
    const Case cases[] = {
        {"started by the tuning", false, true, false, 1, ACQ_STOPPED},
        {"started by the tuning, whose device never tunes", false, false, false, 1, ACQ_STOPPED},
        {"the operator's", true, true, false, 0, ACQ_ACQUIRING},
        {"the operator's, whose device never tunes", true, false, false, 0, ACQ_ACQUIRING},
        {"started by the advanced tuning", false, true, true, 2, ACQ_STOPPED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        CThresholdTuner t(b.Host());
        Prepare(b);
        b.device.tuneMs = c.deviceTunes ? 1500 : -1;
        if (c.runningBefore)
            b.device.StartStopAcquisition(false);
        prompter.shown.clear();
        c.advanced ? t.AdvancedTuneThresholds() : t.TuneThresholds();
        ASSERT_TRUE(Over(b, t));
        EXPECT_EQ(b.device.AcqStatus(), c.stateAfter);
        EXPECT_EQ(b.device.Logged("STOP").size(), static_cast<std::size_t>(c.stops));
        const auto& log = b.device.log;
        if (c.stops > 0 && c.deviceTunes && !c.advanced) {
            EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()), (std::vector<std::string>{"STOP", "DELETE"}))
                << "stopped, then the data deleted";
        }
        EXPECT_EQ(prompter.shown.size(), c.deviceTunes ? 0u : 1u);
    }
}

// With repeat measurement set up, the acquisitions a tuning starts and the
// ends of their presets are the tuning's own: no run begins, nothing is
// saved or logged, and the run's settings stay as they were, ready for the
// operator's next Start.
TEST_F(Tuning, ATuningIsNoStepOfARepeatRunAndLeavesItsSettings)
{
    for (const bool advanced : {false, true}) {
        SCOPED_TRACE(advanced ? "advanced" : "simple");
        testsupport::TempDir out;
        Bench b;
        FakePeakingTimes peaking;
        CRepeatRun run(b.Host(), peaking);
        CThresholdTuner t(b.Host());
        CSProfile& p = b.profile;
        b.SetUpRepeatRun(out.Path(), "rep", 3, 0, 1);
        b.data.nChannelCount = 1024;
        b.spectra.counts = NoisePeak();
        // The preset ends the tuning's acquisition after the tuning has seen
        // it acquiring, while the tuning still goes on.
        b.device.acquisitionMs = 3000;
        prompter.shown.clear();

        advanced ? t.AdvancedTuneThresholds() : t.TuneThresholds();
        b.clock.RunFor(60000);

        EXPECT_GE(b.device.Logged("START").size(), 1u) << "the tuning measured";
        EXPECT_GE(b.device.Logged("PRESET").size(), 1u) << "a preset ended one of its acquisitions";
        EXPECT_TRUE(b.spectra.saved.empty()) << b.spectra.saved.front();
        EXPECT_TRUE(QDir(QString::fromStdString(out.Path())).isEmpty()) << "no log either";
        EXPECT_EQ(b.spectra.liveShown, 0);
        EXPECT_EQ(p.RepeatMeasEnable, 1);
        EXPECT_EQ(p.RepeatMeasLoops, 3);
        EXPECT_EQ(p.RepeatMeasFilename, "rep");
        EXPECT_EQ(p.RepeatMeasDirectory, out.Path());
        EXPECT_FALSE(run.UnderWay());
        EXPECT_TRUE(prompter.shown.empty()) << prompter.shown.front().text;

        // The operator's next Start begins the run as set up (with a preset
        // again: the advanced tuning leaves the device's presets cleared).
        b.data.dPresetTime = 1;
        b.OperatorStart(run);
        b.clock.RunFor(60000);
        EXPECT_EQ(b.spectra.saved,
                  (std::vector<std::string>{out.File("rep1.mca"), out.File("rep2.mca"), out.File("rep3.mca")}));
    }
}

// A run under way owns the acquisitions: a tuning asked for meanwhile (while
// a step measures, or in the pause between steps) is refused with a word
// that names the run and how to end it, touches nothing, and the run goes
// on to its end.
TEST_F(Tuning, ATuningWaitsForARepeatRunUnderWay)
{
    for (const bool advanced : {false, true}) {
        for (const std::int64_t at : {std::int64_t{5000}, std::int64_t{10000 + 100}}) {
            SCOPED_TRACE(std::string(advanced ? "advanced" : "simple") + (at > 10000 ? ", in a pause" : ", measuring"));
            testsupport::TempDir out;
            Bench b;
            FakePeakingTimes peaking;
            CRepeatRun run(b.Host(), peaking);
            CThresholdTuner t(b.Host());
            b.SetUpRepeatRun(out.Path(), "rep", 2, 1, 10);
            b.data.nChannelCount = 1024;
            prompter.shown.clear();
            std::size_t before = 0;
            b.clock.After(at, [&] {
                before = b.device.log.size();
                advanced ? t.AdvancedTuneThresholds() : t.TuneThresholds();
                EXPECT_EQ(b.device.log.size(), before) << b.device.log.back();
            });
            b.OperatorStart(run);
            b.clock.RunFor(3600 * 1000);
            ASSERT_EQ(prompter.shown.size(), 1u);
            EXPECT_EQ(prompter.shown[0].text,
                      std::string(advanced ? "Advanced Tune Thresholds" : "Tune Slow/Fast Thresholds") +
                          " was not carried out: the repeat run is running.\nEnd it first with F3.");
            EXPECT_TRUE(b.display.busy.empty());
            EXPECT_EQ(b.spectra.saved, (std::vector<std::string>{out.File("rep1.mca"), out.File("rep2.mca")}));
            EXPECT_EQ(b.profile.RepeatMeasEnable, 0) << "the run ended by itself";
        }
    }
}

// F3 while a tuning runs ends it wherever it is: no later step sends
// anything, the acquisition it measured is stopped (a stop, never a toggle:
// a preset that ends the acquisition while the stop waits its turn does not
// turn it into a start), the thresholds it changed go back to what the
// device had before it (a fast threshold the device still tunes once that
// tuning is done, so that its result does not replace them), DELTA mode is
// as it was, and the operator is told after which step it ended.
TEST_F(Tuning, EndedByTheOperatorItSendsNothingMoreAndSetsItsThresholdsBack)
{
    struct Case {
        const char* what;
        bool advanced;
        std::int64_t at;
        std::vector<std::string> sent;
        const char* stage;
        bool deltaBefore = false;
        // The device carries a start or stop out toggleDelayMs after it is
        // asked, and a preset ends its acquisitions after acquisitionMs (0:
        // none in the test's time).
        std::int64_t toggleDelayMs = 0;
        std::int64_t acquisitionMs = 0;
    };
    const std::vector<std::string> fastChannel = {
        "CONFIG PRER=0;PREC=0;PRET=0;", "CONFIG MCAS=FAST;MCAC=1024;PURE=OFF;PRER=5;THSL=0.0;",
        "CONFIG PRER=OFF;PREC=OFF;PRET=8.0;MCAS=NORM;MCAC=1024;PURE=ON;THSL=1.953;"};
    const Case cases[] = {
        {"while its acquisition starts", false, 1000, {}, "the start of its acquisition"},
        {"while the device tunes", false, 3000, {"CONFIG THFA=12.00;"},
         "the device's own tuning of its fast threshold"},
        {"at the lowest slow threshold", false, 5500, {"CONFIG THSL=0.10;", "CONFIG THSL=1.953;THFA=12.00;"},
         "the measurement of the noise"},
        {"measuring the fast channel", true, 4000, fastChannel, "the measurement of the fast channel's noise"},
        {"measuring the fast channel, DELTA mode on before", true, 4000, fastChannel,
         "the measurement of the fast channel's noise", true},
        // Started at 300 ms, the acquisition's preset ends it at 1100 ms:
        // after F3's stop is asked at 1000 ms, before a toggle would go.
        {"as its acquisition's preset is reached while the stop waits its turn", false, 1000, {},
         "the start of its acquisition", false, 300, 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        CThresholdTuner t(b.Host());
        TuneEndedAt(
            b, t, c.advanced, c.at, [](IRunningProcedure& p) { p.EndByOperator(); }, nullptr,
            [&c](Bench& prepared) {
                prepared.data.bDeltaMode = c.deltaBefore ? 1 : 0;
                prepared.device.toggleDelayMs = c.toggleDelayMs;
                if (c.acquisitionMs > 0)
                    prepared.device.acquisitionMs = c.acquisitionMs;
            });
        EXPECT_EQ(b.device.Logged("CONFIG "), c.sent);
        EXPECT_FALSE(t.Running());
        EXPECT_EQ(b.procedures.Running(), nullptr);
        EXPECT_EQ(b.device.AcqStatus(), ACQ_STOPPED);
        EXPECT_EQ(b.device.Logged("START").size(), 1u) << "the tuning's own start only";
        EXPECT_TRUE(b.device.Logged("DELETE").size() <= (c.advanced ? 1u : 0u)) << "the data are not deleted after";
        EXPECT_EQ(b.data.bDeltaMode, c.deltaBefore ? 1 : 0);
        ASSERT_EQ(prompter.shown.size(), 1u);
        const std::string& told = prompter.shown[0].text;
        EXPECT_EQ(told.rfind("The threshold tuning was ended after step ", 0), 0u) << told;
        EXPECT_NE(told.find(std::string(", during ") + c.stage + "."), std::string::npos) << told;
        EXPECT_GE(b.display.busyClosed, 1);
    }
}

// The device's own tuning of the fast threshold, when the operator ends the
// tuning during it, is followed to its end before the threshold goes back.
TEST_F(Tuning, AFastThresholdTheDeviceStillTunesGoesBackOnceTheDeviceIsDone)
{
    bench.data.dFastThreshold = 12;
    bench.device.tuneMs = 2500;
    bench.clock.After(2300, [&] { bench.procedures.Running()->EndByOperator(); });
    tuner.TuneThresholds();
    bench.clock.RunFor(60000);
    const std::int64_t tuned = bench.device.TimeOf("REQ " + std::to_string(REQ_TUNE_FAST_THRESHOLD)) + 2500;
    EXPECT_GE(bench.device.TimeOf("CONFIG THFA=12.00;"), tuned);
    EXPECT_GE(bench.device.Logged("REQ " + std::to_string(REQ_STATUS)).size(), 1u) << "its status was followed";
}

// One tuning at a time: a tuning asked for while one runs is refused with a
// word that names the running tuning and how to end it, and changes nothing.
TEST_F(Tuning, ASecondTuningWhileOneRunsIsRefused)
{
    bench.spectra.counts = NoisePeak();
    tuner.TuneThresholds();
    bench.clock.RunFor(1000);
    const std::size_t before = bench.device.log.size();
    tuner.TuneThresholds();
    tuner.AdvancedTuneThresholds();
    EXPECT_EQ(bench.device.log.size(), before);
    const std::string end = " was not carried out: the threshold tuning is running.\nEnd it first with F3.";
    EXPECT_EQ(prompter.Texts(), (std::vector<std::string>{"Tune Slow/Fast Thresholds" + end,
                                                           "Advanced Tune Thresholds" + end}));
    bench.clock.RunFor(60000);
    EXPECT_EQ(bench.device.Logged("REQ " + std::to_string(REQ_TUNE_FAST_THRESHOLD)).size(), 1u);
    ASSERT_EQ(Sent().size(), 2u);
    EXPECT_EQ(Sent()[0], "CONFIG THSL=0.10;");
}

// The advanced tuning clears the presets, switches pile-up rejection off and
// measures a fast-channel spectrum of 1024 channels on its way. Completed,
// ended by F3, or failed, it leaves every one of those settings as the
// device had it before (read back first); only the thresholds it is there
// to set stay tuned when it completes. F3's message names exactly what was
// sent back.
TEST_F(Tuning, TheAdvancedTuningPutsBackEverySettingItChanged)
{
    struct Case {
        const char* what;
        const char* endAfter; // F3 once the device got this configuration ("": none)
        std::int64_t acquisitionMs;
        bool thresholdsBack;
    };
    const Case cases[] = {
        {"completed", "", 24LL * 3600 * 1000, false},
        {"ended by F3 in the fast channel's measurement", "CONFIG MCAS=FAST;", 24LL * 3600 * 1000, true},
        {"ended by F3 once the fast threshold was sent", "CONFIG MCAS=NORM;", 24LL * 3600 * 1000, true},
        {"failed: no acquisition runs", "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        CThresholdTuner t(b.Host());
        Prepare(b);
        b.device.acquisitionMs = c.acquisitionMs;
        b.device.settings["PURE"] = "ON";
        b.device.settings["PRET"] = "8.0";
        b.device.settings["MCAC"] = "4096";
        b.data.nChannelCount = 4096;
        b.data.dSlowThreshold = 0.39;
        b.data.dFastThreshold = 10.25;
        const auto before = b.device.settings;
        prompter.shown.clear();
        const std::string endAfter = c.endAfter;
        auto watch = b.clock.Every(10, [&] {
            if (!endAfter.empty() && !b.device.Logged(endAfter).empty() && b.procedures.Running()) {
                b.procedures.Running()->EndByOperator();
            }
        });
        t.AdvancedTuneThresholds();
        Over(b, t, 600000);
        *watch = false;
        ASSERT_FALSE(t.Running());
        EXPECT_EQ(b.procedures.Running(), nullptr);

        const auto& after = b.device.settings;
        for (const char* key : {"PURE", "PRET", "PRER", "PREC", "MCAS", "MCAC"})
            EXPECT_EQ(after.at(key), before.at(key)) << key;
        if (c.thresholdsBack) {
            EXPECT_EQ(after.at("THSL"), "0.39");
            ASSERT_EQ(prompter.shown.size(), 1u);
            const std::string told = prompter.shown[0].text;
            const std::string last = b.device.Logged("CONFIG ").back().substr(7);
            EXPECT_EQ(told.substr(told.size() - last.size()), last) << told;
            EXPECT_NE(told.find("set back to what they were before it: " + last), std::string::npos) << told;
        }
    }
}

// Without the settings it changes read back first, the advanced tuning
// could not put them back: a read-back damaged each time it is asked, or
// refused, ends it before it changes anything, with the device's word.
TEST_F(Tuning, TheAdvancedTuningWhoseReadbackFailsChangesNothing)
{
    for (const ReadbackFault& c : DamagedOrRefused()) {
        SCOPED_TRACE(c.what);
        Bench b;
        CThresholdTuner t(b.Host());
        Prepare(b);
        b.device.readbackFaults = c.answers;
        prompter.shown.clear();
        t.AdvancedTuneThresholds();
        b.clock.RunFor(60000);
        EXPECT_FALSE(t.Running());
        EXPECT_EQ(b.procedures.Running(), nullptr);
        EXPECT_EQ(b.device.Logged("REQ " + std::to_string(REQ_READBACK_PENDING)).size(), c.asked);
        EXPECT_TRUE(b.device.Logged("CONFIG").empty());
        EXPECT_TRUE(b.device.Logged("START").empty());
        EXPECT_GE(b.display.busyClosed, 1);
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].text, std::string("The advanced threshold tuning did not begin: the read-back of "
                                                      "the settings it changes (PRER, PREC, PRET, MCAS, MCAC, PURE) "
                                                      "failed: ") +
                                              c.why + ".\nNothing was changed.");
    }
}

// A device lost during a tuning (silent, or restarted: its settings its own
// again) ends it after the step it is in; nothing more goes to the device
// (no stop, no thresholds, no settings), also when it is lost while F3's
// end is under way, and the operator is told which procedure ended, after
// which step, why, and what was not set back.
TEST_F(Tuning, ADeviceLostEndsTheTuningAndItSendsNothingMore)
{
    struct Case {
        const char* what;
        bool advanced;
        std::int64_t at;
        DeviceLoss loss;
        // F3 came first, and the device was lost while its end was under way.
        bool endedFirst;
        // How the message ends, from the first sentence's end.
        const char* told;
    };
    const Case cases[] = {
        {"simple, at the lowest slow threshold", false, 5500, DeviceLoss::NotResponding, false,
         ": the device stopped answering.\nThe device's settings were not set back to what they were before it "
         "(THSL=1.953;THFA=12.00;): nothing more was sent to the device."},
        {"simple, silent while the device tunes its fast threshold", false, 2600, DeviceLoss::NotResponding, false,
         ": the device stopped answering.\nThe device's settings were not set back to what they were before it "
         "(THFA=12.00;): nothing more was sent to the device."},
        {"simple, restarted at the lowest slow threshold", false, 5500, DeviceLoss::Restarted, false,
         ": the device restarted.\nThe device's settings were not set back to what they were before it "
         "(THSL=1.953;THFA=12.00;): the device holds its own settings again, and nothing was sent to it once the "
         "restart was found.\nSent since the device was last found as the procedure left it, and so perhaps after "
         "it restarted: THSL=0.10;."},
        {"advanced, measuring the fast channel", true, 4000, DeviceLoss::NotResponding, false,
         ": the device stopped answering.\nThe device's settings were not set back to what they were before it "
         "(PRER=OFF;PREC=OFF;PRET=8.0;MCAS=NORM;MCAC=1024;PURE=ON;THSL=1.953;): nothing more was sent to the "
         "device."},
        {"advanced, lost while F3 ends it", true, 4000, DeviceLoss::NotResponding, true,
         ".\nThe device's settings were not set back to what they were before it "
         "(PRER=OFF;PREC=OFF;PRET=8.0;MCAS=NORM;MCAC=1024;PURE=ON;THSL=1.953;): the device stopped answering, and "
         "nothing more was sent to the device."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        CThresholdTuner t(b.Host());
        std::size_t sentBefore = 0;
        TuneEndedAt(
            b, t, c.advanced, c.at,
            [&c](IRunningProcedure& p) {
                if (c.endedFirst)
                    p.EndByOperator();
                p.EndForLostDevice(c.loss);
            },
            &sentBefore);
        EXPECT_FALSE(t.Running());
        EXPECT_EQ(b.procedures.Running(), nullptr);
        // Nothing more was set; a device that answers with its own
        // settings is asked what it holds, so that it is what is shown.
        EXPECT_EQ(b.device.DoneSince(sentBefore),
                  c.loss == DeviceLoss::Restarted ? "asked what it holds" : "");
        ASSERT_EQ(prompter.shown.size(), 1u);
        const std::string& told = prompter.shown[0].text;
        EXPECT_EQ(told.rfind("The threshold tuning was ended after step ", 0), 0u) << told;
        const std::string end = c.told;
        ASSERT_GE(told.size(), end.size()) << told;
        EXPECT_EQ(told.substr(told.size() - end.size()), end);
    }
}

// The device's own tuning of its fast threshold has five seconds. Then the
// device is asked whether it still answers: one that does failed to tune
// (a source may be present); one that does not is said to have stopped
// answering.
TEST_F(Tuning, AFastTuningWithoutAnEndSaysWhetherTheDeviceStillAnswers)
{
    struct Case {
        const char* what;
        std::vector<CReadbackAnswer> faults;
        const char* told;
    };
    const Case cases[] = {
        {"it answers", {}, CThresholdTuner::kFastTuneErrorText},
        {"it answers that the question came damaged", {CReadbackAnswer::NoneCame("DPP error: Checksum Error")},
         CThresholdTuner::kFastTuneErrorText},
        {"it is silent", {CReadbackAnswer::NoneCame()}, CThresholdTuner::kNoAnswerText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        CThresholdTuner t(b.Host());
        Prepare(b);
        b.device.tuneMs = -1;
        prompter.shown.clear();
        t.TuneThresholds();
        // The question after the device's five seconds meets the fault.
        ASSERT_TRUE(b.clock.RunUntil([&] { return !b.device.Logged("REQ " + std::to_string(REQ_TUNE_FAST_THRESHOLD)).empty(); }));
        b.device.readbackFaults = c.faults;
        ASSERT_TRUE(Over(b, t));
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].text, c.told);
        EXPECT_EQ(b.device.AcqStatus(), ACQ_STOPPED) << "what it started does not outlive it";
    }
}
