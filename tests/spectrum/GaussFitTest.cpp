/*
 * Fits Gaussian peaks with CGaussFit::Fit on synthetic counts and checks the results. Region packs
 * a counts vector, a channel range and nb into a GaussFitData, and Fit writes centroid, fwhm and
 * area back into that same structure. Peaks built by GaussianCounts must come back with their
 * centre, width and area. Regions the fit refuses must give zeros, and a sharp spike must still
 * give finite values. Repeated fits on separate threads must reproduce a single-threaded fit
 * exactly.
 */
#include "spectrum/GaussFit.h"

#include "tests/spectrum/Peaks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {


// d.counts points into y, so y must outlive the returned data; channels is the full length of y.
GaussFitData Region(const std::vector<double>& y, int start, int end, int nb)
{
    GaussFitData d;
    d.start = start;
    d.end = end;
    d.nb = nb;
    d.channels = static_cast<int>(y.size());
    d.counts = y.data();
    return d;
}

} // namespace

TEST(GaussFit, FindsAKnownPeakExactly)
{
    // sigma 3, amplitude 1000 on a flat 10, 25 channels to each side.
    for (double centre : {200.0, 200.4}) {
        SCOPED_TRACE(centre);
        const std::vector<double> y = GaussianCounts(512, centre, 3.0, 1000.0, 10.0);
        GaussFitData d = Region(y, 175, 225, 1);
        CGaussFit::Fit(d);
        EXPECT_NEAR(d.centroid, centre, 1e-4);
        // FWHM is 2 sqrt(2 ln 2) x sigma = 2.3548 x 3 = 7.0645, and area is amplitude x sigma x
        // sqrt(2 pi) = 1000 x 3 x 2.5066 = 7519.9; the centre 200.4 checks a peak lying between
        // channels.
        EXPECT_NEAR(d.fwhm, 7.0645, 1e-3);
        EXPECT_NEAR(d.area, 7519.9, 0.1);
    }
}

TEST(GaussFit, RefusedRegionsGiveZeros)
{
    const std::vector<double> peak = GaussianCounts(256, 100, 3, 1000, 10);
    std::vector<double> slope(256);
    for (int i = 0; i < 256; ++i)
        slope[static_cast<std::size_t>(i)] = 10.0 * i;
    // Inner channels 11..20 summing to exactly 100.
    std::vector<double> hundred(256, 0.0);
    for (int i = 11; i <= 20; ++i)
        hundred[static_cast<std::size_t>(i)] = i == 15 ? 19.0 : 9.0;

    // The narrow case 95..105 has 11 channels, one short of 2 x 3 + 6 = 12.
    struct Case {
        const char* what;
        const std::vector<double>& y;
        int start, end, nb;
    } cases[] = {
        {"an inner sum of exactly 100", hundred, 10, 21, 1},
        {"a monotonic slope", slope, 50, 100, 1},
        {"no background channels", peak, 75, 125, 0},
        {"narrower than 2 x background + 6", peak, 95, 105, 3},
        {"a region past the end of the counts", peak, 240, 300, 1},
        {"a region starting before the counts", peak, -5, 40, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GaussFitData d = Region(c.y, c.start, c.end, c.nb);
        // Starting from 99 shows that Fit itself writes the zeros.
        d.centroid = d.fwhm = d.area = 99.0;
        CGaussFit::Fit(d);
        EXPECT_EQ(d.centroid, 0.0);
        EXPECT_EQ(d.fwhm, 0.0);
        EXPECT_EQ(d.area, 0.0);
    }

    // Seven channels with one background channel each side (five inner
    // ones, hi - lo = 4): too narrow.
    GaussFitData narrow = Region(peak, 97, 103, 1);
    CGaussFit::Fit(narrow);
    EXPECT_EQ(narrow.area, 0.0);
}

TEST(GaussFit, ANarrowSpikeStillGivesAFiniteResult)
{
    // Only one channel above half the maximum: the seed width comes out
    // negative and is used by magnitude.
    std::vector<double> y(128, 20.0);
    y[60] = 2000.0;
    y[59] = 300.0;
    y[61] = 300.0;
    GaussFitData d = Region(y, 40, 80, 2);
    CGaussFit::Fit(d);
    EXPECT_TRUE(std::isfinite(d.centroid));
    EXPECT_TRUE(std::isfinite(d.fwhm));
    EXPECT_TRUE(std::isfinite(d.area));
    EXPECT_NEAR(d.centroid, 60.0, 0.5);
}

TEST(GaussFit, ConcurrentFitsAreIndependent)
{
    const std::vector<double> y = GaussianCounts(1024, 500.3, 4.0, 800.0, 25.0);
    GaussFitData alone = Region(y, 460, 540, 2);
    CGaussFit::Fit(alone);
    ASSERT_GT(alone.area, 0.0);

    // Each thread fits its own copy over the same counts, and every copy must match the single fit
    // exactly.
    std::vector<GaussFitData> results(8, Region(y, 460, 540, 2));
    std::vector<std::thread> threads;
    for (auto& r : results)
        threads.emplace_back([&r] {
            for (int i = 0; i < 50; ++i)
                CGaussFit::Fit(r);
        });
    for (auto& t : threads)
        t.join();
    for (const auto& r : results) {
        EXPECT_EQ(r.centroid, alone.centroid);
        EXPECT_EQ(r.fwhm, alone.fwhm);
        EXPECT_EQ(r.area, alone.area);
    }
}
