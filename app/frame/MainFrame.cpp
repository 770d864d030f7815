// The main window's base, which every part may call and which calls none of
// them: the layout of the panes and the window's least size, the message,
// connection and link panes, the two-state buttons and the menu items the
// acquisition changes, the title, the idle update of the bars and the title,
// the timers and the endpoint of outside programs.
#include "app/frame/MainFrame.h"
#include "app/frame/DeviceDoor.h"

#include "app/info/Info.h"
#include "app/nav/NavWin.h"
#include "app/plot/PlotWin.h"
#include "core/SProfile.h"
#include "hub/GlobalData.h"
#include "platform/CodePage.h"
#include "res/StringTable.h"
#include "res/resource.h"
#include "spectrum/PrintHeader.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"
#include "ui/help/HelpTopic.h"
#include "ui/layout/WindowFit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// What the connection pane shows for each connection state.
struct ConnState {
    const char* text;
    int icon;
};
const ConnState kConnStates[] = {
    {"RS232 Dpp disconnected", 3}, {"RS232 Dpp connected", 4}, {"USB Dpp disconnected", 5},
    {"USB Dpp connected", 6},      {"INET Dpp disconnected", 7}, {"INET Dpp connected", 8},
    {"No Dpp communications", 9},
};

} // namespace

void CMainFrame::OnAboutToWait()
{
    if (m_bDestroyed || !m_bIdleUpdates || m_idleTimer.isActive())
        return;
    const qint64 since = m_idleClock.isValid() ? m_idleClock.elapsed() : kIdleUpdateMs;
    switch (NextIdleStep(since, Device().PollPeriod(), m_bInputSinceIdle)) {
    case IdleStep::NextPoll:
        return;
    case IdleStep::Timer:
        m_idleTimer.start(static_cast<int>(kIdleUpdateMs - since));
        return;
    case IdleStep::UpdateNow:
        break;
    }
    m_idleClock.start();
    m_bInputSinceIdle = false;
    OnIdleUpdateCmdUI();
}

CMainFrame::IdleStep CMainFrame::NextIdleStep(qint64 sinceMs, UINT pollPeriodMs, bool inputSeen)
{
    if (sinceMs >= kIdleUpdateMs)
        return IdleStep::UpdateNow;
    if (!inputSeen && pollPeriodMs != 0 && pollPeriodMs <= kIdleFollowsPollMs)
        return IdleStep::NextPoll;
    return IdleStep::Timer;
}

void CMainFrame::LayoutSplitters()
{
    if (!m_wndSplitter || !m_wndSplitter2)
        return;
    const CSProfile* p = g_Data.pProfile;
    const int leftIdeal = p ? p->left_split : kMinPane;
    const int topIdeal = p ? p->top_split : kMinPane;

    const int width = m_wndSplitter->width();
    const int left = std::max(kMinPane, leftIdeal);
    m_wndSplitter->setSizes({left, std::max(0, width - left - m_wndSplitter->handleWidth())});

    const int height = m_wndSplitter2->height();
    const int top = std::max(kMinPane, topIdeal);
    m_wndSplitter2->setSizes({top, std::max(0, height - top - m_wndSplitter2->handleWidth())});
}

void CMainFrame::UpdateMinimumSize()
{
    // At least the tracking size, and as much as the bars and the panes
    // need to be legible: no text, edit or button of a pane runs into
    // another at the least size.
    if (m_pInfoScroll && m_pInfo) {
        const int scrollBar = m_pInfoScroll->verticalScrollBar()->sizeHint().width();
        m_pInfoScroll->setMinimumWidth(m_pInfo->minimumSizeHint().width() + scrollBar);
    }
    if (m_pNavScroll && m_pNavWin) {
        // The navigation row whole where the screen has room beside the info
        // pane; where it has not, as much as there is room for, scrolled.
        const QSize nav = m_pNavWin->minimumSizeHint();
        const int beside = (m_pInfoScroll ? m_pInfoScroll->minimumWidth() : 0) + m_wndSplitter->handleWidth();
        const int room = ui::WindowRoom(this).width() - beside;
        const int width = room < nav.width() ? std::max(kMinPane, room) : nav.width();
        const int bar = width < nav.width() ? m_pNavScroll->horizontalScrollBar()->sizeHint().height() : 0;
        m_pNavScroll->setMinimumSize(width, nav.height() + bar);
        // The splitters hand their new least size up only when their own
        // layout request is handled, later: the window's least size is
        // taken now, from what they need now.
        m_wndSplitter2->updateGeometry();
        m_wndSplitter->updateGeometry();
    }
    if (QLayout* l = layout())
        l->invalidate();
    QSize least = m_sizeMinTrack.expandedTo(QMainWindow::minimumSizeHint());
    least = least.boundedTo(m_sizeMaxTrack);
    setMinimumSize(least);
}

void CMainFrame::SaveSplitterSizes()
{
    if (!m_bShown || !g_Data.pProfile)
        return;
    const QList<int> rows = m_wndSplitter2->sizes();
    const QList<int> cols = m_wndSplitter->sizes();
    if (!rows.isEmpty())
        g_Data.pProfile->top_split = rows[0];
    if (!cols.isEmpty())
        g_Data.pProfile->left_split = cols[0];
}

void CMainFrame::SetPaneSizes(int leftWidth, int plotHeight)
{
    CSProfile* p = g_Data.pProfile;
    if (!p)
        return;
    p->left_split = leftWidth;
    p->top_split = plotHeight;
    LayoutSplitters();
    const QList<int> rows = m_wndSplitter2->sizes();
    const QList<int> cols = m_wndSplitter->sizes();
    if (!cols.isEmpty())
        p->left_split = cols[0];
    if (!rows.isEmpty())
        p->top_split = rows[0];
}

CMainFrame::SplitChange CMainFrame::ApplySizeChange(SplitState& s, bool shown, UINT type, int width, int height)
{
    SplitChange change;
    if (!shown || type == SIZE_MINIMIZED)
        return change;
    if (width != s.clientWidth && width > 99) {
        s.leftSplit += width - s.clientWidth;
        if (s.leftSplit < 0)
            s.leftSplit = 0;
        s.clientWidth = width;
        change.width = true;
    }
    if (height != s.clientHeight && height > 79) {
        // No lower bound here: the layout keeps the row at its minimum.
        s.topSplit += height - s.clientHeight;
        s.clientHeight = height;
        change.height = true;
    }
    return change;
}

void CMainFrame::OnSize(UINT type, int width, int height)
{
    CSProfile* p = g_Data.pProfile;
    if (!p)
        return;
    SplitState s{p->left_split, p->top_split, m_nClientWidth, m_nClientHeight};
    const SplitChange change = ApplySizeChange(s, m_bShown != 0, type, width, height);
    p->left_split = s.leftSplit;
    p->top_split = s.topSplit;
    m_nClientWidth = s.clientWidth;
    m_nClientHeight = s.clientHeight;
    if (change.width || change.height)
        LayoutSplitters();
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    OnSize(isMinimized() ? SIZE_MINIMIZED : isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED, width(), height());
}

void CMainFrame::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        OnActivate(isActiveWindow());
}

void CMainFrame::OnActivate(bool active)
{
    // The plot takes the keys whenever the window becomes active, so that
    // its single-key commands work at once.
    if (active && m_pPlotWin)
        m_pPlotWin->setFocus(Qt::ActiveWindowFocusReason);
}

void CMainFrame::StartTimer(CTimerRecord& timer)
{
    timer.Start(*this);
}

void CMainFrame::StopTimer(CTimerRecord& timer)
{
    timer.Stop(*this);
}

platform::LocalEndpoint::ListenResult CMainFrame::ListenForOutsidePrograms()
{
    if (!m_endpoint)
        m_endpoint = std::make_unique<platform::LocalEndpoint>(kWindowClass, this, &CMainFrame::AcceptFromOutside);
    if (m_endpoint->IsListening())
        return platform::LocalEndpoint::ListenResult::Listening;
    const auto result = m_endpoint->Listen();
    if (result == platform::LocalEndpoint::ListenResult::Failed) {
        // Otherwise scripts would find no window and nobody would know why.
        const QString text =
            QStringLiteral("Scripting is not available: %1.").arg(QString::fromLocal8Bit(m_endpoint->FailureReason()));
        std::fprintf(stderr, "pivlar: %s\n", text.toLocal8Bit().constData());
        SetMessageText(text);
    }
    return result;
}

bool CMainFrame::AcceptFromOutside(UINT msg, WPARAM wParam)
{
    switch (msg) {
    case WM_FP_QUERY:
    case WM_COPYDATA:
    case WM_EXT_START_STOP:
    case WM_EXT_DELETE_DATA:
        return true;
    case WM_COMMAND:
        return wParam == ID_MCA_START || wParam == ID_MCA_DELETE_RESET;
    default:
        return false;
    }
}

CCustomODMenu* CMainFrame::MenuOwnerOf(UINT id, int& pos) const
{
    pos = -1;
    // The popup that held the item last time, while it still does: the
    // acquisition asks for the start and connect items at every update.
    if (m_menuOwners.menu != m_hMenu) {
        m_menuOwners.menu = m_hMenu;
        m_menuOwners.popups.clear();
    }
    if (auto it = m_menuOwners.popups.find(id); it != m_menuOwners.popups.end()) {
        HMENU popup = it->second;
        if (IsMenu(popup) && CCustomODMenu::IsOwnerDrawMenuHandle(popup))
            if (auto* od = dynamic_cast<CCustomODMenu*>(CMenu::FromHandle(popup)))
                if (od->FindMenuOption(id, pos) == od)
                    return od;
        pos = -1;
        m_menuOwners.popups.erase(it);
    }
    const int count = GetMenuItemCount(m_hMenu);
    for (int i = 0; i < count; ++i) {
        if (auto* od = dynamic_cast<CCustomODMenu*>(CMenu::FromHandle(GetSubMenu(m_hMenu, i))))
            if (CCustomODMenu* owner = od->FindMenuOption(id, pos)) {
                m_menuOwners.popups[id] = owner->GetSafeHmenu();
                return owner;
            }
    }
    return nullptr;
}

void CMainFrame::SetToolbarButtonImage(int row, BOOL own)
{
    if (row < 0 || row > 2)
        return;
    const CToolbarButtonState& s = m_buttonStates[row];
    const int index = m_wndToolBar.CommandToIndex(s.command);
    if (index < 0)
        return;
    UINT id = 0, style = 0;
    int image = -1;
    m_wndToolBar.GetButtonInfo(index, id, style, image);
    m_wndToolBar.SetButtonInfo(index, id, style, own ? s.ownImage : s.companionImage);
}

void CMainFrame::SetAcquireButtonState(BOOL acquiring)
{
    if (GetMenuItemCount(m_hMenu) <= 0)
        return;
    int pos = -1;
    if (CCustomODMenu* owner = MenuOwnerOf(ID_MCA_START, pos))
        owner->ModifyODMenuA(nullptr, ID_MCA_START, acquiring ? IDB_STOP_ACQ : IDB_START_ACQ);
    // The button shows what pressing it does next.
    SetToolbarButtonImage(kRowStartStop, acquiring);
}

void CMainFrame::SetConnectButtonState(BOOL connected)
{
    int pos = -1;
    if (CCustomODMenu* owner = MenuOwnerOf(ID_MCA_CONNECT, pos))
        owner->ModifyODMenuA(nullptr, ID_MCA_CONNECT, connected ? IDB_CONNECTED : IDB_DISCONNECTED);
    if (connected) {
        SetToolbarButtonImage(kRowConnect, TRUE);
    } else {
        SetToolbarButtonImage(kRowConnect, FALSE);
        SetToolbarButtonImage(kRowStartStop, FALSE);
    }
    // MCA > Delete Data has no command behind it (Delete Data and Reset
    // Time is the one that clears): it stays greyed in every state, also
    // in a popup that is open while the session's updates come. In the
    // popup that holds it: a search of the whole menu bar at every
    // acquisition update costs more than the rest of this.
    const UINT greyed = MF_DISABLED | MF_GRAYED;
    if (CCustomODMenu* owner = MenuOwnerOf(ID_MCA_DELETE_DATA, pos))
        ::EnableMenuItem(owner->GetSafeHmenu(), static_cast<UINT>(pos), MF_BYPOSITION | greyed);
    else if (IsMenu(m_hMenu))
        ::EnableMenuItem(m_hMenu, ID_MCA_DELETE_DATA, MF_BYCOMMAND | greyed);
}

void CMainFrame::SetMessageText(const QString& text)
{
    // A prompt shown while the pointer is on a command gives way to this
    // text when the pointer leaves.
    m_strIdleMessage = text;
    // Painted with the next pass of the event loop, once for every text set
    // meanwhile.
    m_wndStatusBar.SetPaneText(0, text, TRUE);
}

void CMainFrame::SetStatusText(int selector, const std::string& text)
{
    if (selector == 0) {
        ShowMessagePaneText(text);
        return;
    }
    if (selector != 1)
        return;
    const int state = Device().ConnState();
    if (state == g_Data.nLastShownConnState)
        return;
    g_Data.nLastShownConnState = state;
    if (state >= 0 && state < static_cast<int>(std::size(kConnStates))) {
        m_strConnText = kConnStates[state].text;
        m_nConnIcon = kConnStates[state].icon;
    }
    m_bConnIconChanged = 1;
    QTimer::singleShot(0, this, [this] { OnIdleUpdateCmdUI(); });
}

void CMainFrame::OnUpdateConnectionPane(CCmdUI& cmdUI)
{
    auto& pane = static_cast<CStatusBarCmdUIEx&>(cmdUI);
    if (m_bConnIconChanged) {
        // Slots 0 to 2 have no picture: the pane stays empty before the
        // first state is shown.
        pane.SetPaneIcon(QIcon(QStringLiteral(":/icons/conn/%1").arg(m_nConnIcon)));
        m_bConnIconChanged = 0;
    }
    pane.SetToolTipText(platform::FromCodePage(m_strConnText));
}

void CMainFrame::OnUpdateDeviceCommand(CCmdUI& cmdUI)
{
    cmdUI.Enable(Device().IsConnected());
}

std::string CMainFrame::TitleOf(const CSpectrum& s)
{
    std::string description;
    {
        CSingleLock<CCriticalLock> lock(s.m_lock);
        description = s.m_header.m_strDescription;
    }
    return "Velmor Pivlar     " + PrintedFileName(s) + "     " + description;
}

void CMainFrame::UpdateTitle()
{
    const CSpectrum* shown = g_Data.spectraList.m_pActive;
    if (m_bDestroyed || !shown)
        return;
    const QString title = platform::FromCodePage(TitleOf(*shown));
    if (title != windowTitle())
        setWindowTitle(title);
}

void CMainFrame::OnIdleUpdateCmdUI()
{
    if (m_bDestroyed)
        return;
    UpdateTitle();
    if (m_wndToolBar.isVisibleTo(this))
        m_wndToolBar.OnUpdateCmdUI(this, TRUE);
    if (m_statusHost && m_statusHost->isVisibleTo(this))
        m_wndStatusBar.OnUpdateCmdUI(this, TRUE);
}

bool CMainFrame::event(QEvent* e)
{
    if (e->type() == QEvent::StatusTip) {
        // Fly-by help: the prompt of the command under the pointer, then
        // the message pane's own text again.
        const QString tip = static_cast<QStatusTipEvent*>(e)->tip();
        m_wndStatusBar.SetPaneText(0, tip.isEmpty() ? m_strIdleMessage : tip, TRUE);
        return true;
    }
    return QMainWindow::event(e);
}

void CMainFrame::ClearStatusText(const std::string& text)
{
    if (m_strIdleMessage == platform::FromCodePage(text)) {
        // The message is withdrawn: nothing holds the pane any more.
        m_bMessageHeld = false;
        SetMessageText(platform::FromCodePage(res::LoadString(IDS_IDLE_MESSAGE)));
    }
}

void CMainFrame::SetStartItem(bool acquiring)
{
    int pos = -1;
    if (CCustomODMenu* owner = MenuOwnerOf(ID_MCA_START, pos))
        owner->ModifyODMenuA(acquiring ? "&Stop Acquisition\tF3" : "&Start Acquisition\tF3", ID_MCA_START,
                             acquiring ? IDB_STOP_ACQ : IDB_START_ACQ);
}

void CMainFrame::SetLinkPaneText(const std::string& text)
{
    m_wndStatusBar.SetPaneText(2, platform::FromCodePage(text), TRUE);
}

void CMainFrame::CopyTextToClipboard(const std::string& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(platform::FromCodePage(text));
}

int CMainFrame::LibraryLineCount() const
{
    return g_Data.lib.m_nLines;
}

void CMainFrame::ShowMainWindow()
{
    // The first size request of the process (at creation) is answered with
    // the defaults; from then on the tracking limits hold.
    if (!m_bMinMaxSet) {
        m_bMinMaxSet = true;
        setMaximumSize(m_sizeMaxTrack);
        UpdateMinimumSize();
    }
    const int showCmd = g_Data.pProfile ? g_Data.pProfile->placement_show : SW_SHOWNORMAL;
    switch (showCmd) {
    case SW_SHOWMAXIMIZED:
        showMaximized();
        break;
    case SW_SHOWMINIMIZED:
        showMinimized();
        break;
    default:
        // The panes follow every size from the one the window opens at: a
        // place kept from another screen, or from this one at another scale,
        // is made smaller by the window rule as the window shows, and the
        // panes' ideal sizes shrink with it, as at any resize.
        m_nClientWidth = width();
        m_nClientHeight = height();
        m_bShown = 1;
        show();
        // The frame the window manager drew is known now: the room, and so
        // the least size, may be less than estimated.
        UpdateMinimumSize();
        break;
    }
    // The least size depends on the screen's room: moved to another
    // screen, the window takes its measure again.
    if (QWindow* w = windowHandle(); w && !m_bScreenFollowed) {
        m_bScreenFollowed = true;
        connect(w, &QWindow::screenChanged, this, [this] { UpdateMinimumSize(); });
    }
    // Again after a normal show: the resize that brought the window onto its
    // screen may reach the size handler only after this returns.
    m_nClientWidth = width();
    m_nClientHeight = height();
    m_bShown = 1;
    LayoutSplitters();
}

// ---------------------------------------------------------------------------
// The trace of handled messages and commands, and help

std::string CMainFrame::MessageNumbers(WPARAM wParam, LPARAM lParam)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%llu %lld", static_cast<unsigned long long>(wParam),
                  static_cast<long long>(lParam));
    return buf;
}

void CMainFrame::TraceSessionMessage(const char* handler, bool numbers, WPARAM wParam, LPARAM lParam)
{
    // One call per received serial byte: the numbers are formatted only for
    // a trace that takes them.
    Trace(handler, numbers && (m_traceSink || m_traceFile) ? MessageNumbers(wParam, lParam) : std::string());
}

void CMainFrame::Trace(const char* handler, const std::string& args)
{
    m_lastHandler = handler;
    if (!m_traceSink && !m_traceFile)
        return;
    std::string line = handler;
    if (!args.empty())
        line += " " + args;
    if (m_traceSink)
        m_traceSink(line);
    if (m_traceFile)
        std::fprintf(m_traceFile, "%s\n", line.c_str());
}

void CMainFrame::OnHelpFinder()
{
    ShowHelpTopic(-1);
}
