// Sample-changer procedure files, the procedure lists and the listing of a
// procedure folder.
#include "ProcedureFakes.h"

#include "procedures/AscProcedure.h"
#include "procedures/MruProcedureList.h"
#include "procedures/ProcedureFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <utime.h>

using namespace proctest;

namespace {

// A complete procedure with both sections and CRLF line endings. The spaces around " run " and in
// "S3 =" test trimming of keys and values, and S2 has an empty value.
const char* const kValid = "[Repeat Measure Setup]\r\nFilename= run \r\nSamples=3\r\nDelay=2.5\r\n"
                           "[Sample Setup]\r\nS1=TPEA=1.6;MCAC=1024;\r\nS2=\r\nS3 = tpea=3.2 ; gain=20;\r\n";

// Each test gets a fresh temp folder and one shared CAscProcedure. Write never reuses a name, so
// files written earlier in a test stay readable.
struct Dpc : ::testing::Test {
    std::string Write(const std::string& text)
    {
        // With the pre-increment the first file is p1.dpc, then p2.dpc, and so on.
        const std::string path = dir.File("p" + std::to_string(++files) + ".dpc");
        testsupport::WriteFile(path, text);
        return path;
    }
    testsupport::TempDir dir;
    int files = 0;
    CAscProcedure procedure;
};

} // namespace

TEST_F(Dpc, AValidFileGivesItsSetupCommandsAndDisplayText)
{
    const std::string path = Write(kValid);
    ASSERT_TRUE(procedure.ReadSetup(path));
    ASSERT_TRUE(procedure.ReadSamples(path));
    EXPECT_EQ(procedure.m_strFileRoot, "run");
    EXPECT_EQ(procedure.m_nSampleCount, 3);
    EXPECT_EQ(procedure.m_dDelay, 2.5);
    // Inner '=' and ';' stay in a command; a line's key is not part of it.
    EXPECT_EQ(procedure.m_sampleCommands, (std::vector<std::string>{"TPEA=1.6;MCAC=1024;", "", "tpea=3.2 ; gain=20;"}));
    // The display text is rebuilt from the parsed lines rather than copied. Keys and values are
    // trimmed, every line ends in CRLF, and a blank line separates the two sections.
    EXPECT_EQ(procedure.m_strDisplayText, "[Repeat Measure Setup]\r\nFilename=run\r\nSamples=3\r\nDelay=2.5\r\n\r\n"
                                          "[Sample Setup]\r\nS1=TPEA=1.6;MCAC=1024;\r\nS2=\r\nS3=tpea=3.2 ; gain=20;\r\n");
    EXPECT_EQ(procedure.m_bHasSamples, 1);
    // Every command, the empty one included, is followed by CRLF, so S2 shows up as an empty line
    // between the other two.
    EXPECT_EQ(procedure.JoinSampleCommands(), "TPEA=1.6;MCAC=1024;\r\n\r\ntpea=3.2 ; gain=20;\r\n");
    // Indexes are zero-based, so the empty command of S2 is found at 1. A command that is not held
    // gives -1.
    EXPECT_EQ(procedure.FindSampleCommand(""), 1);
    EXPECT_EQ(procedure.FindSampleCommand("x"), -1);
    EXPECT_TRUE(procedure.GetError().empty());
}

TEST_F(Dpc, SetupValuesAsTheyAreRead)
{
    struct Case {
        const char* lines;
        const char* root;
        int count;
        double delay;
        const char* shown;
    };
    // An empty or blank Filename falls back to AscSpectrum. Samples takes its leading digits ("3x"
    // gives 3, "x" gives 0), and negative values are kept. Too-large numbers clamp to INT_MAX and
    // INT_MAX / 1000.0. The display text keeps the raw Samples and Delay text and shows an absent
    // Delay as "Delay=". A Filename containing "..", a leading '/' or any '/' is refused.
    const Case cases[] = {
        {"Filename=\r\nSamples=3x\r\nDelay=1\r\n", "AscSpectrum", 3, 1, "Filename=AscSpectrum\r\nSamples=3x\r\n"},
        {"Filename=   \r\nSamples=x\r\n", "AscSpectrum", 0, 0, "Filename=AscSpectrum\r\nSamples=x\r\nDelay=\r\n"},
        {"Samples=-2\r\nDelay=-4.5\r\n", "AscSpectrum", -2, -4.5, "Samples=-2\r\n"},
        {"Samples=99999999999\r\nDelay=1e999\r\n", "AscSpectrum", INT_MAX, INT_MAX / 1000.0, "Delay=1e999\r\n"},
        {"Filename=a..b\r\n", nullptr, 0, 0, nullptr},
        {"Filename=../up\r\n", nullptr, 0, 0, nullptr},
        {"Filename=/tmp/x\r\n", nullptr, 0, 0, nullptr},
        {"Filename=sub/x\r\n", nullptr, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        CAscProcedure p;
        const std::string path = Write(std::string("[Repeat Measure Setup]\r\n") + c.lines);
        const bool ok = p.ReadSetup(path);
        // A null root in the table marks a case whose ReadSetup must fail.
        EXPECT_EQ(ok, c.root != nullptr) << c.lines;
        if (!ok) {
            // The error names the Filename key, and a refused file leaves the root and the display
            // text untouched.
            EXPECT_NE(p.GetError().find("Filename"), std::string::npos) << c.lines;
            EXPECT_EQ(p.m_strFileRoot, "") << "nothing taken from a refused file";
            EXPECT_EQ(p.m_strDisplayText, "");
            continue;
        }
        EXPECT_EQ(p.m_strFileRoot, c.root) << c.lines;
        EXPECT_EQ(p.m_nSampleCount, c.count) << c.lines;
        EXPECT_DOUBLE_EQ(p.m_dDelay, c.delay) << c.lines;
        // A substring check is used because the display text also holds the section header and the
        // other keys.
        EXPECT_NE(p.m_strDisplayText.find(c.shown), std::string::npos) << c.lines;
    }
}

TEST_F(Dpc, MissingOrEmptySectionsLeaveWhatWasReadBefore)
{
    const std::string first = Write(kValid);
    ASSERT_TRUE(procedure.ReadSetup(first));
    ASSERT_TRUE(procedure.ReadSamples(first));
    // This is the display text of kValid after a full read. Each p below reads the same kValid, so
    // it starts from the same text.
    const std::string before = procedure.m_strDisplayText;

    // The first text has no setup section at all. In the second, the setup header is followed
    // straight by the next header.
    for (const char* text : {"[Sample Setup]\r\nS1=TPEA=0.8;\r\n",
                             "[Repeat Measure Setup]\r\n[Sample Setup]\r\nS1=TPEA=0.8;\r\n"}) {
        CAscProcedure p;
        const std::string a = Write(kValid);
        p.ReadSetup(a);
        p.ReadSamples(a);
        const std::string path = Write(text);
        // A failed ReadSetup keeps the root that was read before, "run".
        EXPECT_FALSE(p.ReadSetup(path)) << "a section with only its header counts as missing";
        EXPECT_EQ(p.m_strFileRoot, "run");
        EXPECT_TRUE(p.ReadSamples(path));
        // A successful ReadSamples appends its section to the existing display text but replaces
        // the commands.
        EXPECT_EQ(p.m_strDisplayText, before + "[Sample Setup]\r\nS1=TPEA=0.8;\r\n") << "appended";
        EXPECT_EQ(p.m_sampleCommands, std::vector<std::string>{"TPEA=0.8;"});
    }

    // The setup section is valid here, but the sample section has no lines.
    const std::string noSamples = Write("[Repeat Measure Setup]\r\nFilename=x\r\n[Sample Setup]\r\n");
    EXPECT_TRUE(procedure.ReadSetup(noSamples));
    // An empty sample section returns false and keeps the three commands of kValid.
    EXPECT_FALSE(procedure.ReadSamples(noSamples));
    EXPECT_EQ(procedure.m_sampleCommands.size(), 3u) << "the previous commands remain";
    // A file that does not exist also fails.
    EXPECT_FALSE(procedure.ReadSetup(dir.File("missing.dpc")));
}

TEST_F(Dpc, SampleLinesMustBeDeviceCommands)
{
    struct Case {
        const char* line;
        bool ok;
    };
    // A valid command is a known four-letter code in either case, '=', a non-empty value, then
    // ';'. Spaces may separate commands and negative values pass. Each failing line breaks exactly
    // one of these rules: a missing final ';', an unknown code, an empty value, trailing text, a
    // second '=', or a three-letter code.
    const Case cases[] = {
        {"S1=TPEA=1.6;", true},
        {"S1=tpea=1.6; mcac=1024;", true},
        {"S1=SCOT=-25;SCAH=10;", true},
        {"S2", true}, // no command: nothing is sent for that sample
        {"S1=HVSE=500", false},
        {"S1=XXXX=1;", false},
        {"S1=TPEA=;", false},
        {"S1=TPEA=1.6;RESC=YES;garbage", false},
        {"S1=TPEA=1=2;", false},
        {"S1=TPE=1.6;", false},
    };
    for (const Case& c : cases) {
        CAscProcedure p;
        const std::string path = Write(std::string("[Sample Setup]\r\n") + c.line + "\r\n");
        EXPECT_EQ(p.ReadSamples(path), c.ok) << c.line;
        if (!c.ok) {
            // The error quotes the offending line, and nothing from the file is kept.
            EXPECT_NE(p.GetError().find(c.line), std::string::npos) << p.GetError();
            EXPECT_TRUE(p.m_sampleCommands.empty());
            EXPECT_EQ(p.m_bHasSamples, 0);
        }
    }
    CAscProcedure p;
    const std::string path = Write("[Sample Setup]\r\nS2\r\n");
    ASSERT_TRUE(p.ReadSamples(path));
    EXPECT_EQ(p.m_sampleCommands, std::vector<std::string>{""});
    // A line without '=' is shown exactly as written, with no '=' added.
    EXPECT_EQ(p.m_strDisplayText, "[Sample Setup]\r\nS2\r\n");
}

TEST(ProcedureCommands, SetAndClear)
{
    CAscProcedure p;
    // ClearSampleCommands clears the display text only when commands are held, so with none held
    // "kept" survives.
    p.m_strDisplayText = "kept";
    p.ClearSampleCommands();
    EXPECT_EQ(p.m_strDisplayText, "kept") << "nothing held yet";
    // Both setting and reading return the number of commands. An empty set leaves the flag at 0.
    EXPECT_EQ(p.SetSampleCommands({}), 0);
    EXPECT_EQ(p.m_bHasSamples, 0);
    EXPECT_EQ(p.SetSampleCommands({"A=1;", "B=2;"}), 2);
    std::vector<std::string> out{"old"};
    // GetSampleCommands replaces the contents of out instead of appending, so "old" is dropped.
    EXPECT_EQ(p.GetSampleCommands(out), 2);
    EXPECT_EQ(out, (std::vector<std::string>{"A=1;", "B=2;"}));
    p.ClearSampleCommands();
    EXPECT_TRUE(p.m_sampleCommands.empty());
    EXPECT_EQ(p.m_strDisplayText, "");
}

namespace {

// HomeScope supplies the home folder where the MRU ini file lives. WriteSection overwrites that
// whole file with the ASC section followed by the given lines.
struct Mru : ::testing::Test {
    void WriteSection(const std::string& lines)
    {
        testsupport::WriteFile(scope.home.File(kAscProcedures.iniFile), "[ASC MRU Procedures]\r\n" + lines);
    }
    HomeScope scope;
};

} // namespace

TEST_F(Mru, MoveToFrontKeepsTheOthersInOrder)
{
    struct Case {
        const char* text;
        std::vector<std::string> result;
    };
    // Only an exact, case-sensitive match moves, so "C" leaves "c" where it is. Moving the first
    // entry, or one that is not in the list, changes nothing.
    const Case cases[] = {{"c", {"c", "a", "b", "d"}},
                          {"d", {"d", "a", "b", "c"}},
                          {"a", {"a", "b", "c", "d"}},
                          {"x", {"a", "b", "c", "d"}},
                          {"C", {"a", "b", "c", "d"}}};
    for (const Case& c : cases) {
        CMruProcedureList list(kAscProcedures);
        list.SetEntries({"a", "b", "c", "d"});
        list.MoveToFront(c.text);
        EXPECT_EQ(list.Entries(), c.result) << c.text;
    }
    CMruProcedureList empty(kAscProcedures);
    empty.MoveToFront("a");
    EXPECT_TRUE(empty.Entries().empty());
}

TEST_F(Mru, LoadsInFileOrderAndSavesNumberedKeys)
{
    // The keys are out of numeric order and one value is empty. Load follows the order of the
    // lines in the file, not the key numbers, and keeps the empty entry.
    WriteSection("001=b\r\n000=a\r\n002=\r\n");
    CMruProcedureList list(kAscProcedures);
    EXPECT_TRUE(list.SectionExists());
    ASSERT_TRUE(list.Load());
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"b", "a", ""}));
    EXPECT_EQ(list.Joined(), "b\r\na\r\n\r\n");

    list.MoveToFront("a");
    // Save renumbers from 000 in list order, so "a", now first, is written under 000.
    ASSERT_TRUE(list.Save());
    CINI ini(scope.home.File(kAscProcedures.iniFile));
    EXPECT_EQ(ini.GetSection("ASC MRU Procedures"), (CINI::StringList{"000=a", "001=b", "002="}));

    CMruProcedureList again(kAscProcedures);
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.Entries(), (std::vector<std::string>{"a", "b", ""}));
}

TEST_F(Mru, ClearActsOnlyOnceTheListHasHeldEntries)
{
    WriteSection("000=a\r\n");
    CMruProcedureList fresh(kAscProcedures);
    // A list that has never held entries leaves the file alone on Clear, and its Save returns
    // false.
    fresh.Clear();
    EXPECT_TRUE(fresh.SectionExists()) << "flag clear: the file is left alone";
    EXPECT_FALSE(fresh.Save());

    CMruProcedureList loaded(kAscProcedures);
    ASSERT_TRUE(loaded.Load());
    // Once entries have been loaded, Clear deletes the section from the file at once and empties
    // the list, while HasHeldEntries stays true.
    loaded.Clear();
    EXPECT_FALSE(loaded.SectionExists());
    EXPECT_TRUE(loaded.Entries().empty());
    EXPECT_TRUE(loaded.HasHeldEntries());
    // The section is put back from outside so that the next Save has something to delete.
    WriteSection("000=z\r\n");
    EXPECT_TRUE(loaded.Save()) << "an empty list saves by deleting the section";
    EXPECT_FALSE(loaded.SectionExists());

    CMruProcedureList none(kAscProcedures);
    EXPECT_FALSE(none.Load());
    // Setting an empty list returns 0 and does not mark the list as having held entries.
    EXPECT_EQ(none.SetEntries({}), 0);
    EXPECT_FALSE(none.HasHeldEntries());
}

TEST_F(Mru, BothKindsKeepTheirOwnFiles)
{
    // Each kind writes its own ini file in the home folder, ASC_Pivlar.ini or GammaW_Pivlar.ini,
    // under its own section name.
    CMruProcedureList asc(kAscProcedures), gammaw(kGammaWProcedures);
    asc.SetEntries({"a.dpc"});
    gammaw.SetEntries({"g.prc"});
    ASSERT_TRUE(asc.Save());
    ASSERT_TRUE(gammaw.Save());
    EXPECT_EQ(asc.GetFileName(), scope.home.File("ASC_Pivlar.ini"));
    EXPECT_EQ(CINI(scope.home.File("GammaW_Pivlar.ini")).GetString("000", "GammaW MRU Procedures"), "g.prc");
    // ValueOfLine splits at the first '=', so later '=' stay in the value. A line without '='
    // gives an empty value.
    EXPECT_EQ(CMruProcedureList::ValueOfLine("k=v=w"), "v=w");
    EXPECT_EQ(CMruProcedureList::ValueOfLine("kv"), "");
    // The leading '/' of the argument is not doubled after the home path.
    EXPECT_EQ(CMruProcedureList::ProgramFolderPlus("/ASC/"), scope.home.Path() + "ASC/");
}

namespace {

void Touch(const std::string& path, long long seconds)
{
    // Access and modification times are both set to the given number of seconds since the epoch. A
    // failed ASSERT here ends only this helper, not the calling test.
    const utimbuf times{static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
    ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

} // namespace

TEST(ProcedureFolder, ListsMatchingNamesNewestFirst)
{
    testsupport::TempDir dir;
    // The extension must come last and matches in any case. Hidden names, "dpc" without a dot, and
    // names ending in ".bak" are skipped, while "x.dpc.dpc" matches. n.prc belongs to the GammaW
    // kind only.
    for (const char* name : {"A.DPC", "b.dpc", "c.dpc.bak", ".x.dpc", "x.dpc.dpc", "dpc", "n.prc"})
        testsupport::WriteFile(dir.File(name), "x");
    // A directory whose name matches is listed like a file.
    ASSERT_EQ(mkdir(dir.File("old.dpc").c_str(), 0755), 0);
    Touch(dir.File("A.DPC"), 1000);
    Touch(dir.File("b.dpc"), 4000);
    Touch(dir.File("old.dpc"), 3000);
    Touch(dir.File("x.dpc.dpc"), 2000);

    // Listing appends to what the vector already holds, so "kept" stays first.
    std::vector<std::string> list{"kept"};
    CProcedureFolder(kAscProcedures).ListProcedures(dir.Path(), list);
    // The order follows the times 4000, 3000, 2000 and 1000, newest first.
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "b.dpc", "old.dpc", "x.dpc.dpc", "A.DPC"}));

    std::vector<std::string> prc;
    CProcedureFolder(kGammaWProcedures).ListProcedures(dir.Path().substr(0, dir.Path().size() - 1), prc);
    EXPECT_EQ(prc, std::vector<std::string>{"n.prc"}) << "a folder without its '/' is listed too";

    std::vector<std::string> none;
    // A folder that cannot be opened gives its errno value, and nothing is added to the list.
    EXPECT_EQ(CProcedureFolder::ListFiles(dir.File("missing"), ".dpc", none), ENOENT);
    EXPECT_TRUE(none.empty());
}

TEST(ProcedureFolder, EqualTimesMayChangePlaces)
{
    testsupport::TempDir dir;
    for (const auto& [name, time] : {std::pair{"A", 1}, std::pair{"C", 1}, std::pair{"B", 5}}) {
        testsupport::WriteFile(dir.File(name), "x");
        Touch(dir.File(name), time);
    }
    std::vector<std::string> list{"A", "C", "B", "gone"};
    CProcedureFolder::SortNewestFirst(dir.Path(), list);
    // "gone" has no file, so its time counts as 0 and it sorts last. The sort is not stable, and A
    // and C, which share a time, come out swapped.
    EXPECT_EQ(list, (std::vector<std::string>{"B", "C", "A", "gone"})) << "a file without a time goes last";
}

TEST(ProcedureFolder, DefaultFoldersAndPaths)
{
    // The GammaW default is "Process" beside the program and has no trailing '/'. The ASC default
    // is "ASC/" and has one.
    EXPECT_EQ(CProcedureFolder(kGammaWProcedures).DefaultFolder("/opt/gw/gw.exe"), "/opt/gw/Process");
    EXPECT_EQ(CProcedureFolder(kAscProcedures).DefaultFolder("/opt/pivlar/pivlar"), "/opt/pivlar/ASC/");
    EXPECT_EQ(CProcedureFolder::AddTrailingBackslash("/a"), "/a/");
    EXPECT_EQ(CProcedureFolder::AddTrailingBackslash("/a/"), "/a/");
    // A '/' is added only when it is missing, and an empty path stays empty.
    EXPECT_EQ(CProcedureFolder::AddTrailingBackslash(""), "");
    EXPECT_EQ(CProcedureFolder::ToLower("AbC.DPC"), "abc.dpc");
    EXPECT_EQ(CProcedureFolder::FileModificationTime("/nonexistent/file"), 0);
}
