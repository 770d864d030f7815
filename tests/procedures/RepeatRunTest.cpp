// The repeat run against a fake main window and device with a fake clock:
// plain runs, the resolution sweep and the run's end and abandonment.
#include "ProcedureFakes.h"

#include "procedures/SpectrumLog.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace proctest;

namespace {

struct Repeat : ::testing::Test {
    Repeat() : run(bench.Host(), peaking)
    {
        CSProfile& p = bench.profile;
        p.device_type = MODEL_TQ4;
        p.RepeatMeasEnable = 1;
        p.RepeatMeasLoops = 3;
        p.RepeatMeasDelay = 0.25;
        p.RepeatMeasDirectory = dir.Path();
        p.RepeatMeasFilename = "run";
        bench.data.dPresetTime = 10;
        bench.device.run = &run;
        bench.device.sweep = &run;
        bench.device.sweepReadback = "CLCK=AUTO;TPEA=3.200;TFLA=0.400;GAIN=20.00;";
    }
    // The operator's Start, then the program runs until nothing is left.
    void RunToEnd()
    {
        bench.device.ToggleAcquisition();
        bench.clock.RunFor(3600 * 1000);
    }
    std::vector<std::string> CsvLines() const
    {
        std::vector<std::string> lines;
        const std::string text = testsupport::ReadFile(dir.File(CSpectrumLog::kFileName));
        for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
            lines.push_back(text.substr(at, end - at));
        return lines;
    }
    // The TPEA value of every configuration the device received.
    std::vector<std::string> SentPeakingTimes() const
    {
        std::vector<std::string> values;
        for (const std::string& c : bench.device.Logged("CONFIG ")) {
            const std::size_t at = c.find("TPEA=");
            if (at != std::string::npos)
                values.push_back(c.substr(at + 5, c.find(';', at) - at - 5));
        }
        return values;
    }

    testsupport::TempDir dir;
    testsupport::ScriptedPrompter prompter;
    Bench bench;
    FakePeakingTimes peaking;
    CRepeatRun run;
};

} // namespace

TEST_F(Repeat, ThreeLoopsGiveThreeNumberedFilesAndOneHeaderWithThreeRows)
{
    RunToEnd();
    EXPECT_EQ(bench.spectra.saved,
              (std::vector<std::string>{dir.File("run1.mca"), dir.File("run2.mca"), dir.File("run3.mca")}));
    const auto lines = CsvLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("Filename,Date Time Stamp,Total Counts,Peak Time", 0), 0u);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(lines[static_cast<std::size_t>(i)].rfind("file://" + dir.File("run" + std::to_string(i) + ".mca") + ",", 0),
                  0u);
    EXPECT_EQ(bench.device.Logged("START").size(), 3u);
    EXPECT_EQ(bench.device.Logged("PRESET").size(), 3u);
    EXPECT_EQ(bench.profile.RepeatMeasEnable, 0) << "a finished run switches repeats off";
    EXPECT_EQ(bench.profile.m_bRepeatRunning, 0);
    EXPECT_EQ(bench.profile.m_nRepeatStep, 0);
    EXPECT_EQ(bench.display.fullRanges, 3);
    EXPECT_TRUE(prompter.shown.empty());

    // Each restart: 20 ms, the pause, data cleared, 20 ms.
    EXPECT_EQ(bench.device.TimeOf("START", 1) - bench.device.TimeOf("PRESET", 0), 20 + 250 + 20);
    EXPECT_EQ(bench.device.Logged("DELETE").size(), 3u) << "once at the start, then before each restart";

    bench.device.ToggleAcquisition();
    bench.clock.RunFor(60000);
    EXPECT_EQ(bench.spectra.saved.size(), 3u) << "the next Start is a single acquisition";
}

TEST_F(Repeat, ThePauseIsTheDelayNeverNegativeNeverEndless)
{
    struct Case {
        double delay;
        std::int64_t pauseMs;
    };
    for (const Case& c : {Case{0.25, 250}, Case{2, 2000}, Case{0.0005, 0}, Case{-3, 0}}) {
        Bench b;
        FakePeakingTimes times;
        CRepeatRun r(b.Host(), times);
        b.profile.device_type = MODEL_TQ4;
        b.profile.RepeatMeasEnable = 1;
        b.profile.RepeatMeasLoops = 2;
        b.profile.RepeatMeasDelay = c.delay;
        b.profile.RepeatMeasDirectory = dir.Path();
        b.data.dPresetTime = 10;
        b.device.run = &r;
        b.device.ToggleAcquisition();
        b.clock.RunFor(600000);
        ASSERT_EQ(b.device.Logged("START").size(), 2u) << c.delay;
        EXPECT_EQ(b.device.TimeOf("START", 1) - b.device.TimeOf("PRESET", 0), 40 + c.pauseMs) << c.delay;
    }
}

TEST_F(Repeat, WithoutAPresetStartIsOneAcquisition)
{
    bench.data.dPresetTime = 0;
    RunToEnd();
    EXPECT_EQ(bench.device.Logged("START").size(), 1u);
    EXPECT_TRUE(bench.spectra.saved.empty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.File(CSpectrumLog::kFileName)))) << "no header either";
    EXPECT_EQ(bench.profile.m_bRepeatRunning, 0);
}

TEST_F(Repeat, APrefixThatLeavesTheFolderIsRefused)
{
    for (const char* prefix : {"../run", "sub/run", "/tmp/run"}) {
        Bench b;
        CRepeatRun r(b.Host(), peaking);
        b.profile.device_type = MODEL_TQ4;
        b.profile.RepeatMeasEnable = 1;
        b.profile.RepeatMeasLoops = 3;
        b.profile.RepeatMeasDirectory = dir.Path();
        b.profile.RepeatMeasFilename = prefix;
        b.data.dPresetTime = 10;
        b.device.run = &r;
        prompter.shown.clear();
        b.device.ToggleAcquisition();
        b.clock.RunFor(60000);
        EXPECT_TRUE(b.spectra.saved.empty()) << prefix;
        EXPECT_EQ(b.device.Logged("START").size(), 1u) << prefix;
        ASSERT_EQ(prompter.shown.size(), 1u) << prefix;
        EXPECT_NE(prompter.shown[0].text.find(prefix), std::string::npos);
    }
}

TEST_F(Repeat, ResolutionSweepStepsThroughThePeakingTimesAndStoresTheLoops)
{
    struct Case {
        bool clock80;
        int start;
        int loops;
        int firstIndex;
        int sent;
        int files;
        int storedLoops;
    };
    const Case cases[] = {
        {false, 20, 10, 20, 4, 4, 10}, // the list is used up after index 23
        {false, 0, 30, 0, 24, 24, 24},
        {true, 0, 30, 0, 26, 26, 26},
        // A start outside the list starts at 0; the step after the last
        // acquisition is still sent.
        {true, 30, 3, 0, 4, 3, 3},
    };
    for (const Case& c : cases) {
        Bench b;
        FakePeakingTimes times;
        CRepeatRun r(b.Host(), times);
        b.profile.device_type = MODEL_TQ4;
        b.profile.RepeatMeasEnable = 1;
        b.profile.RepeatMeasLoops = c.loops;
        b.profile.RepeatMeasDirectory = dir.Path();
        b.profile.SpectrumResStartInt = c.start;
        b.profile.m_bResolutionTest = 1;
        b.profile.RepeatMeasDelay = 0;
        b.data.bClock80MHz = c.clock80;
        b.data.dPresetTime = 1;
        b.device.run = &r;
        b.device.sweep = &r;
        b.device.sweepReadback = "CLCK=AUTO;TPEA=3.200;TFLA=0.400;GAIN=20.00;";
        b.device.ToggleAcquisition();
        b.clock.RunFor(3600 * 1000);

        const auto list = CRepeatMeasureSettings::FirstPeakingTimes(c.clock80);
        std::vector<std::string> expected;
        for (int i = c.firstIndex; i < c.firstIndex + c.sent; ++i)
            expected.push_back(list[static_cast<std::size_t>(i)]);
        std::vector<std::string> sent;
        for (const std::string& cfg : b.device.Logged("CONFIG ")) {
            const std::size_t at = cfg.find("TPEA=");
            sent.push_back(cfg.substr(at + 5, cfg.find(';', at) - at - 5));
        }
        EXPECT_EQ(sent, expected) << c.start << "/" << c.loops;
        EXPECT_EQ(b.spectra.saved.size(), static_cast<std::size_t>(c.files)) << c.start << "/" << c.loops;
        EXPECT_EQ(b.profile.RepeatMeasLoops, c.storedLoops);
        EXPECT_EQ(b.profile.m_bResolutionTest, 0) << "the run's end clears the test";
        ASSERT_FALSE(b.device.Logged("CONFIG ").empty());
        EXPECT_EQ(b.device.Logged("CONFIG ")[0],
                  "CONFIG CLCK=AUTO;TPEA=" + expected[0] + ";TFLA=ft" + std::to_string(c.firstIndex) + ";GAIN=20.00;")
            << "the read-back keeps every other setting";
        EXPECT_EQ(times.requests.front(), 0.2);
    }
}

TEST_F(Repeat, SweepSendsTheShortReadbackListFirstAndNothingWithoutItsReply)
{
    bench.profile.m_bResolutionTest = 1;
    bench.device.sweepReadback.clear(); // the reply never comes
    RunToEnd();
    const auto requests = bench.device.Logged("REQ " + std::to_string(REQ_READBACK_PENDING));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("TPEA=?;"), std::string::npos);
    EXPECT_TRUE(bench.device.Logged("CONFIG").empty()) << "the device keeps its peaking time";
    EXPECT_EQ(bench.spectra.saved.size(), 3u);
}

TEST_F(Repeat, AModelThatChangesNoPeakingTimeRunsAPlainRunAfterTheSetUp)
{
    bench.profile.device_type = MODEL_ORVELD;
    bench.profile.m_bResolutionTest = 1;
    RunToEnd();
    EXPECT_EQ(SentPeakingTimes(), std::vector<std::string>{"0.800"}) << "only the set-up's first step";
    EXPECT_EQ(bench.spectra.saved.size(), 3u);
    EXPECT_EQ(CsvLines().size(), 4u);
}

TEST_F(Repeat, ARunSwitchedOffDuringThePauseIsNotRestarted)
{
    bench.profile.RepeatMeasDelay = 5;
    bench.device.ToggleAcquisition();
    // Handled inside the first pause.
    bench.clock.After(10000 + 1000, [&] { bench.profile.RepeatMeasEnable = 0; });
    bench.clock.RunFor(600000);
    EXPECT_EQ(bench.spectra.saved.size(), 1u);
    EXPECT_EQ(bench.device.Logged("START").size(), 1u);
    EXPECT_EQ(bench.profile.m_bRepeatRunning, 0);
}

TEST_F(Repeat, TheOperatorsStartDuringThePauseMakesOneNewRun)
{
    bench.profile.RepeatMeasDelay = 5;
    bench.device.ToggleAcquisition();
    // F3 while stopped between two steps.
    bench.clock.After(10000 + 1000, [&] { bench.device.ToggleAcquisition(); });
    bench.clock.RunFor(3600 * 1000);
    // The old step does not start a second acquisition beside the new run.
    EXPECT_EQ(bench.device.Logged("START").size(), 4u);
    EXPECT_EQ(bench.spectra.saved,
              (std::vector<std::string>{dir.File("run1.mca"), dir.File("run1.mca"), dir.File("run2.mca"),
                                        dir.File("run3.mca")}));
    EXPECT_EQ(CsvLines().size(), 6u) << "two headers, four rows";
}

TEST(RepeatSteps, StepCountIsTheLoopsPlusTheStartWithinTheList)
{
    struct Case {
        int loops;
        int start;
        bool clock80;
        int count;
    };
    const Case cases[] = {{10, 20, false, 24}, {3, 0, false, 3}, {3, 2, false, 5}, {0, 0, false, 1},
                          {-4, 0, true, 1},   {40, 0, true, 26}, {40, -1, false, 24}};
    for (const Case& c : cases) {
        Bench b;
        FakePeakingTimes times;
        CRepeatRun r(b.Host(), times);
        b.profile.RepeatMeasLoops = c.loops;
        b.profile.SpectrumResStartInt = c.start;
        b.data.bClock80MHz = c.clock80;
        EXPECT_EQ(r.GetRepeatStepCount(), c.count) << c.loops << "/" << c.start;
    }
}
