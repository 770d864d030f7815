// The keyboard map: its rows, sorting, resizing, copy, print and context
// menu.
#include "res/resource.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"
#include "tests/ui/HeaderClick.h"
#include "tests/ui/PrintToPdf.h"
#include "tests/ui/TextFit.h"
#include "tests/support/GrabWindow.h"
#include "ui/menu/CustomODMenu.h"
#include "ui/lists/HeaderCtrlEx.h"
#include "ui/dialogs/KeyboardMapDlg.h"
#include "ui/lists/ListCtrlEx.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMouseEvent>
#include <QPrinter>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class KeyboardMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dlg.OnInitDialog();
        m_dlg.show();
    }
    CListCtrlEx& List() { return m_dlg.List(); }
    std::vector<std::string> Column(int col)
    {
        std::vector<std::string> out;
        for (int i = 0; i < List().GetItemCount(); ++i)
            out.push_back(List().GetItemText(i, col));
        return out;
    }
    void ClickHeader(int col) { ::ClickHeader(List(), col); }

    testsupport::ScriptedPrompter m_prompter;
    CKeyboardMapDlg m_dlg;
};

} // namespace

// Checks the dialog title, the row and column counts, the column titles, the smallest column
// widths and the header tooltips, and then a sample of rows by index.
TEST_F(KeyboardMapTest, ThirtyNineRowsAsWrittenInTableOrder)
{
    EXPECT_EQ(m_dlg.windowTitle(), QStringLiteral("Keyboard Accelerators"));
    ASSERT_EQ(List().GetItemCount(), 39);
    ASSERT_EQ(List().GetColumnCount(), 2);
    EXPECT_EQ(List().GetColumnTitle(0), "Shortcut");
    EXPECT_EQ(List().GetColumnTitle(1), "Description");
    // At least the widths the columns were laid out with; wider where the
    // font needs it (see TextsFitAtTheDefaultFontAndAtOneAndAHalfTimesIt).
    EXPECT_GE(List().GetColumnWidth(0), 95);
    EXPECT_GE(List().GetColumnWidth(1), 160);
    EXPECT_EQ(List().HeaderToolTipText(0), "Keyboard Shortcut");
    EXPECT_EQ(List().HeaderToolTipText(1), "Shortcut Description");
    // Rows 8 and 37 both use the key T with different descriptions, so the same shortcut text on
    // two rows is expected here.
    struct {
        int row;
        const char* shortcut;
        const char* description;
    } const rows[] = {
        {0, "Right Arrow", "Move cursor right"},
        {7, "A", "Delete data and clear time clocks"},
        {8, "T", "Open Repeat Measure Test Dialog"},
        {9, "L", "Toggle between linear and log scales"},
        {15, "N", "Expand horizontal scale"},
        {24, "F3", "Start/Stop data acquisition"},
        {25, "F4", "Updates data and time information"},
        {32, "Ctrl + C", "Copies the Spectrum Window plot to the clipboard"},
        {36, "Ctrl + E", "Prints the Active Spectrum ROI list"},
        {37, "T", "Opens Repeat Measure dialog"},
        {38, "Ctrl + T", "Opens Noise Test dialog"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(List().GetItemText(r.row, 0), r.shortcut) << r.row;
        EXPECT_EQ(List().GetItemText(r.row, 1), r.description) << r.row;
    }
    // Every row has both texts, and no key is offered that no command serves.
    for (int i = 0; i < 39; ++i) {
        EXPECT_NE(List().GetItemText(i, 0), "D") << i;
        EXPECT_FALSE(List().GetItemText(i, 0).empty()) << i;
        EXPECT_FALSE(List().GetItemText(i, 1).empty()) << i;
    }
}

// The first click on a header sorts ascending and the second sorts descending, which is checked by
// reversing the column and testing it again for ascending order.
TEST_F(KeyboardMapTest, HeaderClicksSortWithoutCase)
{
    ClickHeader(0);
    auto shortcuts = Column(0);
    // Compares the two texts as Latin-1 QStrings, ignoring case; is_sorted with this strict
    // less-than still passes when neighbours are equal, such as the two T rows.
    const auto noCase = [](const std::string& a, const std::string& b) {
        return QString::fromLatin1(a.c_str()).compare(QString::fromLatin1(b.c_str()), Qt::CaseInsensitive) < 0;
    };
    EXPECT_TRUE(std::is_sorted(shortcuts.begin(), shortcuts.end(), noCase));
    ClickHeader(0);
    shortcuts = Column(0);
    std::reverse(shortcuts.begin(), shortcuts.end());
    EXPECT_TRUE(std::is_sorted(shortcuts.begin(), shortcuts.end(), noCase));
    // A click on a different column starts over in ascending order.
    ClickHeader(1);
    const auto descriptions = Column(1);
    EXPECT_TRUE(std::is_sorted(descriptions.begin(), descriptions.end(), noCase));
}

// Growing the dialog by 120 by 80 grows the list by exactly as much. Shrinking it below its first
// size holds the dialog at that size, and the list goes back to its first geometry.
TEST_F(KeyboardMapTest, GrowsButNotBelowItsFirstSizeAndTheListFollows)
{
    const QSize first = m_dlg.size();
    const QRect list = List().geometry();
    m_dlg.resize(first + QSize(120, 80));
    EXPECT_EQ(List().geometry().size(), list.size() + QSize(120, 80));
    m_dlg.resize(first - QSize(50, 50));
    EXPECT_EQ(m_dlg.size(), first);
    EXPECT_EQ(List().geometry(), list);
}

// One header line plus 39 rows gives 40 lines, each cell followed by a tab.
TEST_F(KeyboardMapTest, CopyPutsFortyLinesOnTheClipboard)
{
    m_dlg.OnCommand(ID_KEYMAP_COPY);
    // Splitting on the line feed gives 41 parts, because the final line feed leaves an empty part
    // after it.
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 41); // the last line feed ends the text
    EXPECT_EQ(lines[0], QStringLiteral("Shortcut\tDescription\t"));
    EXPECT_EQ(lines[1], QStringLiteral("Right Arrow\tMove cursor right\t"));
    EXPECT_TRUE(lines[40].isEmpty());
    // A copy that works shows no message box.
    EXPECT_TRUE(m_prompter.shown.empty());
}

// AnswerWithPdf scripts the print dialog to print into the given file, and PdfText reads back the
// text of that file.
TEST_F(KeyboardMapTest, PrintsTitledWithPageNumbersAndTellsFailures)
{
    AppPrinterGuard appPrinter;
    testsupport::TempDir dir;
    const std::string pdf = dir.File("keys.pdf");
    m_prompter.onPrintDialog = AnswerWithPdf(pdf);
    m_dlg.OnCommand(ID_KEYMAP_PRINT);
    EXPECT_TRUE(m_prompter.shown.empty());
    const std::string text = PdfText(pdf);
    for (const char* want : {"Keyboard Shortcuts", "Page : 1", "Shortcut", "Ctrl + T", "Opens Noise Test dialog"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;

    // Cancelled: silent.
    m_prompter.onPrintDialog = nullptr;
    // With no scripted answer the print dialog counts as cancelled, and nothing is reported.
    m_dlg.OnCommand(ID_KEYMAP_PRINT);
    EXPECT_TRUE(m_prompter.shown.empty());

    // A printer that cannot be used, and a printout that cannot start.
    m_prompter.onPrintDialog = AnswerWithPdf("");
    // An empty output path makes the printer setup fail. A file in a folder that does not exist
    // lets the setup pass but makes the printout fail, so the two messages appear in the order of
    // the two commands.
    m_dlg.OnCommand(ID_KEYMAP_PRINT);
    m_prompter.onPrintDialog = AnswerWithPdf(dir.File("no such folder/keys.pdf"));
    m_dlg.OnCommand(ID_KEYMAP_PRINT);
    EXPECT_EQ(m_prompter.Texts(),
              (std::vector<std::string>{"Failed to set printer settings!", "Failed to print list control contents!"}));
    // Both failure messages carry the MB_TOPMOST style.
    for (const auto& shown : m_prompter.shown)
        EXPECT_TRUE(shown.style & MB_TOPMOST);
}

// The popup holds exactly two items, print then copy. Both are enabled while the list has rows,
// and each has its own icon bitmap.
TEST_F(KeyboardMapTest, ContextMenuOffersPrintAndCopyWithIconsWhileThereAreRows)
{
    m_dlg.BuildContextMenu();
    HMENU popup = m_dlg.Menu().GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(GetMenuItemCount(popup), 2);
    EXPECT_EQ(GetMenuItemID(popup, 0), static_cast<UINT>(ID_KEYMAP_PRINT));
    EXPECT_EQ(GetMenuItemID(popup, 1), static_cast<UINT>(ID_KEYMAP_COPY));
    for (UINT id : {ID_KEYMAP_PRINT, ID_KEYMAP_COPY}) {
        EXPECT_FALSE(GetMenuState(popup, id, MF_BYCOMMAND) & MF_GRAYED) << id;
        const CCustomODMenuData* item = m_dlg.Menu().FindMenuItemData(id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->m_nIconBitmap, id == ID_KEYMAP_PRINT ? IDB_PRINT : IDB_COPY);
    }
    // Labels are padded so that the accelerators line up.
    const std::string copy = m_dlg.Menu().FindMenuItemData(ID_KEYMAP_COPY)->GetText();
    EXPECT_EQ(copy.substr(0, 5), "&Copy");
    EXPECT_EQ(copy.substr(copy.find('\t')), "\tCtrl+Shift+C");

    // With no rows the rebuilt menu greys both items.
    List().DeleteAllItems();
    m_dlg.BuildContextMenu();
    popup = m_dlg.Menu().GetSubMenu(0);
    for (UINT id : {ID_KEYMAP_PRINT, ID_KEYMAP_COPY})
        EXPECT_TRUE(GetMenuState(popup, id, MF_BYCOMMAND) & MF_GRAYED) << id;
    // The menu is destroyed once it has been checked.
    m_dlg.Menu().DestroyMenu();
    // Nothing to copy: the clipboard keeps what it had.
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    m_dlg.OnCommand(ID_KEYMAP_COPY);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
}

// Each pass builds a new dialog. The font is set before OnInitDialog so that the layout is made
// with the enlarged font. ListClips is expected to return an empty string, so no list text may be
// cut off at either size.
TEST(KeyboardMap, TextsFitAtTheDefaultFontAndAtOneAndAHalfTimesIt)
{
    for (bool enlarged : {false, true}) {
        CKeyboardMapDlg dlg;
        if (enlarged)
            dlg.setFont(textfit::Enlarged(dlg));
        dlg.OnInitDialog();
        dlg.show();
        EXPECT_EQ(textfit::ListClips(dlg.List()), "") << (enlarged ? "at 1.5x" : "at the default font");
        testsupport::GrabWindow(dlg, enlarged ? "keyboard-map-1.5x" : "keyboard-map");
    }
}
