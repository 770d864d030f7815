// The repeat-measure dialog's rules: the first-peaking-time list, the
// resolution test's loops, the browse folder and what OK writes.
#include "ProcedureFakes.h"

#include "core/StrPath.h"
#include "procedures/RepeatMeasureSettings.h"

#include <gtest/gtest.h>

TEST(RepeatSettings, FirstPeakingTimesFollowTheClock)
{
    // The 20MHz list has 24 entries, from 0.800 up to 102.400, each written with three decimals.
    // The checks at indexes 7, 8 and 12 fix the spacing between entries as well as the two ends.
    const auto slow = CRepeatMeasureSettings::FirstPeakingTimes(false);
    ASSERT_EQ(slow.size(), 24u);
    EXPECT_EQ(slow.front(), "0.800");
    EXPECT_EQ(slow[7], "6.400");
    EXPECT_EQ(slow[8], "8.000");
    EXPECT_EQ(slow[12], "16.000");
    EXPECT_EQ(slow.back(), "102.400");
    // The 80MHz list has 26 entries, two more than the 20MHz one. It starts lower, doubling 0.050
    // → 0.100 → 0.200 → 0.400, and ends lower, at 25.600.
    const auto fast = CRepeatMeasureSettings::FirstPeakingTimes(true);
    ASSERT_EQ(fast.size(), 26u);
    EXPECT_EQ(std::vector<std::string>(fast.begin(), fast.begin() + 4),
              (std::vector<std::string>{"0.050", "0.100", "0.200", "0.400"}));
    EXPECT_EQ(fast.back(), "25.600");
    // ClockLabel returns a C string, so the label is compared by its contents with STREQ rather
    // than by pointer.
    EXPECT_STREQ(CRepeatMeasureSettings::ClockLabel(true), "80MHz FPGA Clock");
    EXPECT_STREQ(CRepeatMeasureSettings::ClockLabel(false), "20MHz FPGA Clock");
}

TEST(RepeatSettings, TickingTheResolutionTestSetsTheLoopsToTheSweep)
{
    CRepeatMeasureSettings s;
    s.loops = 5;
    // Ticking the test replaces whatever loop count was typed with the length of the
    // first-peaking-time list for that clock: 24 on the 20MHz clock and 26 on the 80MHz one. The
    // sweep then takes one loop per entry.
    s.SetResolutionTest(true, false);
    EXPECT_EQ(s.loops, 24);
    s.SetResolutionTest(true, true);
    EXPECT_EQ(s.loops, 26);
    s.loops = 7;
    // Unticking clears resolutionTest but leaves the typed loop count (7) as it is, whatever the
    // clock.
    s.SetResolutionTest(false, true);
    EXPECT_EQ(s.loops, 7);
    EXPECT_EQ(s.resolutionTest, 0);
}

TEST(RepeatSettings, OkWritesOnlyAfterAChange)
{
    proctest::HomeScope scope;
    CSProfile profile;
    profile.RepeatMeasDirectory = "/data/";
    profile.RepeatMeasFilename = "old";
    CRepeatMeasureSettings s;
    // The dialog starts from the profile's values, so each field changed below differs from what
    // the profile holds.
    s.LoadFromProfile(profile);
    s.folder = "/elsewhere";
    s.prefix = "new";
    s.loops = 4;
    s.delay = 0.5;
    // Any non-zero enable is stored as 1: 7 here is written as RepeatMeasEnable 1.
    s.enable = 7;
    s.resolutionTest = 1;
    s.firstPeakingTime = 3;
    std::string error;

    // With the second argument false, ApplyOk still succeeds but writes nothing back, so the
    // filename stays "old".
    EXPECT_TRUE(s.ApplyOk(profile, false, error));
    EXPECT_EQ(profile.RepeatMeasFilename, "old");

    // Once a change is reported, every field is written. The folder gets a trailing slash, and
    // firstPeakingTime goes to SpectrumResStartInt.
    EXPECT_TRUE(s.ApplyOk(profile, true, error));
    EXPECT_EQ(profile.RepeatMeasDirectory, "/elsewhere/");
    EXPECT_EQ(profile.RepeatMeasFilename, "new");
    EXPECT_EQ(profile.RepeatMeasLoops, 4);
    EXPECT_EQ(profile.RepeatMeasDelay, 0.5);
    EXPECT_EQ(profile.RepeatMeasEnable, 1);
    EXPECT_EQ(profile.m_bResolutionTest, 1);
    EXPECT_EQ(profile.SpectrumResStartInt, 3);

    // A typed folder is stored as the run uses it.
    const std::string spectra = scope.home.Path() + "Spectra/";
    // Spaces around a typed folder are trimmed first. An absolute folder then gets a trailing
    // slash, a relative one is placed under the home's Spectra folder, and a blank one is stored
    // as empty.
    const struct {
        const char* typed;
        std::string stored;
    } folders[] = {{" /abs/runs ", "/abs/runs/"}, {"day 2", spectra + "day 2/"}, {"  ", ""}, {"", ""}};
    for (const auto& f : folders) {
        s.folder = f.typed;
        EXPECT_TRUE(s.ApplyOk(profile, true, error));
        EXPECT_EQ(profile.RepeatMeasDirectory, f.stored) << '"' << f.typed << '"';
    }
    // A relative folder lies in the spectra folder Preferences set.
    profile.spectra_directory = "/prefs/spectra";
    s.folder = "day 2";
    EXPECT_TRUE(s.ApplyOk(profile, true, error));
    EXPECT_EQ(profile.RepeatMeasDirectory, "/prefs/spectra/day 2/");

    // A prefix that climbs out of the folder with ".." is refused, and the error names it. Loops
    // stays at the earlier 4 rather than 9, so a refused OK writes no field at all.
    s.prefix = "../up";
    s.loops = 9;
    EXPECT_FALSE(s.ApplyOk(profile, true, error));
    EXPECT_NE(error.find("../up"), std::string::npos);
    EXPECT_EQ(profile.RepeatMeasLoops, 4) << "nothing written";
}

TEST(RepeatSettings, BrowseStoresTheFolderAtOnce)
{
    proctest::HomeScope scope;
    testsupport::TempDir dir;
    CSProfile profile;
    // The typed folder is trimmed, and since it exists it is both returned and stored in the
    // profile before any dialog opens.
    EXPECT_EQ(CRepeatMeasureSettings::BrowseStartFolder("  " + dir.Path() + " ", profile), dir.Path());
    EXPECT_EQ(profile.RepeatMeasDirectory, dir.Path());
    // A folder that is not there, or none: the spectra folder in use, made
    // for the dialog, never the working folder nor the program's.
    const std::string spectra = scope.home.Path() + "Spectra/";
    // A missing folder falls back to the home's Spectra folder, which is created so the dialog can
    // open in it.
    EXPECT_EQ(CRepeatMeasureSettings::BrowseStartFolder(dir.File("missing"), profile), spectra);
    EXPECT_EQ(profile.RepeatMeasDirectory, spectra);
    EXPECT_TRUE(CStrPath().IsDirectory(spectra));
    profile.RepeatMeasDirectory.clear();
    EXPECT_EQ(CRepeatMeasureSettings::BrowseStartFolder("  ", profile), spectra);
    EXPECT_EQ(profile.RepeatMeasDirectory, spectra) << "stored before the dialog opens";
    testsupport::TempDir preferred;
    // The Preferences spectra folder has no trailing slash; BrowseStartFolder adds one and creates
    // the folder.
    profile.spectra_directory = preferred.Path() + "set in Preferences";
    EXPECT_EQ(CRepeatMeasureSettings::BrowseStartFolder("", profile), preferred.Path() + "set in Preferences/");
    EXPECT_TRUE(CStrPath().IsDirectory(preferred.Path() + "set in Preferences/"));
    // A relative folder that does not exist falls back the same way, here to the Preferences
    // folder.
    EXPECT_EQ(CRepeatMeasureSettings::BrowseStartFolder("day 4", profile), preferred.Path() + "set in Preferences/")
        << "day 4 is not there";

    CRepeatMeasureSettings s;
    // The chosen folder gets a trailing slash and goes to both the dialog field and the profile at
    // once.
    s.AcceptBrowsedFolder(dir.File("chosen"), profile);
    EXPECT_EQ(s.folder, dir.File("chosen") + "/");
    EXPECT_EQ(profile.RepeatMeasDirectory, dir.File("chosen") + "/");
}
