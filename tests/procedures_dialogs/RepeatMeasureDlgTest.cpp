// The "Repeat Measure" window: its lists, the resolution test's tick, what
// OK writes (nothing without a change), Browse, Reset and bad input.
#include "procedures/dialogs/RepeatMeasureDlg.h"

#include "core/SProfile.h"
#include "core/StrPath.h"
#include "procedures/RunningProcedures.h"
#include "res/resource.h"
#include "tests/procedures_dialogs/GrabSupport.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Fixture that points the program's data folder at a fresh temporary folder and fills the profile
// with known values; each test then reads these back through the window. Members are destroyed in
// reverse order, so the window goes before the profile and procedures it was given.
struct RepeatDlg : ::testing::Test {
    RepeatDlg()
    {
        // The program's data folder, where an empty folder setting points.
        const char* old = std::getenv("PIVLAR_HOME");
        // getenv returns null when the variable is unset, and a std::string cannot be built from
        // null, so that case is kept as an empty string.
        savedHome = old ? old : "";
        // The last argument, 1, overwrites any existing value, so the spectra folder the tests
        // expect, home.Path() + "Spectra/", lies inside this test's own temporary folder.
        setenv("PIVLAR_HOME", home.Path().c_str(), 1);
        profile.RepeatMeasDirectory = folder.Path();
        profile.RepeatMeasFilename = "run";
        // Loops 3 and delay 0.25 come back as the field texts "3" and "0.25", and the bad-input
        // test checks that the loops are still 3.
        profile.RepeatMeasLoops = 3;
        profile.RepeatMeasDelay = 0.25;
        profile.RepeatMeasEnable = 1;
        // Index 2 in the peaking list: the first test expects the list to open with its third
        // entry selected.
        profile.SpectrumResStartInt = 2;
    }
    ~RepeatDlg() override { setenv("PIVLAR_HOME", savedHome.c_str(), 1); }
    CRepeatMeasureDlg& Open()
    {
        // Each call builds a new window and frees the previous one, so it reads the profile as it
        // stands now. The clock callback reads clock80 when it is called, so a test sets clock80
        // before calling Open.
        dlg = std::make_unique<CRepeatMeasureDlg>(profile, [this] { return clock80; }, procedures);
        dlg->ShowModeless();
        return *dlg;
    }
    QComboBox* Peaking() { return dlg->Controls().Get<QComboBox>(IDC_RM_FIRST_PEAKING); }
    void Click(int id) { dlg->Controls().Get<QAbstractButton>(id)->click(); }
    // setText fills the field in one step, without the key events that typing would send.
    void Type(int id, const char* text) { dlg->Controls().Get<QLineEdit>(id)->setText(QString::fromLatin1(text)); }

    testsupport::ScriptedPrompter prompter;
    testsupport::TempDir home;
    std::string savedHome;
    testsupport::TempDir folder;
    CSProfile profile;
    CRunningProcedures procedures;
    bool clock80 = false;
    // Declared last so that it is destroyed first, while the profile and procedures it holds still
    // exist.
    std::unique_ptr<CRepeatMeasureDlg> dlg;
};

} // namespace

TEST_F(RepeatDlg, ThePeakingTimeListAndClockLabelFollowTheClock)
{
    struct Case {
        bool clock80;
        int count;
        const char* first;
        const char* last;
        const char* label;
    };
    // With the 20MHz clock the list has 24 entries, from 0.800 to 102.400; with 80MHz it has 26,
    // from 0.050 to 25.600.
    for (const Case& c : {Case{false, 24, "0.800", "102.400", "20MHz FPGA Clock"},
                          Case{true, 26, "0.050", "25.600", "80MHz FPGA Clock"}}) {
        clock80 = c.clock80;
        Open();
        ASSERT_EQ(Peaking()->count(), c.count);
        EXPECT_EQ(Peaking()->itemText(0).toStdString(), c.first);
        EXPECT_EQ(Peaking()->itemText(c.count - 1).toStdString(), c.last);
        EXPECT_EQ(dlg->Controls().GetText(IDC_RM_CLOCK_LABEL), c.label);
        EXPECT_EQ(Peaking()->currentIndex(), 2) << "the stored first peaking time";
        EXPECT_EQ(dlg->Controls().GetText(IDC_RM_LOOPS), "3");
        EXPECT_EQ(dlg->Controls().GetText(IDC_RM_DELAY), "0.25");
        EXPECT_FALSE(dlg->Controls().IsEnabled(IDC_RM_FIRST_PEAKING)) << "the resolution group starts disabled";
    }
    // Only the window from the last case, the 80MHz one, is still open here. More than 4 distinct
    // colours shows that controls were drawn.
    const QImage picture = grabtest::Grab(*dlg);
    grabtest::Keep(picture, "repeat_measure.png");
    EXPECT_GT(grabtest::DistinctColours(picture), 4);
}

TEST_F(RepeatDlg, TickingTheResolutionTestSetsTheLoopsToTheSweepAndEnablesItsGroup)
{
    for (bool c80 : {false, true}) {
        clock80 = c80;
        Open();
        Type(IDC_RM_LOOPS, "7");
        // Ticking the test replaces the typed 7 with the length of the peaking list: 24 or 26, the
        // same counts as in the first test.
        Click(IDC_RM_RESOLUTION);
        EXPECT_EQ(dlg->Controls().GetText(IDC_RM_LOOPS), c80 ? "26" : "24");
        for (int id : {IDC_RM_FIRST_PEAKING, IDC_RM_CLOCK_LABEL, IDC_RM_RESOLUTION_TEXT, IDC_RM_RESET})
            EXPECT_TRUE(dlg->Controls().IsEnabled(id)) << id;
        // The second click unticks the box, which disables the group again.
        Click(IDC_RM_RESOLUTION);
        EXPECT_FALSE(dlg->Controls().IsEnabled(IDC_RM_RESET));
        EXPECT_EQ(dlg->Controls().GetText(IDC_RM_LOOPS), c80 ? "26" : "24") << "unticking keeps the loops";
    }
}

// A run under way is its own. OK without a change writes nothing and says
// nothing; OK after a change writes the settings, which are the next
// run's, and says that the run under way goes on as it began; the run is
// neither ended nor touched.
TEST_F(RepeatDlg, OkDuringARunWritesTheNextRunsSettingsAndSaysTheRunGoesOn)
{
    // Every way of ending the run adds to ends, so ends staying at 0 shows that no path ended it.
    struct UnderWay : IRunningProcedure {
        std::string ProcedureName() const override { return "the repeat run"; }
        bool MeasuresRepeats() const override { return true; }
        void EndByOperator() override { ++ends; }
        void EndForLostDevice(DeviceLoss) override { ++ends; }
        void EndForChangedSettings(const std::string&) override { ++ends; }
        int ends = 0;
    } run;
    // Registers the run, so the window finds a repeat run under way.
    procedures.Begin(run);
    Open();
    // If OK wrote the window's fields without any change, the loops would be back at 3. Keeping 9
    // shows that nothing was written.
    profile.RepeatMeasLoops = 9; // changed behind the window's back
    Click(IDOK);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(profile.RepeatMeasLoops, 9) << "nothing written";
    EXPECT_TRUE(prompter.shown.empty());

    dlg->ShowModeless();
    Type(IDC_RM_LOOPS, "5");
    Type(IDC_RM_DELAY, "1.5");
    // Enable starts at 1, so this click unticks it, and the profile then holds 0.
    Click(IDC_RM_ENABLE);
    Click(IDOK);
    EXPECT_EQ(profile.RepeatMeasLoops, 5);
    EXPECT_EQ(profile.RepeatMeasDelay, 1.5);
    EXPECT_EQ(profile.RepeatMeasEnable, 0);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text,
              "The repeat run under way goes on as it began; these settings apply from the next run.");
    EXPECT_TRUE(procedures.IsRunning(run));
    EXPECT_EQ(run.ends, 0);
    // Ends the registration, so the last part runs with no run under way.
    procedures.Finished(run);

    // With no run under way a change is written, and nothing is said.
    prompter.shown.clear();
    dlg->ShowModeless();
    Type(IDC_RM_LOOPS, "6");
    Click(IDOK);
    EXPECT_EQ(profile.RepeatMeasLoops, 6);
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(RepeatDlg, TheCommandOpensTheWindowOnlyOnce)
{
    Open();
    Type(IDC_RM_FILENAME, "typed");
    // The window is already open, so the text typed into it survives this call.
    dlg->ShowModeless();
    EXPECT_EQ(dlg->Controls().GetText(IDC_RM_FILENAME), "typed") << "a second command does nothing";
    Click(IDCANCEL);
    // Cancel destroys the window, so the next ShowModeless builds it again from the profile.
    EXPECT_FALSE(dlg->IsCreated());
    EXPECT_EQ(profile.RepeatMeasFilename, "run") << "Cancel writes nothing";
    dlg->ShowModeless();
    EXPECT_EQ(dlg->Controls().GetText(IDC_RM_FILENAME), "run") << "reopened from the profile";
}

TEST_F(RepeatDlg, BrowseStoresTheFolderAtOnce)
{
    // Built directly so the folder can be cleared after construction and before the window is
    // shown.
    dlg = std::make_unique<CRepeatMeasureDlg>(profile, [] { return false; }, procedures);
    profile.RepeatMeasDirectory = "";
    dlg->ShowModeless();
    // An empty answer is how the scripted prompter reports that the folder dialog was cancelled.
    prompter.folderAnswers.push_back(""); // cancelled
    Click(IDC_RM_BROWSE);
    EXPECT_EQ(profile.RepeatMeasDirectory, home.Path() + "Spectra/")
        << "an empty folder becomes the spectra folder, stored even when cancelled";
    EXPECT_EQ(prompter.folderRequests.at(0).second, home.Path() + "Spectra/");
    // Storing the spectra folder neither fills the field nor counts as a change to the form.
    EXPECT_EQ(dlg->Controls().GetText(IDC_RM_FOLDER), "");
    EXPECT_FALSE(dlg->IsModified());

    testsupport::TempDir chosen;
    std::string path = chosen.Path();
    // Removes the trailing slash. The field and the profile still end with one, so the window adds
    // it back.
    path.pop_back();
    prompter.folderAnswers.push_back(path);
    Click(IDC_RM_BROWSE);
    ASSERT_EQ(prompter.folderRequests.size(), 2u);
    EXPECT_EQ(prompter.folderRequests[1].first, "Select folder to save spectra files to");
    EXPECT_EQ(dlg->Controls().GetText(IDC_RM_FOLDER), chosen.Path());
    EXPECT_EQ(profile.RepeatMeasDirectory, chosen.Path());
    EXPECT_TRUE(dlg->IsModified());
}

TEST_F(RepeatDlg, ATypedFolderIsTakenAndAnEmptyOneNamesTheSpectraFolder)
{
    Open();
    auto* edit = dlg->Controls().Get<QLineEdit>(IDC_RM_FOLDER);
    EXPECT_FALSE(edit->isReadOnly());
    testsupport::TempDir typed;
    // Ctrl+A selects the whole field, so the keys typed next replace its contents. The folder name
    // has a space in it, and OK stores it with a trailing slash.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QString::fromStdString(typed.Path() + "day 3"));
    EXPECT_TRUE(dlg->IsModified());
    Click(IDOK);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(profile.RepeatMeasDirectory, typed.Path() + "day 3/");

    dlg->ShowModeless();
    EXPECT_EQ(dlg->Controls().GetText(IDC_RM_FOLDER), typed.Path() + "day 3/");
    // An empty field shows the spectra folder under home as its placeholder.
    edit->clear();
    EXPECT_EQ(edit->placeholderText().toStdString(), "the spectra folder " + home.Path() + "Spectra/");
    grabtest::Keep(grabtest::Grab(*dlg), "repeat-measure-empty-folder.png");
    Click(IDOK);
    EXPECT_EQ(profile.RepeatMeasDirectory, "") << "empty stays empty: the run uses the spectra folder";

    // The spectra folder changed in Preferences: the next opening names it.
    testsupport::TempDir preferred;
    // The placeholder is built when the window opens, so the new spectra folder shows on the next
    // ShowModeless.
    profile.spectra_directory = preferred.Path();
    dlg->ShowModeless();
    EXPECT_EQ(edit->placeholderText().toStdString(), "the spectra folder " + preferred.Path());
}

TEST_F(RepeatDlg, ResetPutsTheFirstPeakingTimeBackAtOnceWithoutAChange)
{
    Open();
    Click(IDC_RM_RESOLUTION);
    // Ticking the box may itself mark the form as changed, so the flag is read after ticking and
    // compared after Reset.
    const bool modified = dlg->IsModified();
    Click(IDC_RM_RESET);
    // Reset writes 0 into the profile at once, without waiting for OK.
    EXPECT_EQ(profile.SpectrumResStartInt, 0);
    EXPECT_EQ(Peaking()->currentIndex(), 0);
    EXPECT_EQ(dlg->IsModified(), modified);
}

TEST_F(RepeatDlg, BadInputIsRefusedAndTheWindowStaysOpen)
{
    struct Case {
        int id;
        const char* text;
        const char* message;
    };
    // The filename case has no fixed message; the message only has to quote the text that was
    // typed.
    for (const Case& c : {Case{IDC_RM_LOOPS, "3x", CRepeatMeasureDlg::kEnterInteger},
                          Case{IDC_RM_DELAY, "soon", CRepeatMeasureDlg::kEnterNumber},
                          Case{IDC_RM_FILENAME, "../elsewhere", nullptr}}) {
        // Cleared so that each case counts only its own message.
        prompter.shown.clear();
        Open();
        Type(c.id, c.text);
        Click(IDOK);
        EXPECT_TRUE(dlg->isVisible()) << c.text;
        ASSERT_EQ(prompter.shown.size(), 1u) << c.text;
        if (c.message)
            EXPECT_EQ(prompter.shown[0].text, c.message);
        else
            EXPECT_NE(prompter.shown[0].text.find("../elsewhere"), std::string::npos);
        // The refused OK leaves the stored loops and filename as the fixture set them.
        EXPECT_EQ(profile.RepeatMeasLoops, 3);
        EXPECT_EQ(profile.RepeatMeasFilename, "run");
    }
}
