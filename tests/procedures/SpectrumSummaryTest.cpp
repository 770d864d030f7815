// What the procedures read of a real spectrum.
#include "procedures/SpectrumSummary.h"
#include "tests/spectrum/SpectrumFixture.h"

#include <cstring>

namespace {

class Summary : public SpectrumTestBase {};

} // namespace

TEST_F(Summary, RegionsInEnergyUnitsAndCountsUpToTheSpectrumsChannels)
{
    // The spectrum has 10 counts everywhere except a triangle over channels 100 to 110, rising to
    // 1000 at 105 and falling by 80 per channel either side.
    CSpectrum* s = AddFilled(0, [](int c) { return c >= 100 && c <= 110 ? 1000.0 - 80.0 * std::abs(c - 105) : 10.0; });
    std::strcpy(s->m_szStartTime, "01/02/2024 03:04:05");
    s->m_dLiveTime = 8;
    // The region 95 to 115 covers the whole peak. Rois and total counts are computed before
    // DescribeSpectrum, because the summary copies their results.
    s->AddRoi(95, 115);
    s->CalculateRois();
    s->ComputeTotalCounts();

    const CLogSpectrum summary = DescribeSpectrum(*s);
    EXPECT_EQ(summary.startTime, "01/02/2024 03:04:05");
    EXPECT_EQ(summary.liveTime, 8);
    EXPECT_EQ(summary.totalCounts, s->m_dTotalCounts);
    ASSERT_EQ(summary.rois.size(), 1u);
    const CRoiEntry& e = s->m_roi.ElementAt(0);
    EXPECT_EQ(summary.rois[0].status, e.m_nStatus);
    EXPECT_NEAR(e.m_dCentroid, 105.0, 0.01);
    // Centroid and FWHM go from channels to energy through the spectrum's own conversions, so the
    // test compares them against those same calls.
    EXPECT_EQ(summary.rois[0].centroidEnergy, s->ChannelToEnergy(e.m_dCentroid));
    EXPECT_EQ(summary.rois[0].widthEnergy, s->ChannelWidthToEnergy(e.m_dFWHM));
    EXPECT_EQ(summary.rois[0].netArea, e.m_dNet);
    EXPECT_EQ(summary.rois[0].grossArea, e.m_dGross);

    std::vector<double> buffer(1024, -1.0);
    // CopySpectrumCounts copies the smaller of the spectrum's channel count and the buffer size
    // and returns that number. Here it returns 256 into 1024, leaving -1 from 256 on, and 10 into
    // a buffer of 10.
    EXPECT_EQ(CopySpectrumCounts(*s, buffer.data(), 1024), 256) << "a spectrum of 256 channels";
    EXPECT_EQ(buffer[105], 1000.0);
    EXPECT_EQ(buffer[255], 10.0);
    EXPECT_EQ(buffer[256], -1.0) << "nothing beyond its channels";
    EXPECT_EQ(CopySpectrumCounts(*s, buffer.data(), 10), 10);
}
