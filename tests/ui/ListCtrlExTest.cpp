// The report list as a widget: header clicks sort, rows are drawn in the
// three highlight modes, the empty text, check boxes, header drag and
// tooltips, the redraw lock, the clipboard copy and a real PDF printout.
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"
#include "tests/ui/PrintToPdf.h"
#include "ui/lists/HeaderCtrlEx.h"
#include "ui/bitmap/ImageList.h"
#include "ui/lists/ListCtrlEx.h"
#include "ui/draw/SysColors.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPrinter>
#include <QToolTip>
#include <gtest/gtest.h>

#include <memory>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The held buttons are the given button except on release, where none are held. sendEvent delivers
// the event at once, so its effect is visible as soon as the call returns.
void SendMouse(QWidget* w, QEvent::Type type, const QPoint& pos, Qt::MouseButton button)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A press and release at the same point, with nothing moved in between.
void Click(QWidget* w, const QPoint& pos, Qt::MouseButton button = Qt::LeftButton)
{
    SendMouse(w, QEvent::MouseButtonPress, pos, button);
    SendMouse(w, QEvent::MouseButtonRelease, pos, button);
}

// SetUp fixes the system colours (white window, red text, green highlight, white highlight text),
// so the pixel tests can tell the highlight and the text by colour alone.
class ListCtrlExTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::SetSysColor(ui::COLOR_WINDOW, Qt::white);
        ui::SetSysColor(ui::COLOR_WINDOWTEXT, QColor(200, 0, 0));
        ui::SetSysColor(ui::COLOR_HIGHLIGHT, QColor(0, 160, 0));
        ui::SetSysColor(ui::COLOR_HIGHLIGHTTEXT, Qt::white);
        m_list = std::make_unique<CListCtrlEx>();
        m_list->resize(420, 220);
        m_list->show();
    }
    void TearDown() override
    {
        // The list is destroyed before the colours are reset, so it never paints with the reset
        // colours.
        m_list.reset();
        ui::ResetSysColors();
    }

    // Columns Name (text without case) and Value (integer); rows carry
    // 64-bit data that names their original position.
    void Fill(const std::vector<std::pair<std::string, std::string>>& rows)
    {
        CListCtrlEx& l = *m_list;
        l.InsertColumn(0, "Name", LVCFMT_LEFT, 100);
        l.InsertColumn(1, "Value", LVCFMT_RIGHT, 80);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int item = l.InsertItem(static_cast<int>(i), rows[i].first);
            l.SetItemText(item, 1, rows[i].second);
            // Each row's data is 2^40 plus its index, a value that needs more than 32 bits, so the
            // sort tests see it only if all 64 bits stay with the row.
            l.SetItemData(item, kDataBase + static_cast<std::int64_t>(i));
        }
        // The column types are set before sorting is enabled; the first column sorts as text
        // without case and the second as integers.
        const BYTE types[] = {SORT_TEXT_NOCASE, SORT_INTEGER};
        ASSERT_TRUE(l.SetColumnTypes(types, 2));
        l.EnableSort(true);
    }

    std::vector<std::string> Column(int col) const
    {
        std::vector<std::string> out;
        for (int i = 0; i < m_list->GetItemCount(); ++i)
            out.push_back(m_list->GetItemText(i, col));
        return out;
    }

    void ClickHeader(int col, Qt::MouseButton button = Qt::LeftButton)
    {
        CHeaderCtrlEx* h = m_list->GetHeaderCtrl();
        // Clicks the middle of the section. The point is taken from the section's viewport
        // position, so it still lands on the section when the header has scrolled.
        Click(h->viewport(), QPoint(h->sectionViewportPosition(col) + h->sectionSize(col) / 2, h->height() / 2), button);
    }

    QImage Grab() const { return m_list->viewport()->grab().toImage(); }

    static constexpr std::int64_t kDataBase = std::int64_t(1) << 40;
    std::unique_ptr<CListCtrlEx> m_list;
};

} // namespace

// Ascending by integer gives -3, 9, 9, 10. Equal values keep their order, so Alpha (row 1) stays
// ahead of alpha (row 3).
TEST_F(ListCtrlExTest, HeaderClicksSortAndRowsKeepTheirData)
{
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"beta", "10"}, {"Alpha", "9"}, {"gamma", "-3"}, {"alpha", "9"}};
    Fill(rows);
    // Maps each row's data back to its first index and checks that row's two texts, which shows
    // that text and data moved together.
    const auto dataMatchesText = [&] {
        for (int i = 0; i < m_list->GetItemCount(); ++i) {
            const auto original = static_cast<std::size_t>(m_list->GetItemData(i) - kDataBase);
            ASSERT_LT(original, rows.size());
            EXPECT_EQ(m_list->GetItemText(i, 0), rows[original].first);
            EXPECT_EQ(m_list->GetItemText(i, 1), rows[original].second);
        }
    };
    // Row 0 is beta, so the selection must be found on beta after every sort.
    m_list->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);

    ClickHeader(1);
    EXPECT_EQ(Column(1), (std::vector<std::string>{"-3", "9", "9", "10"}));
    // Equal values keep their order.
    EXPECT_EQ(Column(0), (std::vector<std::string>{"gamma", "Alpha", "alpha", "beta"}));
    dataMatchesText();
    // The selection stays with its row.
    EXPECT_EQ(m_list->GetItemText(m_list->GetNextItem(-1, LVNI_SELECTED), 0), "beta");
    EXPECT_EQ(m_list->GetHeaderCtrl()->GetSortColumn(), 1);
    EXPECT_TRUE(m_list->GetHeaderCtrl()->IsSortAscending());

    ClickHeader(1);
    EXPECT_EQ(Column(1), (std::vector<std::string>{"10", "9", "9", "-3"}));
    // Descending, the two rows with 9 still keep their order: Alpha, then alpha.
    EXPECT_EQ(Column(0), (std::vector<std::string>{"beta", "Alpha", "alpha", "gamma"}));
    EXPECT_FALSE(m_list->GetHeaderCtrl()->IsSortAscending());
    dataMatchesText();

    ClickHeader(0);
    // Without case, Alpha and alpha compare equal and stay in the order they had before the click.
    EXPECT_EQ(Column(0), (std::vector<std::string>{"Alpha", "alpha", "beta", "gamma"}));
    EXPECT_EQ(m_list->GetSortColumn(), 0);
    EXPECT_TRUE(m_list->IsSortAscending());
    dataMatchesText();

    // Other buttons, or sorting off, leave the rows alone.
    const auto before = Column(0);
    ClickHeader(1, Qt::RightButton);
    EXPECT_EQ(Column(0), before);
    m_list->EnableSort(false);
    ClickHeader(1);
    EXPECT_EQ(Column(0), before);
}

TEST_F(ListCtrlExTest, SettingsThatAreRefused)
{
    // Type 7 is refused, and the whole call then stores no types. A null array with a count of
    // zero is accepted.
    const BYTE bad[] = {1, 7};
    EXPECT_FALSE(m_list->SetColumnTypes(bad, 2));
    EXPECT_EQ(m_list->GetColumnTypeCount(), 0);
    EXPECT_TRUE(m_list->SetColumnTypes(nullptr, 0));

    // SetHighlightType returns the type it replaces, HIGHLIGHT_LABEL the first time. The call with
    // 3 leaves the type at HIGHLIGHT_FULL_ROW.
    EXPECT_EQ(m_list->SetHighlightType(HIGHLIGHT_FULL_ROW), HIGHLIGHT_LABEL);
    EXPECT_EQ(m_list->SetHighlightType(3), HIGHLIGHT_FULL_ROW);
    EXPECT_EQ(m_list->GetHighlightType(), HIGHLIGHT_FULL_ROW);
    EXPECT_TRUE(m_list->GetStyle() & LVS_OWNERDRAWFIXED);

    // A string that is no time is refused and leaves the sort reference invalid.
    EXPECT_FALSE(m_list->SetSortReferenceTime("no time"));
    EXPECT_FALSE(m_list->m_sortReference.IsValid());
    EXPECT_TRUE(m_list->SetSortReferenceTime("08:00"));

    // Rows need a column; a column added with width -1 takes the last one's.
    EXPECT_EQ(m_list->InsertItem(0, "x"), -1);
    m_list->AddColumn("A", 77, LVCFMT_LEFT);
    m_list->AddColumn("B", -1, LVCFMT_LEFT);
    EXPECT_EQ(m_list->GetColumnWidth(1), 77);
    EXPECT_EQ(m_list->GetColumnCount(), 2);
}

TEST_F(ListCtrlExTest, EmptyListShowsItsTextUntilARowArrives)
{
    m_list->InsertColumn(0, "Name", LVCFMT_LEFT, 100);
    // Counts the pixels that are clearly red, with red more than 60 above both green and blue.
    // With no rows, the only red drawn is the empty-list text, since SetUp made window text red.
    const auto redPixels = [this] {
        const QImage image = Grab();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor c = image.pixelColor(x, y); c.red() > c.green() + 60 && c.red() > c.blue() + 60)
                    ++n;
        return n;
    };
    EXPECT_GT(redPixels(), 20);
    // The text colour is made black first, so the new row draws no red, and zero red pixels means
    // the empty text is gone.
    m_list->SetTextColor(RGB(0, 0, 0));
    m_list->InsertItem(0, "row");
    EXPECT_EQ(redPixels(), 0);
}

TEST_F(ListCtrlExTest, HighlightReachesWhatTheModeSays)
{
    Fill({{"a long first text", "1"}, {"b", "2"}});
    m_list->ModifyStyle(0, LVS_SHOWSELALWAYS);
    m_list->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    const QRect row = m_list->GetItemRect(0);
    // Makes sure there are at least 20 pixels of viewport right of the row's last column, where
    // only the full-row mode reaches.
    ASSERT_LT(row.right() + 20, m_list->viewport()->width());
    const QColor highlight(0, 160, 0);
    const int y = row.center().y();
    const auto at = [&](int x) { return Grab().pixelColor(x, y); };

    // The full-row highlight reaches the right edge of the viewport.
    m_list->SetHighlightType(HIGHLIGHT_FULL_ROW);
    EXPECT_EQ(at(m_list->viewport()->width() - 2), highlight);
    EXPECT_EQ(at(row.right() - 2), highlight);

    m_list->SetHighlightType(HIGHLIGHT_COLUMNS);
    // The column highlight covers the columns but not the space beyond them.
    EXPECT_NE(at(m_list->viewport()->width() - 2), highlight);
    EXPECT_EQ(at(row.right() - 2), highlight);

    // The label: the first column's text and a little more.
    m_list->SetHighlightType(HIGHLIGHT_LABEL);
    // The label highlight covers the start of the first column but not the end of the row.
    EXPECT_NE(at(row.right() - 2), highlight);
    EXPECT_EQ(at(row.left() + 2), highlight);

    // An unselected row is not highlighted.
    const int y1 = m_list->GetItemRect(1).center().y();
    m_list->SetHighlightType(HIGHLIGHT_FULL_ROW);
    EXPECT_NE(Grab().pixelColor(m_list->viewport()->width() - 2, y1), highlight);
}

TEST_F(ListCtrlExTest, AClickOnTheStateImageTogglesTheCheckBox)
{
    Fill({{"one", "1"}});
    // A 32 by 16 strip in a list of 16 by 16 images yields two state images. Add returns 0, the
    // index of the first of them.
    CImageList states(16, 16);
    QImage box(32, 16, QImage::Format_RGB32);
    box.fill(Qt::blue);
    ASSERT_EQ(states.Add(box, Qt::magenta), 0);
    m_list->SetImageList(&states, LVSIL_STATE);
    m_list->SetItemState(0, INDEXTOSTATEIMAGEMASK(1), LVIS_STATEIMAGEMASK);
    const QRect row = m_list->GetItemRect(0);
    const QPoint onBox(row.left() + 4, row.top() + 4);
    // Bits 12 and up of the state hold the state image index.
    const auto image = [this] { return m_list->GetItemState(0, LVIS_STATEIMAGEMASK) >> 12; };
    // A click on the box toggles the index between 1 and 2.
    Click(m_list->viewport(), onBox);
    EXPECT_EQ(image(), 2u);
    Click(m_list->viewport(), onBox);
    EXPECT_EQ(image(), 1u);
    // Elsewhere on the row: no change.
    Click(m_list->viewport(), QPoint(row.left() + 60, row.center().y()));
    EXPECT_EQ(image(), 1u);
    // Any other image becomes 1.
    m_list->SetItemState(0, INDEXTOSTATEIMAGEMASK(5), LVIS_STATEIMAGEMASK);
    Click(m_list->viewport(), onBox);
    EXPECT_EQ(image(), 1u);
    // The state image list is removed before the local list goes out of scope, so the list control
    // does not keep a pointer to it.
    m_list->SetImageList(nullptr, LVSIL_STATE);
}

TEST_F(ListCtrlExTest, DraggingAHeaderItemMovesItsColumn)
{
    Fill({{"n0", "v0"}});
    m_list->InsertColumn(2, "Third", LVCFMT_CENTER, 60);
    m_list->SetItemText(0, 2, "t0");
    CHeaderCtrlEx* h = m_list->GetHeaderCtrl();
    QWidget* vp = h->viewport();
    const int y = h->height() / 2;
    const auto drag = [&](int from, int x) {
        SendMouse(vp, QEvent::MouseButtonPress, QPoint(h->sectionViewportPosition(from) + 10, y), Qt::LeftButton);
        SendMouse(vp, QEvent::MouseMove, QPoint(x, y), Qt::LeftButton);
        SendMouse(vp, QEvent::MouseButtonRelease, QPoint(x, y), Qt::LeftButton);
    };
    // Off: a press, move and release is a click on the first item only.
    drag(0, h->sectionViewportPosition(2) + 50);
    EXPECT_EQ(m_list->GetColumnTitle(0), "Name");

    // EnableHeaderDrag returns false here, the call made while dragging was off.
    EXPECT_FALSE(m_list->EnableHeaderDrag(true));
    // Dropping on the right half of the last item moves Name to the end, together with its cell
    // text, its width of 100 and its format, and Value becomes the first column, right-aligned.
    drag(0, h->sectionViewportPosition(2) + 50); // right half of the last item: to the end
    EXPECT_EQ(m_list->GetColumnTitle(0), "Value");
    EXPECT_EQ(m_list->GetColumnTitle(2), "Name");
    EXPECT_EQ(m_list->GetItemText(0, 2), "n0");
    EXPECT_EQ(m_list->GetColumnWidth(2), 100);
    EXPECT_EQ(m_list->GetColumnFormat(0), LVCFMT_RIGHT);
    // The sort types went with their columns.
    ClickHeader(0);
    EXPECT_EQ(m_list->GetSortColumn(), 0);

    // A drop right after the item itself changes nothing.
    drag(0, h->sectionViewportPosition(1) + 5);
    EXPECT_EQ(m_list->GetColumnTitle(0), "Value");
    // MoveColumn(1, 2) also leaves Third at index 1.
    m_list->MoveColumn(1, 2);
    EXPECT_EQ(m_list->GetColumnTitle(1), "Third");
}

TEST_F(ListCtrlExTest, HeaderToolTipsFollowTheColumns)
{
    Fill({{"a", "1"}});
    // SetHeaderToolTip returns 1 for an existing column and 0 for a missing one. A null tip falls
    // back to the column title.
    EXPECT_EQ(m_list->SetHeaderToolTip(0, "Tip of the name"), 1);
    EXPECT_EQ(m_list->SetHeaderToolTip(1, nullptr), 1);
    EXPECT_EQ(m_list->SetHeaderToolTip(2, "none"), 0);
    EXPECT_EQ(m_list->HeaderToolTipText(1), "Value");
    // A tooltip rectangle starts at the sum of the widths to its left: 100, then 130 once the
    // first column is widened. Its width is the column's own width, 80.
    EXPECT_EQ(m_list->HeaderToolTipRect(1).left(), 100);
    m_list->SetColumnWidth(0, 130);
    EXPECT_EQ(m_list->HeaderToolTipRect(1).left(), 130);
    EXPECT_EQ(m_list->HeaderToolTipRect(1).width(), 80);

    QWidget* vp = m_list->GetHeaderCtrl()->viewport();
    const QPoint over(20, vp->height() / 2);
    // A help event at x 20 falls within the first column and shows that column's tip.
    QHelpEvent help(QEvent::ToolTip, over, vp->mapToGlobal(over));
    QApplication::sendEvent(vp, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Tip of the name"));
    QToolTip::hideText();
}

TEST_F(ListCtrlExTest, RedrawLockNests)
{
    // The locks nest: after two locks, one unlock still leaves updates off, and the second turns
    // them back on.
    m_list->LockRedraw();
    m_list->LockRedraw();
    m_list->LockRedraw(true);
    EXPECT_FALSE(m_list->updatesEnabled());
    m_list->LockRedraw(true);
    EXPECT_TRUE(m_list->updatesEnabled());
    // An unlock with no lock held keeps the count at 0, so a following lock turns updates off
    // again.
    m_list->LockRedraw(true);
    EXPECT_EQ(m_list->m_nRedrawLock, 0);
    m_list->LockRedraw();
    EXPECT_FALSE(m_list->updatesEnabled());
    // The last unlock turns updates back on.
    m_list->LockRedraw(true);
}

TEST_F(ListCtrlExTest, CopyPutsTabSeparatedTextOnTheClipboard)
{
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->setText(QStringLiteral("untouched"));
    m_list->InsertColumn(0, "A", LVCFMT_LEFT, 50);
    m_list->InsertColumn(1, "B", LVCFMT_LEFT, 50);
    // With no rows, the copy returns -1 and leaves the clipboard as it was.
    EXPECT_EQ(m_list->CopyToClipboard(), -1);
    EXPECT_EQ(clipboard->text(), QStringLiteral("untouched"));
    m_list->SetItemText(m_list->InsertItem(0, "1"), 1, "2");
    // The byte 0xB0 comes out as U+00B0, so cell text is read as Latin-1. An empty cell still gets
    // its tab.
    m_list->SetItemText(m_list->InsertItem(1, "\xB0" "C"), 1, "");
    EXPECT_EQ(m_list->CopyToClipboard(), 0);
    // The header comes first, then the rows, with a tab after every cell and a line feed after
    // every line.
    EXPECT_EQ(clipboard->text(), QString::fromUtf8("A\tB\t\n1\t2\t\n\u00B0C\t\t\n"));
}

TEST_F(ListCtrlExTest, PrintsToAPdfWithTheLaidOutPagesAndTheChosenRange)
{
    testsupport::TempDir dir;
    AppPrinterGuard appPrinter;
    testsupport::ScriptedPrompter prompter;
    const std::string pdf = dir.File("list.pdf");
    int dialogs = 0;
    // dialogs counts how often the scripted print dialog is asked.
    prompter.onPrintDialog = AnswerWithPdf(pdf, &dialogs);
    m_list->InsertColumn(0, "Shortcut", LVCFMT_LEFT, 95);
    m_list->InsertColumn(1, "Description", LVCFMT_LEFT, 160);
    for (int i = 0; i < 150; ++i)
        m_list->SetItemText(m_list->InsertItem(i, "Key " + std::to_string(i)), 1, "What key " + std::to_string(i) + " does");
    m_list->SetPrintListWindow(m_list.get());
    m_list->SetPrintBodyFont("Times New Roman", 14);
    m_list->SetPrintHeaderFont("Times New Roman", 14);
    m_list->SetPrintFooterFont("Times New Roman", 14);
    // PrintSetup shows the dialog once and returns 1 when it is answered.
    ASSERT_EQ(m_list->PrintSetup(nullptr, FALSE), 1);
    const auto pages = m_list->LayoutPrint("Keyboard Shortcuts", PrintTime{});
    ASSERT_GE(pages.size(), 2u);
    ASSERT_EQ(m_list->Print(nullptr, "Keyboard Shortcuts", TRUE), 1);
    // Print with TRUE does not ask again, so the count stays at 1.
    EXPECT_EQ(dialogs, 1);
    // The PDF has as many pages as LayoutPrint planned, at least two for 150 rows.
    EXPECT_EQ(PdfPageCount(pdf), static_cast<int>(pages.size()));
    const std::string text = PdfText(pdf);
    for (const char* want : {"Keyboard Shortcuts", "Page : 1", "Key 149", "What key 0 does"})
        EXPECT_NE(text.find(want), std::string::npos) << want;

    // Only the pages the operator picks.
    QFile::remove(QString::fromStdString(pdf));
    m_list->PrinterDC()->setPrintRange(QPrinter::PageRange);
    // A page range of 2 to 2 prints exactly one page.
    m_list->PrinterDC()->setFromTo(2, 2);
    ASSERT_EQ(m_list->Print(nullptr, "Keyboard Shortcuts", TRUE), 1);
    EXPECT_EQ(PdfPageCount(pdf), 1);

    // Cancelled: -1; a printer that cannot be used: -2.
    prompter.onPrintDialog = nullptr;
    // PrintSetup returns -1 when the dialog is cancelled and -2 for an empty output path.
    EXPECT_EQ(m_list->PrintSetup(nullptr, FALSE), -1);
    prompter.onPrintDialog = AnswerWithPdf("");
    EXPECT_EQ(m_list->PrintSetup(nullptr, FALSE), -2);
}
