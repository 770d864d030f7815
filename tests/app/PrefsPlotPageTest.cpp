// The preferences' Plot page and the default-style dialog: which of the
// plot's pens and brushes are made again after OK, the page's defaults, the
// grid's cell range, the colour buttons, and the default spectrum styles
// that change at once.
#include "tests/app/PrefsFixture.h"

#include "app/prefs/ColorButton.h"
#include "app/plot/PlotTicks.h"
#include "app/prefs/PrefsPlotPage.h"
#include "app/prefs/PropDefaultDlg.h"
#include "res/StringTable.h"
#include "res/resource.h"
#include "tests/support/DialogAnswerer.h"
#include "tests/support/GrabWindow.h"
#include "ui/layout/DialogUnits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QtMath>

#include <string>
#include <vector>

using namespace prefstest;

namespace {

// Grabs the widget and returns its middle pixel, where the colour button's swatch is expected to
// be.
QColor Centre(QWidget* w)
{
    const QImage image = w->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

// OK makes again exactly the tools whose values changed, then repaints.
TEST_F(PrefsFixture, OkRenewsOnlyThePlotToolsWhoseValuesChanged)
{
    // Each case names a change on the plot page and the FakePlotTools calls OK should produce, in
    // order. Even "nothing" expects one invalidate.
    const struct {
        const char* name;
        std::function<void(CPlotPanePage&, testsupport::ScriptedPrompter&)> change;
        std::vector<std::string> calls;
    } cases[] = {
        {"nothing", [](CPlotPanePage&, testsupport::ScriptedPrompter&) {}, {"invalidate"}},
        {"grid style", [](CPlotPanePage& p, testsupport::ScriptedPrompter&) { p.GridStyleList()->setCurrentRow(3); },
         {"grid pen", "invalidate"}},
        {"grid colour",
         [](CPlotPanePage& p, testsupport::ScriptedPrompter& prompter) {
             // Queues the answer that the colour dialog opened by the next click will return.
             prompter.colorAnswers.push_back(RGB(10, 20, 30));
             Click(p, IDC_PLOT_GRID_COLOR);
         },
         {"grid pen", "invalidate"}},
        {"ROI and fill colours",
         [](CPlotPanePage& p, testsupport::ScriptedPrompter& prompter) {
             prompter.colorAnswers.push_back(RGB(1, 1, 1));
             Click(p, IDC_PLOT_ROI_COLOR);
             prompter.colorAnswers.push_back(RGB(2, 2, 2));
             Click(p, IDC_PLOT_FILL_COLOR);
         },
         {"ROI brush", "fill brush", "invalidate"}},
        {"selected ROI colour",
         [](CPlotPanePage& p, testsupport::ScriptedPrompter& prompter) {
             prompter.colorAnswers.push_back(RGB(3, 3, 3));
             Click(p, IDC_PLOT_ROI_SELECT_COLOR);
         },
         {"selected ROI brush", "invalidate"}},
        {"background and switches (no tool of their own)",
         [](CPlotPanePage& p, testsupport::ScriptedPrompter& prompter) {
             prompter.colorAnswers.push_back(RGB(4, 4, 4));
             Click(p, IDC_PLOT_BACKGROUND);
             Click(p, IDC_PLOT_GRID);
         },
         {"invalidate"}},
        {"the same colour chosen again",
         [](CPlotPanePage& p, testsupport::ScriptedPrompter& prompter) {
             // Re-choosing the fill colour already shown is no change, so no brush is made again.
             prompter.colorAnswers.push_back(p.Values().fillColor);
             Click(p, IDC_PLOT_FILL_COLOR);
         },
         {"invalidate"}},
    };
    // All cases share one profile, and each OK stores its changes. The checks after the loop read
    // the grid style and colour from earlier cases, which no later case touches.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The call record is cleared for every case. The sheet from the previous case is destroyed
        // when sheet is reassigned.
        m_plot.calls.clear();
        auto sheet = Open(CProperties::kPlotPage);
        c.change(sheet->PlotPage(), m_prompter);
        sheet->OnOK();
        EXPECT_EQ(m_plot.calls, c.calls);
    }
    // Style 3, the grid colour and the background colour are left over from the second, third and
    // sixth cases.
    EXPECT_EQ(m_profile->plot_grid_style, 3);
    EXPECT_EQ(m_profile->plot_grid_color, static_cast<int>(RGB(10, 20, 30)));
    EXPECT_EQ(m_profile->plot_background_color, static_cast<int>(RGB(4, 4, 4)));
}

TEST_F(PrefsFixture, AGridStyleAloneLeavesThePageUnmarkedButIsStored)
{
    m_profile->plot_grid_style = 0;
    auto sheet = Open(CProperties::kPlotPage);
    // Choosing a grid style neither marks the page modified nor enables Apply, yet OK still stores
    // it and renews the grid pen.
    sheet->PlotPage().GridStyleList()->setCurrentRow(4);
    EXPECT_FALSE(sheet->PlotPage().IsModified());
    EXPECT_FALSE(sheet->ApplyButton()->isEnabled());
    sheet->OnOK();
    EXPECT_EQ(m_profile->plot_grid_style, 4);
    EXPECT_EQ(m_plot.calls, (std::vector<std::string>{"grid pen", "invalidate"}));
}

TEST_F(PrefsFixture, PlotDefaultsGiveADottedBlackGridOfTenByEightCells)
{
    auto sheet = Open(CProperties::kPlotPage);
    // Defaults set style 2 (dot), black, 10 × 8 cells, white background, red fill, blue ROI and
    // autoscale off. Clicking the grid box then turns the grid on.
    sheet->ApplyDefaults();
    Click(sheet->PlotPage(), IDC_PLOT_GRID);
    sheet->OnOK();
    EXPECT_EQ(m_profile->plot_grid_enable, 1);
    EXPECT_EQ(m_profile->plot_grid_style, 2) << "dot";
    EXPECT_EQ(m_profile->plot_grid_color, static_cast<int>(RGB(0, 0, 0)));
    EXPECT_EQ(m_profile->plot_horz_cells, 10);
    EXPECT_EQ(m_profile->plot_vert_cells, 8);
    EXPECT_EQ(m_profile->plot_background_color, static_cast<int>(RGB(255, 255, 255)));
    EXPECT_EQ(m_profile->plot_fill_color, static_cast<int>(RGB(255, 0, 0)));
    EXPECT_EQ(m_profile->plot_roi_color, static_cast<int>(RGB(0, 0, 255)));
    EXPECT_EQ(m_profile->plot_autoscale, 0);
}

TEST_F(PrefsFixture, GridCellsStayBetweenOneAndAHundred)
{
    const struct {
        int stored;
        // The spin box keeps cell counts between 1 and 100, both when loaded from the profile and
        // when set later. For example, -5 shows as 1 and 1000000 as 100, and OK stores the clamped
        // value back.
        int shown;
    } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {100, 100}, {1000000, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        m_profile->plot_horz_cells = c.stored;
        m_profile->plot_vert_cells = c.stored;
        auto sheet = Open(CProperties::kPlotPage);
        auto* horz = sheet->PlotPage().Controls().Get<QSpinBox>(IDC_PLOT_HORZ_CELLS);
        EXPECT_EQ(horz->value(), c.shown);
        horz->setValue(c.stored); // typed: the spin keeps its range
        EXPECT_EQ(horz->value(), c.shown);
        sheet->OnOK();
        EXPECT_EQ(m_profile->plot_horz_cells, c.shown) << "stored again within the range";
        EXPECT_EQ(m_profile->plot_vert_cells, c.shown);
    }
}

// The plot draws a bounded grid whatever the profile holds.
TEST(PlotGridGuard, CellCountsOutsideTheRangeDrawAsTheNearestInside)
{
    // The grid functions clamp cell counts the same way: 0 draws like 1, and 1000000 or the int
    // maximum draws like 100.
    EXPECT_EQ(CPlotTicks::GridColumns(1000, 0).size(), CPlotTicks::GridColumns(1000, 1).size());
    EXPECT_EQ(CPlotTicks::GridColumns(1000, 1000000), CPlotTicks::GridColumns(1000, 100));
    EXPECT_EQ(CPlotTicks::GridRows(800, 2147483647), CPlotTicks::GridRows(800, 100));
    // The tick function clamps to 100 cells as well, so a huge cell count still gives a bounded
    // list.
    EXPECT_EQ(CPlotTicks::Horizontal(1000, 2147483647, 0, 1023, false, {}).size(), 999u)
        << "ten ticks in each of 100 cells";
}

TEST_F(PrefsFixture, TheColourButtonsShowTheirColours)
{
    // Four distinct colours, so each button's swatch can be told apart from the others.
    m_profile->plot_fill_color = static_cast<int>(RGB(200, 10, 10));
    m_profile->plot_roi_color = static_cast<int>(RGB(10, 200, 10));
    m_profile->plot_roi_select_color = static_cast<int>(RGB(10, 10, 200));
    m_profile->plot_background_color = static_cast<int>(RGB(250, 250, 200));
    auto sheet = Open(CProperties::kPlotPage);
    ui::CControlMap& c = sheet->PlotPage().Controls();
    EXPECT_EQ(Centre(c.Get(IDC_PLOT_FILL_COLOR)), QColor(200, 10, 10));
    EXPECT_EQ(Centre(c.Get(IDC_PLOT_ROI_COLOR)), QColor(10, 200, 10));
    EXPECT_EQ(Centre(c.Get(IDC_PLOT_ROI_SELECT_COLOR)), QColor(10, 10, 200));
    EXPECT_EQ(Centre(c.Get(IDC_PLOT_BACKGROUND)), QColor(250, 250, 200));
    // The colour dialog opened by this click answers black. The button must show the new colour at
    // once.
    m_prompter.colorAnswers.push_back(RGB(0, 0, 0));
    Click(sheet->PlotPage(), IDC_PLOT_FILL_COLOR);
    EXPECT_EQ(Centre(c.Get(IDC_PLOT_FILL_COLOR)), QColor(0, 0, 0)) << "redrawn after the choice";
}

// "Specify Contour and Tag" changes the slot at once: Cancel of the sheet
// keeps it.
TEST_F(PrefsFixture, ADefaultStyleChangesAtOnceAndSurvivesCancel)
{
    auto sheet = Open(CProperties::kPlotPage);
    QListWidget* list = sheet->PlotPage().StyleList();
    // The list has one row per style slot.
    ASSERT_EQ(list->count(), kSpectrumStyleSlots);
    // This answer goes to the colour dialog that OnColor opens inside the style dialog.
    m_prompter.colorAnswers.push_back(RGB(12, 34, 56));
    testsupport::DialogAnswerer<CPropDefaultDlg> answer([](CPropDefaultDlg& dlg) {
        EXPECT_EQ(dlg.windowTitle().toStdString(), "Specify Contour and Tag");
        // Slot 3 opens with tag S3 and width 1.
        EXPECT_EQ(dlg.Controls().GetText(IDC_DEF_TAG), "S3");
        EXPECT_EQ(dlg.Controls().GetText(IDC_DEF_WIDTH), "1");
        dlg.OnColor();
        // Combo index 2 is expected to store width 3.
        dlg.Controls().Get<QComboBox>(IDC_DEF_WIDTH)->setCurrentIndex(2);
        dlg.Controls().SetText(IDC_DEF_TAG, "Co57");
        dlg.accept();
    });
    const QRect row = list->visualItemRect(list->item(3));
    // Clicking row 3 opens the style dialog for slot 3. The answerer edits it and accepts.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_EQ(answer.Answered(), 1);
    EXPECT_EQ(m_styles[3].m_strTag, "Co57");
    EXPECT_EQ(m_styles[3].m_nWidth, 3);
    EXPECT_EQ(m_styles[3].m_crColor, RGB(12, 34, 56));
    // The style was written when its dialog was accepted, so cancelling the sheet does not undo
    // it.
    sheet->OnCancel();
    EXPECT_EQ(m_styles[3].m_strTag, "Co57");
}

TEST_F(PrefsFixture, ADefaultStyleTagLongerThanTenCharactersIsRefused)
{
    const std::string before = m_styles[5].m_strTag;
    auto sheet = Open(CProperties::kPlotPage);
    bool stayedOpen = false;
    testsupport::DialogAnswerer<CPropDefaultDlg> answer([&](CPropDefaultDlg& dlg) {
        // The first accept, with 11 characters, is refused and the dialog stays visible. The
        // second, with 10 characters, is taken.
        dlg.Controls().SetText(IDC_DEF_TAG, "ElevenChars");
        dlg.accept();
        stayedOpen = dlg.isVisible();
        dlg.Controls().SetText(IDC_DEF_TAG, "TenCharsOK");
        dlg.accept();
    });
    sheet->PlotPage().OnEditDefaultStyle(5);
    ASSERT_EQ(answer.Answered(), 1);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{"Please enter no more than 10 characters."});
    EXPECT_EQ(m_styles[5].m_strTag, "TenCharsOK");
    // Guards against a slot that already held the accepted tag, which would let the check pass
    // without any change.
    EXPECT_NE(before, "TenCharsOK");
}

// New spectra take the default tag: one the file reader would refuse ("a b",
// empty) never gets in.
TEST_F(PrefsFixture, ADefaultStyleTagThatNoSpectrumFileCouldHoldIsRefused)
{
    const std::string before = m_styles[4].m_strTag;
    auto sheet = Open(CProperties::kPlotPage);
    std::vector<bool> stayedOpen;
    testsupport::DialogAnswerer<CPropDefaultDlg> answer([&](CPropDefaultDlg& dlg) {
        // Tags with a space, empty, or with a hyphen are each refused with the same message.
        // "Co_57" with an underscore is taken.
        for (const char* bad : {"a b", "", "Co-57"}) {
            dlg.Controls().SetText(IDC_DEF_TAG, bad);
            dlg.accept();
            stayedOpen.push_back(dlg.isVisible());
        }
        dlg.Controls().SetText(IDC_DEF_TAG, "Co_57");
        dlg.accept();
    });
    sheet->PlotPage().OnEditDefaultStyle(4);
    ASSERT_EQ(answer.Answered(), 1);
    EXPECT_EQ(stayedOpen, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>(3, res::LoadString(IDS_INVALID_TAG)));
    EXPECT_EQ(m_styles[4].m_strTag, "Co_57");
    EXPECT_NE(before, "Co_57");
}

// Each default style's tag is drawn whole inside its row, its underscores
// and descenders above the rule that ends the row: the row holds as much
// of the tag's ink as the tag drawn with room all round it.
TEST_F(PrefsFixture, ADefaultStylesTagIsDrawnWholeInItsRow)
{
    // Tags full of underscores and descenders, so any clipping at the bottom of a row removes ink.
    const std::vector<std::string> tags = {"__________", "live_dat_2", "gjpqy_gjpq"};
    for (std::size_t i = 0; i < tags.size(); ++i)
        m_styles[i].m_strTag = tags[i];
    auto sheet = Open(CProperties::kPlotPage);
    QListWidget* list = sheet->PlotPage().StyleList();
    // Waits until the sheet is on screen, so the grab shows what the list really painted.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    const QImage shown = list->viewport()->grab().toImage();
    // The grab is in device pixels while the row rectangles are logical, so all row geometry is
    // scaled by this ratio.
    const qreal ratio = shown.devicePixelRatio();
    // The tag stands right of the style's line sample.
    const int left = 4 * ui::DialogBaseUnits(sheet->PlotPage().font()).width();
    // Counts pixels darker than middle grey (qGray below 128) inside a device-pixel rectangle
    // clipped to the image.
    const auto ink = [](const QImage& image, const QRect& device) {
        int n = 0;
        for (int y = std::max(0, device.top()); y <= std::min(image.height() - 1, device.bottom()); ++y)
            for (int x = std::max(0, device.left()); x <= std::min(image.width() - 1, device.right()); ++x)
                n += qGray(image.pixel(x, y)) < 128;
        return n;
    };
    // Widens a logical rectangle to the device pixels that cover it by flooring its start and
    // ceiling its end. With ratio 1.5, logical 10..19 becomes device 15..29.
    const auto inDevicePixels = [ratio](const QRect& r) {
        return QRect(QPoint(qFloor(r.left() * ratio), qFloor(r.top() * ratio)),
                     QPoint(qCeil((r.right() + 1) * ratio) - 1, qCeil((r.bottom() + 1) * ratio) - 1));
    };
    for (std::size_t i = 0; i < tags.size(); ++i) {
        SCOPED_TRACE(tags[i]);
        const QRect row = list->visualItemRect(list->item(static_cast<int>(i)));
        // Three rows tall, with the tag drawn in the middle row, so nothing of it is cut off. This
        // gives the reference amount of ink.
        QImage free((QSizeF(row.width(), 3 * row.height()) * ratio).toSize(), QImage::Format_RGB32);
        free.setDevicePixelRatio(ratio);
        free.fill(Qt::white);
        {
            QPainter p(&free);
            p.setFont(list->font());
            p.setPen(Qt::black);
            p.drawText(QRect(left, row.height(), row.width() - left, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromStdString(tags[i]));
        }
        const int whole = ink(free, QRect(QPoint(0, 0), free.size()));
        ASSERT_GT(whole, 0);
        // Starts one pixel left of the tag's start. The row must show at least 90% of the
        // reference ink: from 200 pixels, at least 180.
        const int inRow = ink(shown, inDevicePixels(QRect(left - 1, row.top(), row.width() - left + 1, row.height())));
        EXPECT_GE(inRow, whole * 9 / 10) << "of " << whole << " pixels of ink, the row shows " << inRow;
    }
    // Captures the sheet under the given name after the checks.
    testsupport::GrabWindow(*sheet, "preferences-plot-styles");
}
