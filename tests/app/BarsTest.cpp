// The menu's icons and popup rules, and the status bar's texts and
// connection pane.
#include "tests/app/AppFixture.h"
#include "tests/support/HubDeviceState.h"

#include "res/resource.h"
#include "ui/bitmap/BitmapResource.h"
#include "ui/draw/SysColors.h"

#include <QApplication>
#include <QEventLoop>
#include <QStatusTipEvent>
#include <QTimer>

using namespace apptest;

namespace {

// The record of a command in the frame's menu.
CCustomODMenuData* Record(CMainFrame& f, UINT id)
{
    // Looks through each top-level popup that is owner-drawn and returns the first record holding
    // the command. The result is nullptr when none does.
    const int count = GetMenuItemCount(f.GetMenu());
    for (int i = 0; i < count; ++i)
        if (auto* od = dynamic_cast<CCustomODMenu*>(CMenu::FromHandle(GetSubMenu(f.GetMenu(), i))))
            if (CCustomODMenuData* rec = od->FindMenuItemData(id))
                return rec;
    return nullptr;
}

// Whether the command's icon is the picture of bitmap (as menus map the
// toolbar greys), compared where the bitmap is not background.
bool HasIcon(CMainFrame& f, UINT id, UINT bitmap)
{
    CCustomODMenuData* rec = Record(f, id);
    // A record with no image list or a negative index has no icon.
    if (!rec || !rec->m_pImages || rec->m_nImage < 0)
        return false;
    const QImage icon = rec->m_pImages->Image(rec->m_nImage);
    const QImage want = ui::LoadMappedBitmap(bitmap);
    if (icon.isNull() || want.isNull() || icon.size() != want.size())
        return false;
    // The alpha byte is masked off, and button-face pixels of the wanted bitmap count as
    // background that may differ.
    const QRgb face = ui::GetSysColor(ui::COLOR_BTNFACE).rgb() & 0xFFFFFF;
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x) {
            const QRgb w = want.pixel(x, y) & 0xFFFFFF;
            if (w != face && (icon.pixel(x, y) & 0xFFFFFF) != w)
                return false;
        }
    return true;
}

std::string ItemText(CMainFrame& f, UINT id)
{
    CCustomODMenuData* rec = Record(f, id);
    return rec ? rec->GetText() : std::string("<none>");
}

} // namespace

TEST_F(AppFixture, TheConnectionPaneFollowsEveryConnectionState)
{
    ASSERT_TRUE(Start());
    const struct {
        int state;
        const char* text;
        int icon;
    } cases[] = {
        {0, "RS232 Dpp disconnected", 3}, {1, "RS232 Dpp connected", 4}, {2, "USB Dpp disconnected", 5},
        {3, "USB Dpp connected", 6},      {4, "INET Dpp disconnected", 7}, {5, "INET Dpp connected", 8},
        {6, "No Dpp communications", 9},
    };
    CStatusBarEx& bar = Frame().StatusBar();
    for (const auto& c : cases) {
        testsupport::HubDevice().nConnState = c.state;
        // For pane 1 the text passed in is ignored, and the pane's text and icon are recomputed
        // from the hub's connection state.
        Frame().SetStatusText(1, "ignored");
        EXPECT_EQ(Frame().m_strConnText, c.text);
        EXPECT_EQ(Frame().m_nConnIcon, c.icon);
        // A new state raises the changed flag, and the next idle update clears it after loading
        // the tooltip and the icon.
        EXPECT_EQ(Frame().m_bConnIconChanged, 1);
        Frame().OnIdleUpdateCmdUI();
        EXPECT_EQ(Frame().m_bConnIconChanged, 0);
        EXPECT_EQ(bar.GetToolTipText(ID_INDICATOR_CONN), c.text);
        const QIcon icon = bar.GetPaneIcon(1);
        ASSERT_FALSE(icon.isNull()) << c.state;
        // The pane icon is rendered at 14 by 14 and compared with the resource image for that
        // number, both converted to RGB32.
        EXPECT_EQ(icon.pixmap(14, 14).toImage().convertToFormat(QImage::Format_RGB32),
                  QImage(QStringLiteral(":/icons/conn/%1").arg(c.icon)).convertToFormat(QImage::Format_RGB32));
    }
    // The same state again reloads nothing.
    Frame().SetStatusText(1, "");
    EXPECT_EQ(Frame().m_bConnIconChanged, 0);
    // Moving over the bar asks again: nothing changes.
    testsupport::HubDevice().nConnState = 6;
    // The posted message only takes effect once PumpWait runs the event loop.
    Frame().PostMessageText(WM_SET_STATUS_TEXT, 1, 0, "");
    platform::PumpWait(10);
    Frame().OnIdleUpdateCmdUI();
    Frame().PostMessageText(WM_SET_STATUS_TEXT, 1, 0, "");
    platform::PumpWait(10);
    EXPECT_EQ(Frame().m_bConnIconChanged, 0);
    EXPECT_EQ(Frame().m_strConnText, "No Dpp communications");
}

TEST_F(AppFixture, TheMcaMenuFollowsTheConnection)
{
    ASSERT_TRUE(Start());
    // Popup 2 of the menu bar is the MCA menu. OnInitMenuPopup refreshes its items from the hub
    // before they are read.
    HMENU mca = GetSubMenu(Frame().GetMenu(), 2);
    testsupport::HubDevice().bConnected = 0;
    Frame().OnInitMenuPopup(mca, 2, FALSE);
    EXPECT_EQ(ItemText(Frame(), ID_MCA_CONNECT), "Connect\tF2");
    EXPECT_FALSE(Grayed(mca, ID_MCA_ACQ_SETUP)) << "the setup is there without a device too";
    for (UINT id : {UINT(ID_MCA_START), UINT(ID_MCA_UPDATE), UINT(ID_MCA_DELETE_DATA), UINT(ID_MCA_REPEAT_TEST),
                    UINT(ID_MCA_DELETE_RESET)})
        EXPECT_TRUE(Grayed(mca, id)) << id;

    testsupport::HubDevice().bConnected = 1;
    Frame().OnInitMenuPopup(mca, 2, FALSE);
    EXPECT_EQ(ItemText(Frame(), ID_MCA_CONNECT), "Disconnect\tF2");
    for (UINT id : {UINT(ID_MCA_ACQ_SETUP), UINT(ID_MCA_START), UINT(ID_MCA_UPDATE), UINT(ID_MCA_REPEAT_TEST),
                    UINT(ID_MCA_DELETE_RESET)})
        EXPECT_FALSE(Grayed(mca, id)) << id;
    // Delete Data stays greyed even with a device connected.
    EXPECT_TRUE(Grayed(mca, ID_MCA_DELETE_DATA));
    // The renamed item is owner-drawn again and keeps its icon.
    EXPECT_TRUE(HasIcon(Frame(), ID_MCA_CONNECT, IDB_DISCONNECTED));
    // The item count matches the owner-draw records, so renaming the item did not add a second
    // entry.
    EXPECT_EQ(GetMenuItemCount(mca), static_cast<int>(dynamic_cast<CCustomODMenu*>(CMenu::FromHandle(mca))->m_arItems.size()));
}

TEST_F(AppFixture, TheToolbarAndTheMenuAgreeInEveryConnectionState)
{
    ASSERT_TRUE(Start());
    CMainFrame& f = Frame();
    CToolBar& bar = f.ToolBar();
    // Every popup of the menu bar with its position there.
    std::vector<std::pair<HMENU, UINT>> popups;
    // Records each popup with its position, because OnInitMenuPopup needs both.
    for (int i = 0; i < GetMenuItemCount(f.GetMenu()); ++i)
        popups.emplace_back(GetSubMenu(f.GetMenu(), i), static_cast<UINT>(i));
    const struct {
        const char* name;
        int connected;
        int state;
    } states[] = {
        {"no device", 0, ACQ_DISCONNECTED},
        {"connected, stopped", 1, ACQ_STOPPED},
        {"connected, acquiring", 1, ACQ_ACQUIRING},
    };
    for (const auto& st : states) {
        SCOPED_TRACE(st.name);
        testsupport::HubDevice().bConnected = st.connected;
        g_Data.acq.m_acqStatus = st.state;
        f.OnIdleUpdateCmdUI();
        int compared = 0;
        for (int i = 0; i < bar.GetCount(); ++i) {
            const UINT id = bar.GetItemID(i);
            if (id == ID_SEPARATOR || bar.IsButtonHidden(id))
                continue;
            for (const auto& [popup, pos] : popups) {
                // 0xFFFFFFFF means the command is not in that popup.
                if (GetMenuState(popup, id, MF_BYCOMMAND) == 0xFFFFFFFFu)
                    continue;
                // Each popup is refreshed before its grey state is compared with the button's
                // enabled state.
                f.OnInitMenuPopup(popup, pos, FALSE);
                EXPECT_EQ(bar.IsButtonEnabled(id) != FALSE, !Grayed(popup, id)) << "command " << id;
                ++compared;
            }
        }
        // At least four visible toolbar commands must also be found in a menu, so an empty
        // comparison cannot pass.
        EXPECT_GE(compared, 4) << "the toolbar's commands are found in the menu";
        // With no device the buttons that need one are off, as their items.
        for (UINT id : {UINT(ID_MCA_START), UINT(ID_MCA_UPDATE), UINT(ID_MCA_DELETE_RESET)})
            EXPECT_EQ(bar.IsButtonEnabled(id) != FALSE, st.connected != 0) << "command " << id;
    }
}

TEST_F(AppFixture, ScaleChecksLibraryAndSpectraItems)
{
    ASSERT_TRUE(Start());
    HMENU display = GetSubMenu(Frame().GetMenu(), 3);
    const UINT scales[] = {ID_SCALE_LIN, ID_SCALE_LOG, ID_SCALE_SQRT};
    // Types 0 to 2 check exactly their own item, while 3 and -1 leave all three unchecked.
    for (int type : {0, 1, 2, 3, -1}) {
        g_Data.pProfile->scale_type = type;
        Frame().OnInitMenuPopup(display, 3, FALSE);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ((GetMenuState(display, scales[i], MF_BYCOMMAND) & MF_CHECKED) != 0, i == type)
                << "scale_type " << type << " item " << i;
    }
    HMENU analyze = GetSubMenu(Frame().GetMenu(), 4);
    Frame().OnInitMenuPopup(analyze, 4, FALSE);
    EXPECT_TRUE(Grayed(analyze, ID_ANALYZE_SHOW_LIBRARY)) << "no library loaded";

    HMENU view = GetSubMenu(Frame().GetMenu(), 1);
    Frame().OnInitMenuPopup(view, 1, FALSE);
    EXPECT_TRUE(Grayed(view, ID_VIEW_SPECTRA));
}

TEST_F(AppFixture, TheDeltaModeItemIsCheckedWhileTheModeIsOn)
{
    ASSERT_TRUE(Start());
    HMENU dpp = nullptr;
    UINT pos = 0;
    // Finds the popup holding the delta mode item by its command rather than by a fixed position.
    for (int i = 0; i < GetMenuItemCount(Frame().GetMenu()) && !dpp; ++i)
        if (HMENU sub = GetSubMenu(Frame().GetMenu(), i); GetMenuState(sub, ID_DPP_DELTA_MODE, MF_BYCOMMAND) != 0xFFFFFFFFu)
            dpp = sub, pos = static_cast<UINT>(i);
    ASSERT_NE(dpp, nullptr);
    for (bool on : {true, false}) {
        // Each command toggles the mode. The ASSERT confirms it starts off, so the first pass
        // turns it on and the second turns it off.
        Frame().SendMessage(WM_COMMAND, ID_DPP_DELTA_MODE, 0);
        ASSERT_EQ(testsupport::HubDevice().deviceData.bDeltaMode != 0, on);
        Frame().OnInitMenuPopup(dpp, pos, FALSE);
        EXPECT_EQ((GetMenuState(dpp, ID_DPP_DELTA_MODE, MF_BYCOMMAND) & MF_CHECKED) != 0, on);
    }
}

TEST_F(AppFixture, MenuIconsAndTheirTwoStates)
{
    ASSERT_TRUE(Start());
    const struct {
        UINT id;
        UINT bitmap;
    } icons[] = {
        {ID_FILE_OPEN, IDB_OPEN},           {ID_FILE_SAVE, IDB_SAVE},         {ID_FILE_PRINT_SPECTRUM, IDB_PRINT},
        {ID_FILE_COPY_SPECTRUM, IDB_COPY},  {ID_MCA_ACQ_SETUP, IDB_SETUP},    {ID_DPP_SETUP, IDB_SETUP},
        {ID_MCA_START, IDB_START_ACQ},      {ID_MCA_CONNECT, IDB_DISCONNECTED}, {ID_HELP_FINDER, IDB_HELP_TOPICS},
        {ID_APP_ABOUT, IDB_ABOUT},          {ID_DISPLAY_PLOT_PANE, IDB_PLOT_PANE},
    };
    for (const auto& i : icons)
        EXPECT_TRUE(HasIcon(Frame(), i.id, i.bitmap)) << i.id;
    CCustomODMenuData* exit = Record(Frame(), ID_APP_EXIT);
    ASSERT_NE(exit, nullptr);
    // Exit has an image index of -1, which HasIcon treats as no icon.
    EXPECT_EQ(exit->m_nImage, -1) << "not every command has an icon";

    Frame().SetAcquireButtonState(TRUE);
    EXPECT_TRUE(HasIcon(Frame(), ID_MCA_START, IDB_STOP_ACQ));
    Frame().SetAcquireButtonState(FALSE);
    EXPECT_TRUE(HasIcon(Frame(), ID_MCA_START, IDB_START_ACQ));
    Frame().SetConnectButtonState(TRUE);
    EXPECT_TRUE(HasIcon(Frame(), ID_MCA_CONNECT, IDB_CONNECTED));
    EXPECT_TRUE(Grayed(Frame().GetMenu(), ID_MCA_DELETE_DATA)) << "nothing behind it in any state";
    // The message path changes the connect and start icons as well, as the icons it leaves show.
    Frame().SendMessage(WM_SET_BUTTON_STATE, 1, 0);
    EXPECT_TRUE(HasIcon(Frame(), ID_MCA_CONNECT, IDB_DISCONNECTED));
    Frame().SendMessage(WM_SET_BUTTON_STATE, 0, 1);
    EXPECT_TRUE(HasIcon(Frame(), ID_MCA_START, IDB_STOP_ACQ));

    // Without a menu bar the start/stop state leaves the bar alone.
    CMainFrame bare;
    ASSERT_TRUE(bare.Create("Pivlar", 0, 0, 600, 400));
    // The start button's toolbar image is read before and after the state change to show it stays
    // the same.
    const int before = bare.ToolBar().GetImageIndex(bare.ToolBar().CommandToIndex(ID_MCA_START));
    bare.SetAcquireButtonState(TRUE);
    EXPECT_EQ(bare.ToolBar().GetImageIndex(bare.ToolBar().CommandToIndex(ID_MCA_START)), before);
}

TEST_F(AppFixture, PromptsShowWhileThePointerIsOnACommand)
{
    ASSERT_TRUE(Start());
    Frame().SetStatusText(0, "Acquisition stopped...");
    QStatusTipEvent tip(QStringLiteral("Open a spectrum file"));
    // A status tip temporarily replaces pane 0, and an empty tip brings back the text set before.
    QApplication::sendEvent(&Frame(), &tip);
    EXPECT_EQ(Frame().StatusBar().GetPaneText(0), "Open a spectrum file");
    QStatusTipEvent none{QString()};
    QApplication::sendEvent(&Frame(), &none);
    EXPECT_EQ(Frame().StatusBar().GetPaneText(0), "Acquisition stopped...");

    // Menu items carry the prompts of their commands.
    HMENU file = GetSubMenu(Frame().GetMenu(), 0);
    Frame().OnInitMenuPopup(file, 0, FALSE);
    // The action's status tip carries the same prompt as the command.
    QAction* open = FindMenuItem(file, ID_FILE_OPEN, MF_BYCOMMAND);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->statusTip(), "Open a spectrum file");
}

TEST_F(AppFixture, TheBarsFollowEveryChangeOnceTheThreadWaitsEvenInQuickSuccession)
{
    ASSERT_TRUE(Start());
    // Start-up's own change is shown once the thread first waits.
    ASSERT_TRUE(PumpUntil([this] { return Frame().m_bConnIconChanged == 0; }, 15000));
    // A change made by an event is shown when the thread is about to wait
    // again; changes that follow one another closely are all shown, the last
    // one included, without any further event.
    for (int i = 0; i < 5; ++i) {
        // A zero-delay timer sets the flag from inside the event loop, as a change made by an
        // event would be.
        QTimer::singleShot(0, &Frame(), [this] { Frame().m_bConnIconChanged = 1; });
        EXPECT_TRUE(PumpUntil([this] { return Frame().m_bConnIconChanged == 0; }, 10000)) << i;
        // The pause keeps the five rounds apart while still coming in quick succession.
        platform::PumpWait(40);
    }
    // A change right after an update, with nothing happening afterwards:
    // the loop below wakes only to end.
    QTimer::singleShot(0, &Frame(), [this] { Frame().m_bConnIconChanged = 1; });
    ASSERT_TRUE(PumpUntil([this] { return Frame().m_bConnIconChanged == 0; }, 10000));
    // This loop runs 700 ms with no other event, so the flag can only be cleared by the thread's
    // own follow-up.
    QEventLoop quiet;
    QTimer::singleShot(0, &Frame(), [this] { Frame().m_bConnIconChanged = 1; });
    QTimer::singleShot(700, &quiet, &QEventLoop::quit);
    quiet.exec();
    EXPECT_EQ(Frame().m_bConnIconChanged, 0) << "the last change is shown too";
}

// When the thread is about to wait: the bars are updated at once when the
// throttle's interval has passed; sooner, a timer brings the update, unless
// the device is polled at least once a second and the operator used neither
// keyboard nor mouse, when the next poll's pass brings it.
TEST(IdleUpdates, TheNextStepFollowsTheIntervalThePollAndTheOperator)
{
    using Step = CMainFrame::IdleStep;
    const struct {
        qint64 since;
        UINT poll;
        bool input;
        Step step;
    } cases[] = {
        {200, 0, false, Step::UpdateNow},   {5000, 1000, false, Step::UpdateNow}, {200, 500, true, Step::UpdateNow},
        {199, 0, false, Step::Timer},       {10, 1001, false, Step::Timer},      {10, 20000, false, Step::Timer},
        {10, 500, true, Step::Timer},       {10, 1000, true, Step::Timer},       {0, 500, false, Step::NextPoll},
        {199, 1000, false, Step::NextPoll},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CMainFrame::NextIdleStep(c.since, c.poll, c.input), c.step)
            << c.since << " ms since, poll " << c.poll << ", input " << c.input;
}
