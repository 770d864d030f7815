#include "platform/PrivateProfile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>

using platform::DeletePrivateProfileKey;
using platform::DeletePrivateProfileSection;
using platform::GetPrivateProfileInt;
using platform::GetPrivateProfileKeyNames;
using platform::GetPrivateProfileKeyNamesLength;
using platform::GetPrivateProfileSection;
using platform::GetPrivateProfileSectionNames;
using platform::GetPrivateProfileString;
using platform::PrivateProfileSnapshot;
using platform::ProfileEdit;
using platform::ProfileNamesEqual;
using platform::WritePrivateProfileEdits;
using platform::WritePrivateProfileSection;
using platform::WritePrivateProfileString;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

const char* kSample =
    "; leading comment\r\n"
    "[Detector]\r\n"
    "Gain = 10 ; coarse\r\n"
    "  Peaking=2.4\r\n"
    "quoted=\"  padded  \"\r\n"
    "single='x'\r\n"
    "; a comment = not a key\r\n"
    "gain=second copy\r\n"
    "empty=\r\n"
    "\r\n"
    "[detector]\r\n"
    "Extra=from the duplicate section\r\n"
    "[ Other ]\r\n"
    "Count=-42\r\n"
    "Hex=0x1F\r\n"
    "Junk=abc\r\n"
    "Lead=12abc\r\n";

struct ReadCase {
    const char* section;
    const char* key;
    const char* expected;
};

} // namespace

TEST(PrivateProfile, ReadsTrimQuoteAndMatchNamesWithoutCase)
{
    TempDir dir;
    std::string file = dir.File("sample.ini");
    ASSERT_TRUE(WriteFile(file, kSample));
    const ReadCase cases[] = {
        {"Detector", "Gain", "10 ; coarse"},          // blanks trimmed around '=', value kept whole
        {"DETECTOR", "gAIN", "10 ; coarse"},          // names compare without case
        {"Detector", "Peaking", "2.4"},               // leading blanks of a key line
        {"Detector", "quoted", "  padded  "},         // one pair of quotes removed
        {"Detector", "single", "x"},
        {"Detector", "empty", ""},
        {"Detector", "Extra", "dflt"},                // only the first matching section counts
        {"Other", "Count", "-42"},                    // section name trimmed inside brackets
        {"  Other  ", " Count ", "-42"},              // asked names are trimmed too
        {"Missing", "Gain", "dflt"},
        {"Detector", "; a comment", "dflt"},          // comments are not keys
    };
    for (const ReadCase& c : cases)
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "dflt", 255, file), c.expected)
            << c.section << "/" << c.key;
    // First duplicate key wins.
    EXPECT_EQ(GetPrivateProfileString("Detector", "gain", "", 255, file), "10 ; coarse");
}

TEST(PrivateProfile, OnlyAsciiLettersMatchWithoutCaseInNamesOfAnyLength)
{
    TempDir dir;
    const std::string file = dir.File("names.ini");
    // Names longer than a word of eight characters, differing past it; bytes
    // above 127 and the punctuation next to the letters match only themselves.
    ASSERT_TRUE(WriteFile(file, "[A Rather Long Section Name]\r\n"
                                "Configuration Key Number One=1\r\n"
                                "Configuration Key Number Two=2\r\n"
                                "\xC1=upper\r\n"
                                "@[=punct\r\n"
                                "[\xC9t\xC9]\r\n"
                                "k=in high\r\n"));
    const ReadCase cases[] = {
        {"a rather long SECTION NAME", "CONFIGURATION KEY NUMBER TWO", "2"},
        {"A Rather Long Section Name", "configuration key number one", "1"},
        {"A Rather Long Section Nam", "Configuration Key Number One", "dflt"},
        {"A Rather Long Section Name", "Configuration Key Number Thre", "dflt"},
        {"A Rather Long Section Name", "\xC1", "upper"},
        {"A Rather Long Section Name", "\xE1", "dflt"},
        {"A Rather Long Section Name", "@[", "punct"},
        {"A Rather Long Section Name", "`{", "dflt"},
        {"\xC9T\xC9", "K", "in high"},
        {"\xE9t\xE9", "k", "dflt"},
    };
    for (const ReadCase& c : cases) {
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "dflt", 255, file), c.expected)
            << c.section << "/" << c.key;
        const PrivateProfileSnapshot snapshot(file);
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "dflt", 255, file), c.expected)
            << c.section << "/" << c.key << " (snapshot)";
    }
    EXPECT_TRUE(ProfileNamesEqual("Configuration Key Number One", "CONFIGURATION key number ONE"));
    EXPECT_FALSE(ProfileNamesEqual("Configuration Key Number One", "Configuration Key Number On"));
    EXPECT_FALSE(ProfileNamesEqual("\xC1", "\xE1"));
}

TEST(PrivateProfile, IntegersAndMissingFiles)
{
    TempDir dir;
    std::string file = dir.File("sample.ini");
    ASSERT_TRUE(WriteFile(file, kSample));
    EXPECT_EQ(GetPrivateProfileInt("Other", "Count", 7, file), -42);
    EXPECT_EQ(GetPrivateProfileInt("Other", "Hex", 7, file), 31);
    EXPECT_EQ(GetPrivateProfileInt("Other", "Junk", 7, file), 0);
    EXPECT_EQ(GetPrivateProfileInt("Other", "Lead", 7, file), 12);
    EXPECT_EQ(GetPrivateProfileInt("Other", "None", 7, file), 7);

    std::string missing = dir.File("nope.ini");
    EXPECT_EQ(GetPrivateProfileString("A", "B", "def ", 255, missing), "def");
    EXPECT_TRUE(GetPrivateProfileSectionNames(32767, missing).empty());
    EXPECT_TRUE(GetPrivateProfileSection("A", 32767, missing).empty());
}

TEST(PrivateProfile, ListingsSkipCommentsAndKeepFileOrder)
{
    TempDir dir;
    std::string file = dir.File("sample.ini");
    ASSERT_TRUE(WriteFile(file, kSample));
    std::vector<std::string> names = GetPrivateProfileSectionNames(32767, file);
    EXPECT_EQ(names, (std::vector<std::string>{"Detector", "detector", "Other"}));
    std::vector<std::string> lines = GetPrivateProfileSection("detector", 32767, file);
    EXPECT_EQ(lines, (std::vector<std::string>{"Gain=10 ; coarse", "Peaking=2.4", "quoted=\"  padded  \"",
                                               "single='x'", "gain=second copy", "empty="}));
    EXPECT_EQ(GetPrivateProfileKeyNames("Other", 32767, file),
              (std::vector<std::string>{"Count", "Hex", "Junk", "Lead"}));
}

TEST(PrivateProfile, LongValuesAndSectionsAreCutAtTheBufferSize)
{
    TempDir dir;
    std::string file = dir.File("long.ini");
    std::string big(1000, 'v');
    std::string content = "[S]\r\nkey=" + big + "\r\n[L]\r\n";
    // 40,000 characters of lines.
    for (int i = 0; i < 2000; ++i)
        content += "K" + std::to_string(10000 + i) + "=value_xxxx\r\n";
    ASSERT_TRUE(WriteFile(file, content));
    EXPECT_EQ(GetPrivateProfileString("S", "key", "", 255, file), std::string(254, 'v'));
    std::vector<std::string> lines = GetPrivateProfileSection("L", 32767, file);
    size_t total = 0;
    for (const auto& l : lines)
        total += l.size() + 1;
    EXPECT_LE(total, 32766u);
    EXPECT_GE(total, 32766u - 20);
    EXPECT_EQ(lines.front(), "K10000=value_xxxx");
}

TEST(PrivateProfile, WritesKeepTheRestOfTheFile)
{
    TempDir dir;
    std::string file = dir.File("w.ini");
    ASSERT_TRUE(WriteFile(file, "; keep me\r\n[A]\r\nx=1 ; note\r\n\r\n[B]\r\ny=2\r\n"));
    ASSERT_TRUE(WritePrivateProfileString("a", "X", "5", file)); // replaces in place, keeps spelling
    ASSERT_TRUE(WritePrivateProfileString("A", "new", "n", file)); // appended at the end of [A]
    ASSERT_TRUE(WritePrivateProfileString("C", "z", "3", file)); // new section at the end
    EXPECT_EQ(ReadFile(file), "; keep me\r\n[A]\r\nx=5\r\nnew=n\r\n\r\n[B]\r\ny=2\r\n[C]\r\nz=3\r\n");

    ASSERT_TRUE(DeletePrivateProfileKey("A", "x", file));
    ASSERT_TRUE(DeletePrivateProfileKey("A", "not there", file));
    ASSERT_TRUE(DeletePrivateProfileSection("B", file));
    EXPECT_EQ(ReadFile(file), "; keep me\r\n[A]\r\nnew=n\r\n\r\n[C]\r\nz=3\r\n");

    ASSERT_TRUE(WritePrivateProfileSection("A", {"p=1", "q=2"}, file));
    EXPECT_EQ(GetPrivateProfileSection("A", 32767, file), (std::vector<std::string>{"p=1", "q=2"}));
    EXPECT_EQ(GetPrivateProfileString("C", "z", "", 255, file), "3");
}

TEST(PrivateProfile, WritingCreatesAMissingFileAndKeepsUnixLineEnds)
{
    TempDir dir;
    std::string file = dir.File("new.ini");
    ASSERT_TRUE(WritePrivateProfileString("Sec", "k", "v", file));
    EXPECT_EQ(ReadFile(file), "[Sec]\r\nk=v\r\n");

    std::string unix = dir.File("unix.ini");
    ASSERT_TRUE(WriteFile(unix, "[S]\na=1\n"));
    ASSERT_TRUE(WritePrivateProfileString("S", "b", "2", unix));
    EXPECT_EQ(ReadFile(unix), "[S]\na=1\nb=2\n");
}

TEST(PrivateProfile, AnEditByAnotherWriterIsSeenOnTheNextRead)
{
    TempDir dir;
    std::string file = dir.File("shared.ini");
    ASSERT_TRUE(WriteFile(file, "[S]\r\nk=old\r\n"));
    EXPECT_EQ(GetPrivateProfileString("S", "k", "", 255, file), "old");
    ASSERT_TRUE(WriteFile(file, "[S]\r\nk=new\r\n"));
    EXPECT_EQ(GetPrivateProfileString("S", "k", "", 255, file), "new");
}

TEST(PrivateProfile, AReadAfterAWriteReadsTheFileAsItIsNow)
{
    TempDir dir;
    const std::string file = dir.File("written.ini");
    // Another writer's file after ours: the read finds theirs.
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "mine", file));
    ASSERT_TRUE(WriteFile(file, "[S]\r\nk=theirs, longer\r\n"));
    EXPECT_EQ(GetPrivateProfileString("S", "k", "", 255, file), "theirs, longer");
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "mine", file));
    ASSERT_EQ(std::remove(file.c_str()), 0);
    EXPECT_EQ(GetPrivateProfileString("S", "k", "gone", 255, file), "gone");

    // A line ending in CR before a bare LF reads back without it: a write
    // after a write sees the file as it reads, not as the first write held it.
    ASSERT_TRUE(WriteFile(file, "[S]\na=1\r\r\n"));
    ASSERT_TRUE(WritePrivateProfileString("S", "b", "2", file));
    EXPECT_EQ(ReadFile(file), "[S]\na=1\r\nb=2\n");
    ASSERT_TRUE(WritePrivateProfileString("S", "c", "3", file));
    EXPECT_EQ(ReadFile(file), "[S]\na=1\nb=2\nc=3\n");
    {
        const PrivateProfileSnapshot snapshot(file);
        ASSERT_TRUE(WritePrivateProfileString("S", "c", "4", file));
        EXPECT_EQ(GetPrivateProfileString("S", "c", "", 255, file), "4");
        EXPECT_EQ(GetPrivateProfileString("S", "a", "", 255, file), "1");
    }
}

TEST(PrivateProfile, AWriteToAnUnwritablePlaceFailsAndChangesNothing)
{
    TempDir dir;
    std::string file = dir.File("no-such-folder/x.ini");
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", file));
    EXPECT_FALSE(WritePrivateProfileString("", "k", "v", dir.File("y.ini")));
}

namespace {

// Every kind of read of the sample, as one text to compare.
std::string AllReads(const std::string& file)
{
    std::string out;
    for (const char* section : {"Detector", "DETECTOR", " Other ", "detector", "missing"}) {
        for (const char* key : {"gain", "Peaking", "quoted", "single", "empty", "Extra", "Count", "Hex", "none"}) {
            out += GetPrivateProfileString(section, key, "dflt", 255, file) + "|";
            out += std::to_string(GetPrivateProfileInt(section, key, -1, file)) + "|";
        }
        for (std::size_t size : {std::size_t(255), std::size_t(8), std::size_t(2)}) {
            std::size_t listed = 0;
            for (const std::string& name : GetPrivateProfileKeyNames(section, size, file)) {
                out += name + ",";
                listed += name.size() + 1;
            }
            EXPECT_EQ(GetPrivateProfileKeyNamesLength(section, size, file), listed) << section << " " << size;
            for (const std::string& line : GetPrivateProfileSection(section, size, file))
                out += line + ";";
        }
        out += "\n";
    }
    for (const std::string& name : GetPrivateProfileSectionNames(4096, file))
        out += name + "/";
    return out;
}

} // namespace

TEST(PrivateProfile, ASnapshotAnswersAsTheFileDoesFromOneReading)
{
    TempDir dir;
    const std::string file = dir.File("sample.ini");
    ASSERT_TRUE(WriteFile(file, kSample));
    const std::string direct = AllReads(file);
    {
        const PrivateProfileSnapshot snapshot(file);
        EXPECT_EQ(AllReads(file), direct);

        // An edit by another writer is not seen while it lasts ...
        ASSERT_TRUE(WriteFile(file, "[Detector]\r\nGain=99\r\n"));
        EXPECT_EQ(GetPrivateProfileString("Detector", "Gain", "", 255, file), "10 ; coarse");
        // ... but a write through these functions is, with the rest of the
        // file as the write found it.
        ASSERT_TRUE(WritePrivateProfileString("Detector", "Peaking", "3.2", file));
        EXPECT_EQ(GetPrivateProfileString("Detector", "Peaking", "", 255, file), "3.2");
        EXPECT_EQ(GetPrivateProfileString("Detector", "Gain", "", 255, file), "99");
        EXPECT_EQ(GetPrivateProfileString("Other", "Count", "gone", 255, file), "gone");
    }
    ASSERT_TRUE(WriteFile(file, "[Detector]\r\nGain=7\r\n"));
    EXPECT_EQ(GetPrivateProfileString("Detector", "Gain", "", 255, file), "7") << "read anew once it is gone";
}

// A snapshot's index of a larger file: many sections sharing key names, a
// second header of a name already seen and keys before any header; every
// name asked in another case finds what a reading of the file finds.
TEST(PrivateProfile, ASnapshotOfManySectionsSharingKeyNamesAnswersAsTheFileDoes)
{
    std::string text = "early=before any section\r\n";
    for (int s = 0; s < 40; ++s) {
        text += "[Section " + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 12; ++k)
            text += "Key" + std::to_string(k) + "=" + std::to_string(s) + "." + std::to_string(k) + "\r\n";
        if (s % 7 == 3)
            text += "[SECTION " + std::to_string(s / 2) + "]\r\nKey1=shadowed\r\nonly=shadowed\r\n";
    }
    TempDir dir;
    const std::string file = dir.File("many.ini");
    ASSERT_TRUE(WriteFile(file, text));
    const auto reads = [&file] {
        std::string out;
        for (int s = -1; s <= 41; ++s) {
            const std::string section = "section " + std::to_string(s);
            for (const char* key : {"key0", "KEY5", "Key11", "key12", "early", "only"})
                out += GetPrivateProfileString(section, key, "-", 255, file) + "|";
            out += std::to_string(GetPrivateProfileKeyNamesLength(section, 255, file)) + "\n";
        }
        // Sections taken in turn, as a reader takes a value and its edit
        // text key after key: more sections and spellings than a reader
        // usually alternates between.
        for (int i = 0; i < 90; ++i) {
            const std::string section = (i % 2 ? " SECTION " : "section ") + std::to_string((i * 7) % 9 + 2);
            out += GetPrivateProfileString(section, i % 3 ? "key1" : "Key7", "-", 255, file) + "|";
        }
        return out;
    };
    const std::string direct = reads();
    EXPECT_NE(direct.find("|3.5|"), std::string::npos) << direct;
    EXPECT_EQ(direct.find("shadowed"), std::string::npos) << direct;
    const PrivateProfileSnapshot snapshot(file);
    EXPECT_EQ(reads(), direct);
}

// Many edits written at once leave the file exactly as the same edits
// written one by one do: first matches, duplicates, blank lines at a
// section's end, new sections and keys given again after an erase.
TEST(PrivateProfile, EditsAtOnceWriteWhatEditsOneByOneWrite)
{
    const std::string sample =
        std::string(kSample) + "\r\n\r\n[Tail]\r\nlast=1\r\n\r\n[Gap]\r\na=1\r\n\r\nb=2\r\n\r\n[Gap2]\r\nc=1\r\n\r\nd=2\r\n\r\n";
    std::vector<ProfileEdit> edits = {
        {"Detector", "GAIN", "11", false},      // the first of two copies, spelling kept
        {"detector", "new", "n1", false},       // before the blank line ending the section
        {"Detector", "new", "n2", false},       // the one just added
        {"Detector", "gain", "", true},         // the second copy now counts ...
        {"Detector", "Gain", "12", false},      // ... and is the one written
        {"Other", "Junk", "", true},
        {"Other", "Junk", "back", false},       // added again at the section's end
        {"Tail", "last", "", true},             // the section's only key
        {"Tail", "after", "a", false},
        {"Fresh", "one", "1", false},           // a new section at the end
        {"Mid", "x", "x", false},               // and another after it
        {"FRESH", "two", "2", false},           // into the first new one, before Mid
        {"Fresh", "one=x", "1", false},         // a line named one after the first one ...
        {"Fresh", "one", "5", false},           // ... which is still the one written
        {"Fresh", "one=x", "2", false},         // never found by its whole text: added again
        {"Missing", "k", "", true},
        {"Other", "missing", "", true},
        {" Other ", " Count ", "-1", false},
        // A key added and removed again, then the section's last key
        // removed: the next key goes after its new last key, before the
        // blank lines that now end it.
        {"Gap", "n1", "1", false},
        {"Gap", "n1", "", true},
        {"Gap", "b", "", true},
        {"Gap", "n2", "2", false},
        {"Gap", "n3", "3", false},
        // The last key removed while an added one stands: the next key
        // goes after the added one.
        {"Gap2", "m1", "1", false},
        {"Gap2", "d", "", true},
        {"Gap2", "m2", "2", false},
    };
    // Enough new keys in one section to outgrow the room first kept for
    // them; some erased, some given again.
    const std::vector<std::string> keys = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l",
                                           "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x"};
    for (const std::string& k : keys)
        edits.push_back({"Fresh", "key " + k, k, false});
    for (std::size_t i = 0; i < keys.size(); i += 5)
        edits.push_back({"fresh", "KEY " + keys[i], "", true});
    for (std::size_t i = 0; i < keys.size(); i += 3)
        edits.push_back({"FRESH", "Key " + keys[i], "again", false});
    TempDir dir;
    const std::string atOnce = dir.File("once.ini");
    const std::string oneByOne = dir.File("each.ini");
    ASSERT_TRUE(WriteFile(atOnce, sample));
    ASSERT_TRUE(WriteFile(oneByOne, sample));
    ASSERT_TRUE(WritePrivateProfileEdits(edits, atOnce));
    for (const ProfileEdit& e : edits) {
        if (e.erase)
            ASSERT_TRUE(DeletePrivateProfileKey(e.section, e.key, oneByOne)) << e.section << "/" << e.key;
        else
            ASSERT_TRUE(WritePrivateProfileString(e.section, e.key, e.value, oneByOne)) << e.section << "/" << e.key;
    }
    EXPECT_EQ(ReadFile(atOnce), ReadFile(oneByOne));
    EXPECT_EQ(GetPrivateProfileString("Detector", "gain", "", 255, atOnce), "12");
    EXPECT_EQ(GetPrivateProfileString("Fresh", "two", "", 255, atOnce), "2");

    // An edit that cannot be written fails the whole and changes nothing.
    const std::string before = ReadFile(atOnce);
    EXPECT_FALSE(WritePrivateProfileEdits({{"Other", "k", "v", false}, {"", "k", "v", false}}, atOnce));
    EXPECT_EQ(ReadFile(atOnce), before);
}
