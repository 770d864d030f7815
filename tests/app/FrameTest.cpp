// The main window's layout, bars and shut-down.
#include "tests/app/AppFixture.h"
#include "tests/support/HubDeviceState.h"
#include "tests/app/DeviceFixture.h"
#include "tests/app/WindowsFixture.h"

#include "app/info/Info.h"
#include "app/nav/NavWin.h"
#include "app/plot/Plot.h"
#include "app/plot/PlotPainter.h"
#include "app/plot/PlotWin.h"
#include "app/prefs/PrefsPage.h"
#include "app/prefs/PrefsPlotPage.h"
#include "app/prefs/PrefsSheet.h"
#include "external/dialogs/AddNoteDlg.h"
#include "external/dialogs/GammaWDlg.h"
#include "external/dialogs/ProgramWaitDlg.h"
#include "res/resource.h"
#include "spectrum/dialogs/CalibrateDlg.h"
#include "spectrum/dialogs/PeakDlg.h"
#include "spectrum/dialogs/RoiDlg.h"
#include "tests/spectrum/Peaks.h"
#include "tests/app/TextRecorder.h"
#include "tests/external_dialogs/WizardDriver.h"
#include "tests/procedures_dialogs/GrabSupport.h"
#include "tests/ui/ScreenFit.h"
#include "ui/dialogs/QtPrompter.h"
#include "ui/draw/QtScreenMetrics.h"
#include "ui/layout/WindowFit.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextStream>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QWindow>

#include <optional>

using namespace apptest;

TEST(SplitArithmetic, GrowthAndShrinkageGoToThePlot)
{
    using S = CMainFrame::SplitState;
    const struct {
        const char* what;
        bool shown;
        UINT type;
        int w, h;
        S before, after;
        bool width, height;
    } cases[] = {
        {"wider", true, SIZE_RESTORED, 900, 600, {500, 300, 800, 600}, {600, 300, 900, 600}, true, false},
        {"taller", true, SIZE_RESTORED, 800, 700, {500, 300, 800, 600}, {500, 400, 800, 700}, false, true},
        {"narrower than the column", true, SIZE_RESTORED, 200, 600, {500, 300, 800, 600}, {0, 300, 200, 600}, true,
         false},
        {"shorter than the row", true, SIZE_RESTORED, 800, 100, {500, 300, 800, 600}, {500, -200, 800, 100}, false,
         true},
        {"too narrow to count", true, SIZE_RESTORED, 99, 600, {500, 300, 800, 600}, {500, 300, 800, 600}, false,
         false},
        {"too short to count", true, SIZE_RESTORED, 800, 79, {500, 300, 800, 600}, {500, 300, 800, 600}, false,
         false},
        {"minimised", true, SIZE_MINIMIZED, 0, 0, {500, 300, 800, 600}, {500, 300, 800, 600}, false, false},
        {"not shown yet", false, SIZE_RESTORED, 900, 700, {500, 300, 800, 600}, {500, 300, 800, 600}, false, false},
        {"unchanged", true, SIZE_RESTORED, 800, 600, {500, 300, 800, 600}, {500, 300, 800, 600}, false, false},
    };
    for (const auto& c : cases) {
        S s = c.before;
        const CMainFrame::SplitChange change = CMainFrame::ApplySizeChange(s, c.shown, c.type, c.w, c.h);
        EXPECT_EQ(s.leftSplit, c.after.leftSplit) << c.what;
        EXPECT_EQ(s.topSplit, c.after.topSplit) << c.what;
        EXPECT_EQ(s.clientWidth, c.after.clientWidth) << c.what;
        EXPECT_EQ(s.clientHeight, c.after.clientHeight) << c.what;
        EXPECT_EQ(change.width, c.width) << c.what;
        EXPECT_EQ(change.height, c.height) << c.what;
    }
}

TEST_F(AppFixture, ResizingMovesOnlyThePlotAndMinimisingChangesNothing)
{
    ASSERT_TRUE(Start());
    CMainFrame& f = Frame();
    f.showNormal();
    // Once on the screen: the window is placed on it once more as it first
    // appears, which would undo a size given before.
    ASSERT_TRUE(PumpUntil([&] { return f.windowHandle() && f.windowHandle()->isExposed(); }, 5000));
    platform::PumpWait(30);
    // Sizes above the window's least size; the columns keep the least
    // sizes of their panes.
    const QSize least = f.minimumSize();
    const int leastLeft = f.InnerSplitter()->minimumSizeHint().width();
    const int leastTop = g_Data.pPlotWin->minimumSizeHint().height();
    f.resize(least.width() + 200, least.height() + 250);
    platform::PumpWait(30);
    const int infoWidth = f.InfoScroll()->width();
    // The select pane's row (the pane itself gives room to a scroll bar
    // when the row is narrower than its controls).
    QWidget* navRow = f.InnerSplitter()->widget(1);
    const int navHeight = navRow->height();
    const int left = g_Data.pProfile->left_split;
    const int top = g_Data.pProfile->top_split;
    EXPECT_EQ(f.OuterSplitter()->sizes()[0], std::max(leastLeft, left));

    f.resize(least.width() + 300, least.height() + 300);
    platform::PumpWait(30);
    EXPECT_EQ(g_Data.pProfile->left_split, left + 100);
    EXPECT_EQ(g_Data.pProfile->top_split, top + 50);
    EXPECT_EQ(f.InfoScroll()->width(), infoWidth);
    EXPECT_EQ(navRow->height(), navHeight);

    f.showMinimized();
    platform::PumpWait(30);
    f.showNormal();
    platform::PumpWait(30);
    EXPECT_EQ(g_Data.pProfile->left_split, left + 100);
    EXPECT_EQ(g_Data.pProfile->top_split, top + 50);

    // The layout commands set ideal sizes and keep what came out.
    f.SetPaneSizes(leastLeft + 20, 20);
    EXPECT_EQ(g_Data.pProfile->left_split, leastLeft + 20);
    EXPECT_EQ(g_Data.pProfile->top_split, leastTop) << "the plot keeps its least height";
    EXPECT_EQ(f.InnerSplitter()->sizes()[0], leastTop);
    EXPECT_GE(leastTop, CMainFrame::kMinPane);
}

TEST_F(AppFixture, TrackingLimitsHoldOnceTheWindowIsShown)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.Create("Pivlar", 100, 100, 600, 600));
    EXPECT_EQ(frame.minimumSize(), QSize(0, 0)) << "the first request gets the defaults";
    EXPECT_EQ(frame.m_strClassName, "OvikWindow");
    frame.ShowMainWindow();
    // At least 600 x 400, and what the panes need to stay legible (see
    // AtItsLeastSizeEveryTextOfTheWindowStandsClear).
    EXPECT_GE(frame.minimumWidth(), 600);
    EXPECT_GE(frame.minimumHeight(), 400);
    EXPECT_EQ(frame.maximumSize(), QSize(1920, 1030));
    EXPECT_TRUE(frame.m_bShown);
    EXPECT_EQ(frame.m_nClientWidth, frame.width());
    EXPECT_EQ(frame.m_nClientWidth, frame.minimumWidth()) << "the limits apply to the window being shown";
}

namespace {

// Every text of the window as it is shown now: the widgets' own, and the
// plot's axis labels (drawn into the plot's image, so drawn here anew).
std::vector<DrawnText> TextsOf(CMainFrame& f)
{
    TextRecorder recorder(f.size());
    f.render(&recorder);
    CPlot* plot = g_Data.pPlot;
    QPainter p(&recorder);
    p.translate(plot->mapTo(&f, QPoint(0, 0)));
    p.setClipRect(plot->rect());
    CPlotPainter::DrawPlot(p, plot->rect(), plot->State(), CPlotStyle::FromProfile(), g_Data.spectraList,
                           g_Data.spectraList.m_pActive, nullptr);
    p.end();
    return recorder.Texts();
}

std::string Describe(const DrawnText& t)
{
    const QRect& b = t.box;
    return "\"" + t.text.toStdString() + "\" at " + std::to_string(b.x()) + "," + std::to_string(b.y()) + " " +
           std::to_string(b.width()) + "x" + std::to_string(b.height());
}

} // namespace

TEST_F(AppFixture, AtItsLeastSizeEveryTextOfTheWindowStandsClear)
{
    // The device whose info pane has the most rows: a VN2 with its HPGe
    // supply.
    SetStored("device_type", 6);
    ASSERT_TRUE(Start());
    testsupport::HubDevice().dppStatus.OptionCode = 1;
    CMainFrame& f = Frame();
    f.showNormal();
    f.resize(500, 350);
    platform::PumpWait(200);
    ASSERT_EQ(f.size(), f.minimumSize()) << "no smaller than the least size";
    const QImage shot = grabtest::Grab(f);
    ASSERT_EQ(shot.size(), f.size());
    grabtest::Keep(shot, "least-size.png");

    const std::vector<DrawnText> texts = TextsOf(f);
    // The select pane's edits and buttons, in the window.
    // On a screen narrower than the select pane's row and the info pane,
    // the row scrolls: a control scrolled out of view runs into nothing.
    auto* navScroll = qobject_cast<QScrollArea*>(f.InnerSplitter()->widget(1));
    ASSERT_NE(navScroll, nullptr);
    const QRect navView(navScroll->viewport()->mapTo(&f, QPoint(0, 0)), navScroll->viewport()->size());
    std::vector<std::pair<std::string, QRect>> controls;
    for (QWidget* w : g_Data.pNavWin->findChildren<QWidget*>())
        if (w->isVisible() && (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w)))
            if (const QRect r = QRect(w->mapTo(&f, QPoint(0, 0)), w->size()).intersected(navView); !r.isEmpty())
                controls.push_back({w->metaObject()->className(), r});

    const QRect plotArea(g_Data.pPlot->mapTo(&f, QPoint(0, 0)), g_Data.pPlot->size());
    int axisLabels = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const QRect& a = texts[i].box;
        EXPECT_TRUE(f.rect().contains(a)) << Describe(texts[i]);
        axisLabels += plotArea.contains(a) ? 1 : 0;
        for (std::size_t j = i + 1; j < texts.size(); ++j)
            EXPECT_FALSE(a.intersects(texts[j].box)) << Describe(texts[i]) << " runs into " << Describe(texts[j]);
        for (const auto& [kind, r] : controls) {
            if (!r.contains(a)) {
                EXPECT_FALSE(a.intersects(r)) << Describe(texts[i]) << " runs into a " << kind;
            }
        }
    }
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i].second.intersects(controls[j].second))
                << controls[i].first << " " << i << " and " << controls[j].first << " " << j;
    EXPECT_GE(axisLabels, 4) << "the plot keeps labels on both axes";
    const auto shown = [&](const std::vector<DrawnText>& all, const QString& text) {
        return std::any_of(all.begin(), all.end(), [&](const DrawnText& t) { return t.text == text; });
    };
    // What the row shows at its start and, scrolled, at its end.
    std::vector<DrawnText> reached = texts;
    if (QScrollBar* row = navScroll->horizontalScrollBar(); row->maximum() > 0) {
        row->setValue(row->maximum());
        platform::PumpWait(30);
        const std::vector<DrawnText> end = TextsOf(f);
        reached.insert(reached.end(), end.begin(), end.end());
        row->setValue(0);
    }
    for (const char* want : {"Cursor", "Range", "Channel", "Count", "LIN Scale", "Tag:", "Channels", "Ready"})
        EXPECT_TRUE(shown(reached, QString::fromLatin1(want))) << want;

    // The info pane's rows that do not fit can be scrolled to: its last row
    // shows at the end.
    QScrollBar* bar = f.InfoScroll()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "more rows than room at the least size";
    EXPECT_FALSE(shown(texts, QStringLiteral("INH Polarity")));
    // The range may still grow while the panes' layout settles on a busy
    // machine: scrolled to its end as it is each time.
    EXPECT_TRUE(PumpUntil(
        [&] {
            bar->setValue(bar->maximum());
            return shown(TextsOf(f), QStringLiteral("INH Polarity"));
        },
        3000));
}

TEST_F(AppFixture, ThePanesAndTheFrameAreKnownToTheHubWhileTheyExist)
{
    {
        CMainFrame frame;
        ASSERT_TRUE(frame.Create("Pivlar", 100, 100, 600, 600));
        EXPECT_EQ(g_Data.pMainFrame, &frame);
        ASSERT_NE(g_Data.pInfoPane, nullptr);
        ASSERT_NE(g_Data.pPlotWin, nullptr);
        ASSERT_NE(g_Data.pNavWin, nullptr);
        // Info pane on the right; plot above the select pane on the left.
        EXPECT_EQ(frame.OuterSplitter()->widget(1), frame.InfoScroll());
        EXPECT_EQ(frame.InfoScroll()->widget(), g_Data.pInfoPane) << "the info pane scrolls";
        EXPECT_EQ(frame.OuterSplitter()->widget(0), frame.InnerSplitter());
        EXPECT_EQ(frame.InnerSplitter()->widget(0), g_Data.pPlotWin);
        auto* navScroll = qobject_cast<QScrollArea*>(frame.InnerSplitter()->widget(1));
        ASSERT_NE(navScroll, nullptr);
        EXPECT_EQ(navScroll->widget(), g_Data.pNavWin) << "the select pane scrolls where the screen is narrow";
        EXPECT_FALSE(frame.OuterSplitter()->childrenCollapsible());
    }
    EXPECT_EQ(g_Data.pMainFrame, nullptr);
    EXPECT_EQ(g_Data.hMainWnd, nullptr);
    EXPECT_EQ(g_Data.pInfoPane, nullptr);
    EXPECT_EQ(g_Data.pPlotWin, nullptr);
    EXPECT_EQ(g_Data.pNavWin, nullptr);
}

TEST_F(AppFixture, ToolbarKeepsItsTwoStateButtonsAndLosesTheCompanions)
{
    SetStored("calibrate_enable", 1);
    ASSERT_TRUE(Start());
    CToolBar& bar = Frame().ToolBar();
    for (UINT gone : {UINT(ID_MCA_CONNECT_OFF), UINT(ID_MCA_START_OFF), UINT(ID_CALIBRATION_OFF),
                      UINT(ID_MCA_REPEAT_TEST), UINT(ID_APP_ABOUT)})
        EXPECT_EQ(bar.CommandToIndex(gone), -1) << gone;
    // No separator at an end or next to another after the removals.
    ASSERT_GT(bar.GetCount(), 0);
    EXPECT_NE(bar.GetItemID(0), ID_SEPARATOR);
    EXPECT_NE(bar.GetItemID(bar.GetCount() - 1), ID_SEPARATOR);
    for (int i = 1; i < bar.GetCount(); ++i)
        EXPECT_FALSE(bar.GetItemID(i) == ID_SEPARATOR && bar.GetItemID(i - 1) == ID_SEPARATOR) << i;

    auto image = [&](int row) { return bar.GetImageIndex(bar.CommandToIndex(Frame().ButtonState(row).command)); };
    const CToolbarButtonState& connect = Frame().ButtonState(CMainFrame::kRowConnect);
    const CToolbarButtonState& start = Frame().ButtonState(CMainFrame::kRowStartStop);
    const CToolbarButtonState& calib = Frame().ButtonState(CMainFrame::kRowCalibration);
    EXPECT_NE(connect.ownImage, connect.companionImage);
    // Disconnected and stopped at start; calibration as the profile says.
    EXPECT_EQ(image(CMainFrame::kRowConnect), connect.companionImage);
    EXPECT_EQ(image(CMainFrame::kRowStartStop), start.companionImage);
    EXPECT_EQ(image(CMainFrame::kRowCalibration), calib.ownImage);

    Frame().SetConnectButtonState(TRUE);
    EXPECT_EQ(image(CMainFrame::kRowConnect), connect.ownImage);
    Frame().SetAcquireButtonState(TRUE);
    EXPECT_EQ(image(CMainFrame::kRowStartStop), start.ownImage);
    Frame().SetConnectButtonState(FALSE);
    EXPECT_EQ(image(CMainFrame::kRowConnect), connect.companionImage);
    EXPECT_EQ(image(CMainFrame::kRowStartStop), start.companionImage);
    Frame().SetToolbarButtonImage(CMainFrame::kRowCalibration, FALSE);
    EXPECT_EQ(image(CMainFrame::kRowCalibration), calib.companionImage);

    // The buttons keep their commands and tooltips through the changes.
    const int index = bar.CommandToIndex(ID_MCA_START);
    ASSERT_GE(index, 0);
    EXPECT_EQ(bar.GetButtonAction(index)->toolTip(), "Start/Stop Acquisition");
    EXPECT_EQ(bar.GetButtonAction(index)->statusTip(), "Start or stop the acquisition");
}

TEST_F(AppFixture, TheStatusBarHasItsSixPanes)
{
    ASSERT_TRUE(Start());
    CStatusBarEx& bar = Frame().StatusBar();
    ASSERT_EQ(bar.GetCount(), 6);
    const UINT ids[] = {ID_SEPARATOR, ID_INDICATOR_CONN, ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM,
                        ID_INDICATOR_SCRL};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bar.GetItemID(i), ids[i]) << i;
    UINT id = 0, style = 0;
    int width = 0;
    bar.GetPaneInfo(1, id, style, width);
    EXPECT_EQ(style, SBPS_NORMAL);
    EXPECT_EQ(width, 16);
    bar.GetPaneInfo(2, id, style, width);
    EXPECT_TRUE(style & SBPS_STRETCH);
    EXPECT_EQ(bar.GetPaneText(2), "Set Communications");
    EXPECT_EQ(bar.NotifyWindow(), Frame().GetSafeHwnd());
    // Offscreen the lock keys cannot be read: their panes stay blank.
    Frame().OnIdleUpdateCmdUI();
    for (int i = 3; i < 6; ++i)
        EXPECT_TRUE(bar.GetPaneStyle(i) & SBPS_DISABLED) << i;

    // View/Status Bar and View/Toolbar hide and show the bars, with checks.
    Frame().SendMessage(WM_COMMAND, ID_VIEW_STATUS_BAR, 0);
    EXPECT_FALSE(Frame().StatusBarHost()->isVisible());
    Frame().SendMessage(WM_COMMAND, ID_VIEW_TOOLBAR, 0);
    EXPECT_FALSE(Frame().ToolBar().isVisible());
    HMENU view = GetSubMenu(Frame().GetMenu(), 1);
    Frame().OnInitMenuPopup(view, 1, FALSE);
    EXPECT_FALSE(GetMenuState(view, ID_VIEW_STATUS_BAR, MF_BYCOMMAND) & MF_CHECKED);
    Frame().SendMessage(WM_COMMAND, ID_VIEW_STATUS_BAR, 0);
    Frame().OnInitMenuPopup(view, 1, FALSE);
    EXPECT_TRUE(GetMenuState(view, ID_VIEW_STATUS_BAR, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(view, ID_VIEW_TOOLBAR, MF_BYCOMMAND) & MF_CHECKED);
}

TEST_F(AppFixture, ClosingWaitsForTheDataTimerOnlyWhenItRuns)
{
    SetStored("save_on_exit", 0);
    ASSERT_TRUE(Start());
    QElapsedTimer t;
    t.start();
    Frame().close();
    EXPECT_LT(t.elapsed(), 1000);

    TearDown();
    SetUp();
    SetStored("save_on_exit", 0);
    ASSERT_TRUE(Start());
    // Connected on no link: the polling starts and its requests go nowhere.
    testsupport::HubDevice().nLinkType = 3;
    testsupport::HubDevice().bConnected = 1;
    Session().StartStopAcquisition(false);
    ASSERT_TRUE(Session().IsPolling());
    t.restart();
    Frame().close();
    EXPECT_GE(t.elapsed(), 1000);
    EXPECT_FALSE(Session().IsPolling());
    EXPECT_FALSE(Session().IsTimerRunning(TIMER_DATA));
    EXPECT_TRUE(Logged("CloseAllLinks"));
}

namespace {

// Ending the program while the live spectrum holds counts, against the
// simulated device over UDP: File > Exit and the close box ask once, and
// Cancel keeps everything as it was.
class ExitWithCounts : public DeviceFrame {
protected:
    void StartAcquiring()
    {
        sim::SimOptions o;
        o.timeScale = 20;
        StartDevice(o);
        ASSERT_TRUE(Start());
        ConnectUdp();
        Acquire();
    }
    void Acquire()
    {
        Command(ID_MCA_START);
        ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_ACQUIRING && LiveTotal() > 0; }, 15000));
    }
    void Stop()
    {
        Command(ID_MCA_START);
        // The stop goes once the link is free; the read after it gives the
        // counts the live spectrum ends with.
        ASSERT_TRUE(PumpUntil(
            [&] { return State() == ACQ_STOPPED && !Model().McaEnabled() && LiveEqualsDevice(); }, 15000));
    }
    void SaveAs(const std::string& path)
    {
        m_prompter.fileAnswers.push_back({path});
        SaveCommand(ID_FILE_SAVE_AS);
        ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(path)));
    }
    // One way out (File > Exit or the close box) with the operator's
    // answer: the questions asked, and whether the window stayed.
    bool Leave(bool byMenu, int answer, std::vector<std::string>& asked)
    {
        m_prompter.shown.clear();
        m_prompter.messageAnswers = {answer};
        if (byMenu)
            Command(ID_APP_EXIT);
        else
            Frame().close();
        asked = m_prompter.Texts();
        for (const auto& shown : m_prompter.shown)
            EXPECT_EQ(shown.style, static_cast<UINT>(MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2));
        m_prompter.messageAnswers.clear();
        return Frame().isVisible();
    }

    testsupport::TempDir m_dir;
};

const std::vector<std::string> kRunning{"An acquisition is running. Its counts are lost when Pivlar ends.\n\n"
                                        "Exit anyway?"};
const std::vector<std::string> kUnsaved{"The live spectrum holds counts that have not been saved. They are lost "
                                        "when Pivlar ends.\n\nExit anyway?"};

} // namespace

TEST_F(ExitWithCounts, CancelKeepsTheWindowTheAcquisitionAndTheCounts)
{
    StartAcquiring();
    std::vector<std::string> asked;
    EXPECT_TRUE(Leave(true, IDCANCEL, asked));
    EXPECT_EQ(asked, kRunning);
    EXPECT_EQ(State(), ACQ_ACQUIRING);
    EXPECT_TRUE(Session().IsPolling());
    const double before = LiveTotal();
    EXPECT_TRUE(PumpUntil([&] { return LiveTotal() > before; }, 15000)) << "its counts still come";

    Stop();
    EXPECT_TRUE(Leave(false, IDCANCEL, asked));
    EXPECT_EQ(asked, kUnsaved);
    // Counts acquired since a save are at stake again.
    SaveAs(m_dir.File("first.mca"));
    Acquire();
    Stop();
    EXPECT_TRUE(Leave(true, IDCANCEL, asked));
    EXPECT_EQ(asked, kUnsaved);
    EXPECT_FALSE(Logged("CloseAllLinks"));

    // Saved: the window closes without a word.
    SaveAs(m_dir.File("second.mca"));
    EXPECT_FALSE(Leave(false, IDCANCEL, asked));
    EXPECT_TRUE(asked.empty()) << asked.front();
    EXPECT_TRUE(Logged("CloseAllLinks"));
}

TEST_F(ExitWithCounts, ExitEndsTheProgramOnceTheOperatorSaysSo)
{
    StartAcquiring();
    std::vector<std::string> asked;
    EXPECT_FALSE(Leave(true, IDOK, asked));
    EXPECT_EQ(asked, kRunning) << "asked once";
    EXPECT_TRUE(Logged("CloseAllLinks"));
    EXPECT_FALSE(Session().IsPolling());
}

TEST_F(ExitWithCounts, EmptiedCountsCloseWithoutAQuestion)
{
    StartAcquiring();
    Stop();
    // Delete Data and Reset Time: the live spectrum is empty again.
    Command(ID_MCA_DELETE_RESET);
    ASSERT_TRUE(PumpUntil([&] { return LiveTotal() == 0; }, 15000));
    std::vector<std::string> asked;
    EXPECT_FALSE(Leave(false, IDCANCEL, asked));
    EXPECT_TRUE(asked.empty()) << asked.front();
}

// ---------------------------------------------------------------------------
// The main window on the screens people have

namespace {

// The program as it runs: its screen measured by the window system.
class FitsTheScreen : public WindowsFrame {
protected:
    void SetUp() override
    {
        ui::InstallQtScreenMetrics();
        AppFixture::SetUp();
    }
    void TearDown() override
    {
        AppFixture::TearDown();
        platform::SetScreenMetricsProvider({});
    }
};

} // namespace

// At its first start and at a place reaching onto another screen, shown as
// it was left and maximised: on the screen, nothing in its bars and panes cut.
TEST_F(FitsTheScreen, TheMainWindowAsItWasLeftAndMaximised)
{
    ASSERT_TRUE(Start());
    testsupport::ExpectFits(Frame(), "main-window");
    // On the common screens, down to 1280 x 800 at 150 %, the select row is
    // whole beside the info pane: its range edits and zoom buttons need no
    // scrolling. (The default offscreen screen is narrower still.)
    auto* navRow = qobject_cast<QAbstractScrollArea*>(Frame().InnerSplitter()->widget(1));
    ASSERT_NE(navRow, nullptr);
    if (!testsupport::FitScreenName().empty()) {
        EXPECT_EQ(navRow->horizontalScrollBar()->maximum(), 0) << "the select row scrolls sideways";
    }
    // A new profile's place is 73 % of the screen's height; where that is
    // less than the window's least height, the window opens as high as the
    // screen allows instead of at its least size.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    if (area.height() * 73 / 100 < Frame().minimumHeight()) {
        // (With the whole frame allowed for where no window manager draws
        // one, and less a pixel or two where the scale leaves the screen a
        // fraction of a pixel in the window system's own pixels.)
        EXPECT_GE(ui::FrameRect(&Frame()).height(), area.height() - 2);
    }
    Frame().showMaximized();
    platform::PumpWait(100);
    testsupport::ExpectFits(Frame(), "main-window-maximised");
    m_app->ExitInstance();
    m_app.reset();

    // Left reaching onto a second screen to the right and below (places are
    // kept in ten-thousandths of the screen).
    for (const auto& [name, value] : {std::pair{"placement_show", 1}, std::pair{"placement_left", 8000},
                                      std::pair{"placement_top", 8000}, std::pair{"placement_right", 17000},
                                      std::pair{"placement_bottom", 16000}})
        SetStored(name, value);
    ASSERT_TRUE(Start());
    testsupport::ExpectFits(Frame(), "main-window-stored-elsewhere");
}

// Every window the main window's menu opens, and those its dialogs open in
// turn, opens on the screen with its frame, nothing in it cut and, where a
// dialog opened it, none of that dialog's buttons covered. A file with two
// peaks, regions and a calibration, and a line library, give every
// analysis window something to show. (The connection dialog, the
// oscilloscope and the procedures' windows have tests of their own.)
TEST_F(FitsTheScreen, EveryWindowTheMenusOpen)
{
    StartWindows();
    ASSERT_TRUE(testsupport::WriteFile(FilePath("lines.lib"), "6.40,Fe Ka\r\n5.90,Mn Ka\r\n"));
    m_prompter.fileAnswers.push_back({FilePath("lines.lib")});
    ASSERT_TRUE(FromMenu(ID_ANALYZE_LOAD_LIBRARY));
    ASSERT_TRUE(testsupport::WriteFile(FilePath("peaks.mca"),
                                       TwoPeakFileText("<<CALIBRATION>>\r\nLABEL - keV\r\n0 0\r\n1000 10\r\n")));
    ASSERT_EQ(LoadSpectrumFile(FilePath("peaks.mca")), 0);
    WaitForDisplay();
    Active()->AddRoi(280, 320);
    Active()->AddRoi(680, 720);

    const auto click = [](QWidget& w, const char* text) {
        for (QPushButton* b : w.findChildren<QPushButton*>())
            if (b->text() == QString::fromLatin1(text) && b->isEnabled()) {
                b->click();
                return true;
            }
        return false;
    };
    testsupport::WindowSweep sweep([&](QWidget& w) {
        if (auto* peak = dynamic_cast<CPeakDlg*>(&w)) {
            EXPECT_TRUE(click(*peak, "Search &All...")) << "the results";
            EXPECT_TRUE(click(*peak, "ROI &Details...")) << "the regions' details";
        } else if (auto* roi = dynamic_cast<CRoiDlg*>(&w)) {
            EXPECT_TRUE(click(*roi, "&Details...")) << "the regions' details";
        } else if (auto* calibrate = dynamic_cast<CCalibrateDlg*>(&w)) {
            EXPECT_TRUE(click(*calibrate, "&Plot...")) << "the calibration's plot";
        } else if (auto* prefs = dynamic_cast<CProperties*>(&w)) {
            // Each page in front in turn, and a default style of the plot
            // page edited.
            for (int page = 0; page < CProperties::kPages; ++page) {
                EXPECT_TRUE(prefs->SetActivePage(page));
                testsupport::ExpectFits(w, "preferences-page" + std::to_string(page));
            }
            bool edited = false;
            for (QListWidget* list : prefs->Page(CProperties::kPlotPage).findChildren<QListWidget*>())
                if (list->count() == 10 && !edited) { // the ten default styles
                    edited = true;
                    emit list->itemClicked(list->item(0));
                }
            EXPECT_TRUE(edited);
        }
        return false;
    });
    const UINT commands[] = {ID_FILE_MODIFY,         ID_VIEW_SPECTRA_LIST,    ID_VIEW_PREFERENCES,
                             ID_DISPLAY_PLOT_PANE,   ID_ANALYZE_CALIBRATE,    ID_ANALYZE_PEAK_SEARCH,
                             ID_ANALYZE_EXPRESSION,  ID_ANALYZE_SHOW_LIBRARY, ID_ANALYZE_DEFINE_ROI,
                             ID_ANALYZE_ROI_DETAILS, ID_MCA_ACQ_SETUP,        ID_FILE_CAPTURE_PREVIEW,
                             ID_HELP_KEYBOARD_MAP,   ID_APP_ABOUT};
    for (UINT id : commands) {
        const std::size_t before = sweep.Seen().size();
        Activate();
        m_prompter.messageAnswers.clear();
        if (id == ID_FILE_CAPTURE_PREVIEW)
            m_prompter.messageAnswers.push_back(IDYES); // "Capture window now?"
        EXPECT_TRUE(FromMenu(id)) << id;
        EXPECT_TRUE(PumpUntil([&] { return sweep.Seen().size() > before; }, 10000)) << "no window for " << id;
        // The windows it opened are put away before the next.
        EXPECT_TRUE(PumpUntil(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w != &Frame() && w->isVisible() && (w->windowType() == Qt::Dialog || w->windowType() == Qt::Tool))
                        return false;
                return true;
            },
            10000))
            << id;
    }
    for (const char* name : {"CSpectrumDlg", "CSpectraListDisplay", "CProperties", "CPropDefaultDlg",
                             "CCalibrateDlg", "CCalibratePlotDlg", "CPeakDlg", "CPeakReportDlg", "CLibListDlg",
                             "CRoiDlg", "CTQ4CfgWnd", "CScreenCaptureDlg", "CKeyboardMapDlg", "CAboutDlg"})
        EXPECT_TRUE(sweep.SawClass(name)) << name;

    // The windows as measured, for the record.
    if (const char* dir = std::getenv("PIVLAR_GRAB_DIR"); dir && *dir) {
        const std::string screen = testsupport::FitScreenName();
        QFile file(QString::fromLocal8Bit(dir) + "/windows-" +
                   QString::fromStdString(screen.empty() ? "default" : screen) + ".txt");
        if (file.open(QIODevice::WriteOnly)) {
            QTextStream out(&file);
            out << "main window " << QString::fromStdString(testsupport::RectText(testsupport::FrameOnScreen(Frame())))
                << "\n";
            for (const auto& w : sweep.Seen())
                out << QString::fromStdString(w.className) << " \"" << QString::fromStdString(w.title) << "\" "
                    << QString::fromStdString(testsupport::RectText(w.frame)) << " in "
                    << QString::fromStdString(testsupport::RectText(w.area)) << "\n";
        }
    }
}

// On the screens people have, down to 1280 x 800 at 150 %, each page of
// the preferences is whole without scrolling, the Plot page down to
// "Left-Click Style to Change"; no page, nor the Plot page's list of grid
// styles, ever scrolls sideways.
TEST_F(FitsTheScreen, ThePreferencesPagesScrollOnlyWhereTheScreenIsTooSmall)
{
    StartWindows();
    const bool common = !testsupport::FitScreenName().empty();
    int checked = 0;
    testsupport::WindowSweep sweep([&](QWidget& w) {
        auto* prefs = dynamic_cast<CProperties*>(&w);
        if (!prefs)
            return false;
        for (int index = 0; index < CProperties::kPages; ++index) {
            EXPECT_TRUE(prefs->SetActivePage(index));
            platform::PumpWait(20);
            testsupport::ExpectFits(w, "preferences-" + std::to_string(index));
            for (const QScrollArea* scroll : prefs->findChildren<QScrollArea*>()) {
                if (!scroll->isVisible() || scroll->widget() != &prefs->Page(index))
                    continue;
                ++checked;
                EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "page " << index << " scrolls sideways";
                if (common) {
                    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0)
                        << "page " << index << " scrolls up and down on " << testsupport::FitScreenName();
                }
            }
        }
        auto& page = dynamic_cast<CPlotPanePage&>(prefs->Page(CProperties::kPlotPage));
        EXPECT_EQ(page.GridStyleList()->horizontalScrollBar()->maximum(), 0) << "the grid styles scroll sideways";
        int captions = 0;
        for (const QLabel* label : page.findChildren<QLabel*>())
            if (label->text() == QStringLiteral("Left-Click Style to Change")) {
                ++captions;
                if (common) {
                    EXPECT_EQ(label->visibleRegion(), QRegion(label->rect())) << "the caption is not whole in view";
                }
            }
        EXPECT_EQ(captions, 1);
        return false;
    });
    Activate();
    ASSERT_TRUE(FromMenu(ID_VIEW_PREFERENCES));
    ASSERT_TRUE(PumpUntil([&] { return sweep.SawClass("CProperties"); }, 10000));
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeModalWidget() == nullptr; }, 10000));
    EXPECT_EQ(checked, CProperties::kPages) << "a page was not in view";
}

// The Calibrate window opened where it was left, at each corner of the
// screen and past it, lies on the screen with its frame, and stays there
// once it shows a quadratic calibration with its coefficients.
TEST_F(FitsTheScreen, TheCalibrateWindowWhereverItWasLeft)
{
    StartWindows();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* name;
        QPoint at;
    } places[] = {
        {"top-left", area.topLeft()},
        {"top-right", area.topRight()},
        {"bottom-left", area.bottomLeft()},
        {"bottom-right", area.bottomRight()},
        {"past-bottom-right", area.bottomRight() + QPoint(300, 300)},
        {"past-top-left", area.topLeft() - QPoint(300, 300)},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        g_Data.pProfile->calibrate_dlg_hpos = place.at.x();
        g_Data.pProfile->calibrate_dlg_vpos = place.at.y();
        Activate();
        ASSERT_TRUE(FromMenu(ID_ANALYZE_CALIBRATE));
        CCalibrateDlg* calibrate = nullptr;
        ASSERT_TRUE(PumpUntil(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* c = dynamic_cast<CCalibrateDlg*>(w); c && c->isVisible())
                        calibrate = c;
                return calibrate != nullptr;
            },
            10000));
        testsupport::ExpectFits(*calibrate, std::string("calibrate-") + place.name);

        auto& c = calibrate->Controls();
        for (const auto& [channel, value] : {std::pair{"100", "1.5"}, std::pair{"900", "12.25"},
                                             std::pair{"500", "6.33333"}}) {
            c.Get<QLineEdit>(IDC_CALIB_CHANNEL)->setText(QString::fromLatin1(channel));
            c.Get<QLineEdit>(IDC_CALIB_VALUE)->setText(QString::fromLatin1(value));
            calibrate->OnAdd();
        }
        calibrate->OnEquation(CCalibrateDlgLogic::EQUATION_QUADRATIC);
        ASSERT_EQ(calibrate->Logic().m_lines.size(), 3u);
        platform::PumpWait(20);
        testsupport::ExpectFits(*calibrate, std::string("calibrate-quadratic-") + place.name);
        calibrate->OnCancel();
        ASSERT_TRUE(PumpUntil([&] { return !calibrate->isVisible(); }, 10000));
    }
}

// With Gamma-W's settings beside the program, its dialog, in each of its
// command-line modes with a spectrum to choose, lies on the screen with its
// frame and nothing in it cut; so does the window that waits while the
// program it runs is at work.
TEST_F(FitsTheScreen, TheGammaWDialogInEachOfItsModes)
{
    // The outside program stays until the test has seen the waiting window
    // (a minute at most, so that a window never seen fails the test rather
    // than hanging it).
    testsupport::TempDir gw;
    const std::string program = gw.File("Gamma W");
    ASSERT_TRUE(testsupport::WriteFile(program, "#!/bin/sh\ni=0\nwhile [ ! -e '" + gw.File("go") +
                                                    "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"));
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(program),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(gw.File("Spectra"))));
    PutProgramFile("GammaW_Pivlar.ini", "[GammaW Setup]\r\nstrAnalysisProgramPath=" + program +
                                            "\r\nstrSpectrumFilenameRoot=sample\r\nstrSpectrumFileExtension=.mca\r\n");
    StartWindows();
    std::vector<std::string> checked;
    testsupport::WindowSweep sweep([&](QWidget& w) {
        if (dynamic_cast<CProgramWaitDlg*>(&w)) {
            // Seen: the program may end, and the window with it.
            EXPECT_TRUE(testsupport::WriteFile(gw.File("go"), ""));
            return true;
        }
        auto* gammaW = dynamic_cast<CGammaWDlg*>(&w);
        if (!gammaW)
            return false;
        auto& c = gammaW->Controls();
        c.Get<QAbstractButton>(IDC_GW_SELECT_SPECTRUM)->click();
        for (const auto& [id, mode] : {std::pair{IDC_GW_NO_ARGUMENTS, "no-arguments"},
                                       std::pair{IDC_GW_ATTACH_ARGUMENTS, "arguments"},
                                       std::pair{IDC_GW_RUN_PROCEDURE, "procedure"}}) {
            c.Get<QAbstractButton>(id)->click();
            platform::PumpWait(20);
            testsupport::ExpectFits(w, std::string("gammaw-") + mode);
            checked.emplace_back(mode);
        }
        // The live spectrum run by the program without arguments.
        c.Get<QAbstractButton>(IDC_GW_SELECT_SPECTRUM)->click();
        c.Get<QAbstractButton>(IDC_GW_NO_ARGUMENTS)->click();
        c.Get<QAbstractButton>(IDC_GW_RUN)->click();
        EXPECT_EQ(c.GetText(IDC_GW_FILE_PATH), gw.File("Spectra/sample.mca"));
        return false;
    });
    Activate();
    ASSERT_TRUE(FromMenu(ID_ANALYZE_GAMMAW));
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeModalWidget() == nullptr; }, 10000));
    EXPECT_TRUE(sweep.SawClass("CGammaWDlg"));
    EXPECT_TRUE(sweep.SawClass("CProgramWaitDlg"));
    EXPECT_EQ(checked.size(), 3u);
    EXPECT_TRUE(m_prompter.shown.empty()) << m_prompter.shown.front().text;
}

namespace {

// Why the wizard on its page does not show its page whole, one line a fault:
// a page scrolled sideways, a control of the page reaching past it, or a
// button of the wizard out of sight or off the screen.
std::vector<std::string> WizardPageProblems(CAddNoteDlg& wizard)
{
    std::vector<std::string> problems;
    const QRect area = wizard.screen()->availableGeometry();
    for (const QScrollArea* scroll : wizard.findChildren<QScrollArea*>())
        if (scroll->isVisible() && scroll->horizontalScrollBar()->maximum() > 0)
            problems.push_back("the page scrolls sideways by " +
                               std::to_string(scroll->horizontalScrollBar()->maximum()));
    CWizardPage* page = wizard.GetActivePage();
    if (!page) {
        problems.push_back("no page is shown");
        return problems;
    }
    for (const QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->size().isEmpty())
            continue;
        const QRect inPage(w->mapTo(page, QPoint(0, 0)), w->size());
        if (!page->rect().contains(inPage))
            problems.push_back(std::string("the ") + w->metaObject()->className() + " " +
                               testsupport::RectText(inPage) + " reaches past the page " +
                               testsupport::RectText(page->rect()));
    }
    for (int id : {ID_WIZBACK, ID_WIZNEXT, IDCANCEL, ID_WIZFINISH}) {
        const QPushButton* b = wizardtest::Nav(wizard, id);
        if (!b || !b->isVisible()) {
            problems.push_back("a button of the wizard is not shown");
            continue;
        }
        const QRect onScreen(b->mapToGlobal(QPoint(0, 0)), b->size());
        if (b->visibleRegion() != QRegion(b->rect()) || !area.contains(onScreen))
            problems.push_back("the button \"" + b->text().toStdString() + "\" " + testsupport::RectText(onScreen) +
                               " is not whole on the screen " + testsupport::RectText(area));
    }
    return problems;
}

} // namespace

// On a station whose files lay beside the program at start-up, Z opens the
// hardware-under-test wizard: on each of its pages in turn, as an operator
// fills them, it lies on the screen with its frame, nothing in it cut, its
// page not scrolled sideways and reaching nowhere past itself, and Back,
// Next, Cancel and Finish whole on the screen; so do the spectra folder's
// browser, leaving the wizard's buttons in sight, and the summary shown
// once it is finished with every item of performance noted.
TEST_F(FitsTheScreen, TheHardwareUnderTestWizardOnEveryPage)
{
    const std::string fixtures = PIVLAR_EXTERNAL_FIXTURES;
    for (const char* name : {"DetPnd_PIVLAR.ini", "MyParts.ini"})
        PutProgramFile(name, testsupport::ReadFile(fixtures + name));
    PutProgramFile("M1PartNumberTable.ini", testsupport::ReadFile(fixtures + "M1PartNumberTable.expected.ini"));
    StartWindows();
    testsupport::TempDir spectra;
    const std::string screen = testsupport::FitScreenName();
    std::vector<std::pair<std::string, QRect>> shown;
    // Ended before the summary shows: it would put away the summary as
    // soon as it saw it, often before the summary's own sweep looked.
    std::optional<testsupport::WindowSweep> sweep;
    sweep.emplace([&](QWidget& w) {
        auto* wizard = dynamic_cast<CAddNoteDlg*>(&w);
        if (!wizard)
            return false;
        const auto check = [&](const std::string& page) {
            platform::PumpWait(20);
            testsupport::ExpectFits(w, "wizard-" + page);
            std::string all;
            for (const std::string& p : WizardPageProblems(*wizard))
                all += "\n  " + p;
            EXPECT_TRUE(all.empty()) << "the " << page << " page on "
                                     << (screen.empty() ? "the default screen" : screen) << ":" << all;
            shown.emplace_back(page, testsupport::FrameOnScreen(w));
        };
        check("hardware");
        wizardtest::FillHardware(*wizard);
        EXPECT_EQ(wizard->GetActiveIndex(), 1);
        check("system");
        {
            // The spectra folder's browser, as the operator gets it.
            platform::Prompter& scripted = platform::GetPrompter();
            ui::QtPrompter operatorWindows;
            platform::SetPrompter(&operatorWindows);
            wizardtest::Ctl<QPushButton>(*wizard->GetActivePage(), IDC_SYS_BROWSE_FOLDER)->click();
            platform::SetPrompter(&scripted);
        }
        wizardtest::FillSystem(*wizard, m_prompter, spectra.Path().substr(0, spectra.Path().size() - 1));
        EXPECT_EQ(wizard->GetActiveIndex(), 2);
        wizardtest::FillPerformance(*wizard);
        // Every item ticked: each shows its value, the page at its widest.
        auto& performance = *wizard->GetActivePage();
        for (int id : {IDC_PERF_CHECK_TEMP, IDC_PERF_CHECK_FWHM, IDC_PERF_CHECK_RESET, IDC_PERF_CHECK_PEAKING,
                       IDC_PERF_CHECK_HV, IDC_PERF_CHECK_CODE, IDC_PERF_CHECK_REPLACED, IDC_PERF_CHECK_PREAMP_SN,
                       IDC_PERF_CHECK_PREAMP_TYPE})
            if (auto* item = wizardtest::Ctl<QCheckBox>(performance, id); item && !item->isChecked())
                item->click();
        check("performance");
        // The values the device gives and the operator types for each
        // item, the notes taken, and Finish.
        auto& values = performance.Controls();
        values.SetText(IDC_PERF_TEMP, "230.0 Degrees K");
        values.SetText(IDC_PERF_HV, "-110.0 Volts");
        values.SetText(IDC_PERF_RESET, "12.5");
        values.SetText(IDC_PERF_PREAMP_SN, "PA-20931");
        wizardtest::Ctl<QPushButton>(performance, IDC_PERF_GET_DATA)->click();
        EXPECT_TRUE(wizardtest::Nav(*wizard, ID_WIZFINISH)->isEnabled());
        wizardtest::Nav(*wizard, ID_WIZFINISH)->click();
        return true;
    });
    QTest::keyClick(&Plot(), Qt::Key_Z);
    EXPECT_TRUE(sweep->SawClass("CAddNoteDlg"));
    EXPECT_TRUE(sweep->SawClass("CFolderBrowser"));
    ASSERT_EQ(shown.size(), 3u);
    const QRect area = sweep->Seen().front().area;
    sweep.reset();

    // The summary of all that was noted, in the operator's message box:
    // on the screen with its frame, its text and OK whole.
    ASSERT_FALSE(m_prompter.shown.empty());
    const auto& summary = m_prompter.shown.back();
    ASSERT_NE(summary.text.find("Performance:"), std::string::npos) << summary.text;
    testsupport::WindowSweep summarySweep;
    ui::QtPrompter().MessageBox(summary.text, summary.caption, summary.style);
    EXPECT_TRUE(summarySweep.SawClass("QMessageBox"));

    // The frames as measured, for the record.
    if (const char* dir = std::getenv("PIVLAR_GRAB_DIR"); dir && *dir) {
        QFile file(QString::fromLocal8Bit(dir) + "/wizard-" +
                   QString::fromStdString(screen.empty() ? "default" : screen) + ".txt");
        if (file.open(QIODevice::WriteOnly)) {
            QTextStream out(&file);
            out << "screen " << QString::fromStdString(testsupport::RectText(area)) << "\n";
            for (const auto& [page, frame] : shown)
                out << QString::fromStdString(page) << " " << QString::fromStdString(testsupport::RectText(frame))
                    << "\n";
        }
    }
}

// A dialog the main window opens without a place of its own stands over
// the main window, moved only as far as the screen needs, and stands there
// from the moment it shows.
TEST_F(FitsTheScreen, DialogsWithoutAPlaceOfTheirOwnOpenOverTheMainWindow)
{
    StartWindows();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const auto& [id, name] : {std::pair{ID_MCA_CONNECT, "CSelectTQ4"}, std::pair{ID_MCA_ACQ_SETUP, "CTQ4CfgWnd"}}) {
        SCOPED_TRACE(name);
        testsupport::ShownPlaces shown;
        QRect frame, placed, atShow, owner;
        int sideways = -1;
        testsupport::WindowSweep sweep([&](QWidget& w) {
            if (w.metaObject()->className() == std::string(name)) {
                frame = testsupport::FrameOnScreen(w);
                placed = w.geometry();
                atShow = shown.At(w);
                owner = testsupport::FrameOnScreen(Frame());
                // What a small screen scrolls, it scrolls up and down only.
                sideways = 0;
                for (QScrollArea* area : w.findChildren<QScrollArea*>())
                    if (area->isVisible())
                        sideways = std::max(sideways, area->horizontalScrollBar()->maximum());
            }
            return false;
        });
        Activate();
        ASSERT_TRUE(FromMenu(id));
        ASSERT_TRUE(PumpUntil([&] { return frame.isValid(); }, 10000)) << "no window";
        ASSERT_TRUE(PumpUntil([&] { return QApplication::activeModalWidget() == nullptr; }, 10000));
        EXPECT_EQ(testsupport::RectText(frame),
                  testsupport::RectText(testsupport::CentredWithin(frame.size(), owner, area)))
            << "over the main window " << testsupport::RectText(owner);
        EXPECT_EQ(testsupport::RectText(atShow), testsupport::RectText(placed)) << "where it was shown";
        EXPECT_EQ(sideways, 0) << "it scrolls sideways";
    }
}

TEST(OnCommonScreens, TheMainWindowFitsAtOneAndOneAndAHalfTimes)
{
    testsupport::RunFitTestsOnScreens(testsupport::CommonScreens());
}

// Moved from a wide screen to a narrow one, the main window takes its least
// size from the screen it is on now: it may be made as small as that screen,
// its select row scrolled. The test runs itself again in a second process
// whose offscreen platform has the two screens side by side.
namespace {
// Not among FitsTheScreen.*, which run again on each single screen.
class BetweenScreens : public FitsTheScreen {};
} // namespace

TEST_F(BetweenScreens, MovedToANarrowerScreenTheMainWindowTakesItsMeasureThere)
{
    constexpr const char* kTwoScreens = "PIVLAR_TWO_SCREENS";
    if (!std::getenv(kTwoScreens)) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString config = dir.filePath(QStringLiteral("two.json"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"screens\": ["
                   "{\"name\": \"wide\", \"x\": 0, \"y\": 0, \"width\": 1920, \"height\": 1080, "
                   "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1},"
                   "{\"name\": \"narrow\", \"x\": 1920, \"y\": 0, \"width\": 800, \"height\": 600, "
                   "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}");
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
        env.insert(QString::fromLatin1(kTwoScreens), QStringLiteral("1"));
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=BetweenScreens.MovedToANarrowerScreenTheMainWindowTakesItsMeasureThere")});
        ASSERT_TRUE(child.waitForStarted(10000));
        const bool ended = child.waitForFinished(240000);
        const std::string said = child.readAll().toStdString();
        EXPECT_TRUE(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0) << said;
        EXPECT_NE(said.find("[  PASSED  ] 1 test"), std::string::npos) << said;
        return;
    }

    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "the platform took the two screens";
    QScreen* narrow = screens[0]->geometry().width() < screens[1]->geometry().width() ? screens[0] : screens[1];
    QScreen* wide = narrow == screens[0] ? screens[1] : screens[0];
    ASSERT_TRUE(Start());
    CMainFrame& f = Frame();
    ASSERT_EQ(f.screen(), wide);
    const QRect room = narrow->availableGeometry();
    ASSERT_GT(f.minimumWidth(), room.width()) << "on the wide screen the select row is whole beside the info pane";

    f.windowHandle()->setScreen(narrow);
    f.setGeometry(QRect(room.topLeft(), room.size()).adjusted(0, 0, -(f.frameGeometry().width() - f.width()),
                                                               -(f.frameGeometry().height() - f.height())));
    platform::PumpWait(100);
    ASSERT_EQ(f.screen(), narrow);
    EXPECT_LE(f.minimumWidth(), room.width());
    EXPECT_LE(f.minimumHeight(), room.height());
    auto* navScroll = qobject_cast<QScrollArea*>(f.InnerSplitter()->widget(1));
    ASSERT_NE(navScroll, nullptr);
    EXPECT_LT(navScroll->minimumWidth(), g_Data.pNavWin->minimumSizeHint().width()) << "the select row scrolls";
}
