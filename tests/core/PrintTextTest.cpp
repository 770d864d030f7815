// The texts of a printout's page.
#include "core/PrintText.h"

#include <gtest/gtest.h>


// Two spaces, the path padded to 60 characters, four spaces, then the tag; a longer path is kept
// whole with no padding.
TEST(PrintText, HeaderLinesHaveNoLengthLimit)
{
    EXPECT_EQ(CPrintText::HeaderLine1("a.mca", "T1"), "  a.mca" + std::string(55, ' ') + "    T1");
    const std::string longPath(3000, 'p');
    EXPECT_EQ(CPrintText::HeaderLine1(longPath, "T"), "  " + longPath + "    T");
    EXPECT_EQ(CPrintText::HeaderLine2("date", "desc"), "date  desc");
    EXPECT_EQ(CPrintText::DateText("01/02/2024 10:00:00"), "01/02/2024 10:00:00");
    // An empty date gives the current time in ctime's 25-character form, newline included.
    const std::string now = CPrintText::DateText("");
    ASSERT_EQ(now.size(), 25u) << now;
    EXPECT_EQ(now.back(), '\n') << "as ctime writes it";
}

TEST(PrintText, LinesAndTwoColumns)
{
    // Splits at CRLF, so a trailing CRLF adds a final empty line and empty text gives one empty
    // line.
    EXPECT_EQ(CPrintText::SplitLines(""), (std::vector<std::string>{""}));
    EXPECT_EQ(CPrintText::SplitLines("a\r\nb\r\n"), (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(CPrintText::SplitLines("one"), (std::vector<std::string>{"one"}));
    int next = 0;
    // Five items in columns at x 0 and 300, starting at y 100 with a step of 20: pairs share a row
    // and the odd fifth item opens a third row at 140.
    const auto at = CPrintText::TwoColumnPositions(5, 100, 300, 20, next);
    ASSERT_EQ(at.size(), 5u);
    EXPECT_EQ(at[0], std::make_pair(0, 100));
    EXPECT_EQ(at[1], std::make_pair(300, 100));
    EXPECT_EQ(at[2], std::make_pair(0, 120));
    EXPECT_EQ(at[3], std::make_pair(300, 120));
    EXPECT_EQ(at[4], std::make_pair(0, 140));
    EXPECT_EQ(next, 140) << "y + 2 line steps";
}
