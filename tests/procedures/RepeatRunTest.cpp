// The repeat run against a fake main window and device with a fake clock:
// plain runs, the resolution sweep and the run's end and abandonment.
#include "ProcedureFakes.h"

#include "procedures/SpectrumLog.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

using namespace proctest;

namespace {

struct Repeat : ::testing::Test {
    Repeat() : run(bench.Host(), peaking)
    {
        bench.SetUpRepeatRun(dir.Path(), "run", 3, 0.25, 10);
        bench.device.sweepReadback = "CLCK=AUTO;TPEA=3.200;TFLA=0.400;GAIN=20.00;";
    }
    // The operator's Start, then the program runs until nothing is left.
    void RunToEnd()
    {
        bench.OperatorStart(run);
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

// A bench of its own with a plain run set up on a TQ4 with a preset: loops
// steps into folder, prefix "run", no pause.
struct OwnRun {
    OwnRun(const std::string& folder, int loops) : run(bench.Host(), times)
    {
        bench.SetUpRepeatRun(folder, "run", loops, 0, 10);
    }
    // The operator's Start, then the program runs for ms.
    void StartAndRunFor(std::int64_t ms)
    {
        bench.OperatorStart(run);
        bench.clock.RunFor(ms);
    }
    // The same, with the run under way ended by `end` at `at`, with steps
    // of 10 s and pauses of 5 s between them.
    void StartEndingAt(std::int64_t at, const std::function<void(IRunningProcedure&)>& end)
    {
        bench.profile.RepeatMeasDelay = 5;
        bench.clock.After(at, [this, end] {
            ASSERT_NE(bench.procedures.Running(), nullptr);
            end(*bench.procedures.Running());
        });
        StartAndRunFor(3600 * 1000);
    }

    Bench bench;
    FakePeakingTimes times;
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
    EXPECT_FALSE(run.UnderWay());
    EXPECT_EQ(bench.procedures.Running(), nullptr);
    EXPECT_EQ(bench.display.fullRanges, 3);
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(bench.spectra.liveShown, 3) << "the live spectrum is shown before each step's clear";
    // Each step's final spectrum is read before it is saved.
    EXPECT_EQ(bench.device.Logged("FINAL").size(), 3u);
    // Every step, the first among them, is cleared and then started.
    const std::vector<std::string> acquisitions = [&] {
        std::vector<std::string> out;
        for (const std::string& line : bench.device.log)
            if (line == "DELETE" || line == "START" || line == "PRESET")
                out.push_back(line);
        return out;
    }();
    EXPECT_EQ(acquisitions, (std::vector<std::string>{"DELETE", "START", "PRESET", "DELETE", "START", "PRESET",
                                                      "DELETE", "START", "PRESET"}));

    // Each restart: 20 ms, the pause, the device's status (answered in 1 ms
    // here), data cleared, 20 ms.
    EXPECT_EQ(bench.device.TimeOf("START", 1) - bench.device.TimeOf("PRESET", 0), 20 + 250 + 1 + 20);

    bench.OperatorStart(run);
    bench.clock.RunFor(60000);
    EXPECT_EQ(bench.spectra.saved.size(), 3u) << "the next Start is a single acquisition";
    EXPECT_EQ(bench.device.Logged("START").size(), 4u);
}

TEST_F(Repeat, ThePauseIsTheDelayNeverNegativeNeverEndless)
{
    struct Case {
        double delay;
        std::int64_t pauseMs;
    };
    for (const Case& c : {Case{0.25, 250}, Case{2, 2000}, Case{0.0005, 0}, Case{-3, 0}}) {
        OwnRun own(dir.Path(), 2);
        Bench& b = own.bench;
        b.profile.RepeatMeasDelay = c.delay;
        own.StartAndRunFor(600000);
        ASSERT_EQ(b.device.Logged("START").size(), 2u) << c.delay;
        // The fixed waits, the pause and the device's status (1 ms here).
        EXPECT_EQ(b.device.TimeOf("START", 1) - b.device.TimeOf("PRESET", 0), 40 + c.pauseMs + 1) << c.delay;
    }
}

// In a long pause the device is asked its status now and then; one that
// owes its answer is asked no more meanwhile (the statuses would wait in
// line before the next step's requests), and the run goes on once it
// answers.
TEST_F(Repeat, ADeviceOwingItsStatusInAPauseIsAskedNoMoreMeanwhile)
{
    OwnRun own(dir.Path(), 2);
    Bench& b = own.bench;
    b.profile.RepeatMeasDelay = 20;
    const std::string status = "REQ " + std::to_string(REQ_STATUS);
    std::size_t before = 0;
    std::size_t meanwhile = 0;
    // Step 1 measures 10 s, then the pause of 20 s; at 12 s a read-back
    // that the device answers 15 s later (nothing after it is carried out
    // before).
    CReadbackTicket slow;
    b.clock.After(12000, [&] {
        ASSERT_EQ(b.device.Logged("PRESET").size(), 1u) << "in the pause";
        before = b.device.Logged(status).size();
        const std::string held = std::exchange(b.device.standardReadback, "PRET=10;\r\n");
        b.device.readbackDelayMs = 15000;
        slow = b.device.AskReadbackTicket(REQ_READBACK_STANDARD, false);
        b.device.readbackDelayMs = 5;
        b.device.standardReadback = held;
    });
    b.clock.After(26000, [&] { meanwhile = b.device.Logged(status).size() - before; });
    own.StartAndRunFor(600000);
    EXPECT_EQ(meanwhile, 1u);
    EXPECT_EQ(b.device.Logged("START").size(), 2u);
    EXPECT_EQ(b.spectra.saved.size(), 2u);
}

// A step's settings are read back as it starts: a device that holds no
// preset any more (the decision found one) would acquire for ever, so the
// run ends there, saying why, and sends the device nothing more.
TEST_F(Repeat, AStepWhoseDeviceHoldsNoPresetAnyMoreEndsTheRunAndSaysWhy)
{
    bench.data.dPresetTime = 0;
    RunToEnd();
    EXPECT_EQ(bench.device.Logged("START").size(), 1u);
    EXPECT_TRUE(bench.device.Logged("STOP").empty()) << "a device found changed is sent nothing";
    EXPECT_TRUE(bench.spectra.saved.empty());
    EXPECT_FALSE(run.UnderWay());
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text,
              "The repeat run was ended after step 0 of 3: the device holds no preset any more (it restarted, or "
              "another program changed its settings), so the step would not end by itself. It had saved no "
              "spectrum.");
    EXPECT_EQ(bench.profile.RepeatMeasEnable, 1) << "the run stays set up";
}

// The operator's Start with repeats on, when the device as it is cannot
// make the run: refused before anything starts, with the reason and what
// to do; no question about the counts, since nothing deletes them.
TEST_F(Repeat, AStartThatCannotBeginARunIsRefusedWithTheReasonAndStartsNothing)
{
    struct Case {
        const char* what;
        std::function<void(Bench&)> set;
        std::string text;
    };
    const std::string off = "switch repeat measurement off (MCA/Repeat Measure Test) for a single acquisition.\n"
                            "Nothing was started.";
    const Case cases[] = {
        {"no preset", [](Bench& b) { b.data.dPresetTime = 0; },
         "The repeat run cannot begin: the device has no preset (preset time, real time, live time and counts are "
         "all 0), so no acquisition of the run would end by itself.\n\nGive the device a preset (MCA/Acquisition "
         "Setup, F9), or " + off},
        {"delta mode", [](Bench& b) { b.data.bDeltaMode = 1; },
         "The repeat run cannot begin: DELTA mode is on, in which every reading clears the device's spectrum, so "
         "no step would be saved whole.\n\nSwitch DELTA mode off (DPP, MCA/DELTA Mode), or " + off},
        {"an older model", [](Bench& b) { b.profile.device_type = MODEL_TQ4_OLD; },
         "The repeat run cannot begin: this device model does not make repeat runs.\n\nS" + off.substr(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnRun own(dir.Path(), 2);
        Bench& b = own.bench;
        b.spectra.unsavedCounts = true;
        c.set(b);
        prompter.shown.clear();
        EXPECT_FALSE(own.run.MayBeginRun());
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].text, c.text);
        EXPECT_TRUE(prompter.shown[0].style & MB_ICONHAND);
        EXPECT_TRUE(b.spectra.questions.empty());
        EXPECT_TRUE(b.device.log.empty()) << b.device.log.front();
        EXPECT_EQ(b.profile.RepeatMeasEnable, 1) << "the run stays set up";

        // Nothing is refused where no run would begin.
        b.profile.RepeatMeasEnable = 0;
        prompter.shown.clear();
        EXPECT_TRUE(own.run.MayBeginRun());
        EXPECT_TRUE(prompter.shown.empty());
    }
}

TEST_F(Repeat, APrefixThatLeavesTheFolderIsRefusedAndNothingStarts)
{
    for (const char* prefix : {"../run", "sub/run", "/tmp/run"}) {
        OwnRun own(dir.Path(), 3);
        Bench& b = own.bench;
        b.profile.RepeatMeasFilename = prefix;
        prompter.shown.clear();
        own.StartAndRunFor(60000);
        EXPECT_TRUE(b.spectra.saved.empty()) << prefix;
        EXPECT_TRUE(b.device.log.empty()) << prefix << ": " << b.device.log.front();
        EXPECT_EQ(b.procedures.Running(), nullptr);
        ASSERT_EQ(prompter.shown.size(), 1u) << prefix;
        EXPECT_NE(prompter.shown[0].text.find(prefix), std::string::npos);
        EXPECT_NE(prompter.shown[0].text.find("The repeat run did not begin: nothing was started."),
                  std::string::npos);
    }
}

TEST_F(Repeat, AStepWhoseSpectrumIsNotSavedEndsTheRunWithoutItsRowAndSaysSo)
{
    for (const bool resolution : {false, true}) {
        SCOPED_TRACE(resolution ? "resolution test" : "plain run");
        testsupport::TempDir out;
        OwnRun own(out.Path(), 3);
        Bench& b = own.bench;
        b.profile.m_bResolutionTest = resolution ? 1 : 0;
        b.device.sweepReadback = "TPEA=3.200;TFLA=0.400;";
        b.spectra.failingSaves = {out.File("run2.mca")};
        prompter.shown.clear();
        own.StartAndRunFor(3600 * 1000);

        EXPECT_EQ(b.spectra.saved, std::vector<std::string>{out.File("run1.mca")});
        EXPECT_EQ(b.device.Logged("START").size(), 2u) << "no third acquisition";
        const std::string log = testsupport::ReadFile(out.File(CSpectrumLog::kFileName));
        EXPECT_NE(log.find("file://" + out.File("run1.mca")), std::string::npos);
        EXPECT_EQ(log.find("run2.mca"), std::string::npos) << "no row for a file that is not there";
        EXPECT_EQ(b.profile.RepeatMeasEnable, 0);
        EXPECT_FALSE(own.run.UnderWay());
        EXPECT_EQ(b.profile.m_bResolutionTest, 0);
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].text, "The repeat run was stopped at step 2 of 3: the spectrum could not be saved as " +
                                              out.File("run2.mca") + ".");
    }
}

TEST_F(Repeat, TheRunsFolderIsMadeBeforeTheFirstStepOrTheRunDoesNotStart)
{
    HomeScope scope;
    testsupport::TempDir out, preferred;
    ASSERT_TRUE(testsupport::WriteFile(out.File("plain"), "x"));
    // An empty or relative folder is the spectra folder in use: the
    // profile's setting (none: the program's spectra folder), made when it
    // is not there yet.
    const std::string notYet = preferred.Path() + "not yet/";
    const struct Case {
        std::string folder;
        std::string spectraSetting;
        std::string files; // where the numbered files go; "" none
    } cases[] = {
        {out.Path() + "new/deeper", "", out.Path() + "new/deeper/"},
        {"", "", scope.home.Path() + "Spectra/"},
        {"day 1", "", scope.home.Path() + "Spectra/day 1/"},
        {"", preferred.Path(), preferred.Path()},
        {" . ", preferred.Path(), preferred.Path()},
        {"day 1", preferred.Path(), preferred.Path() + "day 1/"},
        {"", notYet, notYet},
        {out.Path() + "new/deeper", preferred.Path(), out.Path() + "new/deeper/"},
        {out.Path() + "plain/sub/", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " with the spectra folder \"" + c.spectraSetting + "\"");
        OwnRun own(c.folder, 2);
        Bench& b = own.bench;
        b.profile.spectra_directory = c.spectraSetting;
        prompter.shown.clear();
        own.StartAndRunFor(600000);
        if (c.files.empty()) {
            EXPECT_TRUE(b.spectra.saved.empty());
            EXPECT_TRUE(b.device.log.empty()) << "nothing starts";
            ASSERT_EQ(prompter.shown.size(), 1u);
            EXPECT_EQ(prompter.shown[0].text, "The spectra cannot be saved: the folder " + out.Path() +
                                                  "plain/sub/ cannot be made (" + std::strerror(ENOTDIR) +
                                                  ").\n\nThe repeat run did not begin: nothing was started.");
            continue;
        }
        EXPECT_TRUE(prompter.shown.empty());
        EXPECT_EQ(b.spectra.saved, (std::vector<std::string>{c.files + "run1.mca", c.files + "run2.mca"}));
        EXPECT_EQ(testsupport::ReadFile(c.files + CSpectrumLog::kFileName).substr(0, 9), "Filename,");
    }
}

// A start that begins a run has the run delete the live counts first:
// before the operator's Start, counts kept nowhere else are asked about.
// Only such a start asks: a stop, a single acquisition (repeats off, a
// prefix the run refuses) or no device deletes nothing.
TEST_F(Repeat, AStartThatBeginsARunAsksBeforeTheRunDeletesUnsavedCounts)
{
    const std::string question =
        "lost when the repeat run begins, which deletes the live counts and resets the time / Begin the repeat "
        "run anyway?";
    struct Case {
        const char* what;
        std::function<void(Bench&)> set;
        bool asks;
    };
    const Case cases[] = {
        {"a run would begin", [](Bench&) {}, true},
        {"the counts are saved", [](Bench& b) { b.spectra.unsavedCounts = false; }, false},
        {"the Start is a stop", [](Bench& b) { b.device.acqState = ACQ_ACQUIRING; }, false},
        {"repeats are off", [](Bench& b) { b.profile.RepeatMeasEnable = 0; }, false},
        {"a prefix the run refuses", [](Bench& b) { b.profile.RepeatMeasFilename = "../run"; }, false},
        {"no device", [](Bench& b) { b.device.connected = false; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool agree : {false, true}) {
            OwnRun own(dir.Path(), 2);
            Bench& b = own.bench;
            b.spectra.unsavedCounts = true;
            b.spectra.answers = {agree};
            c.set(b);
            EXPECT_EQ(own.run.MayBeginRun(), agree || !c.asks);
            EXPECT_EQ(b.spectra.questions, c.asks ? std::vector<std::string>{question} : std::vector<std::string>{});
            EXPECT_TRUE(b.device.log.empty()) << "asking changes nothing: " << b.device.log.front();
        }
    }
}

// The sweep's set-up is done before its first step starts: that step
// measures under the sweep's first peaking time from its start. F3 during
// the set-up ends the run before anything is started.
TEST_F(Repeat, TheSweepIsSetUpBeforeTheFirstStepStartsAndF3MeanwhileStartsNothing)
{
    {
        SCOPED_TRACE("the set-up, then the first step");
        OwnRun own(dir.Path(), 2);
        own.bench.profile.m_bResolutionTest = 1;
        own.bench.device.sweepReadback = "TPEA=3.200;TFLA=0.400;";
        own.StartAndRunFor(600000);
        const std::vector<std::string>& log = own.bench.device.log;
        const auto first = [&](const std::string& prefix) {
            return std::find_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }) -
                   log.begin();
        };
        EXPECT_LT(first("CONFIG TPEA="), first("START"));
        EXPECT_EQ(own.bench.spectra.saved, (std::vector<std::string>{dir.File("run1.mca"), dir.File("run2.mca")}));
        EXPECT_EQ(own.bench.profile.RepeatMeasEnable, 0) << "the run ended by itself";
    }
    {
        SCOPED_TRACE("F3 during the set-up");
        testsupport::TempDir out;
        OwnRun own(out.Path(), 2);
        own.bench.profile.m_bResolutionTest = 1;
        own.bench.device.sweepReadback = "TPEA=3.200;TFLA=0.400;";
        own.bench.device.readbackDelayMs = 100;
        own.bench.clock.After(10, [&] {
            ASSERT_NE(own.bench.procedures.Running(), nullptr);
            own.bench.procedures.Running()->EndByOperator();
        });
        own.StartAndRunFor(600000);
        EXPECT_TRUE(own.bench.spectra.saved.empty());
        EXPECT_TRUE(own.bench.device.Logged("START").empty());
        EXPECT_FALSE(own.run.UnderWay());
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
        OwnRun own(dir.Path(), c.loops);
        Bench& b = own.bench;
        FakePeakingTimes& times = own.times;
        b.profile.SpectrumResStartInt = c.start;
        b.profile.m_bResolutionTest = 1;
        b.data.bClock80MHz = c.clock80;
        b.data.dPresetTime = 1;
        b.device.sweepReadback = "CLCK=AUTO;TPEA=3.200;TFLA=0.400;GAIN=20.00;";
        own.StartAndRunFor(3600 * 1000);

        const auto list = CRepeatMeasureSettings::FirstPeakingTimes(c.clock80);
        std::vector<std::string> expected;
        for (int i = c.firstIndex; i < c.firstIndex + c.sent; ++i)
            expected.push_back(list[static_cast<std::size_t>(i)]);
        std::vector<std::string> configs = b.device.Logged("CONFIG ");
        ASSERT_FALSE(configs.empty());
        EXPECT_EQ(configs.back(), "CONFIG " + b.device.sweepReadback) << "the run's end sets the peaking time back";
        EXPECT_EQ(b.device.settings["TPEA"], "3.200");
        configs.pop_back();
        std::vector<std::string> sent;
        for (const std::string& cfg : configs) {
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

TEST_F(Repeat, ASweepWhoseReadbackNeverComesBeginsNoRunAndSaysWhy)
{
    bench.profile.m_bResolutionTest = 1;
    bench.device.sweepReadback.clear(); // the reply never comes
    bench.device.settings.clear();
    RunToEnd();
    const auto requests = bench.device.Logged("REQ " + std::to_string(REQ_READBACK_PENDING));
    ASSERT_EQ(requests.size(), 2u) << "a request lost on the way is asked once more";
    EXPECT_NE(requests[0].find("TPEA=?;"), std::string::npos);
    EXPECT_TRUE(bench.device.Logged("CONFIG").empty()) << "the device keeps its peaking time";
    EXPECT_TRUE(bench.spectra.saved.empty()) << "no step is logged under a peaking time the device never had";
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.File(CSpectrumLog::kFileName))));
    EXPECT_TRUE(bench.device.Logged("START").empty()) << "nothing starts";
    EXPECT_FALSE(run.UnderWay());
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, "The repeat run did not begin: the read-back of the settings whose peaking "
                                      "time the resolution sweep sets failed: the device did not answer it. Nothing "
                                      "was started.");
}

// The sweep's read-back answered by the device's error acknowledge: damaged
// each time it is asked (twice), or refused (once, as asking again would be
// refused again). The run does not begin, with the device's word; nothing
// is sent and nothing waits for ever.
TEST_F(Repeat, ASweepWhoseReadbackTheDeviceRefusesOrGetsDamagedBeginsNoRunWithItsWord)
{
    for (const ReadbackFault& c : DamagedOrRefused()) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir out;
        OwnRun own(out.Path(), 3);
        Bench& b = own.bench;
        b.profile.m_bResolutionTest = 1;
        b.device.sweepReadback = "TPEA=3.200;TFLA=0.400;";
        b.device.readbackFaults = c.answers;
        prompter.shown.clear();
        own.StartAndRunFor(3600 * 1000);
        EXPECT_EQ(b.device.Logged("REQ " + std::to_string(REQ_READBACK_PENDING)).size(), c.asked);
        EXPECT_TRUE(b.device.Logged("CONFIG").empty());
        EXPECT_TRUE(b.spectra.saved.empty());
        EXPECT_EQ(b.procedures.Running(), nullptr);
        EXPECT_TRUE(b.device.Logged("START").empty());
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].text, "The repeat run did not begin: the read-back of the settings whose "
                                          "peaking time the resolution sweep sets failed: " +
                                              std::string(c.why) + ". Nothing was started.");
    }
}

TEST_F(Repeat, ASweepReadbackLateButInTimeIsWaitedFor)
{
    // The answer comes after the fixed pause the set-up once gave it.
    bench.profile.m_bResolutionTest = 1;
    bench.device.readbackDelayMs = 1500;
    RunToEnd();
    EXPECT_FALSE(SentPeakingTimes().empty());
    EXPECT_EQ(bench.spectra.saved.size(), 3u);
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(Repeat, AModelThatChangesNoPeakingTimeRunsAPlainRunAfterTheSetUp)
{
    bench.profile.device_type = MODEL_ORVELD;
    bench.profile.m_bResolutionTest = 1;
    RunToEnd();
    EXPECT_EQ(SentPeakingTimes(), (std::vector<std::string>{"0.800", "3.200"}))
        << "only the set-up's first step, and the device's own at the end";
    EXPECT_EQ(bench.spectra.saved.size(), 3u);
    EXPECT_EQ(CsvLines().size(), 4u);
}

// The settings the operator changes while a run goes (repeats switched
// off, another count, folder and prefix) are the next run's: the run goes
// on as it began, and its end leaves them as the operator set them.
TEST_F(Repeat, SettingsChangedDuringARunAreTheNextRunsAndTheRunGoesOnAsBegun)
{
    bench.profile.RepeatMeasDelay = 5;
    bench.OperatorStart(run);
    // In the first pause.
    bench.clock.After(10000 + 1000, [&] {
        ASSERT_TRUE(run.UnderWay());
        bench.profile.RepeatMeasEnable = 0;
        bench.profile.RepeatMeasLoops = 1;
        bench.profile.RepeatMeasFilename = "other";
    });
    bench.clock.RunFor(600000);
    EXPECT_EQ(bench.spectra.saved,
              (std::vector<std::string>{dir.File("run1.mca"), dir.File("run2.mca"), dir.File("run3.mca")}));
    EXPECT_FALSE(run.UnderWay());
    EXPECT_EQ(bench.profile.RepeatMeasLoops, 1);
    EXPECT_EQ(bench.profile.RepeatMeasFilename, "other");

    // Set anew with repeats on: the run's end does not switch them off.
    OwnRun own(dir.Path(), 2);
    Bench& b = own.bench;
    b.profile.RepeatMeasDelay = 5;
    b.clock.After(10000 + 1000, [&] { b.profile.RepeatMeasLoops = 4; });
    own.StartAndRunFor(600000);
    EXPECT_EQ(b.spectra.saved.size(), 2u);
    EXPECT_EQ(b.profile.RepeatMeasEnable, 1) << "the operator's new settings stay set up";
}

// F3 while a run is under way ends it: while a step measures, its
// acquisition is stopped and nothing of it saved; in the pause between two
// steps, nothing is cleared or started later. What the run saved is kept,
// and the operator is told after which step it ended. The next Start, whose
// run would write over those files, asks first; Cancel starts nothing.
TEST_F(Repeat, EndedByTheOperatorNoLaterStepRunsAndWhatItSavedIsKept)
{
    struct Case {
        const char* what;
        std::int64_t at;
        bool firstSaved;
        const char* told;
    };
    const Case cases[] = {
        {"while the first step measures", 5000, false,
         "The repeat run was ended after step 0 of 3. It had saved no spectrum."},
        {"in the pause after the first step", 10000 + 1000, true,
         "The repeat run was ended after step 1 of 3. What it saved is kept:\n"},
        // The file is written after the end: it is the run's, kept and said.
        {"while the first step's save is written", 10000 + 100, true,
         "The repeat run was ended after step 1 of 3. What it saved is kept:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir out;
        OwnRun own(out.Path(), 3);
        Bench& b = own.bench;
        b.spectra.clock = &b.clock;
        b.spectra.saveDelayMs = 500;
        prompter.shown.clear();
        own.StartEndingAt(c.at, [](IRunningProcedure& p) { p.EndByOperator(); });
        std::vector<std::string> saved;
        if (c.firstSaved)
            saved.push_back(out.File("run1.mca"));
        EXPECT_EQ(b.spectra.saved, saved);
        EXPECT_EQ(b.device.Logged("START").size(), 1u) << "no step starts again";
        EXPECT_EQ(b.device.Logged("DELETE").size(), 1u) << "only the run's first clear";
        EXPECT_EQ(b.device.Logged("STOP").size(), c.firstSaved ? 0u : 1u);
        EXPECT_EQ(b.device.AcqStatus(), ACQ_STOPPED);
        EXPECT_EQ(b.procedures.Running(), nullptr);
        EXPECT_FALSE(own.run.UnderWay());
        EXPECT_EQ(b.profile.RepeatMeasEnable, 1) << "still set up for the next Start";
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].text, c.told + (saved.empty() ? std::string() : saved[0]));

        // The file the save wrote (this bench's saves write none).
        for (const std::string& file : saved)
            ASSERT_TRUE(testsupport::WriteFile(file, "saved"));
        prompter.shown.clear();
        prompter.messageAnswers = {IDCANCEL};
        EXPECT_EQ(own.run.MayBeginRun(), saved.empty()) << "asked only when a file would be written over";
        ASSERT_EQ(prompter.shown.size(), saved.empty() ? 0u : 1u);
        if (!saved.empty()) {
            EXPECT_EQ(prompter.shown[0].text,
                      "The run would write over files of an earlier run:\n" + saved[0] + "\n\nWrite over them?");
            EXPECT_TRUE(prompter.shown[0].style & MB_DEFBUTTON2) << "Cancel is the default";
        }
        prompter.messageAnswers.clear();
    }
}

// A sweep ended by F3 sets the device's peaking time back as well, and says
// so; a device lost is sent nothing more (no stop, no peaking time), also
// when it is lost while F3's end is under way, and the message says what
// was not set back. Either way the run ends after the step it is in and
// keeps what it saved.
TEST_F(Repeat, AnEndedRunKeepsWhatItSavedAndSetsBackWhatItChangedUnlessTheDeviceWasLost)
{
    struct Case {
        const char* what;
        bool sweep;
        std::int64_t at;
        bool operatorFirst; // F3, then the loss (when one is given) while its end goes on
        std::optional<DeviceLoss> loss;
        std::size_t stops;
        const char* told;
        // The news that the step reached its preset comes while the end goes on.
        bool stepEndNews = false;
    };
    const std::string notBack = "\nThe device's peaking time and flat top were not set back to what they were "
                                "before the run (TPEA=3.200;TFLA=0.400;)";
    const std::string back = "\nThe device's peaking time and flat top were set back to what they were before "
                             "the run: TPEA=3.200;TFLA=0.400;";
    const std::string fromF3 = "The repeat run was ended after step 0 of 3. It had saved no spectrum." + back;
    const std::string lostInF3 = "The repeat run was ended after step 0 of 3. It had saved no spectrum." + notBack +
                                 ": the device stopped answering, and nothing more was sent to the device.";
    const std::string lostInPause = "The repeat run was ended after step 1 of 3: the device stopped answering. "
                                    "What it saved is kept:\n$1" +
                                    notBack + ": nothing more was sent to the device.";
    const std::string inPause = "The repeat run was ended after step 1 of 3. What it saved is kept:\n$1" + back;
    const Case cases[] = {
        {"F3 in a sweep's pause", true, 10000 + 1000, true, std::nullopt, 0, inPause.c_str()},
        {"F3 while a sweep's first step measures", true, 5000, true, std::nullopt, 1, fromF3.c_str()},
        {"F3 as a sweep's first step reaches its preset", true, 5000, true, std::nullopt, 1, fromF3.c_str(), true},
        {"lost as a sweep's first step reaches its preset", true, 5000, false, DeviceLoss::NotResponding, 0,
         "The repeat run was ended after step 0 of 3: the device stopped answering. It had saved no "
         "spectrum.\nThe device's peaking time and flat top were not set back to what they were before the run "
         "(TPEA=3.200;TFLA=0.400;): nothing more was sent to the device.",
         true},
        {"lost while F3 ends a sweep's measuring step", true, 5000, true, DeviceLoss::NotResponding, 0,
         lostInF3.c_str()},
        {"lost in a sweep's pause", true, 10000 + 1000, false, DeviceLoss::NotResponding, 0, lostInPause.c_str()},
        {"lost while the first step measures", false, 5000, false, DeviceLoss::OtherUnit, 0,
         "The repeat run was ended after step 0 of 3: another unit answered in the device's place. It had saved "
         "no spectrum."},
        {"restarted in the pause", false, 10000 + 1000, false, DeviceLoss::Restarted, 0,
         "The repeat run was ended after step 1 of 3: the device restarted. What it saved is kept:\n$1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir out;
        OwnRun own(out.Path(), 3);
        Bench& b = own.bench;
        b.profile.m_bResolutionTest = c.sweep ? 1 : 0;
        b.device.sweepReadback = "TPEA=3.200;TFLA=0.400;";
        prompter.shown.clear();
        std::size_t logged = 0;
        std::string tpeaThen;
        own.StartEndingAt(c.at, [&](IRunningProcedure& p) {
            logged = b.device.log.size();
            tpeaThen = b.device.settings["TPEA"];
            if (c.operatorFirst)
                p.EndByOperator();
            if (c.loss)
                p.EndForLostDevice(*c.loss);
            if (c.stepEndNews) {
                CDeviceNews ended;
                ended.kind = CDeviceNews::Kind::PresetReached;
                ended.acquisition = b.device.acquisition;
                b.device.Tell(ended);
            }
        });

        EXPECT_EQ(b.procedures.Running(), nullptr);
        EXPECT_EQ(b.device.Logged("STOP").size(), c.stops);
        ASSERT_EQ(prompter.shown.size(), 1u);
        std::string told = c.told;
        if (const std::size_t at = told.find("$1"); at != std::string::npos)
            told.replace(at, 2, out.File("run1.mca"));
        EXPECT_EQ(prompter.shown[0].text, told);
        if (c.loss) {
            // The device's own preset may still end what it acquires.
            // Nothing more was set; a device that answers with its own
            // settings is asked what it holds, so that it is what is shown.
            EXPECT_EQ(b.device.DoneSince(logged), *c.loss == DeviceLoss::Restarted ? "asked what it holds" : "");
            EXPECT_EQ(b.device.settings["TPEA"], tpeaThen);
        } else {
            EXPECT_EQ(b.device.settings["TPEA"], "3.200") << "the peaking time is the device's own again";
        }
    }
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
        CRepeatPlan plan;
        plan.loops = c.loops;
        plan.firstPeakingTime = c.start;
        EXPECT_EQ(CRepeatRun::SweepSteps(plan, c.clock80), c.count) << c.loops << "/" << c.start;
    }
}

// A run is decided on what the device answers now: its status and its
// settings asked first, the settings asked again while they are lost on
// the way (a refusal would be refused again). When they never come the
// operator is told what did not come, the decision is no, and nothing
// starts.
TEST(RepeatDecision, TheDevicesSettingsAreAskedAgainWhileLostAndWithoutThemNothingStarts)
{
    const std::string notCome = "The repeat run did not begin: the device's settings, which name its presets, did "
                                "not come (";
    const std::string tryAgain = ").\nNothing was started; try again once the device answers.";
    struct Case {
        const char* what;
        std::vector<CReadbackAnswer> faults;
        std::size_t asked;
        bool begins;
        std::string told;
    };
    const Case cases[] = {
        {"answered at once", {}, 1, true, ""},
        {"lost twice, then answered", {CReadbackAnswer::NoneCame(), CReadbackAnswer::NoneCame()}, 3, true, ""},
        {"lost every time",
         std::vector<CReadbackAnswer>(4, CReadbackAnswer::NoneCame()),
         4,
         false,
         notCome + "the device did not answer it" + tryAgain},
        {"refused", {CReadbackAnswer::RefusedWith("DPP error: Unrecognized Command")}, 1, false,
         notCome + "the device refused it (DPP error: Unrecognized Command)" + tryAgain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScriptedPrompter prompter;
        testsupport::TempDir out;
        OwnRun own(out.Path(), 2);
        Bench& b = own.bench;
        b.data.nSerialNumber = 4242;
        b.device.standardReadback = "PRET=10;";
        b.device.readbackFaults = c.faults;
        std::optional<bool> decided;
        own.run.DecideBeginThen([&](bool begin) { decided = begin; });
        b.clock.RunFor(60000);
        ASSERT_TRUE(decided.has_value());
        EXPECT_EQ(*decided, c.begins);
        EXPECT_EQ(b.device.Logged("REQ " + std::to_string(REQ_READBACK_STANDARD)).size(), c.asked);
        EXPECT_EQ(prompter.Texts(), c.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.told});
        EXPECT_TRUE(b.device.Logged("START").empty()) << "deciding starts nothing";
        EXPECT_EQ(b.procedures.Running(), nullptr);
    }
}
