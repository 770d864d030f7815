// Numeric work starts with the upper halves of the vector registers clear,
// whatever code ran before it on the thread left in them (Qt's string hash
// leaves them marked in use, which makes legacy SSE code several times
// slower on Intel processors): the state is read when the work first
// touches the counts, so a clear anywhere later in the work does not pass.
#include "spectrum/Expression.h"
#include "spectrum/GaussFit.h"
#include "spectrum/PeakSearch.h"
#include "spectrum/Roi.h"
#include "tests/spectrum/SpectrumFixture.h"
#include "tests/support/VectorStateAtFirstTouch.h"
#include "tests/support/VectorStateMark.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

class NumericEntryState : public SpectrumTestBase {};

TEST_F(NumericEntryState, EveryEntryClearsTheUpperVectorState)
{
    auto peak = [](int x) {
        return 40.0 + 900.0 * std::exp(-(x - 500.3) * (x - 500.3) / (2 * 4.2 * 4.2)) + (x * 7919 % 13);
    };
    CSpectrum* s = AddFilled(2, peak);
    const int n = s->m_nChannels;
    // The counts every entry reads, the spectrum's own among them, in
    // watched pages.
    testsupport::VectorStateAtFirstTouch watch(static_cast<std::size_t>(n) * sizeof(double));
    auto* counts = static_cast<double*>(watch.Watched());
    std::copy(s->m_pData, s->m_pData + n, counts);
    struct OwnData {
        CSpectrum* s;
        double* own;
        ~OwnData() { s->m_pData = own; }
    } giveBack{s, s->m_pData};
    s->m_pData = counts;

    std::vector<double> result(static_cast<std::size_t>(n));
    CExpression expression;
    expression.SetText("SQRT(S1)+LOG(S1+1)*2-EXP(-S1/1000)");
    expression.SetOperands({{n, counts, nullptr}});
    ASSERT_EQ(expression.Compile({"S1"}), 0);

    const CPlotView view{.width = 800, .height = 400, .first = 0, .last = 16383, .vmin = 0, .vmax = 1000};
    CRoi regions;
    regions.Append(470, 529);
    CRoiSettings gauss;
    gauss.m_nFWHMCalcMethod = 3;

    const std::vector<std::pair<const char*, std::function<void()>>> entries = {
        {"Gaussian fit",
         [&] {
             GaussFitData d;
             d.start = 470;
             d.end = 529;
             d.nb = 2;
             d.channels = n;
             d.counts = counts;
             CGaussFit::Fit(d);
             EXPECT_NEAR(d.centroid, 500.3, 0.5);
         }},
        {"peak search",
         [&] {
             CRoi found;
             EXPECT_EQ(CPeakSearch::PeakSearch(0, n - 1, 1, 5.0, 5.0, counts, n, found), 1);
         }},
        {"expression", [&] { EXPECT_EQ(expression.Evaluate(0, n - 1, result.data(), 0), 1); }},
        {"display points, linear",
         [&] {
             s->BuildDisplayPoints(view, 0);
             EXPECT_EQ(s->m_bPointsValid, 1);
         }},
        {"display points, logarithmic",
         [&] {
             s->BuildDisplayPoints(view, 1);
             EXPECT_EQ(s->m_bPointsValid, 1);
         }},
        {"total counts", [&] { s->ComputeTotalCounts(); }},
        {"ROI statistics of one region",
         [&] {
             CRoiEntry r(470, 529);
             r.Calculate(counts, n, CRoiSettings{});
             EXPECT_EQ(r.m_nStatus, ROI_STATUS_GOOD);
         }},
        {"ROI statistics", [&] { regions.CalculateAll(counts, n, gauss); }},
    };
    for (const auto& [what, run] : entries) {
        watch.Arm();
        if (!testsupport::MarkUpperVectorStateInUse()) {
            watch.Seen();
            GTEST_SKIP() << "this processor has no AVX or does not report which state is in use";
        }
        run();
        EXPECT_EQ(watch.Seen(), 0) << what
                                   << " touched the counts first with the upper halves in use (1) or not at all (-1)";
    }
}

} // namespace
