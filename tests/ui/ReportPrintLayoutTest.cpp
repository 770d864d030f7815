// The report list's printout as drawing steps: page breaks, the columns that
// fit, the page header and footer, the row taller than a page; and the
// clipboard text.
#include "ui/print/ReportPrintLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A page 1000 x 400 printer pixels; every font 10 pixels, "X" 10 wide.
ReportPrintInput Input(int rows, int columns = 2)
{
    ReportPrintInput in;
    for (int c = 0; c < columns; ++c)
        in.columns.push_back({"Col" + std::to_string(c), 50, c == 1 ? DT_RIGHT : DT_LEFT});
    for (int r = 0; r < rows; ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < columns; ++c)
            row.push_back("r" + std::to_string(r) + "c" + std::to_string(c));
        in.rows.push_back(row);
    }
    in.title = "Keyboard Shortcuts";
    in.time = {2024, 3, 7, 9, 5, 1};
    in.pageWidth = 1000;
    in.pageHeight = 400;
    in.headerHeight = 10;
    in.bodyHeight = 10;
    in.footerHeight = 10;
    in.charWidth = 10;
    return in;
}

std::vector<const PrintItem*> Texts(const PrintPageLayout& page, const std::string& text)
{
    std::vector<const PrintItem*> out;
    for (const PrintItem& i : page.items)
        if (i.kind == PrintItem::Kind::Text && i.text == text)
            out.push_back(&i);
    return out;
}

bool Has(const PrintPageLayout& page, const std::string& text)
{
    return !Texts(page, text).empty();
}

// The rows' first cells on a page, top to bottom.
std::vector<const PrintItem*> RowCells(const PrintPageLayout& page)
{
    std::vector<const PrintItem*> out;
    for (const PrintItem& i : page.items)
        if (i.kind == PrintItem::Kind::Text && i.text.rfind('r', 0) == 0 && i.text.find("c0") != std::string::npos)
            out.push_back(&i);
    return out;
}

} // namespace

TEST(ReportPrintLayout, RowsThatDoNotFitStartAPageWithTheHeaderAndHeadingsAgain)
{
    const ReportPrintInput in = Input(40);
    const auto pages = LayoutReport(in);
    ASSERT_GE(pages.size(), 2u);
    const int footerTop = in.pageHeight - (in.footerHeight + 4);
    const int bottom = footerTop - 10;
    int next = 0;
    for (const PrintPageLayout& page : pages) {
        EXPECT_EQ(page.number, &page - pages.data() + 1);
        EXPECT_TRUE(Has(page, "Keyboard Shortcuts"));
        EXPECT_TRUE(Has(page, "Col0"));
        EXPECT_TRUE(Has(page, "Col1"));
        // The rows go on in order, each wholly above the footer.
        const auto cells = RowCells(page);
        ASSERT_FALSE(cells.empty());
        for (const PrintItem* cell : cells) {
            EXPECT_EQ(cell->text, "r" + std::to_string(next++) + "c0");
            EXPECT_LE(cell->y2, bottom);
        }
        // A page is left only when the next row would cross the limit.
        if (&page != &pages.back()) {
            EXPECT_GT(cells.back()->y2 + 6 + in.bodyHeight, bottom);
        }
        // Every page starts its rows at the same height.
        EXPECT_EQ(cells.front()->y1, RowCells(pages.front()).front()->y1);
    }
    EXPECT_EQ(next, 40);
}

TEST(ReportPrintLayout, ColumnsThatDoNotFitAndHiddenColumnsAreLeftOut)
{
    // Printed widths: 10 x (longest text + 1) = 50 each.
    ReportPrintInput in = Input(1, 5);
    in.pageWidth = 130; // two whole columns and part of a third
    in.columns[1].screenWidth = 0;
    const auto whole = LayoutReport(in);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_TRUE(Has(whole[0], "Col0"));
    EXPECT_FALSE(Has(whole[0], "Col1"));
    EXPECT_FALSE(Has(whole[0], "r0c1"));
    EXPECT_TRUE(Has(whole[0], "Col2"));
    EXPECT_FALSE(Has(whole[0], "Col3"));
    // Column lines: one before Col2 only (the hidden column has none).
    int lines = 0;
    for (const PrintItem& i : whole[0].items)
        if (i.kind == PrintItem::Kind::Line && i.x1 == i.x2)
            ++lines;
    EXPECT_EQ(lines, 2); // in the headings and in the row
    const PrintItem* col2 = Texts(whole[0], "Col2").front();
    EXPECT_EQ(col2->x1, 50 + 4);

    // Without whole columns the crossing column is printed, the next not.
    in.wholeColumns = false;
    const auto cut = LayoutReport(in);
    EXPECT_TRUE(Has(cut[0], "Col3"));
    EXPECT_FALSE(Has(cut[0], "Col4"));
}

// The ROI report's header shows the spectrum's start, stamped month first;
// the page's own date reads the same way, so that one day is never shown
// as 12/14 above and 14/12 below.
TEST(ReportPrintLayout, ThePagesDateIsWrittenMonthFirstAsTheHeadersStartTime)
{
    ReportPrintInput in = Input(1);
    in.time = {2026, 12, 14, 9, 5, 1};
    in.headerBottomText = true;
    in.headerBottom = "/data/s.mca  12/14/2026 08:00:00";
    const PrintPageLayout withFooter = LayoutReport(in).at(0);
    EXPECT_TRUE(Has(withFooter, "12/14/2026  09:05:01"));
    in.footer = false;
    EXPECT_TRUE(Has(LayoutReport(in).at(0), "12/14/2026  09:05:01"));
}

TEST(ReportPrintLayout, HeaderAndFooterTexts)
{
    ReportPrintInput in = Input(1);
    in.headerTopText = true;
    in.headerTop = "top line";
    in.headerTopAlign = DT_LEFT;
    in.headerBottomText = true;
    in.headerBottom = "bottom line";
    auto pages = LayoutReport(in);
    ASSERT_EQ(pages.size(), 1u);
    const PrintPageLayout& withFooter = pages[0];
    ASSERT_TRUE(Has(withFooter, "top line"));
    EXPECT_EQ(Texts(withFooter, "top line").front()->align, DT_LEFT);
    EXPECT_EQ(Texts(withFooter, "top line").front()->y1, 0);
    EXPECT_TRUE(Has(withFooter, "bottom line"));
    const PrintItem* page = Texts(withFooter, "Page : 1").front();
    const PrintItem* date = Texts(withFooter, "03/07/2024  09:05:01").front();
    EXPECT_EQ(page->font, PrintFont::Footer);
    EXPECT_EQ(page->y2, in.pageHeight);
    EXPECT_EQ(date->align, DT_RIGHT);
    EXPECT_EQ(date->y1, page->y1);
    EXPECT_EQ(Texts(withFooter, "Keyboard Shortcuts").front()->font, PrintFont::Title);

    // Footer off: the page number at the top right, the date at the bottom
    // right of the page header, and no header texts.
    in.footer = false;
    pages = LayoutReport(in);
    const PrintPageLayout& noFooter = pages[0];
    EXPECT_FALSE(Has(noFooter, "top line"));
    EXPECT_FALSE(Has(noFooter, "bottom line"));
    const PrintItem* top = Texts(noFooter, "Page : 1").front();
    EXPECT_EQ(top->y1, 0);
    EXPECT_EQ(top->align, DT_RIGHT);
    EXPECT_EQ(top->font, PrintFont::Header);
    const PrintItem* stamp = Texts(noFooter, "03/07/2024  09:05:01").front();
    EXPECT_EQ(stamp->y2, 4 * in.headerHeight);
    EXPECT_EQ(stamp->align, DT_RIGHT);
}

TEST(ReportPrintLayout, ARowTallerThanAPageIsPrintedOnceCut)
{
    ReportPrintInput in = Input(3);
    in.header = false;
    in.bodyHeight = 500; // taller than the page
    const auto pages = LayoutReport(in);
    ASSERT_EQ(pages.size(), 3u);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const auto cells = RowCells(pages[p]);
        ASSERT_EQ(cells.size(), 1u);
        EXPECT_EQ(cells[0]->text, "r" + std::to_string(p) + "c0");
        EXPECT_GE(cells[0]->clipBottom, 0);
        EXPECT_LE(cells[0]->clipBottom, in.pageHeight);
    }
    EXPECT_TRUE(LayoutReport(Input(0)).empty());
}

TEST(ReportPrintLayout, CopyTextHasEveryCellFollowedByATab)
{
    EXPECT_EQ(ReportCopyText({"A", "B"}, {{"1", "2"}}), "A\tB\t\n1\t2\t\n");
    // However long the lines, nothing is lost; titles stop at 100.
    const std::string longCell(5000, 'x');
    const std::string text = ReportCopyText({std::string(150, 't')}, {{longCell}, {""}});
    EXPECT_EQ(text, std::string(100, 't') + "\t\n" + longCell + "\t\n\t\n");
}
