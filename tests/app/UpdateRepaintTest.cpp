// What an acquisition update repaints in the running window, polling the
// simulated device over loopback UDP: the info pane only the rows whose
// values changed, the plot once; the menu, the toolbar and the status bar
// nothing while the state stays the same. The screen then shows exactly
// what a full repaint of each pane shows.
#include "tests/app/DeviceFixture.h"
#include "tests/support/HubDeviceState.h"
#include "tests/app/PaintWatch.h"
#include "tests/support/ImageCompare.h"

#include "app/info/Info.h"
#include "app/nav/NavWin.h"
#include "app/plot/Plot.h"
#include "ui/bars/StatusBar.h"

#include <QGuiApplication>

#include <QScreen>
#include <QTest>
#include <QToolBar>

#include <algorithm>

using namespace apptest;

namespace {

class UpdateRepaint : public DeviceFrame {
protected:
    void StartAcquiring()
    {
        sim::SimOptions o;
        o.channels = 8192;
        o.rate = 20000;
        o.timeScale = 10;
        StartDevice(o);
        ASSERT_TRUE(Start());
        ConnectUdp();
        Command(ID_MCA_START);
        ASSERT_EQ(State(), ACQ_ACQUIRING);
        // The first replies set up what stays: the channel count, the
        // scale, the texts of the state.
        Updates(2);
    }
    // Until n more spectra have been asked for and shown.
    void Updates(int n)
    {
        const int polls = Requests("REQ_SPECTRUM_STATUS");
        ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_SPECTRUM_STATUS") >= polls + n; }, 4000 * n));
        Settle();
    }
    // Until the update thread and the repaints have caught up.
    static void Settle()
    {
        ASSERT_TRUE(PumpUntil(
            [] {
                CSpectrum* s = g_Data.spectraList.m_apSpectra[0];
                CSingleLock<CCriticalLock> lock(s->m_lock);
                return !s->m_bDirty && s->m_bPointsValid;
            },
            3000));
        platform::PumpWait(100);
    }
    // What the window's backing store holds where w is.
    QImage OnScreen(QWidget* w)
    {
        QWidget* top = w->window();
        const QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
        const QImage all = top->screen()->grabWindow(top->winId()).toImage();
        return all.copy(r).convertToFormat(QImage::Format_RGB32);
    }
    static QImage Fresh(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

} // namespace

TEST_F(UpdateRepaint, AnUpdateRepaintsTheChangedInfoRowsAndThePlotOnceAndNoBars)
{
    StartAcquiring();
    QWidget* info = g_Data.pInfoPane;
    QWidget* plot = g_Data.pPlot;
    ASSERT_TRUE(info && plot);
    PaintWatch infoWatch(info), plotWatch(plot), barWatch(&Frame().StatusBar());
    auto* toolbar = Frame().findChild<QToolBar*>();
    ASSERT_NE(toolbar, nullptr);
    PaintWatch toolbarWatch(toolbar);

    const long infoArea = static_cast<long>(info->width()) * info->height();
    constexpr int kUpdates = 4;
    Updates(kUpdates);
    EXPECT_GE(plotWatch.paints, kUpdates - 1);
    EXPECT_LE(plotWatch.paints, kUpdates + 1) << "one repaint per update";
    EXPECT_GE(infoWatch.paints, kUpdates - 1);
    EXPECT_LE(infoWatch.paints, kUpdates + 1) << "one repaint per update";
    // Times, counts and rates change; the labels, the device line, the
    // thresholds and the peak block do not.
    EXPECT_LT(infoWatch.area, infoArea * infoWatch.paints / 2) << "the changed rows only";
    EXPECT_EQ(barWatch.paints, 0) << "the state and its texts stay";
    EXPECT_EQ(toolbarWatch.paints, 0);
    EXPECT_EQ(toolbarWatch.layouts, 0);
    EXPECT_EQ(State(), ACQ_ACQUIRING);
    EXPECT_EQ(StartItemText(), "&Stop Acquisition\tF3");
}

TEST_F(UpdateRepaint, TheScreenShowsWhatAFullRepaintShows)
{
    StartAcquiring();
    // The cursor on the fullest channel: its count changes at every update,
    // so the select pane repaints its values alone.
    CSpectrum* live = g_Data.spectraList.m_apSpectra[0];
    int fullest = 0;
    {
        CSingleLock<CCriticalLock> lock(live->m_lock);
        fullest = static_cast<int>(std::max_element(live->m_pData, live->m_pData + live->m_nChannels) - live->m_pData);
    }
    g_Data.pPlot->SetCursorChannel(live->ChannelToPlot(fullest));
    Settle();
    const std::string countBefore = CNavWin::CursorCountText();
    Updates(3);
    ASSERT_NE(CNavWin::CursorCountText(), countBefore) << "the cursor's count grows";
    // The polling stops; what the last updates painted stays on screen.
    Session().StopDataTimer();
    Settle();
    const struct {
        const char* name;
        QWidget* widget;
    } panes[] = {
        {"info pane", g_Data.pInfoPane},
        {"select pane", g_Data.pNavWin},
        {"plot", g_Data.pPlot},
        {"status bar", &Frame().StatusBar()},
    };
    for (const auto& pane : panes) {
        SCOPED_TRACE(pane.name);
        ASSERT_NE(pane.widget, nullptr);
        // A pane that scrolls is compared where it is in view.
        const QRect inView = pane.widget->visibleRegion().boundingRect();
        ASSERT_FALSE(inView.isEmpty());
        const QImage shown = OnScreen(pane.widget).copy(inView);
        const QImage fresh = Fresh(pane.widget).copy(inView);
        ASSERT_EQ(shown.size(), fresh.size());
        // Kept text drawings are blended as images, which may round an
        // antialiased edge pixel one step differently from drawn text.
        EXPECT_LE(testsupport::LargestChannelDifference(shown, fresh), 1);
    }
}

// While the device is polled the thread wakes for every poll: a change the
// replies or the program made shows on the bars at a poll's pass; one that
// follows the operator's input shows within the idle update's interval as
// before. Neither is lost.
TEST_F(UpdateRepaint, WhileTheDeviceIsPolledTheBarsShowEveryChange)
{
    StartAcquiring();
    CToolBar& tools = Frame().ToolBar();
    ASSERT_TRUE(tools.IsButtonEnabled(ID_MCA_START));

    // The link is taken for lost, as a failed check would leave it.
    testsupport::HubDevice().bConnected = 0;
    EXPECT_TRUE(PumpUntil([&] { return !tools.IsButtonEnabled(ID_MCA_START); }, 15000));

    // The operator moves the mouse over the plot and the link is back in
    // that pass.
    QWidget* plot = g_Data.pPlot;
    QTest::mouseMove(plot, QPoint(plot->width() / 2, plot->height() / 2));
    testsupport::HubDevice().bConnected = 1;
    EXPECT_TRUE(PumpUntil([&] { return tools.IsButtonEnabled(ID_MCA_START) != FALSE; }, 15000));
    Updates(1);
    EXPECT_EQ(State(), ACQ_ACQUIRING);
}
