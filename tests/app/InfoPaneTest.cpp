// The info pane in the running window repaints only what changed; after each
// change, what it shows on screen is what a full repaint shows: counts and
// times that grow and shrink, rows that come and go, a changed tag with
// unchanged rows between it and the counts, a peak block, another device
// family, a file opened.
#include "tests/app/PaintWatch.h"
#include "tests/app/WindowsFixture.h"
#include "tests/support/ImageCompare.h"

#include "app/info/Info.h"
#include "device/DppConstants.h"

#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QScreen>

#include <functional>

using namespace apptest;

namespace {

class InfoPane : public WindowsFrame {
protected:
    // What the window's backing store holds of the pane's visible part.
    static QImage Shown(QWidget* w)
    {
        const QRect visible = w->visibleRegion().boundingRect();
        QWidget* top = w->window();
        const QImage all = top->screen()->grabWindow(top->winId()).toImage();
        return all.copy(visible.translated(w->mapTo(top, QPoint(0, 0)))).convertToFormat(QImage::Format_RGB32);
    }
    // What a pane of the same size made now draws there, whole, with the
    // painter's own text drawing: a pane of its own, so that drawing it
    // changes nothing the shown one knows, and recorded first, so that no
    // kept or composed text drawing stands in for drawText.
    static QImage Fresh(QWidget* w)
    {
        const QRect visible = w->visibleRegion().boundingRect();
        CInfo pane(nullptr);
        pane.resize(w->size());
        QPicture recorded;
        pane.render(&recorded, QPoint(), QRegion(visible));
        QImage image(visible.size(), QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter p(&image);
        p.drawPicture(0, 0, recorded);
        p.end();
        return image;
    }
    // Whether the screen shows what a full repaint shows, once the pane
    // has repainted what changed; the largest difference seen last.
    bool ShowsAFullRepaint(QWidget* w, int& difference)
    {
        return PumpUntil(
            [&] {
                const QImage shown = Shown(w);
                const QImage fresh = Fresh(w);
                difference = shown.size() == fresh.size() ? testsupport::LargestChannelDifference(shown, fresh) : 256;
                // Kept text drawings are blended as images, which may round
                // an antialiased edge pixel one step differently from drawn
                // text.
                return difference <= 1;
            },
            5000);
    }
    static void EditLive(const std::function<void(CSpectrum&)>& edit)
    {
        CSpectrum* live = g_Data.spectraList.m_apSpectra[0];
        CSingleLock<CCriticalLock> lock(live->m_lock);
        edit(*live);
    }
};

} // namespace

TEST_F(InfoPane, AfterEachChangeTheScreenShowsWhatAFullRepaintShows)
{
    StartWindows();
    CInfo* info = g_Data.pInfoPane;
    ASSERT_NE(info, nullptr);
    g_Data.pProfile->device_type = 7;
    info->InvalidateInfo();
    platform::PumpWait(100);

    const struct {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"counts and times grow",
         [] {
             EditLive([](CSpectrum& s) {
                 s.m_dAccumulationTime = 12.34;
                 s.m_dRealTime = 12.5;
                 s.m_dLiveTime = 12.0;
                 s.m_dTotalCounts = 1234567;
             });
             g_Data.deviceData.dFastCount = 2345678;
             g_Data.deviceData.dAccumulationTime = 12.34;
         }},
        {"the input rate passes 500 per second: the dead time shows",
         [] {
             g_Data.deviceData.strDeadTime = "12.5%";
             g_Data.deviceData.dFastCount = 99999999;
         }},
        {"the counts shrink to one digit, the dead time goes",
         [] {
             EditLive([](CSpectrum& s) { s.m_dTotalCounts = 9; });
             g_Data.deviceData.dFastCount = 7;
         }},
        {"a new tag and new counts, unchanged rows between them",
         [] {
             EditLive([](CSpectrum& s) {
                 s.m_header.m_strTag = "A much longer tag than before";
                 s.m_dTotalCounts = 31415926;
             });
         }},
        {"the GP counter row comes",
         [] {
             g_Data.pProfile->ShowGpCounter = 1;
             g_Data.dppStatus.GpCount = 4242;
             EditLive([](CSpectrum& s) { s.m_dRealTime = 13.75; });
         }},
        {"a region is selected: the peak block fills",
         [] {
             EditLive([](CSpectrum& s) {
                 const int r = s.m_roi.Add(100, 140);
                 CRoiEntry& e = s.m_roi.ElementAt(r);
                 e.m_nStatus = ROI_STATUS_GOOD;
                 e.m_dCentroid = 120.5;
                 e.m_dFWHM = 6.25;
                 e.m_dNet = 5000;
                 e.m_dGross = 6000;
                 e.m_dUncertainty = 1.5;
                 s.m_roi.m_nSelected = r;
                 s.m_dTotalCounts = 31415927;
             });
         }},
        {"the GP counter row goes and the region is deselected",
         [] {
             g_Data.pProfile->ShowGpCounter = 0;
             EditLive([](CSpectrum& s) { s.m_roi.m_nSelected = -1; });
         }},
        {"another device family's rows",
         [] {
             g_Data.pProfile->device_type = MODEL_ORVELD;
             EditLive([](CSpectrum& s) { s.m_dLiveTime = 13.5; });
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        PaintWatch painted(info);
        step.change();
        info->RefreshInfo();
        ASSERT_TRUE(PumpUntil([&] { return painted.paints > 0; }, 5000));
        int difference = 0;
        EXPECT_TRUE(ShowsAFullRepaint(info, difference)) << "channels differ by up to " << difference;
    }

    // A file opened while the live spectrum was shown: its rows replace the
    // live ones.
    PaintWatch painted(info);
    OpenFile("a.mca", "FROM_A_FILE");
    ASSERT_TRUE(PumpUntil([&] { return painted.paints > 0; }, 5000));
    int difference = 0;
    EXPECT_TRUE(ShowsAFullRepaint(info, difference)) << "the file's rows; channels differ by up to " << difference;
}
