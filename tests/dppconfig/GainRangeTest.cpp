// The gain types: their coarse steps and ranges, the clamp and the nearest
// step.
#include "dppconfig/GainRange.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(GainRange, EachTypeHasRisingStepsWithinItsRange)
{
    // Each row gives a type's step count, first and last step, minimum, maximum and range text.
    const struct {
        int type;
        int count;
        double first, last, min, max;
        const char* text;
    } types[] = {
        {0, 16, 1.122, 101.828, 0.75, 150, "0.75 to 150"},   {1, 28, 1.0, 413.379, 0.75, 500, "0.75 to 500"},
        {2, 4, 1.571, 6.769, 1.0, 10, "1.0 to 10.0"},        {3, 2, 1, 10, 1.0, 10, "1x OR 10x"},
        {4, 4, 1.571, 6.769, 1.0, 10, "1.0 to 10.0"},        {5, 6, 4.008, 111.896, 3.0, 150, "3.00 to 150"},
        {6, 24, 1.0, 170.383, 0.75, 250, "0.75 to 250"},     {7, 6, 4.008, 80.088, 3.0, 150, "3.00 to 150"},
    };
    for (const auto& t : types) {
        SCOPED_TRACE(t.type);
        ASSERT_EQ(CGainRange::GetCoarseGainCount(t.type), t.count);
        const double* steps = CGainRange::GetCoarseGainTable(t.type);
        ASSERT_NE(steps, nullptr);
        EXPECT_DOUBLE_EQ(steps[0], t.first);
        EXPECT_DOUBLE_EQ(steps[t.count - 1], t.last);
        // Steps rise strictly and stay within the type's minimum and maximum.
        for (int i = 1; i < t.count; ++i)
            EXPECT_GT(steps[i], steps[i - 1]) << i;
        EXPECT_GE(steps[0], t.min);
        EXPECT_LE(steps[t.count - 1], t.max);
        EXPECT_EQ(CGainRange::GetMinGain(t.type), t.min);
        EXPECT_EQ(CGainRange::GetMaxGain(t.type), t.max);
        EXPECT_EQ(CGainRange::GetGainRangeText(t.type), t.text);
        EXPECT_EQ(CGainRange::CoarseGainItems(t.type).size(), static_cast<std::size_t>(t.count));
        // GainIndexItems runs up to the count, so indexes are 1-based.
        EXPECT_EQ(CGainRange::GainIndexItems(t.type).back(), std::to_string(t.count));
    }
    // The TQ4G and WK5 share their steps; OrvelD's are its input ranges.
    EXPECT_EQ(CGainRange::GetCoarseGainTable(2), CGainRange::GetCoarseGainTable(4));
    EXPECT_EQ(CGainRange::CoarseGainItems(3), (std::vector<std::string>{"1V", "10V"}));
    EXPECT_EQ(CGainRange::CoarseGainItems(0).front(), "1.122");
    // Types outside 0..7 have no table and no text, fall back to the 0.75..150 limits and have no
    // nearest step.
    for (int type : {-1, 8}) {
        EXPECT_EQ(CGainRange::GetCoarseGainCount(type), 0);
        EXPECT_EQ(CGainRange::GetCoarseGainTable(type), nullptr);
        EXPECT_EQ(CGainRange::GetGainRangeText(type), "");
        EXPECT_EQ(CGainRange::GetMinGain(type), 0.75);
        EXPECT_EQ(CGainRange::GetMaxGain(type), 150);
        EXPECT_EQ(CGainRange::NearestStep(10, type), -1);
    }
}

TEST(GainRange, TypesClampsAndNearestSteps)
{
    // Device type 5 is type 0, or 6 with extended gain. Type 6 with both options is type 1. Type
    // 10 is type 5, or 7 with the TQ4-X option, and extended gain does not change that. Type 4 has
    // no gain type.
    const int types[][4] = {
        // device_type, extended gain, TQ4-X option, type
        {5, 0, 0, 0}, {5, 1, 0, 6}, {6, 1, 1, 1}, {7, 0, 0, 2}, {8, 0, 0, 3}, {9, 0, 0, 4}, {10, 0, 0, 5},
        {10, 0, 1, 7}, {10, 1, 0, 5}, {4, 0, 0, -1},
    };
    for (const auto& t : types)
        EXPECT_EQ(CGainRange::GainTypeFor(t[0], t[1] != 0, t[2] != 0), t[3]) << t[0];

    const struct {
        const char* text;
        const char* clamped;
        bool in;
    } texts[] = {{"0.5", "0.75", false}, {"200", "150.0", false}, {"12.345", "12.3", true},
                 {"150", "150.0", true}, {"x", "0.75", false},    {"0.75x", "0.8", true}};
    for (const auto& t : texts) {
        EXPECT_EQ(CGainRange::ClampGainText(t.text, 0), t.clamped) << t.text;
        EXPECT_EQ(CGainRange::IsGainInRange(t.text, 0), t.in) << t.text;
    }
    // A NaN clamps to the type's minimum.
    EXPECT_EQ(CGainRange::ClampGain(-3, 5), 3.0);
    EXPECT_EQ(CGainRange::ClampGain(1e9, 1), 500);
    EXPECT_EQ(CGainRange::ClampGain(std::nan(""), 0), 0.75);

    // Upwards from the first step while the next is strictly nearer.
    EXPECT_EQ(CGainRange::NearestStep(20, 0), 9);
    EXPECT_EQ(CGainRange::NearestStep(1000, 0), 15);
    EXPECT_EQ(CGainRange::NearestStep(0, 0), 0);
    // 5.5 is 4.5 from both 1 and 10. Since 10 is not strictly nearer, the search stays at index 0.
    // For 6, 10 is at 4 against 5, so the search moves to index 1.
    EXPECT_EQ(CGainRange::NearestStep(5.5, 3), 0) << "1 is nearer than 10";
    EXPECT_EQ(CGainRange::NearestStep(6, 3), 1);
}
