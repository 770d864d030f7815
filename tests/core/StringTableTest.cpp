/*
 * Checks the resource string table: every id appears once, known ids give their text, unknown ids
 * give null or empty.
 */
#include "res/StringTable.h"

#include <gtest/gtest.h>

TEST(StringTableTest, EveryIdHasOneText)
{
    EXPECT_EQ(res::DuplicateStringIds(), std::vector<unsigned>{});
}

TEST(StringTableTest, LooksUpTextsByIdAndGivesNothingForUnknownIds)
{
    EXPECT_EQ(res::LoadString(4461), "The tag %1 is already used by another spectrum!");
    EXPECT_EQ(res::FindString(0xFFFFFFF0u), nullptr);
    EXPECT_EQ(res::LoadString(0xFFFFFFF0u), "");
}
