// The floating owner-drawn list: its size in dialog base units, the
// dialog fitted around it, and the hooks the derived class gets.
#include "platform/Screen.h"
#include "ui/lists/SGenList.h"
#include "ui/lists/SList.h"
#include "ui/layout/UiParts.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QPainter>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Dialog base units of 8 x 16 for the test.
class FixedUnits {
public:
    FixedUnits()
    {
        platform::SetScreenMetricsProvider([] {
            platform::ScreenMetrics m = platform::DefaultScreenMetrics();
            m.dlgBaseUnitX = 8;
            m.dlgBaseUnitY = 16;
            return m;
        });
    }
    ~FixedUnits() { platform::SetScreenMetricsProvider({}); }
};

class RoiList : public CSList {
public:
    RoiList()
    {
        m_dWidthChars = 80;
        m_dRowFactor = 1.3;
    }
    void FillList() override
    {
        for (int i = 0; i < items; ++i)
            AddRow();
    }
    void LoadPosition() override
    {
        x = savedX;
        y = savedY;
    }
    void DrawListItem(int id, QPainter& dc, const QRect& rect, UINT) override
    {
        drawn.push_back(id);
        rowHeights.push_back(rect.height());
        dc.fillRect(rect, Qt::yellow);
    }
    void OnSelChange() override { log.push_back("select " + std::to_string(GetCurSel())); }
    void SavePosition() override
    {
        log.push_back(GetListBox() ? "save attached" : "save detached");
        savedX = x;
        savedY = y;
    }
    void OnListContextMenu(const QPoint&) override { log.push_back("menu"); }
    void OnListKillFocus() override { log.push_back("kill focus"); }

    int items = 3;
    int savedX = 40;
    int savedY = 30;
    std::vector<int> drawn;
    std::vector<int> rowHeights;
    std::vector<std::string> log;
};

void RightClick(QWidget* target, QWidget* dialog, const QPoint& at)
{
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(dialog, &e);
}

} // namespace

TEST(SList, WindowSizeInDialogBaseUnits)
{
    FixedUnits units;
    RoiList list;
    for (int rows = 0; rows <= 6; ++rows) {
        list.rows = rows;
        QRect r;
        list.GetWindowSize(r);
        EXPECT_EQ(r, QRect(0, 0, 640, static_cast<int>(20.8 * rows))) << rows;
    }
}

TEST(SList, UnitsMeasuredAtStartUpComeBeforeTheScreens)
{
    FixedUnits units;
    const struct {
        QSize measured;
        QSize used;
    } cases[] = {
        {QSize(), QSize(8, 16)},          // none handed over
        {QSize(10, 20), QSize(10, 20)},   // measured
        {QSize(0, 20), QSize(8, 16)},     // not measured yet
    };
    for (const auto& c : cases) {
        ui::InstallParts({{}, [&c] { return c.measured; }});
        EXPECT_EQ(CSList::BaseUnits(), c.used) << c.measured.width() << "x" << c.measured.height();
    }
    ui::InstallParts({});
}

TEST(SList, TheDialogFitsAroundTheListAndCallsItsHooks)
{
    FixedUnits units;
    RoiList list;
    list.rows = list.items + 1;
    CSGenList& host = list.Host();
    host.m_pList = &list;
    const QSize before = host.size();
    const QSize listBefore = host.List()->contentsRect().size();
    host.Create();
    QApplication::processEvents();

    ASSERT_EQ(list.GetListBox(), host.List());
    EXPECT_EQ(host.windowTitle(), QStringLiteral("Dialog"));
    EXPECT_EQ(host.List()->contentsRect().size(), QSize(640, static_cast<int>(20.8 * 4)));
    EXPECT_EQ(host.size() - before, QSize(640, static_cast<int>(20.8 * 4)) - listBefore);
    EXPECT_EQ(host.RowHeight(), 20);
    EXPECT_EQ(host.List()->count(), 3);
    EXPECT_EQ(host.pos(), QPoint(40, 30));
    host.grab();
    ASSERT_FALSE(list.drawn.empty());
    for (int h : list.rowHeights)
        EXPECT_EQ(h, 20);

    list.SetCurSel(1);
    EXPECT_EQ(list.log.back(), "select 1");

    // Right clicks: on the list reach the hook, elsewhere on the dialog not.
    list.log.clear();
    RightClick(&host, &host, host.List()->geometry().center());
    RightClick(&host, &host, QPoint(1, 1));
    EXPECT_EQ(list.log, (std::vector<std::string>{"menu"}));

    // Losing the focus is passed on only with a kill-focus index of 0 or more.
    list.log.clear();
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(host.List(), &out);
    EXPECT_TRUE(list.log.empty());
    list.m_nKillFocusIndex = 0;
    QApplication::sendEvent(host.List(), &out);
    EXPECT_EQ(list.log, (std::vector<std::string>{"kill focus"}));

    // A caption replaces "Dialog" at the next layout, which saves first.
    list.log.clear();
    host.m_strCaption = "ROIs";
    host.move(70, 60);
    host.Relayout();
    EXPECT_EQ(host.windowTitle(), QStringLiteral("ROIs"));
    EXPECT_EQ(list.log.front(), "save attached");

    // Closing saves the position while the list is still attached, then
    // lets the list go.
    list.log.clear();
    host.move(90, 80);
    host.close();
    EXPECT_EQ(list.log, (std::vector<std::string>{"save attached"}));
    EXPECT_EQ(list.GetListBox(), nullptr);
    EXPECT_EQ(host.m_bShown, 0);
    EXPECT_EQ(list.savedX, host.pos().x());
}
