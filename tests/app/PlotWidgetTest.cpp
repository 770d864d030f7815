// The plot and the panes in the running program: the display update thread
// feeding the plot, the mouse's zoom box, ROI marking and edge dragging,
// the single keys, the context menu, the select pane's typed ranges and
// zoom buttons driven by the time queue, and printing to a PDF file.
#include "tests/app/AppFixture.h"
#include "tests/support/HubDeviceState.h"
#include "tests/support/FakeUdpDevice.h"

#include "device/DppConstants.h"
#include "device/LinkTypes.h"
#include "sim/PacketCodec.h"

#include "app/info/Info.h"
#include "app/nav/NavButton.h"
#include "app/nav/NavEdit.h"
#include "app/nav/NavWin.h"
#include "app/plot/Plot.h"
#include "app/plot/PlotPainter.h"
#include "app/plot/PlotWin.h"
#include "res/resource.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumOpen.h"
#include "ui/menu/CustomODMenu.h"
#include "spectrum/PrintHeader.h"
#include "ui/print/PrintPage.h"
#include "ui/print/PrinterSettings.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace apptest;

namespace {

// Starts the program with a live spectrum holding a sawtooth of counts (100 to 149, repeating
// every 50 channels). It also gives the plot a clock that moves on by 30000 each time it is read,
// so no mouse move is dropped as too soon after the last.
class PlotFixture : public AppFixture {
protected:
    void StartPlot()
    {
        ASSERT_TRUE(Start());
        m_plot = g_Data.pPlot;
        ASSERT_NE(m_plot, nullptr);
        m_live = g_Data.spectraList.m_pActive;
        ASSERT_NE(m_live, nullptr);
        {
            // The update thread reads the spectrum under this lock, so the counts and the valid
            // flag are written under it too.
            CSingleLock<CCriticalLock> lock(m_live->m_lock);
            for (int i = 0; i < m_live->m_nChannels; ++i)
                m_live->m_pData[i] = 100 + (i % 50);
            m_live->m_bDataValid = 1;
        }
        // Every mouse move is acted on: the stopwatch jumps 30 ms per read.
        m_plot->SetClock([this] { return m_now += 30000.0; });
        WaitForDisplay();
    }
    // Until the update thread has caught up with every change, and the
    // plot has been painted.
    void WaitForDisplay()
    {
        // The fixture's own wait for the update thread.
        AppFixture::WaitForDisplay();
        // The condition never holds, so this runs the event loop for the whole timeout and lets
        // queued paints happen.
        testsupport::PumpUntil([] { return false; }, 20);
    }
    // Maps a channel to its plot position, then to the column it is drawn in.
    int Pixel(int channel) const { return m_plot->PlotToPixel(m_live->ChannelToPlot(channel)); }
    // Presses, makes steps evenly spaced moves ending on the target, then releases there. The
    // fixture's clock lets every move count.
    void Drag(const QPoint& from, const QPoint& to, int steps = 4)
    {
        QTest::mousePress(m_plot, Qt::LeftButton, {}, from);
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(m_plot, from + (to - from) * i / steps);
        QTest::mouseRelease(m_plot, Qt::LeftButton, {}, to);
    }
    // The region list belongs to the spectrum and is read under its lock, like the counts.
    int RoiCount()
    {
        CSingleLock<CCriticalLock> lock(m_live->m_lock);
        return m_live->m_roi.m_nCount;
    }
    CRoiEntry Roi(int i)
    {
        CSingleLock<CCriticalLock> lock(m_live->m_lock);
        // Returned by value, so the entry stays usable after the lock is released.
        return m_live->m_roi.ElementAt(i);
    }

    CPlot* m_plot = nullptr;
    CSpectrum* m_live = nullptr;
    double m_now = 0.0;
};

} // namespace

TEST_F(PlotFixture, TheUpdateThreadBuildsPointsForThePlotsRealSize)
{
    StartPlot();
    // The plot's state takes its size from the widget itself.
    EXPECT_EQ(m_plot->State().width, m_plot->width());
    EXPECT_EQ(m_plot->State().height, m_plot->height());
    {
        CSingleLock<CCriticalLock> lock(m_live->m_lock);
        // The update thread builds three more points than the plot has columns.
        EXPECT_EQ(m_live->m_nPointCount, m_plot->width() + 3);
    }
    // A wider window: points and back buffer follow the real size.
    Frame().resize(1400, 900);
    WaitForDisplay();
    // A repaint now brings the back buffer to the new size before it is compared.
    m_plot->repaint();
    EXPECT_EQ(m_plot->Image().size(), m_plot->size());
    // The lock is held to the end of the test so the point count is read at one instant.
    CSingleLock<CCriticalLock> lock(m_live->m_lock);
    EXPECT_EQ(m_live->m_nPointCount, m_plot->width() + 3);
}

TEST_F(PlotFixture, AZoomBoxSetsTheViewAndASmallOneIsIgnored)
{
    StartPlot();
    m_plot->SetMouseMode(PLOT_MODE_ZOOM);
    const CPlotState::View before = m_plot->State().Current();
    // A 50 by 3 drag is below the size a zoom box needs, so the view stays as it was.
    Drag(QPoint(100, 40), QPoint(150, 43));
    EXPECT_EQ(m_plot->State().Current(), before) << "50 x 3 pixels";
    QTest::mouseClick(m_plot, Qt::LeftButton, {}, QPoint(120, 40));
    EXPECT_EQ(m_plot->State().Current(), before) << "a click";

    CPlotState::View want;
    // The box's target is worked out from the view before the drag. The drag then runs from the
    // bottom-right corner to the top-left one, so the corners' order must not matter.
    ASSERT_TRUE(m_plot->State().ZoomBoxTarget(100, 30, 300, 130, want));
    Drag(QPoint(300, 130), QPoint(100, 30));
    const CPlotState::View got = m_plot->State().Current();
    // SetView clamps what it is given, so the view expected is the clamped target.
    EXPECT_EQ(got.first, CPlotState::Clamp(want.first, want.last, want.vmin, want.vmax).first);
    EXPECT_EQ(got.last, CPlotState::Clamp(want.first, want.last, want.vmin, want.vmax).last);
    EXPECT_EQ(m_plot->MouseMode(), PLOT_MODE_ZOOM) << "the mode stays";

    // The rubber band is drawn while dragging and gone afterwards.
    WaitForDisplay();
    // Drawing that is still pending is done now, so later images differ only by what the mouse
    // does.
    m_plot->RenderPending();
    QTest::mousePress(m_plot, Qt::LeftButton, {}, QPoint(100, 40));
    QTest::mouseMove(m_plot, QPoint(150, 43));
    const QImage during = m_plot->Image();
    m_plot->InvalidatePlot();
    m_plot->RenderPending();
    // Redrawing the plot while the button is held must draw the rubber band and the cursor again,
    // as they were.
    EXPECT_EQ(during, m_plot->Image()) << "a redraw keeps the band and the cursor";
    QTest::mouseRelease(m_plot, Qt::LeftButton, {}, QPoint(150, 43));
    const QImage after = m_plot->Image();
    // Releasing the button must take the band off the image.
    EXPECT_NE(after, during);
    m_plot->InvalidatePlot();
    m_plot->RenderPending();
    EXPECT_EQ(after, m_plot->Image()) << "only the cursor is left";
}

TEST_F(PlotFixture, MarkingAnRoiAndDraggingItsEdges)
{
    StartPlot();
    m_plot->SetMouseMode(PLOT_MODE_ROI);
    const int y = m_plot->height() / 2;
    // In ROI mode a drag marks one region from the channel under the press to the channel under
    // the release.
    Drag(QPoint(100, y), QPoint(200, y));
    ASSERT_EQ(RoiCount(), 1) << "one growing region";
    const CRoiEntry made = Roi(0);
    EXPECT_EQ(made.m_nStart, m_live->PlotXToChannel(m_plot->PixelToPlot(100)));
    EXPECT_EQ(made.m_nEnd, m_live->PlotXToChannel(m_plot->PixelToPlot(200)));

    // Pressing on the start edge moves that edge; past the end the region
    // goes, and back it comes again.
    const int startX = Pixel(made.m_nStart);
    // A press on a region's start edge switches to edge dragging. Moving then moves only that
    // edge, and the end stays.
    QTest::mousePress(m_plot, Qt::LeftButton, {}, QPoint(startX, y));
    EXPECT_EQ(m_plot->MouseMode(), PLOT_MODE_ROI_EDGE);
    QTest::mouseMove(m_plot, QPoint(150, y));
    ASSERT_EQ(RoiCount(), 1);
    EXPECT_EQ(Roi(0).m_nEnd, made.m_nEnd);
    EXPECT_GT(Roi(0).m_nStart, made.m_nStart);
    // Dragging the start past the end removes the region while the button is held. Dragging it
    // back brings the region back.
    QTest::mouseMove(m_plot, QPoint(260, y));
    EXPECT_EQ(RoiCount(), 0) << "the start passed the end";
    QTest::mouseMove(m_plot, QPoint(120, y));
    EXPECT_EQ(RoiCount(), 1);
    QTest::mouseRelease(m_plot, Qt::LeftButton, {}, QPoint(120, y));
    // Releasing the button returns to ROI mode.
    EXPECT_EQ(m_plot->MouseMode(), PLOT_MODE_ROI);
    EXPECT_EQ(Roi(0).m_nEnd, made.m_nEnd);
}

TEST_F(PlotFixture, SingleKeysOfThePlot)
{
    StartPlot();
    m_plot->setFocus();
    CSProfile* p = g_Data.pProfile;

    // L toggles linear and logarithmic; from square root it goes linear.
    p->scale_type = 2;
    QTest::keyClick(m_plot, Qt::Key_L);
    EXPECT_EQ(p->scale_type, 0);
    QTest::keyClick(m_plot, Qt::Key_L);
    EXPECT_EQ(p->scale_type, 1);

    // O at the left end leaves the view; P pans half a width; J and K one
    // channel.
    m_plot->SetView(0, 1023, 0, 1000);
    // O pans left, but the view is already at position 0, so it stays.
    QTest::keyClick(m_plot, Qt::Key_O);
    EXPECT_EQ(m_plot->First(), 0);
    // P pans by half of the 1024 wide view, to 511. K and J then move it by one position each.
    QTest::keyClick(m_plot, Qt::Key_P);
    EXPECT_EQ(m_plot->First(), 511);
    QTest::keyClick(m_plot, Qt::Key_K);
    EXPECT_EQ(m_plot->First(), 512);
    QTest::keyClick(m_plot, Qt::Key_J);
    EXPECT_EQ(m_plot->First(), 511);

    // Arrows move the cursor by one channel.
    m_plot->SetCursorChannel(600);
    QTest::keyClick(m_plot, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(m_plot->CursorPosition(), 601);

    // U grows a region at the cursor, Ctrl+U at the end of a two-channel
    // region removes it, E deletes the region under the cursor, and R is
    // refused while a region is being dragged.
    m_plot->SetCursorChannel(700);
    // U makes a two-channel region starting at the cursor (700..701) and moves the cursor to its
    // end.
    QTest::keyClick(m_plot, Qt::Key_U);
    ASSERT_EQ(RoiCount(), 1);
    EXPECT_EQ(Roi(0).m_nStart, 700);
    EXPECT_EQ(Roi(0).m_nEnd, 701);
    EXPECT_DOUBLE_EQ(m_plot->CursorPosition(), 701);
    QTest::keyClick(m_plot, Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(RoiCount(), 0);

    m_live->AddRoi(800, 810);
    m_plot->SetCursorChannel(805);
    // With the cursor inside 800..810, Y moves the region's start from 800 to 799.
    QTest::keyClick(m_plot, Qt::Key_Y);
    ASSERT_EQ(RoiCount(), 1);
    EXPECT_EQ(Roi(0).m_nStart, 799);
    QTest::keyClick(m_plot, Qt::Key_E);
    EXPECT_EQ(RoiCount(), 0);

    m_live->AddRoi(100, 120);
    m_plot->SetMouseMode(PLOT_MODE_ROI);
    // A press in ROI mode starts a drag. R is ignored while it lasts and, after the release,
    // clears every region.
    QTest::mousePress(m_plot, Qt::LeftButton, {}, QPoint(300, 20));
    QTest::keyClick(m_plot, Qt::Key_R);
    EXPECT_GE(RoiCount(), 1) << "R during an ROI drag does nothing";
    QTest::mouseRelease(m_plot, Qt::LeftButton, {}, QPoint(300, 20));
    QTest::keyClick(m_plot, Qt::Key_R);
    EXPECT_EQ(RoiCount(), 0);
}

namespace {

// Counts of the shown spectrum for the autoscale tests: a background of 10,
// and the peaks of the two heights the operator saw.
constexpr double kTallPeak = 2265;
// The tall peak's count is the one the autoscale must reach whenever the tall peak is in view.
constexpr double kLowerPeak = 1882;

// Sets the channel count and gain, fills every channel with a background of 10 and puts the two
// peaks in, all under the spectrum's lock. The data is marked valid last.
void FillWithPeaks(CSpectrum& s, int channels, int gain, int tall, int lower)
{
    CSingleLock<CCriticalLock> lock(s.m_lock);
    s.m_nChannels = channels;
    s.m_header.m_nGain = gain;
    std::fill(s.m_pData, s.m_pData + channels, 10.0);
    s.m_pData[tall] = kTallPeak;
    s.m_pData[lower] = kLowerPeak;
    s.m_bDataValid = 1;
}

} // namespace

// With Auto Scale Vertical on, each of the keys N, K, J, P and O (a zoom of
// the width, then pans) shows its range at the scale of the counts in it at
// once, as the next update of the live spectrum scales it: before, the scale
// of the range left stood until that update, over a peak of 2,265 that O
// brought into a range scaled 0-1,882.
TEST_F(PlotFixture, WithAutoscaleEachKeyShowsItsRangeAtTheScaleOfItsCounts)
{
    StartPlot();
    g_Data.pProfile->plot_autoscale = 1;
    // 16,384 channels: a channel is a plot position.
    constexpr int kTall = 4300;
    constexpr int kLower = 5300;
    // With 16,384 channels the tall peak at 4300 lies inside the view 4050..5073, and the lower
    // one at 5300 lies outside it.
    FillWithPeaks(*m_live, CPlotState::kPositions, 6, kTall, kLower);
    m_plot->SetView(4050, 5073, 0, 100);
    m_plot->SetCursorChannel(4600);
    // The same hook the live update calls to autoscale, called here straight away.
    const auto update = [] { CallHook(SpectrumHooks().autoScaleVertical); };
    update();
    ASSERT_EQ(m_plot->VMax(), static_cast<std::uint32_t>(kTallPeak));
    m_plot->setFocus();
    const struct {
        Qt::Key key;
        bool tallShown;
    } keys[] = {{Qt::Key_N, true}, {Qt::Key_K, true}, {Qt::Key_J, true}, {Qt::Key_P, false}, {Qt::Key_O, true}};
    for (const auto& k : keys) {
        // A zoom key waits for the display to catch up with the last step.
        WaitForDisplay();
        const CPlotState::View before = m_plot->State().Current();
        QTest::keyClick(m_plot, k.key);
        const std::string what = QKeySequence(k.key).toString().toStdString() + " to " +
                                 std::to_string(m_plot->First()) + ".." + std::to_string(m_plot->Last());
        // Each key must move or resize the view; otherwise the check below would only see the
        // scale left over from before.
        ASSERT_FALSE(m_plot->First() == before.first && m_plot->Last() == before.last) << what;
        // The display draws the channels from the first position up to the
        // last one.
        const auto shown = [&](int channel) { return m_plot->First() <= channel && channel < m_plot->Last(); };
        ASSERT_EQ(shown(kTall), k.tallShown) << what;
        ASSERT_TRUE(shown(kTall) || shown(kLower)) << what;
        const auto top = static_cast<std::uint32_t>(shown(kTall) ? kTallPeak : kLowerPeak);
        EXPECT_EQ(m_plot->VMin(), 0u) << what;
        EXPECT_EQ(m_plot->VMax(), top) << what;
        // A real update afterwards must not change the scale the key already set.
        update();
        EXPECT_EQ(m_plot->VMax(), top) << what << ", updated";
    }
}

// The autoscale takes the channels the plot shows, whatever the select
// pane's range edits hold: a range being typed there and not yet applied,
// or energies in two decimals that name the channel beside the one shown.
TEST_F(PlotFixture, TheAutoscaleTakesTheChannelsShownNotTheRangeEditsTexts)
{
    StartPlot();
    CNavWin* nav = g_Data.pNavWin;
    const struct {
        const char* name;
        std::function<void()> show;
    } cases[] = {
        {"a range typed and not applied",
         [&] {
             // Peaks at 4300 and 4150 both lie in the view 4120..5073. The 4200 typed into the
             // range's upper edit would leave the tall peak out, but it is never applied.
             FillWithPeaks(*m_live, CPlotState::kPositions, 6, 4300, 4150);
             m_plot->SetView(4120, 5073, 0, 100);
             CNavEdit* to = nav->Edit(IDC_NAV_HORZ_TO);
             Frame().activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
             to->setFocus();
             ASSERT_TRUE(PumpUntil([&] { return to->hasFocus(); }, 5000));
             to->selectAll();
             QTest::keyClicks(to, "4200");
             ASSERT_EQ(to->ShownText(), "4200");
         }},
        {"energies in two decimals",
         [&] {
             // 1,024 channels of 4 eV: the last channel shown, 316, reads
             // 1.26 keV, which is channel 315.
             m_plot->setFocus();
             ASSERT_TRUE(PumpUntil([&] { return m_plot->hasFocus(); }, 5000));
             // 1,024 channels in 16,384 positions are 16 positions each, so the view 4000..5060 is
             // channels 250 to 316. 316 × 0.004 = 1.264 keV is shown as 1.26, the energy of
             // channel 315, yet the autoscale must still take in the tall peak at 316.
             FillWithPeaks(*m_live, 1024, 2, 316, 300);
             {
                 CSingleLock<CCriticalLock> lock(m_live->m_lock);
                 m_live->m_calibrate.m_bValid = 1;
                 m_live->m_calibrate.m_dA = 0.0;
                 m_live->m_calibrate.m_dB = 0.004;
                 m_live->m_calibrate.m_dC = 0.0;
                 m_live->m_calibrate.m_strLabel = "keV";
             }
             // Calibration must be on for the edits to show energies.
             g_Data.pProfile->calibrate_enable = 1;
             m_plot->SetView(4000, 5060, 0, 100);
             ASSERT_EQ(nav->Edit(IDC_NAV_HORZ_TO)->ShownText(), "1.26");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.show();
        CallHook(SpectrumHooks().autoScaleVertical);
        EXPECT_EQ(m_plot->VMax(), static_cast<std::uint32_t>(kTallPeak));
    }
}

TEST_F(PlotFixture, TheCursorLineStaysOnItsChannelThroughZoomsAndScrolls)
{
    StartPlot();
    // Counts far below the top: the upper rows are background but for the
    // cursor line.
    m_plot->SetView(0, 1023, 0, 100000);
    m_plot->SetCursorChannel(512);
    WaitForDisplay();
    // The columns of the first rows that show the XOR-ed line.
    const auto lineColumns = [&] {
        m_plot->repaint();
        const QImage& img = m_plot->Image();
        // The background is sampled in the last column, which is left out of the scan.
        const QRgb background = img.pixel(img.width() - 1, 2) & 0xFFFFFF;
        std::vector<int> columns;
        for (int x = 0; x < img.width() - 1; ++x)
            if ((img.pixel(x, 2) & 0xFFFFFF) == (background ^ 0x606060u))
                columns.push_back(x);
        return columns;
    };
    const auto expected = [&] {
        // An empty list is expected when the cursor is off the plot.
        const int column = m_plot->State().CursorColumn(m_plot->CursorPosition());
        return column < 0 ? std::vector<int>{} : std::vector<int>{column};
    };
    ASSERT_EQ(lineColumns(), expected());
    const auto scroll = [&](int code) {
        // A scroll starts from the view's first position and keeps its width.
        m_plot->OnScroll(code, m_plot->First(), m_plot->Last() - m_plot->First());
    };
    const struct {
        const char* name;
        std::function<void()> act;
    } steps[] = {
        {"zoom in", [&] { m_plot->ZoomToWidth(256); }},
        {"one channel right", [&] { scroll(CPlotState::LineRight); }},
        {"a page right", [&] { scroll(CPlotState::PageRight); }},
        {"a page left", [&] { scroll(CPlotState::PageLeft); }},
        {"zoom out", [&] { m_plot->ZoomToWidth(4096); }},
        {"previous view", [&] { m_plot->PreviousView(); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const CPlotState::View before = m_plot->State().Current();
        step.act();
        // Each step must change the view, or the line check would learn nothing.
        ASSERT_FALSE(m_plot->State().Current() == before) << "the view changed";
        WaitForDisplay();
        EXPECT_EQ(lineColumns(), expected());
        // Zooms, scrolls and the previous view move the view, not the cursor.
        EXPECT_DOUBLE_EQ(m_plot->CursorPosition(), 512) << "the cursor keeps its channel";
    }
}

TEST_F(PlotFixture, WhatThePlotShowsIsItsBackBufferWithTheCursorLineOnce)
{
    StartPlot();
    m_plot->SetView(0, 1023, 0, 200);
    m_plot->SetCursorChannel(300);
    WaitForDisplay();
    // grab renders what the widget paints. The back buffer is the image it paints from.
    const auto shown = [&] { return m_plot->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const auto buffer = [&] { return m_plot->Image().convertToFormat(QImage::Format_RGB32); };
    const auto lineAt = [&](const QImage& img, int x) {
        // Above the counts the line is the background XOR-ed once.
        const QRgb background = img.pixel(img.width() - 1, 2) & 0xFFFFFF;
        // The line is XOR-ed onto the image once. XOR-ing it twice would give the background back
        // and hide it.
        return (img.pixel(x, 2) & 0xFFFFFF) == (background ^ 0x606060u);
    };
    const struct {
        const char* name;
        std::function<void()> act;
    } steps[] = {
        {"a whole new plot", [&] { m_plot->InvalidatePlot(); }},
        {"the cursor moved before the plot was drawn",
         [&] {
             m_plot->InvalidatePlot();
             m_plot->SetCursorChannel(700);
         }},
        {"the cursor moved on a drawn plot", [&] { m_plot->SetCursorChannel(100); }},
        {"a strip of channels", [&] { m_plot->InvalidateChannels(50, 400); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        const QImage onScreen = shown();
        const QImage back = buffer();
        ASSERT_EQ(onScreen.size(), back.size());
        EXPECT_TRUE(onScreen == back) << "the window and the back buffer differ";
        const int column = m_plot->State().CursorColumn(m_plot->CursorPosition());
        ASSERT_GE(column, 0);
        EXPECT_TRUE(lineAt(onScreen, column));
        // The line is one column wide: the next column must show plain background.
        EXPECT_FALSE(lineAt(onScreen, column + 1));
    }
}

// What the window shows of the plot, update after update, is what drawing
// the same plot afresh gives and what its back buffer holds: the spectrum
// growing under the automatic vertical scale, on both scales, zoomed, with
// regions shaded, the cursor moved, a second spectrum over it, the grid on
// and the window made smaller.
TEST_F(PlotFixture, TheWindowShowsAFreshDrawingUpdateAfterUpdate)
{
    StartPlot();
    m_plot->SetCursorChannel(m_live->ChannelToPlot(300));
    // Adds to each channel a step of 1 to 13 times by, varied by the channel's index, and 40 times
    // by more in channels 401 to 419, so peaks grow unevenly.
    const auto grow = [&](int by) {
        CSingleLock<CCriticalLock> lock(m_live->m_lock);
        for (int i = 0; i < m_live->m_nChannels; ++i)
            m_live->m_pData[i] += by * (1 + (i * 7919) % 13) + (i > 400 && i < 420 ? 40 * by : 0);
    };
    // Grabs the real screen at the plot's place in its window, not the widget's own rendering.
    const auto shown = [&] {
        const QPoint at = m_plot->mapTo(m_plot->window(), QPoint(0, 0));
        return QGuiApplication::primaryScreen()
            ->grabWindow(m_plot->window()->winId(), at.x(), at.y(), m_plot->width(), m_plot->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    // Draws the same state into a new image with the painter alone, then XORs the cursor line onto
    // it as the plot does.
    const auto afresh = [&] {
        QImage image(m_plot->size(), QImage::Format_RGB32);
        const CPlotStyle style = CPlotStyle::FromProfile();
        const QColor background = CPlotPainter::Color(style.background);
        {
            QPainter dc(&image);
            CPlotPainter::DrawPlot(dc, image.rect(), m_plot->State(), style, g_Data.spectraList,
                                   g_Data.spectraList.m_pActive, nullptr, &background);
        }
        const int column = m_plot->State().CursorColumn(m_plot->CursorPosition());
        if (column >= 0)
            CPlotPainter::XorCursor(image, column, image.height(), image.rect());
        return image;
    };
    auto* second = new CSpectrum();
    const struct {
        const char* name;
        std::function<void()> act;
    } steps[] = {
        {"growing", [&] { grow(3); }},
        {"growing again", [&] { grow(5); }},
        {"growing once more", [&] { grow(1); }},
        {"logarithmic", [&] { m_plot->OnKeyDown('L', false); }},
        {"growing on the logarithmic scale", [&] { grow(20); }},
        {"linear again", [&] { m_plot->OnKeyDown('L', false); }},
        {"zoomed", [&] { m_plot->SetView(m_live->ChannelToPlot(250), m_live->ChannelToPlot(700), 0, 3000); }},
        {"regions",
         [&] {
             g_Data.pProfile->show_roi = 1;
             g_Data.pProfile->show_all_roi = 1;
             CSingleLock<CCriticalLock> lock(m_live->m_lock);
             m_live->m_roi.Add(280, 330);
             m_live->m_roi.Add(400, 425);
             m_live->m_roi.m_nSelected = 1;
         }},
        {"the cursor moved", [&] { m_plot->SetCursorChannel(m_live->ChannelToPlot(410)); }},
        {"growing with regions", [&] { grow(2); }},
        {"a second spectrum",
         [&] {
             ASSERT_TRUE(g_Data.spectraList.AddSpectrum(second, FALSE));
             CSingleLock<CCriticalLock> lock(second->m_lock);
             for (int i = 0; i < second->m_nChannels; ++i)
                 second->m_pData[i] = 50 + (i * 31) % 200;
             second->m_bDataValid = 1;
         }},
        {"the grid",
         [&] {
             g_Data.pProfile->plot_grid_enable = 1;
             // The drawing tools are made again so that the grid setting is taken up.
             m_plot->CreateDrawingTools();
         }},
        {"a smaller window", [&] { Frame().resize(Frame().width() - 150, Frame().height() - 90); }},
        {"growing in the smaller window", [&] { grow(4); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        // The autoscale runs after each change. The wait, the invalidation and the repaint then
        // bring the screen up to date before it is compared.
        m_plot->AutoScaleVertical();
        WaitForDisplay();
        m_plot->InvalidatePlot();
        m_plot->repaint();
        const QImage onScreen = shown();
        const QImage expected = afresh();
        ASSERT_EQ(onScreen.size(), expected.size());
        EXPECT_TRUE(onScreen == expected) << "the window differs from the plot drawn afresh";
        EXPECT_TRUE(m_plot->Image() == expected) << "the back buffer differs from the plot drawn afresh";
    }
}

TEST_F(PlotFixture, F8TakesTheSlowThresholdFromTheCursor)
{
    StartPlot();
    // Device type 5 with 1024 channels at gain 2 is the setup the thresholds below are worked out
    // for.
    g_Data.pProfile->device_type = 5;
    testsupport::HubDevice().deviceData.nChannelCount = 1024;
    m_live->m_header.m_nGain = 2;
    m_live->m_nChannels = 1024;
    // What the plot asks of the device, on its way to the session.
    std::vector<std::pair<std::string, bool>> asked;
    CPlotHost host = m_plot->Host();
    ASSERT_TRUE(host.configureDevice);
    // Wraps the host's own handler, so each command and its full flag are recorded and then passed
    // on as before.
    host.configureDevice = [&asked, wired = host.configureDevice](const std::string& commands, bool full) {
        asked.emplace_back(commands, full);
        wired(commands, full);
    };
    m_plot->SetHost(host);

    // A device of the test's own over a UDP link; the configuration texts
    // it received, in order.
    testsupport::FakeUdpDevice device;
    ASSERT_EQ(testsupport::HubDevice().socketLink.OpenSocket(Session().GetSafeHwnd()), 1);
    testsupport::HubDevice().socketLink.m_nDeviceAddress = platform::UdpAddress(127, 0, 0, 1);
    testsupport::HubDevice().socketLink.m_nDevicePort = device.Port();
    testsupport::HubDevice().nLinkType = LINK_ETHERNET;
    std::vector<std::string> received;
    // Decodes the datagrams the device got and keeps the payloads of configuration-text requests.
    // It returns how many are kept.
    const auto receivedTexts = [&] {
        for (const std::vector<std::uint8_t>& datagram : device.Received()) {
            sim::Packet packet;
            std::size_t total = 0;
            if (sim::PacketCodec::Decode(datagram.data(), datagram.size(), packet, total) == sim::PacketCodec::Result::Ok
                && packet.pid1 == PID_REQ_CONFIG_TEXT.pid1 && packet.pid2 == PID_REQ_CONFIG_TEXT.pid2)
                received.emplace_back(packet.data.begin(), packet.data.end());
        }
        return received.size();
    };

    // Without a connection the plot takes the threshold all the same.
    m_plot->SetCursorChannel(m_live->ChannelToPlot(300));
    // 0x77 is the key code used here for F8. Without a connection the threshold step is still set
    // from the cursor: 250 at channel 300.
    ASSERT_TRUE(m_plot->OnKeyDown(0x77, false));
    EXPECT_EQ(testsupport::HubDevice().deviceData.nSlowThresholdStep, 250);

    testsupport::HubDevice().bConnected = 1;
    m_plot->SetCursorChannel(m_live->ChannelToPlot(100));
    ASSERT_TRUE(m_plot->OnKeyDown(0x77, false));
    // At channel 100 the step is 101 and the threshold is that step as a percentage of 1024
    // channels, 100 × 101 / 1024. It goes out as THSL=9.86.
    EXPECT_NEAR(testsupport::HubDevice().deviceData.dSlowThreshold, 100.0 * 101 / 1024, 1e-9);
    EXPECT_EQ(testsupport::HubDevice().deviceData.nSlowThresholdStep, 101);
    ASSERT_TRUE(PumpUntil([&] { return receivedTexts() >= 1; }, 5000));

    m_plot->SetCursorChannel(m_live->ChannelToPlot(300));
    m_plot->OnKeyDown(0x77, false);
    EXPECT_EQ(testsupport::HubDevice().deviceData.nSlowThresholdStep, 250);
    ASSERT_TRUE(PumpUntil([&] { return receivedTexts() >= 2; }, 10000));

    // All three F8 presses asked the host for a whole configuration, the first one too.
    const std::vector<std::pair<std::string, bool>> wholeConfigurations = {
        {"THSL=24.90;", true}, {"THSL=9.86;", true}, {"THSL=24.90;", true}};
    EXPECT_EQ(asked, wholeConfigurations);
    // Only the two presses made while connected reached the device.
    EXPECT_EQ(received, (std::vector<std::string>{"THSL=9.86;", "THSL=24.90;"}))
        << "nothing went out without a connection";
    // The connection is dropped and the links closed so that later tests start unconnected.
    testsupport::HubDevice().bConnected = 0;
    Session().CloseAllLinks();
}

TEST_F(PlotFixture, TheContextMenuShowsTheKeysThatRunItsCommandsAndTheStates)
{
    StartPlot();
    g_Data.pProfile->show_roi = 1;
    g_Data.pProfile->show_all_roi = 0;
    m_plot->SetMouseMode(PLOT_MODE_ZOOM);
    CCustomODMenu menu;
    // Zoom mode and the ROI settings set above decide which items are checked.
    m_plot->BuildContextMenu(menu);
    HMENU popup = menu.GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
    CCustomODMenuData* print = menu.FindMenuItemData(ID_PRINT_ROI);
    ASSERT_NE(print, nullptr);
    // Labels are padded so that the key hints line up.
    const auto unpadded = [](std::string t) {
        const std::size_t tab = t.find('\t');
        std::size_t end = tab == std::string::npos ? t.size() : tab;
        while (end > 0 && t[end - 1] == ' ')
            --end;
        return t.substr(0, end) + (tab == std::string::npos ? "" : t.substr(tab));
    };
    EXPECT_EQ(unpadded(print->GetText()), "Prin&t ROI\tCtrl+E");
    EXPECT_EQ(unpadded(menu.FindMenuItemData(ID_COPY_ROI)->GetText()), "Copy &ROI");
    EXPECT_EQ(unpadded(menu.FindMenuItemData(ID_SELECT_CLEAR_ALL_ROIS)->GetText()), "Clear\tR");
    // -1 means no icon, so Print ROI must have one.
    EXPECT_NE(print->m_nIconBitmap, -1);
    // Zoom mode checks the View item and leaves Edit ROI unchecked.
    EXPECT_TRUE(::GetMenuState(popup, ID_SELECT_VIEW, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(::GetMenuState(popup, ID_SELECT_EDIT_ROI, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(::GetMenuState(popup, ID_PLOT_SHOW_ROI, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(::GetMenuState(popup, ID_PLOT_SHOW_ALL_ROI, MF_BYCOMMAND) & MF_CHECKED);
    // The main window has a Ctrl+E key (Print ROI) and none for Ctrl+T,
    // which the plot keeps for the noise test.
    int ctrlE = 0, ctrlT = 0;
    for (QAction* a : Frame().actions()) {
        ctrlE += a->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_E);
        ctrlT += a->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_T);
    }
    EXPECT_EQ(ctrlE, 1);
    EXPECT_EQ(ctrlT, 0);
    menu.DestroyMenu();
}

TEST_F(PlotFixture, TypedRangesOfTheSelectPane)
{
    StartPlot();
    CNavWin* nav = g_Data.pNavWin;
    // An upper count of "2M" ends the range at 2000001.
    nav->Edit(IDC_NAV_VERT_FROM)->setText("0");
    nav->Edit(IDC_NAV_VERT_TO)->setText("2M");
    QTest::keyClick(nav->Edit(IDC_NAV_VERT_TO), Qt::Key_Return);
    EXPECT_EQ(m_plot->VMax(), 2000001u);

    const CPlotState::View before = m_plot->State().Current();
    nav->Edit(IDC_NAV_VERT_FROM)->setText("500");
    // A lower count above the upper one leaves the view as it was and shows the prompt.
    nav->Edit(IDC_NAV_VERT_TO)->setText("100");
    QTest::keyClick(nav->Edit(IDC_NAV_VERT_FROM), Qt::Key_Return);
    EXPECT_EQ(m_plot->State().Current(), before);
    ASSERT_FALSE(m_prompter.shown.empty());
    EXPECT_EQ(m_prompter.shown.back().text, "Invalid range!");

    nav->Edit(IDC_NAV_HORZ_FROM)->setText("100");
    nav->Edit(IDC_NAV_HORZ_TO)->setText("499");
    // The channels 100 to 499 typed here give a view ending at position 500.
    QTest::keyClick(nav->Edit(IDC_NAV_HORZ_TO), Qt::Key_Return);
    EXPECT_EQ(m_plot->First(), 100);
    EXPECT_EQ(m_plot->Last(), 500);

    // The whole plot space; then the live spectrum takes a device's 1024
    // channels with the view unchanged: the range reads in its channels.
    m_plot->SetView(0, CPlotState::kPositions - 1, m_plot->VMin(), m_plot->VMax());
    EXPECT_EQ(nav->Edit(IDC_NAV_HORZ_TO)->text(), "16383");
    {
        // From a device of the test's own over a UDP link.
        testsupport::FakeUdpDevice device;
        ASSERT_EQ(testsupport::HubDevice().socketLink.OpenSocket(Session().GetSafeHwnd()), 1);
        testsupport::HubDevice().socketLink.m_nDeviceAddress = platform::UdpAddress(127, 0, 0, 1);
        testsupport::HubDevice().socketLink.m_nDevicePort = device.Port();
        testsupport::HubDevice().nLinkType = LINK_ETHERNET;
        testsupport::HubDevice().bConnected = 1;
        Session().SendRequest(REQ_SPECTRUM_STATUS);
        // The spectrum reply carries 1024 × 3 bytes, 3 for each of the device's 1024 channels.
        device.Send(sim::PacketCodec::Encode(0x81, 5, std::vector<std::uint8_t>(1024 * 3, 7)),
                    testsupport::HubDevice().socketLink.LocalAddress().port);
        // Waits until the session has handled the reply.
        ASSERT_TRUE(PumpUntil([&] { return Session().QueueIdle(); }, 5000));
        testsupport::HubDevice().bConnected = 0;
        Session().CloseAllLinks();
    }
    // The view itself is unchanged; only the edits now read in the device's channels, 0 to 1023.
    EXPECT_EQ(m_plot->Last(), CPlotState::kPositions - 1);
    EXPECT_EQ(nav->Edit(IDC_NAV_HORZ_FROM)->text(), "0");
    EXPECT_EQ(nav->Edit(IDC_NAV_HORZ_TO)->text(), "1023");
}

TEST_F(PlotFixture, TheCursorValuesAreRepaintedWhenTheyChangeAndOnlyThen)
{
    StartPlot();
    CNavWin* nav = g_Data.pNavWin;
    const CNavLayout& l = nav->Layout();
    // The rectangle over both rows of cursor values in the pane's layout.
    const QRect values(l.valueX, l.row1Y, l.editWidth + 4, l.row2Y + l.editHeight - l.row1Y);
    // Adds up the region of every paint event the pane gets and lets each event through.
    struct Painted : QObject {
        QRegion region;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                region += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } painted;
    nav->installEventFilter(&painted);
    m_plot->SetCursorChannel(m_live->ChannelToPlot(40));
    WaitForDisplay();
    // Stores a count at the cursor's channel and asks the pane to draw its values. It returns true
    // when the whole values rectangle was repainted.
    const auto store = [&](double count) {
        {
            CSingleLock<CCriticalLock> lock(m_live->m_lock);
            m_live->m_pData[40] = count;
        }
        painted.region = QRegion();
        nav->DrawCursorValues();
        nav->DrawUnitLabel();
        WaitForDisplay();
        return QRegion(values).subtracted(painted.region).isEmpty();
    };
    EXPECT_TRUE(store(1234)) << "a new count";
    // Storing the same count again must not repaint the values at all.
    store(1234);
    EXPECT_FALSE(painted.region.intersects(values)) << "the same count again";
    EXPECT_TRUE(store(99)) << "another count";
    // The plot's cursor moving to another channel has the values drawn anew
    // by itself.
    painted.region = QRegion();
    m_plot->SetCursorChannel(m_live->ChannelToPlot(41));
    WaitForDisplay();
    EXPECT_TRUE(QRegion(values).subtracted(painted.region).isEmpty()) << "the cursor moved";
    nav->removeEventFilter(&painted);
}

TEST_F(PlotFixture, ZoomButtonsRepeatOnTheTimeQueueWhileHeld)
{
    StartPlot();
    double now = 1e9;
    // The time queue reads this clock, so the test decides when a step is due.
    g_Data.timeQueue.SetClock([&] { return now; });
    m_plot->SetView(0, 1023, 0, 1000);
    m_plot->SetCursorChannel(512);
    WaitForDisplay();
    CNavButton* enlarge = g_Data.pNavWin->HorizontalScale()->m_pEnlarge;

    QTest::mousePress(enlarge, Qt::LeftButton, {}, QPoint(2, 2));
    // A press makes one step at once, 1024 → 2047 positions, and queues one repeat.
    EXPECT_EQ(m_plot->Last() - m_plot->First() + 1, 2047) << "one step at once";
    EXPECT_EQ(g_Data.timeQueue.GetCount(), 1u);
    WaitForDisplay();
    {
        // While the display has not caught up, a due step does nothing (the
        // update thread is kept from clearing the flag).
        CSingleLock<CCriticalLock> list(g_Data.spectraList.m_lock);
        {
            CSingleLock<CCriticalLock> lock(m_live->m_lock);
            m_live->m_bDirty = 1;
        }
        now += 1e9;
        g_Data.timeQueue.OnTimer();
        testsupport::PumpUntil([] { return false; }, 20);
        // The due request was taken and counted, but no step was made while the display was
        // behind.
        EXPECT_EQ(enlarge->StepCount(), 2) << "the request was served";
        EXPECT_EQ(m_plot->Last() - m_plot->First() + 1, 2047);
        CSingleLock<CCriticalLock> lock(m_live->m_lock);
        m_live->m_bDirty = 0;
    }
    now += 1e9;
    g_Data.timeQueue.OnTimer();
    testsupport::PumpUntil([] { return false; }, 20);
    // Once the display has caught up, the next due step widens 2047 → 4093.
    EXPECT_EQ(m_plot->Last() - m_plot->First() + 1, 4093);
    EXPECT_EQ(g_Data.timeQueue.GetCount(), 1u) << "always one request while held";
    QTest::mouseRelease(enlarge, Qt::LeftButton, {}, QPoint(2, 2));
    WaitForDisplay();
    now += 1e9;
    g_Data.timeQueue.OnTimer();
    testsupport::PumpUntil([] { return false; }, 20);
    // After the release, one more due time makes no further step, and the queue is left empty.
    EXPECT_EQ(m_plot->Last() - m_plot->First() + 1, 4093) << "released: the last request only counts";
    EXPECT_EQ(g_Data.timeQueue.GetCount(), 0u);

    // The right button steps finely.
    CNavButton* shrink = g_Data.pNavWin->VerticalScale()->m_pShrink;
    const std::uint32_t span = m_plot->VMax() - m_plot->VMin() + 1;
    QTest::mousePress(shrink, Qt::RightButton, {}, QPoint(2, 2));
    QTest::mouseRelease(shrink, Qt::RightButton, {}, QPoint(2, 2));
    // A right-button step scales the count span by 0.5^0.1, about 0.933, rounded. The two 1s are
    // for the inclusive span, counted one more than the top minus the bottom.
    EXPECT_EQ(m_plot->VMax() - m_plot->VMin(), static_cast<std::uint32_t>(span * std::pow(0.5, 0.1) + 0.5) - 1 - 1);
}

// The file a printout names: the live spectrum's own only while it holds
// the counts printed; a spectrum read from a file names that file.
TEST_F(PlotFixture, APrintoutNamesOnlyAFileThatHoldsTheLiveCounts)
{
    StartPlot();
    const std::string path = HomeFile("live.mca");
    // A spectrum never saved is printed under the unsaved name.
    EXPECT_EQ(PrintedFileName(*m_live), kUnsavedFileName) << "never saved";

    const auto setCount = [this](int channel, double value) {
        CSingleLock<CCriticalLock> lock(m_live->m_lock);
        m_live->m_pData[channel] = value;
    };
    const struct {
        const char* what;
        std::function<void()> change;
        bool named;
    } cases[] = {
        {"just saved", [] {}, true},
        {"counts came since", [&] { setCount(3, 7777); }, false},
        {"a new acquisition, cleared", [&] {
             m_live->NewAcquisition();
             CSingleLock<CCriticalLock> lock(m_live->m_lock);
             std::fill(m_live->m_pData, m_live->m_pData + m_live->m_nChannels, 0.0);
         }, false},
        {"the file was written over by another",
         [&] { ASSERT_TRUE(testsupport::WriteFile(path, testsupport::ReadFile(path) + " ")); }, false},
        {"the file is gone", [&] { ASSERT_EQ(::unlink(path.c_str()), 0); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case saves first, so only the change that follows decides whether the file still
        // holds the counts.
        ASSERT_TRUE(m_live->SaveToFile(path));
        // The header keeps the saved file's name, or its whole path.
        ASSERT_TRUE(path.ends_with("/" + m_live->m_header.m_strPath) || path == m_live->m_header.m_strPath);
        c.change();
        EXPECT_EQ(PrintedFileName(*m_live), c.named ? m_live->m_header.m_strPath : std::string(kUnsavedFileName));
    }

    // A spectrum read from a file is that file's.
    const std::string other = HomeFile("other.mca");
    WriteSpectrumFile(other, "S1");
    // 0 means the file was read. The spectrum read from it becomes the active one.
    ASSERT_EQ(LoadSpectrumFile(other), 0);
    CSpectrum* opened = g_Data.spectraList.m_pActive;
    ASSERT_NE(opened, m_live);
    EXPECT_EQ(PrintedFileName(*opened), opened->m_header.m_strPath);
    EXPECT_TRUE(other.ends_with(opened->m_header.m_strPath));
}

TEST_F(PlotFixture, PrintingThePlotAndPanesToAPdfFile)
{
    // QProcess::execute returns a negative value when the program cannot be run.
    if (QProcess::execute(QStringLiteral("pdftotext"), {QStringLiteral("-v")}) < 0)
        GTEST_SKIP() << "pdftotext is not installed";
    StartPlot();
    m_live->m_header.m_strDescription = "Iron foil";
    m_live->m_header.m_bPrintNotes = 1;
    m_live->m_header.m_strGenNotes = "one note\r\nsecond note";
    m_live->AddRoi(300, 340);
    // Saved: the header names the file that holds the counts printed.
    const std::string saved = HomeFile("run42.mca");
    ASSERT_TRUE(m_live->SaveToFile(saved));
    const std::string pdf = HomeFile("plot.pdf");
    const auto printedText = [&pdf] {
        return testsupport::RunProgram(QStringLiteral("pdftotext"),
                                       {QStringLiteral("-layout"), QString::fromStdString(pdf), QStringLiteral("-")})
            .out;
    };
    int dialogs = 0;
    std::string offered;
    // On the first dialog the printer is set to write this PDF file. On the second, offered
    // records what the printer was left with, to show that it carries over.
    m_prompter.onPrintDialog = [&](QPrinter& printer, bool setupOnly) {
        EXPECT_FALSE(setupOnly);
        offered = printer.outputFileName().toStdString();
        if (++dialogs == 1) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(pdf));
        }
        return true;
    };
    m_plot->PrintPlot();
    ASSERT_TRUE(QFile::exists(QString::fromStdString(pdf)));
    const testsupport::ProgramResult info = testsupport::RunProgram(QStringLiteral("pdfinfo"), {QString::fromStdString(pdf)});
    // pdfinfo's page count line, padded as it prints it.
    EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out;
    const std::string text = printedText();
    for (const std::string& want : {m_live->m_header.m_strPath, std::string("live_data"), std::string("Iron foil"), std::string("one note"),
                                    std::string("second note"), std::string("Channels"), std::string("Cursor"),
                                    std::string("Range"), std::string("Peak Information:")})
        EXPECT_NE(text.find(want), std::string::npos) << "missing: " << want << "\n" << text;
    EXPECT_EQ(text.find(kUnsavedFileName), std::string::npos) << text;

    // Counts come after the save: the file no longer holds what is printed,
    // and the header does not name it. The next printout starts from the
    // printer chosen for this one.
    {
        CSingleLock<CCriticalLock> lock(m_live->m_lock);
        // A count changed after the save means the file no longer holds what is printed.
        m_live->m_pData[10] += 5;
    }
    QFile::remove(QString::fromStdString(pdf));
    m_plot->PrintPlot();
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(offered, pdf);
    ASSERT_TRUE(QFile::exists(QString::fromStdString(pdf)));
    const std::string later = printedText();
    EXPECT_EQ(later.find("run42.mca"), std::string::npos) << later;
    EXPECT_NE(later.find(kUnsavedFileName), std::string::npos) << later;
    EXPECT_NE(later.find("live_data"), std::string::npos) << "the tag still heads the page\n" << later;

    // Cancelled: nothing printed.
    QFile::remove(QString::fromStdString(pdf));
    m_prompter.onPrintDialog = nullptr;
    m_plot->PrintPlot();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
}

namespace {

// A word of a PDF page with its box in points.
struct PdfWord {
    // The word as pdftotext wrote it.
    std::string text;
    // From xMin, yMin to xMax, yMax, in points from the page's top left.
    QRectF box;
};

// Runs pdftotext with -bbox and takes each word element of its output, with the four corners and
// the text in capture groups 1 to 5.
std::vector<PdfWord> PdfWords(const std::string& pdf)
{
    const testsupport::ProgramResult r =
        testsupport::RunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QString::fromStdString(pdf), QStringLiteral("-")});
    const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    std::vector<PdfWord> words;
    for (auto it = word.globalMatch(QString::fromStdString(r.out)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const double x0 = m.captured(1).toDouble(), y0 = m.captured(2).toDouble();
        words.push_back({m.captured(5).toStdString(), QRectF(x0, y0, m.captured(3).toDouble() - x0,
                                                            m.captured(4).toDouble() - y0)});
    }
    return words;
}

// The frame of a page rendered at 72 dots per inch (one dot a point): the
// outermost rows and columns with the longest unbroken dark lines.
QRect PrintedFrame(const QImage& page)
{
    // A pixel is dark when its gray level is below 100.
    const auto dark = [&](int x, int y) { return qGray(page.pixel(x, y)) < 100; };
    // For each row and each column, the longest run of dark pixels in it.
    std::vector<int> rows(page.height()), cols(page.width());
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0, run = 0; x < page.width(); ++x) {
            run = dark(x, y) ? run + 1 : 0;
            rows[y] = std::max(rows[y], run);
        }
    for (int x = 0; x < page.width(); ++x)
        for (int y = 0, run = 0; y < page.height(); ++y) {
            run = dark(x, y) ? run + 1 : 0;
            cols[x] = std::max(cols[x], run);
        }
    const int rowMax = *std::max_element(rows.begin(), rows.end());
    const int colMax = *std::max_element(cols.begin(), cols.end());
    int top = -1, bottom = -1, left = -1, right = -1;
    // Rows within 90% of the longest run count as frame lines: the first gives the top and the
    // last the bottom. On a page with no dark pixel every row qualifies, and the whole page is
    // returned.
    for (int y = 0; y < page.height(); ++y)
        if (rows[y] >= rowMax * 9 / 10) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    for (int x = 0; x < page.width(); ++x)
        if (cols[x] >= colMax * 9 / 10) {
            left = left < 0 ? x : left;
            right = x;
        }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

TEST_F(PlotFixture, ThePrintedPanesStayInsideTheirFrame)
{
    for (const char* tool : {"pdftotext", "pdftoppm"})
        if (QProcess::execute(QString::fromLatin1(tool), {QStringLiteral("-v")}) < 0)
            GTEST_SKIP() << tool << " is not installed";
    // The info pane with its most rows: a VN2 with its HPGe supply.
    SetStored("device_type", 6);
    ASSERT_TRUE(Start());
    // With this option code the info pane has its most rows.
    testsupport::HubDevice().dppStatus.OptionCode = 1;
    // The smallest window and a large one, so the layout is checked at both ends.
    const QSize sizes[] = {Frame().minimumSize(), QSize(1400, 900)};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        Frame().resize(size);
        // Gives the resize time to lay the panes out before printing.
        platform::PumpWait(100);
        const std::string pdf = HomeFile("print.pdf");
        QFile::remove(QString::fromStdString(pdf));
        m_prompter.onPrintDialog = [&](QPrinter& printer, bool) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(pdf));
            return true;
        };
        g_Data.pPlot->PrintPlot();
        const std::string png = HomeFile("print");
        // Rendering at 72 dots per inch makes one pixel one point, the unit of pdftotext's boxes.
        ASSERT_EQ(testsupport::RunProgram(QStringLiteral("pdftoppm"),
                                          {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                           QStringLiteral("-singlefile"), QString::fromStdString(pdf),
                                           QString::fromStdString(png)})
                      .exitCode,
                  0);
        const QImage page(QString::fromStdString(png + ".png"));
        ASSERT_FALSE(page.isNull());
        const QRect frame = PrintedFrame(page);
        ASSERT_TRUE(frame.isValid());
        const std::vector<PdfWord> words = PdfWords(pdf);
        // One point of slack on each side for where the frame lines are drawn.
        const QRectF inner = QRectF(frame).adjusted(-1, -1, 1, 1);
        int inside = 0;
        bool lastRow = false;
        for (const PdfWord& w : words) {
            if (w.box.top() < frame.top() || w.box.top() > frame.bottom())
                continue; // the header above the frame, the notes below it
            ++inside;
            // Polarity is the text of the info pane's last row.
            lastRow = lastRow || w.text == "Polarity";
            EXPECT_TRUE(inner.contains(w.box)) << "\"" << w.text << "\" at " << w.box.left() << "," << w.box.top()
                                                << " to " << w.box.right() << "," << w.box.bottom() << " outside "
                                                << frame.left() << "," << frame.top() << " to " << frame.right()
                                                << "," << frame.bottom();
        }
        EXPECT_GT(inside, 40) << "the panes' texts are printed";
        EXPECT_TRUE(lastRow) << "the info pane's last row is printed";
        // The header's two lines above the frame stay apart.
        for (std::size_t i = 0; i < words.size(); ++i)
            for (std::size_t j = i + 1; j < words.size(); ++j)
                if (words[i].box.bottom() < frame.top() && words[j].box.bottom() < frame.top()) {
                    // Each box is shrunk by half a point, so words that only touch do not count as
                    // overlapping.
                    EXPECT_FALSE(words[i].box.adjusted(0.5, 0.5, -0.5, -0.5).intersects(words[j].box))
                        << words[i].text << " and " << words[j].text;
                }
    }
}

TEST_F(PlotFixture, TheInfoPaneRefreshesFromAnotherThreadOnTheUiThread)
{
    StartPlot();
    CInfo* info = g_Data.pInfoPane;
    QRegion painted;
    const QThread* ui = QThread::currentThread();
    bool offThread = false;
    // Adds up the info pane's paint regions and notes whether any paint ran off the UI thread.
    class Watch : public QObject {
    public:
        Watch(QRegion& region, bool& off, const QThread* ui) : m_region(region), m_off(off), m_ui(ui) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint) {
                m_region += static_cast<QPaintEvent*>(e)->region();
                m_off = m_off || QThread::currentThread() != m_ui;
            }
            return false;
        }
        QRegion& m_region;
        bool& m_off;
        const QThread* m_ui;
    } watch(painted, offThread, ui);
    info->installEventFilter(&watch);

    // Nothing changed: nothing to redraw.
    std::thread([info] { info->RefreshInfo(); }).join();
    // Gives any queued paint 200 to arrive, then checks that none came.
    testsupport::PumpUntil([] { return false; }, 200);
    EXPECT_TRUE(painted.isEmpty());

    // A new tag: its row is redrawn, on the UI thread, and no other.
    {
        CSingleLock<CCriticalLock> lock(m_live->m_lock);
        m_live->m_header.m_strTag = "Another tag";
    }
    // The refresh is called from another thread. The paint must still happen on the UI thread.
    std::thread([info] { info->RefreshInfo(); }).join();
    EXPECT_TRUE(PumpUntil([&] { return !painted.isEmpty(); }, 15000));
    EXPECT_FALSE(offThread);
    // The tag is on row 1, one line below the pane's top text. The channels row lies three lines
    // further down.
    const int y = info->m_nTextHeight + 1 * info->m_nLineHeight;
    EXPECT_TRUE(painted.contains(QPoint(info->m_nValueColumn + 2, y + 2))) << "the tag row";
    EXPECT_FALSE(painted.contains(QPoint(info->m_nValueColumn + 2, y + 3 * info->m_nLineHeight))) << "the channels row";
    info->removeEventFilter(&watch);
}
