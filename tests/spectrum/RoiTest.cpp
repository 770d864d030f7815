/*
 * Checks the statistics a region of interest computes over a count array, and the ordered list
 * that holds regions. Calc runs one entry's calculation over the whole array. Settings picks the
 * width method, the centroid method, the background channels per side and the net area a peak
 * needs to be good. The cases work through hand-computed triangles, a table of bad, marginal and
 * good peaks, background subtraction, fits, clamping and smoothing. The last test covers the
 * list's ordering, its selection tracking and its lookup.
 */
#include "spectrum/Roi.h"

#include "tests/spectrum/Peaks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

// Channels 1..19 of a 21-channel region 0..20 carry a triangle of net counts
// 40, 80, 120, 160, 200, 160, 120, 80, 40 centred on channel 10 above a flat
// background; net area 1000.
std::vector<double> Triangle(double background, int channels = 64)
{
    // The nine net values go into indices 6 to 14, so the maximum of 200 sits at channel 10 and
    // the net sums to 40 + 80 + ... + 40 = 1000.
    std::vector<double> y(static_cast<std::size_t>(channels), background);
    const double net[] = {40, 80, 120, 160, 200, 160, 120, 80, 40};
    for (int k = 0; k < 9; ++k)
        y[static_cast<std::size_t>(6 + k)] += net[k];
    return y;
}


CRoiEntry Calc(const std::vector<double>& y, int start, int end, const CRoiSettings& set)
{
    // The entry gets the whole array and its length, so only its own start and end decide which
    // channels it reads.
    CRoiEntry r(start, end);
    r.Calculate(y.data(), static_cast<int>(y.size()), set);
    return r;
}

CRoiSettings Settings(int fwhm = 0, int centroid = 0, int background = 1, int good = 100)
{
    // The defaults are the normal width and centroid methods, one background channel on each side
    // and a good-peak level of 100.
    CRoiSettings s;
    s.m_nFWHMCalcMethod = fwhm;
    s.m_nCentroidCalcMethod = centroid;
    s.background_channels = background;
    s.good_peak_level = good;
    return s;
}

} // namespace

TEST(RoiStatistics, HandComputedTrianglePerMethod)
{
    // With no background the half maximum is 100, crossed between channel 7 (80) and channel 8
    // (120) at 7.5 and mirrored at 12.5, for a width of 5. At 61 % the level is 122, crossed at 8
    // + 2/40 = 8.05, giving 3.9. The variance is 2 × (40·16 + 80·9 + 120·4 + 160·1) / 1000 = 4, so
    // sigma 2 gives 2.3548 × 2. With the median centroid the variance method falls back to the
    // crossings.
    const std::vector<double> y = Triangle(0.0);
    struct Case {
        const char* what;
        CRoiSettings set;
        int status;
        double centroid, fwhm, left, half;
    } cases[] = {
        {"normal", Settings(0, 0), ROI_STATUS_GOOD, 10.0, 5.0, 7.5, 100.0},
        {"percent is measured as normal", Settings(2, 0), ROI_STATUS_GOOD, 10.0, 5.0, 7.5, 100.0},
        {"61 % of the maximum", Settings(5, 0), ROI_STATUS_GOOD, 10.0, 3.9, 8.05, 122.0},
        {"variance", Settings(4, 0), ROI_STATUS_GOOD, 10.0, 2.3548 * 2.0, 7.5, 100.0},
        {"variance only with the normal centroid", Settings(4, 1), ROI_STATUS_GOOD, 10.0, 5.0, 7.5, 100.0},
        {"median centroid", Settings(0, 1), ROI_STATUS_GOOD, 10.0, 5.0, 7.5, 100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CRoiEntry r = Calc(y, 0, 20, c.set);
        EXPECT_EQ(r.m_nStatus, c.status);
        EXPECT_DOUBLE_EQ(r.m_dGross, 1000.0);
        EXPECT_DOUBLE_EQ(r.m_dNet, 1000.0);
        EXPECT_NEAR(r.m_dCentroid, c.centroid, 1e-12);
        EXPECT_NEAR(r.m_dFWHM, c.fwhm, 1e-9);
        EXPECT_NEAR(r.m_dLeftEdge, c.left, 1e-12);
        EXPECT_NEAR(r.m_dRightEdge, 20.0 - c.left, 1e-12) << "the crossings, whatever replaces the width";
        EXPECT_DOUBLE_EQ(r.m_dHalfMax, c.half);
        // The uncertainty is 100 · √gross / net, in percent. With no background both are 1000,
        // about 3.16 %.
        EXPECT_NEAR(r.m_dUncertainty, 100.0 * std::sqrt(1000.0) / 1000.0, 1e-12);
    }
}

TEST(RoiStatistics, StatusTable)
{
    std::vector<double> zero(32, 0.0);
    auto withPeak = [](double background, double height) {
        std::vector<double> y(32, background);
        y[5] += height;
        return y;
    };
    // The counts 20, 60, 150 and 300 sit in channels 2 to 5 and sum to 530. The maximum, in
    // channel 5, is next to channel 6, the end of the region 0..6.
    const std::vector<double> touching = [] {
        std::vector<double> y(32, 0.0);
        const double net[] = {0, 20, 60, 150, 300};
        for (int i = 0; i < 5; ++i)
            y[static_cast<std::size_t>(1 + i)] = net[i];
        return y;
    }();
    // The region 10..13 has four channels, fewer than the five that two background channels per
    // side plus one need. A net of 50 is the least that counts at all. On a background of 100, the
    // nine inner channels of 0..10 hold B = 900, so 3√B = 90 separates 80 from 100. Without
    // background channels the whole of 5..15 is net.
    struct Case {
        const char* what;
        std::vector<double> y;
        int start, end;
        CRoiSettings set;
        int status;
        double net;
    } cases[] = {
        {"narrower than 2b + 1", Triangle(0), 10, 13, Settings(0, 0, 2), ROI_STATUS_BAD, 0.0},
        {"flat", std::vector<double>(32, 7.0), 0, 10, Settings(), ROI_STATUS_BAD, 0.0},
        {"net 49", withPeak(0, 49), 0, 10, Settings(), ROI_STATUS_BAD, 0.0},
        {"net 50 without background", withPeak(0, 50), 0, 10, Settings(), ROI_STATUS_MARGINAL, 50.0},
        {"net 80 within 3 sqrt(B) = 90", withPeak(100, 80), 0, 10, Settings(), ROI_STATUS_BAD, 0.0},
        {"net 100 above 3 sqrt(B)", withPeak(100, 100), 0, 10, Settings(0, 0, 1, 0), ROI_STATUS_GOOD, 100.0},
        {"below the good peak level", Triangle(0), 0, 20, Settings(0, 0, 1, 2000), ROI_STATUS_MARGINAL, 1000.0},
        {"a negative level is a huge unsigned one", Triangle(0), 0, 20, Settings(0, 0, 1, -1), ROI_STATUS_MARGINAL,
         1000.0},
        {"a peak touching the region's end", touching, 0, 6, Settings(0, 0, 1, 0), ROI_STATUS_MARGINAL, 530.0},
        {"no background channels", Triangle(0), 5, 15, Settings(0, 0, 0), ROI_STATUS_GOOD, 1000.0},
        {"empty counts", zero, 0, 31, Settings(), ROI_STATUS_BAD, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CRoiEntry r = Calc(c.y, c.start, c.end, c.set);
        EXPECT_EQ(r.m_nStatus, c.status);
        EXPECT_DOUBLE_EQ(r.m_dNet, c.net);
        // A bad region reports no centroid, width or uncertainty; a marginal one keeps its
        // centroid and uncertainty but gets no width.
        if (c.status == ROI_STATUS_BAD) {
            EXPECT_EQ(r.m_dCentroid, 0.0);
            EXPECT_EQ(r.m_dFWHM, 0.0);
            EXPECT_EQ(r.m_dUncertainty, 0.0);
        }
        if (c.status == ROI_STATUS_MARGINAL) {
            EXPECT_EQ(r.m_dFWHM, 0.0);
            EXPECT_GT(r.m_dCentroid, 0.0);
            EXPECT_GT(r.m_dUncertainty, 0.0);
        }
    }
}

TEST(RoiStatistics, MarginalPeakHasCentroidAreaAndUncertainty)
{
    std::vector<double> y(32, 0.0);
    // A lone 50 in channel 5 is just enough for a marginal peak. Its centroid is that channel and
    // its uncertainty is 100 · √50 / 50, about 14.1 %.
    y[5] = 50.0;
    const CRoiEntry r = Calc(y, 0, 10, Settings());
    EXPECT_EQ(r.m_nStatus, ROI_STATUS_MARGINAL);
    EXPECT_DOUBLE_EQ(r.m_dCentroid, 5.0);
    EXPECT_DOUBLE_EQ(r.m_dGross, 50.0);
    EXPECT_NEAR(r.m_dUncertainty, 100.0 * std::sqrt(50.0) / 50.0, 1e-12);
}

TEST(RoiStatistics, LinearBackgroundIsSubtracted)
{
    // Background rising from 10 to 30 across the region, peak of net 1000.
    std::vector<double> y(64);
    for (int x = 0; x < 64; ++x)
        y[static_cast<std::size_t>(x)] = 10.0 + x;
    const double net[] = {40, 80, 120, 160, 200, 160, 120, 80, 40};
    for (int k = 0; k < 9; ++k)
        y[static_cast<std::size_t>(6 + k)] += net[k];
    const CRoiEntry r = Calc(y, 0, 20, Settings());
    // bL = 10, bR = 30, L = 19: B = 20 * 19 = 380.
    const double gross = 1000.0 + 19 * 10.0 + (1 + 19) * 19 / 2.0;
    EXPECT_DOUBLE_EQ(r.m_dGross, gross);
    EXPECT_DOUBLE_EQ(r.m_dNet, gross - 380.0);
    EXPECT_EQ(r.m_nStatus, ROI_STATUS_GOOD);
}

TEST(RoiStatistics, MedianCentroidIsAWholeChannel)
{
    const std::vector<double> y = GaussianCounts(128, 60.37, 4.0, 500.0, 3.0);
    const CRoiEntry r = Calc(y, 40, 80, Settings(0, 1));
    ASSERT_GE(r.m_nStatus, ROI_STATUS_MARGINAL);
    // The median method returns a whole channel, here within one channel of 60.
    EXPECT_EQ(r.m_dCentroid, std::floor(r.m_dCentroid));
    EXPECT_NEAR(r.m_dCentroid, 60.0, 1.0);
}

TEST(RoiStatistics, WidthAt61PercentIsAbout084OfTheHalfMaximumWidth)
{
    const std::vector<double> y = GaussianCounts(256, 128.0, 8.0, 2000.0, 0.0);
    const CRoiEntry half = Calc(y, 80, 176, Settings(0));
    const CRoiEntry n61 = Calc(y, 80, 176, Settings(5));
    ASSERT_EQ(half.m_nStatus, ROI_STATUS_GOOD);
    ASSERT_EQ(n61.m_nStatus, ROI_STATUS_GOOD);
    // For a Gaussian, the width at a fraction f of the maximum grows as √(ln(1/f)). So the ratio
    // to the half-maximum width is √(ln(1/0.61) / ln 2) ≈ 0.844.
    EXPECT_NEAR(n61.m_dFWHM / half.m_dFWHM, 0.844, 0.01);
}

TEST(RoiStatistics, GaussModesTakeTheFit)
{
    const std::vector<double> y = GaussianCounts(512, 200.4, 3.0, 1000.0, 10.0);
    // Width method 3 with centroid method 2 takes the fitted values. The expected width 7.0645 is
    // 2.3548 × 3, and the expected net 7519.9 is 1000 × 3 × √(2π).
    const CRoiEntry g = Calc(y, 175, 225, Settings(3, 2));
    EXPECT_EQ(g.m_nStatus, ROI_STATUS_GOOD);
    EXPECT_NEAR(g.m_dFWHM, 7.0645, 1e-3);
    EXPECT_NEAR(g.m_dNet, 7519.9, 0.1);
    EXPECT_NEAR(g.m_dCentroid, 200.4, 1e-4);

    // A refused fit leaves the ordinary statistics.
    const CRoiEntry plain = Calc(y, 175, 225, Settings(0, 0));
    // Thirty background channels per side need a region of 61 channels, and 175..225 has 51, so
    // the region is bad before any fit is tried.
    const CRoiEntry refused = Calc(y, 175, 225, Settings(3, 2, 30));
    EXPECT_EQ(refused.m_nStatus, ROI_STATUS_BAD) << "30 background channels leave no room";
    // The region 197..203 has seven channels, so the fit is refused and every field matches the
    // normal method's result.
    const CRoiEntry narrow = Calc(y, 197, 203, Settings(3, 0, 1));
    const CRoiEntry narrowPlain = Calc(y, 197, 203, Settings(0, 0, 1));
    EXPECT_EQ(narrow.m_nStatus, narrowPlain.m_nStatus);
    EXPECT_EQ(narrow.m_dFWHM, narrowPlain.m_dFWHM) << "seven channels are too few for a fit";
    EXPECT_EQ(narrow.m_dNet, narrowPlain.m_dNet);
    EXPECT_NE(plain.m_dFWHM, g.m_dFWHM);
}

TEST(RoiStatistics, RegionsOutsideTheCountsAreClamped)
{
    // The array has 21 channels, 0..20, holding the triangle on a background of 5. The regions
    // reach below 0, beyond 20, or lie wholly past the end.
    const std::vector<double> y = Triangle(5.0, 21);
    for (auto [s, e] : {std::pair{-10, 20}, std::pair{0, 5000}, std::pair{-3, 99}, std::pair{30, 40}}) {
        SCOPED_TRACE(s);
        for (int fwhm : {0, 1, 3}) {
            CRoi roi;
            roi.Append(s, e);
            // Width methods 0, 1 and 3 take the crossing, smoothing and fitting paths, and the fit
            // is paired with centroid method 2. Each path must stay inside the array.
            CRoiSettings set = Settings(fwhm, fwhm == 3 ? 2 : 0);
            roi.CalculateAll(y.data(), static_cast<int>(y.size()), set);
            const CRoiEntry& r = roi.ElementAt(0);
            EXPECT_EQ(r.m_nStart, s) << "the stored bounds stay";
            // A region overlapping the array is measured only over its part inside it, here the
            // whole triangle centred at 10. The stored bounds keep their original values.
            if (s < 21 && fwhm == 0) {
                EXPECT_EQ(r.m_nStatus, ROI_STATUS_GOOD);
                EXPECT_NEAR(r.m_dCentroid, 10.0, 1e-12);
            }
        }
    }
}

TEST(RoiStatistics, SmoothingKernels)
{
    double y3[] = {0, 4, 8, 4, 0, 2};
    // Only channels 1 to 3 are rewritten in place; the expected values pin the kernel's output at
    // each position.
    CRoiEntry::Smooth3(y3, 6, 1, 3);
    EXPECT_DOUBLE_EQ(y3[1], 4.0);
    EXPECT_DOUBLE_EQ(y3[2], 6.0);
    EXPECT_DOUBLE_EQ(y3[3], 1.75);
    EXPECT_DOUBLE_EQ(y3[4], 0.0) << "the channel after the region is only read";

    double atEnd[] = {0, 4, 8, 4};
    CRoiEntry::Smooth3(atEnd, 4, 1, 3);
    EXPECT_DOUBLE_EQ(atEnd[3], 2.75) << "the last channel stands in for the one after it";

    double two[] = {1, 9, 1};
    CRoiEntry::Smooth3(two, 3, 0, 1);
    EXPECT_DOUBLE_EQ(two[0], 1.0) << "fewer than three channels are left alone";

    double y5[] = {1, 2, 3, 4, 5, 6};
    // The five-point kernel over all six channels has no neighbours beyond either end, and the two
    // end values pin how it treats them.
    CRoiEntry::Smooth5(y5, 6, 0, 5);
    EXPECT_DOUBLE_EQ(y5[0], 1.0625);
    EXPECT_DOUBLE_EQ(y5[5], 3.64111328125);
}

TEST(RoiStatistics, SmoothingModeIsRepeatableAndLeavesTheCountsAlone)
{
    std::vector<double> y = GaussianCounts(64, 30.0, 3.0, 400.0, 20.0);
    // Channel 63 is raised to 55 so that the second region, which ends at the last channel,
    // smooths against a neighbour the array does not have.
    y[63] = 55.0;
    const std::vector<double> before = y;
    for (int smooths : {0, 1}) {
        CRoi roi;
        roi.Append(10, 50);
        roi.Append(20, 63);
        CRoiSettings set = Settings(1);
        set.m_nFWHMNoSmooths = smooths;
        // Calculating twice over the same counts must give identical widths and areas and leave y
        // equal to its copy, so the smoothed values never replace the counts.
        roi.CalculateAll(y.data(), 64, set);
        const CRoiEntry first = roi.ElementAt(0);
        roi.CalculateAll(y.data(), 64, set);
        EXPECT_EQ(roi.ElementAt(0).m_dFWHM, first.m_dFWHM);
        EXPECT_EQ(roi.ElementAt(0).m_dNet, first.m_dNet);
        EXPECT_EQ(y, before);

        CRoi raw;
        raw.Append(10, 50);
        raw.CalculateAll(y.data(), 64, Settings(0));
        EXPECT_NE(raw.ElementAt(0).m_dFWHM, first.m_dFWHM) << "the smoothed counts were used";
    }
}

TEST(RoiList, OrderSelectionAndLookup)
{
    CRoi roi;
    // Add refuses a region whose start is not below its end. Otherwise it inserts by start, after
    // any region with the same start, and returns the new index. So 5..20 goes to 0, 5..9 follows
    // at 1, 1..4 goes before both at 0, and 30..40 lands at 3.
    EXPECT_EQ(roi.Add(10, 10), -1);
    EXPECT_EQ(roi.Add(12, 3), -1);
    EXPECT_EQ(roi.Add(5, 20), 0);
    EXPECT_EQ(roi.Add(5, 9), 1) << "equal starts keep their order";
    EXPECT_EQ(roi.Add(1, 4), 0);
    EXPECT_EQ(roi.Add(30, 40), 3);
    ASSERT_EQ(roi.m_nCount, 4);
    EXPECT_EQ(roi.ElementAt(2).m_nEnd, 9);
    EXPECT_EQ(roi.ElementAt(0).m_nStatus, ROI_STATUS_NONE);
    // Lookup includes both bounds and returns the first match in list order, so channel 6 gives
    // 5..20 at index 1 rather than 5..9.
    EXPECT_EQ(roi.FindAt(6), 1) << "the first region in list order";
    EXPECT_EQ(roi.FindAt(25), -1);
    EXPECT_EQ(roi.FindAt(40), 3);
    EXPECT_THROW(roi.ElementAt(4), std::invalid_argument);
    EXPECT_THROW(roi.ElementAt(-1), std::invalid_argument);

    // Selection 2 is 5..9. Inserting at index 1 moves it to 3 and removing index 0 brings it back
    // to 2. Index 7 is past the end and removes nothing, and removing the selected region clears
    // the selection.
    roi.m_nSelected = 2;
    roi.InsertAt(1, 2, 3);
    EXPECT_EQ(roi.m_nSelected, 3) << "the selection stays on its region";
    roi.RemoveAt(0);
    EXPECT_EQ(roi.m_nSelected, 2);
    roi.RemoveAt(7);
    EXPECT_EQ(roi.m_nCount, 4);
    roi.RemoveAt(2);
    EXPECT_EQ(roi.m_nSelected, -1);
    roi.Append(0, 1);
    EXPECT_EQ(roi.ElementAt(roi.m_nCount - 1).m_nStart, 0) << "appending does not sort";

    // The copy keeps its own four regions after the original is emptied.
    CRoi copy = roi;
    EXPECT_EQ(copy.m_nCount, roi.m_nCount);
    roi.RemoveAll();
    EXPECT_EQ(roi.m_nCount, 0);
    EXPECT_EQ(roi.m_nSelected, -1);
    EXPECT_EQ(copy.m_nCount, 4);
}
