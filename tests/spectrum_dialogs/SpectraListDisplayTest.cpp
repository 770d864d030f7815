#include "spectrum/dialogs/SpectraListDisplay.h"
#include "tests/spectrum_dialogs/DialogFixture.h"

#include "res/resource.h"
#include "ui/menu/CmdUI.h"
#include "ui/menu/CustomODMenu.h"
#include "ui/layout/UiParts.h"

#include "platform/MsgTarget.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <vector>

namespace {

class SpectraListWindow : public DialogTestBase {
protected:
    void SetUp() override
    {
        DialogTestBase::SetUp();
        AddLive();
        s1 = AddPlain(2, "S1");
        s2 = AddPlain(2, "S2");
    }

    CSpectrum* s1 = nullptr;
    CSpectrum* s2 = nullptr;
};

// The commands that reach the main window.
class MainWindowCommands : public platform::MsgTarget {
public:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM) override
    {
        if (msg == WM_COMMAND)
            commands.push_back(static_cast<UINT>(wParam));
        return 0;
    }
    std::vector<UINT> commands;
};

// Types an item's mnemonic into the menu that is open.
void TypeIntoOpenMenu(Qt::Key key)
{
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, key);
}

// Enables every command but Modify, as a main window might.
class AllButModify : public CCmdTarget {
public:
    bool OnUpdateCmdUI(CCmdUI& cmdUI) override
    {
        cmdUI.Enable(cmdUI.m_nID != ID_SLIST_MODIFY);
        return true;
    }
};

} // namespace

TEST_F(SpectraListWindow, RowsShowTheTagsTheLinesAndTheMarkers)
{
    CSpectraListLogic logic(List());
    s1->m_bHidden = 1;
    s2->m_header.m_bExpression = 1;
    s2->m_header.m_nWidth = 3;
    s2->m_header.m_crColor = RGB(1, 2, 3);
    struct Case {
        int active;
        std::string markers; // per row: the marker, or '-'; then 'E' for an expression
    } cases[] = {
        {0, "A|H|-E"},
        {1, "-|A|-E"}, // the active row shows A even while hidden
        {2, "-|H|AE"},
    };
    for (const Case& c : cases) {
        List().SetActive(c.active);
        std::string markers;
        for (int row = 0; row < logic.Rows(); ++row) {
            const CSpectraListRow r = logic.Row(row);
            markers += (row ? "|" : "") + std::string(1, r.marker ? r.marker : '-') + (r.expression ? "E" : "");
        }
        EXPECT_EQ(markers, c.markers) << "active " << c.active;
    }
    const CSpectraListRow r = logic.Row(2);
    EXPECT_EQ(r.tag, "S2");
    EXPECT_EQ(r.width, 3);
    EXPECT_EQ(r.color, RGB(1, 2, 3));

    const CSpectraListRowLayout l = CSpectraListLogic::Layout(6);
    EXPECT_EQ(l.markerX, 3);
    EXPECT_EQ(l.expressionX, 9);
    EXPECT_EQ(l.lineFrom, 24);
    EXPECT_EQ(l.lineTo, 36);
    EXPECT_EQ(l.tagX, 48);
    EXPECT_EQ(l.textTop, 2) << "the texts' top is 2 below the row's top";
    // A row is a vertical unit high, or as high as its texts need above
    // its line.
    EXPECT_EQ(CSpectraListLogic::RowHeight(13), 13);
    EXPECT_EQ(CSpectraListLogic::RowHeight(13, 9), 13);
    EXPECT_EQ(CSpectraListLogic::RowHeight(13, 15), 19);
}

TEST_F(SpectraListWindow, RightClicksHighlightARowAndNameItsFirstCommand)
{
    CSpectraListLogic logic(List());
    EXPECT_EQ(logic.RowAt(0, 13), 0);
    EXPECT_EQ(logic.RowAt(25, 13), 1);
    EXPECT_EQ(logic.RowAt(500, 13), 2) << "below the last row is the last row";

    s1->m_bHidden = 1;
    EXPECT_EQ(logic.OpenMenu(1), "Show");
    EXPECT_TRUE(logic.Row(1).highlighted);
    EXPECT_FALSE(logic.Row(2).highlighted);
    logic.CloseMenu();
    EXPECT_FALSE(logic.Row(1).highlighted) << "the background only while the menu is open";
    EXPECT_EQ(logic.m_nHighlight, 1) << "the commands still find the row";
    EXPECT_EQ(logic.OpenMenu(2), "Hide");
    logic.ClearHighlight();
    EXPECT_EQ(logic.m_nHighlight, -1);

    logic.Select(2);
    EXPECT_EQ(List().m_pActive, s2);
}

// The window, once, as the operator uses it.
TEST_F(SpectraListWindow, TheWindowFollowsTheListAndActsOnClicks)
{
    Profile().spectra_list_hpos = 30;
    Profile().spectra_list_vpos = 40;
    int infoInvalidations = 0;
    SpectrumHooks().invalidateInfo = [&] { ++infoInvalidations; };
    CSpectraListDisplay window(List());
    SpectrumHooks().rebuildSpectraList = [&window] { window.Rebuild(); };
    window.CreateIfNeeded();
    ASSERT_TRUE(window.IsCreated());
    const int ux = window.DialogUnitX();
    // A row is a vertical unit high, or as high as its texts need.
    const int uy = window.RowHeight();
    EXPECT_GE(uy, window.DialogUnitY());
    QListWidget* list = window.List();
    EXPECT_EQ(list->viewport()->size(), QSize(20 * ux, 3 * uy)) << "three rows, 20 ux wide";
    EXPECT_EQ(list->currentRow(), 0) << "the active spectrum's row";
    const QPoint place = window.pos();
    const int height = window.height();

    AddPlain(2, "S3");
    EXPECT_EQ(list->viewport()->size(), QSize(20 * ux, 4 * uy));
    EXPECT_EQ(window.height(), height + uy) << "one row taller";
    EXPECT_EQ(window.pos(), place) << "at the same place";

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(10 * ux, 2 * uy + uy / 2));
    EXPECT_EQ(List().m_pActive, s2);
    EXPECT_EQ(infoInvalidations, 1);

    // The row menu of a hidden spectrum, with Modify left to the main window.
    s1->m_bHidden = 1;
    AllButModify mainWindow;
    window.m_pCommandTarget = &mainWindow;
    CCustomODMenu menu;
    window.BuildContextMenu(menu, 1);
    HMENU popup = menu.GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
    std::string first;
    menu.GetMenuText(ID_SLIST_HIDE, first);
    EXPECT_EQ(first, "Show");
    EXPECT_EQ(GetMenuState(popup, ID_SLIST_MODIFY, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(GetMenuState(popup, ID_SLIST_REVERT, MF_BYCOMMAND) & MF_GRAYED, 0u);
    ASSERT_NE(menu.FindMenuItemData(ID_SLIST_REVERT), nullptr);
    EXPECT_EQ(menu.FindMenuItemData(ID_SLIST_REVERT)->m_nIconBitmap, IDB_REVERT);
    EXPECT_EQ(window.Logic().m_nHighlight, 1);
    Grab(window, "spectra-list");
    window.Logic().CloseMenu();
    menu.DestroyMenu();

    // A right click on S2's row and Save: the main window gets the command
    // and finds the row highlighted.
    MainWindowCommands commands;
    g_Data.hMainWnd = commands.GetSafeHwnd();
    QTimer::singleShot(0, [] { TypeIntoOpenMenu(Qt::Key_S); }); // "&Save"
    const QPoint onS2(10 * ux, 2 * uy + 3);
    QContextMenuEvent click(QContextMenuEvent::Mouse, onS2, list->viewport()->mapToGlobal(onS2));
    QCoreApplication::sendEvent(list->viewport(), &click);
    QCoreApplication::processEvents();
    EXPECT_EQ(commands.commands, (std::vector<UINT>{ID_SLIST_SAVE}));
    EXPECT_EQ(window.Logic().m_nHighlight, 2);
    EXPECT_FALSE(window.Logic().Row(2).highlighted) << "the menu has closed";
    g_Data.hMainWnd = nullptr;

    // Escape puts the window away and remembers where it was.
    window.move(77, 88);
    QCoreApplication::processEvents();
    const QPoint moved = window.frameGeometry().topLeft();
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.IsCreated());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(Profile().spectra_list_hpos, moved.x());
    EXPECT_EQ(Profile().spectra_list_vpos, moved.y());
}

TEST_F(SpectraListWindow, SizesInTheMeasuredDialogUnitsOrElseEightBySixteen)
{
    CSpectraListDisplay window(List());
    const struct {
        QSize measured;
        int ux, uy;
    } cases[] = {{QSize(7, 15), 7, 15}, {QSize(), 8, 16}, {QSize(0, 0), 8, 16}};
    for (const auto& c : cases) {
        ui::InstallParts({{}, [&c] { return c.measured; }});
        EXPECT_EQ(window.DialogUnitX(), c.ux) << c.measured.width();
        EXPECT_EQ(window.DialogUnitY(), c.uy) << c.measured.height();
    }
    ui::InstallParts({});
}

// Every row shows its tag whole from the top of its letters to the foot
// of its underscores and descenders ("live_data_2" never reads "live data
// 2"), above the line along the row's bottom and clear of the next row: a
// tag's ink in the window is the ink the font gives it alone. (Run at 100 %
// and again on a screen scaled to 150 %.)
TEST_F(SpectraListWindow, UnderscoresAndDescendersLieInsideTheirRow)
{
    s1->m_header.m_strTag = "live_data_2";
    s2->m_header.m_strTag = "gjpq_yy";
    CSpectraListDisplay window(List());
    window.CreateIfNeeded();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QListWidget* list = window.List();
    const qreal ratio = list->devicePixelRatioF();
    const QImage shot = list->viewport()->grab().toImage();
    const QFont font = list->font();
    const int tagX = CSpectraListLogic::Layout(window.DialogUnitX()).tagX;
    // The rows of pixels holding ink (darker than the line and the
    // highlight) between x and x + width, device pixels.
    const auto inkRows = [](const QImage& image, int from, int to, int top, int bottom) {
        std::vector<int> rows;
        for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y)
            for (int x = std::max(from, 0); x < std::min(to, image.width()); ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    rows.push_back(y - top);
                    break;
                }
        return rows;
    };
    for (int row = 1; row < window.Logic().Rows(); ++row) {
        const std::string tag = window.Logic().Row(row).tag;
        SCOPED_TRACE(tag);
        const QRect cell = list->visualRect(list->model()->index(row, 0));
        ASSERT_EQ(cell.height(), window.RowHeight());
        // The tag alone in the same font, on a row of its own with nothing
        // below it.
        const QFontMetrics metrics(font);
        QImage alone(QSize(cell.width(), cell.height() * 3) * ratio, QImage::Format_RGB32);
        alone.setDevicePixelRatio(ratio);
        alone.fill(Qt::white);
        {
            QPainter p(&alone);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(tagX, cell.height() + metrics.ascent(), QString::fromStdString(tag));
        }
        const int tagFrom = qRound(tagX * ratio), tagTo = qRound(cell.width() * ratio);
        const std::vector<int> own = inkRows(alone, tagFrom, tagTo, 0, alone.height());
        ASSERT_FALSE(own.empty());
        const int ownHeight = own.back() - own.front() + 1;
        // In the window: within the row, above its line.
        const int top = qRound(cell.top() * ratio);
        const int line = qRound((cell.bottom() + 1 - CSpectraListLogic::kSeparator) * ratio);
        const std::vector<int> shown = inkRows(shot, tagFrom, tagTo, top, line);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back() - shown.front() + 1, ownHeight)
            << "the tag's ink runs " << ownHeight << " rows alone, " << shown.back() - shown.front() + 1
            << " in its row";
    }
    Grab(window, "spectra-list-underscores");
}

// The window opens wide enough for every tag whole, and no narrower than
// its 20 units for short ones; a longer tag widens it when it is laid out
// again.
TEST_F(SpectraListWindow, EveryTagShowsWhole)
{
    s1->m_header.m_strTag = "SM3_live_data";
    CSpectraListDisplay window(List());
    window.CreateIfNeeded();
    const int ux = window.DialogUnitX();
    const QFontMetrics metrics = window.List()->fontMetrics();
    const auto fits = [&](const std::string& tag) {
        return CSpectraListLogic::kTagColumn * ux + metrics.horizontalAdvance(QString::fromStdString(tag)) <=
               window.List()->viewport()->width();
    };
    for (int row = 0; row < window.Logic().Rows(); ++row)
        EXPECT_TRUE(fits(window.Logic().Row(row).tag)) << window.Logic().Row(row).tag;
    EXPECT_GE(window.List()->viewport()->width(), 20 * ux);
    Grab(window, "spectra-list-long-tag");

    const std::string longer = "A_much_longer_tag_of_a_spectrum";
    s2->m_header.m_strTag = longer;
    window.Rebuild();
    EXPECT_TRUE(fits(longer));
    EXPECT_TRUE(fits("SM3_live_data"));

    // Short tags: the window's own width.
    s1->m_header.m_strTag = "S1";
    s2->m_header.m_strTag = "S2";
    window.Rebuild();
    int widest = 0;
    for (int row = 0; row < window.Logic().Rows(); ++row)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(window.Logic().Row(row).tag)));
    ASSERT_LT(CSpectraListLogic::kTagColumn * ux + widest, 19 * ux) << "tags this short leave room";
    EXPECT_EQ(window.List()->viewport()->width(), 20 * ux);
}
