/*
 * Tests BuildDisplayPoints, which turns a spectrum's channels into one plot row per pixel column.
 * A CPlotView gives the pixel width and height, a horizontal range in a 0..16383 plot space scaled
 * onto the spectrum's channels, and the counts vmin..vmax that span the height. The points hold
 * width + 1 column points between a baseline point at each end. Builds are checked against two
 * references: ColumnMean with ExpectLinearRows, which average the channel step function per column
 * within one row, and RowsColumnByColumn, which must match each row exactly for linear,
 * logarithmic and square-root scales. Which spectrum is active in the list changes the last usable
 * channel, and so how far a build reads.
 */
#include "tests/spectrum/SpectrumFixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

namespace {

class DisplayPoints : public SpectrumTestBase {
protected:
    static CPlotView View(int width, int height, int first, int last, int vmin, int vmax)
    {
        CPlotView v;
        v.width = width;
        v.height = height;
        v.first = first;
        v.last = last;
        v.vmin = vmin;
        v.vmax = vmax;
        return v;
    }

    // The mean of the channel step function over [a, b), from the overlap of
    // every channel with the column. A column that starts past last is
    // empty; one that reaches past it continues at last's value.
    static double ColumnMean(const CSpectrum& s, double a, double b, int last)
    {
        double area = 0.0;
        // A column starting past last has no channels to average.
        if (std::floor(a) > last)
            return 0.0;
        for (int n = static_cast<int>(std::floor(a)); n < std::ceil(b); ++n) {
            // For a column [2.5, 4.0), channel 2 overlaps 0.5 and channel 3 overlaps 1.0, so the
            // mean is (0.5 * v2 + v3) / 1.5.
            const double overlap = std::min<double>(b, n + 1) - std::max<double>(a, n);
            if (overlap > 0)
                area += overlap * s.m_pData[std::min(n, last)];
        }
        return area / (b - a);
    }

    // Checks every column of a linear build against the mean of its channels.
    static void ExpectLinearRows(const CSpectrum& s, const CPlotView& v, int last)
    {
        // There are width + 1 columns, with one extra point before them and one after, both on the
        // bottom row.
        const int C = v.width + 1;
        ASSERT_EQ(s.m_nPointCount, C + 2);
        ASSERT_EQ(s.m_bPointsValid, 1);
        EXPECT_EQ(s.m_pPoints[0].x, 0);
        EXPECT_EQ(s.m_pPoints[0].y, v.height);
        EXPECT_EQ(s.m_pPoints[C + 1].x, C);
        EXPECT_EQ(s.m_pPoints[C + 1].y, v.height);
        // A plot position p maps to channel p * n / 16384: 16383 on 1024 channels is 1023.9375.
        const double x0 = v.first * s.m_nChannels / 16384.0;
        const double step = (v.last * s.m_nChannels / 16384.0 - x0) / C;
        // vs is counts per row; with vmin 0, vmax 1000 and height 100 it is 10, so a mean of 500
        // gives row 100 - 50 = 50.
        const double vs = static_cast<double>(v.vmax - v.vmin) / v.height;
        for (int c = 1; c <= C; ++c) {
            const double mean = ColumnMean(s, x0 + (c - 1) * step, x0 + c * step, last);
            const double y = v.height + v.vmin / vs - mean / vs;
            // Means below vmin go to the bottom row and means above vmax to the top; the rest
            // round half up.
            const long expected = mean < v.vmin ? v.height : mean > v.vmax ? 0 : std::lround(std::floor(std::max(y, 0.0) + 0.5));
            ASSERT_EQ(s.m_pPoints[c].x, c - 1);
            // One row of slack absorbs the floating differences between this average and the
            // build's own arithmetic.
            ASSERT_NEAR(s.m_pPoints[c].y, expected, 1) << "column " << c << " mean " << mean;
        }
    }
};

} // namespace

TEST_F(DisplayPoints, EachColumnIsTheMeanOfTheChannelsItCovers)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> value(0.0, 1000.0);
    CSpectrum* live = AddLive();
    (void)live;
    // Gain 2 gives 1024 channels here, so the last channel is 1023.
    CSpectrum* s = AddFilled(2, [&](int) { return value(rng); });

    // The whole plot space on 511 pixels: 512 columns of 1023.9375 / 512.
    const CPlotView whole = View(511, 200, 0, 16383, 0, 1000);
    s->BuildDisplayPoints(whole, 0);
    EXPECT_EQ(s->m_nColumns, 512);
    ExpectLinearRows(*s, whole, 1023);

    // Zoomed in: less than one channel per column interpolates across
    // channel boundaries.
    const CPlotView zoom = View(127, 300, 1600, 2623, 0, 1000);
    s->BuildDisplayPoints(zoom, 0);
    ExpectLinearRows(*s, zoom, 1023);

    // A vertical range that starts above zero.
    const CPlotView raised = View(255, 100, 0, 16383, 300, 700);
    s->BuildDisplayPoints(raised, 0);
    ExpectLinearRows(*s, raised, 1023);
}

namespace {

// The rows computed column by column, each from the area under it, exactly
// as the points are defined: what a build must give however it gets there.
std::vector<LONG> RowsColumnByColumn(const CSpectrum& s, const CPlotView& view, int scaleType)
{
    // Linear rows are area * k = mean / vs, measured against lo = vmin / vs. The other scales
    // apply log(mean + 1) or sqrt(mean) and stretch hi - lo over the H rows.
    const int W = view.width, H = view.height, n = s.m_nChannels, C = W + 1;
    const double x0 = view.first * static_cast<double>(n) / 16384;
    const double xe = view.last * static_cast<double>(n) / 16384;
    const double step = (xe - x0) / C;
    const double vs = (static_cast<double>(view.vmax) - view.vmin) / H;
    double lo, hi, k;
    if (scaleType == 0) {
        lo = view.vmin / vs;
        hi = view.vmax / vs;
        k = 1.0 / (step * vs);
    } else {
        lo = scaleType == 1 ? std::log(view.vmin + 1.0) : std::sqrt(static_cast<double>(view.vmin));
        hi = scaleType == 1 ? std::log(view.vmax + 1.0) : std::sqrt(static_cast<double>(view.vmax));
        k = H / (hi - lo);
        lo *= k;
        hi *= k;
    }
    // The row is base - y, so a mean equal to vmin lands on row H.
    const double base = H + lo;
    const int last = s.GetLastUsableChannel();
    const double* v = s.m_pData;
    std::vector<LONG> rows;
    double a = x0;
    for (int c = 1; c <= C; ++c) {
        const double b = a + step;
        // i and j are the channels holding the column's two edges.
        const int i = static_cast<int>(a), j = static_cast<int>(b);
        double area = 0.0;
        // A column that starts past the last usable channel keeps area 0.
        if (i <= last) {
            // Capping at last makes a column that reaches past it continue at last's value.
            const int upto = std::min(j, last);
            double sum = 0.0;
            for (int ch = i; ch < upto; ++ch)
                sum += v[ch];
            // It adds the whole channels i..upto-1, takes away the part of channel i before a and
            // adds the part of channel upto before b. For [2.5, 4.0) that is v2 + v3 - 0.5 * v2 +
            // 0 * v4.
            area = (b - upto) * v[upto] - (a - i) * v[i] + sum;
        }
        double y;
        if (scaleType == 0) {
            y = area * k;
        } else {
            double mean = step > 0.0 ? area / step : 0.0;
            // The negated test also catches NaN, so negative and non-numeric means both count as
            // zero before the log or root.
            if (!(mean > 0.0))
                mean = 0.0;
            y = (scaleType == 1 ? std::log(mean + 1.0) : std::sqrt(mean)) * k;
        }
        LONG row;
        // A NaN row, as from 0 * infinity on a zero-width column, goes to the bottom row.
        if (std::isnan(y) || y < lo)
            row = H;
        else if (y > hi)
            row = 0;
        else
            row = base - y <= 0.0 ? 0 : static_cast<LONG>(std::floor(base - y + 0.5));
        rows.push_back(row);
        a = b;
    }
    return rows;
}

} // namespace

TEST_F(DisplayPoints, RowsAreThoseOfEachColumnComputedOnItsOwn)
{
    // Fewer and more channels than columns, zoomed views down to a single
    // plot position, heights that fall exactly on the rounding edge between
    // two rows (odd counts with two counts per row), values that are not
    // numbers or too large to add, and the top thirty-second left out.
    const int H = 300;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> uniform(0.0, 700.0);
    const double specials[] = {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               1e300, 4e-310, 1e-12, 601.0, 599.0};
    const std::function<double(int)> data[] = {
        [&](int) { return uniform(rng); },
        [](int i) { return 2.0 * (i % H) + 1.0; },
        [&](int i) { return i % 3 ? uniform(rng) : specials[(i / 3) % std::size(specials)]; },
    };
    const struct {
        int first, last;
    } ranges[] = {{0, 16383}, {1600, 2623}, {5, 70}, {300, 300}, {16000, 16383}};
    const struct {
        int vmin, vmax;
    } heights[] = {{0, 2 * H}, {100, 700}};
    AddLive();
    // Gains 0, 2 and 6 give 256, 1024 and 16384 channels, so widths 99 to 2500 fall on both sides
    // of the channel count.
    for (const int gain : {0, 2, 6}) {
        for (std::size_t d = 0; d < std::size(data); ++d) {
            CSpectrum* s = AddFilled(gain, data[d]);
            for (const int active : {0, 1}) {
                // Index 0 is the live spectrum and index 1 the filled one, and making the filled
                // one active changes its last usable channel.
                List().SetActive(active);
                for (const int width : {99, 1999, 2500})
                    for (const auto& r : ranges)
                        for (const auto& h : heights)
                            for (const int scale : {0, 1, 2}) {
                                SCOPED_TRACE(::testing::Message()
                                             << s->m_nChannels << " channels, data " << d << ", active " << active
                                             << ", width " << width << ", view " << r.first << ".." << r.last
                                             << ", counts " << h.vmin << ".." << h.vmax << ", scale " << scale);
                                const CPlotView view = View(width, H, r.first, r.last, h.vmin, h.vmax);
                                s->BuildDisplayPoints(view, scale);
                                ASSERT_EQ(s->m_bPointsValid, 1);
                                const std::vector<LONG> rows = RowsColumnByColumn(*s, view, scale);
                                for (int c = 1; c <= width + 1; ++c)
                                    ASSERT_EQ(s->m_pPoints[c].y, rows[c - 1]) << "column " << c;
                            }
            }
            // The live spectrum is made active again before the list is emptied, and a fresh one
            // is added for the next data set.
            List().SetActive(0);
            List().DeleteAll();
            AddLive();
        }
    }
}

TEST_F(DisplayPoints, ExactRowsOnFlatSpectra)
{
    AddLive();
    CSpectrum* s = AddFilled(2, [](int) { return 500.0; });
    s->BuildDisplayPoints(View(99, 100, 0, 16383, 0, 1000), 0);
    for (int c = 1; c <= 100; ++c)
        ASSERT_EQ(s->m_pPoints[c].y, 50);

    // Below the vertical minimum: bottom row; above the maximum: top row.
    s->BuildDisplayPoints(View(99, 100, 0, 16383, 600, 1600), 0);
    EXPECT_EQ(s->m_pPoints[1].y, 100);
    s->BuildDisplayPoints(View(99, 100, 0, 16383, 0, 400), 0);
    EXPECT_EQ(s->m_pPoints[1].y, 0);
}

TEST_F(DisplayPoints, LogarithmicAndSquareRootScales)
{
    AddLive();
    // Over 100 columns of about 10.24 channels, column 10 reads the 9s, column 60 the zeros and
    // column 90 the -40s.
    CSpectrum* s = AddFilled(2, [](int i) { return i < 512 ? 9.0 : i < 768 ? 0.0 : -40.0; });
    // ln(9 + 1) is half of ln(99 + 1): the middle row.
    s->BuildDisplayPoints(View(99, 100, 0, 16383, 0, 99), 1);
    // Here lo is ln 1 = 0 and k = 100 / ln 100, so ln 10 * k = 50 and the row is 100 - 50.
    EXPECT_EQ(s->m_pPoints[10].y, 50);
    EXPECT_EQ(s->m_pPoints[60].y, 100) << "zeros lie on the bottom row";
    EXPECT_EQ(s->m_pPoints[90].y, 100) << "negative values too";
    s->BuildDisplayPoints(View(99, 100, 0, 16383, 5, 99), 1);
    // With vmin 5, lo becomes ln 6 * k > 0, and a zero mean falls below it.
    EXPECT_EQ(s->m_pPoints[60].y, 100) << "whatever the vertical minimum";

    // sqrt(9) = 3 of sqrt(36) = 6: the middle row.
    s->BuildDisplayPoints(View(99, 100, 0, 16383, 0, 36), 2);
    EXPECT_EQ(s->m_pPoints[10].y, 50);
    EXPECT_EQ(s->m_pPoints[60].y, 100);
    EXPECT_EQ(s->m_pPoints[90].y, 100) << "a negative mean has no root: the bottom row";
}

TEST_F(DisplayPoints, FileSpectraLeaveOutTheTopThirtySecondWhileOneIsActive)
{
    AddLive();
    // Channels 992..1023 are the top 32 of 1024, and they alone hold 100000.
    CSpectrum* s = AddFilled(2, [](int i) { return i <= 991 ? 7.0 : 100000.0; });
    const CPlotView view = View(99, 100, 0, 16383, 0, 10);

    s->ComputeTotalCounts();
    EXPECT_EQ(s->GetLastUsableChannel(), 1023) << "the live spectrum is active";
    EXPECT_EQ(s->m_dTotalCounts, 992 * 7.0 + 32 * 100000.0);
    s->BuildDisplayPoints(view, 0);
    // Column 100 covers channels from about 1013.7 on, all 100000, far above vmax 10: the top row.
    EXPECT_EQ(s->m_pPoints[100].y, 0);

    List().SetActive(1);
    EXPECT_EQ(s->GetLastUsableChannel(), 991);
    s->ComputeTotalCounts();
    EXPECT_EQ(s->m_dTotalCounts, 992 * 7.0);
    s->BuildDisplayPoints(view, 0);
    // Column 97 spans about 983.0 to 993.2. Past 991 it continues at 7, so the mean is 7, and with
    // vs = 0.1 the row is 100 - 70 = 30.
    EXPECT_EQ(s->m_pPoints[97].y, 30) << "into the column that holds the last usable channel its value continues";
    EXPECT_EQ(s->m_pPoints[100].y, 100) << "columns past it are empty";
    ExpectLinearRows(*s, view, 991);

    s->m_nDeviceClass = 6;
    EXPECT_EQ(s->GetLastUsableChannel(), 1023) << "a spectrum with device sections uses all";
}

TEST_F(DisplayPoints, APlotWiderThanTheBlockGetsALargerBlock)
{
    AddLive();
    // Gain 6 gives 16384 channels; 3001 columns plus two end points need 3003 points, more than
    // POINTS_MAX.
    CSpectrum* s = AddFilled(6, [](int i) { return i % 100; });
    ASSERT_EQ(s->m_nPointCapacity, POINTS_MAX);
    const CPlotView wide = View(3000, 400, 0, 16383, 0, 100);
    s->BuildDisplayPoints(wide, 0);
    EXPECT_EQ(s->m_nPointCount, 3003);
    EXPECT_GE(s->m_nPointCapacity, 3003);
    ExpectLinearRows(*s, wide, 16383);
}

TEST_F(DisplayPoints, NothingIsBuiltWithoutAPlot)
{
    AddLive();
    CSpectrum* s = AddFilled(2, [](int) { return 1.0; });
    s->m_bPointsValid = 0;
    // Called without a view it asks the getPlotView hook; as the fixture leaves it, no view comes
    // back and the points stay invalid.
    s->BuildDisplayPoints();
    EXPECT_EQ(s->m_bPointsValid, 0);
    SpectrumHooks().getPlotView = [](CPlotView& v) {
        v = CPlotView{};
        v.width = 9;
        v.height = 10;
        v.vmax = 10;
        return true;
    };
    s->BuildDisplayPoints();
    EXPECT_EQ(s->m_bPointsValid, 1);
    EXPECT_EQ(s->m_nPointCount, 12);
    // With vs = 10 / 10 = 1 count per row, the value 1 lands on row 10 - 1 = 9.
    EXPECT_EQ(s->m_pPoints[5].y, 9);
}
