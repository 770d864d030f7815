// The main window's view, ROI, pane, capture, help, preferences and about
// commands in the running program, each from its menu item (main menu or the
// plot's context menu) and its key where it has one: the view arithmetic,
// the ROI commands on the live spectrum and on a file spectrum, All Panes and
// All Windows, the capture file and clipboard, context help's ids and its
// not-installed text, the preferences sheet's entry pages, and the about
// box's diagnostics from the simulated device.
#include "tests/app/WindowsFixture.h"

#include "app/about/AboutDlg.h"
#include "app/frame/ContextHelp.h"
#include "app/info/Info.h"
#include "app/nav/NavWin.h"
#include "app/prefs/PrefsSheet.h"
#include "app/frame/WindowCommands.h"
#include "tests/support/HomeFolder.h"
#include "spectrum/dialogs/PeakReportDlg.h"
#include "spectrum/dialogs/RoiDlg.h"
#include "tests/ui/PrintToPdf.h"
#include "spectrum/dialogs/SpectraListDisplay.h"
#include "ui/bitmap/BitmapAPI.h"
#include "ui/help/HelpTopic.h"
#include "ui/lists/ListCtrlEx.h"
#include "ui/print/ScreenCaptureDlg.h"

#include <QClipboard>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>

#include <cstdio>

#include <unistd.h>

using namespace apptest;

namespace {

// ---------------------------------------------------------------------------
// The arithmetic on its own

TEST(WindowCommandArithmetic, CenterKeepsTheSpanAroundTheCursor)
{
    const struct {
        double cursor;
        int first, last;
        framecmd::Span want;
    } cases[] = {
        {10.0, 3000, 4000, {-490, 510}},     // the plot clamps this to 0..1000
        {8000.4, 0, 1000, {7500, 8500}},
        {8000.5, 0, 1001, {7501, 8502}},     // the half is rounded up, the odd span halved down
        {16383.0, 100, 400, {16233, 16533}}, // past the end: the plot clamps it
    };
    for (const auto& c : cases)
        EXPECT_EQ(framecmd::CenteredView(c.cursor, c.first, c.last), c.want) << c.cursor;
}

TEST(WindowCommandArithmetic, AllPanesLeavesTheSelectAndInfoPanesTheirRoom)
{
    const struct {
        int width, height, ux, uy;
        framecmd::PaneSizes want;
    } cases[] = {
        {1000, 700, 8, 16, {816, 558}},  // 1000 - 144 - 40, 700 - 112 - 30
        {140, 120, 8, 16, {70, 8}},      // too narrow: half the width, no margin
        {300, 100, 8, 16, {156, 50}},    // too low: half the height, no margin
        {244, 181, 8, 16, {100, 69}},    // 100 wide: no margin yet
        {245, 181, 8, 16, {61, 39}},     // 101 wide and 69 high: margins taken
        {245, 172, 8, 16, {101, 60}},    // 60 high: no margin
    };
    for (const auto& c : cases)
        EXPECT_EQ(framecmd::AllPanesSizes(c.width, c.height, c.ux, c.uy), c.want) << c.width << "x" << c.height;
}

TEST(WindowCommandArithmetic, HelpPagesLieInTheHelpFolderBesideTheProgram)
{
    const testsupport::HomeFolder home;
    const std::string help = home.Path() + "help/";
    EXPECT_EQ(HelpPagePath(98816), help + "98816.html");
    EXPECT_EQ(HelpPagePath(0), help + "0.html");
    EXPECT_EQ(HelpPagePath(-1), help + "index.html");
    EXPECT_EQ(HelpPagePath(-7), help + "index.html");
}

// ---------------------------------------------------------------------------
// The running program

class WindowCommands : public WindowsFrame {
protected:
    std::string Pane0() { return Frame().StatusBar().GetPaneText(0).toStdString(); }
    int RoiCount(CSpectrum* s)
    {
        CSingleLock<CCriticalLock> lock(s->m_lock);
        return s->m_roi.m_nCount;
    }
    // Marks channels [from, to] of s as the operator does: Edit ROI from the
    // context menu, then a drag over them.
    void MarkRoi(CSpectrum* s, int from, int to)
    {
        Plot().SetClock([this] { return m_now += 30000.0; });
        ASSERT_TRUE(FromPlotMenu(ID_SELECT_EDIT_ROI));
        ASSERT_EQ(Plot().MouseMode(), PLOT_MODE_ROI);
        const int y = Plot().height() / 2;
        const QPoint a(Plot().PlotToPixel(s->ChannelToPlot(from)), y);
        const QPoint b(Plot().PlotToPixel(s->ChannelToPlot(to)), y);
        QTest::mousePress(&Plot(), Qt::LeftButton, {}, a);
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(&Plot(), a + (b - a) * i / 4);
        QTest::mouseRelease(&Plot(), Qt::LeftButton, {}, b);
        ASSERT_TRUE(FromPlotMenu(ID_SELECT_EDIT_ROI));
        ASSERT_EQ(Plot().MouseMode(), PLOT_MODE_NONE);
    }
    void CursorTo(CSpectrum* s, int channel) { Plot().SetCursorChannel(s->ChannelToPlot(channel)); }

    double m_now = 0.0;
};

TEST_F(WindowCommands, ViewCommandsFollowTheViewArithmetic)
{
    StartWindows();
    CPlot& plot = Plot();
    {
        CSingleLock<CCriticalLock> lock(LiveSpectrum()->m_lock);
        LiveSpectrum()->m_pData[12000] = 9999; // outside the first views
    }
    plot.SetView(3000, 4000, 0, 500);

    // Center: the cursor at 10 asks for -490..510, which the plot clamps.
    plot.SetCursorChannel(10);
    Command(ID_VIEW_CENTER);
    EXPECT_EQ(plot.First(), 0);
    EXPECT_EQ(plot.Last(), 1000);
    EXPECT_EQ(plot.VMax(), 500u) << "the vertical range is kept";

    // Autoscale: up to the largest count in the range shown.
    Command(ID_VIEW_AUTOSCALE);
    EXPECT_EQ(plot.VMin(), 0u);
    EXPECT_EQ(plot.VMax(), 149u);

    // Full range, then autoscale again: the count outside comes in.
    Command(ID_VIEW_FULL_RANGE);
    EXPECT_EQ(plot.First(), 0);
    EXPECT_EQ(plot.Last(), CPlotState::kPositions - 1);
    EXPECT_EQ(plot.VMax(), 149u);
    Command(ID_VIEW_AUTOSCALE);
    EXPECT_EQ(plot.VMax(), 9999u);

    // Previous View from the context menu: the view before the last one.
    ASSERT_TRUE(FromPlotMenu(ID_SELECT_PREVIOUS_VIEW));
    EXPECT_EQ(plot.Last(), CPlotState::kPositions - 1);
    EXPECT_EQ(plot.VMax(), 149u);

    // On a file spectrum of 1024 channels the view stays in plot positions.
    CSpectrum* file = OpenFile("view.mca");
    ASSERT_EQ(file->m_nChannels, 1024);
    plot.SetView(0, 1000, 0, 500);
    CursorTo(file, 500); // plot position 8000
    Command(ID_VIEW_CENTER);
    EXPECT_EQ(plot.First(), 7500);
    EXPECT_EQ(plot.Last(), 8500);

    // Select View toggles the zoom box.
    ASSERT_TRUE(FromPlotMenu(ID_SELECT_VIEW));
    EXPECT_EQ(plot.MouseMode(), PLOT_MODE_ZOOM);
    ASSERT_TRUE(FromPlotMenu(ID_SELECT_VIEW));
    EXPECT_EQ(plot.MouseMode(), PLOT_MODE_NONE);
}

TEST_F(WindowCommands, ScaleItemsSetTheScaleOnceAndTheLKeyToggles)
{
    StartWindows();
    CSProfile& p = *g_Data.pProfile;
    p.scale_type = 0;
    const struct {
        UINT item;
        int scale;
    } steps[] = {{ID_SCALE_LOG, 1}, {ID_SCALE_LOG, 1}, {ID_SCALE_SQRT, 2}, {ID_SCALE_LIN, 0}};
    for (const auto& s : steps) {
        ASSERT_TRUE(FromMenu(s.item));
        EXPECT_EQ(p.scale_type, s.scale) << s.item;
        EXPECT_TRUE(MenuState(s.item) & MF_CHECKED) << s.item;
    }
    // The display follows: a log scale lifts the small counts.
    WaitForDisplay();
    PlotKey(Qt::Key_L);
    EXPECT_EQ(p.scale_type, 1);
    PlotKey(Qt::Key_L);
    EXPECT_EQ(p.scale_type, 0);
}

// Every ROI command, on the live spectrum and on a file spectrum.
TEST_F(WindowCommands, RoiCommandsOnTheLiveAndOnAFileSpectrum)
{
    StartWindows();
    AppPrinterGuard printer;
    testsupport::DialogAnswerer<CPeakReportDlg> details([](CPeakReportDlg& report) {
        EXPECT_EQ(report.windowTitle(), QStringLiteral("Regions of Interest Details"));
        EXPECT_GT(report.List().GetItemCount(), 0);
        report.reject();
    });
    g_Data.pProfile->show_roi = 1;

    for (const bool live : {true, false}) {
        SCOPED_TRACE(live ? "live spectrum" : "file spectrum");
        CSpectrum* s = live ? LiveSpectrum() : OpenFile("rois.mca");
        if (live)
            Plot().SetView(0, 2047, 0, 200);
        else
            Plot().SetView(0, CPlotState::kPositions - 1, 0, 200);
        WaitForDisplay();
        const int scale = CPlotState::kPositions / s->m_nChannels;

        // No regions: ROI Details is greyed, Print and Copy ROI say so.
        EXPECT_FALSE(MenuItemEnabled(ID_ANALYZE_ROI_DETAILS));
        ASSERT_TRUE(FromPlotMenu(ID_COPY_ROI));
        EXPECT_EQ(Pane0(), "No ROIs in spectrum.");

        // Mark two regions with the mouse.
        MarkRoi(s, 100, 140);
        MarkRoi(s, 400, 460);
        ASSERT_EQ(RoiCount(s), 2);
        {
            // Within a pixel's worth of channels of where the drag began.
            const double perPixel = (Plot().Last() - Plot().First() + 1.0) / Plot().width() / scale;
            CSingleLock<CCriticalLock> lock(s->m_lock);
            EXPECT_NEAR(s->m_roi.ElementAt(0).m_nStart, 100, perPixel + 1);
            EXPECT_NEAR(s->m_roi.ElementAt(1).m_nEnd, 460, perPixel + 1);
        }

        // Next and Previous ROI from the context menu select them in turn.
        CursorTo(s, 120);
        EXPECT_EQ(s->m_roi.m_nSelected, 0);
        ASSERT_TRUE(FromPlotMenu(ID_PLOT_NEXT_ROI));
        EXPECT_EQ(s->m_roi.m_nSelected, 1);
        ASSERT_TRUE(FromPlotMenu(ID_PLOT_PREVIOUS_ROI));
        EXPECT_EQ(s->m_roi.m_nSelected, 0);

        // ROI Details from the Analyze menu.
        ASSERT_TRUE(FromMenu(ID_ANALYZE_ROI_DETAILS));

        // Copy ROI (context menu) and Print ROI (Ctrl+E) report the outcome.
        QApplication::clipboard()->clear();
        ASSERT_TRUE(FromPlotMenu(ID_COPY_ROI));
        EXPECT_EQ(Pane0(), "Copying of ROIs to clipboard was successful.");
        EXPECT_EQ(QApplication::clipboard()->text().count(QLatin1Char('\n')), 3) << "headings and two regions";
        const std::string pdf = FilePath(live ? "live-rois.pdf" : "file-rois.pdf");
        m_prompter.onPrintDialog = AnswerWithPdf(pdf);
        FrameKey(Qt::Key_E, Qt::ControlModifier);
        EXPECT_EQ(Pane0(), "Printing of ROIs was successful.");
        EXPECT_EQ(PdfPageCount(pdf), 1);
        EXPECT_NE(PdfText(pdf).find("Regions of Interest Details"), std::string::npos);
        m_prompter.onPrintDialog = nullptr;
        ASSERT_TRUE(FromPlotMenu(ID_PRINT_ROI));
        EXPECT_EQ(Pane0(), "Printing of ROIs was successful.") << "a cancelled print dialog claims no failure";

        // Unmark the region under the cursor: E, then the context menu.
        CursorTo(s, 120);
        PlotKey(Qt::Key_E);
        EXPECT_EQ(RoiCount(s), 1);
        CursorTo(s, 430);
        ASSERT_TRUE(FromPlotMenu(ID_SELECT_CLEAR_CURSOR_ROI));
        EXPECT_EQ(RoiCount(s), 0);
        CursorTo(s, 430);
        ASSERT_TRUE(FromPlotMenu(ID_SELECT_CLEAR_CURSOR_ROI));
        EXPECT_EQ(RoiCount(s), 0) << "no region at the cursor: nothing";

        // Clear all: R, then the context menu.
        MarkRoi(s, 200, 220);
        PlotKey(Qt::Key_R);
        EXPECT_EQ(RoiCount(s), 0);
        MarkRoi(s, 200, 220);
        MarkRoi(s, 300, 320);
        ASSERT_TRUE(FromPlotMenu(ID_SELECT_CLEAR_ALL_ROIS));
        EXPECT_EQ(RoiCount(s), 0);
    }
    EXPECT_EQ(details.Answered(), 2);

    // Define ROI: from the Analyze menu and from the context menu.
    ASSERT_TRUE(FromMenu(ID_ANALYZE_DEFINE_ROI));
    ASSERT_TRUE(g_Data.roiDlg && g_Data.roiDlg->IsUp());
    Grab(*g_Data.roiDlg, "roi-dialog");
    g_Data.roiDlg->OnCancel();
    ASSERT_TRUE(FromPlotMenu(ID_ANALYZE_DEFINE_ROI));
    EXPECT_TRUE(g_Data.roiDlg->IsUp());
    g_Data.roiDlg->OnCancel();
}

TEST_F(WindowCommands, ShowRoiTogglesFromTheContextMenu)
{
    StartWindows();
    CSProfile& p = *g_Data.pProfile;
    p.show_roi = 0;
    p.show_all_roi = 0;
    ASSERT_TRUE(FromPlotMenu(ID_PLOT_SHOW_ROI));
    EXPECT_EQ(p.show_roi, 1);
    ASSERT_TRUE(FromPlotMenu(ID_PLOT_SHOW_ALL_ROI));
    EXPECT_EQ(p.show_all_roi, 1);
    ASSERT_TRUE(FromPlotMenu(ID_PLOT_SHOW_ROI));
    EXPECT_EQ(p.show_roi, 0);
}

TEST_F(WindowCommands, PaneFontsAndBackgroundsFromTheDisplayMenu)
{
    StartWindows();
    CSProfile& p = *g_Data.pProfile;
    const struct {
        UINT font;
        UINT background;
        CPaneFont& pane;
        const char* face;
        COLORREF color;
    } panes[] = {
        {ID_INFO_PANE_FONT, ID_INFO_PANE_BACKGROUND, p.infoFont, "DejaVu Serif", RGB(10, 200, 30)},
        {ID_SELECT_PANE_FONT, ID_SELECT_PANE_BACKGROUND, p.selectFont, "DejaVu Sans Mono", RGB(200, 10, 30)},
    };
    for (const auto& c : panes) {
        LOGFONT f = c.pane.m_lf;
        std::snprintf(f.lfFaceName, sizeof f.lfFaceName, "%s", c.face);
        m_prompter.fontAnswers.push_back(f);
        ASSERT_TRUE(FromMenu(c.font));
        EXPECT_STREQ(c.pane.m_lf.lfFaceName, c.face);
        m_prompter.colorAnswers.push_back(c.color);
        ASSERT_TRUE(FromMenu(c.background));
        EXPECT_EQ(c.pane.m_crBackground, c.color);
        // Cancelled dialogs change nothing.
        ASSERT_TRUE(FromMenu(c.font));
        ASSERT_TRUE(FromMenu(c.background));
        EXPECT_STREQ(c.pane.m_lf.lfFaceName, c.face);
        EXPECT_EQ(c.pane.m_crBackground, c.color);
    }
    // The panes paint with their new backgrounds.
    const QImage info = g_Data.pInfoPane->grab().toImage();
    EXPECT_EQ(info.pixelColor(2, info.height() - 2), QColor(10, 200, 30));
}

TEST_F(WindowCommands, AllPanesSizesThePanesAndAllWindowsCascadesThePlaces)
{
    StartWindows();
    const QSplitter* outer = Frame().OuterSplitter();
    const QSplitter* inner = Frame().InnerSplitter();
    Frame().resize(1100, 800);
    platform::PumpWait(20);
    ASSERT_TRUE(FromMenu(ID_DISPLAY_ALL_PANES));
    const framecmd::PaneSizes want =
        framecmd::AllPanesSizes(outer->width(), outer->height(), g_Data.nDlgBaseUnitX, g_Data.nDlgBaseUnitY);
    // The info pane keeps the width at which it stays legible where the
    // computed one would leave it less.
    const QWidget* right = outer->widget(1);
    const int least = right->minimumWidth() > 0 ? right->minimumWidth() : right->minimumSizeHint().width();
    const int widest = outer->width() - outer->handleWidth() - least;
    EXPECT_EQ(outer->sizes()[0], std::min(want.leftWidth, widest));
    EXPECT_EQ(inner->sizes()[0], want.plotHeight);
    EXPECT_EQ(g_Data.pProfile->left_split, outer->sizes()[0]);
    EXPECT_EQ(g_Data.pProfile->top_split, want.plotHeight);
    // Narrowed by hand first: All Panes widens the plot column again.
    QList<int> narrow = outer->sizes();
    narrow[1] += narrow[0] - 300;
    narrow[0] = 300;
    Frame().OuterSplitter()->setSizes(narrow);
    ASSERT_TRUE(FromMenu(ID_DISPLAY_ALL_PANES));
    EXPECT_EQ(outer->sizes()[0], std::min(want.leftWidth, widest));
    Grab(Frame(), "all-panes");

    // All Windows only writes the places: an open window stays where it is.
    ASSERT_TRUE(FromMenu(ID_VIEW_SPECTRA_LIST));
    QWidget* list = g_Data.spectraListWnd.get();
    const QPoint at = list->pos();
    ASSERT_TRUE(FromMenu(ID_DISPLAY_ALL_WINDOWS));
    const CSProfile& p = *g_Data.pProfile;
    const int places[][2] = {{p.spectra_list_vpos, p.spectra_list_hpos},     {p.roi_list_vpos, p.roi_list_hpos},
                             {p.roi_dlg_vpos, p.roi_dlg_hpos},               {p.calibrate_dlg_vpos, p.calibrate_dlg_hpos},
                             {p.acq_setup_dlg_vpos, p.acq_setup_dlg_hpos},   {p.com_dlg_vpos, p.com_dlg_hpos},
                             {p.lib_list_vpos, p.lib_list_hpos},             {p.expression_dlg_vpos, p.expression_dlg_hpos},
                             {p.peak_search_dlg_vpos, p.peak_search_dlg_hpos}, {p.notes_dlg_vpos, p.notes_dlg_hpos},
                             {p.view_spectra_dlg_vpos, p.view_spectra_dlg_hpos},
                             {p.user_prefs_dlg_vpos, p.user_prefs_dlg_hpos}};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(places[i][0], 30 + 10 * i) << i;
        EXPECT_EQ(places[i][1], 30 + 10 * i) << i;
    }
    EXPECT_EQ(list->pos(), at);
}

// The capture goes where the operator finds the program's files, the
// spectra folder (made when missing), and the status bar says where.
TEST_F(WindowCommands, CaptureGoesToTheSpectraFolderSaysWhereAndGoesOnTheClipboard)
{
    StartWindows();
    // The fixture's spectra folder.
    const std::string path = FilePath("OVIK-tmp.bmp");
    EXPECT_EQ(framecmd::CaptureFilePath(g_Data.pProfile), path);
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    const bool cwdHadOne = QFileInfo::exists(QString::fromLocal8Bit(cwd) + "/OVIK-tmp.bmp");

    // Capture Preview with no capture yet asks; No ends it.
    m_prompter.messageAnswers.push_back(IDNO);
    ASSERT_TRUE(FromMenu(ID_FILE_CAPTURE_PREVIEW));
    ASSERT_EQ(m_prompter.Texts(), std::vector<std::string>{"No previous screen capture exists.  Capture window now?"});
    EXPECT_TRUE(m_prompter.shown[0].style & MB_TOPMOST);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path)));

    // Ctrl+C captures the window into the file and onto the clipboard.
    QApplication::clipboard()->clear();
    FrameKey(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Pane0(), "Window capture successful... saved as " + path);
    Grab(Frame(), "capture-said");
    QImage file;
    ASSERT_TRUE(CBitmapAPI().LoadBitmapFromFile(path, file));
    EXPECT_EQ(file.size(), Frame().size());
    EXPECT_EQ(QApplication::clipboard()->image().size(), Frame().size());
    EXPECT_EQ(QFileInfo::exists(QString::fromLocal8Bit(cwd) + "/OVIK-tmp.bmp"), cwdHadOne)
        << "the current folder is left alone";

    // A second capture from the File menu replaces the file.
    Frame().resize(Frame().width() - 40, Frame().height());
    platform::PumpWait(20);
    ASSERT_TRUE(FromMenu(ID_FILE_CAPTURE_PLOT));
    ASSERT_TRUE(CBitmapAPI().LoadBitmapFromFile(path, file));
    EXPECT_EQ(file.size(), Frame().size());

    // With a capture there, the preview opens without asking.
    m_prompter.shown.clear();
    std::string shown;
    testsupport::DialogAnswerer<CScreenCaptureDlg> preview([&](CScreenCaptureDlg& dlg) {
        shown = dlg.m_strFileName;
        Grab(dlg, "capture-preview");
        dlg.reject();
    });
    ASSERT_TRUE(FromMenu(ID_FILE_CAPTURE_PREVIEW));
    EXPECT_EQ(preview.Answered(), 1);
    EXPECT_EQ(shown, path);
    EXPECT_TRUE(m_prompter.shown.empty());

    // A capture that cannot be written says so.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); // a folder in the file's place
    ASSERT_TRUE(FromMenu(ID_FILE_CAPTURE_PLOT));
    EXPECT_EQ(Pane0(), "Window capture failed... could not write " + path);
    ::rmdir(path.c_str());

    // With no spectra folder set, the program's spectra folder, made for it.
    // That is the folder Spectra in the program's data folder (PIVLAR_HOME).
    g_Data.pProfile->spectra_directory.clear();
    const std::string made = HomeFile("Spectra/OVIK-tmp.bmp");
    ASSERT_FALSE(QFileInfo::exists(QString::fromStdString(HomeFile("Spectra"))));
    ASSERT_TRUE(FromMenu(ID_FILE_CAPTURE_PLOT));
    EXPECT_EQ(Pane0(), "Window capture successful... saved as " + made);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(made)));
}

TEST_F(WindowCommands, ContextHelpTakesTheIdOfThePaneClicked)
{
    StartWindows();
    std::vector<QUrl> opened;
    SetHelpOpener([&opened](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    const auto clickInHelpMode = [&](QWidget* w, const QPoint& at) {
        EXPECT_EQ(Frame().m_bHelpMode, 1);
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
        EXPECT_EQ(Frame().m_bHelpMode, 0);
    };
    CInfo* info = g_Data.pInfoPane;
    CNavWin* nav = g_Data.pNavWin;
    const QPoint infoRow(info->width() / 2, 30);
    const QPoint navPoint(nav->width() / 2, nav->height() / 2);
    const int infoId = info->HitTestHelpId(info->mapToGlobal(infoRow));
    const int navId = nav->HitTestHelpId(nav->mapToGlobal(navPoint));

    // No help pages: context help, F1 and Help Topics say so, as every
    // dialog's Help does.
    FrameKey(Qt::Key_F1, Qt::ShiftModifier);
    clickInHelpMode(&Plot(), Plot().rect().center());
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{kHelpNotInstalled});
    m_prompter.shown.clear();
    FrameKey(Qt::Key_F1);
    for (QWidget* pane : std::initializer_list<QWidget*>{info, nav}) {
        pane->setFocus();
        QTest::keyClick(pane, Qt::Key_F1);
    }
    ASSERT_TRUE(FromMenu(ID_HELP_FINDER));
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>(4, kHelpNotInstalled));
    EXPECT_TRUE(opened.empty());

    // With pages beside the program, each pane opens its own.
    QDir().mkpath(QString::fromStdString(HomeFile("help")));
    for (int id : {CPlot::kHelpId, infoId, navId, -1})
        ASSERT_TRUE(testsupport::WriteFile(HelpPagePath(id), "<html></html>"));
    FrameKey(Qt::Key_F1, Qt::ShiftModifier);
    clickInHelpMode(&Plot(), Plot().rect().center());
    ASSERT_TRUE(FromToolbar(ID_CONTEXT_HELP_TOOL));
    clickInHelpMode(info, infoRow);
    Command(ID_CONTEXT_HELP);
    clickInHelpMode(nav, navPoint);
    // Outside the three panes: the contents.
    Command(ID_CONTEXT_HELP);
    clickInHelpMode(Frame().StatusBarHost(), QPoint(5, 5));
    ASSERT_EQ(opened.size(), 4u);
    const std::vector<int> ids = {CPlot::kHelpId, infoId, navId, -1};
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(opened[i].toLocalFile().toStdString(), HelpPagePath(ids[i])) << i;

    // Escape leaves help mode without help.
    Command(ID_CONTEXT_HELP);
    QTest::keyClick(&Frame(), Qt::Key_Escape);
    EXPECT_EQ(Frame().m_bHelpMode, 0);
    QTest::mouseClick(&Plot(), Qt::LeftButton, {}, Plot().rect().center());
    EXPECT_EQ(opened.size(), 4u);
    SetHelpOpener({});
}

TEST_F(WindowCommands, PreferencesOpenOnTheirPageFromEachEntry)
{
    StartWindows();
    std::vector<int> pages;
    testsupport::DialogAnswerer<CProperties> answer([&pages](CProperties& sheet) {
        pages.push_back(sheet.GetActiveIndex());
        if (pages.size() == 1)
            Grab(sheet, "preferences-general");
        sheet.OnCancel();
    });
    ASSERT_TRUE(FromMenu(ID_VIEW_PREFERENCES));
    ASSERT_TRUE(FromMenu(ID_DISPLAY_PLOT_PANE));
    ASSERT_TRUE(FromPlotMenu(ID_DISPLAY_PLOT_PANE));
    EXPECT_EQ(pages, (std::vector<int>{CProperties::kGeneralPage, CProperties::kPlotPage, CProperties::kPlotPage}));
}

// A plot key with a menu item runs that item's entry of the command table,
// so that both do the same; and a key whose item is greyed does nothing.
TEST_F(WindowCommands, PlotKeysRunTheCommandsOfTheirMenuItemsAndAreGreyedAlike)
{
    StartWindows();
    std::vector<std::string> traced;
    Frame().SetTraceSink([&traced](const std::string& line) { traced.push_back(line); });
    // The routed lines of command id since the last look.
    const auto ran = [&traced](UINT id) {
        const std::string tail = " " + std::to_string(id);
        std::vector<std::string> lines;
        for (const std::string& line : traced)
            if (line.size() > tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
                lines.push_back(line);
        traced.clear();
        return lines;
    };
    CSpectrum* s = LiveSpectrum();
    s->AddRoi(100, 120);
    s->AddRoi(300, 320);
    CursorTo(s, 110);

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        UINT command;
    } kKeys[] = {
        {Qt::Key_Right, Qt::ControlModifier, ID_PLOT_NEXT_ROI},
        {Qt::Key_Left, Qt::ControlModifier, ID_PLOT_PREVIOUS_ROI},
        {Qt::Key_E, Qt::NoModifier, ID_SELECT_CLEAR_CURSOR_ROI},
        {Qt::Key_R, Qt::NoModifier, ID_SELECT_CLEAR_ALL_ROIS},
    };
    for (const auto& k : kKeys) {
        SCOPED_TRACE(k.command);
        traced.clear();
        PlotKey(k.key, k.modifiers);
        const std::vector<std::string> byKey = ran(k.command);
        ASSERT_EQ(byKey.size(), 1u);
        ASSERT_TRUE(FromPlotMenu(k.command));
        EXPECT_EQ(ran(k.command), byKey);
    }
    EXPECT_EQ(s->m_roi.m_nCount, 0) << "R cleared the regions";

    // Without a device the device commands are greyed in the menu, and
    // their keys are refused with a word that says how to connect.
    ASSERT_FALSE(MenuItemEnabled(ID_MCA_START));
    ASSERT_FALSE(MenuItemEnabled(ID_MCA_REPEAT_TEST));
    ASSERT_FALSE(MenuItemEnabled(ID_MCA_DELETE_RESET));
    const struct {
        Qt::Key key;
        UINT command;
        const char* name;
    } kDeviceKeys[] = {
        {Qt::Key_Space, ID_PLOT_KEY_START_STOP, "Start/Stop Acquisition"},
        {Qt::Key_T, ID_MCA_REPEAT_TEST, "Repeat Measure Test"},
        {Qt::Key_A, ID_MCA_DELETE_RESET, "Delete Data"},
    };
    for (const auto& k : kDeviceKeys) {
        SCOPED_TRACE(k.command);
        traced.clear();
        PlotKey(k.key);
        EXPECT_EQ(ran(k.command).size(), 1u);
        EXPECT_EQ(Frame().StatusBar().GetPaneText(0).toStdString(),
                  "Not connected: use MCA/Connect (F2). " + std::string(k.name) + " was not carried out.");
    }
    EXPECT_FALSE(Frame().RunningProcedure());
    EXPECT_EQ(g_Data.acq.m_acqStatus, ACQ_DISCONNECTED);
    Frame().SetTraceSink({});
}

// The about box asks the simulated device (the pivlar-devsim program over
// UDP loopback) for its diagnostics.
class AboutBoxDiagnostics : public WindowCommands {
protected:
    // Opens Help/About, presses Request Diagnostics and reads the box.
    void RequestFrom(const QStringList& faults, std::string& box, std::vector<std::string>& lines)
    {
        const std::string log = m_files.File("devsim.log");
        QStringList args{"--udp", "127.0.0.1:0", "--serial", "4711", "--log", QString::fromStdString(log)};
        args << faults;
        DevsimProgram devsim(args);
        ASSERT_TRUE(devsim.WaitReady()) << devsim.Errors();
        StartWindows();
        g_Data.pProfile->device_type = 1;
        ConnectUdp(static_cast<std::uint16_t>(devsim.Port("udp")));
        testsupport::DialogAnswerer<CAboutDlg> answer([&](CAboutDlg& dlg) {
            lines = dlg.ListLines();
            dlg.Controls().Get<QPushButton>(IDC_ABOUT_REQUEST_DIAGNOSTICS)->click();
            // The box waits for nothing: it says what came once it knows.
            EXPECT_TRUE(PumpUntil([&] { return dlg.DiagnosticsBoxText() != CAboutDlg::kWaitText; }, 15000));
            box = dlg.DiagnosticsBoxText();
            EXPECT_TRUE(dlg.Controls().IsShown(IDC_ABOUT_DIAGNOSTICS));
            Grab(dlg, faults.isEmpty() ? "about-diagnostics" : "about-no-diagnostics");
            dlg.accept();
        });
        ASSERT_TRUE(FromMenu(ID_APP_ABOUT));
        ASSERT_EQ(answer.Answered(), 1);
        // Whether or not the diagnostics came, the notes are read again.
        ASSERT_TRUE(PumpUntil([&] { return Count(LoggedKinds(log), "REQ_MISC_DATA") > 0; }, 15000));
        EXPECT_EQ(Count(LoggedKinds(log), "REQ_DIAGNOSTIC_DATA"), 1);
    }
};

TEST_F(AboutBoxDiagnostics, AnsweredDiagnosticsAreShown)
{
    std::string box;
    std::vector<std::string> lines;
    RequestFrom({}, box, lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind(CGlobalData::GetDeviceModelName(1), 0), 0u) << lines[0];
    EXPECT_EQ(box.rfind("Firmware: ", 0), 0u) << box;
    EXPECT_NE(box.find("Diagnostic Data"), std::string::npos);
}

TEST_F(AboutBoxDiagnostics, UnansweredDiagnosticsAreSaidNotToHaveCome)
{
    std::string box;
    std::vector<std::string> lines;
    RequestFrom({"--fault", "noreply=DIAGNOSTIC_DATA"}, box, lines);
    EXPECT_EQ(box, CAboutDlg::kNoAnswerText);
}

} // namespace
