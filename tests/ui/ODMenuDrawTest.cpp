// Measuring and drawing owner-drawn menu items, probed on images with pinned
// colours and font.
#include "res/MenuTemplate.h"
#include "res/resource.h"
#include "ui/menu/CustomODMenu.h"
#include "ui/menu/MenuWidget.h"
#include "ui/draw/SysColors.h"

#include <QAction>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <set>

namespace {

// Each pinned colour differs from the others, so a probed pixel tells which role painted it; kMenu
// also fills COLOR_3DFACE in SetUp, so a kMenu pixel cannot tell a face from menu ground.
const QColor kMenu(200, 200, 200);     // also the 3-D face, as on the classic desktop
const QColor kMenuText(0, 0, 0);
const QColor kHighlight(0, 0, 128);
const QColor kHighlightText(255, 255, 0);
const QColor kShadow(128, 128, 128);
const QColor kHilite(255, 255, 255);
const QColor kLight(224, 224, 224);
const QColor kGray(100, 100, 100);

// SetUp pins the system colours and the menu font before each test and TearDown resets them, so
// pixel positions and colours do not depend on the desktop; each test gets its own fresh popup in
// menu.
class ODMenuDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::SetSysColor(ui::COLOR_MENU, kMenu);
        ui::SetSysColor(ui::COLOR_3DFACE, kMenu);
        ui::SetSysColor(ui::COLOR_MENUTEXT, kMenuText);
        ui::SetSysColor(ui::COLOR_BTNTEXT, kMenuText);
        ui::SetSysColor(ui::COLOR_HIGHLIGHT, kHighlight);
        ui::SetSysColor(ui::COLOR_HIGHLIGHTTEXT, kHighlightText);
        ui::SetSysColor(ui::COLOR_3DSHADOW, kShadow);
        ui::SetSysColor(ui::COLOR_3DHILIGHT, kHilite);
        ui::SetSysColor(ui::COLOR_3DLIGHT, kLight);
        ui::SetSysColor(ui::COLOR_GRAYTEXT, kGray);
        // A fixed family and pixel size keep text widths the same on every machine, so measured
        // widths and label edges can be checked against fixed numbers.
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(12);
        ui::SetMenuFont(f);
        // The fixture's menu is made a popup here, before any test calls AppendMenuA on it.
        menu.CreatePopupMenu();
    }
    void TearDown() override
    {
        // The pinned colours and font are undone after each test, so tests outside this fixture
        // see the defaults again.
        ui::ResetSysColors();
        ui::ResetMenuFont();
    }

    // Draws the record at R = (0, 0)-(w, h) of a fresh image filled with a
    // colour that no drawing uses.
    QImage Draw(const CCustomODMenuData& rec, UINT state, int w = 200, int h = 20, bool radio = false)
    {
        // The image is 10 pixels wider and taller than R, so paint falling right of or below the
        // item would show on pixels that should stay kCanvas.
        QImage img(w + 10, h + 10, QImage::Format_RGB32);
        img.fill(kCanvas);
        QPainter p(&img);
        DRAWITEMSTRUCT dis;
        dis.dc = &p;
        dis.left = 0;
        dis.top = 0;
        dis.right = w;
        dis.bottom = h;
        dis.itemState = state;
        // DrawItem finds the record through itemData; rec must stay alive until DrawItem returns,
        // which holds here because it is only borrowed for this call.
        dis.itemData = reinterpret_cast<ULONG_PTR>(&rec);
        dis.radio = radio;
        menu.DrawItem(&dis);
        return img;
    }
    static QColor At(const QImage& img, int x, int y) { return QColor(img.pixel(x, y)); }
    // QRect's right() and bottom() are inclusive: QRect(0, 0, 200, 20) covers x 0..199 and y
    // 0..19, which is 4000 pixels.
    static int Count(const QImage& img, const QRect& area, const QColor& c)
    {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += QColor(img.pixel(x, y)) == c;
        return n;
    }

    // (1, 2, 3) matches no pinned colour, so a kCanvas pixel is one the drawing left untouched.
    const QColor kCanvas{1, 2, 3};
    CCustomODMenu menu;
};

} // namespace

TEST_F(ODMenuDrawTest, MeasureFollowsTheTextTheIconAndTheMenuBarHeight)
{
    CCustomODMenuData sep;
    sep.m_nFlags = MF_SEPARATOR | MF_OWNERDRAW;
    MEASUREITEMSTRUCT mis;
    mis.itemData = reinterpret_cast<ULONG_PTR>(&sep);
    menu.MeasureItem(&mis);
    EXPECT_EQ(mis.itemWidth, 0u);
    // A separator is half the menu bar height, with integer division: a bar height of 19 gives 9.
    EXPECT_EQ(static_cast<int>(mis.itemHeight), ui::GetSystemMetrics(ui::SM_CYMENU) / 2);

    CCustomODMenuData item;
    item.m_nFlags = MF_OWNERDRAW;
    item.SetText("&Print\tCtrl+P");
    mis.itemData = reinterpret_cast<ULONG_PTR>(&item);
    menu.MeasureItem(&mis);
    const QFontMetrics fm(ui::MenuFont());
    // The width is the advance of the stored text plus two 16-pixel columns and one pixel.
    EXPECT_EQ(static_cast<int>(mis.itemWidth), fm.horizontalAdvance(item.m_pszText) + 2 * 16 + 1);
    // 15 + 4 is the default icon height plus its frame, so the height is at least 19.
    EXPECT_EQ(static_cast<int>(mis.itemHeight), std::max(ui::GetSystemMetrics(ui::SM_CYMENU), 15 + 4));
    menu.SetIconSize(16, 40);
    menu.MeasureItem(&mis);
    // After SetIconSize(16, 40), the height becomes the icon's 40 plus the 4-pixel frame, which is
    // 44.
    EXPECT_EQ(mis.itemHeight, 44u) << "never lower than the icon and its frame";
}

TEST_F(ODMenuDrawTest, CheckMarkAndRadioDotPixels)
{
    QImage img(30, 30, QImage::Format_RGB32);
    img.fill(kCanvas);
    {
        QPainter p(&img);
        CCustomODMenu::DrawCheckMark(p, 10, 10, kMenuText);
    }
    std::set<std::pair<int, int>> expected;
    // The mark has 7 columns, each 3 pixels tall, starting at these y offsets, which makes a V: x
    // = 10 covers y 12..14, and x = 12 covers y 14..16, the lowest point.
    const int start[7] = {2, 3, 4, 3, 2, 1, 0};
    for (int c = 0; c < 7; ++c)
        for (int k = 0; k < 3; ++k)
            expected.insert({10 + c, 10 + start[c] + k});
    // 7 columns times 3 pixels with no repeats is 21 pixels.
    ASSERT_EQ(expected.size(), 21u);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            EXPECT_EQ(At(img, x, y) == kMenuText, expected.count({x, y}) == 1) << x << "," << y;

    img.fill(kCanvas);
    {
        QPainter p(&img);
        CCustomODMenu::DrawRadioDot(p, 10, 10, kMenuText);
    }
    // The dot drawn at (10, 10) fills row 13 from x 10 to 15 and has rounded corners.
    EXPECT_EQ(At(img, 13, 13), kMenuText);
    EXPECT_EQ(At(img, 10, 13), kMenuText);
    EXPECT_EQ(At(img, 15, 13), kMenuText);
    EXPECT_EQ(At(img, 16, 13), kCanvas) << "x + 6 is outside";
    EXPECT_EQ(At(img, 10, 10), kCanvas) << "a round dot";
    EXPECT_EQ(At(img, 13, 16), kCanvas);
}

TEST_F(ODMenuDrawTest, ACheckedCommandWithoutIconShowsItsMarkOrDot)
{
    CCustomODMenuData rec;
    rec.m_nFlags = MF_OWNERDRAW | MF_CHECKED;
    rec.SetText("&Lin");
    // (20 - 15 - 4) / 2 is 1 / 2, which is 0, so the box sits at (1, 2); the mark starts 4 pixels
    // into it, so its first column is painted at (5, 8) and its last column at (11, 6).
    const int dy = (20 - 15 - 4) / 2;
    const int cl = 1, ct = dy + 2; // the box C
    QImage img = Draw(rec, ODS_CHECKED);
    EXPECT_EQ(At(img, cl + 4, ct + 4 + 2), kMenuText) << "the mark's first column";
    EXPECT_EQ(At(img, cl + 4 + 6, ct + 4), kMenuText) << "the mark's last column";
    // The box is sunken: shadow at its top-left corner, hilite at its bottom-right corner (16,
    // 16), and the light colour inside at (3, 4).
    EXPECT_EQ(At(img, cl, ct), kShadow) << "a sunken box";
    EXPECT_EQ(At(img, cl + 15, ct + 14), kHilite);
    EXPECT_EQ(At(img, cl + 2, ct + 2), kLight);

    // With radio set, a dot is drawn with its origin one column right of the mark's, at (6, 6), so
    // its centre is (9, 9), and the mark's pixel (5, 8) keeps the light fill.
    img = Draw(rec, ODS_CHECKED, 200, 20, true);
    EXPECT_EQ(At(img, cl + 5 + 3, ct + 4 + 3), kMenuText) << "the dot";
    EXPECT_EQ(At(img, cl + 4, ct + 4 + 2), kLight) << "no mark";

    img = Draw(rec, ODS_CHECKED | ODS_SELECTED);
    EXPECT_EQ(At(img, cl + 2, ct + 2), kMenu) << "selected: the box takes the menu colour";
    // The highlight starts at x = 21; x = 20 is left unpainted, so the icon column is not filled
    // for a selected item.
    EXPECT_EQ(At(img, 16 + 5, 10), kHighlight);
    EXPECT_EQ(At(img, 16 + 4, 10), kCanvas) << "highlight only right of the icon column";
}

TEST_F(ODMenuDrawTest, SelectedIconsAreRaisedOrSunkenAndHighlightedBesideTheColumn)
{
    ASSERT_TRUE(menu.AppendMenuA(MF_STRING, 33103, "&Print\tCtrl+P", IDB_PRINT));
    const CCustomODMenuData& rec = *menu.m_arItems[0];
    // With h = 23, dy = (23 - 19) / 2 = 2, so the icon frame runs from (0, 2) to (20, 21) with its
    // right and bottom edges exclusive.
    const int h = 23, dy = (h - 15 - 4) / 2;
    const int b2l = 0, b2t = dy, b2r = 16 + 4, b2b = 15 + dy + 4;

    QImage img = Draw(rec, ODS_SELECTED, 200, h);
    EXPECT_EQ(At(img, 16 + 5, 1), kHighlight);
    // The highlight fills the row from x = 21 to the last column and bottom row of R.
    EXPECT_EQ(At(img, 199, h - 1), kHighlight);
    EXPECT_EQ(At(img, 16 + 4, 1), kCanvas);
    EXPECT_EQ(At(img, b2l, b2t), kHilite) << "raised: light top-left";
    // The bottom-right pixel inside the frame, (19, 20), gets the shadow colour.
    EXPECT_EQ(At(img, b2r - 1, b2b - 1), kShadow);

    img = Draw(rec, ODS_SELECTED | ODS_CHECKED, 200, h);
    // When the item is checked, the frame's two colours swap.
    EXPECT_EQ(At(img, b2l, b2t), kShadow) << "checked: sunken";
    EXPECT_EQ(At(img, b2r - 1, b2b - 1), kHilite);

    img = Draw(rec, ODS_CHECKED, 200, h);
    EXPECT_EQ(At(img, 1 + 1, dy + 1 + 1), kLight) << "a checked icon sits on the light colour";

    // The icon itself: its black outline at the picture's (4, 1), from P.
    img = Draw(rec, 0, 200, h);
    // The picture's origin is (2, dy + 2) = (2, 4), so its pixel (4, 1) lands at (6, 5).
    EXPECT_EQ(At(img, 2 + 4, dy + 2 + 1), kMenuText);
    EXPECT_EQ(At(img, 2 + 0, dy + 2 + 0), kMenu) << "the picture's ground is transparent";
    // When the item is not selected, the row's far end has the menu colour.
    EXPECT_EQ(At(img, 199, 1), kMenu);
}

TEST_F(ODMenuDrawTest, LabelLeftAcceleratorRightEndingOneIconBeforeTheEdge)
{
    CCustomODMenuData rec;
    rec.m_nFlags = MF_OWNERDRAW;
    rec.SetText("&Print\tCtrl+P");
    const int w = 220, h = 20;
    QImage img = Draw(rec, 0, w, h);
    const QRect text(0, 0, w, h);
    // The scan skips x <= 16, the icon column, and x >= w, the canvas margin, so only the label
    // and the accelerator are measured.
    int leftmost = w, rightmost = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (At(img, x, y) != kMenu && x > 16) {
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
            }
    // The label starts 9 to 11 pixels past the 16-pixel icon column, at x 25..27.
    EXPECT_GE(leftmost, 16 + 9);
    EXPECT_LE(leftmost, 16 + 9 + 2);
    // The accelerator ends 16 to 19 pixels before the right edge, at x 200..203 for w = 220.
    EXPECT_LE(rightmost, w - 16 - 1);
    EXPECT_GE(rightmost, w - 16 - 4);

    // "&" shows as an underline: the same label without it differs only
    // below the text's baseline.
    CCustomODMenuData plain;
    plain.m_nFlags = MF_OWNERDRAW;
    plain.SetText("Print\tCtrl+P");
    QImage without = Draw(plain, 0, w, h);
    EXPECT_NE(img, without);

    EXPECT_GT(Count(img, text, kMenuText), 0);
    img = Draw(rec, ODS_SELECTED, w, h);
    EXPECT_GT(Count(img, text, kHighlightText), 0);
    // When the item is selected, all text turns to the highlight text colour, and no menu-text
    // pixel remains.
    EXPECT_EQ(Count(img, text, kMenuText), 0);
}

TEST_F(ODMenuDrawTest, GrayedItemsAreEmbossed)
{
    ASSERT_TRUE(menu.AppendMenuA(MF_STRING | MF_GRAYED, 33037, "&Copy", IDB_COPY));
    const CCustomODMenuData& rec = *menu.m_arItems[0];
    const int h = 23, dy = (h - 15 - 4) / 2;
    // This rectangle covers x 25..174 for the whole row height, which is the label and not the
    // icon.
    const QRect label(16 + 9, 0, 150, h);
    QImage img = Draw(rec, ODS_GRAYED, 200, h);
    EXPECT_GT(Count(img, label, kGray), 0);
    EXPECT_GT(Count(img, label, kHilite), 0) << "the light copy one pixel down and right";
    EXPECT_EQ(Count(img, label, kMenuText), 0);
    // The icon: its outline in shadow, the light copy beside it.
    const QRect icon(2, dy + 2, 17, 16);
    EXPECT_GT(Count(img, icon, kShadow), 10);
    EXPECT_GT(Count(img, icon, kHilite), 0);
    EXPECT_EQ(Count(img, icon, kMenuText), 0);

    img = Draw(rec, ODS_GRAYED | ODS_SELECTED, 200, h);
    EXPECT_GT(Count(img, label, kMenu), 0) << "grayed and selected: text in the menu colour";
    EXPECT_EQ(Count(img, label, kGray), 0);
    EXPECT_GT(Count(img, label, kHighlight), 0);
}

TEST_F(ODMenuDrawTest, EmbossPutsHighlightBelowRightOfTheShadow)
{
    QImage src(6, 6, QImage::Format_RGB32);
    src.fill(kMenu);
    src.setPixel(2, 2, qRgb(0, 0, 0));
    QImage img(12, 12, QImage::Format_RGB32);
    img.fill(kCanvas);
    {
        QPainter p(&img);
        // Each black pixel of the 6 by 6 source shows as shadow in place and as hilite one pixel
        // down and to the right; the rest of the area takes the menu colour.
        CCustomODMenu::DrawDisabledIcon(p, 3, 3, 6, 6, src, 0, 0);
    }
    // Source pixel (2, 2) lands at (5, 5), and its light copy lands at (6, 6).
    EXPECT_EQ(At(img, 3 + 2, 3 + 2), kShadow);
    EXPECT_EQ(At(img, 3 + 3, 3 + 3), kHilite);
    EXPECT_EQ(At(img, 3 + 1, 3 + 1), kMenu);
    EXPECT_EQ(At(img, 3 + 4, 3 + 4), kMenu);
    EXPECT_EQ(At(img, 3 + 6, 3 + 6), kMenu) << "the first copy at (+1, +1) shows at the far corner";
}

TEST_F(ODMenuDrawTest, SeparatorsAreEtchedThroughTheMiddle)
{
    CCustomODMenuData sep;
    sep.m_nFlags = MF_SEPARATOR | MF_OWNERDRAW;
    QImage img = Draw(sep, 0, 100, 10);
    // In a 10-pixel row, the etched line is shadow at y = 5 (h / 2) and hilite at y = 6, across
    // the full width; rows 4 and 7 stay unpainted.
    EXPECT_EQ(At(img, 50, 5), kShadow);
    EXPECT_EQ(At(img, 0, 6), kHilite);
    EXPECT_EQ(At(img, 99, 6), kHilite);
    EXPECT_EQ(At(img, 50, 4), kCanvas);
    EXPECT_EQ(At(img, 50, 7), kCanvas);
}

TEST_F(ODMenuDrawTest, AShownPopupDrawsThroughItsRecords)
{
    CCustomODMenu root;
    ASSERT_TRUE(root.LoadMenuIndirect(res::MenuPopup(
        "", {res::MenuPopup("&Display", {res::MenuItem(1, "&Lin"), res::MenuSeparator(), res::MenuItem(2, "L&og")})})));
    // The template's first popup comes back wrapped as a CCustomODMenu, so its items draw through
    // the owner-drawn records probed in the tests above.
    auto* display = dynamic_cast<CCustomODMenu*>(CMenu::FromHandle(root.GetSubMenu(0)));
    ASSERT_TRUE(display);
    // By command, 2 is "L&og", which is action index 2 because the separator takes index 1.
    CheckMenuItem(display->m_hMenu, 2, MF_BYCOMMAND | MF_CHECKED);
    // The menu handle is the QMenu itself, so it can be grabbed and its action rectangles read.
    QMenu* widget = display->m_hMenu;
    widget->adjustSize();
    const QImage shot = widget->grab().toImage();
    const QRect log = widget->actionGeometry(widget->actions().at(2));
    const QRect sep = widget->actionGeometry(widget->actions().at(1));
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(sep.height(), ui::GetSystemMetrics(ui::SM_CYMENU) / 2);
    EXPECT_EQ(log.height(), std::max(ui::GetSystemMetrics(ui::SM_CYMENU), 19));
    // The same centring as DrawItem uses: a row 23 pixels tall gives dy = 2.
    const int dy = std::max(0, (log.height() - 19) / 2);
    const int cl = log.left() + 1, ct = log.top() + dy + 2;
    EXPECT_EQ(QColor(shot.pixel(cl + 4, ct + 4 + 2)), kMenuText) << "the drawn check mark";
    EXPECT_EQ(QColor(shot.pixel(cl + 2, ct + 2)), kLight);
    EXPECT_EQ(QColor(shot.pixel(sep.left() + 10, sep.top() + sep.height() / 2)), kShadow);
}

// The pointer moved over the items of a shown popup, and the arrow keys
// walked through it: an enabled item is highlighted as the choice, a
// greyed one (an item or a submenu whose command cannot be carried out now)
// never is, and its key chooses nothing.
TEST_F(ODMenuDrawTest, AGreyedItemIsNeverHighlightedAsTheChoice)
{
    CCustomODMenu root;
    ASSERT_TRUE(root.LoadMenuIndirect(res::MenuPopup(
        "", {res::MenuPopup("&View", {res::MenuItem(1, "&Toolbar"), res::MenuItem(2, "&Spectra..."),
                                      res::MenuPopup("Recent &File", {res::MenuItem(3, "&One")}),
                                      res::MenuItem(4, "&Grid")})})));
    auto* view = dynamic_cast<CCustomODMenu*>(CMenu::FromHandle(root.GetSubMenu(0)));
    ASSERT_TRUE(view);
    // Greyed as the popup's update rules grey them when it opens: the
    // command "Spectra...", and the submenu at position 2.
    EnableMenuItem(view->m_hMenu, 2, MF_BYCOMMAND | MF_GRAYED);
    // With MF_BYPOSITION, 2 is the "Recent &File" submenu, a different item from the same number
    // above.
    EnableMenuItem(view->m_hMenu, 2, MF_BYPOSITION | MF_GRAYED);
    QMenu* widget = view->m_hMenu;
    const QList<QAction*> items = widget->actions();
    ASSERT_EQ(items.size(), 4);
    ASSERT_FALSE(items[1]->isEnabled());
    ASSERT_FALSE(items[2]->isEnabled());
    widget->popup(QPoint(40, 40));
    // The popup must be exposed before mouse moves and grabs reach a drawn window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));
    // The spy proves that no hover or key runs a command.
    QSignalSpy triggered(widget, &QMenu::triggered);

    const auto highlighted = [&](QAction* item) {
        const QImage shot = widget->grab().toImage();
        const QRect r = widget->actionGeometry(item);
        return Count(shot, r, kHighlight) > 0;
    };
    const struct {
        int item;
        bool choice;
    } hovers[] = {{0, true}, {1, false}, {3, true}, {2, false}, {0, true}, {1, false}};
    for (const auto& h : hovers) {
        SCOPED_TRACE(items[h.item]->text().toStdString());
        QTest::mouseMove(widget, widget->actionGeometry(items[h.item]).center());
        // A zero wait lets the hover events be handled before the popup is probed.
        QTest::qWait(0);
        EXPECT_EQ(widget->activeAction() == items[h.item], h.choice);
        EXPECT_EQ(highlighted(items[h.item]), h.choice);
        if (!h.choice) {
            EXPECT_EQ(widget->activeAction(), nullptr) << "the item before stays highlighted";
            for (QAction* other : items)
                EXPECT_FALSE(highlighted(other)) << other->text().toStdString();
        }
    }
    EXPECT_TRUE(widget->isVisible());

    // The keys: Down from the first goes past the greyed ones to the last;
    // a greyed item's letter highlights and runs nothing.
    widget->setActiveAction(items[0]);
    // Down from item 0 skips the greyed items 1 and 2.
    QTest::keyClick(widget, Qt::Key_Down);
    EXPECT_EQ(widget->activeAction(), items[3]);
    // S is the mnemonic letter of the greyed "&Spectra...".
    QTest::keyClick(widget, Qt::Key_S);
    EXPECT_EQ(widget->activeAction(), items[3]);
    EXPECT_EQ(triggered.count(), 0);
    EXPECT_TRUE(widget->isVisible());
    widget->hide();
}
