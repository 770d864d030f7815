// The spectrum windows in the running program: each opens from its menu
// item, its toolbar button and its key; the windows follow the plot cursor;
// the spectra list's row menu acts on its row; and a spectrum file is
// searched for peaks, calibrated from two of them and saved with both.
#include "tests/app/WindowsFixture.h"

#include "spectrum/dialogs/CalibrateDlg.h"
#include "spectrum/dialogs/LibListDlg.h"
#include "spectrum/dialogs/PeakDlg.h"
#include "spectrum/dialogs/PeakReportDlg.h"
#include "spectrum/dialogs/RoiDlg.h"
#include "spectrum/dialogs/SpectraListDisplay.h"
#include "spectrum/dialogs/SpectrumDlg.h"
#include "tests/spectrum/Peaks.h"
#include "tests/ui/PrintToPdf.h"
#include "ui/lists/ListCtrlEx.h"

#include <QClipboard>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

using namespace apptest;

namespace {

class SpectrumWindowCommands : public WindowsFrame {
protected:
    CSpectraListDisplay& SpectraList() { return *g_Data.spectraListWnd; }
    CCalibrateDlg& Calibrate() { return *g_Data.calibrateDlg; }
    // Opens the spectra list window's row menu on row and chooses command id.
    bool FromRowMenu(int row, UINT id)
    {
        CSpectraListDisplay& list = SpectraList();
        const int uy = list.DialogUnitY();
        const QPoint at = list.List()->viewport()->mapToGlobal(QPoint(5, row * uy + uy / 2));
        ChooseFromNextPopup(id);
        list.OnContextMenu(at);
        platform::PumpWait(20);
        return Chosen();
    }
    std::string Pane0() { return Frame().StatusBar().GetPaneText(0).toStdString(); }
};

} // namespace

TEST_F(SpectrumWindowCommands, EachWindowOpensFromItsMenuItemButtonAndKey)
{
    StartWindows();
    // The spectra list: View menu, F6, and the message outside programs send.
    ASSERT_TRUE(FromMenu(ID_VIEW_SPECTRA_LIST));
    EXPECT_TRUE(SpectraList().IsCreated());
    Grab(SpectraList(), "spectra-list");
    SpectraList().close();
    FrameKey(Qt::Key_F6);
    EXPECT_TRUE(SpectraList().IsCreated());
    SpectraList().close();
    ASSERT_TRUE(FromPlotMenu(ID_VIEW_SPECTRA_LIST));
    EXPECT_TRUE(SpectraList().IsCreated());
    SpectraList().close();
    Frame().PostMessage(WM_REFRESH_SPECTRA_LIST, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return SpectraList().IsCreated(); }, 15000));
    SpectraList().close();

    // Calibrate: Analyze menu, F5, the context menu, the toolbar; it follows
    // the plot cursor while it is up.
    const auto calibrateOpens = [&](const std::function<void()>& open) {
        open();
        const bool up = Calibrate().IsUp();
        Calibrate().OnCancel();
        return up;
    };
    EXPECT_TRUE(calibrateOpens([&] { ASSERT_TRUE(FromMenu(ID_ANALYZE_CALIBRATE)); }));
    EXPECT_TRUE(calibrateOpens([&] { FrameKey(Qt::Key_F5); }));
    EXPECT_TRUE(calibrateOpens([&] { ASSERT_TRUE(FromPlotMenu(ID_ANALYZE_CALIBRATE)); }));
    EXPECT_TRUE(calibrateOpens([&] { ASSERT_TRUE(FromToolbar(ID_ANALYZE_CALIBRATE)); }));
    Calibrate().ShowModeless();
    Plot().SetCursorChannel(1234);
    EXPECT_EQ(Calibrate().Controls().GetText(IDC_CALIB_CHANNEL), "1234");
    Grab(Calibrate(), "calibrate");
    Calibrate().OnCancel();

    // Peak search: modal, from the Analyze menu, the toolbar and the S key.
    int searches = 0;
    testsupport::DialogAnswerer<CPeakDlg> peak([&](CPeakDlg& d) {
        ++searches;
        EXPECT_TRUE(d.isModal());
        if (searches == 1)
            Grab(d, "peak-search");
        d.reject();
    });
    ASSERT_TRUE(FromMenu(ID_ANALYZE_PEAK_SEARCH));
    ASSERT_TRUE(FromToolbar(ID_ANALYZE_PEAK_SEARCH));
    PlotKey(Qt::Key_S);
    EXPECT_EQ(searches, 3);

    // The spectrum dialog: a new expression, and the active spectrum's
    // properties.
    std::vector<std::string> titles;
    testsupport::DialogAnswerer<CSpectrumDlg> properties([&](CSpectrumDlg& d) {
        titles.push_back(d.windowTitle().toStdString());
        Grab(d, titles.size() == 1 ? "expression" : "properties");
        d.Controls().Get<QPushButton>(IDCANCEL)->click();
    });
    ASSERT_TRUE(FromMenu(ID_ANALYZE_EXPRESSION));
    ASSERT_TRUE(FromMenu(ID_FILE_MODIFY));
    EXPECT_EQ(titles, (std::vector<std::string>{"Define Expression", "Modify Spectrum Properties"}));
    EXPECT_EQ(g_Data.spectraList.m_nCount, 1) << "cancelled: nothing added";

    // Define ROI from the toolbar.
    ASSERT_TRUE(FromToolbar(ID_ANALYZE_DEFINE_ROI));
    EXPECT_TRUE(g_Data.roiDlg->IsUp());
    g_Data.roiDlg->OnCancel();

    // Show Library: greyed until a library is loaded, then its window.
    EXPECT_TRUE(MenuState(ID_ANALYZE_SHOW_LIBRARY) & MF_GRAYED);
    ASSERT_TRUE(testsupport::WriteFile(FilePath("lines.lib"), "5.895, Mn Ka\r\n6.490, Mn Kb\r\n"));
    m_prompter.fileAnswers.push_back({FilePath("lines.lib")});
    ASSERT_TRUE(FromMenu(ID_ANALYZE_LOAD_LIBRARY));
    ASSERT_GT(g_Data.lib.m_nLines, 0);
    ASSERT_TRUE(FromMenu(ID_ANALYZE_SHOW_LIBRARY));
    CLibListDlg* library = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* l = dynamic_cast<CLibListDlg*>(w); l && l->isVisible())
            library = l;
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->IsUp());
    Grab(*library, "library");
    library->close();
    EXPECT_TRUE(m_prompter.shown.empty());
}

TEST_F(SpectrumWindowCommands, TheRowMenuActsOnTheSpectrumOfItsRow)
{
    StartWindows();
    AppPrinterGuard printer;
    CSpectrum* a = OpenFile("a.mca", "A");
    CSpectrum* b = OpenFile("b.mca", "B");
    ASSERT_EQ(g_Data.spectraList.m_nCount, 3);
    ASSERT_TRUE(FromMenu(ID_VIEW_SPECTRA_LIST));

    // Hide: row 1 (A) while B stays active; the highlight goes.
    ASSERT_TRUE(FromRowMenu(1, ID_SLIST_HIDE));
    EXPECT_EQ(a->m_bHidden, 1);
    EXPECT_EQ(b->m_bHidden, 0);
    EXPECT_EQ(SpectraList().Logic().m_nHighlight, -1);
    ASSERT_TRUE(FromRowMenu(1, ID_SLIST_HIDE));
    EXPECT_EQ(a->m_bHidden, 0) << "the item reads Show and shows it again";

    // Modify: the properties of A, not of the active B.
    std::string tag;
    testsupport::DialogAnswerer<CSpectrumDlg> modify([&](CSpectrumDlg& d) {
        tag = d.Controls().GetText(IDC_SPECTRUM_TAG);
        d.Controls().SetText(IDC_SPECTRUM_DESCRIPTION, "renamed from the list");
        d.Controls().Get<QPushButton>(IDOK)->click();
    });
    ASSERT_TRUE(FromRowMenu(1, ID_SLIST_MODIFY));
    EXPECT_EQ(tag, "A");
    EXPECT_EQ(a->m_header.m_strDescription, "renamed from the list");

    // Copy ROI and Print ROI: the regions of the row's spectrum.
    a->AddRoi(100, 120);
    ASSERT_TRUE(FromRowMenu(2, ID_COPY_ROI));
    EXPECT_EQ(Pane0(), "No ROIs in spectrum.") << "B has none";
    ASSERT_TRUE(FromRowMenu(1, ID_COPY_ROI));
    EXPECT_EQ(Pane0(), "Copying of ROIs to clipboard was successful.");
    EXPECT_EQ(QApplication::clipboard()->text().count(QLatin1Char('\n')), 2);
    m_prompter.onPrintDialog = AnswerWithPdf(FilePath("a-rois.pdf"));
    ASSERT_TRUE(FromRowMenu(1, ID_PRINT_ROI));
    EXPECT_EQ(Pane0(), "Printing of ROIs was successful.");
    EXPECT_EQ(PdfPageCount(FilePath("a-rois.pdf")), 1);
    // The print dialog cancelled: no failure, and the pane keeps its text.
    m_prompter.onPrintDialog = nullptr;
    ASSERT_TRUE(FromRowMenu(1, ID_PRINT_ROI));
    EXPECT_EQ(Pane0(), "Printing of ROIs was successful.");

    // Revert: A reads its file again (the regions go, the description too).
    ASSERT_TRUE(FromRowMenu(1, ID_SLIST_REVERT));
    EXPECT_EQ(a->m_header.m_strDescription, "fixture");
    EXPECT_EQ(a->m_roi.m_nCount, 0);

    // Save As: A under a new name.
    m_prompter.fileAnswers.push_back({FilePath("a2.mca")});
    ASSERT_TRUE(FromRowMenu(1, ID_SLIST_SAVE_AS));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(FilePath("a2.mca"))));

    // Close: the live spectrum becomes active and A goes; the live one stays.
    ASSERT_TRUE(FromRowMenu(1, ID_SLIST_CLOSE));
    ASSERT_EQ(g_Data.spectraList.m_nCount, 2);
    EXPECT_EQ(g_Data.spectraList.m_nActive, 0);
    EXPECT_EQ(g_Data.spectraList.m_apSpectra[1], b);
    EXPECT_EQ(SpectraList().List()->count(), 2) << "the window follows the list";
    // The live spectrum's row: refused (Close makes it the active one
    // first, which is what the refusal names).
    ASSERT_TRUE(FromRowMenu(0, ID_SLIST_CLOSE));
    EXPECT_EQ(g_Data.spectraList.m_nCount, 2);
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{"The active spectrum can't be closed!"});
}

namespace {

// The window is the application's active one. (A tool window counts as
// active already while the main window that owns it is: a wait for that
// would end before the window has the keys.)
bool HasTheKeys(QWidget& window)
{
    return apptest::PumpUntil([&] { return QApplication::activeWindow() == &window; }, 5000);
}

} // namespace

// F6 and View > Spectra List bring the window up in front, from behind the
// main window and from being minimised; a refresh the program asks for
// leaves the keys where they are.
TEST_F(SpectrumWindowCommands, OpeningTheSpectraListAgainBringsItToTheFront)
{
    StartWindows();
    ASSERT_TRUE(FromMenu(ID_VIEW_SPECTRA_LIST));
    ASSERT_TRUE(HasTheKeys(SpectraList()));
    FrameKey(Qt::Key_F6);
    EXPECT_TRUE(HasTheKeys(SpectraList())) << "F6 from behind the main window";

    Activate();
    SpectraList().showMinimized();
    ASSERT_TRUE(SpectraList().isMinimized());
    ASSERT_TRUE(FromMenu(ID_VIEW_SPECTRA_LIST));
    EXPECT_FALSE(SpectraList().isMinimized());
    EXPECT_TRUE(HasTheKeys(SpectraList())) << "View > Spectra List when minimised";

    Activate();
    Frame().PostMessage(WM_REFRESH_SPECTRA_LIST, 0, 0);
    platform::PumpWait(100);
    EXPECT_EQ(QApplication::activeWindow(), &Frame());
}

// The row menu's commands act on the row under it, and no key of the
// window runs them: no item names a key (the main window's Ctrl+S, Ctrl+R
// and Ctrl+T are Save As..., Copy Spectrum Data and the noise test).
TEST_F(SpectrumWindowCommands, TheRowMenuNamesNoKeyThatRunsAnotherCommand)
{
    StartWindows();
    ASSERT_TRUE(FromMenu(ID_VIEW_SPECTRA_LIST));
    CCustomODMenu menu;
    SpectraList().BuildContextMenu(menu, 0);
    for (UINT id : {ID_SLIST_HIDE, ID_SLIST_REVERT, ID_SLIST_SAVE, ID_SLIST_SAVE_AS, ID_SLIST_MODIFY, ID_SLIST_CLOSE,
                    ID_PRINT_ROI, ID_COPY_ROI}) {
        CCustomODMenuData* item = menu.FindMenuItemData(id);
        ASSERT_NE(item, nullptr) << id;
        const std::string text = item->GetText();
        EXPECT_EQ(text.find('\t'), std::string::npos) << text;
    }
    menu.DestroyMenu();
}

// Open a spectrum file, search it for peaks, calibrate from two peaks found
// and save: the saved file holds the regions and the calibration.
TEST_F(SpectrumWindowCommands, PeaksFoundCalibratedAndSavedWithTheFile)
{
    StartWindows();
    // 1024 channels, two peaks (channels 300.3 and 700.6), uncalibrated.
    ASSERT_TRUE(testsupport::WriteFile(FilePath("peaks.mca"), TwoPeakFileText()));
    m_prompter.fileAnswers.push_back({FilePath("peaks.mca")});
    ASSERT_TRUE(FromMenu(ID_FILE_OPEN));
    CSpectrum* s = Active();
    ASSERT_EQ(s->m_header.m_strTag, "peaks");
    ASSERT_EQ(s->m_calibrate.m_bValid, 0);

    // The peak search from the Analyze menu puts its regions in place of
    // the spectrum's.
    g_Data.pProfile->peak_width = 5;
    g_Data.pProfile->peak_search_sens = 5.0;
    testsupport::DialogAnswerer<CPeakReportDlg> results([](CPeakReportDlg& report) {
        EXPECT_EQ(report.windowTitle().toStdString().rfind("Peak Search Results", 0), 0u);
        EXPECT_EQ(report.List().GetItemCount(), 2);
        report.reject();
    });
    testsupport::DialogAnswerer<CPeakDlg> search([](CPeakDlg& d) {
        d.Controls().Get<QPushButton>(IDC_PEAK_SEARCH_ALL)->click();
        d.Controls().Get<QPushButton>(IDC_PEAK_REPLACE_ROI_LIST)->click();
        d.Controls().Get<QPushButton>(IDOK)->click();
    });
    ASSERT_TRUE(FromMenu(ID_ANALYZE_PEAK_SEARCH));
    ASSERT_EQ(results.Answered(), 1);
    ASSERT_EQ(s->m_roi.m_nCount, 2);
    const double centroids[2] = {s->m_roi.ElementAt(0).m_dCentroid, s->m_roi.ElementAt(1).m_dCentroid};
    EXPECT_NEAR(centroids[0], 300.3, 0.5);
    EXPECT_NEAR(centroids[1], 700.6, 0.5);

    // Calibrate (F5): each peak selected by moving the cursor onto it, its
    // centroid taken, its energy typed.
    FrameKey(Qt::Key_F5);
    ASSERT_TRUE(Calibrate().IsUp());
    ui::CControlMap& c = Calibrate().Controls();
    const double energies[2] = {3.0, 7.0};
    for (int i = 0; i < 2; ++i) {
        Plot().SetCursorChannel(s->ChannelToPlot(static_cast<int>(centroids[i])));
        ASSERT_EQ(s->m_roi.m_nSelected, i);
        c.Get<QPushButton>(IDC_CALIB_CENTROID)->click();
        c.SetText(IDC_CALIB_VALUE, i == 0 ? "3.0" : "7.0");
        c.Get<QPushButton>(IDC_CALIB_ADD)->click();
    }
    c.SetText(IDC_CALIB_UNITS, "keV");
    c.Get<QPushButton>(IDOK)->click();
    ASSERT_EQ(s->m_calibrate.m_nPoints, 2);
    EXPECT_TRUE(m_prompter.shown.empty());

    // Save As (Ctrl+S) under a new name.
    m_prompter.fileAnswers.push_back({FilePath("calibrated.mca")});
    FrameKey(Qt::Key_S, Qt::ControlModifier);
    CSpectrum saved;
    ASSERT_EQ(ReadSpectrumFile(FilePath("calibrated.mca"), &saved), 0);
    ASSERT_EQ(saved.m_roi.m_nCount, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(saved.m_roi.ElementAt(i).m_nStart, s->m_roi.ElementAt(i).m_nStart) << i;
        EXPECT_EQ(saved.m_roi.ElementAt(i).m_nEnd, s->m_roi.ElementAt(i).m_nEnd) << i;
    }
    ASSERT_EQ(saved.m_calibrate.m_nPoints, 2);
    EXPECT_EQ(saved.m_calibrate.m_strLabel, "keV");
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(saved.ChannelToEnergy(centroids[i]), energies[i], 0.01) << i;
}
