// The info pane in the running window repaints only what changed; after each
// change, what it shows on screen is what a full repaint shows: counts and
// times that grow and shrink, rows that come and go, a changed tag with
// unchanged rows between it and the counts, a peak block, another device
// family, a file opened; the commands that change what it shows; any font.
#include "tests/app/PaintWatch.h"
#include "tests/support/HubDeviceState.h"
#include "tests/app/WindowsFixture.h"
#include "tests/support/ImageCompare.h"

#include "app/info/Info.h"
#include "app/info/InfoRows.h"
#include "core/SProfile.h"
#include "device/DppConstants.h"
#include "platform/CodePage.h"
#include "spectrum/dialogs/PeakDlg.h"
#include "spectrum/dialogs/PeakReportDlg.h"
#include "tests/spectrum/Peaks.h"
#include "tests/support/GrabWindow.h"
#include "ui/draw/LogFont.h"

#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace apptest;

namespace {

class InfoPane : public WindowsFrame {
protected:
    // The screen pixels of the pane's visible part, in the window's device
    // pixels: on a screen of a fractional scale an edge of the part may
    // fall within a device pixel, which the pane shares with its
    // neighbour; only the pixels wholly inside are the pane's.
    static QRect DevicePixels(QWidget* w, qreal ratio)
    {
        const QRect part = w->visibleRegion().boundingRect().translated(w->mapTo(w->window(), QPoint(0, 0)));
        const int left = static_cast<int>(std::ceil(part.left() * ratio));
        const int top = static_cast<int>(std::ceil(part.top() * ratio));
        const int right = static_cast<int>(std::floor((part.left() + part.width()) * ratio));
        const int bottom = static_cast<int>(std::floor((part.top() + part.height()) * ratio));
        return QRect(left, top, right - left, bottom - top);
    }
    // What the window's backing store holds of the pane's visible part, in
    // device pixels. (A grab of the window at a fractional scale gives the
    // window's size in logical pixels cut from the device-pixel image.)
    static QImage Shown(QWidget* w)
    {
        QBackingStore* store = w->window()->backingStore();
        const QImage* image = store ? dynamic_cast<const QImage*>(store->paintDevice()) : nullptr;
        if (!image)
            return QImage();
        return image->copy(DevicePixels(w, w->devicePixelRatioF())).convertToFormat(QImage::Format_RGB32);
    }
    // What a pane of the same size made now draws there, whole, with the
    // painter's own text drawing: a pane of its own, so that drawing it
    // changes nothing the shown one knows, and recorded first, so that no
    // kept or composed text drawing stands in for drawText. Drawn where the
    // window has the pane, at the screen's scale, so that each glyph falls
    // on the device pixels the shown one does.
    static QImage Fresh(QWidget* w)
    {
        const QRect visible = w->visibleRegion().boundingRect();
        CInfo pane(nullptr, g_Data.acqSession);
        pane.resize(w->size());
        QPicture recorded;
        pane.render(&recorded, QPoint(), QRegion(visible));
        const qreal ratio = w->devicePixelRatioF();
        QWidget* top = w->window();
        QImage image((QSizeF(top->size()) * ratio).toSize() + QSize(1, 1), QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::magenta);
        QPainter p(&image);
        // The window paints a widget from the device pixel its place
        // rounds to.
        const QPoint at = visible.topLeft() + w->mapTo(top, QPoint(0, 0));
        p.drawPicture(QPointF(qRound(at.x() * ratio), qRound(at.y() * ratio)) / ratio, recorded);
        p.end();
        return image.copy(DevicePixels(w, ratio));
    }
    // The largest difference of a pixel of a from the closest of b's pixels
    // within one pixel of its place (256: sizes differ).
    static int LargestShiftedDifference(const QImage& a, const QImage& b)
    {
        if (a.size() != b.size())
            return 256;
        const auto channels = [](QRgb p, QRgb q) {
            return std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        };
        int worst = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                int best = 256;
                for (int dy = -1; dy <= 1 && best > 0; ++dy)
                    for (int dx = -1; dx <= 1 && best > 0; ++dx) {
                        const int bx = x + dx, by = y + dy;
                        if (bx >= 0 && by >= 0 && bx < b.width() && by < b.height())
                            best = std::min(best, channels(a.pixel(x, y), b.pixel(bx, by)));
                    }
                worst = std::max(worst, best);
            }
        return worst;
    }
    static constexpr int kShiftedTolerance = 1;
    // Whether the screen shows what a full repaint shows, once the pane
    // has repainted what changed; the largest difference seen last.
    bool ShowsAFullRepaint(QWidget* w, int& difference)
    {
        QImage shown, fresh;
        const bool same = PumpUntil(
            [&] {
                shown = Shown(w);
                fresh = Fresh(w);
                // Kept text drawings are blended as images, which may round
                // an antialiased edge pixel one step differently from drawn
                // text. On a screen of a fractional scale a repainted part
                // starts within a device pixel, and its glyphs may land a
                // device pixel off those of a whole repaint: each pixel is
                // compared with the nearest like it within one pixel, which
                // a row left as it was (other digits) still fails.
                const qreal ratio = w->devicePixelRatioF();
                if (ratio == std::floor(ratio)) {
                    difference = shown.size() == fresh.size() ? testsupport::LargestChannelDifference(shown, fresh) : 256;
                    return difference <= 1;
                }
                difference = std::max(LargestShiftedDifference(shown, fresh), LargestShiftedDifference(fresh, shown));
                return difference <= kShiftedTolerance;
            },
            5000);
        // The two pictures, for a person to compare.
        if (!same) {
            const QString dir = qEnvironmentVariable("PIVLAR_GRAB_DIR");
            if (!dir.isEmpty()) {
                shown.save(dir + QStringLiteral("/info-pane-shown.png"));
                fresh.save(dir + QStringLiteral("/info-pane-full-repaint.png"));
            }
        }
        return same;
    }
    // A good region of channels 100 to 140 around a peak at 120.5 with the
    // areas given, selected.
    static void SelectRegion(CSpectrum& s, double net, double gross)
    {
        const int r = s.m_roi.Add(100, 140);
        CRoiEntry& e = s.m_roi.ElementAt(r);
        e.m_nStatus = ROI_STATUS_GOOD;
        e.m_dCentroid = 120.5;
        e.m_dFWHM = 6.25;
        e.m_dNet = net;
        e.m_dGross = gross;
        e.m_dUncertainty = 1.5;
        s.m_roi.m_nSelected = r;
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
             testsupport::HubDevice().deviceData.dFastCount = 2345678;
             testsupport::HubDevice().deviceData.dAccumulationTime = 12.34;
         }},
        {"the input rate passes 500 per second: the dead time shows",
         [] {
             testsupport::HubDevice().deviceData.strDeadTime = "12.5%";
             testsupport::HubDevice().deviceData.dFastCount = 99999999;
         }},
        {"the counts shrink to one digit, the dead time goes",
         [] {
             EditLive([](CSpectrum& s) { s.m_dTotalCounts = 9; });
             testsupport::HubDevice().deviceData.dFastCount = 7;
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
             testsupport::HubDevice().dppStatus.GpCount = 4242;
             EditLive([](CSpectrum& s) { s.m_dRealTime = 13.75; });
         }},
        {"a region is selected: the peak block fills",
         [] {
             EditLive([](CSpectrum& s) {
                 SelectRegion(s, 5000, 6000);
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

// The commands that change what the pane shows without touching a spectrum
// have it drawn again: the gain delta the next gain step takes, the delta
// mode turned on and off while stopped, and the regions a peak search put
// in the place of the old ones (the deleted region's statistics go), also
// when Cancel brings the old ones back.
TEST_F(InfoPane, TheScreenFollowsTheCommandsThatChangeWhatThePaneShows)
{
    StartWindows();
    CInfo* info = g_Data.pInfoPane;
    ASSERT_NE(info, nullptr);
    // A model that shows its gain delta.
    g_Data.pProfile->device_type = 5;
    testsupport::HubDevice().deviceData.dGainStep = 1.0;
    EditLive([](CSpectrum& s) {
        const std::vector<double> counts = TwoPeaks(3);
        for (int i = 0; i < s.m_nChannels; ++i)
            s.m_pData[i] = i < static_cast<int>(counts.size()) ? counts[static_cast<std::size_t>(i)] : 0.0;
        s.m_nChannels = 1024;
        s.m_header.m_nGain = 2;
    });
    // A region around the first peak, under the cursor and selected, with
    // its statistics in the pane.
    CSpectrum* live = LiveSpectrum();
    const int first = live->AddRoi(290, 312);
    ASSERT_GE(first, 0);
    Plot().SetCursorChannel(live->ChannelToPlot(301));
    live->SelectRoiAt(Plot().CursorPosition());
    ASSERT_EQ(live->m_roi.m_nSelected, first);
    info->InvalidateInfo();
    int difference = 0;
    ASSERT_TRUE(ShowsAFullRepaint(info, difference)) << difference;

    // The peak search's regions in place of the region, narrower than it:
    // what the pane shows of the region under the cursor is theirs.
    const auto replaceWithFound = [this](bool ok) {
        testsupport::DialogAnswerer<CPeakReportDlg> report([](CPeakReportDlg& d) { d.reject(); });
        testsupport::DialogAnswerer<CPeakDlg> search([ok](CPeakDlg& d) {
            ui::CControlMap& c = d.Controls();
            c.Get<QPushButton>(IDC_PEAK_SEARCH_ALL)->click();
            c.Get<QPushButton>(IDC_PEAK_REPLACE_ROI_LIST)->click();
            c.Get<QPushButton>(ok ? IDOK : IDCANCEL)->click();
        });
        ASSERT_TRUE(FromMenu(ID_ANALYZE_PEAK_SEARCH));
    };
    const struct {
        const char* what;
        std::function<void()> command;
    } steps[] = {
        {"Multiply Delta By 10", [this] { ASSERT_TRUE(FromMenu(ID_DPP_MULTIPLY_DELTA)); }},
        {"Divide Delta By 10", [this] { ASSERT_TRUE(FromMenu(ID_DPP_DIVIDE_DELTA)); }},
        {"DELTA Mode on", [this] { Command(ID_DPP_DELTA_MODE); }},
        {"DELTA Mode off", [this] { Command(ID_DPP_DELTA_MODE); }},
        {"Replace ROI List, then Cancel", [&] { replaceWithFound(false); }},
        {"Replace ROI List, then OK", [&] { replaceWithFound(true); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Every refresh asked for before has been drawn.
        platform::PumpWait(100);
        step.command();
        EXPECT_TRUE(ShowsAFullRepaint(info, difference)) << "channels differ by up to " << difference;
    }
    EXPECT_DOUBLE_EQ(testsupport::HubDevice().deviceData.dGainStep, 1.0);
    EXPECT_EQ(testsupport::HubDevice().deviceData.bDeltaMode, 0);
    ASSERT_GE(live->m_roi.m_nCount, 2) << "the found regions replaced the one";
    const int selected = live->m_roi.m_nSelected;
    ASSERT_GE(selected, 0) << "the found region under the cursor is selected";
    EXPECT_LE(live->m_roi.ElementAt(selected).m_nStart, 301);
    EXPECT_GE(live->m_roi.ElementAt(selected).m_nEnd, 301);
}

// At the default font, a large one and a large bold one, every text of the
// pane stands whole: no label runs into its value ("Preset ModeNone"), no
// row reaches into the next (where the row below is repainted, a grouping
// comma's tail would be cut off and 2,587 read as 2.587), and a library
// line's energy stands right of the line's text, however long. Each font
// is chosen by the operator's command, while the pane shows other rows
// already; after it and a change of counts the screen shows what a full
// repaint shows. Grabs of the pane at each font are saved for a person to
// look at (PIVLAR_GRAB_DIR), at the screen's scale (the test also runs at
// 150%).
TEST_F(InfoPane, AtAnyFontNoTextRunsIntoAnother)
{
    StartWindows();
    CInfo* info = g_Data.pInfoPane;
    ASSERT_NE(info, nullptr);
    // The full repaint it is compared with is drawn from a whole device
    // pixel: on a screen of a fractional scale the pane is put on one (its
    // glyphs, drawn from within a pixel, are shaded otherwise).
    if (const qreal ratio = info->devicePixelRatioF(); ratio != std::floor(ratio)) {
        QSplitter* columns = Frame().OuterSplitter();
        const QList<int> sizes = columns->sizes();
        for (int more = 0; more < 4; ++more) {
            columns->setSizes({sizes[0] + more, sizes[1] - more});
            const qreal x = info->mapTo(info->window(), QPoint(0, 0)).x() * ratio;
            if (x == std::floor(x))
                break;
        }
    }
    CSProfile& profile = *g_Data.pProfile;
    // A VN2 with its options: the most rows and the longest labels.
    profile.device_type = 6;
    profile.ShowGpCounter = 1;
    profile.m_nPresetMode = 0;
    testsupport::HubDevice().dppStatus.OptionCode = 1;
    testsupport::HubDevice().dppStatus.GpCount = 2587;
    CDeviceDataRecord& d = testsupport::HubDevice().deviceData;
    d.strGainA = "112.50x";
    d.dSlowThreshold = 1.25;
    d.nFastThreshold = 20;
    d.dPeakingTime = 4.8;
    d.strPresetLabels = "None";
    d.strPresetValues = "";
    d.dFastCount = 2587;
    d.dAccumulationTime = 0.5;
    d.strDeadTime = "12.5%";
    d.strHighVoltage = "-500V";
    EditLive([](CSpectrum& s) {
        s.m_dLiveTime = 1.0;
        s.m_dRealTime = 1.0;
        s.m_dAccumulationTime = 1.0;
        s.m_dTotalCounts = 2587;
        SelectRegion(s, 12587, 22587);
    });
    g_Data.lib.LoadText("120.5,Cs-137 backscatter edge and Ba K x-rays\n");
    const auto rowsHold = [](const std::vector<CInfoItem>& items, const std::string& text) {
        return std::any_of(items.begin(), items.end(), [&](const CInfoItem& i) { return i.text == text; });
    };
    const std::vector<CInfoItem> rows = CInfoRows::Build(CInfoRows::Gather(g_Data.acqSession));
    ASSERT_TRUE(rowsHold(rows, "Cs-137 backscatter edge and Ba K x-rays")) << "the library line is matched";
    ASSERT_TRUE(rowsHold(rows, "2,587")) << "counts with a grouping comma";
    info->InvalidateInfo();
    platform::PumpWait(100);

    LOGFONT large = profile.infoFont.m_lf;
    std::strncpy(large.lfFaceName, "DejaVu Sans", sizeof large.lfFaceName - 1);
    large.lfHeight = -21; // 16 points at 96 dots per inch
    large.lfWeight = 400;
    LOGFONT bold = large;
    bold.lfWeight = 700;
    const struct {
        const char* name;
        LOGFONT font;
    } fonts[] = {{"default", profile.infoFont.m_lf}, {"16pt", large}, {"16pt-bold", bold}};
    for (const auto& f : fonts) {
        SCOPED_TRACE(f.name);
        m_prompter.fontAnswers.push_back(f.font);
        ASSERT_TRUE(FromMenu(ID_INFO_PANE_FONT));
        platform::PumpWait(100);
        // A count changes: only its row is repainted. The screen is
        // compared in device pixels, also where a row starts within one.
        EditLive([](CSpectrum& s) { s.m_dTotalCounts += 1000; });
        info->RefreshInfo();
        const qreal ratio = info->devicePixelRatioF();
        int difference = 0;
        EXPECT_TRUE(ShowsAFullRepaint(info, difference)) << "channels differ by up to " << difference;

        // Where the pane places each text, and what the font needs there.
        const QFontMetrics fm(ui::PaneFont(profile.infoFont));
        struct Box {
            QRect rect;
            std::string text;
        };
        std::vector<Box> boxes;
        for (const CInfo::PlacedText& p : info->PlacedTexts()) {
            if (p.box.isEmpty())
                continue;
            const QString text = platform::FromCodePage(p.item.text).trimmed();
            // The ink a glyph may put left of its pen position, or past its
            // advance, stays within a pixel.
            boxes.push_back({QRect(p.box.left(), p.box.top(), fm.horizontalAdvance(text), fm.height()), p.item.text});
        }
        ASSERT_GT(boxes.size(), 40u);
        for (std::size_t a = 0; a < boxes.size(); ++a)
            for (std::size_t b = a + 1; b < boxes.size(); ++b)
                EXPECT_FALSE(boxes[a].rect.intersects(boxes[b].rect))
                    << "\"" << boxes[a].text << "\" and \"" << boxes[b].text << "\" overprint";
        // The pane widens for what it holds (its container scrolls).
        EXPECT_TRUE(PumpUntil([&] { return info->width() >= info->ContentSize().width(); }, 5000))
            << info->width() << " < " << info->ContentSize().width();
        const QString scale = QString::number(ratio);
        testsupport::GrabWindow(*info, ("info-pane-" + std::string(f.name) + "-" + scale.toStdString() + "x").c_str());
    }
}
