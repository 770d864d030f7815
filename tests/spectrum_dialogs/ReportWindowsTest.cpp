// The windows of the region tables as the operator uses them: the ROI
// report (rows, sorting, title, print, copy, context menu, the Details
// buttons and the main window's report commands), the library window near
// the plot cursor, and the floating ROI table.
#include "res/resource.h"
#include "spectrum/dialogs/LibListDlg.h"
#include "spectrum/dialogs/PeakDlg.h"
#include "spectrum/dialogs/PeakReportDlg.h"
#include "spectrum/dialogs/RoiDlg.h"
#include "spectrum/dialogs/RoiListDisplay.h"
#include "spectrum/dialogs/RoiTableLogic.h"
#include "spectrum/dialogs/SpectraListDisplay.h"
#include "spectrum/dialogs/SpectrumWindows.h"
#include "tests/spectrum_dialogs/RegionFixture.h"
#include "tests/support/DialogAnswerer.h"
#include "tests/ui/HeaderClick.h"
#include "tests/ui/PrintToPdf.h"
#include "tests/ui/TextFit.h"
#include "ui/lists/ListCtrlEx.h"
#include "ui/lists/SGenList.h"

#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QPushButton>

#include <cstdio>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Collects one column's texts in the list's current row order, so after a header click it shows
// the sort.
std::vector<std::string> Column(CListCtrlEx& list, int col)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.GetItemCount(); ++i)
        out.push_back(list.GetItemText(i, col));
    return out;
}

// Reads every cell row by row, in the same shape as the logic's Rows(), so the two compare
// directly.
Rows Cells(CListCtrlEx& list)
{
    Rows rows(static_cast<std::size_t>(list.GetItemCount()));
    for (int i = 0; i < list.GetItemCount(); ++i)
        for (int c = 0; c < list.GetColumnCount(); ++c)
            rows[static_cast<std::size_t>(i)].push_back(list.GetItemText(i, c));
    return rows;
}

// True when the command's item in the popup is greyed; the item is found by command id, not by
// position.
bool Grayed(HMENU popup, UINT id)
{
    return (GetMenuState(popup, id, MF_BYCOMMAND) & MF_GRAYED) != 0;
}

std::string ClipboardText()
{
    return QApplication::clipboard()->text().toStdString();
}

// Region tables fixture plus the spectrum's start time, the printer guard and a temporary folder
// for the PDFs the tests print.
class ReportWindows : public RegionTables {
protected:
    void SetUp() override
    {
        RegionTables::SetUp();
        // Bounded by the buffer's size; the header text in PeakResults repeats this time after the
        // file name.
        std::snprintf(s->m_szStartTime, sizeof s->m_szStartTime, "%s", "05/06/2024 10:11:12");
    }
    void TearDown() override
    {
        // Closes the windows spectrumwindows may have opened before the base fixture's state goes.
        spectrumwindows::Destroy();
        RegionTables::TearDown();
    }
    CPeakReportRequest PeakResults() const
    {
        return {"Peak Search Results", "run.mca  05/06/2024 10:11:12", "xray.lib", s};
    }

    AppPrinterGuard m_appPrinter;
    testsupport::TempDir m_dir;
};

} // namespace

TEST_F(ReportWindows, ReportWindowShowsEveryStatusSortsByTypeAndNamesTheLibrary)
{
    // A place from where the whole report lies on the screen.
    Profile().roi_list_hpos = 30;
    Profile().roi_list_vpos = 80;
    CPeakReportDlg dlg(lib, settings);
    dlg.Take(PeakResults());
    dlg.CreateModeless();
    ASSERT_TRUE(dlg.isVisible()) << "an interactive report shows itself";
    EXPECT_EQ(dlg.windowModality(), Qt::ApplicationModal) << "the other windows wait for it";
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Peak Search Results - xray.lib"));
    // The window opens at the report place stored in the profile.
    EXPECT_EQ(dlg.pos(), QPoint(30, 80));

    CListCtrlEx& list = dlg.List();
    const std::vector<CReportColumn> columns = dlg.Logic().Columns();
    ASSERT_EQ(list.GetColumnCount(), 9);
    for (int c = 0; c < 9; ++c) {
        const CReportColumn& want = columns[static_cast<std::size_t>(c)];
        EXPECT_EQ(list.GetColumnTitle(c), want.heading);
        EXPECT_GE(list.GetColumnWidth(c), want.width) << "wider where the font needs it";
        EXPECT_EQ(list.HeaderToolTipText(c), want.tip);
    }
    EXPECT_EQ(list.GetColumnFormat(7) & LVCFMT_JUSTIFYMASK, LVCFMT_CENTER);
    EXPECT_EQ(list.GetColumnFormat(8) & LVCFMT_JUSTIFYMASK, LVCFMT_LEFT);
    // The list shows exactly the logic's rows, in the same order.
    EXPECT_EQ(Cells(list), dlg.Logic().Rows());
    EXPECT_EQ(Column(list, 7), (std::vector<std::string>{"INVALID", "BAD", "MARGINAL", "GOOD"}));
    EXPECT_EQ(Column(list, 8), (std::vector<std::string>{"No match", "No match", "No match", "Fe Ka"}));
    Grab(dlg, "roi-report");

    // Numbers sort as numbers, in either direction; texts without case.
    struct Click {
        int col;
        std::vector<std::string> column; // afterwards
    } const clicks[] = {
        {0, {"6", "51", "151", "251"}},
        {0, {"251", "151", "51", "6"}},
        {3, {"0", "0", "1235", "15000"}},
        {3, {"15000", "1235", "0", "0"}},
        {7, {"BAD", "GOOD", "INVALID", "MARGINAL"}},
    };
    // Clicking the same header again reverses the order. Column 0 goes 6 to 251, then back. Net
    // areas compare as numbers, so 1235 comes before 15000. Statuses fall in alphabetical order.
    for (const Click& c : clicks) {
        ClickHeader(list, c.col);
        EXPECT_EQ(Column(list, c.col), c.column) << "column " << c.col;
    }

    // It grows with the list in it, not below its first size.
    const QSize first = dlg.size();
    const QSize listSize = list.size();
    dlg.resize(first + QSize(100, 60));
    EXPECT_EQ(list.size(), listSize + QSize(100, 60));
    // Shrinking below the opening size leaves the window at that size.
    dlg.resize(first - QSize(40, 40));
    EXPECT_EQ(dlg.size(), first);

    dlg.move(90, 100);
    // Closing an interactive report writes its current place, 90 and 100, into the profile.
    dlg.DestroyWindow();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(Profile().roi_list_hpos, 90);
    EXPECT_EQ(Profile().roi_list_vpos, 100);
}

TEST_F(ReportWindows, ReportPrintsItsPagesAndCopiesItsTable)
{
    // Enough regions for a second page.
    for (int i = 0; i < 82; ++i)
        Region(610 + 5 * i, 613 + 5 * i, ROI_STATUS_GOOD, {.gross = 10, .net = 5});
    // Kept to show at the end that a hidden report does not store its place.
    const int place = Profile().roi_list_hpos;
    CPeakReportDlg dlg(lib, settings);
    dlg.Take(PeakResults());
    // Zero makes the report non-interactive: it is built but not shown.
    dlg.Logic().m_bInteractive = 0;
    dlg.CreateModeless();
    EXPECT_FALSE(dlg.isVisible()) << "made for printing and copying only";

    const std::string pdf = m_dir.File("report.pdf");
    int dialogs = 0;
    // The print dialog is answered by printing to this PDF, and each time it is shown the counter
    // goes up.
    m_prompter.onPrintDialog = AnswerWithPdf(pdf, &dialogs);
    ASSERT_EQ(dlg.Print(), 1);
    EXPECT_EQ(dialogs, 1) << "the printer is chosen first";
    // The pages the list lays out for this title must match the PDF's page count; 86 rows need at
    // least two.
    const auto pages = dlg.List().LayoutPrint("Peak Search Results", dlg.List().m_printTime).size();
    EXPECT_GE(pages, 2u);
    EXPECT_EQ(PdfPageCount(pdf), static_cast<int>(pages));
    const std::string text = PdfText(pdf);
    // The header's two lines: the file and start time, and the library.
    for (const char* want : {"Peak Search Results", "run.mca 05/06/2024 10:11:12", "xray.lib", "Page : 2", "MARGINAL",
                             "Fe Ka", "Uncertainty"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    // No message box was shown for a print that worked.
    EXPECT_TRUE(m_prompter.shown.empty());

    // A cancelled print dialog: nothing, and nothing said.
    m_prompter.onPrintDialog = nullptr;
    // With no answer the print dialog counts as cancelled: Print returns kPrintCancelled and no
    // box appears.
    EXPECT_EQ(dlg.Print(), reportlist::kPrintCancelled);
    EXPECT_TRUE(m_prompter.shown.empty());

    ASSERT_EQ(dlg.CopyToClipboard(), 1);
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    // 86 rows are the four fixture regions plus the 82 added. Splitting at LF gives the heading
    // line, the rows and an empty string after the final LF.
    ASSERT_EQ(lines.size(), 86 + 2) << "headings, 86 rows, and the last line's end";
    EXPECT_EQ(lines[0], QStringLiteral("Start\tEnd\tFWHM (N)\tNet Area\tGross Area\tCentroid (N)\tUncertainty\tStatus\t"
                                       "Element\t"));
    // The fourth data line is the good region: its width to three decimals here, where the ROI
    // table gives four, and its library match last.
    EXPECT_EQ(lines[4], QStringLiteral("251\t301\t5.250\t15000\t20000\t276\t0.75\tGOOD\tFe Ka\t"));
    EXPECT_TRUE(lines.back().isEmpty());
    dlg.DestroyWindow();
    // Non-interactive, so the place read before creation is untouched.
    EXPECT_EQ(Profile().roi_list_hpos, place) << "only an interactive report remembers its place";
}

TEST_F(ReportWindows, ReportWithoutRowsNeitherPrintsNorCopiesAndGreysItsMenu)
{
    CPeakReportDlg full(lib, settings);
    full.Take(PeakResults());
    full.Logic().m_bInteractive = 0;
    full.CreateModeless();
    // With rows, Print and Copy are the popup's only two items, both enabled and each with its
    // icon.
    full.BuildContextMenu();
    HMENU popup = full.Menu().GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(GetMenuItemCount(popup), 2);
    EXPECT_EQ(GetMenuItemID(popup, 0), static_cast<UINT>(ID_ROI_PRINT));
    EXPECT_EQ(GetMenuItemID(popup, 1), static_cast<UINT>(ID_ROI_COPY));
    EXPECT_FALSE(Grayed(popup, ID_ROI_PRINT));
    EXPECT_FALSE(Grayed(popup, ID_ROI_COPY));
    EXPECT_EQ(full.Menu().FindMenuItemData(ID_ROI_PRINT)->m_nIconBitmap, IDB_PRINT);
    EXPECT_EQ(full.Menu().FindMenuItemData(ID_ROI_COPY)->m_nIconBitmap, IDB_COPY);
    // The test destroys each menu it built once the checks are done.
    full.Menu().DestroyMenu();

    // An empty spectrum gives a report with no rows, and both menu items are greyed.
    s->m_roi.RemoveAll();
    CPeakReportDlg empty(lib, settings);
    empty.Take({"Regions of Interest Details", "", "", s});
    empty.Logic().m_bInteractive = 0;
    empty.CreateModeless();
    empty.BuildContextMenu();
    popup = empty.Menu().GetSubMenu(0);
    EXPECT_TRUE(Grayed(popup, ID_ROI_PRINT));
    EXPECT_TRUE(Grayed(popup, ID_ROI_COPY));
    empty.Menu().DestroyMenu();

    int dialogs = 0;
    m_prompter.onPrintDialog = AnswerWithPdf(m_dir.File("none.pdf"), &dialogs);
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    // On an empty report Print and Copy return 0 without opening the print dialog, leave the
    // clipboard as it was set and show no box.
    EXPECT_EQ(empty.Print(), 0);
    EXPECT_EQ(empty.CopyToClipboard(), 0);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(ClipboardText(), "kept");
    EXPECT_TRUE(m_prompter.shown.empty());
}

TEST_F(ReportWindows, DetailsButtonsAndTheMainWindowsCommandsOpenTheReport)
{
    // These routes read the global library, not the fixture's, so it needs the line and the file
    // name too.
    g_Data.lib.LoadText("276.5, Fe Ka\n");
    g_Data.lib.m_strFileName = "xray.lib";
    std::vector<std::string> titles;
    std::vector<int> rows;
    // Answers every report that opens: records its title and row count, then closes it.
    testsupport::DialogAnswerer<CPeakReportDlg> answer([&](CPeakReportDlg& report) {
        titles.push_back(report.windowTitle().toStdString());
        rows.push_back(report.List().GetItemCount());
        report.reject();
    });

    CRoiDlg roi;
    roi.ShowModeless();
    ASSERT_TRUE(roi.Controls().IsEnabled(IDC_ROI_DETAILS));
    // First route: the ROI dialog's Details button.
    roi.Controls().Get<QPushButton>(IDC_ROI_DETAILS)->click();
    roi.OnCancel();

    CPeakDlg peak;
    // Second route: the Peak Search dialog's ROI Details handler. The third is the main window's
    // command below.
    peak.OnRoiDetails();

    EXPECT_TRUE(spectrumwindows::ShowRoiDetails());
    ASSERT_EQ(answer.Answered(), 3);
    EXPECT_EQ(titles, std::vector<std::string>(3, "Regions of Interest Details - xray.lib"));
    EXPECT_EQ(rows, std::vector<int>(3, 4));

    s->m_roi.RemoveAll();
    // With no regions the command returns false and opens no report, so the count stays at three.
    EXPECT_FALSE(spectrumwindows::ShowRoiDetails()) << "nothing to show";
    EXPECT_EQ(answer.Answered(), 3);
}

TEST_F(ReportWindows, PrintRoiAndCopyRoiReportWhatTheyDid)
{
    const int place = Profile().roi_list_hpos;
    // Copy puts the report text on the clipboard and returns the status line; the five LFs are the
    // heading and one per region.
    ASSERT_EQ(spectrumwindows::CopyRoi(), "Copying of ROIs to clipboard was successful.");
    EXPECT_EQ(ClipboardText().substr(0, 6), "Start\t");
    EXPECT_EQ(QApplication::clipboard()->text().count(QLatin1Char('\n')), 5) << "headings and four regions";

    m_prompter.onPrintDialog = AnswerWithPdf(m_dir.File("rois.pdf"));
    EXPECT_EQ(spectrumwindows::PrintRoi(), "Printing of ROIs was successful.");
    EXPECT_EQ(PdfPageCount(m_dir.File("rois.pdf")), 1);
    EXPECT_NE(PdfText(m_dir.File("rois.pdf")).find("Regions of Interest Details"), std::string::npos);
    // A cancel is no failure: nothing to say. A printout that cannot be
    // made is one, told in its box and in the result.
    m_prompter.onPrintDialog = nullptr;
    // A cancelled print returns an empty string and shows no box.
    EXPECT_EQ(spectrumwindows::PrintRoi(), "");
    EXPECT_TRUE(m_prompter.shown.empty());
    // A folder that does not exist makes the PDF fail: the failure text is returned and one box
    // carries the message.
    m_prompter.onPrintDialog = AnswerWithPdf(m_dir.File("no such folder/rois.pdf"));
    EXPECT_EQ(spectrumwindows::PrintRoi(), "Printing of ROIs failed.");
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{"Failed to print list control contents!"});
    // Clears the recorded boxes and the print answer for the steps after.
    m_prompter.shown.clear();
    m_prompter.onPrintDialog = nullptr;
    EXPECT_EQ(Profile().roi_list_hpos, place) << "the hidden report leaves the place alone";

    // From the spectra list window's row menu: the spectrum of that row.
    spectrumwindows::Create(nullptr, nullptr);
    AddPlain(2, "S2");
    // Opening the row menu on the list's last row, the added S2, makes the ROI commands act on
    // that spectrum and not on the active one.
    g_Data.spectraListWnd->Logic().OpenMenu(List().m_nCount - 1);
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    EXPECT_EQ(spectrumwindows::CopyRoi(), "No ROIs in spectrum.") << "S2 has none, the active S1 has four";
    // Clears that row, so the commands go back to the active spectrum.
    spectrumwindows::ClearSpectraListHighlight();

    s->m_roi.RemoveAll();
    // With the active spectrum emptied, both commands report no ROIs and the clipboard keeps its
    // text.
    EXPECT_EQ(spectrumwindows::CopyRoi(), "No ROIs in spectrum.");
    EXPECT_EQ(spectrumwindows::PrintRoi(), "No ROIs in spectrum.");
    EXPECT_EQ(ClipboardText(), "kept");
}

TEST_F(ReportWindows, LibraryWindowListsTheLinesNearThePlotCursor)
{
    // Without a library the command does nothing and no library window exists.
    EXPECT_FALSE(spectrumwindows::CanShowLibrary()) << "no library loaded";
    spectrumwindows::ShowLibrary();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(dynamic_cast<CLibListDlg*>(w), nullptr);

    CLib& library = g_Data.lib;
    library.LoadText("5.4, a\n5.5, b\n6.0, c\n6.5, d\n6.6, e\n");
    library.m_strFileName = "xray.lib";
    Profile().library_sens = 0.5;
    Profile().lib_list_hpos = 30;
    Profile().lib_list_vpos = 40;
    Profile().lib_list_width = 200;
    Profile().lib_list_height = 250;
    double cursor = 160.0; // channel 10: 6 keV
    // The hook reads the cursor from this local variable by reference, so later changes reach the
    // window.
    SpectrumHooks().getPlotView = [&cursor](CPlotView& view) {
        view.cursor = cursor;
        return true;
    };
    ASSERT_TRUE(spectrumwindows::CanShowLibrary());
    spectrumwindows::ShowLibrary();
    CLibListDlg* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* lib = dynamic_cast<CLibListDlg*>(w))
            window = lib;
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    // The flag is set while the window is up and cleared when it closes.
    EXPECT_EQ(library.m_bWindowUp, 1);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Library - xray.lib"));
    EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(30, 40));
    EXPECT_EQ(window->height(), 250);
    EXPECT_GE(window->width(), 200) << "as wide as its columns need";
    CListCtrlEx& list = window->List();
    EXPECT_EQ(list.geometry(), QRect(5, 5, window->width() - 10, 240)) << "the client area less 10 pixels each way";
    EXPECT_EQ(list.HeaderToolTipText(0), "X-ray Line Energy");
    EXPECT_EQ(list.HeaderToolTipText(1), "Element and X-ray Line");
    EXPECT_GE(list.GetColumnWidth(0), 55);
    // The second column takes all the room the first one leaves.
    EXPECT_EQ(list.GetColumnWidth(0) + list.GetColumnWidth(1), list.ColumnsRoom()) << "the labels take the rest";
    EXPECT_EQ(Cells(list), (Rows{{"5.50", "b"}, {"6", "c"}, {"6.50", "d"}})) << "both ends of 6 +- 0.5 keV";
    Grab(*window, "library");

    ClickHeader(list, 0);
    ClickHeader(list, 0);
    // Two clicks sort the energies in descending order; the copy below follows the displayed
    // order, with a tab after each cell.
    EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"d", "c", "b"}));

    ASSERT_EQ(window->Copy(), 1);
    EXPECT_EQ(ClipboardText(), "Energy\tElement\t\n6.50\td\t\n6\tc\t\n5.50\tb\t\n");

    // The cursor moves: channel 9 is 5.5 keV.
    cursor = 144.0;
    // Position 144 at 16 per channel is channel 9, 5.5 keV. The window of 5.0 to 6.0 keV lists a,
    // b and c, back in ascending order.
    spectrumwindows::CursorChannel(9);
    EXPECT_EQ(Cells(list), (Rows{{"5.40", "a"}, {"5.50", "b"}, {"6", "c"}}));
    // 8000 is channel 500, far beyond every line, so the list empties and Print and Copy are
    // greyed.
    cursor = 16.0 * 500;
    spectrumwindows::CursorChannel(500);
    EXPECT_EQ(list.GetItemCount(), 0);
    window->BuildContextMenu();
    HMENU popup = window->Menu().GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(GetMenuItemID(popup, 0), static_cast<UINT>(ID_LIBRARY_PRINT));
    EXPECT_TRUE(Grayed(popup, ID_LIBRARY_PRINT)) << "nothing listed";
    EXPECT_TRUE(Grayed(popup, ID_LIBRARY_COPY));
    window->Menu().DestroyMenu();

    window->resize(260, 300);
    // The list keeps a 5-pixel margin on each side, so a 260 × 300 window gives a 250 × 290 list.
    EXPECT_EQ(list.geometry(), QRect(5, 5, 250, 290));
    window->close();
    // Closing clears the flag and stores the new size, while the stored place stays at 30.
    EXPECT_EQ(library.m_bWindowUp, 0);
    EXPECT_EQ(Profile().lib_list_width, 260);
    EXPECT_EQ(Profile().lib_list_height, 300);
    EXPECT_EQ(Profile().lib_list_hpos, 30);
}

TEST_F(ReportWindows, ReportAndLibraryShowTheirTextsWholeAtTheDefaultFontAndAtOneAndAHalfTimesIt)
{
    CLib& library = g_Data.lib;
    library.LoadText("14.41, Fe-57 gamma 14.4 keV\n6.404, Fe Ka\n122.06, Co-57 gamma 122 keV\n");
    library.m_strFileName = "long.lib";
    // Builds the report and the library window once at the default font and once enlarged by half,
    // and expects no clipped cell in either list.
    for (bool enlarged : {false, true}) {
        const char* how = enlarged ? "at 1.5x" : "at the default font";
        CPeakReportDlg report(lib, settings);
        // The font is set before the window is created, so the columns are sized for the enlarged
        // font.
        if (enlarged)
            report.setFont(textfit::Enlarged(report));
        report.Take(PeakResults());
        report.CreateModeless();
        EXPECT_EQ(textfit::ListClips(report.List()), "") << "report " << how;
        Grab(report, enlarged ? "roi-report-1.5x" : "roi-report-texts");
        report.DestroyWindow();

        CLibListDlg window(library);
        if (enlarged)
            window.setFont(textfit::Enlarged(window));
        window.CreateIfNeeded();
        window.UpdateList(50, 1000);
        EXPECT_EQ(textfit::ListClips(window.List()), "") << "library " << how;
        Grab(window, enlarged ? "library-1.5x" : "library-texts");
        window.DestroyWindow();
    }
}

TEST_F(ReportWindows, FloatingRoiTableDrawsCopiesAndPrintsItsRegions)
{
    // The region at index 2; the table's header row puts it at list row 3.
    s->m_roi.m_nSelected = 2;
    auto table = std::make_unique<CRoiListDisplay>();
    // Construction registers the table with the main window; destruction clears the registration,
    // as checked at the end.
    EXPECT_EQ(g_Data.pRoiListWnd, table.get()) << "the main window's ROI commands find it";
    EXPECT_FALSE(table->CopyToClipboard()) << "nothing shown yet";
    Profile().roi_list_hpos = 50;
    Profile().roi_list_vpos = 60;

    const std::string pdf = m_dir.File("table.pdf");
    m_prompter.onPrintDialog = AnswerWithPdf(pdf);
    std::string copied;
    // ShowFor runs the host window modally. This answer makes every check while the window is
    // open, then moves the window and closes it.
    testsupport::DialogAnswerer<CSGenList> answer([&](CSGenList& host) {
        QListWidget* list = host.List();
        EXPECT_EQ(host.windowTitle(), QStringLiteral("ROI Details"));
        EXPECT_EQ(host.pos(), QPoint(50, 60));
        EXPECT_EQ(list->count(), 5) << "the header and four regions";
        EXPECT_EQ(list->currentRow(), 3) << "the selected region";
        QRect wanted;
        table->GetWindowSize(wanted);
        // The list's content area is exactly the size the table computes.
        EXPECT_EQ(list->contentsRect().size(), wanted.size());
        EXPECT_EQ(table->Rows(), CRoiTableLogic::Rows(*s));

        // The header row is silver over a grey line, region rows end in a
        // light grey line.
        const QImage picture = list->viewport()->grab().toImage();
        const int row = host.RowHeight();
        // The pixel at x = 1 is sampled inside the header row and on the last pixel line of the
        // first two rows.
        EXPECT_EQ(picture.pixelColor(1, 1), QColor(192, 192, 192));
        EXPECT_EQ(picture.pixelColor(1, row - 1), QColor(128, 128, 128));
        EXPECT_EQ(picture.pixelColor(1, 2 * row - 1), QColor(193, 193, 193));
        Grab(host, "roi-table");

        table->BuildContextMenu();
        HMENU popup = table->Menu().GetSubMenu(0);
        EXPECT_FALSE(Grayed(popup, ID_ROI_PRINT));
        EXPECT_FALSE(Grayed(popup, ID_ROI_COPY));
        table->Menu().DestroyMenu();

        // Copy and print go through the same command handler the menu uses.
        table->OnCommand(ID_ROI_COPY);
        copied = ClipboardText();
        table->OnCommand(ID_ROI_PRINT);
        // Moved before closing, so the new place, 55 and 65, is the one stored.
        host.move(55, 65);
        host.reject();
    });
    table->ShowFor(s->m_roi, *s);
    ASSERT_EQ(answer.Answered(), 1);
    EXPECT_EQ(copied, CRoiTableLogic::ClipboardText(*s));
    EXPECT_EQ(PdfPageCount(pdf), 1);
    const std::string text = PdfText(pdf);
    for (const char* want : {"run.mca", "Net Area", "MARGINAL", "5.2500"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    EXPECT_TRUE(m_prompter.shown.empty());
    EXPECT_EQ(Profile().roi_list_hpos, 55) << "its place is remembered";
    EXPECT_EQ(Profile().roi_list_vpos, 65);

    // Once closed, the table no longer refers to the regions, so Print has nothing to print and
    // returns false.
    EXPECT_FALSE(table->IsBound()) << "the regions may go once it is closed";
    EXPECT_FALSE(table->Print());
    // Destroying the table removes its registration from the main window.
    table.reset();
    EXPECT_EQ(g_Data.pRoiListWnd, nullptr);
}
