// The sample-changer run: the dialog's side (enabling the changer, starting,
// the status timer, stopping) together with the repeat run that carries the
// run on, against the fake device and clock.
#include "ProcedureFakes.h"

#include "core/Format.h"
#include "procedures/AscRun.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <utime.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

using namespace proctest;

namespace {

class FakeAscView : public IAscView {
public:
    explicit FakeAscView(FakeClock& clock) : m_clock(clock) {}
    void SetStatusLine(const std::string& text) override { statusLines.push_back(text); }
    void EnableControls(bool enabled) override { controls.push_back(enabled); }
    void EnableRun(bool enabled) override { run = enabled; }
    void EnableStop(bool enabled) override { stop = enabled; }
    void SetStatusText(const std::string& text) override { statusTexts.push_back(text); }
    void SetContent(const std::string& text) override { content = text; }
    void SetProcedureNames(const std::vector<std::string>& list, int selected) override
    {
        names = list;
        selection = selected;
    }
    void ShowFolders(const std::string& procedures, const std::string& spectra) override
    {
        shownFolders = {procedures, spectra};
    }
    void StartStatusTimer() override
    {
        ++timerStarts;
        m_timer = m_clock.Every(CAscRun::kStatusTimerMs, [this] { asc->OnTimer(); });
    }
    void StopStatusTimer() override
    {
        ++timerStops;
        if (m_timer)
            *m_timer = false;
    }
    // The status texts' first lines, without repeats in a row.
    std::vector<std::string> States() const
    {
        std::vector<std::string> out;
        for (const std::string& t : statusTexts) {
            const std::string first = t.substr(0, t.find("\r\n"));
            if (out.empty() || out.back() != first)
                out.push_back(first);
        }
        return out;
    }
    bool Saw(const std::string& piece) const
    {
        for (const std::string& t : statusTexts)
            if (t.find(piece) != std::string::npos)
                return true;
        return false;
    }

    CAscRun* asc = nullptr;
    std::vector<std::string> statusLines;
    std::vector<bool> controls;
    bool run = false;
    // Greyed as the window is made: nothing runs yet.
    bool stop = false;
    std::vector<std::string> statusTexts;
    std::string content;
    std::vector<std::string> names;
    int selection = -2;
    std::vector<std::string> shownFolders;
    int timerStarts = 0;
    int timerStops = 0;

private:
    FakeClock& m_clock;
    std::shared_ptr<bool> m_timer;
};

const char* const kThreeSamples = "[Repeat Measure Setup]\r\nFilename=sample\r\nSamples=3\r\nDelay=2\r\n"
                                  "[Sample Setup]\r\nS0=TPEA=1.6;\r\nS1=TPEA=3.2;GAIN=20;\r\nS2= tpea=6.4; \r\n";

// A sample-changer window and the repeat run it drives, on a bench of their
// own, for a test that needs a second one.
struct OwnAsc {
    OwnAsc(FakePeakingTimes& peaking, const std::string& procedureFolder, const std::string& spectraFolder)
        : v(b.clock), r(b.Host(), peaking), a(b.Host(), v, r)
    {
        v.asc = &a;
        b.profile.device_type = MODEL_VN2;
        a.strAscProcedureDirectory = procedureFolder;
        a.strAscSpectraDirectory = spectraFolder;
    }
    Bench b;
    FakeAscView v;
    CRepeatRun r;
    CAscRun a;
};

struct Asc : ::testing::Test {
    Asc() : view(bench.clock), repeat(bench.Host(), peaking), asc(bench.Host(), view, repeat)
    {
        view.asc = &asc;
        bench.profile.device_type = MODEL_VN2;
        bench.data.dPresetTime = 10;
        asc.strAscProcedureDirectory = procedures.Path();
        asc.strAscSpectraDirectory = spectra.Path();
    }

    void Load(const std::string& text)
    {
        testsupport::WriteFile(procedures.File("p.dpc"), text);
        ASSERT_TRUE(asc.LoadProcedure(procedures.File("p.dpc")));
    }
    std::int64_t Index(const std::string& entry, int n = 0) const
    {
        for (std::size_t i = 0; i < bench.device.log.size(); ++i)
            if (bench.device.log[i] == entry && n-- == 0)
                return static_cast<std::int64_t>(i);
        return -1;
    }

    HomeScope scope;
    const testsupport::TempDir& home = scope.home;
    testsupport::TempDir procedures, spectra;
    testsupport::ScriptedPrompter prompter;
    Bench bench;
    FakePeakingTimes peaking;
    FakeAscView view;
    CRepeatRun repeat;
    CAscRun asc;
};

std::vector<int> Frequencies(const FakeBeeper& beeper)
{
    std::vector<int> f;
    for (const auto& b : beeper.beeps)
        f.push_back(b.frequency);
    return f;
}

} // namespace

TEST_F(Asc, ThreeSamplesAreMeasuredEachAfterItsCommand)
{
    Load(kThreeSamples);
    EXPECT_TRUE(view.run);
    asc.RunProcedure();
    bench.clock.RunFor(3600 * 1000);

    EXPECT_EQ(bench.device.Logged("CONFIG "),
              (std::vector<std::string>{"CONFIG TPEA=1.6;", "CONFIG TPEA=3.2;GAIN=20;", "CONFIG TPEA=6.4;",
                                        "CONFIG TPEA=3.200;GAIN=20.00;"}))
        << "each sample's command, and at the end what they changed as it was before";
    // Each sample's command reaches the device before its acquisition starts.
    EXPECT_LT(Index("CONFIG TPEA=1.6;"), Index("START", 0));
    EXPECT_LT(Index("PRESET", 0), Index("CONFIG TPEA=3.2;GAIN=20;"));
    EXPECT_LT(Index("CONFIG TPEA=3.2;GAIN=20;"), Index("START", 1));
    EXPECT_LT(Index("PRESET", 1), Index("CONFIG TPEA=6.4;"));
    EXPECT_LT(Index("CONFIG TPEA=6.4;"), Index("START", 2));
    EXPECT_EQ(bench.device.Logged("START").size(), 3u);
    EXPECT_EQ(bench.device.Logged("REQ " + std::to_string(REQ_AUX_NEXT_SAMPLE)).size(), 2u)
        << "no next sample after the last";
    EXPECT_EQ(bench.spectra.saved, (std::vector<std::string>{spectra.File("sample1.mca"), spectra.File("sample2.mca"),
                                                             spectra.File("sample3.mca")}));

    // Ready (880 Hz), go (440 Hz), then a call for each further sample.
    EXPECT_EQ(Frequencies(bench.beeper), (std::vector<int>{880, 440, 110, 110}));
    const std::int64_t go = bench.beeper.beeps[1].at;
    EXPECT_EQ(bench.device.TimeOf("CONFIG TPEA=1.6;") - go, 2000 + 1) << "the delay before the first sample";
    // Between two acquisitions: the changer's move, the command, the delay.
    const std::int64_t gap = bench.device.TimeOf("START", 1) - bench.device.TimeOf("PRESET", 0);
    EXPECT_GE(gap, 1500 + 500 + 2000);

    EXPECT_EQ(view.States(),
              (std::vector<std::string>{"ASC Status: 2 Second Acquisition Delay", "ASC Status: Running Data Acquisition",
                                        "ASC Status: Waiting For Next Sample", "ASC Status: Running Data Acquisition",
                                        "ASC Status: 2 Second Acquisition Delay", "ASC Status: Running Data Acquisition",
                                        "ASC Status: Waiting For Next Sample", "ASC Status: Running Data Acquisition",
                                        "ASC Status: 2 Second Acquisition Delay", "ASC Status: Running Data Acquisition",
                                        "ASC Status: ASC Done"}));
    EXPECT_TRUE(view.Saw("Waiting For Next Sample\r\n480 Seconds left...\r\n"));
    EXPECT_TRUE(view.Saw("Sample Setup 2 TPEA=3.2;GAIN=20;\r\n"));
    // The tick that sees the run done stops the procedure.
    EXPECT_EQ(asc.RunState().state, 0);
    EXPECT_EQ(asc.RunState().running, 0);
    EXPECT_TRUE(asc.RunState().sampleCommands.empty());
    EXPECT_FALSE(repeat.UnderWay());
    EXPECT_EQ(view.timerStops, 1);
    EXPECT_TRUE(view.controls.back());
}

TEST_F(Asc, TheSpectraFolderIsMadeBeforeTheFirstSampleOrTheRunDoesNotStart)
{
    Load(kThreeSamples);
    // An empty folder box is the spectra folder in use, Preferences' one,
    // made when it is not there yet.
    testsupport::TempDir preferred;
    const std::string inUse = preferred.Path() + "not yet/";
    bench.profile.spectra_directory = inUse;
    asc.TakeFolders(procedures.Path(), "  ");
    EXPECT_EQ(view.shownFolders, (std::vector<std::string>{procedures.Path(), ""})) << "the box stays empty";
    asc.RunProcedure();
    bench.clock.RunFor(3600 * 1000);
    EXPECT_EQ(bench.spectra.saved,
              (std::vector<std::string>{inUse + "sample1.mca", inUse + "sample2.mca", inUse + "sample3.mca"}));
    EXPECT_EQ(testsupport::ReadFile(inUse + "RepeatSpectrumTest.csv").substr(0, 9), "Filename,");
    EXPECT_EQ(view.States().back(), "ASC Status: ASC Done");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(home.File("Spectra")))) << "nothing beside the program";

    // A folder that cannot be made: said at once, and nothing starts.
    ASSERT_TRUE(testsupport::WriteFile(spectra.File("plain"), "x"));
    const std::size_t talk = bench.device.log.size();
    asc.strAscSpectraDirectory = spectra.File("plain") + "/runs/";
    asc.RunProcedure();
    bench.clock.RunFor(60000);
    const std::string reason = "The spectra cannot be saved: the folder " + spectra.File("plain") +
                               "/runs/ cannot be made (" + std::strerror(ENOTDIR) + ").";
    EXPECT_EQ(view.statusLines.back(), reason);
    EXPECT_EQ(view.statusTexts.back().rfind("ASC Status: ASC Failed\r\n" + reason + "\r\n", 0), 0u)
        << view.statusTexts.back();
    EXPECT_EQ(bench.device.log.size(), talk) << "the changer and the device are not asked anything";
    EXPECT_FALSE(repeat.UnderWay());
    EXPECT_EQ(asc.RunState().running, 0);
}

// A run stops the acquisition and deletes the live counts before its first
// sample: counts kept nowhere else are asked about before anything starts,
// and Cancel leaves the device, the run's settings and the window as they
// were.
TEST_F(Asc, ARunAsksBeforeItDeletesUnsavedCountsAndCancelStartsNothing)
{
    Load(kThreeSamples);
    bench.spectra.unsavedCounts = true;
    bench.spectra.answers = {false, true};
    bench.profile.RepeatMeasDirectory = "/kept/";
    asc.RunProcedure();
    bench.clock.RunFor(60000);
    const std::string question = "lost when the sample-changer run begins, which deletes the live counts and "
                                 "resets the time / Run the procedure anyway?";
    EXPECT_EQ(bench.spectra.questions, std::vector<std::string>{question});
    EXPECT_TRUE(bench.device.log.empty()) << bench.device.log.front();
    EXPECT_FALSE(repeat.UnderWay());
    EXPECT_EQ(bench.profile.RepeatMeasDirectory, "/kept/");
    EXPECT_EQ(asc.RunState().running, 0);
    EXPECT_EQ(view.timerStarts, 0);
    EXPECT_TRUE(view.controls.empty());

    asc.RunProcedure();
    bench.clock.RunFor(3600 * 1000);
    EXPECT_EQ(bench.spectra.questions.size(), 2u);
    EXPECT_EQ(bench.spectra.saved.size(), 3u) << "agreed, the run measures every sample";
    EXPECT_EQ(view.States().back(), "ASC Status: ASC Done");
}

TEST_F(Asc, ASampleWhoseSpectrumIsNotSavedEndsTheRunAsFailedNeverDone)
{
    Load(kThreeSamples);
    bench.spectra.failingSaves = {spectra.File("sample2.mca")};
    asc.RunProcedure();
    bench.clock.RunFor(3600 * 1000);

    EXPECT_EQ(bench.spectra.saved, std::vector<std::string>{spectra.File("sample1.mca")});
    EXPECT_EQ(bench.device.Logged("START").size(), 2u) << "the third sample is not measured";
    EXPECT_EQ(bench.device.Logged("CONFIG ").size(), 3u) << "nor sent: the first two samples' and the settings back";
    const std::string reason = "Sample 2 of 3 could not be saved as " + spectra.File("sample2.mca") + "; the run was stopped.";
    EXPECT_EQ(view.States().back(), "ASC Status: ASC Failed");
    EXPECT_FALSE(view.Saw("ASC Done"));
    EXPECT_NE(view.statusTexts.back().find(reason), std::string::npos) << view.statusTexts.back();
    EXPECT_EQ(view.statusLines.back(), reason +
                                           "\nThe settings its samples changed were set back to what they were "
                                           "before it: TPEA=3.200;GAIN=20.00;");
    EXPECT_TRUE(prompter.shown.empty()) << "the window says it; no box blocks the changer";
    // The window's timer ended the procedure.
    EXPECT_EQ(asc.RunState().running, 0);
    EXPECT_FALSE(repeat.UnderWay());
    EXPECT_EQ(view.timerStops, 1);
    EXPECT_TRUE(view.controls.back());
}

TEST_F(Asc, ANegativeDelayIsNoDelay)
{
    Load("[Repeat Measure Setup]\r\nFilename=n\r\nSamples=1\r\nDelay=-5\r\n[Sample Setup]\r\nS0=TPEA=1.6;\r\n");
    asc.RunProcedure();
    bench.clock.RunFor(60000);
    ASSERT_EQ(bench.beeper.beeps.size(), 2u);
    EXPECT_EQ(bench.device.TimeOf("CONFIG TPEA=1.6;") - bench.beeper.beeps[1].at, 1);
    EXPECT_EQ(bench.spectra.saved.size(), 1u);
}

TEST_F(Asc, TheReadyWaitEndsAfter900SecondsAndStopsTheRun)
{
    Load(kThreeSamples);
    bench.device.ascReadyAt = -1; // never ready
    asc.RunProcedure();
    ASSERT_TRUE(bench.clock.RunUntil([&] { return view.Saw("Sample Changer Timeout\r\n"); }));
    EXPECT_EQ(view.statusLines.back(), "ASC Timeout Waiting For ASC Ready");
    EXPECT_NEAR(static_cast<double>(bench.clock.NowMs()), 900000.0, 300.0);
    EXPECT_EQ(view.statusLines[1], "900 Seconds left...");
    bench.clock.RunFor(1000);
    EXPECT_TRUE(view.controls.back());
    EXPECT_EQ(bench.procedures.Running(), nullptr);
    EXPECT_TRUE(view.statusTexts.back().find("Sample Changer Timeout\r\n") != std::string::npos);
    EXPECT_EQ(asc.RunState().timedOut, 0) << "stopped";
    EXPECT_FALSE(repeat.UnderWay());
    EXPECT_TRUE(bench.device.Logged("START").empty());
    EXPECT_TRUE(bench.device.Logged("CONFIG").empty());
    // The window alone would leave it to be noticed.
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, "ASC Timeout Waiting For ASC Ready: the changer did not report ready within 900 "
                                      "seconds, so the sample-changer run was stopped before its first sample.");
}

TEST_F(Asc, StopDuringTheReadyWaitIsAStop)
{
    Load(kThreeSamples);
    bench.device.ascReadyAt = -1;
    bench.clock.After(5000, [&] { asc.StopProcedure(); });
    asc.RunProcedure();
    std::size_t polls = 0;
    bench.clock.After(6000, [&] { polls = bench.device.Logged("REQ " + std::to_string(REQ_STATUS)).size(); });
    bench.clock.RunFor(7000);
    EXPECT_EQ(bench.device.Logged("REQ " + std::to_string(REQ_STATUS)).size(), polls) << "the wait ended";
    EXPECT_EQ(asc.RunState().timedOut, 0);
    for (const std::string& line : view.statusLines)
        EXPECT_NE(line, "ASC Timeout Waiting For ASC Ready");
    bench.clock.RunFor(60000);
    EXPECT_TRUE(bench.device.Logged("START").empty());
    EXPECT_FALSE(view.Saw("Timeout"));
}

TEST_F(Asc, ANextSampleThatNeverComesTimesOutAfter480Passes)
{
    Load(kThreeSamples);
    bench.device.ascMoveMs = -1;
    asc.RunProcedure();
    bench.clock.RunFor(3600 * 1000);
    EXPECT_EQ(bench.device.Logged("START").size(), 1u) << "no restart";
    EXPECT_EQ(bench.device.Logged("REQ " + std::to_string(REQ_STATUS)).size() - 3, 480u)
        << "one status request per pass after the ready poll and the one before the next sample is asked for, "
           "and the stop's before it sets the settings back";
    EXPECT_TRUE(view.Saw("Sample Changer Timeout\r\n"));
    EXPECT_FALSE(repeat.UnderWay());
    EXPECT_EQ(asc.RunState().running, 0);
    // Said in a box, with what the device says of its changer.
    ASSERT_EQ(prompter.shown.size(), 1u);
    const std::string& told = prompter.shown[0].text;
    EXPECT_EQ(told.rfind("The sample-changer run was ended after sample 1 of 3.\nThe changer did not bring sample 2 "
                         "in place within ",
                         0),
              0u)
        << told;
    EXPECT_NE(told.find(" seconds (its status was asked 480 times): the device's sample changer is enabled, but did "
                        "not report the sample in place.\nThe settings its samples changed were set back"),
              std::string::npos)
        << told;
    EXPECT_EQ(bench.status.AscEnabled, 1) << "the changer's window shows it enabled";

    // A changer no longer enabled (the device restarted with its own
    // settings between two samples, nothing else showing it) is found
    // before the next sample is asked for: the run ends there, told, and
    // asks the device for no sample.
    OwnAsc own(peaking, procedures.Path(), spectra.Path());
    own.b.data.dPresetTime = 10;
    testsupport::WriteFile(procedures.File("p.dpc"), kThreeSamples);
    ASSERT_TRUE(own.a.LoadProcedure(procedures.File("p.dpc")));
    prompter.shown.clear();
    own.a.RunProcedure();
    ASSERT_TRUE(own.b.clock.RunUntil([&] { return !own.b.device.Logged("PRESET").empty(); }));
    own.b.device.au34 = "0";
    own.b.clock.RunFor(3600 * 1000);
    EXPECT_TRUE(own.b.device.Logged("REQ " + std::to_string(REQ_AUX_NEXT_SAMPLE)).empty());
    EXPECT_EQ(own.b.device.Logged("START").size(), 1u);
    EXPECT_EQ(own.b.procedures.Running(), nullptr);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text.rfind("The sample-changer run was ended after sample 1 of 3: the device's sample "
                                           "changer is not enabled any more (it answers AU34=0; where the run needs "
                                           "AU34=2;): it restarted, or another program changed it, so it would not "
                                           "bring the next sample.",
                                           0),
              0u)
        << prompter.shown[0].text;
    EXPECT_EQ(own.b.status.AscEnabled, 0) << "the changer's window shows it not enabled";

    // Not enabled any more while the changer is awaited: the timeout says
    // so, and the window shows it.
    OwnAsc late(peaking, procedures.Path(), spectra.Path());
    late.b.data.dPresetTime = 10;
    late.b.device.ascMoveMs = -1;
    testsupport::WriteFile(procedures.File("p.dpc"), kThreeSamples);
    ASSERT_TRUE(late.a.LoadProcedure(procedures.File("p.dpc")));
    prompter.shown.clear();
    late.a.RunProcedure();
    ASSERT_TRUE(late.b.clock.RunUntil(
        [&] { return !late.b.device.Logged("REQ " + std::to_string(REQ_AUX_NEXT_SAMPLE)).empty(); }));
    late.b.device.au34 = "0";
    late.b.clock.RunFor(3600 * 1000);
    EXPECT_EQ(late.b.procedures.Running(), nullptr);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_NE(prompter.shown[0].text.find(" seconds (its status was asked 480 times): the device's sample changer is "
                                          "not enabled (it answers AU34=0; where the run needs AU34=2;)."),
              std::string::npos)
        << prompter.shown[0].text;
    EXPECT_EQ(late.b.status.AscEnabled, 0) << "the changer's window shows it not enabled";
}

// The operator's end of a sample-changer run (F3, an outside program's
// Start/Stop) is its Stop: no later sample is moved, set or measured, a
// sample being measured is stopped and not saved, what was saved is kept,
// and the window says after which sample the run ended.
TEST_F(Asc, EndedByTheOperatorNoLaterSampleIsMeasuredAndWhatWasSavedIsKept)
{
    struct Case {
        const char* what;
        std::size_t savedBefore;
        const char* told;
    };
    const Case cases[] = {
        {"while the first sample is measured", 0, "The sample-changer run was ended after sample 0 of 3."},
        {"while the changer brings the second sample", 1, "The sample-changer run was ended after sample 1 of 3."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnAsc own(peaking, procedures.Path(), spectra.Path());
        Bench& b = own.b;
        FakeAscView& v = own.v;
        CAscRun& a = own.a;
        b.data.dPresetTime = 10;
        b.device.ascMoveMs = 60000;
        testsupport::WriteFile(procedures.File("p.dpc"), kThreeSamples);
        ASSERT_TRUE(a.LoadProcedure(procedures.File("p.dpc")));
        a.RunProcedure();
        ASSERT_TRUE(b.clock.RunUntil([&] {
            return !b.device.Logged("START").empty() && b.spectra.saved.size() == c.savedBefore &&
                   (c.savedBefore == 0 || own.a.RunState().state == ASC_STATE_WAITING_FOR_SAMPLE);
        }));
        IRunningProcedure* running = b.procedures.Running();
        ASSERT_NE(running, nullptr);
        EXPECT_EQ(running->ProcedureName(), "the sample-changer run");
        running->EndByOperator();
        b.clock.RunFor(3600 * 1000);

        EXPECT_EQ(b.procedures.Running(), nullptr);
        EXPECT_EQ(b.spectra.saved.size(), c.savedBefore);
        EXPECT_EQ(b.device.Logged("START").size(), 1u) << "no later sample is measured";
        EXPECT_EQ(b.device.Logged("CONFIG ").size(), 2u) << "nor set: the first sample's, and the settings back";
        EXPECT_EQ(b.device.Logged("STOP").size(), c.savedBefore == 0 ? 1u : 0u);
        EXPECT_EQ(b.device.AcqStatus(), ACQ_STOPPED);
        EXPECT_EQ(v.statusLines.back(), std::string(c.told) +
                                            "\nThe settings its samples changed were set back to what they were "
                                            "before it: TPEA=3.200;GAIN=20.00;");
        EXPECT_EQ(own.a.RunState().running, 0);
        EXPECT_FALSE(own.r.UnderWay());
        EXPECT_FALSE(v.stop);
        EXPECT_TRUE(v.controls.back());
        // Ended from outside its window, a box says it too.
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].text, v.statusLines.back());
        prompter.shown.clear();
    }
}

// A stop decides nothing by the acquisition's state of the moment: ended
// twice (F3 after Stop ASC Procedure), or just after the first sample's
// start was asked and before the device carried it out, the run leaves the
// device stopped.
TEST_F(Asc, AStopNeverLeavesTheDeviceAcquiring)
{
    struct Case {
        const char* what;
        bool twice;
        const char* endWhenLogged; // the device's log entry after which the end comes
    };
    const Case cases[] = {
        {"ended twice while the first sample is measured", true, "START"},
        {"ended once its start is asked, before it is carried out", false, "ASKED START"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnAsc own(peaking, procedures.Path(), spectra.Path());
        Bench& b = own.b;
        b.data.dPresetTime = 10;
        b.device.startDelayMs = 300;
        // No preset of the device ends what a stop leaves running.
        b.device.acquisitionMs = 24LL * 3600 * 1000;
        testsupport::WriteFile(procedures.File("p.dpc"), kThreeSamples);
        ASSERT_TRUE(own.a.LoadProcedure(procedures.File("p.dpc")));
        own.a.RunProcedure();
        ASSERT_TRUE(b.clock.RunUntil([&] { return !b.device.Logged(c.endWhenLogged).empty(); }));
        IRunningProcedure* running = b.procedures.Running();
        ASSERT_NE(running, nullptr);
        running->EndByOperator();
        if (c.twice)
            running->EndByOperator();
        b.clock.RunFor(3600 * 1000);
        EXPECT_EQ(b.procedures.Running(), nullptr);
        EXPECT_EQ(b.device.AcqStatus(), ACQ_STOPPED);
        EXPECT_EQ(b.device.Logged("START").size(), 1u) << "only the first sample's start";
    }
}

// A run that cannot begin says why, and starts, deletes and saves nothing:
// a changer the device says is not enabled is a matter of its
// configuration; one whose enable never came back is not known; and a
// device that acquires on through the run's stop keeps its counts.
TEST_F(Asc, ARunThatCannotBeginSaysWhyAndTouchesNoCounts)
{
    struct Case {
        const char* what;
        std::string au34;
        bool acceptsAu34;
        bool answersAu34;
        bool keepsAcquiring;
        std::string told;
    };
    const Case cases[] = {
        {"changer not enabled", "0", false, true, false,
         "The sample-changer run did not begin: the device's sample changer is not enabled (it did not take "
         "AU34=2;): add it to the VN2 configuration and run the procedure again."},
        {"changer's enable not answered", "2", true, false, false,
         "The sample-changer run did not begin: the read-back of the changer's enable (AU34) failed: the device "
         "did not answer it."},
        {"acquiring on through the stop", "2", true, true, true,
         "The sample-changer run did not begin: the device did not stop the acquisition under way.\nThe settings "
         "its samples changed were set back to what they were before it: TPEA=3.200;GAIN=20.00;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnAsc own(peaking, procedures.Path(), spectra.Path());
        Bench& b = own.b;
        b.data.dPresetTime = 10;
        b.device.au34 = c.au34;
        b.device.acceptsAu34 = c.acceptsAu34;
        b.device.answersReadback = c.answersAu34;
        if (c.keepsAcquiring) {
            b.device.acquisitionMs = 24LL * 3600 * 1000;
            b.device.StartStopAcquisition(false);
            b.device.keepsAcquiring = true;
        }
        const std::size_t startsBefore = b.device.Logged("START").size();
        testsupport::WriteFile(procedures.File("p.dpc"), kThreeSamples);
        ASSERT_TRUE(own.a.LoadProcedure(procedures.File("p.dpc")));
        own.a.RunProcedure();
        b.clock.RunFor(3600 * 1000);
        EXPECT_EQ(own.v.statusLines.back(), c.told);
        EXPECT_EQ(b.procedures.Running(), nullptr);
        EXPECT_EQ(own.a.RunState().running, 0);
        EXPECT_FALSE(own.r.UnderWay());
        EXPECT_EQ(b.device.Logged("START").size(), startsBefore);
        EXPECT_TRUE(b.device.Logged("DELETE").empty());
        EXPECT_TRUE(b.spectra.saved.empty());
    }
}

TEST(AscStatus, StatusTextForEachState)
{
    CAscRunState asc;
    asc.running = 1;
    asc.roundsLeft = 479;
    asc.sampleCommands = {"TPEA=1.6;", "TPEA=3.2;"}; // three samples, two commands
    const std::string tail = "Repeat Measure Enable Status: Enabled\r\nASC Control Enable Status: Enabled\r\n"
                             "Acquisition Status: ACQUIRING\r\n";
    const std::string setup = "Sample Setup 2 TPEA=3.2;\r\n";
    struct Case {
        int state;
        std::string text;
    };
    const Case cases[] = {
        {0, "ASC Status: \r\n" + setup + tail},
        {1, "ASC Status: Waiting For ASC Ready\r\n" + tail},
        {2, "ASC Status: ASC Ready\r\n" + setup + tail},
        {3, "ASC Status: Request Next Sample\r\n" + setup + tail},
        {4, "ASC Status: Waiting For Next Sample\r\n479 Seconds left...\r\n" + setup + tail},
        {5, "ASC Status: Sample Ready\r\n" + setup + tail},
        {6, "ASC Status: 2 Second Acquisition Delay\r\n" + setup + tail},
        {7, "ASC Status: Running Data Acquisition\r\n" + setup + tail},
        {8, "ASC Status: ASC Done\r\n" + tail},
        {9, "ASC Status: ASC Failed\r\nthe reason\r\n" + tail},
        {10, "ASC Status: ASC Status Not Set\r\n" + setup + tail},
    };
    asc.failure = "the reason";
    for (const Case& c : cases) {
        asc.state = c.state;
        EXPECT_EQ(CAscRun::StatusText(asc, 1, 2.4, true, ACQ_ACQUIRING), c.text) << c.state;
    }

    asc.state = ASC_STATE_RUNNING;
    // The third sample has no command; nor has a sample before the first.
    EXPECT_EQ(CAscRun::StatusText(asc, 2, 2.4, true, ACQ_ACQUIRING).find("Sample Setup"), std::string::npos);
    EXPECT_EQ(CAscRun::StatusText(asc, -1, 2.4, true, ACQ_ACQUIRING).find("Sample Setup"), std::string::npos);

    // No run under way, the changer not enabled on the device, timed out.
    asc.running = 0;
    asc.timedOut = 1;
    struct Acq {
        int state;
        const char* text;
    };
    for (const Acq& a : {Acq{ACQ_STOPPED, "STOPPED"}, Acq{ACQ_DISCONNECTED, "DISCONNECTED"}, Acq{ACQ_UNKNOWN, "UNKNOWN"},
                         Acq{7, "Not Set"}}) {
        EXPECT_EQ(CAscRun::StatusText(asc, 2, 2.4, false, a.state),
                  std::string("ASC Status: Running Data Acquisition\r\n") +
                      "Repeat Measure Enable Status: Disabled\r\n"
                      "ASC Control Enable Status: Disabled\r\nAcquisition Status: " +
                      a.text + "\r\nSample Changer Timeout\r\n");
    }
}

TEST_F(Asc, OpeningChecksThatTheChangerIsEnabledOnTheDevice)
{
    struct Case {
        const char* what;
        std::string au34;
        bool accepts;
        bool answers;
        std::vector<std::string> lines;
        bool enabled;
        std::int64_t replyMs = 5;
    };
    const Case cases[] = {
        {"enabled", "2", true, true, {CAscRun::kReadyText}, true},
        {"enabled on asking", "0", true, true, {CAscRun::kTryingText, CAscRun::kEnabledNowText}, true},
        {"not confirmed", "0", false, true, {CAscRun::kTryingText, CAscRun::kNotEnabledText}, false},
        {"no reply",
         "2",
         true,
         false,
         {CAscRun::kTryingText, std::string(CAscRun::kNoEnableReadbackText) + "the device did not answer it." +
                                    CAscRun::kOpenAgainText},
         false},
        {"enabled, answering slowly", "2", true, true, {CAscRun::kReadyText}, true, 1500},
    };
    for (const Case& c : cases) {
        Bench b;
        FakeAscView v(b.clock);
        CRepeatRun r(b.Host(), peaking);
        CAscRun a(b.Host(), v, r);
        b.device.au34 = c.au34;
        b.device.acceptsAu34 = c.accepts;
        b.device.answersReadback = c.answers;
        b.device.readbackDelayMs = c.replyMs;
        a.Open();
        EXPECT_FALSE(v.controls.back()) << "disabled until the device has answered";
        b.clock.RunFor(60000);
        EXPECT_EQ(v.statusLines, c.lines) << c.what;
        EXPECT_EQ(v.controls.back(), c.enabled) << c.what;
        EXPECT_FALSE(v.run) << "only a loaded procedure enables Run";
        EXPECT_EQ(b.status.AscEnabled, c.enabled ? 1 : 0) << c.what;
        const auto sent = b.device.Logged("CONFIG ");
        EXPECT_EQ(sent.size(), c.lines.size() - 1) << c.what;
        if (!sent.empty()) {
            EXPECT_EQ(sent[0], "CONFIG AU34=2;");
        }
    }
}

// The sample changer's run is its own: neither Cancel nor Done touches
// the operator's settings of plain repeat runs. Done saves the folders.
TEST_F(Asc, CancelLeavesTheRepeatSettingsAndDoneSavesTheFolders)
{
    Load(kThreeSamples);
    bench.profile.RepeatMeasEnable = 1;
    bench.profile.RepeatMeasFilename = "plain";
    asc.Cancel();
    EXPECT_EQ(bench.profile.RepeatMeasEnable, 1);
    EXPECT_EQ(bench.profile.RepeatMeasFilename, "plain");

    asc.Done("/typed/procedures/", "/typed/spectra/");
    EXPECT_EQ(bench.profile.RepeatMeasEnable, 1);
    CINI ini(home.File("ASC_Pivlar.ini"));
    EXPECT_EQ(ini.GetString("strAscProcedureDirectory", "ASC Setup"), "/typed/procedures/");
    EXPECT_EQ(ini.GetString("strAscSpectraDirectory", "ASC Setup"), "/typed/spectra/");
    EXPECT_TRUE(ini.IsSection("ASC Reference"));

    CAscRun reopened(bench.Host(), view, repeat);
    reopened.LoadSettings();
    EXPECT_EQ(reopened.strAscProcedureDirectory, "/typed/procedures/");
    ini.DeleteSection("ASC Setup");
    reopened.LoadSettings();
    EXPECT_EQ(reopened.strAscSpectraDirectory, "") << "empty: the spectra folder in use";
    EXPECT_EQ(reopened.strAscProcedureDirectory, home.Path() + "ASC/");
}

TEST_F(Asc, ProcedureNamesComeFromTheListAndTheFolder)
{
    testsupport::WriteFile(procedures.File("a.dpc"), kThreeSamples);
    testsupport::WriteFile(procedures.File("b.dpc"), "[Sample Setup]\r\nS0=TPEA=1.6;\r\n");
    const utimbuf newer{2000000000, 2000000000};
    utime(procedures.File("a.dpc").c_str(), &newer);
    asc.CreateProcedureList();
    EXPECT_EQ(view.names, (std::vector<std::string>{"a.dpc", "b.dpc"})) << "newest first";
    EXPECT_EQ(view.selection, 0);

    asc.SelectProcedure("b.dpc");
    EXPECT_EQ(view.names[0], "b.dpc");
    EXPECT_FALSE(view.run) << "b.dpc lacks its setup section";
    asc.SelectProcedure("a.dpc");
    EXPECT_EQ(view.names, (std::vector<std::string>{"a.dpc", "b.dpc"}));
    EXPECT_TRUE(view.run);
    EXPECT_EQ(view.content.rfind("[Repeat Measure Setup]\r\nFilename=sample\r\n", 0), 0u);

    asc.SelectProcedure("../a.dpc");
    EXPECT_FALSE(view.run);
    EXPECT_NE(view.content.find("../a.dpc"), std::string::npos);

    // The list is kept in the settings file; a new dialog offers it.
    CAscRun second(bench.Host(), view, repeat);
    view.names.clear();
    second.Open();
    bench.clock.RunFor(60000);
    EXPECT_EQ(view.names, (std::vector<std::string>{"a.dpc", "b.dpc"}));

    asc.strAscProcedureDirectory.pop_back(); // a folder typed without its '/'
    asc.SelectProcedure("a.dpc");
    EXPECT_FALSE(view.run) << "the file is not found";

    asc.ClearProcedureList();
    EXPECT_TRUE(view.names.empty());
    EXPECT_FALSE(CMruProcedureList(kAscProcedures).SectionExists());
}

// A procedure the device cannot carry as it is (no sample's acquisition
// would end by itself) is refused when Run is pressed, before the changer is
// asked for anything, with the reason where the window shows a failed run.
TEST_F(Asc, ARunWithoutAPresetIsRefusedBeforeTheChangerIsAskedAnything)
{
    Load(kThreeSamples);
    bench.data.dPresetTime = 0;
    asc.RunProcedure();
    bench.clock.RunFor(60000);
    const std::string reason =
        "The sample-changer run cannot begin: the device has no preset (preset time, real time, live time and "
        "counts are all 0), so no acquisition of the run would end by itself. Give the device a preset "
        "(MCA/Acquisition Setup, F9), or give the procedure's sample commands one (PRET=seconds;).";
    EXPECT_EQ(view.statusLines.back(), reason);
    EXPECT_EQ(view.statusTexts.back().rfind("ASC Status: ASC Failed\r\n" + reason + "\r\n", 0), 0u)
        << view.statusTexts.back();
    EXPECT_TRUE(bench.device.log.empty()) << bench.device.log.front();
    EXPECT_TRUE(bench.beeper.beeps.empty());
    EXPECT_EQ(view.timerStarts, 0);
    EXPECT_FALSE(view.stop) << "nothing runs to be stopped";
    EXPECT_FALSE(repeat.UnderWay());
    EXPECT_EQ(asc.RunState().running, 0);
    EXPECT_TRUE(prompter.shown.empty()) << "the window says it; no box";
}

// Sample commands that set a preset are taken at their word: the run goes.
// Once the first sample's command is in, a device that still has no preset
// is not started: the run ends as failed with the reason, and nothing more
// is sent, started or saved.
TEST_F(Asc, APresetFromTheSampleCommandsIsCheckedOnceTheFirstCommandIsIn)
{
    bench.data.dPresetTime = 0;
    Load("[Repeat Measure Setup]\r\nFilename=s\r\nSamples=2\r\nDelay=0\r\n"
         "[Sample Setup]\r\nS0=PRET=10;TPEA=1.6;\r\nS1=TPEA=3.2;\r\n");
    asc.RunProcedure();
    bench.clock.RunFor(3600 * 1000);
    EXPECT_EQ(bench.spectra.saved, (std::vector<std::string>{spectra.File("s1.mca"), spectra.File("s2.mca")}));
    EXPECT_EQ(view.States().back(), "ASC Status: ASC Done");

    OwnAsc own(peaking, procedures.Path(), spectra.Path());
    Bench& b = own.b;
    FakeAscView& v = own.v;
    CAscRun& a = own.a;
    testsupport::WriteFile(procedures.File("zero.dpc"), "[Repeat Measure Setup]\r\nFilename=z\r\nSamples=2\r\n"
                                                       "Delay=0\r\n[Sample Setup]\r\nS0=PRET=0;\r\nS1=PRET=0;\r\n");
    ASSERT_TRUE(a.LoadProcedure(procedures.File("zero.dpc")));
    a.RunProcedure();
    b.clock.RunFor(3600 * 1000);
    EXPECT_EQ(b.device.Logged("CONFIG "), (std::vector<std::string>{"CONFIG PRET=0;", "CONFIG PRET=8.0;"}))
        << "the first sample's, and the preset the device had before it";
    EXPECT_TRUE(b.device.Logged("START").empty());
    EXPECT_TRUE(b.device.Logged("DELETE").empty());
    EXPECT_TRUE(b.spectra.saved.empty());
    const std::string reason = CRepeatRun::CannotBeginText(CSpectrumLog::Obstacle::NoPreset, true);
    EXPECT_EQ(v.States().back(), "ASC Status: ASC Failed");
    EXPECT_EQ(v.statusLines.back(), reason +
                                        "\nThe settings its samples changed were set back to what they were before "
                                        "it: PRET=8.0;");
    EXPECT_EQ(own.a.RunState().running, 0);
    EXPECT_FALSE(own.r.UnderWay());
    EXPECT_FALSE(v.stop);
    EXPECT_TRUE(v.controls.back());
}

// A later sample's command that takes the device's preset away: the
// repeat run that measures the samples finds no preset as that sample's
// acquisition starts, and the sample-changer run ends, told why, its
// window's status line and a box saying it; nothing more is sent.
TEST_F(Asc, ASampleWhoseDeviceHoldsNoPresetAsItStartsEndsTheRunAndSaysWhy)
{
    Load("[Repeat Measure Setup]\r\nFilename=z\r\nSamples=2\r\nDelay=0\r\n[Sample Setup]\r\nS0=PRET=5;\r\n"
         "S1=PRET=0;\r\n");
    asc.RunProcedure();
    bench.clock.RunFor(3600 * 1000);
    EXPECT_EQ(bench.device.Logged("START").size(), 2u);
    EXPECT_EQ(bench.spectra.saved, std::vector<std::string>{spectra.File("z1.mca")});
    EXPECT_EQ(bench.procedures.Running(), nullptr);
    EXPECT_TRUE(bench.device.Logged("STOP").empty()) << "a device found changed is sent nothing";
    const std::string why = "The sample-changer run was ended after sample 1 of 2: the device holds no preset any "
                            "more (it restarted, or another program changed its settings), so the step would not "
                            "end by itself.";
    ASSERT_FALSE(view.statusLines.empty());
    EXPECT_EQ(view.statusLines.back().rfind(why, 0), 0u) << view.statusLines.back();
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text.rfind(why, 0), 0u) << prompter.shown[0].text;
}

TEST_F(Asc, StopIsUsableWhileARunIsUnderWayOnly)
{
    view.stop = true;
    asc.Open();
    bench.clock.RunFor(60000);
    EXPECT_FALSE(view.stop) << "nothing runs on opening";
    Load(kThreeSamples);
    bool stopDuringRun = false;
    bench.clock.After(3000, [&] { stopDuringRun = view.stop; });
    asc.RunProcedure();
    bench.clock.RunFor(3600 * 1000);
    EXPECT_TRUE(stopDuringRun);
    EXPECT_EQ(view.States().back(), "ASC Status: ASC Done");
    EXPECT_FALSE(view.stop) << "the run is over";

    bench.device.ascReadyAt = -1;
    bool stopBeforeTheStop = false;
    bench.clock.After(4000, [&] { stopBeforeTheStop = view.stop; });
    bench.clock.After(5000, [&] { asc.StopByOperator(); });
    asc.RunProcedure();
    bench.clock.RunFor(60000);
    EXPECT_TRUE(stopBeforeTheStop);
    EXPECT_FALSE(view.stop) << "stopped";
}

// The procedure the list shows selected on opening is the one loaded: its
// content shows, and Run follows it while the changer is enabled.
TEST_F(Asc, OpeningLoadsTheProcedureTheListShowsSelected)
{
    testsupport::WriteFile(procedures.File("p.dpc"), kThreeSamples);
    testsupport::WriteFile(procedures.File("b.dpc"), "[Sample Setup]\r\nS0=TPEA=1.6;\r\n");
    CINI ini(home.File("ASC_Pivlar.ini"));
    ini.WriteString(procedures.Path(), "strAscProcedureDirectory", "ASC Setup");
    struct Case {
        const char* what;
        std::vector<std::string> list;
        std::string au34;
        bool run;
        std::string content;
    };
    const Case cases[] = {
        {"a procedure that can run", {"p.dpc", "b.dpc"}, "2", true, "[Repeat Measure Setup]\r\nFilename=sample\r\n"},
        {"one without its setup", {"b.dpc", "p.dpc"}, "2", false, "[Sample Setup]\r\nS0=TPEA=1.6;\r\n"},
        {"the changer not enabled", {"p.dpc"}, "0", false, "[Repeat Measure Setup]\r\nFilename=sample\r\n"},
        {"a name that leaves the folder", {"../p.dpc"}, "2", false, "The procedure name \"../p.dpc\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ini.DeleteSection("ASC MRU Procedures");
        for (std::size_t i = 0; i < c.list.size(); ++i)
            ini.WriteString(c.list[i], CStringFormatter::Format("%03d", static_cast<int>(i)), "ASC MRU Procedures");
        Bench b;
        FakeAscView v(b.clock);
        CRepeatRun r(b.Host(), peaking);
        CAscRun a(b.Host(), v, r);
        b.device.au34 = c.au34;
        b.device.acceptsAu34 = false;
        a.Open();
        b.clock.RunFor(60000);
        EXPECT_EQ(v.names, c.list);
        EXPECT_EQ(v.selection, 0);
        EXPECT_EQ(v.content.rfind(c.content, 0), 0u) << v.content;
        EXPECT_EQ(v.run, c.run);
        EXPECT_FALSE(v.stop);
    }
}

// The changer's enable read back as the window opens, answered by the
// device's error acknowledge: refused, it is not asked again (nor is the
// changer set); damaged each time, it is asked as a lost one is, once more
// after the enable is sent. Either way the window says what the device said
// and waits for nothing more: Run stays off, as the changer is not known to
// be there.
TEST_F(Asc, OpeningWhoseEnableReadbackTheDeviceRefusesOrGetsDamagedSaysSo)
{
    const std::string again = CAscRun::kOpenAgainText;
    struct Case {
        const char* what;
        std::vector<CReadbackAnswer> faults;
        std::size_t asked;
        std::vector<std::string> lines;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"refused",
         {CReadbackAnswer::RefusedWith("DPP error: Unrecognized Command")},
         1,
         {CAscRun::kNoEnableReadbackText + std::string("the device refused it (DPP error: Unrecognized Command).") +
          again},
         {}},
        {"damaged each time",
         {CReadbackAnswer::NoneCame("DPP error: Checksum Error"), CReadbackAnswer::NoneCame("DPP error: Checksum Error")},
         2,
         {CAscRun::kTryingText,
          CAscRun::kNoEnableReadbackText + std::string("it reached the device damaged (DPP error: Checksum Error).") +
              again},
         {"CONFIG AU34=2;"}},
        {"damaged the second time",
         {CReadbackAnswer::NoneCame(), CReadbackAnswer::NoneCame("DPP error: Length Error")},
         2,
         {CAscRun::kTryingText,
          CAscRun::kNoEnableReadbackText + std::string("it reached the device damaged (DPP error: Length Error).") +
              again},
         {"CONFIG AU34=2;"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        FakeAscView v(b.clock);
        CRepeatRun r(b.Host(), peaking);
        CAscRun a(b.Host(), v, r);
        b.device.readbackFaults = c.faults;
        testsupport::WriteFile(procedures.File("p.dpc"), kThreeSamples);
        a.strAscProcedureDirectory = procedures.Path();
        a.procedureList.SetEntries({"p.dpc"});
        a.Open();
        b.clock.RunFor(60000);
        EXPECT_EQ(b.device.Logged("REQ " + std::to_string(REQ_READBACK_PENDING)).size(), c.asked);
        EXPECT_EQ(v.statusLines, c.lines);
        EXPECT_EQ(b.device.Logged("CONFIG "), c.sent);
        EXPECT_FALSE(v.run) << "the changer is not known to be there";
        EXPECT_FALSE(v.controls.back());
        EXPECT_EQ(b.status.AscEnabled, 0);
        const std::size_t logged = b.device.log.size();
        b.clock.RunFor(3600 * 1000);
        EXPECT_EQ(b.device.log.size(), logged) << "nothing waits any more";
    }
}

// A run writes its samples' spectra as <root>1.mca ... <root>N.mca in its
// folder: files of an earlier run of the same names are asked about first,
// Cancel (the default) leaving everything as it was.
TEST_F(Asc, ARunAsksBeforeItWritesOverAnEarlierRunsFiles)
{
    Load(kThreeSamples);
    ASSERT_TRUE(testsupport::WriteFile(spectra.File("sample2.mca"), "earlier"));
    prompter.messageAnswers = {IDCANCEL};
    asc.RunProcedure();
    bench.clock.RunFor(60000);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, "The run would write over files of an earlier run:\n" +
                                          spectra.File("sample2.mca") + "\n\nWrite over them?");
    EXPECT_TRUE(prompter.shown[0].style & MB_DEFBUTTON2) << "Cancel is the default";
    EXPECT_TRUE(bench.device.log.empty()) << bench.device.log.front();
    EXPECT_EQ(bench.procedures.Running(), nullptr);
    EXPECT_EQ(asc.RunState().running, 0);
    EXPECT_EQ(view.timerStarts, 0);
    EXPECT_EQ(testsupport::ReadFile(spectra.File("sample2.mca")), "earlier");

    prompter.messageAnswers = {IDOK};
    asc.RunProcedure();
    bench.clock.RunFor(3600 * 1000);
    EXPECT_EQ(bench.spectra.saved.size(), 3u) << "agreed, the run measures every sample";
    EXPECT_EQ(view.States().back(), "ASC Status: ASC Done");
}

// What the samples' commands set (here the peaking time and the gain) is
// read back before the first sample and set back once the run has ended,
// however it ended; the status line says what was set back. A read-back
// the device refuses keeps the run from beginning, with its word.
TEST_F(Asc, TheSettingsItsSamplesChangedGoBackWhenTheRunEnds)
{
    struct Case {
        const char* what;
        bool stop; // Stop ASC Procedure while the second sample is measured
        std::string line;
    };
    const std::string back = "The settings its samples changed were set back to what they were before it: "
                             "TPEA=3.200;GAIN=20.00;";
    const Case cases[] = {
        {"done", false, back},
        {"stopped while the second sample is measured", true,
         "The sample-changer run was ended after sample 1 of 3.\n" + back},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnAsc own(peaking, procedures.Path(), spectra.Path());
        Bench& b = own.b;
        b.data.dPresetTime = 10;
        testsupport::WriteFile(procedures.File("p.dpc"), kThreeSamples);
        ASSERT_TRUE(own.a.LoadProcedure(procedures.File("p.dpc")));
        own.a.RunProcedure();
        if (c.stop) {
            ASSERT_TRUE(b.clock.RunUntil([&] { return b.device.Logged("START").size() == 2; }));
            own.a.StopByOperator();
        }
        b.clock.RunFor(3600 * 1000);
        EXPECT_EQ(b.procedures.Running(), nullptr);
        const auto asked = b.device.Logged("REQ " + std::to_string(REQ_READBACK_PENDING) + " TPEA=?;GAIN=?;");
        EXPECT_EQ(asked.size(), 1u);
        EXPECT_LT(b.device.TimeOf("REQ " + std::to_string(REQ_READBACK_PENDING) + " TPEA=?;"),
                  b.device.TimeOf("CONFIG TPEA=1.6;"));
        EXPECT_EQ(b.device.Logged("CONFIG ").back(), "CONFIG TPEA=3.200;GAIN=20.00;");
        EXPECT_EQ(b.device.settings["TPEA"], "3.200");
        EXPECT_EQ(b.device.settings["GAIN"], "20.00");
        EXPECT_EQ(own.v.statusLines.back(), c.line);
    }

    OwnAsc refused(peaking, procedures.Path(), spectra.Path());
    refused.b.data.dPresetTime = 10;
    refused.b.device.readbackFaults = {CReadbackAnswer::RefusedWith("DPP error: Bad Parameter")};
    ASSERT_TRUE(refused.a.LoadProcedure(procedures.File("p.dpc")));
    refused.a.RunProcedure();
    refused.b.clock.RunFor(3600 * 1000);
    EXPECT_TRUE(refused.b.device.Logged("CONFIG").empty());
    EXPECT_TRUE(refused.b.device.Logged("START").empty());
    EXPECT_EQ(refused.b.procedures.Running(), nullptr);
    EXPECT_EQ(refused.v.statusLines.back(), "The sample-changer run did not begin: the read-back of the settings its "
                                            "samples change (TPEA, GAIN) failed: the device refused it (DPP error: "
                                            "Bad Parameter).");
}

// Closing the window (Cancel, its close, Escape) while the run is under way
// ends the run as Stop ASC Procedure does: the acquisition is stopped, no
// later sample is measured, what was saved is kept, the settings go back,
// and nothing of the run stays under way. The window goes once that is
// carried out, and the operator is told. Closed again meanwhile, nothing
// more happens; closed with no run, it only switches repeats off.
TEST_F(Asc, ClosingTheWindowDuringARunEndsItAsStopDoes)
{
    struct Case {
        const char* what;
        std::size_t savedBefore;
        std::size_t stops;
    };
    const Case cases[] = {
        {"while the first sample is measured", 0, 1},
        {"while the changer brings the second sample", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnAsc own(peaking, procedures.Path(), spectra.Path());
        Bench& b = own.b;
        b.data.dPresetTime = 10;
        b.device.ascMoveMs = 60000;
        prompter.shown.clear();
        testsupport::WriteFile(procedures.File("p.dpc"), kThreeSamples);
        ASSERT_TRUE(own.a.LoadProcedure(procedures.File("p.dpc")));
        own.a.RunProcedure();
        ASSERT_TRUE(b.clock.RunUntil([&] {
            return !b.device.Logged("START").empty() && b.spectra.saved.size() == c.savedBefore &&
                   (c.savedBefore == 0 || own.a.RunState().state == ASC_STATE_WAITING_FOR_SAMPLE);
        }));
        int closed = 0;
        own.a.Close([&] { ++closed; });
        own.a.Close([&] { ++closed; });
        EXPECT_EQ(closed, 0) << "the window waits for the stop to be carried out";
        b.clock.RunFor(3600 * 1000);

        EXPECT_EQ(closed, 1);
        EXPECT_EQ(b.procedures.Running(), nullptr) << "nothing of the run is left under way";
        EXPECT_EQ(b.device.AcqStatus(), ACQ_STOPPED);
        EXPECT_EQ(b.device.Logged("STOP").size(), c.stops);
        EXPECT_EQ(b.device.Logged("START").size(), 1u) << "no later sample is measured";
        EXPECT_EQ(b.spectra.saved.size(), c.savedBefore);
        EXPECT_EQ(own.a.RunState().running, 0);
        EXPECT_FALSE(own.r.UnderWay());
        EXPECT_EQ(b.device.settings["TPEA"], "3.200") << "the samples' settings went back";
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].text,
                  "The sample-changer run was ended after sample " + std::to_string(c.savedBefore) +
                      " of 3 when its window was closed.\nThe settings its samples changed were set back to what "
                      "they were before it: TPEA=3.200;GAIN=20.00;");
    }

    Load(kThreeSamples);
    bench.profile.RepeatMeasEnable = 1;
    int closed = 0;
    asc.Close([&] { ++closed; });
    EXPECT_EQ(closed, 1) << "no run: the window goes at once";
    EXPECT_FALSE(repeat.UnderWay());
    EXPECT_TRUE(bench.device.log.empty());
}

// A window destroyed with its run under way (the program closing) leaves
// nothing of it registered once the device has carried out what was asked.
TEST_F(Asc, AWindowGoneLeavesNoRunUnderWay)
{
    Bench b;
    FakeAscView v(b.clock);
    CRepeatRun r(b.Host(), peaking);
    b.profile.device_type = MODEL_VN2;
    b.data.dPresetTime = 10;
    b.device.acquisitionMs = 24LL * 3600 * 1000;
    auto a = std::make_unique<CAscRun>(b.Host(), v, r);
    v.asc = a.get();
    a->strAscProcedureDirectory = procedures.Path();
    a->strAscSpectraDirectory = spectra.Path();
    testsupport::WriteFile(procedures.File("p.dpc"), kThreeSamples);
    ASSERT_TRUE(a->LoadProcedure(procedures.File("p.dpc")));
    a->RunProcedure();
    ASSERT_TRUE(b.clock.RunUntil([&] { return !b.device.Logged("START").empty(); }));
    ASSERT_NE(b.procedures.Running(), nullptr);
    // The window's timer goes with it.
    v.StopStatusTimer();
    a.reset();
    b.clock.RunFor(3600 * 1000);
    EXPECT_EQ(b.procedures.Running(), nullptr);
    EXPECT_EQ(b.device.AcqStatus(), ACQ_STOPPED) << "the sample's acquisition ended with the run";
    EXPECT_EQ(b.device.Logged("START").size(), 1u);
    EXPECT_FALSE(r.UnderWay());
}

// The device lost during a run (silent, another unit, restarted) ends it
// after the step it is in: nothing more is sent to it (no stop, no
// settings), also when it is lost while the stop of Stop ASC Procedure or
// of the window's close is under way, and the operator is told which run
// ended, after which sample, why, and what was not set back.
TEST_F(Asc, ADeviceLostEndsTheRunAndSendsItNothingMore)
{
    enum class First { Nothing, Stop, Close };
    struct Case {
        const char* what;
        First first; // how the run was ended before the loss
        DeviceLoss loss;
        const char* told; // on the status line, or in the box after the window's close
    };
    const char* const notBack = "\nThe settings its samples changed were not set back to what they were before it "
                                "(TPEA=3.200;GAIN=20.00;): ";
    const std::string silent = std::string("The sample-changer run was ended after sample 1 of 3: the device stopped "
                                           "answering.") +
                               notBack + "nothing more was sent to the device.";
    const std::string restarted =
        std::string("The sample-changer run was ended after sample 1 of 3: the device restarted.") + notBack +
        "the device holds its own settings again, and nothing was sent to it once the restart was found.";
    const std::string inStop = std::string("The sample-changer run was ended after sample 1 of 3.") + notBack +
                               "the device stopped answering, and nothing more was sent to the device.";
    const std::string inClose =
        std::string("The sample-changer run was ended after sample 1 of 3 when its window was closed.") + notBack +
        "the device stopped answering, and nothing more was sent to the device.";
    const Case cases[] = {
        {"silent", First::Nothing, DeviceLoss::NotResponding, silent.c_str()},
        {"restarted", First::Nothing, DeviceLoss::Restarted, restarted.c_str()},
        {"silent while Stop ASC Procedure's stop is under way", First::Stop, DeviceLoss::NotResponding,
         inStop.c_str()},
        {"silent while the window's close stops the run", First::Close, DeviceLoss::NotResponding, inClose.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnAsc own(peaking, procedures.Path(), spectra.Path());
        Bench& b = own.b;
        b.data.dPresetTime = 10;
        prompter.shown.clear();
        testsupport::WriteFile(procedures.File("p.dpc"), kThreeSamples);
        ASSERT_TRUE(own.a.LoadProcedure(procedures.File("p.dpc")));
        own.a.RunProcedure();
        ASSERT_TRUE(b.clock.RunUntil([&] { return b.device.Logged("START").size() == 2; }));
        IRunningProcedure* running = b.procedures.Running();
        ASSERT_NE(running, nullptr);
        int closed = 0;
        if (c.first == First::Stop)
            own.a.StopByOperator();
        else if (c.first == First::Close)
            own.a.Close([&] { ++closed; });
        // The stop that went with the operator's end went before the loss.
        const std::size_t logged = b.device.log.size();
        running->EndForLostDevice(c.loss);
        b.clock.RunFor(3600 * 1000);
        EXPECT_EQ(b.procedures.Running(), nullptr);
        // Nothing more was set; a device that answers with its own
        // settings is asked what it holds, so that it is what is shown.
        EXPECT_EQ(b.device.DoneSince(logged), c.loss == DeviceLoss::Restarted ? "asked what it holds" : "");
        EXPECT_EQ(b.spectra.saved.size(), 1u) << "what it saved is kept";
        EXPECT_EQ(own.a.RunState().running, 0);
        EXPECT_FALSE(own.r.UnderWay());
        if (c.first == First::Close) {
            EXPECT_EQ(closed, 1);
            ASSERT_EQ(prompter.shown.size(), 1u);
            EXPECT_EQ(prompter.shown[0].text, c.told);
        } else {
            EXPECT_EQ(own.v.statusLines.back(), c.told);
            // Ended for the loss from outside its window, a box says it
            // too; ended by its own Stop, the window says it.
            if (c.first == First::Stop) {
                EXPECT_TRUE(prompter.shown.empty()) << "the window says it";
            } else {
                ASSERT_EQ(prompter.shown.size(), 1u);
                EXPECT_EQ(prompter.shown[0].text, c.told);
            }
        }
    }
}

// The first sample's settings go after the changer's last look at the
// device: a restart found before its step has started names them as
// perhaps lost with the restart.
TEST_F(Asc, ARestartBeforeTheFirstSampleStartsNamesItsSettingsAsPerhapsLost)
{
    Load(kThreeSamples);
    asc.RunProcedure();
    ASSERT_TRUE(bench.clock.RunUntil([&] { return !bench.device.Logged("DELETE").empty(); }));
    ASSERT_TRUE(bench.device.Logged("START").empty());
    IRunningProcedure* running = bench.procedures.Running();
    ASSERT_NE(running, nullptr);
    running->EndForLostDevice(DeviceLoss::Restarted);
    bench.clock.RunFor(3600 * 1000);
    EXPECT_EQ(bench.procedures.Running(), nullptr);
    EXPECT_NE(view.statusLines.back().find("\nSent since the device was last found as the procedure left it, and so "
                                           "perhaps after it restarted: TPEA=1.6;."),
              std::string::npos)
        << view.statusLines.back();
    EXPECT_TRUE(bench.device.Logged("START").empty());
}

// An acquisition that runs when the run begins is stopped before the first
// sample, with a stop: a toggle that waits its turn while the acquisition's
// preset ends it would start it again. The run then measures its samples.
TEST_F(Asc, AnAcquisitionRunningAsTheRunBeginsIsStoppedNeverToggled)
{
    OwnAsc own(peaking, procedures.Path(), spectra.Path());
    Bench& b = own.b;
    b.data.dPresetTime = 10;
    // The stop is asked about 2.5 s in (after the two-second delay and the
    // first sample's command); a toggle would go 5 s after it was asked,
    // and the acquisition's preset ends it at 5 s.
    b.device.toggleDelayMs = 5000;
    b.device.acquisitionMs = 5000;
    b.device.StartStopAcquisition(false);
    testsupport::WriteFile(procedures.File("p.dpc"), kThreeSamples);
    ASSERT_TRUE(own.a.LoadProcedure(procedures.File("p.dpc")));
    own.a.RunProcedure();
    b.clock.RunFor(3600 * 1000);
    const auto& log = b.device.log;
    const auto stop = std::find(log.begin(), log.end(), "STOP");
    ASSERT_NE(stop, log.end());
    EXPECT_LT(b.device.TimeOf("STOP"), 5000) << "stopped before its preset";
    EXPECT_EQ(std::find(log.begin(), stop, "PRESET"), stop) << "the preset came first";
    EXPECT_EQ(b.spectra.saved,
              (std::vector<std::string>{spectra.File("sample1.mca"), spectra.File("sample2.mca"),
                                        spectra.File("sample3.mca")}));
    EXPECT_EQ(b.device.Logged("START").size(), 4u) << "the operator's, then one per sample";
    EXPECT_EQ(b.device.AcqStatus(), ACQ_STOPPED);
}

// Stop ASC Procedure while a sample measures stops the device at once, not
// after what was asked of it before, and the spectrum it stopped is read
// once more once the stop is carried out.
TEST_F(Asc, StopStopsTheDeviceAtOnceAndReadsWhatItStopped)
{
    Load(kThreeSamples);
    bench.data.dPresetTime = 10;
    asc.RunProcedure();
    ASSERT_TRUE(bench.clock.RunUntil([&] { return !bench.device.Logged("START").empty(); }));
    bench.clock.RunFor(100);
    // Something asked of the device takes its time to be answered.
    bench.device.readbackDelayMs = 500;
    bench.device.AskReadbackOf("TPEA=?;", false, [](const CReadbackAnswer&) {});
    const std::int64_t pressed = bench.clock.NowMs();
    asc.StopByOperator();
    bench.clock.RunFor(60000);
    EXPECT_EQ(bench.device.TimeOf("STOP"), pressed);
    const auto& log = bench.device.log;
    const auto stop = std::find(log.begin(), log.end(), "STOP");
    ASSERT_NE(stop, log.end());
    EXPECT_NE(std::find(stop, log.end(), "UPDATE"), log.end()) << "the stopped spectrum read once more";
    EXPECT_EQ(bench.procedures.Running(), nullptr);
}

// The device lost while the run's stop is under way, its first sample's
// start asked and not yet carried out: the repeat run inside ends for the
// loss too, so the acquisition that start began is not stopped, nor
// anything else sent, once the device is lost.
TEST_F(Asc, ALossWhileTheStopGoesOnReachesTheRepeatRunInside)
{
    Load(kThreeSamples);
    bench.device.startDelayMs = 300;
    asc.RunProcedure();
    ASSERT_TRUE(bench.clock.RunUntil([&] { return !bench.device.Logged("ASKED START").empty(); }));
    IRunningProcedure* running = bench.procedures.Running();
    ASSERT_NE(running, nullptr);
    running->EndByOperator();
    bench.clock.RunFor(100);
    ASSERT_NE(bench.procedures.Running(), nullptr) << "the stop waits for the start asked before it";
    const std::size_t logged = bench.device.log.size();
    running->EndForLostDevice(DeviceLoss::NotResponding);
    bench.clock.RunFor(60000);
    EXPECT_EQ(bench.procedures.Running(), nullptr);
    EXPECT_FALSE(repeat.UnderWay());
    EXPECT_EQ(bench.device.DoneSince(logged), "START") << "only the device's own carrying out of the start";
}
