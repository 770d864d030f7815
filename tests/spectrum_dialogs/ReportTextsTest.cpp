// The texts of the region tables: the ROI report, the floating ROI table
// and the library list.
#include "spectrum/Lib.h"
#include "spectrum/dialogs/LibListLogic.h"
#include "spectrum/dialogs/PeakReportLogic.h"
#include "spectrum/dialogs/RoiTableLogic.h"
#include "tests/spectrum_dialogs/RegionFixture.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

} // namespace

// Each row is start, end, width, net, gross, centroid, uncertainty, status and library match.
// Calibrated as E = 1 + 0.5 × channel, the good region 500–600 shows 251 and 301. Its edges 545
// and 555.5 give a width of 10.5 channels, 5.250 keV. Its centroid 550 gives 276, half a keV from
// the Fe Ka line at 276.5.
TEST_F(RegionTables, ReportRowsForEachStatus)
{
    CPeakReportLogic report(lib, settings);
    report.SetSpectrum(*s);
    EXPECT_EQ(report.Rows(), (Rows{
                                 {"6", "11", "0.000", "0", "0", "1", "0", "INVALID", "No match"},
                                 {"51", "101", "0.000", "0", "345.50", "1", "0", "BAD", "No match"},
                                 {"151", "201", "0.000", "1235", "5000", "176.10", "2.50", "MARGINAL", "No match"},
                                 {"251", "301", "5.250", "15000", "20000", "276", "0.75", "GOOD", "Fe Ka"},
                             }))
        << "a region without a width shows 0 and its centroid at channel 0's energy";

    // Its own copy: later changes of the spectrum do not reach it.
    s->m_roi.RemoveAll();
    // Empties the fixture spectrum and renames it; the report built above must still hold four
    // rows and the old path.
    s->m_header.m_strPath = "other.mca";
    EXPECT_EQ(report.Rows().size(), 4u);
    EXPECT_EQ(report.Spectrum()->m_header.m_strPath, "run.mca");

    // Without the calibration: channels, and no Element column.
    Profile().calibrate_enable = 0;
    settings.calibrateEnable = false;
    CPeakReportLogic plain(lib, settings);
    // Built from the report's copy, because s has lost its regions. Uncalibrated, the good
    // region's width stays in channels (555.5 − 545 = 10.500), its ends and centroid stay at 500,
    // 600 and 550, and the ninth column is gone.
    plain.SetSpectrum(*report.Spectrum());
    EXPECT_FALSE(plain.ElementShown());
    EXPECT_EQ(plain.Rows()[3], (std::vector<std::string>{"500", "600", "10.500", "15000", "20000", "550", "0.75", "GOOD"}));
}

TEST_F(RegionTables, ReportColumnsAndTitle)
{
    struct Case {
        int fwhm, smooths, centroid;
        std::string width, centroidHeading, centroidTip;
    } cases[] = {
        {0, 0, 0, "FWHM (N)", "Centroid (N)", "Peak Centroid"},
        {1, 0, 1, "FWHM (SM3)", "Centroid (M)", "Peak Mean"},
        {1, 1, 2, "FWHM (SM5)", "Centroid (G)", "Peak Mean"},
        {2, 0, 0, "FWHM (%)", "Centroid (N)", "Peak Centroid"},
        {3, 0, 0, "FWHM (G)", "Centroid (N)", "Peak Centroid"},
        {4, 0, 0, "FWHM (V)", "Centroid (N)", "Peak Centroid"},
        {5, 0, 0, "FW16 (N16)", "Centroid (N)", "Peak Centroid"},
    };
    // Each case sets the three settings and checks only the width heading (column 2) and the
    // centroid heading and tip (column 5). A width method of 1 with one smoothing setting turns
    // SM3 into SM5.
    for (const Case& c : cases) {
        settings.fwhmMethod = c.fwhm;
        settings.fwhmNoSmooths = c.smooths;
        settings.centroidMethod = c.centroid;
        const std::vector<CReportColumn> columns = CPeakReportLogic(lib, settings).Columns();
        ASSERT_EQ(columns.size(), 9u);
        EXPECT_EQ(columns[2].heading, c.width);
        EXPECT_EQ(columns[5].heading, c.centroidHeading);
        EXPECT_EQ(columns[5].tip, c.centroidTip);
    }
    // Built with the settings the loop left behind, those of the last case, hence FW16 (N16) and
    // Centroid (N) below.
    const std::vector<CReportColumn> columns = CPeakReportLogic(lib, settings).Columns();
    std::vector<std::string> headings, tips;
    std::vector<int> widths, sorts;
    for (const CReportColumn& c : columns) {
        headings.push_back(c.heading);
        tips.push_back(c.tip);
        widths.push_back(c.width);
        sorts.push_back(c.sortType);
    }
    EXPECT_EQ(headings, (std::vector<std::string>{"Start", "End", "FW16 (N16)", "Net Area", "Gross Area", "Centroid (N)",
                                                  "Uncertainty", "Status", "Element"}));
    EXPECT_EQ(tips, (std::vector<std::string>{"Region Start Position", "Region End Position", "Full Width Half Maximum",
                                              "Net Area under Peak", "Gross Area under Peak", "Peak Centroid",
                                              "Uncertainity", "Status", "Element and Line"}));
    EXPECT_EQ(widths, (std::vector<int>{50, 50, 55, 60, 60, 60, 65, 60, 60}));
    EXPECT_EQ(sorts, (std::vector<int>{5, 5, 5, 2, 2, 5, 5, 1, 1}));
    EXPECT_EQ(columns[7].align, CReportColumn::CENTER);
    EXPECT_EQ(columns[8].align, CReportColumn::LEFT);

    CPeakReportLogic report(lib, settings);
    // The request carries the title, the header line, the library name and the spectrum; a
    // non-empty library name is appended to the title after a dash.
    report.Take({"Peak Search Results", "run.mca  05/06/2024 10:11:12", "xray.lib", s});
    EXPECT_EQ(report.WindowTitle(), "Peak Search Results - xray.lib");
    EXPECT_EQ(report.m_strHeader, "run.mca  05/06/2024 10:11:12");
    EXPECT_EQ(report.Rows().size(), 4u);
    settings.calibrateEnable = false;
    CPeakReportLogic off(lib, settings);
    // With an empty library name the title stays bare, and without calibration the Element column
    // goes.
    off.Take({"Regions of Interest Details", "", "", s});
    EXPECT_EQ(off.WindowTitle(), "Regions of Interest Details");
    EXPECT_EQ(off.Columns().size(), 8u);
    // Clearing the library drops the Element column even with calibration back on.
    lib.Clear();
    settings.calibrateEnable = true;
    EXPECT_EQ(CPeakReportLogic(lib, settings).Columns().size(), 8u) << "no library, no Element column";
}

TEST_F(RegionTables, ReportLibraryMatch)
{
    lib.LoadText("5.0, Low\n7.0, High\n");
    CPeakReportLogic report(lib, settings); // sensitivity 10
    // Lines at 5 and 7 are both exactly 1 keV from 6. With a first argument of 0.1 that distance
    // is still out of reach; with 0.2 both are in reach and the lower one wins the tie. At 6.9 the
    // nearer line, 7, wins.
    EXPECT_EQ(report.MatchLine(0.1, 6.0), "No match") << "a line exactly at the tolerance is too far";
    EXPECT_EQ(report.MatchLine(0.2, 6.0), "Low") << "of two equally near lines the lower";
    EXPECT_EQ(report.MatchLine(0.2, 6.9), "High");
    settings.calibrateEnable = false;
    // Without calibration no line is looked up and the text is "None".
    EXPECT_EQ(CPeakReportLogic(lib, settings).MatchLine(0.2, 6.0), "None");
}

TEST_F(RegionTables, RoiTableCellsAndClipboardText)
{
    // Removing index 0 twice drops the INVALID and BAD regions, leaving the marginal and the good
    // one below a heading row.
    s->m_roi.RemoveAt(0);
    s->m_roi.RemoveAt(0);
    const Rows rows = CRoiTableLogic::Rows(*s);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Start", "End", "FWHM", "Net Area", "Gross Area", "Centroid",
                                                 "Uncertainty", "Status"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"251", "301", "5.2500", "15000", "20000", "276", "0.75", "GOOD"}))
        << "the width with four decimals";
    // Every cell, the last included, ends with a tab and every row with LF, and an empty line
    // closes the text. The marginal region's width shows as 0.0000 here.
    EXPECT_EQ(CRoiTableLogic::ClipboardText(*s),
              "Start\tEnd\tFWHM\tNet Area\tGross Area\tCentroid\tUncertainty\tStatus\t\n"
              "151\t201\t0.0000\t1235\t5000\t176.10\t2.50\tMARGINAL\t\n"
              "251\t301\t5.2500\t15000\t20000\t276\t0.75\tGOOD\t\n"
              "\n")
        << "two regions: header, two rows, an empty line";
}

TEST_F(RegionTables, LibraryListNearTheCursor)
{
    // Replaces the fixture's lines; the file name set in SetUp stays, which gives the title below.
    lib.LoadText("5.4, a\n5.5, b\n6.0, c\n6.5, d\n6.6, e\n");
    CLibListLogic list(lib);
    EXPECT_EQ(list.Title(), "Library - xray.lib");
    // The window is 6 ± 0.5 keV: 5.5 and 6.5 at its ends are listed, 5.4 and 6.6 just outside are
    // not, and nothing lies within 0.5 of 100.
    EXPECT_EQ(list.Rows(6.0, 0.5), (Rows{{"5.50", "b"}, {"6", "c"}, {"6.50", "d"}})) << "both ends included";
    EXPECT_TRUE(list.Rows(100.0, 0.5).empty());
    const std::vector<CReportColumn> columns = CLibListLogic::Columns();
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].heading, "Energy");
    EXPECT_EQ(columns[0].tip, "X-ray Line Energy");
    EXPECT_EQ(columns[0].sortType, reportsort::kDouble);
    EXPECT_EQ(columns[1].heading, "Element");
    EXPECT_EQ(columns[1].tip, "Element and X-ray Line");
    EXPECT_EQ(columns[1].sortType, reportsort::kTextNoCase);
    // 1024 channels: plot position 160 is channel 10, 6 keV.
    EXPECT_DOUBLE_EQ(CLibListLogic::CursorEnergy(*s, 160.0), 6.0);
}
