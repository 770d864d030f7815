// The peak search: the filter and scan on hand-made and noisy spectra, the
// significance rule, the background edge cases, and the dialog's model.
#include "spectrum/PeakSearch.h"

#include "spectrum/Lib.h"
#include "tests/spectrum/Peaks.h"
#include "tests/spectrum/SpectrumFixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

Regions Search(const std::vector<double>& y, int first, int last, int c, double width, double sensitivity)
{
    CRoi results;
    const int n = CPeakSearch::PeakSearch(first, last, c, width, sensitivity, y.data(), static_cast<int>(y.size()),
                                          results);
    EXPECT_EQ(n, results.m_nCount);
    return Bounds(results);
}

// The search written out plainly, window by window, as a second opinion:
// the filter and its variance summed anew at every position (the variance
// from the raw counts, or, to show what the raw counts guard against, from
// the background-corrected ones), the scan resuming two positions past each right minimum, then
// the statistics' verdict. The filter and the raw-count variance are summed
// in the same forms as the search's (the filter exact for whole counts: a
// straight background line adds nothing to a filter of zero area).
Regions Reference(const std::vector<double>& y, int first, int last, int c, double width, double sensitivity,
                  bool correctedVariance)
{
    const int N = last - first + 1;
    const int W = static_cast<int>(width + 0.5);
    const int h = static_cast<int>(width / 2 + 0.5);
    const int M = N - 2 * h - W;
    CRoi results;
    if (M <= 0)
        return {};
    double bL = 0, bR = 0, slope = 0;
    if (c > 0 && c < N) {
        for (int i = 0; i < c; ++i) {
            bL += y[first + i] / c;
            bR += y[last - c + 1 + i] / c;
        }
        slope = (bR - bL) / (N - c);
    } else {
        c = 0;
    }
    std::vector<double> x(N);
    for (int i = 0; i < N; ++i)
        x[i] = y[first + i] - (bL - slope * c / 2 + i * slope);
    // The filter times W, and the significance threshold for it.
    const double r = 2.0 * h / W;
    const double B = sensitivity * sensitivity * W * W * W;
    const double A = B * (r * r - 1.0);
    std::vector<double> F(M), threshold(M);
    for (int k = 0; k < M; ++k) {
        double centre = 0, wings = 0, xCentre = 0, xWings = 0;
        for (int i = k + 1; i <= k + 2 * h + W; ++i) {
            const bool inCentre = i > k + h && i <= k + h + W;
            (inCentre ? centre : wings) += y[first + i];
            (inCentre ? xCentre : xWings) += x[i];
        }
        F[k] = (2.0 * h + W) * centre - W * (centre + wings);
        threshold[k] = correctedVariance ? sensitivity * sensitivity * W * W * W * (r * r * xCentre + xWings)
                                         : A * centre + B * (centre + wings);
    }
    auto channel = [&](int k) { return first + k + 1 + h + W / 2; };
    double v = F[0];
    for (int k = 1; k < M;) {
        if (F[k] > v) {
            v = F[k++];
            continue;
        }
        const int m = k - 1;
        if (m < 1 || v < 0 || v * v < threshold[m]) {
            v = F[k++];
            continue;
        }
        int l = m;
        for (double last = v; l - 1 >= 0 && F[l - 1] <= last; --l)
            last = F[l - 1];
        int rr = m;
        for (double last = v; rr + 1 < M && F[rr + 1] <= last; ++rr)
            last = F[rr + 1];
        results.Append(channel(l), channel(rr));
        if (rr >= M - 1)
            break;
        v = F[rr];
        k = rr + 2;
    }
    results.CalculateAll(y.data(), static_cast<int>(y.size()));
    for (int i = results.m_nCount - 1; i >= 0; --i)
        if (results.ElementAt(i).m_nStatus == ROI_STATUS_BAD)
            results.RemoveAt(i);
    return Bounds(results);
}

// A flat background of 100 counts with one spike of 1000 counts.
std::vector<double> Spike(int channels, int at)
{
    std::vector<double> y(channels, 100.0);
    y[at] += 1000.0;
    return y;
}

// 1,024 channels of a flat Poisson background of 200 counts with two
// peaks of the expected width 5.
} // namespace

TEST(PeakSearch, FindsASpikeBetweenTheFilterMinima)
{
    // Width 5: W = 5, h = 3, an 11-channel window; position k lies at
    // channel k + 6. A spike at channel 9 rises the filter at positions 1..5
    // and sinks it at 0 and 6..8.
    const std::vector<double> y = Spike(64, 9);
    EXPECT_EQ(Search(y, 0, 63, 1, 5.0, 5.0), (Regions{{6, 14}}));

    CRoi results;
    CPeakSearch::PeakSearch(0, 63, 1, 5.0, 5.0, y.data(), 64, results);
    ASSERT_EQ(results.m_nCount, 1);
    EXPECT_DOUBLE_EQ(results.ElementAt(0).m_dCentroid, 9.0);
    EXPECT_DOUBLE_EQ(results.ElementAt(0).m_dNet, 1000.0);

    // The same spike in a range that starts later moves with it.
    std::vector<double> z = Spike(200, 109);
    EXPECT_EQ(Search(z, 100, 163, 1, 5.0, 5.0), (Regions{{106, 114}}));
}

TEST(PeakSearch, WhatFindsNothing)
{
    // A maximum at the first position is never taken: a spike at channel 4
    // lifts only position 0.
    EXPECT_TRUE(Search(Spike(64, 4), 0, 63, 1, 5.0, 5.0).empty());
    // Flat counts give a filter of 0 everywhere.
    EXPECT_TRUE(Search(std::vector<double>(1024, 200.0), 0, 1023, 1, 5.0, 5.0).empty());
    EXPECT_TRUE(Search(std::vector<double>(1024, 0.0), 0, 1023, 1, 5.0, 5.0).empty());
    // A range no longer than the window (11 channels), or with one position
    // only, holds no maximum to take.
    const std::vector<double> y = Spike(64, 9);
    EXPECT_TRUE(Search(y, 3, 13, 1, 5.0, 5.0).empty());
    EXPECT_TRUE(Search(y, 3, 14, 1, 5.0, 5.0).empty());
    // Ranges outside the counts and widths without a window.
    EXPECT_TRUE(Search(y, -1, 63, 1, 5.0, 5.0).empty());
    EXPECT_TRUE(Search(y, 0, 64, 1, 5.0, 5.0).empty());
    EXPECT_TRUE(Search(y, 0, 63, 1, 0.2, 5.0).empty());
    EXPECT_TRUE(Search(y, 0, 63, 1, -5.0, 5.0).empty());
}

TEST(PeakSearch, TheThresholdGrowsWithTheSquareOfTheSensitivity)
{
    // At the spike's maximum v = 1.2 * 1000 and G = 1.44 * (5*100 + 1000) +
    // 6*100 = 2760, so it is significant up to v / sqrt(5 * G) = 10.215.
    const std::vector<double> y = Spike(64, 9);
    EXPECT_EQ(Search(y, 0, 63, 1, 5.0, 10.2).size(), 1u);
    EXPECT_TRUE(Search(y, 0, 63, 1, 5.0, 10.25).empty());
    // Twice the spike doubles v and raises G by less than 1.5: the limit
    // moves up by about 2/sqrt(1.3).
    std::vector<double> twice = y;
    twice[9] += 1000.0;
    EXPECT_EQ(Search(twice, 0, 63, 1, 5.0, 16.0).size(), 1u);
}

TEST(PeakSearch, TheVarianceComesFromTheRawCounts)
{
    // The two peaks and nothing else; the variance of the corrected counts
    // (about 0, often negative) would let most maxima of the noise pass.
    const std::vector<double> y = TwoPeaks(7);
    const Regions found = Search(y, 0, 1023, 1, 5.0, 5.0);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(Covers(found[0], 300.3));
    EXPECT_TRUE(Covers(found[1], 700.6));
    EXPECT_EQ(found, Reference(y, 0, 1023, 1, 5.0, 5.0, false));
    // The corrected-count rule keeps 11 regions here, 9 of them noise.
    EXPECT_GE(Reference(y, 0, 1023, 1, 5.0, 5.0, true).size(), 8u);

    for (unsigned seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        EXPECT_EQ(Search(TwoPeaks(seed), 0, 1023, 1, 5.0, 5.0).size(), 2u);
    }
}

TEST(PeakSearch, AgreesWithTheSearchWrittenOut)
{
    // Noisy spectra on a falling background at several widths and low
    // sensitivities: many candidates, every scan rule exercised, among them
    // the resumption two positions past a right minimum.
    for (unsigned seed = 11; seed <= 16; ++seed) {
        std::vector<double> y(2048);
        for (int x = 0; x < 2048; ++x) {
            y[x] = 400.0 * std::exp(-x / 700.0) + 20.0;
            for (double centre : {150.2, 410.0, 418.5, 900.7, 1500.1})
                y[x] += 300.0 * std::exp(-(x - centre) * (x - centre) / (2 * 3.0 * 3.0));
        }
        AddPoissonNoise(y, seed);
        for (double width : {3.0, 6.4, 9.0})
            for (double sensitivity : {0.5, 1.0, 3.0})
                for (int c : {1, 4}) {
                    SCOPED_TRACE(testing::Message() << "seed " << seed << " width " << width << " sens "
                                                    << sensitivity << " c " << c);
                    EXPECT_EQ(Search(y, 37, 2000, c, width, sensitivity),
                              Reference(y, 37, 2000, c, width, sensitivity, false));
                }
    }
}

TEST(PeakSearch, BackgroundChannelsTheRangeCannotGive)
{
    // Without background channels, or with as many as the range holds or
    // more, the search runs without a background line: the filter has zero
    // area and is symmetric, so a straight line changes nothing anyway, and
    // the results equal those with one channel. The counts end with the
    // range, so any read past it is caught.
    std::vector<double> y(256);
    for (int x = 0; x < 256; ++x)
        y[x] = 300.0 - x + 900.0 * std::exp(-(x - 120.4) * (x - 120.4) / 8.0);
    AddPoissonNoise(y, 3);
    const Regions withOne = Search(y, 0, 255, 1, 5.0, 5.0);
    ASSERT_EQ(withOne.size(), 1u);
    for (int c : {0, -3, 255, 256, 1024})
        EXPECT_EQ(Search(y, 0, 255, c, 5.0, 5.0), withOne) << c;
}

// ---- the dialog's model ------------------------------------------------------

namespace {

class PeakSearchDialog : public SpectrumTestBase {
protected:
    void SetUp() override
    {
        SpectrumTestBase::SetUp();
        SpectrumHooks().invalidatePlot = [this] { ++redraws; };
        SpectrumHooks().setPeakMarkers = [this](const CRoi* peaks) { markers.push_back(peaks); };
        SpectrumHooks().getPlotView = [](CPlotView& v) {
            v.first = 256;   // channel 16 of 1,024
            v.last = 16320;  // channel 1,020
            return true;
        };
        AddLive();
        const std::vector<double> y = TwoPeaks(7);
        spectrum = AddFilled(2, [&y](int i) { return y[static_cast<std::size_t>(i)]; }, "S1");
        spectrum->m_header.m_strPath = "S1.mca";
        std::strcpy(spectrum->m_szStartTime, "05/06/2024 10:11:12");
        spectrum->m_calibrate.m_strLabel = "keV";
        spectrum->m_calibrate.InsertAt(0, CCalibrateEntry{0.0, 0.0});
        spectrum->m_calibrate.InsertAt(1, CCalibrateEntry{1000.0, 10.0});
        spectrum->m_calibrate.Fit(0);
        spectrum->m_roi.Append(10, 30);
        spectrum->CalculateRois();
        List().SetActive(List().Find(spectrum));
        search.runReport = [this](const CPeakReportRequest& r) {
            reports.push_back(r);
            regionsDuringReport = Bounds(r.spectrum->m_roi);
        };
        redraws = 0;
    }

    CSpectrum* spectrum = nullptr;
    CPeakSearch search;
    int redraws = 0;
    std::vector<const CRoi*> markers;
    std::vector<CPeakReportRequest> reports;
    Regions regionsDuringReport;
};

} // namespace

TEST_F(PeakSearchDialog, BeginTakesTheProfileAndTheVisibleRange)
{
    Profile().peak_search_sens = 3.5;
    Profile().peak_width = 7;
    search.Begin();
    EXPECT_EQ(search.m_dSensitivity, 3.5);
    EXPECT_EQ(search.m_nWidth, 7);
    EXPECT_DOUBLE_EQ(search.m_dStart, 0.16);
    EXPECT_DOUBLE_EQ(search.m_dEnd, 10.2);
    EXPECT_EQ(Bounds(search.m_savedRoi), (Regions{{10, 30}}));
    EXPECT_FALSE(search.CanAddResults());
    EXPECT_TRUE(search.CanShowDetails());
}

TEST_F(PeakSearchDialog, ASearchShowsTheReportAndMarksThePeaks)
{
    Lib().LoadText("6.4, Fe Ka\n");
    Lib().m_strFileName = "xray.lib";
    search.Begin();
    ASSERT_EQ(search.SearchAll(), 2);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].title, "Peak Search Results");
    EXPECT_EQ(reports[0].header, "S1.mca  05/06/2024 10:11:12");
    EXPECT_EQ(reports[0].libraryLine, "xray.lib");
    EXPECT_EQ(reports[0].spectrum, spectrum);
    EXPECT_EQ(regionsDuringReport, Bounds(search.m_results)) << "the report lists the results";
    EXPECT_EQ(Bounds(spectrum->m_roi), (Regions{{10, 30}})) << "the spectrum's own regions come back";
    EXPECT_EQ(markers, (std::vector<const CRoi*>{nullptr, &search.m_results}));
    EXPECT_GE(redraws, 1);
    EXPECT_TRUE(search.CanAddResults());
    EXPECT_TRUE(m_prompter.Texts().empty());

    // Without calibration no library line.
    Profile().calibrate_enable = 0;
    ASSERT_EQ(search.SearchAll(), 2);
    EXPECT_EQ(reports.back().libraryLine, "");

    // Ending clears the markers and redraws.
    redraws = 0;
    markers.clear();
    search.End(TRUE);
    EXPECT_EQ(markers, std::vector<const CRoi*>{nullptr});
    EXPECT_EQ(redraws, 1);
}

TEST_F(PeakSearchDialog, InvalidRangesAndEmptyResultsAreTold)
{
    search.Begin();
    struct Case {
        double start, end;
        const char* message;
    } cases[] = {
        {5.0, 5.0, "Invalid range!"},           // start not below end
        {6.0, 2.0, "Invalid range!"},
        {20.0, 30.0, "Invalid range!"},         // both past the end: channel 1,023
        {-2.0, -1.0, "Invalid range!"},         // both before the start: channel 0
        {1.0, 2.5, "No valid peaks are found!"}, // channels 100..250: background only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        m_prompter.shown.clear();
        search.m_dStart = c.start;
        search.m_dEnd = c.end;
        EXPECT_LE(search.SearchRange(), 0);
        EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{c.message});
    }
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(search.CanAddResults());

    // A search that finds nothing after one that marked peaks redraws.
    search.m_dStart = 0.0;
    search.m_dEnd = 10.23;
    ASSERT_EQ(search.SearchRange(), 2);
    redraws = 0;
    search.m_dEnd = 2.5;
    EXPECT_EQ(search.SearchRange(), 0);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(markers.back(), nullptr);

    // Settings out of range do not search.
    m_prompter.shown.clear();
    search.m_dSensitivity = 0.4;
    EXPECT_EQ(search.SearchAll(), -1);
    search.m_dSensitivity = 5.0;
    search.m_nWidth = 100001;
    EXPECT_EQ(search.SearchAll(), -1);
    EXPECT_TRUE(m_prompter.shown.empty());
}

TEST_F(PeakSearchDialog, CancelAfterReplaceRestoresTheRegions)
{
    search.Begin();
    ASSERT_EQ(search.SearchAll(), 2);
    search.ReplaceRoiList();
    EXPECT_EQ(Bounds(spectrum->m_roi), Bounds(search.m_results));
    EXPECT_EQ(spectrum->m_roi.ElementAt(0).m_nStatus, ROI_STATUS_GOOD) << "added regions are calculated";
    search.End(FALSE);
    EXPECT_EQ(Bounds(spectrum->m_roi), (Regions{{10, 30}}));
    EXPECT_EQ(Profile().peak_width, 5) << "Cancel stores nothing";
}

TEST_F(PeakSearchDialog, OkKeepsAddedRegionsAndStoresTheSettings)
{
    search.Begin();
    search.m_nWidth = 6;
    search.m_dSensitivity = 4.0;
    ASSERT_EQ(search.SearchAll(), 2);
    search.AddToRoiList();
    const Regions added = Bounds(spectrum->m_roi);
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(added[0], (std::pair<int, int>{10, 30})) << "sorted by start";
    search.End(TRUE);
    EXPECT_EQ(Bounds(spectrum->m_roi), added);
    EXPECT_EQ(Profile().peak_width, 6);
    EXPECT_EQ(Profile().peak_search_sens, 4.0);
}

// Results pressed in again, or found again, are not added a second time,
// and the buttons say whether pressing them would change anything.
TEST_F(PeakSearchDialog, ResultsAreAddedOnceAndTheButtonsSayWhetherTheyWouldChangeAnything)
{
    search.Begin();
    ASSERT_EQ(search.SearchAll(), 2);
    const Regions results = Bounds(search.m_results);
    EXPECT_TRUE(search.CanAddResults());
    EXPECT_TRUE(search.CanReplaceWithResults());

    search.AddToRoiList();
    const Regions added = Bounds(spectrum->m_roi);
    ASSERT_EQ(added.size(), 3u);
    EXPECT_FALSE(search.CanAddResults()) << "every result is among the regions";
    EXPECT_TRUE(search.CanReplaceWithResults()) << "replacing still drops the region 10..30";
    search.AddToRoiList();
    EXPECT_EQ(Bounds(spectrum->m_roi), added) << "pressed again: nothing added";

    // The same peaks found again are held already.
    ASSERT_EQ(search.SearchAll(), 2);
    EXPECT_FALSE(search.CanAddResults());
    search.AddToRoiList();
    EXPECT_EQ(Bounds(spectrum->m_roi), added);

    search.ReplaceRoiList();
    EXPECT_EQ(Bounds(spectrum->m_roi), results);
    EXPECT_FALSE(search.CanAddResults());
    EXPECT_FALSE(search.CanReplaceWithResults()) << "the regions are the results and nothing else";
    search.AddToRoiList();
    EXPECT_EQ(Bounds(spectrum->m_roi), results);

    // One result removed from the regions: Add puts back that one alone.
    {
        CSingleLock<CCriticalLock> lock(spectrum->m_lock);
        spectrum->m_roi.RemoveAt(0);
    }
    EXPECT_TRUE(search.CanAddResults());
    EXPECT_TRUE(search.CanReplaceWithResults());
    search.AddToRoiList();
    EXPECT_EQ(Bounds(spectrum->m_roi), results);
}

TEST_F(PeakSearchDialog, RoiDetailsReportsTheSpectrumsRegions)
{
    search.RoiDetails();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].title, "Regions of Interest Details");
    EXPECT_EQ(regionsDuringReport, (Regions{{10, 30}}));

    {
        CSingleLock<CCriticalLock> lock(spectrum->m_lock);
        spectrum->m_roi.RemoveAll();
    }
    EXPECT_FALSE(search.CanShowDetails());
    search.RoiDetails();
    EXPECT_EQ(reports.size(), 1u) << "nothing to report";
}
