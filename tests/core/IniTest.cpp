/*
 * Checks the INI reader and writer against a small detector file that SetUp writes for each test.
 * GetValueAndComment splits a line at its first semicolon, and the command-line helpers turn
 * key=value lines into KEY=value; commands. The section and key calls read, write, remove and
 * delete through the file. Every call reads the file as it is at that moment. A bare file name is
 * placed in the program data folder, and long values and sections are cut to fixed sizes.
 */
#include "core/INI.h"
#include "platform/Paths.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class IniTest : public ::testing::Test {
protected:
    // The file holds a comment line, spaces around '=', a value that starts with ';', an empty
    // value, a trailing ';', a blank line, a section with only a comment and a second section, so
    // each row below has a line to hit.
    void SetUp() override
    {
        m_file = m_dir.File("det.ini");
        testsupport::WriteFile(m_file,
                               "; detector settings\r\n"
                               "[TQ4 Configuration File]\r\n"
                               "TPEA = 10 ; coarse\r\n"
                               "Gain=;starts with a comment\r\n"
                               "Empty=\r\n"
                               "Plain=4.8\r\n"
                               "tail=last;\r\n"
                               "\r\n"
                               "[Keyless]\r\n"
                               "; only a comment\r\n"
                               "[Other]\r\n"
                               "a=1\r\n");
    }
    testsupport::TempDir m_dir;
    std::string m_file;
};

} // namespace

// The value is the text before the first ';' and the comment the text after it, spaces kept: "10 ;
// coarse" gives "10 " and " coarse". A value that starts with ';' is kept whole, an empty value
// counts as not found, and on not found both outputs are left untouched.
TEST_F(IniTest, ValueAndCommentSplitAtTheFirstSemicolon)
{
    const struct {
        const char* section;
        const char* key;
        bool found;
        const char* value;
        const char* comment;
    } rows[] = {
        {"TQ4 Configuration File", "TPEA", true, "10 ", " coarse"},
        {"tq4 configuration file", "tpea", true, "10 ", " coarse"}, // names ignore case
        {"TQ4 Configuration File", "Gain", true, ";starts with a comment", ""},
        {"TQ4 Configuration File", "Plain", true, "4.8", ""},
        {"TQ4 Configuration File", "tail", true, "last", ""},
        {"TQ4 Configuration File", "Empty", false, "", ""},
        {"TQ4 Configuration File", "Missing", false, "", ""},
        {"Keyless", "x", false, "", ""},
        {"Nowhere", "TPEA", false, "", ""},
        {"", "TPEA", false, "", ""},
    };
    CINI ini;
    for (const auto& r : rows) {
        std::string value = "untouched", comment = "untouched";
        EXPECT_EQ(ini.GetValueAndComment(m_file, r.section, r.key, value, comment), r.found ? TRUE : FALSE)
            << r.section << "/" << r.key;
        EXPECT_EQ(value, r.found ? r.value : "untouched") << r.key;
        EXPECT_EQ(comment, r.found ? r.comment : "untouched") << r.key;
    }
    std::string v, c;
    // An empty file name finds nothing.
    EXPECT_FALSE(ini.GetValueAndComment("", "Other", "a", v, c));

    // A blank key finds a nameless line only in a section that also has
    // named keys: a section without them counts as absent.
    const std::string nameless = m_dir.File("nameless.ini");
    testsupport::WriteFile(nameless, "[Only]\r\n=alone;c\r\n[Mixed]\r\nb=2\r\n=among;c\r\n");
    EXPECT_FALSE(ini.GetValueAndComment(nameless, "Only", "", v, c));
    EXPECT_FALSE(ini.GetValueAndComment(nameless, "Only", " ", v, c));
    ASSERT_TRUE(ini.GetValueAndComment(nameless, "Mixed", " ", v, c));
    // The nameless line splits at its ';' like any named line.
    EXPECT_EQ(v, "among");
    EXPECT_EQ(c, "c");
}

// Surrounding spaces go, only the first command is kept and it always ends in ';'. A key that is
// not four characters long, is empty or holds ';' gives empty text; "GAIN=" with nothing after it
// gives empty, yet "ABCD=;x" keeps "ABCD=;".
TEST_F(IniTest, CommandLinesAreNormalisedToOneCommandEach)
{
    const struct {
        const char* line;
        const char* command;
    } rows[] = {
        {"TPEA=2.4", "TPEA=2.4;"},
        {"  TPEA=2.4  ", "TPEA=2.4;"},
        {"TPEA=2.4;peaking time", "TPEA=2.4;"},
        {"TPEA=2.4;MCAC=1024;", "TPEA=2.4;"},
        {"GAIN=", ""},
        {"GAINX=1", ""},
        {"GAI=12", ""},
        {"", ""},
        {"=ABCD=1", ""},
        {"AB;D=1", ""}, // not a fragment of a key
        {"ABCD=;x", "ABCD=;"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(CINI::NormalizeCommandLine(r.line), r.command) << r.line;
}

// With normalising on, each line goes through the command normaliser and lines that give nothing
// are dropped. With it off, lines are only trimmed, and empty lines are dropped either way.
// lineEnds adds CRLF after each kept line.
TEST_F(IniTest, LinesBecomeOneCommandText)
{
    const CINI::StringList lines = {"; a comment line", "MCAC=1024 ;channels", "  TPEA=2.4  ", "",
                                    "GAIN=20", "x;y", "THSL=1.5;", "junk"};
    const struct {
        BOOL lineEnds, normalise;
        const char* text;
    } rows[] = {
        {FALSE, TRUE, "MCAC=1024;TPEA=2.4;GAIN=20;THSL=1.5;"},
        {TRUE, TRUE, "MCAC=1024;\r\nTPEA=2.4;\r\nGAIN=20;\r\nTHSL=1.5;\r\n"},
        {FALSE, FALSE, "; a comment lineMCAC=1024 ;channelsTPEA=2.4GAIN=20x;yTHSL=1.5;junk"},
        {TRUE, FALSE, "; a comment line\r\nMCAC=1024 ;channels\r\nTPEA=2.4\r\nGAIN=20\r\nx;y\r\nTHSL=1.5;\r\njunk\r\n"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(CINI::LinesToCommandString(lines, r.lineEnds, r.normalise), r.text)
            << r.lineEnds << r.normalise;
}

TEST_F(IniTest, SectionsKeysAndRemoval)
{
    // IsSection ignores case and, like the value lookups, treats a section with no keys as absent.
    CINI ini(m_file);
    EXPECT_TRUE(ini.IsSection("other"));
    EXPECT_FALSE(ini.IsSection("Keyless")) << "a section without keys counts as absent";
    EXPECT_FALSE(ini.IsSection("Nowhere"));
    // The section list still names the keyless section, in file order.
    const CINI::StringList names = ini.GetSectionNames();
    EXPECT_EQ(names, (CINI::StringList{"TQ4 Configuration File", "Keyless", "Other"}));
    EXPECT_EQ(ini.GetSection("TQ4 Configuration File"),
              (CINI::StringList{"TPEA=10 ; coarse", "Gain=;starts with a comment", "Empty=", "Plain=4.8",
                                "tail=last;"}));
    EXPECT_EQ(ini.GetString("Plain", "TQ4 Configuration File"), "4.8");
    // Here 3, matching the three characters of "4.8" just read.
    EXPECT_EQ(ini.GetLastResult(), 3);

    // ReadSectionLines replaces what the list held; a keyless or unnamed section returns false.
    CINI::StringList lines = {"stale"};
    EXPECT_TRUE(ini.ReadSectionLines(m_file, "Other", lines));
    EXPECT_EQ(lines, (CINI::StringList{"a=1"}));
    EXPECT_FALSE(ini.ReadSectionLines(m_file, "Keyless", lines));
    EXPECT_FALSE(ini.ReadSectionLines(m_file, "", lines));

    // Removing a missing key succeeds as long as the section exists. Removing Other's only key
    // leaves it keyless, so it stops counting as a section.
    EXPECT_TRUE(ini.RemoveKey(m_file, "Other", "missing")) << "a missing key in an existing section";
    EXPECT_FALSE(ini.RemoveKey(m_file, "Nowhere", "a"));
    EXPECT_TRUE(ini.RemoveKey(m_file, "Other", "a"));
    EXPECT_FALSE(ini.IsSection("Other"));

    // Writing into a missing section creates it. Value and comment are stored as value;comment, so
    // GetString also returns the ';' when the comment is empty.
    EXPECT_TRUE(ini.WriteValueAndComment(m_file, "New", "TPEA", "3.2", ""));
    EXPECT_EQ(ini.GetString("TPEA", "New"), "3.2;") << "the semicolon is written also for no comment";
    EXPECT_TRUE(ini.WriteValueAndComment(m_file, "New", "GAIN", "20", "gain"));
    std::string v, c;
    ASSERT_TRUE(ini.GetValueAndComment(m_file, "New", "GAIN", v, c));
    EXPECT_EQ(v, "20");
    EXPECT_EQ(c, "gain");
    EXPECT_TRUE(ini.DeleteSection("New"));
    EXPECT_FALSE(ini.IsSection("New"));
    // Comments and other sections are kept by the writes.
    EXPECT_NE(testsupport::ReadFile(m_file).find("; detector settings"), std::string::npos);
}

// CINI keeps no copy of the file: a rewrite between calls shows in the next call, and a missing
// file reads as empty until the first write creates it.
TEST_F(IniTest, EveryCallSeesTheFileAsItIsNow)
{
    CINI ini(m_file);
    EXPECT_EQ(ini.GetString("a", "Other"), "1");
    testsupport::WriteFile(m_file, "[Other]\r\na=2\r\n");
    EXPECT_EQ(ini.GetString("a", "Other"), "2");
    EXPECT_EQ(ini.GetString("a", "Missing"), "");
    CINI none(m_dir.File("absent.ini"));
    EXPECT_EQ(none.GetString("a", "Other"), "");
    EXPECT_TRUE(none.GetSection("Other").empty());
    EXPECT_TRUE(none.WriteString("v", "k", "S")) << "a write creates the file";
    EXPECT_EQ(none.GetString("k", "S"), "v");
}

TEST_F(IniTest, LongValuesAndSectionsAreCutAtTheirBufferSizes)
{
    // A 300-character value and 4000 keys pass both limits: a single value comes back as 254
    // characters, and the section's lines, counted with one separator each, end just under 32767.
    std::string text = "[Big]\r\nlong=" + std::string(300, 'v') + "\r\n";
    for (int i = 0; i < 4000; ++i)
        text += "key" + std::to_string(i) + "=value\r\n"; // about 50,000 characters
    testsupport::WriteFile(m_file, text);
    CINI ini(m_file);
    EXPECT_EQ(ini.GetString("long", "Big").size(), 254u);
    std::size_t total = 0;
    for (const std::string& line : ini.GetSection("Big"))
        total += line.size() + 1;
    EXPECT_LE(total, 32767u);
    EXPECT_GT(total, 32000u);
}

// A name with no folder part gets the program data folder in front, while a name with a relative
// folder such as "./" is kept as given.
TEST_F(IniTest, AFileNameWithoutAFolderLivesInTheProgramDataFolder)
{
    CINI ini("bare-name-test.ini");
    EXPECT_EQ(ini.GetFileName(), platform::DataFolder() + "bare-name-test.ini");
    CINI rel("./here.ini");
    EXPECT_EQ(rel.GetFileName(), "./here.ini");
}
