/*
 * Tests loading of the line library: parsing "energy,label" lines, sorting them by energy with
 * equal energies kept in file order, single insertions, the lookup near an energy, and reloads
 * that replace the contents. Loaded writes the bytes to a temporary file and loads it with Load.
 * InsertedOneByOne builds the expected library by feeding the file's lines to InsertLine one at a
 * time. The last test compares that result with both Load and LoadText.
 */
#include "spectrum/Lib.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace {

// The library is loaded while dir is still in scope. EXPECT rather than ASSERT lets the helper
// return a value even when writing or loading fails.
CLib Loaded(const std::string& bytes)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("x.lib");
    EXPECT_TRUE(testsupport::WriteFile(path, bytes));
    CLib lib;
    EXPECT_EQ(lib.Load(path), 1);
    return lib;
}

} // namespace

TEST(LineLibrary, CommentsOnly)
{
    CLib lib = Loaded("; X-ray lines\r\n;second\r\n");
    EXPECT_EQ(lib.m_nLines, 0);
    EXPECT_EQ(lib.m_bHasComments, 1);
}

TEST(LineLibrary, LinesAndLabels)
{
    // Seven entries come from this text: the blank line, "abc,Unknown" and "x;y" each count. Only
    // a leading ';' marks a comment, and text that is not a number reads as energy 0.
    CLib lib = Loaded("6.4,  Fe Ka\r\n6.4\r\n\r\n 1.5e1 ,W La, extra \r\nabc,Unknown\nx;y\n8.0,\tCu Ka");
    ASSERT_EQ(lib.m_nLines, 7);
    EXPECT_EQ(lib.m_bHasComments, 0);
    // The three zeros come from the blank line, "abc" and "x;y", in that order, which matches the
    // labels "", "Unknown" and "" below.
    EXPECT_EQ(lib.m_energies, (std::vector<double>{0.0, 0.0, 0.0, 6.4, 6.4, 8.0, 15.0}));
    // Equal energies in file order; blanks after the comma skipped, the CR
    // of CR LF gone, no further trimming.
    EXPECT_EQ(lib.m_texts, (std::vector<std::string>{"", "Unknown", "", "Fe Ka", "", "Cu Ka", "W La, extra "}));
}

TEST(LineLibrary, EqualEnergiesKeepTheirFileOrderAndASecondLoadReplaces)
{
    // After a stable sort the order is 5 a, 6 x, then 7 b, c, d as they appear in the file.
    CLib lib = Loaded("7,b\n5,a\n7,c\n6,x\n7,d\n");
    ASSERT_EQ(lib.m_nLines, 5);
    EXPECT_EQ(lib.m_texts, (std::vector<std::string>{"a", "x", "b", "c", "d"}));
    // InsertLine returns the new count and places the line after every existing line of equal
    // energy.
    EXPECT_EQ(lib.InsertLine(7.0, "e"), 6);
    EXPECT_EQ(lib.m_texts.back(), "e");
    EXPECT_EQ(lib.InsertLine(-1.0, "first"), 7);
    EXPECT_EQ(lib.m_texts.front(), "first");

    testsupport::TempDir dir;
    testsupport::WriteFile(dir.File("b.lib"), ";c\n1,one\n");
    // A reload replaces both the lines and the comment flag. A failed load at 61 clears both and
    // returns 0.
    ASSERT_EQ(lib.Load(dir.File("b.lib")), 1);
    EXPECT_EQ(lib.m_nLines, 1);
    EXPECT_EQ(lib.m_texts[0], "one");
    EXPECT_EQ(lib.m_bHasComments, 1);
    EXPECT_EQ(lib.Load(dir.File("missing.lib")), 0);
    EXPECT_EQ(lib.m_nLines, 0);
    EXPECT_EQ(lib.m_bHasComments, 0);
}

TEST(LineLibrary, LinesNearAnEnergy)
{
    CLib lib = Loaded("5.4,a\n5.5,b\n6.0,c\n6.5,d\n6.6,e\n");
    int first = 0, last = 0;
    // The result is the half-open index range [first, last). Here it is 1..4, covering 5.5, 6.0
    // and 6.5. An energy with no line nearby gives an empty range.
    lib.GetLinesNear(6.0, 0.5, first, last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 4) << "5.5 to 6.5 inclusive";
    lib.GetLinesNear(100.0, 1.0, first, last);
    EXPECT_EQ(first, last);
}

TEST(LineLibrary, LongFilesAcrossReadBuffers)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += std::to_string(2000 - i) + ".5,line " + std::to_string(i) + "\r\n";
    CLib lib = Loaded(text);
    ASSERT_EQ(lib.m_nLines, 2000);
    EXPECT_EQ(lib.m_energies.front(), 1.5);
    EXPECT_EQ(lib.m_texts.front(), "line 1999");
    EXPECT_EQ(lib.m_energies.back(), 2000.5);
    EXPECT_TRUE(std::is_sorted(lib.m_energies.begin(), lib.m_energies.end()));
    CLib fromText;
    fromText.LoadText(text);
    EXPECT_EQ(fromText.m_texts, lib.m_texts);
}

namespace {

// The library that inserting the file's lines one by one, in file order,
// gives: each line's energy and label as the loader reads it, put before the
// first line of larger energy.
CLib InsertedOneByOne(const std::string& text)
{
    CLib lib;
    std::size_t start = 0;
    while (start < text.size()) {
        // A final piece with no newline is still taken. A CR left at the end of a piece is dropped
        // by LoadText.
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos)
            nl = text.size();
        CLib one;
        one.LoadText(text.substr(start, nl - start));
        // Comment lines load as zero entries and are skipped here.
        if (one.m_nLines == 1)
            lib.InsertLine(one.m_energies[0], one.m_texts[0]);
        start = nl + 1;
    }
    return lib;
}

} // namespace

TEST(LineLibrary, LoadingOrdersAsInsertingLineByLine)
{
    std::mt19937 rng(17);
    auto lines = [](const std::vector<std::string>& v) {
        std::string text;
        for (const std::string& l : v)
            text += l + "\r\n";
        return text;
    };
    // Few distinct energies among many lines: equal energies everywhere.
    std::vector<std::string> ties;
    for (int i = 0; i < 3000; ++i)
        ties.push_back(std::to_string(rng() % 40) + "." + std::to_string(rng() % 3) + ",line " + std::to_string(i));
    std::vector<std::string> duplicates;
    for (int i = 0; i < 500; ++i)
        duplicates.push_back(i % 7 == 0 ? "6.404,Fe Ka" : std::to_string(i % 11) + ",x");
    std::vector<std::string> ascending, descending;
    for (int i = 0; i < 2000; ++i) {
        ascending.push_back(std::to_string(i / 3) + ".25,up " + std::to_string(i));
        descending.push_back(std::to_string(2000 - i / 3) + ".25,down " + std::to_string(i));
    }
    std::vector<std::string> shuffled = ascending;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    // Zeros of both signs, lines without a number or a comma, infinities,
    // comments and blank lines among numbers.
    const std::vector<std::string> odd = {"5,a", "-0,minus zero", "0,zero", ";c", "", "abc,text", "1e999,huge",
                                          "-1e999,tiny", "5", "-0.0,mz2", "  3.5e0 ,  b", "0x10,hex", "5,c", ".5,d"};

    for (const auto& [what, text] : std::vector<std::pair<const char*, std::string>>{
             {"equal energies", lines(ties)},
             {"duplicate lines", lines(duplicates)},
             {"sorted", lines(ascending)},
             {"reversed", lines(descending)},
             {"shuffled", lines(shuffled)},
             {"zeros, words and infinities", lines(odd) + "7,no line end"}}) {
        SCOPED_TRACE(what);
        const CLib expected = InsertedOneByOne(text);
        CLib lib = Loaded(text);
        EXPECT_EQ(lib.m_nLines, expected.m_nLines);
        EXPECT_EQ(lib.m_texts, expected.m_texts);
        ASSERT_EQ(lib.m_energies.size(), expected.m_energies.size());
        // Vector equality treats -0 and 0 as equal, so the sign check is what verifies which zero
        // ends up at each index.
        for (std::size_t i = 0; i < lib.m_energies.size(); ++i)
            ASSERT_EQ(std::signbit(lib.m_energies[i]), std::signbit(expected.m_energies[i])) << i;
        EXPECT_EQ(lib.m_energies, expected.m_energies);
        CLib fromText;
        fromText.LoadText(text);
        EXPECT_EQ(fromText.m_texts, expected.m_texts);
    }
}
