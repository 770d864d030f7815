// The peaking-time and flat-top lists of both clocks, the bands, the flat top
// the repeat run uses and the raise above the fast peaking time.
#include "dppconfig/PeakingTimeList.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Nanoseconds as the lists show them, "%lu.%03lu" of whole nanoseconds.
std::string Ns(long long ns)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld.%03lld", ns / 1000, ns % 1000);
    return buf;
}

// The lists computed apart, in whole nanoseconds: peaking times 800 ns x n,
// then doubled up to four times for n = 5..8 (at 80 MHz 50 and 100 ns first,
// then a quarter of each); flat tops of band b 50 ns x k x 2^(b-1) for
// k = 1..8 and 12..60 in fours, then 3150 ns x 2^(b-1), a quarter at 80 MHz,
// truncated.
std::vector<std::string> PeakingTimes(bool mhz80)
{
    std::vector<long long> at20;
    for (int n = 1; n <= 8; ++n)
        at20.push_back(800LL * n);
    for (int j = 1; j <= 4; ++j)
        for (int n = 5; n <= 8; ++n)
            at20.push_back((800LL * n) << j);
    std::vector<std::string> out;
    if (mhz80)
        out = {Ns(50), Ns(100)};
    for (long long ns : at20)
        out.push_back(Ns(mhz80 ? ns / 4 : ns));
    return out;
}

std::vector<std::string> FlatTops(int band, bool mhz80)
{
    std::vector<long long> ns4; // four times the nanoseconds at 20 MHz
    for (int k = 1; k <= 8; ++k)
        ns4.push_back(200LL * k << (band - 1));
    for (int k = 12; k <= 60; k += 4)
        ns4.push_back(200LL * k << (band - 1));
    ns4.push_back(12600LL << (band - 1));
    std::vector<std::string> out;
    for (long long q : ns4)
        out.push_back(Ns(mhz80 ? q / 16 : q / 4));
    return out;
}

} // namespace

TEST(PeakingTimeList, ListsOfBothClocks)
{
    for (bool mhz80 : {false, true}) {
        SCOPED_TRACE(mhz80 ? "80 MHz" : "20 MHz");
        CPeakingTimeList list;
        list.SetClock(mhz80);
        list.FillPeakingTimes();
        ASSERT_EQ(list.PeakingTimes().size(), mhz80 ? 26u : 24u);
        EXPECT_EQ(list.PeakingTimes(), PeakingTimes(mhz80));
        EXPECT_EQ(list.PeakingIndex(), 0);
        EXPECT_EQ(list.FlatTopIndex(), 0);
        EXPECT_EQ(list.Band(), 1);
        // Each peaking time's flat tops are its band's; the band follows the
        // time at 20 MHz (the first ten 80 MHz times are all band 1).
        for (int i = 0; i < static_cast<int>(list.PeakingTimes().size()); ++i) {
            list.SelectPeakingTime(i);
            const double at20 = std::stod(list.GetPeakingTimeText(i, true));
            const int band = at20 < 7 ? 1 : at20 < 14 ? 2 : at20 < 30 ? 3 : at20 < 60 ? 4 : 5;
            EXPECT_EQ(list.Band(), band) << i;
            ASSERT_EQ(list.FlatTops(), FlatTops(band, mhz80)) << i;
        }
    }
    CPeakingTimeList list;
    list.SetClock(true);
    list.FillPeakingTimes();
    EXPECT_EQ(list.FlatTops().front(), "0.012");
    EXPECT_EQ(list.FlatTops().back(), "0.787");
    list.SetClock(false);
    list.FillPeakingTimes();
    list.SelectPeakingTime(23);
    EXPECT_EQ(list.FlatTops().back(), "50.400");
    EXPECT_EQ(list.Multiplier(), 8);
}

TEST(PeakingTimeList, TextsAndTheRepeatRunsFlatTop)
{
    CPeakingTimeList list;
    EXPECT_EQ(list.GetPeakingTimeText(24, false), "102.400");
    EXPECT_EQ(list.GetPeakingTimeText(25, false), "102.400");
    EXPECT_EQ(list.GetPeakingTimeText(26, false), "");
    EXPECT_EQ(list.GetPeakingTimeText(-1, false), "");
    EXPECT_EQ(list.GetFlatTopText(23, 0.2), "0.800") << "band 5 starts above the request";
    EXPECT_EQ(list.GetFlatTopText(3, 0.2), "0.200");
    EXPECT_EQ(list.GetFlatTopText(3, 0.37), "0.350") << "the largest not above the request";
    EXPECT_EQ(list.GetFlatTopText(3, 99), "3.150");
    list.SetClock(true);
    EXPECT_EQ(list.GetPeakingTimeText(0, false), "0.050");
    EXPECT_EQ(list.GetPeakingTimeText(0, true), "0.800");
    EXPECT_EQ(list.GetPeakingTimeText(25, false), "25.600");
    EXPECT_EQ(list.GetFlatTopText(0, 0.2), "0.200");

    EXPECT_EQ(CPeakingTimeList::FormatMicroseconds(0.0125), "0.012");
    EXPECT_EQ(CPeakingTimeList::FormatMicroseconds(50.4), "50.400");
    EXPECT_EQ(CPeakingTimeList::FormatMicroseconds(-1), "0.000");
}

TEST(PeakingTimeList, TheFlatTopStaysAboveTheFastPeakingTime)
{
    CPeakingTimeList list;
    list.SetClock(false);
    list.FillPeakingTimes();
    list.SelectPeakingTime(11); // 12.800: band 2
    ASSERT_EQ(list.PeakingTimes()[11], "12.800");
    EXPECT_EQ(list.Band(), 2);
    EXPECT_EQ(list.FlatTops().front(), "0.100");
    list.StoreFlatTopSelection(1); // 0.200
    EXPECT_FALSE(list.RaiseFlatTopForFastPeaking("200"));
    EXPECT_TRUE(list.RaiseFlatTopForFastPeaking("800"));
    EXPECT_EQ(list.SelectedFlatTop(), "1.200") << "the first above 0.8";
    EXPECT_FALSE(list.RaiseFlatTopForFastPeaking("800"));
    EXPECT_TRUE(list.RaiseFlatTopForFastPeaking("100000"));
    EXPECT_EQ(list.SelectedFlatTop(), "6.300") << "the last when none is above";
    list.StoreFlatTopSelection(99);
    EXPECT_EQ(list.FlatTopIndex(), 0);
}
