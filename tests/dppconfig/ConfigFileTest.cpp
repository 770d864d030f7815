// Configuration files: golden files for the six models, the rules of reading
// a line, loads that must not happen, the SCA section, bare names and the
// file-dialog filters.
#include "ConfigFixture.h"

#include "dppconfig/ConfigFile.h"
#include "dppconfig/ConfigSend.h"
#include "dppconfig/FileFilterSet.h"
#include "tests/support/ScriptedPrompter.h"
#include "dppconfig/PageModel.h"
#include "dppconfig/ScaConfig.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace cfgtest;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Loads a file as the window does: the table, then every page.
Table LoadAsWindow(const std::string& path, int model, int* config80 = nullptr)
{
    Table t = FreshTable();
    int clock = 0;
    EXPECT_EQ(CConfigFile::Load(path, t, clock, nullptr), CConfigFile::LoadResult::Loaded) << path;
    CDeviceFacts f = FactsFor(model);
    f.bConfig80MHz = clock;
    PageModel::LoadAllPages(t, f);
    if (config80)
        *config80 = clock;
    return t;
}

std::string SaveToText(Table& t, const std::string& path)
{
    std::string error;
    EXPECT_TRUE(CConfigFile::Save(path, t, nullptr, error)) << error;
    return ReadFile(path);
}

} // namespace

// Each model's bench file, loaded through the pages and saved as a new file,
// gives the golden file; the golden file read back and saved again gives
// itself, and both tables send the same commands. PIVLAR_REGENERATE_GOLDEN=1
// rewrites the golden files (review the difference before committing).
TEST(ConfigFileGolden, EveryModelWritesAndReadsBackItsGoldenFile)
{
    const bool regenerate = std::getenv("PIVLAR_REGENERATE_GOLDEN") != nullptr;
    for (const Model& m : kModels) {
        SCOPED_TRACE(m.name);
        TempDir dir;
        const std::string golden = Fixture(std::string(m.name) + ".golden.txt");
        Table first = LoadAsWindow(Fixture(std::string(m.name) + ".in.txt"), m.code);
        const std::string written = SaveToText(first, dir.File("first.txt"));
        if (regenerate) {
            ASSERT_TRUE(WriteFile(golden, written));
        }
        EXPECT_EQ(written, ReadFile(golden));

        Table second = LoadAsWindow(golden, m.code);
        EXPECT_EQ(SaveToText(second, dir.File("second.txt")), written);
        EXPECT_EQ(ConfigSend::BuildConfigString(second), ConfigSend::BuildConfigString(first));
    }
}

TEST(ConfigFileRead, CommentsCaseAndTheValueLengthLimit)
{
    // The VN2 file spells one key in lower case and puts blanks before its
    // comment; the OrvelD file has a line longer than a value can be read.
    Table vn2 = FreshTable();
    int clock = 0;
    ASSERT_EQ(CConfigFile::Load(Fixture("vn2.in.txt"), vn2, clock, nullptr), CConfigFile::LoadResult::Loaded);
    EXPECT_EQ(At(vn2, "DACF").strValue, "50");
    EXPECT_EQ(At(vn2, "DACF").bUnitStripped, 1);
    EXPECT_EQ(At(vn2, "DACF").strFileComment, "    lower-case key, blanks before the comment");
    EXPECT_EQ(At(vn2, "TPEA").strFileComment, "Peaking Time");
    EXPECT_EQ(At(vn2, "HVSE").strValue, "-500");

    Table orveld = FreshTable();
    ASSERT_EQ(CConfigFile::Load(Fixture("orveld.in.txt"), orveld, clock, nullptr), CConfigFile::LoadResult::Loaded);
    const CDppParamInfo& mcsh = At(orveld, "MCSH");
    EXPECT_EQ(mcsh.strValue, "8191");
    EXPECT_EQ(mcsh.strValue.size() + 1 + mcsh.strFileComment.size(), 254u) << "value;comment read as 254 characters";

    // A text that starts with ';' is an empty value with an empty comment; a
    // key missing from the file leaves its entry as it was set up.
    Table tq4g = FreshTable();
    ASSERT_EQ(CConfigFile::Load(Fixture("tq4g.in.txt"), tq4g, clock, nullptr), CConfigFile::LoadResult::Loaded);
    EXPECT_EQ(At(tq4g, "SCOG").strValue, "");
    EXPECT_EQ(At(tq4g, "SCOG").strFileComment, "");
    Table tq4 = FreshTable();
    ASSERT_EQ(CConfigFile::Load(Fixture("tq4.in.txt"), tq4, clock, nullptr), CConfigFile::LoadResult::Loaded);
    EXPECT_EQ(At(tq4, "RTDS").strValue, "");
    EXPECT_EQ(At(tq4, "RTDS").nComboIndex, -1);
    EXPECT_EQ(At(tq4, "TPEA").strValue, "3.2");
    EXPECT_EQ(At(tq4, "TPEA").strEditText, "3.2");
}

TEST(ConfigFileRead, TheClockFlagFollowsTheClckValue)
{
    TempDir dir;
    const struct {
        const char* lines;
        int clock;
    } cases[] = {
        {"CLCK=80;\r\n", 1},
        {"CLCK=AUTO80;\r\n", 1},
        {"CLCK=20;\r\n", 0},
        {"CLCK=;80\r\n", 0},
        {"TPEA=3.2uS;\r\n", 0},
    };
    for (const auto& c : cases) {
        const std::string path = dir.File("clock.txt");
        ASSERT_TRUE(WriteFile(path, std::string("[TQ4 Configuration File]\r\n") + c.lines));
        Table t = FreshTable();
        int clock = 1 - c.clock;
        ASSERT_EQ(CConfigFile::Load(path, t, clock, nullptr), CConfigFile::LoadResult::Loaded);
        EXPECT_EQ(clock, c.clock) << c.lines;
    }
}

// Each key reads from its first line in the first section of that name,
// whatever the case of either, as a lookup of each key finds it; quotes
// around a value go, and a key without a value keeps its entry as set up.
TEST(ConfigFileRead, AKeyReadsFromItsFirstLineInTheFirstSection)
{
    TempDir dir;
    const std::string path = dir.File("twice.txt");
    ASSERT_TRUE(WriteFile(path, "[tq4 configuration file]\r\n"
                                "tpea = 3.2;first\r\n"
                                "TPEA=6.4;second\r\n"
                                "Gain\r\n"
                                "GAIN=20;after a line without a value\r\n"
                                "clck=80;\r\n"
                                "[TQ4 Configuration Values]\r\n"
                                "TPEA='1.6 uS'\r\n"
                                "[TQ4 Configuration File]\r\n"
                                "RESL=17;a later section of the same name\r\n"
                                "[TQ4 CONFIGURATION VALUES]\r\n"
                                "GAIN=99;\r\n"));
    Table t = FreshTable();
    int clock = 0;
    ASSERT_EQ(CConfigFile::Load(path, t, clock, nullptr), CConfigFile::LoadResult::Loaded);
    EXPECT_EQ(At(t, "TPEA").strValue, "3.2");
    EXPECT_EQ(At(t, "TPEA").strFileComment, "first");
    EXPECT_EQ(At(t, "TPEA").strEditText, "1.6 ") << "unquoted, then the unit cut off";
    EXPECT_EQ(At(t, "TPEA").bUnitStripped, 1);
    EXPECT_EQ(At(t, "GAIN").strValue, "");
    EXPECT_EQ(At(t, "GAIN").strEditText, "");
    EXPECT_EQ(At(t, "RESL").strValue, "");
    EXPECT_EQ(clock, 1);
}

// A file that cannot be read or lacks the configuration section is not
// loaded: the table, the clock flag and the SCA settings keep what they held.
TEST(ConfigFileRead, AFileThatIsNotLoadedLeavesEverythingAsItWas)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir.File("other.ini"), "[Bench Notes]\r\nCLCK=80;\r\n"));
    Table t = FreshTable();
    At(t, "TPEA").strValue = "6.4";
    At(t, "TPEA").strComboText = "kept";
    CScaSettings sca;
    CScaConfig().SetDefaults(sca, 1024);
    sca.strLow[0] = "17";
    int clock = 1;
    EXPECT_EQ(CConfigFile::Load(dir.File("other.ini"), t, clock, &sca), CConfigFile::LoadResult::NoSection);
    EXPECT_EQ(CConfigFile::Load(dir.File("absent.txt"), t, clock, &sca), CConfigFile::LoadResult::Missing);
    EXPECT_EQ(CConfigFile::Load(dir.Path(), t, clock, &sca), CConfigFile::LoadResult::Missing) << "a folder";
    EXPECT_EQ(At(t, "TPEA").strValue, "6.4");
    EXPECT_EQ(At(t, "TPEA").strComboText, "kept");
    EXPECT_EQ(clock, 1);
    EXPECT_EQ(sca.strLow[0], "17");
    EXPECT_NE(CConfigFile::LoadMessage(CConfigFile::LoadResult::NoSection, "other.ini").find("not changed"),
              std::string::npos);
    EXPECT_NE(CConfigFile::LoadMessage(CConfigFile::LoadResult::Missing, "absent.txt").find("absent.txt"),
              std::string::npos);
}

TEST(ConfigFileWrite, SavingOverAFileKeepsWhatTheTableDoesNotWrite)
{
    TempDir dir;
    const std::string path = dir.File("over.txt");
    ASSERT_TRUE(WriteFile(path, "; bench file\r\n[TQ4 Configuration File]\r\nTPEA=1.6uS;old\r\nSCAI=2;\r\n\r\n"
                                "[TQ4 SCA Configuration]\r\nSCAO1=HIGH;\r\nSCAL1=10;\r\n"));
    Table t = LoadAsWindow(path, MODEL_TQ4);
    At(t, "TPEA").strEditText = "4.8";
    std::string error;
    ASSERT_TRUE(CConfigFile::Save(path, t, nullptr, error)) << error;
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.rfind("; bench file\r\n[TQ4 Configuration File]\r\nTPEA=4.8uS;old\r\nSCAI=2;\r\n", 0), 0u);
    EXPECT_NE(text.find("[TQ4 SCA Configuration]\r\nSCAO1=HIGH;\r\nSCAL1=10;\r\n"), std::string::npos);

    // With SCAs in use the SCA keys of the configuration section give way to
    // the pulse width, and each SCA gets its three keys.
    CScaSettings sca;
    CScaConfig().SetDefaults(sca, 4096);
    sca.strOutput[2] = "LOW";
    ASSERT_TRUE(CConfigFile::Save(path, t, &sca, error)) << error;
    Table back = FreshTable();
    CScaSettings read;
    int clock = 0;
    ASSERT_EQ(CConfigFile::Load(path, back, clock, &read), CConfigFile::LoadResult::Loaded);
    const std::string saved = ReadFile(path);
    EXPECT_EQ(saved.find("SCAI="), std::string::npos);
    EXPECT_NE(saved.find("SCAW=100;"), std::string::npos);
    EXPECT_EQ(read.strIndex, "1");
    EXPECT_EQ(read.strOutput[2], "LOW");
    EXPECT_EQ(read.strHigh[7], "4095");
    EXPECT_EQ(read.strFile, path);
}

TEST(ConfigFileWrite, AValueHoldingASemicolonIsWrittenEmpty)
{
    TempDir dir;
    Table t = FreshTable();
    At(t, "TPEA").strEditText = "1;2";
    At(t, "MCAS").strComboText = "NORM";
    At(t, "MCAS").strFileComment = "source";
    std::string error;
    ASSERT_TRUE(CConfigFile::Save(dir.File("semi.txt"), t, nullptr, error));
    const std::string text = ReadFile(dir.File("semi.txt"));
    EXPECT_NE(text.find("\r\nTPEA=;\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nMCAS=NORM;source\r\n"), std::string::npos);
    EXPECT_FALSE(CConfigFile::Save(dir.File("no-such-folder/x.txt"), t, nullptr, error));
    EXPECT_NE(error.find("no-such-folder"), std::string::npos);
}

TEST(ConfigFileNames, ANamedFileMustBeABareName)
{
    const struct {
        const char* name;
        bool ok;
    } cases[] = {
        {"Detector A.txt", true}, {"", false}, {"../etc/passwd", false}, {"sub/file.txt", false},
        {"/tmp/file.txt", false}, {"a..b.txt", false}, {"dir\\file.txt", false},
    };
    for (const auto& c : cases) {
        std::string path;
        std::string error;
        EXPECT_EQ(CConfigFile::ResolveBareName(c.name, "/data", path, error), c.ok) << c.name;
        EXPECT_EQ(error.empty(), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(path, std::string("/data/") + c.name);
        }
    }
    EXPECT_EQ(CConfigFile::DisplayName("/home/user/cfg/TQ4 SDD.txt"), "TQ4 SDD.txt");
    EXPECT_EQ(CConfigFile::DisplayName("cfg2.txt"), "cfg2.txt");
}

TEST(FileFilterSet, QtFiltersCarryTheRealPatterns)
{
    const CFileFilterSet f;
    const struct {
        const std::string& filter;
        const char* qt;
    } cases[] = {
        {f.cfgFilter, "Configuration Files (*.txt);;Text Files (*.txt);;All Files (*)"},
        {f.textFilter, "Text Files (*.txt);;All Files (*)"},
        {f.exeFilter, "Programs (*.exe);;All Files (*)"},
        {f.bmpFilter, "Windows Bitmap (*.bmp);;All Files (*)"},
        {f.mcaFilter, "Spectra Data Files (*.mca);;All Files (*)"},
        {f.libFilter, "Library Files (*.lib);;All Files (*)"},
        {f.allFilter, "All Files (*)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFileFilterSet::ToQtFilter(c.filter), c.qt) << c.filter;
    EXPECT_EQ(CFileFilterSet::ToQtFilter("Spectra|*.mca;*.mcs||"), "Spectra (*.mca *.mcs)");
    EXPECT_EQ(CFileFilterSet::ToQtFilter("|"), "");
}

TEST(FileFilterSet, TheDialogTakesOnlyMeaningfulFiltersAndKeepsThePathOnCancel)
{
    testsupport::ScriptedPrompter prompter;
    const CFileFilterSet f;
    std::string path = "/data/old.txt";
    prompter.fileAnswers.push_back({});
    EXPECT_FALSE(f.DoFileDialog(TRUE, "Open Configuration", f.cfgFilter, "txt", "/data", path));
    EXPECT_EQ(path, "/data/old.txt");
    const platform::FileDialogRequest& open = prompter.fileRequests.back();
    EXPECT_FALSE(open.save);
    EXPECT_FALSE(open.overwritePrompt);
    EXPECT_EQ(open.filter, f.cfgFilter);
    EXPECT_EQ(open.defaultExtension, "txt");
    EXPECT_EQ(open.initialFolder, "/data");
    EXPECT_EQ(open.initialName, "/data/old.txt");

    prompter.fileAnswers.push_back({"/data/new.txt"});
    EXPECT_TRUE(f.DoFileDialog(FALSE, "Save Configuration", "|", "t", "/", path));
    EXPECT_EQ(path, "/data/new.txt");
    const platform::FileDialogRequest& save = prompter.fileRequests.back();
    EXPECT_TRUE(save.save);
    EXPECT_TRUE(save.overwritePrompt);
    EXPECT_EQ(save.title, "Save Configuration");
    EXPECT_EQ(save.filter, "") << "one character is no filter";
    EXPECT_EQ(save.defaultExtension, "");
    EXPECT_EQ(save.initialFolder, "");
}
