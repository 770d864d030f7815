// The main window's status bar and the bars of dialogs.
#include "platform/MsgTarget.h"
#include "platform/Wait.h"
#include "res/resource.h"
#include "ui/bars/DlgStatusBar.h"
#include "ui/bars/DlgToolBar.h"
#include "ui/bars/LockKeys.h"
#include "ui/bars/StatusBarEx.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QToolTip>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr UINT kConnPane = 0xE900; // stands in for the connection indicator
// Panes 0 and 2 have id 0, so they get no tooltip tool and run no command; pane 1 is kConnPane and
// panes 3 to 5 are the lock keys. The tests rely on these positions:
// CommandToIndex(ID_INDICATOR_NUM) is 4, and OnUpdateCmdUI asks for the ids in exactly this order.
const UINT kIndicators[] = {0, kConnPane, 0, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};

// hadText separates a message sent with a text, even an empty one, from a message sent with none,
// which text alone cannot show.
struct Message {
    UINT msg;
    WPARAM w;
    std::string text;
    bool hadText;
};

class Window : public platform::MsgTarget {
public:
    std::vector<Message> got;
    // Records each message in arrival order and answers 0. CurrentMessageText is null when the
    // message carries no text, which leaves hadText false.
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM) override
    {
        const std::string* t = CurrentMessageText();
        got.push_back({msg, w, t ? *t : std::string(), t != nullptr});
        return 0;
    }
};

// A command target with update handlers for some ids.
class Target : public CCmdTarget {
public:
    // An id with no entry here makes OnUpdateCmdUI return false, so the bar applies its own rule.
    // asked and fromBar grow together, one entry for each update request.
    std::map<UINT, std::function<void(CCmdUI&)>> handlers;
    std::vector<UINT> asked;
    std::vector<bool> fromBar;
    // These are the ids reported as having a command handler. A toolbar button with no update
    // handler is enabled only when its id is here.
    std::set<UINT> commands;
    bool OnUpdateCmdUI(CCmdUI& cmdUI) override
    {
        asked.push_back(cmdUI.m_nID);
        fromBar.push_back(CStatusBarCmdUIEx::IsFromStatusBarEx(cmdUI));
        auto it = handlers.find(cmdUI.m_nID);
        if (it == handlers.end())
            return false;
        it->second(cmdUI);
        return true;
    }
    bool HasCommandHandler(UINT id) const override { return commands.count(id) != 0; }
};

// sendEvent delivers the move before this returns. Anything the bar posts in reply arrives only
// once events are pumped.
void Move(QWidget* w, QPoint pos)
{
    QMouseEvent e(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void DoubleClick(QWidget* w, QPoint pos)
{
    QMouseEvent e(QEvent::MouseButtonDblClick, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

class StatusBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bar.SetIndicators(kIndicators, 6);
        // As the main window lays its panes out.
        bar.SetPaneInfo(0, 0, SBPS_STRETCH, 50);
        bar.SetPaneInfo(1, kConnPane, SBPS_NORMAL, 16);
        bar.SetPaneInfo(2, 0, SBPS_STRETCH, 30);
        // Double-clicks and moves notify this handle, so the Window member records them.
        bar.SetNotifyWindow(window.GetSafeHwnd());
        bar.resize(600, 24);
        // Shown so that the panes are laid out at the 600-pixel width the tests measure against.
        bar.show();
    }
    // Members are destroyed in reverse order, so the bar goes before the window it notifies.
    Window window;
    CStatusBarEx bar;
};

} // namespace

TEST_F(StatusBarTest, PanesTextsAndTooltipTools)
{
    ASSERT_EQ(bar.GetCount(), 6);
    EXPECT_EQ(bar.GetPaneText(3), "CAP");
    EXPECT_EQ(bar.GetPaneText(5), "SCRL");
    EXPECT_EQ(bar.CommandToIndex(ID_INDICATOR_NUM), 4);
    EXPECT_TRUE(bar.SetPaneText(0, "Set Communications"));
    EXPECT_EQ(bar.GetPaneText(0), "Set Communications");
    EXPECT_FALSE(bar.SetPaneText(6, "none"));

    // The stretching panes share the room the fixed panes leave, so that
    // the link pane's text is not cut off by the message pane.
    const QRect msg = bar.GetItemRect(0), conn = bar.GetItemRect(1), link = bar.GetItemRect(2);
    EXPECT_GT(link.width(), 150);
    // Both stretching panes get the same room beyond their base width plus 4, within a pixel of
    // rounding. For example, 100 spare pixels make the message pane 154 and the link pane 134
    // wide.
    EXPECT_NEAR(msg.width() - (50 + 4), link.width() - (30 + 4), 1);
    EXPECT_LT(msg.right(), conn.left());
    EXPECT_LT(conn.right(), link.left());
    EXPECT_LE(bar.GetItemRect(5).right(), 600);

    // One tool per pane with an id; none for id 0; tools follow their panes.
    EXPECT_FALSE(bar.HasToolTipTool(0));
    for (UINT id : {kConnPane, UINT(ID_INDICATOR_CAPS), UINT(ID_INDICATOR_NUM), UINT(ID_INDICATOR_SCRL)})
        EXPECT_TRUE(bar.HasToolTipTool(id)) << id;
    EXPECT_EQ(bar.GetToolRect(kConnPane), conn);
    // Zero means no tool is still waiting to be created.
    EXPECT_EQ(bar.m_nToolsToAdd, 0);
    bar.resize(800, 24);
    // After the resize the tool takes the pane's new rectangle.
    EXPECT_EQ(bar.GetToolRect(kConnPane), bar.GetItemRect(1));
    EXPECT_NE(bar.GetToolRect(kConnPane), conn);
}

TEST_F(StatusBarTest, DoubleClickRunsThePaneCommandAndMovesAskForTheConnectionPane)
{
    // The double-click sends WM_COMMAND at once, with the pane's id as wParam.
    DoubleClick(&bar, bar.GetItemRect(1).center());
    ASSERT_EQ(window.got.size(), 1u) << "sent at once";
    EXPECT_EQ(window.got[0].msg, WM_COMMAND);
    EXPECT_EQ(window.got[0].w, kConnPane);
    DoubleClick(&bar, bar.GetItemRect(0).center());
    EXPECT_EQ(window.got.size(), 1u) << "a pane without id runs nothing";

    window.got.clear();
    Move(&bar, QPoint(5, 5));
    Move(&bar, bar.GetItemRect(1).center());
    Move(&bar, bar.GetItemRect(4).center());
    // Moves only post their requests, so nothing arrives until PumpWait runs the queue.
    EXPECT_TRUE(window.got.empty()) << "posted, not sent";
    platform::PumpWait(10);
    ASSERT_EQ(window.got.size(), 3u) << "exactly one request per move";
    for (const auto& m : window.got) {
        EXPECT_EQ(m.msg, WM_SET_STATUS_TEXT);
        // Every move, including the one at (5,5) and the one over pane 4, asks for the same thing:
        // wParam 1 and an empty text.
        EXPECT_EQ(m.w, 1u);
        EXPECT_TRUE(m.hadText);
        EXPECT_EQ(m.text, "");
    }
}

TEST_F(StatusBarTest, ATooltipShowsAfterItsDelay)
{
    bar.SetToolTipText(kConnPane, "USB Dpp connected");
    Move(&bar, bar.GetItemRect(1).center());
    // Half the delay is too soon for the tip. The second wait adds the other half plus 200 ms of
    // margin.
    platform::PumpWait(CStatusBarEx::kToolTipDelay / 2);
    EXPECT_FALSE(QToolTip::isVisible());
    platform::PumpWait(CStatusBarEx::kToolTipDelay / 2 + 200);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "USB Dpp connected");
    QToolTip::hideText();
}

// A text the bar has to cut short (a saved file's path on a narrow
// window) is drawn ending in an ellipsis and is at hand whole in the tip
// of its pane; a text shown whole needs no tip.
TEST_F(StatusBarTest, ATextCutShortIsWholeInItsPanesTip)
{
    const QString path = QStringLiteral("Window capture successful... saved as "
                                        "/home/operator/spectra/captures/2026-12-16/window_capture_0001.bmp");
    // Only pane 1 has an id, so it is the only case that sets a tool text. Its expected tip is the
    // pane text, a newline, then the tool text.
    const struct {
        int pane;
        QString text;
        QString tool;
        QString tip; // empty: none shows
    } cases[] = {
        {0, QStringLiteral("Ready"), {}, {}},
        {0, path, {}, path},
        {2, path, {}, path},
        {1, QStringLiteral("USB Dpp connected to the unit on the first port"), QStringLiteral("Connected"),
         QStringLiteral("USB Dpp connected to the unit on the first port\nConnected")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        bar.SetPaneText(c.pane, c.text);
        if (!c.tool.isEmpty())
            bar.SetToolTipText(bar.GetItemID(c.pane), c.tool);
        // A text counts as cut exactly when a tip is expected.
        EXPECT_EQ(bar.IsPaneTextCut(c.pane), !c.tip.isEmpty());
        Move(&bar, bar.GetItemRect(c.pane).center());
        if (c.tip.isEmpty()) {
            platform::PumpWait(CStatusBarEx::kToolTipDelay + 200);
            EXPECT_FALSE(QToolTip::isVisible());
        } else {
            EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, CStatusBarEx::kToolTipDelay + 10000));
            EXPECT_EQ(QToolTip::text(), c.tip);
        }
        // Away from the bar: the tip goes.
        QEvent leave(QEvent::Leave);
        // Hiding the tip here keeps it from carrying over into the next case's visibility check.
        QApplication::sendEvent(&bar, &leave);
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
    }
    // Where the pane shows it whole, it is not cut.
    bar.resize(2000, 24);
    // At 2000 pixels the same path fits pane 0 whole.
    bar.SetPaneText(0, path);
    EXPECT_FALSE(bar.IsPaneTextCut(0));
}

TEST_F(StatusBarTest, PaneUpdatesGoToTheWindowWithTheMarker)
{
    Target frame;
    QPixmap pix(14, 14);
    pix.fill(Qt::green);
    // ASSERT_TRUE inside the lambda returns only from the lambda, not from the test. The cast
    // relies on the marker the main bar sets.
    frame.handlers[kConnPane] = [&](CCmdUI& cmdUI) {
        ASSERT_TRUE(CStatusBarCmdUIEx::IsFromStatusBarEx(cmdUI));
        auto& ex = dynamic_cast<CStatusBarCmdUIEx&>(cmdUI);
        ex.SetPaneIcon(QIcon(pix));
        ex.SetToolTipText("INET Dpp connected");
        ex.SetPaneWidth(20);
    };
    bar.SetPaneText(2, "UDP 127.0.0.2");
    bar.OnUpdateCmdUI(&frame, TRUE);
    // Every pane is asked in pane order, both id-0 panes included.
    EXPECT_EQ(frame.asked, (std::vector<UINT>{0, kConnPane, 0, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL}));
    for (bool marked : frame.fromBar)
        EXPECT_TRUE(marked);
    EXPECT_FALSE(bar.GetPaneIcon(1).isNull());
    EXPECT_EQ(bar.GetToolTipText(kConnPane), "INET Dpp connected");
    UINT id = 0, style = 0;
    int width = 0;
    bar.GetPaneInfo(1, id, style, width);
    EXPECT_EQ(id, kConnPane);
    EXPECT_EQ(style, SBPS_NORMAL);
    // The handler's width of 20 replaces the 16 from SetUp, and the style stays as set.
    EXPECT_EQ(width, 20);
    // Unhandled panes are never disabled; the lock keys show only what the
    // windowing system reports (nothing, offscreen).
    EXPECT_FALSE(bar.GetPaneStyle(2) & SBPS_DISABLED);
    EXPECT_EQ(bar.GetPaneText(2), "UDP 127.0.0.2");
    for (int i = 3; i < 6; ++i) {
        const bool on = ui::LockKeyState(bar.GetItemID(i)).value_or(false);
        // A lock pane is enabled exactly when LockKeyState reports the key on. A state that is not
        // reported counts as off.
        EXPECT_EQ((bar.GetPaneStyle(i) & SBPS_DISABLED) == 0, on) << i;
    }
    EXPECT_FALSE(ui::LockKeyState(kConnPane).has_value());

    // A handler's text and check go to the pane; a pane's tool moves with it
    // when its text is set (and at the next resize).
    EXPECT_NE(bar.GetToolRect(kConnPane), bar.GetItemRect(1)) << "the width changed";
    frame.handlers[0] = [](CCmdUI& cmdUI) {
        // Both id-0 panes reach this handler, and m_nIndex picks out pane 2 alone.
        if (cmdUI.m_nIndex == 2) {
            cmdUI.SetText("Set Communications");
            cmdUI.SetCheck(1);
        }
    };
    // A blank text still counts as setting the text, so the tool moves to the pane's current
    // rectangle.
    frame.handlers[kConnPane] = [](CCmdUI& cmdUI) { cmdUI.SetText("   "); };
    bar.OnUpdateCmdUI(&frame, TRUE);
    EXPECT_EQ(bar.GetPaneText(2), "Set Communications");
    // SetCheck(1) shows on the pane as SBPS_POPOUT.
    EXPECT_TRUE(bar.GetPaneStyle(2) & SBPS_POPOUT);
    EXPECT_EQ(bar.GetToolRect(kConnPane), bar.GetItemRect(1));
}

TEST(DlgBars, APinnedButtonStaysDisabledAndStopsTheOthersUpdating)
{
    QWidget dialog;
    CDlgToolBar bar(&dialog);
    // The separator gets no update request, which is why three ids are asked for.
    const UINT ids[] = {33064, 33092, ID_SEPARATOR, 33120};
    bar.SetButtons(ids, 4);
    Target sheet;
    bool enable = false;
    // enable starts false and is flipped later to show whether the handlers ran.
    sheet.handlers[33064] = [&](CCmdUI& c) { c.Enable(enable); };
    sheet.handlers[33092] = [&](CCmdUI& c) { c.Enable(TRUE); };
    sheet.handlers[33120] = [&](CCmdUI& c) { c.Enable(enable); };
    bar.SetCommandTarget(&sheet);

    // Hidden: no update at all.
    bar.OnIdleUpdateCmdUI(TRUE);
    EXPECT_TRUE(sheet.asked.empty());

    dialog.show();
    bar.OnIdleUpdateCmdUI(TRUE);
    EXPECT_EQ(sheet.asked, (std::vector<UINT>{33064, 33092, 33120}));
    EXPECT_FALSE(bar.IsButtonEnabled(33064));
    EXPECT_TRUE(bar.IsButtonEnabled(33092));

    // Disabling a button by hand pins it, and while it is pinned no handler is asked for any
    // button.
    bar.EnableButton(33092, FALSE);
    enable = true;
    sheet.asked.clear();
    bar.OnIdleUpdateCmdUI(TRUE);
    EXPECT_TRUE(sheet.asked.empty()) << "a pinned button stops the handlers";
    EXPECT_FALSE(bar.IsButtonEnabled(33092));
    // 33064 keeps its earlier disabled state even though enable is now true.
    EXPECT_FALSE(bar.IsButtonEnabled(33064)) << "not updated meanwhile";

    bar.EnableButton(33092, TRUE);
    // Once unpinned, the handlers run again, and enable is true.
    bar.OnIdleUpdateCmdUI(TRUE);
    EXPECT_TRUE(bar.IsButtonEnabled(33064));
    EXPECT_TRUE(bar.IsButtonEnabled(33120));
    EXPECT_TRUE(bar.IsButtonEnabled(33092));

    // Without a handler: disabled unless a command handler exists.
    sheet.handlers.erase(33120);
    // With its handler gone, 33120 falls back on HasCommandHandler, and commands does not yet hold
    // it.
    bar.OnIdleUpdateCmdUI(TRUE);
    EXPECT_FALSE(bar.IsButtonEnabled(33120));
    sheet.commands.insert(33120);
    bar.OnIdleUpdateCmdUI(TRUE);
    EXPECT_TRUE(bar.IsButtonEnabled(33120));
}

TEST(DlgBars, ADialogStatusBarUpdatesOnlyWhenShownInItsDialog)
{
    const UINT ids[] = {0, 0xE910};
    Target sheet;
    sheet.handlers[0xE910] = [](CCmdUI& c) { c.SetText("Ready"); };
    {
        // The inner scope destroys this bar before the next one is built. It is shown but has no
        // parent, so it asks for nothing.
        CDlgStatusBar orphan;
        orphan.SetIndicators(ids, 2);
        orphan.SetCommandTarget(&sheet);
        orphan.show();
        orphan.OnIdleUpdateCmdUI(FALSE);
        EXPECT_TRUE(sheet.asked.empty()) << "no parent window";
    }
    QWidget dialog;
    CDlgStatusBar bar(&dialog);
    bar.SetIndicators(ids, 2);
    bar.SetCommandTarget(&sheet);
    bar.OnIdleUpdateCmdUI(FALSE);
    EXPECT_TRUE(sheet.asked.empty()) << "hidden";
    dialog.show();
    bar.OnIdleUpdateCmdUI(FALSE);
    EXPECT_EQ(bar.GetPaneText(1), "Ready");
    EXPECT_FALSE(sheet.fromBar.empty());
    // Dialog bars send a plain CCmdUI, which carries no marker.
    EXPECT_FALSE(sheet.fromBar[0]) << "only the main status bar carries the marker";
}

TEST(ToolBar, ButtonsCarryTheirIdsAndSendCommands)
{
    Window window;
    CToolBar bar;
    bar.SetCommandWindow(window.GetSafeHwnd());
    ASSERT_TRUE(bar.LoadBitmap(IDB_START_ACQ));
    const UINT ids[] = {33081, ID_SEPARATOR, 33087};
    bar.SetButtons(ids, 3);
    EXPECT_EQ(bar.GetCount(), 3);
    // Image indexes skip the separator: the buttons get 0 and 1, and the separator gets -1.
    EXPECT_EQ(bar.GetImageIndex(0), 0);
    EXPECT_EQ(bar.GetImageIndex(1), -1);
    EXPECT_EQ(bar.GetImageIndex(2), 1);
    EXPECT_FALSE(bar.GetButtonAction(0)->icon().isNull());
    EXPECT_TRUE(bar.GetButtonAction(2)->icon().isNull()) << "the strip has one picture";
    // Triggering the action sends WM_COMMAND with the button's id to the command window before
    // this returns.
    bar.GetButtonAction(2)->trigger();
    ASSERT_EQ(window.got.size(), 1u);
    EXPECT_EQ(window.got[0].msg, WM_COMMAND);
    EXPECT_EQ(window.got[0].w, 33087u);
    EXPECT_TRUE(bar.CheckButton(33081, TRUE));
    EXPECT_TRUE(bar.IsButtonChecked(33081));
    // Returns false for an id that no button has.
    EXPECT_FALSE(bar.EnableButton(40000, TRUE));
}
