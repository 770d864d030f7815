// The main window's menu with its icons and popup rules, the toolbar's
// buttons of outside programs, its accelerators, and what the message pane
// lets replace a message.
#include "app/frame/MainFrame.h"
#include "app/frame/DeviceDoor.h"

#include "app/frame/FrameApp.h"
#include "core/SProfile.h"
#include "hub/GlobalData.h"
#include "platform/CodePage.h"
#include "res/StringTable.h"
#include "res/resource.h"
#include "ui/menu/MenuWidget.h"

#include <QAction>
#include <QFile>
#include <QHelpEvent>
#include <QMenuBar>
#include <QToolTip>

namespace {

struct MenuIcon {
    UINT command;
    UINT bitmap;
};

// The commands that show an icon in the menu.
const MenuIcon kMenuIcons[] = {
    {ID_FILE_OPEN, IDB_OPEN},
    {ID_FILE_SAVE, IDB_SAVE},
    {ID_FILE_SAVE_AS, IDB_SAVE_AS},
    {ID_FILE_MODIFY, IDB_MODIFY},
    {ID_FILE_CLOSE_ALL, IDB_CLOSE},
    {ID_FILE_PRINT_SPECTRUM, IDB_PRINT},
    {ID_FILE_COPY_SPECTRUM, IDB_COPY},
    {ID_FILE_CAPTURE_PLOT, IDB_CAPTURE},
    {ID_VIEW_SPECTRA_LIST, IDB_SPECTRA_LIST},
    {ID_MCA_ACQ_SETUP, IDB_SETUP},
    {ID_DPP_SETUP, IDB_SETUP},
    {ID_MCA_START, IDB_START_ACQ},
    {ID_MCA_DELETE_DATA, IDB_DELETE_DATA},
    {ID_MCA_REPEAT_TEST, IDB_REPEAT_TEST},
    {ID_MCA_DELETE_RESET, IDB_DELETE_RESET},
    {ID_MCA_CONNECT, IDB_DISCONNECTED},
    {ID_DISPLAY_PLOT_PANE, IDB_PLOT_PANE},
    {ID_ANALYZE_CALIBRATE, IDB_CALIBRATE},
    {ID_ANALYZE_PEAK_SEARCH, IDB_PEAK_SEARCH},
    {ID_ANALYZE_EXPRESSION, IDB_EXPRESSION},
    {ID_ANALYZE_DEFINE_ROI, IDB_DEFINE_ROI},
    {ID_ANALYZE_FP, IDB_FP},
    {ID_ANALYZE_SELKA, IDB_SELKA},
    {ID_ANALYZE_GAMMAW, IDB_GAMMAW},
    {ID_DPP_OSCILLOSCOPE, IDB_OSCILLOSCOPE},
    {ID_DPP_TUNE_THRESHOLDS, IDB_TUNE_THRESHOLDS},
    {ID_DPP_DELTA_MODE, IDB_DELTA_MODE},
    {ID_DPP_DISPLAY_SETTINGS, IDB_DISPLAY_SETTINGS},
    {ID_DPP_MULTIPLY_DELTA, IDB_MULTIPLY_DELTA},
    {ID_DPP_DIVIDE_DELTA, IDB_DIVIDE_DELTA},
    {ID_DPP_DECREMENT_GAIN, IDB_DECREMENT_GAIN},
    {ID_DPP_INCREMENT_GAIN, IDB_INCREMENT_GAIN},
    {ID_HELP_FINDER, IDB_HELP_TOPICS},
    {ID_APP_ABOUT, IDB_ABOUT},
};

struct Accelerator {
    QKeyCombination key;
    UINT command;
};

const Accelerator kAccelerators[] = {
    {Qt::CTRL | Qt::Key_O, ID_FILE_OPEN},
    {Qt::CTRL | Qt::Key_S, ID_FILE_SAVE_AS},
    {Qt::CTRL | Qt::Key_P, ID_FILE_PRINT_SPECTRUM},
    {Qt::CTRL | Qt::Key_R, ID_FILE_COPY_SPECTRUM},
    {Qt::CTRL | Qt::Key_C, ID_CAPTURE_WINDOW},
    {Qt::CTRL | Qt::Key_E, ID_PRINT_ROI},
    {QKeyCombination(Qt::Key_F1), ID_HELP_FINDER},
    {Qt::SHIFT | Qt::Key_F1, ID_CONTEXT_HELP},
    {QKeyCombination(Qt::Key_F2), ID_MCA_CONNECT},
    {QKeyCombination(Qt::Key_F3), ID_MCA_START},
    {QKeyCombination(Qt::Key_F4), ID_MCA_UPDATE},
    {QKeyCombination(Qt::Key_F5), ID_ANALYZE_CALIBRATE},
    {QKeyCombination(Qt::Key_F6), ID_VIEW_SPECTRA_LIST},
    {QKeyCombination(Qt::Key_F7), ID_DISPLAY_CALIBRATION},
    {QKeyCombination(Qt::Key_F9), ID_MCA_ACQ_SETUP},
};

// The status-bar prompt of a command: its string up to the line end.
QString CommandPrompt(UINT id)
{
    const char* text = res::FindString(id);
    if (!text)
        return {};
    const QString all = platform::FromCodePage(text);
    const int nl = all.indexOf(QLatin1Char('\n'));
    return nl < 0 ? all : all.left(nl);
}

// Whether a command would run now: its update handler asked as an
// accelerator is before it sends the command.
class EnabledProbe : public CCmdUI {
public:
    bool enabled = true;
    void Enable(BOOL on) override
    {
        enabled = on != FALSE;
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int) override {}
    void SetRadio(BOOL) override {}
    void SetText(const std::string&) override {}
};

bool IsRecentFileId(UINT id)
{
    return id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST;
}

} // namespace

// ---------------------------------------------------------------------------
// The menu

HMENU CMainFrame::BuildOwnerDrawMenu()
{
    m_menu.DestroyMenu();
    if (!m_menu.LoadMenuById(IDR_MAINMENU))
        return nullptr;
    for (const MenuIcon& icon : kMenuIcons)
        m_menu.ModifyODMenuA(nullptr, icon.command, static_cast<int>(icon.bitmap));
    // Outside programs that are not installed have no menu items.
    const CFrameOutsidePrograms found = OutsideProgramsOf(m_pApp);
    if (!found.tubeCtrl)
        m_menu.DeleteMenu(ID_ANALYZE_SELKA, MF_BYCOMMAND);
    if (!found.analysisProgram)
        m_menu.DeleteMenu(ID_ANALYZE_FP, MF_BYCOMMAND);
    if (!found.gammaW)
        m_menu.DeleteMenu(ID_ANALYZE_GAMMAW, MF_BYCOMMAND);
    return m_menu.Detach();
}

void CMainFrame::SetMenu(HMENU menu)
{
    QMenuBar* bar = menuBar();
    bar->setNativeMenuBar(false);
    bar->clear();
    if (m_hMenu && m_hMenu != menu)
        ::DestroyMenu(m_hMenu);
    m_hMenu = menu;
    if (!IsMenu(menu))
        return;
    FillMenuBar(bar, menu);
    WireMenuBar();
}

void CMainFrame::WireMenuBar()
{
    QMenuBar* bar = menuBar();
    bar->disconnect(this);
    connect(bar, &QMenuBar::triggered, this, [this](QAction* action) {
        if (const UINT id = CommandIdOf(action))
            SendMessage(WM_COMMAND, id, 0);
    });
    // Every popup, nested ones too, runs the popup rules before it opens.
    std::vector<std::pair<HMENU, UINT>> popups;
    const int top = GetMenuItemCount(m_hMenu);
    for (int i = 0; i < top; ++i)
        if (HMENU sub = GetSubMenu(m_hMenu, i))
            popups.emplace_back(sub, static_cast<UINT>(i));
    for (std::size_t k = 0; k < popups.size(); ++k) {
        HMENU popup = popups[k].first;
        const int count = GetMenuItemCount(popup);
        for (int i = 0; i < count; ++i)
            if (HMENU sub = GetSubMenu(popup, i))
                popups.emplace_back(sub, static_cast<UINT>(i));
    }
    for (const auto& [popup, pos] : popups) {
        popup->disconnect(this);
        const UINT where = pos;
        connect(popup, &QMenu::aboutToShow, this, [this, popup = popup, where] { OnInitMenuPopup(popup, where, FALSE); });
    }
    for (const auto& [popup, pos] : popups)
        ApplyMenuPrompts(popup);
}

void CMainFrame::ApplyMenuPrompts(HMENU menu)
{
    if (!IsMenu(menu))
        return;
    for (QAction* a : menu->actions())
        if (const UINT id = CommandIdOf(a))
            a->setStatusTip(CommandPrompt(IsRecentFileId(id) ? ID_FILE_MRU_FILE1 : id));
}

void CMainFrame::UpdateRecentFileMenu(HMENU popup)
{
    auto* od = dynamic_cast<CCustomODMenu*>(CMenu::FromHandle(popup));
    if (!od)
        return;
    int first = -1;
    for (int i = GetMenuItemCount(popup) - 1; i >= 0; --i) {
        if (IsRecentFileId(GetMenuItemID(popup, i))) {
            od->DeleteMenu(static_cast<UINT>(i), MF_BYPOSITION);
            first = i;
        }
    }
    if (first < 0)
        return;
    const int count = m_pApp ? m_pApp->RecentFileCount() : 0;
    if (count == 0) {
        od->InsertODMenuW(static_cast<UINT>(first), QStringLiteral("Recent File"), MF_BYPOSITION, ID_FILE_MRU_FILE1);
        ::EnableMenuItem(popup, static_cast<UINT>(first), MF_BYPOSITION | MF_GRAYED);
        return;
    }
    for (int i = 0; i < count && i <= static_cast<int>(ID_FILE_MRU_LAST - ID_FILE_MRU_FILE1); ++i) {
        // Paths are the file system's bytes, not the program's code page.
        const QString text = QFile::decodeName(QByteArray::fromStdString(m_pApp->RecentFileMenuText(i)));
        od->InsertODMenuW(static_cast<UINT>(first + i), text, MF_BYPOSITION, ID_FILE_MRU_FILE1 + static_cast<UINT>(i));
    }
}

void CMainFrame::OnInitMenuPopup(HMENU popup, UINT pos, BOOL systemMenu)
{
    if (!IsMenu(popup))
        return;
    if (!systemMenu)
        UpdateRecentFileMenu(popup);
    UpdateMenuCmdUI(popup, this, TRUE);
    if (systemMenu || GetMenuItemCount(popup) < 4)
        return;

    const bool connected = Device().IsConnected();
    // The item toggles the mode: its check mark tells which one is on.
    ::CheckMenuItem(popup, ID_DPP_DELTA_MODE,
                    MF_BYCOMMAND | (Device().DeviceData().bDeltaMode ? MF_CHECKED : MF_UNCHECKED));
    switch (pos) {
    case 1: // View
        ::EnableMenuItem(popup, ID_VIEW_SPECTRA, MF_BYCOMMAND | MF_GRAYED);
        break;
    case 2: { // MCA
        // The commands that follow the connection did so in the update
        // pass above (OnUpdateDeviceCommand), as they do on the toolbar;
        // Acquisition Setup is enabled while no procedure runs.
        const UINT off = MF_BYCOMMAND | MF_GRAYED;
        ::EnableMenuItem(popup, ID_MCA_DELETE_DATA, off);
        const UINT state = ::GetMenuState(popup, ID_MCA_CONNECT, MF_BYCOMMAND);
        if (state != 0xFFFFFFFFu)
            ::ModifyMenu(popup, ID_MCA_CONNECT, MF_BYCOMMAND | MF_STRING | (state & (MF_GRAYED | MF_DISABLED)),
                         ID_MCA_CONNECT, connected ? QStringLiteral("Disconnect\tF2") : QStringLiteral("Connect\tF2"));
        break;
    }
    case 3: { // Display
        const int scale = g_Data.pProfile ? g_Data.pProfile->scale_type : -1;
        const UINT ids[3] = {ID_SCALE_LIN, ID_SCALE_LOG, ID_SCALE_SQRT};
        for (int i = 0; i < 3; ++i)
            ::CheckMenuItem(popup, ids[i], MF_BYCOMMAND | (scale == i ? MF_CHECKED : MF_UNCHECKED));
        break;
    }
    case 4: // Analyze
        if (LibraryLineCount() == 0)
            ::EnableMenuItem(popup, ID_ANALYZE_SHOW_LIBRARY, MF_BYCOMMAND | MF_GRAYED);
        break;
    default:
        break;
    }
    if (CCustomODMenu::IsOwnerDrawMenuHandle(popup))
        CCustomODMenu::RefreshMenu(CMenu::FromHandle(popup));
    ApplyMenuPrompts(popup);
}

// ---------------------------------------------------------------------------
// The toolbar

void CMainFrame::RemoveOutsideProgramButtons()
{
    const CFrameOutsidePrograms found = OutsideProgramsOf(m_pApp);
    if (!found.tubeCtrl)
        m_wndToolBar.DeleteButton(m_wndToolBar.CommandToIndex(ID_ANALYZE_SELKA));
    if (!found.analysisProgram)
        m_wndToolBar.DeleteButton(m_wndToolBar.CommandToIndex(ID_ANALYZE_FP));
    if (!found.gammaW)
        m_wndToolBar.DeleteButton(m_wndToolBar.CommandToIndex(ID_ANALYZE_GAMMAW));
}

void CMainFrame::TidyToolbarSeparators()
{
    // Removing buttons can leave separators side by side or at an end.
    for (int i = m_wndToolBar.GetCount() - 1; i >= 0; --i) {
        if (m_wndToolBar.GetItemID(i) != ID_SEPARATOR)
            continue;
        const bool atEnd = i == 0 || i == m_wndToolBar.GetCount() - 1;
        const bool doubled = i > 0 && m_wndToolBar.GetItemID(i - 1) == ID_SEPARATOR;
        if (atEnd || doubled)
            m_wndToolBar.DeleteButton(i);
    }
}

void CMainFrame::ShowDppToolbarButtons(BOOL show)
{
    for (UINT id : {static_cast<UINT>(ID_DPP_OSCILLOSCOPE), static_cast<UINT>(ID_DPP_TUNE_THRESHOLDS),
                    static_cast<UINT>(ID_DPP_DELTA_MODE), static_cast<UINT>(ID_DPP_DISPLAY_SETTINGS),
                    static_cast<UINT>(ID_DPP_DECREMENT_GAIN), static_cast<UINT>(ID_DPP_INCREMENT_GAIN)})
        m_wndToolBar.HideButton(id, !show);
    const bool deltaHidden = !show || (g_Data.pProfile && g_Data.pProfile->device_type == 1);
    m_wndToolBar.HideButton(ID_DPP_MULTIPLY_DELTA, deltaHidden);
    m_wndToolBar.HideButton(ID_DPP_DIVIDE_DELTA, deltaHidden);
}

// ---------------------------------------------------------------------------
// Accelerators

void CMainFrame::LoadAccelerators()
{
    for (const Accelerator& a : kAccelerators) {
        auto* action = new QAction(this);
        action->setShortcut(QKeySequence(a.key));
        action->setShortcutContext(Qt::WindowShortcut);
        const UINT id = a.command;
        connect(action, &QAction::triggered, this, [this, id] { OnAccelerator(id); });
        addAction(action);
    }
}

void CMainFrame::OnAccelerator(UINT id)
{
    EnabledProbe probe;
    probe.m_nID = id;
    probe.DoUpdate(this, TRUE);
    // A key of a command that a procedure under way refuses is told why,
    // not ignored as a disabled one is.
    if (probe.enabled || RuledCommandRefusedNow(id))
        SendMessage(WM_COMMAND, (1u << 16) | id, 0);
}

// ---------------------------------------------------------------------------
// The message pane

namespace {

// The bar cuts a text short with "..." where its pane is too narrow (a
// path at 150 %, a small window); the whole text is the pane's tooltip
// then. Only the text panes without an id of their own: those with one
// have tooltips of their own.
class CWholePaneText : public QObject {
public:
    explicit CWholePaneText(CStatusBar& bar) : QObject(&bar), m_bar(bar) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &m_bar || event->type() != QEvent::ToolTip)
            return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        const int index = m_bar.PaneAt(help->pos());
        if (index < 0 || m_bar.GetItemID(index) != ID_SEPARATOR)
            return false;
        const QString text = m_bar.GetPaneText(index);
        const QRect pane = m_bar.GetItemRect(index);
        // The pane draws within a border of two pixels on each side.
        if (text.isEmpty() || m_bar.fontMetrics().horizontalAdvance(text) <= pane.width() - 4)
            return false;
        QToolTip::showText(help->globalPos(), text, &m_bar, pane);
        return true;
    }

private:
    CStatusBar& m_bar;
};

} // namespace

void CMainFrame::ShowWholePaneTexts()
{
    m_wndStatusBar.installEventFilter(new CWholePaneText(m_wndStatusBar));
}

void CMainFrame::ShowMessagePaneText(const std::string& text)
{
    // The acquisition states where it stands with every spectrum it takes,
    // several times a second: the same state again is no news, and leaves
    // a message shown after it (a command's result, a device's word) for
    // the operator to read. A state that changes, and any other message,
    // is shown at once.
    const bool state = text == Device().AcqStatusText();
    if (state) {
        const bool repeated = text == m_strLastStateText;
        m_strLastStateText = text;
        if (repeated && m_bMessageHeld)
            return;
    }
    m_bMessageHeld = !state;
    SetMessageText(platform::FromCodePage(text));
}
