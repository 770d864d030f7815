/*
 * Checks two text helpers of CCfgStrUtil on table and edge cases. ReplaceAll replaces left to
 * right without overlap. FindSplitPosition picks where a long command text may be cut after a ';'
 * within its first 512 characters.
 */
#include "dppconfig/CfgStrUtil.h"

#include <gtest/gtest.h>

TEST(CfgStrUtil, ReplaceAll)
{
    const CCfgStrUtil u;
    struct Case {
        const char* text;
        const char* find;
        const char* replacement;
        const char* expected;
    };
    const Case cases[] = {
        {"PURE=OFF;RTDE=OFF;", "OFF;", "OF;", "PURE=OF;RTDE=OF;"},
        {"TPEA=4.8US;TFLA=0.8US;", "US;", ";", "TPEA=4.8;TFLA=0.8;"},
        {"SCOE=RISING;GPED=FALLING;", "RISING;", "RI;", "SCOE=RI;GPED=FALLING;"},
        {"AA", "A", "AA", "AAAA"},           // the replacement is not searched again
        {"AAA", "AA", "B", "BA"},            // occurrences do not overlap
        {"", "X", "Y", ""},
        {"abc", "abc", "", ""},
        {"abc", "", "X", "abc"},            // an empty find changes nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(u.ReplaceAll(c.text, c.find, c.replacement), c.expected) << c.text << " " << c.find;
}

TEST(CfgStrUtil, FindSplitPosition)
{
    const CCfgStrUtil u;
    auto ending = [](std::size_t length, std::size_t semiAt) {
        std::string t(length, 'A');
        t[semiAt] = ';';
        return t;
    };
    // FindSplitPosition returns the number of characters up to and including the last ';' among
    // the first 512, or 0 when none lies there; a ';' at index 511 gives 512, and one at index 512
    // gives 0.
    EXPECT_EQ(u.FindSplitPosition(ending(600, 511)), 512) << "the 512th character is ';'";
    EXPECT_EQ(u.FindSplitPosition(ending(511, 510)), 511);
    EXPECT_EQ(u.FindSplitPosition(ending(600, 512)), 0) << "the first ';' lies past 512 characters";
    EXPECT_EQ(u.FindSplitPosition(std::string(600, 'A')), 0);
    EXPECT_EQ(u.FindSplitPosition(""), 0);

    // The loop builds 64 items of 11 characters, 704 in all. Forty-six items end at 506, and the
    // 47th would end at 517, past 512, so the cut falls after the 46th.
    std::string items;
    while (items.size() < 700)
        items += "TPEA=4.800;";
    const int split = u.FindSplitPosition(items);
    EXPECT_EQ(split, 506) << "46 items of 11 characters";
    EXPECT_EQ(items[split - 1], ';');
    // A trailing piece without ';' is left out, so the result is 8 and not the text's length of 9.
    EXPECT_EQ(u.FindSplitPosition("A=1;B=2;C"), 8);
}
