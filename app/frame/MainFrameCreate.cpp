// The main window's life: made with its client (splitters, panes, live
// spectrum) and bars, shown with the profile's placement, closed after the
// operator's word when counts would be lost, and taken down with what it
// installed. It is the one part that calls every other; none calls it.
#include "app/frame/MainFrame.h"
#include "app/frame/DeviceDoor.h"

#include "app/frame/FrameApp.h"
#include "app/frame/FrameSeam.h"
#include "app/frame/HubSeams.h"
#include "app/info/Info.h"
#include "app/nav/NavWin.h"
#include "app/plot/Plot.h"
#include "app/plot/PlotWin.h"
#include "app/runs/FrameProcedures.h"
#include "core/SProfile.h"
#include "core/WaitTimer.h"
#include "dppconfig/CommandKeys.h"
#include "dppconfig/pages/CfgHub.h"
#include "hub/GlobalData.h"
#include "hub/HubParts.h"
#include "spectrum/SpectrumOpen.h"
#include "platform/CodePage.h"
#include "platform/Prompter.h"
#include "res/StringTable.h"
#include "res/resource.h"
#include "ui/controls/WheelGuard.h"
#include "ui/layout/WindowFit.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QMenuBar>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// The window's placement as the profile stores it.
bool ReadPlacement(const CMainFrame& frame, CWindowPlacement& wp)
{
    // The frame's corner and the size inside it, as the window is placed
    // again at the next start: the place is the same whatever the frame.
    const QRect r = (frame.normalGeometry().isValid() ? frame.normalGeometry() : frame.geometry())
                        .translated(frame.pos() - frame.geometry().topLeft());
    wp.flags = 0;
    wp.showCmd = frame.isMinimized()   ? SW_SHOWMINIMIZED
                 : frame.isMaximized() ? SW_SHOWMAXIMIZED
                                       : SW_SHOWNORMAL;
    wp.left = r.left();
    wp.top = r.top();
    wp.right = r.left() + r.width();
    wp.bottom = r.top() + r.height();
    return true;
}

// Notes that the operator has used the keyboard or the mouse.
class InputWatch : public QObject {
public:
    InputWatch(bool& seen, QObject* parent) : QObject(parent), m_seen(seen) {}

    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::Drop:
            m_seen = true;
            break;
        default:
            break;
        }
        return false;
    }

private:
    bool& m_seen;
};

// Saves the settings profile (the window does so as it goes, when
// "save_on_exit" is set). A refused or failed save is said on standard error
// and, while the window is still shown, in a message box as well.
void SaveSettingsProfile(CSProfile& profile, bool windowShown)
{
    if (profile.Save())
        return;
    const std::string text = "The settings could not be saved: " + profile.SaveError() + ".";
    std::fprintf(stderr, "pivlar: %s\n", text.c_str());
    if (windowShown)
        AfxMessageBox(text, MB_ICONEXCLAMATION | MB_OK);
}

} // namespace

// The live spectrum is the one thing that is not kept elsewhere: the
// spectra opened from files, and those computed from them, come back from
// the files.
std::string CMainFrame::LostCountsQuestion(const std::string& loss, const std::string& ask)
{
    if (g_Data.acq.m_acqStatus == ACQ_ACQUIRING)
        return "An acquisition is running. Its counts are lost " + loss + ".\n\n" + ask;
    const CSpectraList& list = g_Data.spectraList;
    if (list.m_nCount > 0 && list.m_apSpectra[0] && HoldsUnsavedCounts(*list.m_apSpectra[0]))
        return "The live spectrum holds counts that have not been saved. They are lost " + loss + ".\n\n" + ask;
    return {};
}

bool CMainFrame::MayLoseLiveCounts(const std::string& loss, const std::string& ask)
{
    const std::string question = LostCountsQuestion(loss, ask);
    return question.empty() || AfxMessageBox(question, MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2) == IDOK;
}

CMainFrame::CMainFrame(IFrameApp* app) : m_pApp(app)
{
    if (const char* log = std::getenv("PIVLAR_MESSAGE_LOG"); log && *log) {
        m_traceFile = std::fopen(log, "a");
        if (m_traceFile)
            std::setvbuf(m_traceFile, nullptr, _IOLBF, 0);
    }

    // The configuration window, the gain steps and the windows below the
    // program work on the hub's members.
    cfghub::Install(ConfigWindowPartsOf(g_Data));
    InstallHubSeams(g_Data);

    // The hub's state that the frame starts from.
    DeviceConnection().ResetForMainWindow();
    InitCommandTable(g_Data.commandKeys);
    m_bAutoConnectDone = 0;

    // The toolbar and status bar follow the program's state once the thread
    // has handled what it had to do and is about to wait: a program with
    // nothing to do is not woken for them. A busy thread waits many times a
    // second; there they follow at most every kIdleUpdateMs: a wait that
    // comes sooner sets a timer whose own pass ends in a wait that is due,
    // so the last change is shown too. While the device is polled, the
    // thread wakes for the next poll anyway: what the replies changed is
    // shown then, and only what the operator did sets the timer.
    m_pInputWatch = new InputWatch(m_bInputSinceIdle, this);
    qApp->installEventFilter(m_pInputWatch);
    // Settings windows are scrolled with the wheel, not changed by it.
    ui::InstallWheelGuard(*qApp);
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setTimerType(Qt::PreciseTimer);
    if (QAbstractEventDispatcher* events = QAbstractEventDispatcher::instance(thread()))
        connect(events, &QAbstractEventDispatcher::aboutToBlock, this, [this] { OnAboutToWait(); });
}

CMainFrame::~CMainFrame()
{
    // The flag it sets goes with this window.
    delete m_pInputWatch;
    m_bDestroying = 1;
    OnDestroy();
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    if (g_Data.acqSession.GetSeam() == m_seam.get())
        g_Data.acqSession.SetSeam(nullptr);
    RemoveDppMenu();
    RemoveSpectrumHooks();
    // The window's spectra go with it.
    g_Data.spectraList.DeleteAll();

    // The panes go before the hub forgets them; Qt would delete them with
    // the window, but other code reaches them through the hub until then.
    delete m_pPlotWin;
    g_Data.pPlotWin = nullptr;
    delete m_pNavWin;
    g_Data.pNavWin = nullptr;
    delete m_pInfo;
    g_Data.pInfoPane = nullptr;
    m_pPlotWin = nullptr;
    m_pNavWin = nullptr;
    m_pInfo = nullptr;

    // The menu bar shows the popups' items: it lets go of them before the
    // menus go.
    if (QMenuBar* bar = menuBar())
        bar->clear();
    m_menu.DestroyMenu();
    ::DestroyMenu(m_hMenu);
    m_hMenu = nullptr;

    CSProfile::SetPlacementSource({});
    if (g_Data.pMainFrame == this) {
        g_Data.pMainFrame = nullptr;
        g_Data.hMainWnd = nullptr;
    }
    if (m_traceFile)
        std::fclose(m_traceFile);
}

BOOL CMainFrame::Create(const std::string& title, int left, int top, int right, int bottom)
{
    // The window class outside programs look for.
    if (m_strClassName.empty())
        m_strClassName = kWindowClass;
    setObjectName(QString::fromLatin1(kWindowClass));
    setWindowTitle(platform::FromCodePage(title));
    setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
    return OnCreate() == 0;
}

int CMainFrame::OnCreate()
{
    setWindowIcon(QIcon(QStringLiteral(":/icons/pivlar.png")));
    setWindowTitle(QStringLiteral(" Velmor Pivlar"));
    if (!OnCreateClient())
        return -1;

    // The toolbar.
    m_wndToolBar.setObjectName(QStringLiteral("toolbar"));
    m_wndToolBar.setWindowTitle(QStringLiteral("Standard"));
    if (!m_wndToolBar.LoadToolBar(IDR_MAINFRAME))
        return -1;
    m_wndToolBar.SetCommandWindow(GetSafeHwnd());
    addToolBar(Qt::TopToolBarArea, &m_wndToolBar);

    // The status bar: message pane, connection pane, link pane and the lock
    // keys.
    static const UINT indicators[] = {ID_SEPARATOR,      ID_INDICATOR_CONN, ID_SEPARATOR,
                                      ID_INDICATOR_CAPS, ID_INDICATOR_NUM,  ID_INDICATOR_SCRL};
    if (!m_wndStatusBar.SetIndicators(indicators, 6))
        return -1;
    m_wndStatusBar.SetPaneInfo(0, ID_SEPARATOR, SBPS_STRETCH, 50);
    m_wndStatusBar.SetPaneInfo(1, ID_INDICATOR_CONN, SBPS_NORMAL, 16);
    m_wndStatusBar.SetPaneInfo(2, ID_SEPARATOR, SBPS_STRETCH, 30);
    m_strIdleMessage = platform::FromCodePage(res::LoadString(IDS_IDLE_MESSAGE));
    m_wndStatusBar.SetPaneText(0, m_strIdleMessage);
    m_wndStatusBar.SetPaneText(2, QStringLiteral("Set Communications"));
    m_wndStatusBar.SetNotifyWindow(GetSafeHwnd());
    ShowWholePaneTexts();
    m_statusHost = new QStatusBar(this);
    m_statusHost->setSizeGripEnabled(true);
    m_statusHost->setStyleSheet(QStringLiteral("QStatusBar::item { border: 0px; }"));
    m_statusHost->addWidget(&m_wndStatusBar, 1);
    setStatusBar(m_statusHost);

    // Outside programs that are not installed lose their buttons (their
    // menu items are left out of the menu, BuildOwnerDrawMenu).
    if (m_pApp)
        m_pApp->FindOutsidePrograms();
    RemoveOutsideProgramButtons();
    // Repeat Measure Test and About stay in the menu only.
    for (UINT id : {static_cast<UINT>(ID_MCA_REPEAT_TEST), static_cast<UINT>(ID_APP_ABOUT)})
        m_wndToolBar.DeleteButton(m_wndToolBar.CommandToIndex(id));

    // The two-state buttons take their second picture from the companion
    // buttons, which then go (by their ids, wherever they are).
    const UINT rows[3][2] = {{ID_MCA_CONNECT, ID_MCA_CONNECT_OFF},
                             {ID_MCA_START, ID_MCA_START_OFF},
                             {ID_DISPLAY_CALIBRATION, ID_CALIBRATION_OFF}};
    for (int r = 0; r < 3; ++r) {
        CToolbarButtonState& s = m_buttonStates[r];
        s.command = rows[r][0];
        s.companion = rows[r][1];
        s.button = m_wndToolBar.CommandToIndex(s.command);
        s.companionButton = m_wndToolBar.CommandToIndex(s.companion);
        s.ownImage = m_wndToolBar.GetImageIndex(s.button);
        s.companionImage = m_wndToolBar.GetImageIndex(s.companionButton);
    }
    for (const CToolbarButtonState& s : m_buttonStates)
        m_wndToolBar.DeleteButton(m_wndToolBar.CommandToIndex(s.companion));
    TidyToolbarSeparators();

    SetToolbarButtonImage(kRowConnect, FALSE);
    SetToolbarButtonImage(kRowStartStop, FALSE);
    SetToolbarButtonImage(kRowCalibration, g_Data.pProfile && g_Data.pProfile->calibrate_enable ? TRUE : FALSE);

    m_wndToolBar.setAllowedAreas(Qt::AllToolBarAreas);
    m_wndToolBar.setMovable(true);
    m_wndToolBar.setFloatable(true);
    setDockNestingEnabled(true);

    LoadAccelerators();
    CreateToolWindows();

    CSProfile::SetPlacementSource([this](CWindowPlacement& wp) { return ReadPlacement(*this, wp); });
    // Before any acquisition can start: the repeat run hears the session's
    // start from its first one.
    if (g_Data.pProfile)
        Procedures();
    m_bIdleUpdates = true;
    return 0;
}

BOOL CMainFrame::OnCreateClient()
{
    g_Data.pMainFrame = this;
    g_Data.hMainWnd = GetSafeHwnd();
    InstallSpectrumHooks();
    m_seam = std::make_unique<CFrameSeam>(*this);
    g_Data.acqSession.SetSeam(m_seam.get());
    InstallDppMenu();

    if (CSProfile* p = g_Data.pProfile) {
        int w = p->placement_right - p->placement_left;
        int h = p->placement_bottom - p->placement_top;
        if (w > 0 && h > 0) {
            QPoint at(p->placement_left, p->placement_top);
            // On a screen where the stored place is narrower or lower than
            // the window's least size, the window takes the screen's whole
            // room that way rather than opening at its least size; what it
            // gains goes to the plot, as at any resize. (The window rule
            // brings a place kept from a larger screen onto this one.)
            const QRect area = ui::AvailableArea(this);
            const QSize room = ui::WindowRoom(this);
            if (w < m_sizeMinTrack.width() && room.width() > w) {
                p->left_split += room.width() - w;
                w = room.width();
                at.setX(area.left());
            }
            if (h < m_sizeMinTrack.height() && room.height() > h) {
                p->top_split += room.height() - h;
                h = room.height();
                at.setY(area.top());
            }
            resize(w, h);
            move(at);
        }
    }

    m_wndSplitter = new QSplitter(Qt::Horizontal, this);
    m_wndSplitter->setObjectName(QStringLiteral("outerSplitter"));
    m_wndSplitter->setChildrenCollapsible(false);
    m_wndSplitter->setOpaqueResize(true);
    m_wndSplitter2 = new QSplitter(Qt::Vertical, m_wndSplitter);
    m_wndSplitter2->setObjectName(QStringLiteral("innerSplitter"));
    m_wndSplitter2->setChildrenCollapsible(false);
    // The info pane scrolls when the window is too low for all its rows, or
    // too narrow for a long tag.
    m_pInfoScroll = new QScrollArea(m_wndSplitter);
    m_pInfoScroll->setObjectName(QStringLiteral("infoScroll"));
    m_pInfoScroll->setFrameShape(QFrame::NoFrame);
    m_pInfoScroll->setWidgetResizable(true);
    m_pInfoScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pInfo = new CInfo(m_pInfoScroll, Device());
    m_pInfo->resize(80, 160);
    m_pInfoScroll->setWidget(m_pInfo);
    g_Data.pInfoPane = m_pInfo;
    m_wndSplitter->addWidget(m_wndSplitter2);
    m_wndSplitter->addWidget(m_pInfoScroll);

    m_pPlotWin = new CPlotWin(m_wndSplitter2);
    // The navigation pane's controls stand in one row: on a screen narrower
    // than that row and the info pane together, the row scrolls.
    m_pNavScroll = new QScrollArea(m_wndSplitter2);
    m_pNavScroll->setObjectName(QStringLiteral("navScroll"));
    m_pNavScroll->setFrameShape(QFrame::NoFrame);
    m_pNavScroll->setWidgetResizable(true);
    m_pNavScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pNavScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pNavWin = new CNavWin(m_pNavScroll, RepeatClockOf(g_Data));
    m_pNavScroll->setWidget(m_pNavWin);
    m_pPlotWin->resize(80, 80);
    m_pNavWin->resize(80, 80);
    // Each pane's least size is what it needs to be legible (at least
    // kMinPane); the window's least size follows from them.
    m_wndSplitter2->addWidget(m_pPlotWin);
    m_wndSplitter2->addWidget(m_pNavScroll);
    // Growth goes to the plot: the left column and the upper row.
    m_wndSplitter->setStretchFactor(0, 1);
    m_wndSplitter->setStretchFactor(1, 0);
    m_wndSplitter2->setStretchFactor(0, 1);
    m_wndSplitter2->setStretchFactor(1, 0);
    connect(m_wndSplitter, &QSplitter::splitterMoved, this, [this] { SaveSplitterSizes(); });
    connect(m_wndSplitter2, &QSplitter::splitterMoved, this, [this] { SaveSplitterSizes(); });
    setCentralWidget(m_wndSplitter);

    if (CSProfile* p = g_Data.pProfile) {
        if (p->left_split < 0)
            p->left_split = 0;
    }
    LayoutSplitters();
    g_Data.pPlotWin = m_pPlotWin;
    g_Data.pNavWin = m_pNavWin;
    if (g_Data.pPlot)
        g_Data.pPlot->SetHost(PlotHost());

    CreateLiveSpectrum();

    if (CSProfile* p = g_Data.pProfile) {
        if (p->load_calibration || p->load_roi)
            LoadSpectrumTemplate();
        if (p->library_autoload)
            LoadLibraryFromProfile();
    }
    m_pNavWin->UpdateAll();
    return TRUE;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // File > Exit and the window's close box both come here: asked once,
    // the operator may stay.
    if (!m_bDestroyed && !MayLoseLiveCountsWhenAnswered("when Pivlar ends", "Exit anyway?")) {
        event->ignore();
        return;
    }
    OnDestroy();
    event->accept();
}

void CMainFrame::OnDestroy()
{
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    m_bIdleUpdates = false;
    m_idleTimer.stop();
    if (m_endpoint)
        m_endpoint->Close();
    if (CSProfile* p = g_Data.pProfile; p && p->save_on_exit)
        SaveSettingsProfile(*p, isVisible() && !m_bDestroying);
    if (Device().IsPolling()) {
        DeviceConnection().StopDataTimer();
        CWaitTimer().Wait(1000);
    }
    Trace("CloseAllLinks");
    DeviceConnection().CloseAllLinks();
    DestroyToolWindows();
    DeleteUpdateThread();
}
