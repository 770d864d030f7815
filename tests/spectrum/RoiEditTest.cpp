/*
 * Checks how a spectrum edits its regions of interest. It covers mapping between plot positions,
 * channels and energies, and adding, deleting, replacing and selecting regions, together with the
 * redraws and info refreshes each edit causes. The fixture replaces the display hooks with
 * recorders, so each test reads the plot strips that were invalidated and counts the info
 * refreshes. It also sets the cursor that the plot view reports. The last test runs region edits
 * while another thread keeps totalling counts, to show the spectrum takes both in turn.
 */
#include "tests/spectrum/SpectrumFixture.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <utility>

namespace {

class RoiEdit : public SpectrumTestBase {
protected:
    // Each invalidated strip is recorded as a (first, end) pair of plot positions and each info
    // refresh is counted. The plot view always reports the whole range 0 to 16383 with whatever
    // cursor the test last set.
    void SetUp() override
    {
        SpectrumTestBase::SetUp();
        SpectrumHooks().invalidateChannels = [this](int first, int end) { strips.emplace_back(first, end); };
        SpectrumHooks().refreshInfo = [this] { ++infoRefreshes; };
        SpectrumHooks().getPlotView = [this](CPlotView& v) {
            v.cursor = cursor;
            v.first = 0;
            v.last = 16383;
            return true;
        };
    }
    // A 1024-channel spectrum with a triangle peak at channel 100, active.
    CSpectrum* ActivePeakSpectrum()
    {
        // The live spectrum is added first, so this one lands at index 1 and is then made active.
        // Its counts are a background of 10 with 510 at channel 100, falling by 100 per channel,
        // so only channels 96 to 104 rise above the background.
        AddLive();
        CSpectrum* s = AddFilled(2, [](int i) { return 10.0 + std::max(0, 500 - 100 * std::abs(i - 100)); });
        List().SetActive(1);
        // Clearing the recorders last means a test sees only the strips and refreshes caused by
        // its own calls, not those caused by adding and activating.
        strips.clear();
        infoRefreshes = 0;
        return s;
    }

    std::vector<std::pair<int, int>> strips;
    int infoRefreshes = 0;
    double cursor = 0.0;
};

} // namespace

TEST_F(RoiEdit, PlotPositionsAndChannels)
{
    AddLive();
    CSpectrum* s = AddPlain(2);
    // Gain 2 gives 1024 channels over 16384 plot positions, 16 per channel. 33.4 / 16 = 2.09 gives
    // channel 2, and 47.6 / 16 = 2.975 rounds to channel 3.
    EXPECT_EQ(s->PlotXToChannel(33.4), 2);
    EXPECT_EQ(s->PlotXToChannel(47.6), 3);
    EXPECT_EQ(s->ChannelToPlot(3), 48);
    EXPECT_EQ(s->PlotToChannel(16383), 1023);
    EXPECT_EQ(s->PlotToChannel(-1), -1) << "an arithmetic shift";
    // Gain 6 maps channels to plot positions one to one, and gain 0 spreads 256 channels at 64
    // positions each, so channel 255 starts at 16320.
    CSpectrum* full = AddPlain(6);
    EXPECT_EQ(full->ChannelToPlot(16383), 16383);
    CSpectrum* small = AddPlain(0);
    EXPECT_EQ(small->ChannelToPlot(255), 255 * 64);
    cursor = 1600;
    // The view spans plot positions 0 to 16383, which cover all of channels 0 to 1023 regardless
    // of the cursor.
    EXPECT_EQ(s->GetFirstVisibleChannel(), 0);
    EXPECT_EQ(s->GetLastVisibleChannel(), 1023);
}

TEST_F(RoiEdit, EnergiesClampTheChannelAndFollowTheCalibrationSwitch)
{
    AddLive();
    CSpectrum* s = AddPlain(4); // 4096 channels
    // The points (0, 1) and (1000, 11) give 0.01 per channel from 1.0. So channel 500 is 6.0 and a
    // width of 100 channels is 1.0. Channels and energies outside the 4096 channels clamp to 0 or
    // 4095, and plot position 2000 is channel 500 at 4 positions per channel.
    s->m_calibrate.Add(0, 1.0);
    s->m_calibrate.Add(1000, 11.0);
    s->m_calibrate.m_nPoints = 2;
    ASSERT_EQ(s->m_calibrate.Fit(1), 1);
    EXPECT_DOUBLE_EQ(s->ChannelToEnergy(-5), s->ChannelToEnergy(0));
    EXPECT_DOUBLE_EQ(s->ChannelToEnergy(5000), s->ChannelToEnergy(4095));
    EXPECT_DOUBLE_EQ(s->ChannelToEnergy(500), 6.0);
    EXPECT_DOUBLE_EQ(s->ChannelWidthToEnergy(100), 1.0);
    EXPECT_EQ(s->EnergyToChannel(6.0), 500);
    EXPECT_EQ(s->EnergyToChannel(-100.0), 0);
    EXPECT_EQ(s->EnergyToChannel(1e6), 4095);
    EXPECT_DOUBLE_EQ(s->PlotXToEnergy(500 * 4), 6.0);

    // With calibration switched off, an energy is just the clamped channel number: channel 9999
    // comes back as 4095 and energy 6.0 as channel 6.
    Profile().calibrate_enable = 0;
    EXPECT_EQ(s->ChannelToEnergy(500), 500);
    EXPECT_EQ(s->ChannelToEnergy(9999), 4095);
    EXPECT_EQ(s->ChannelWidthToEnergy(100), 100);
    EXPECT_EQ(s->EnergyToChannel(6.0), 6);
}

TEST_F(RoiEdit, AddCalculatesAndRedrawsTheRegion)
{
    CSpectrum* s = ActivePeakSpectrum();
    EXPECT_EQ(s->AddRoi(90, 110), 0);
    EXPECT_EQ(s->m_roi.ElementAt(0).m_nStatus, ROI_STATUS_GOOD);
    EXPECT_NEAR(s->m_roi.ElementAt(0).m_dCentroid, 100.0, 1e-9);
    // The strip runs from the plot position of the region's first channel to that of the channel
    // after its last: 90 × 16 to 111 × 16.
    EXPECT_EQ(strips, (std::vector<std::pair<int, int>>{{90 * 16, 111 * 16}}));
    // Equal and reversed bounds are refused with -1 before anything is drawn.
    EXPECT_EQ(s->AddRoi(50, 50), -1);
    EXPECT_EQ(s->AddRoi(60, 40), -1);
    EXPECT_EQ(strips.size(), 1u);

    // With show_all_roi off only the selected region is drawn, so adding a region that is not
    // selected redraws nothing.
    Profile().show_all_roi = 0;
    EXPECT_EQ(s->AddRoi(10, 20), 0);
    EXPECT_EQ(strips.size(), 1u) << "not shown: no redraw";
}

TEST_F(RoiEdit, DeleteRedrawsWhenShownAndRefreshesTheInfoForTheSelection)
{
    CSpectrum* s = ActivePeakSpectrum();
    s->m_roi.Append(10, 20);
    s->m_roi.Append(30, 40);
    s->m_roi.m_nSelected = 1;
    // Indices 5 and -1 are out of range and change neither the list nor the display.
    s->DeleteRoi(5);
    s->DeleteRoi(-1);
    EXPECT_EQ(s->m_roi.m_nCount, 2);
    EXPECT_TRUE(strips.empty());

    Profile().show_all_roi = 0;
    // Deleting the region before the selection moves the selection from 1 to 0, so it stays on
    // 30..40. The deleted region was not drawn, so nothing is invalidated or refreshed.
    s->DeleteRoi(0);
    EXPECT_TRUE(strips.empty()) << "only the selected region is shown";
    EXPECT_EQ(infoRefreshes, 0);
    EXPECT_EQ(s->m_roi.m_nSelected, 0);
    // Deleting the selected region invalidates its strip, 30 × 16 to 41 × 16, and refreshes the
    // info pane once.
    s->DeleteRoi(0);
    EXPECT_EQ(strips, (std::vector<std::pair<int, int>>{{30 * 16, 41 * 16}}));
    EXPECT_EQ(infoRefreshes, 1);
    EXPECT_EQ(s->m_roi.m_nCount, 0);
}

TEST_F(RoiEdit, ReplaceWithTheSameBoundsChangesNothing)
{
    CSpectrum* s = ActivePeakSpectrum();
    s->AddRoi(90, 110);
    strips.clear();
    // Identical bounds return the same index without a redraw. New bounds re-sort the list, so
    // region 0 moved to 300..320 ends up after 200..220.
    EXPECT_EQ(s->ReplaceRoi(0, 90, 110), 0);
    EXPECT_TRUE(strips.empty());
    s->AddRoi(200, 220);
    EXPECT_EQ(s->ReplaceRoi(0, 300, 320), 1) << "moved behind the other region";
    EXPECT_EQ(s->m_roi.ElementAt(1).m_nStart, 300);
}

TEST_F(RoiEdit, SelectionAtTheCursorAndStepping)
{
    CSpectrum* s = ActivePeakSpectrum();
    s->m_roi.Append(10, 20);
    s->m_roi.Append(30, 40);
    s->m_roi.Append(50, 60);

    // Plot position 35 × 16 is channel 35, inside 30..40, so region 1 is selected, drawn and
    // described once.
    s->SelectRoiAt(35 * 16);
    EXPECT_EQ(s->m_roi.m_nSelected, 1);
    EXPECT_EQ(strips, (std::vector<std::pair<int, int>>{{30 * 16, 41 * 16}}));
    EXPECT_EQ(infoRefreshes, 1);
    s->SelectRoiAt(36 * 16);
    EXPECT_EQ(infoRefreshes, 1) << "the same region: nothing happens";
    // Channel 25 lies between regions, so the selection clears and the old region's strip is drawn
    // again without its highlight.
    s->SelectRoiAt(25 * 16);
    EXPECT_EQ(s->m_roi.m_nSelected, -1);
    EXPECT_EQ(strips.size(), 2u);

    // With no selection, stepping starts from the cursor channel 25, so forward reaches 30..40
    // first.
    cursor = 25 * 16;
    EXPECT_TRUE(s->SelectNextRoi());
    EXPECT_EQ(s->m_roi.m_nSelected, 1) << "the first region starting after the cursor";
    EXPECT_TRUE(s->SelectNextRoi());
    EXPECT_EQ(s->m_roi.m_nSelected, 2);
    strips.clear();
    EXPECT_FALSE(s->SelectNextRoi()) << "nothing after the last";
    EXPECT_EQ(s->m_roi.m_nSelected, 2);
    EXPECT_TRUE(strips.empty());
    // Stepping back from region 2 invalidates both the region it leaves and the one it selects.
    EXPECT_TRUE(s->SelectPreviousRoi());
    EXPECT_EQ(s->m_roi.m_nSelected, 1);
    EXPECT_EQ(strips.size(), 2u) << "the old and the new region";

    s->m_roi.m_nSelected = -1;
    cursor = 70 * 16;
    EXPECT_FALSE(s->SelectNextRoi()) << "the cursor beyond all regions";
    EXPECT_TRUE(s->SelectPreviousRoi());
    EXPECT_EQ(s->m_roi.m_nSelected, 2) << "the last region ending before the cursor";
    s->m_roi.m_nSelected = -1;
    cursor = 5 * 16;
    EXPECT_FALSE(s->SelectPreviousRoi());
    // The second refresh came from the deselection at channel 25; none of the steps added one.
    EXPECT_EQ(infoRefreshes, 2) << "stepping does not refresh the info pane";
}

TEST_F(RoiEdit, EditsAndCalculationsOfOneSpectrumAreSerialised)
{
    CSpectrum* s = ActivePeakSpectrum();
    // While the other thread keeps totalling counts, this one adds, widens to 70..130 and deletes
    // regions, so at most six exist at once. Every region must still compute as good at the end,
    // after all the interleaved access.
    std::atomic<bool> stop{false};
    std::thread calculator([&] {
        while (!stop)
            s->ComputeTotalCounts();
    });
    for (int i = 0; i < 300; ++i) {
        const int index = s->AddRoi(80 + i % 7, 120 + i % 5);
        s->ReplaceRoi(index, 70, 130);
        if (s->m_roi.m_nCount > 5)
            s->DeleteRoi(0);
    }
    stop = true;
    calculator.join();
    s->CalculateRois();
    for (int i = 0; i < s->m_roi.m_nCount; ++i)
        EXPECT_EQ(s->m_roi.ElementAt(i).m_nStatus, ROI_STATUS_GOOD);
}
