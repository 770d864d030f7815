/*
 * Tests the region-of-interest editor on a 1024-channel spectrum with a peak at channel 150.
 * CRoiDlgLogic is driven both directly and through the CRoiDlg widgets. Begin takes a copy of the
 * spectrum's regions into m_copy. Add, Replace, Remove and RemoveAll change only that copy and its
 * display lines m_lines. Apply writes the copy back, calculates each region on the spectrum's
 * counts and fires the plot and info hooks once each. Typed energies become channels through the
 * spectrum's calibration, and each refusal is shown through the fixture's prompter.
 */
#include "spectrum/dialogs/RoiDlg.h"
#include "tests/spectrum/Peaks.h"
#include "tests/spectrum_dialogs/DialogFixture.h"

#include "res/resource.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

// Each test gets a fresh spectrum and an unstarted logic. Begin must run before Add, Replace or
// Remove, because these work on the copy that Begin takes.
class RoiEditor : public DialogTestBase {
protected:
    // 1024 channels, energy = 0.01 keV per channel (0 .. 10.23), a peak at
    // channel 150.
    void SetUp() override
    {
        DialogTestBase::SetUp();
        // The second argument puts the peak at channel 150. The Apply test relies on that when it
        // expects a centroid within 0.01 of 150.
        const std::vector<double> y = GaussianCounts(1024, 150.0, 4.0, 1000.0, 10.0);
        // Gain 2 gives the 1024 channels that y holds. Each channel index reads its count from y.
        s = ActiveSpectrum(2, [&y](int i) { return y[static_cast<std::size_t>(i)]; });
    }

    CSpectrum* s = nullptr;
    // The logic's m_copy stays apart from s->m_roi until Apply, so the tests can check both
    // separately.
    CRoiDlgLogic logic;
};

} // namespace

TEST_F(RoiEditor, AddChecksTheTypedEnergies)
{
    struct Case {
        const char* start;
        const char* end;
        std::string message; // empty: none
        Regions regions;     // the copy afterwards
    } cases[] = {
        {"1.0", "2.0", "", {{100, 200}}},
        {"0.5", "0.8", "", {{50, 80}, {100, 200}}},
        {"-0.01", "2", "Invalid start position", {{50, 80}, {100, 200}}},
        {"10.24", "10.5", "Invalid start position", {{50, 80}, {100, 200}}},
        {"abc", "2", "Invalid start position", {{50, 80}, {100, 200}}},
        {"3", "2.99", "Invalid end position", {{50, 80}, {100, 200}}},
        {"3", "10.24", "Invalid end position", {{50, 80}, {100, 200}}},
        // Both ends in one channel: nothing, and nothing said.
        {"1.001", "1.004", "", {{50, 80}, {100, 200}}},
        {"0", "10.23", "", {{0, 1023}, {50, 80}, {100, 200}}},
    };
    logic.Begin(*s);
    for (const Case& c : cases) {
        // Cleared so that each case sees only its own message.
        m_prompter.shown.clear();
        logic.Add(*s, c.start, c.end);
        EXPECT_EQ(m_prompter.Texts(), c.message.empty() ? std::vector<std::string>{}
                                                        : std::vector<std::string>{c.message})
            << c.start << ".." << c.end;
        // Bounds come in start order, so the last case's 0 to 1023 lands first.
        EXPECT_EQ(Bounds(logic.m_copy), c.regions) << c.start << ".." << c.end;
    }
    // "1.0" comes back as "1". The lines show the values as numbers, sorted by start.
    EXPECT_EQ(logic.m_lines, (std::vector<std::string>{"0\t10.23", "0.5\t0.8", "1\t2"}))
        << "each line shows the typed values, in start order";
    EXPECT_EQ(logic.m_nSelected, 0) << "the line added last";
    EXPECT_TRUE(Bounds(s->m_roi).empty()) << "nothing reaches the spectrum before OK";
}

TEST_F(RoiEditor, AFallingCalibrationSpansFromTheLowerToTheHigherEnd)
{
    // Channel c now has 10.23 - 0.01c keV. So 1 keV is channel 923, 2 keV is channel 823, and the
    // range runs from 823 to 923.
    Calibrate(*s, 10.23, -0.01); // channel 0 is 10.23 keV, channel 1023 is 0
    double lo = 0.0, hi = 0.0;
    CRoiDlgLogic::EnergyLimits(*s, lo, hi);
    // Compared against ChannelToEnergy(1023) rather than 0, because 10.23 - 0.01*1023 need not
    // come out exactly zero in double arithmetic.
    EXPECT_DOUBLE_EQ(lo, s->ChannelToEnergy(1023));
    EXPECT_DOUBLE_EQ(hi, 10.23);
    logic.Begin(*s);
    ASSERT_TRUE(logic.Add(*s, "1", "2"));
    EXPECT_TRUE(m_prompter.shown.empty());
    EXPECT_EQ(Bounds(logic.m_copy), (Regions{{823, 923}})) << "the higher energy has the lower channel";
}

TEST_F(RoiEditor, RemoveAndReplaceWorkOnTheSelection)
{
    s->m_roi.Add(50, 80);
    s->m_roi.Add(100, 200);
    logic.Begin(*s);
    EXPECT_EQ(logic.m_lines, (std::vector<std::string>{"0.5\t0.8", "1\t2"}));
    EXPECT_TRUE(logic.DetailsEnabled());

    // Begin leaves nothing selected. Both Remove and Replace therefore refuse, and each shows "No
    // region selected!".
    EXPECT_FALSE(logic.Remove());
    EXPECT_FALSE(logic.Replace(*s, "3", "4"));
    EXPECT_EQ(m_prompter.Texts(), (std::vector<std::string>{"No region selected!", "No region selected!"}));

    // A refused or empty new range keeps the selected region.
    logic.Select(1);
    // An end below the start is refused. 3.001 to 3.002 falls inside channel 300, so it is empty
    // and refused too. Region 1 stays either way.
    EXPECT_FALSE(logic.Replace(*s, "3", "2"));
    EXPECT_FALSE(logic.Replace(*s, "3.001", "3.002"));
    EXPECT_EQ(Bounds(logic.m_copy), (Regions{{50, 80}, {100, 200}}));

    std::string start, end;
    logic.LineFields(1, start, end);
    EXPECT_EQ(start, "1");
    EXPECT_EQ(end, "2");
    // Region 100 to 200 goes. The new 10 to 30 sorts ahead of 50 to 80.
    ASSERT_TRUE(logic.Replace(*s, "0.1", "0.3"));
    EXPECT_EQ(Bounds(logic.m_copy), (Regions{{10, 30}, {50, 80}}));
    EXPECT_EQ(logic.m_lines, (std::vector<std::string>{"0.1\t0.3", "0.5\t0.8"}));

    logic.Select(0);
    ASSERT_TRUE(logic.Remove());
    // Removing the selected line leaves no selection.
    EXPECT_EQ(logic.m_nSelected, -1);
    logic.RemoveAll();
    EXPECT_TRUE(logic.m_lines.empty());
    // Details follows whether any line is left.
    EXPECT_FALSE(logic.DetailsEnabled());
}

// A spectrum holds only so many regions, covering only so many channels
// together: a region beyond that is refused with the reason, and a
// replacement that does not fit keeps the region it was to replace.
TEST_F(RoiEditor, ARegionBeyondWhatASpectrumHoldsIsRefusedAndSaid)
{
    // With the 1048576 channels the message names, wide is 1048. Then 1048*1000 + 560 + 10 =
    // 1048570 channels are covered, which leaves 6 free.
    const std::string said = "No more regions: a spectrum holds at most 16384 regions of interest, covering at "
                             "most 1048576 channels together.";
    // Regions of 1000 channels, then one of 560 and one of 10: room for 6
    // more channels.
    const int wide = static_cast<int>(ROI_CHANNELS_MAX / 1000);
    for (int i = 0; i < wide; ++i)
        ASSERT_GE(s->m_roi.Add(0, 999), 0) << i;
    ASSERT_GE(s->m_roi.Add(0, 559), 0);
    ASSERT_EQ(s->m_roi.Add(0, 9), wide + 1);
    ASSERT_EQ(s->m_roi.CoveredChannels(), ROI_CHANNELS_MAX - 6);
    // 20 to 26 covers seven channels, counting both ends, which is one more than the free six.
    EXPECT_EQ(s->m_roi.Add(20, 26), -1) << "seven channels";
    EXPECT_EQ(s->AddRoi(20, 26), -1);
    EXPECT_EQ(s->m_roi.m_nCount, wide + 2);

    logic.Begin(*s);
    // The copy taken by Begin is just as full, so Add is refused with the reason and nothing
    // changes.
    EXPECT_FALSE(logic.Add(*s, "1", "2"));
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{said});
    EXPECT_EQ(logic.m_copy.m_nCount, wide + 2);

    // The region of 10 made whole does not fit: it stays as it was.
    m_prompter.shown.clear();
    logic.Select(wide + 1);
    // 0 to 10.23 keV is 1024 channels. Dropping the selected 10-channel region frees only 16, so
    // the replacement is refused and the old region stays.
    EXPECT_FALSE(logic.Replace(*s, "0", "10.23"));
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{said});
    EXPECT_EQ(logic.m_copy.m_nCount, wide + 2);
    EXPECT_EQ(logic.m_copy.CoveredChannels(), ROI_CHANNELS_MAX - 6);
    EXPECT_EQ(logic.m_lines.size(), static_cast<std::size_t>(wide + 2));
    // Made 6 channels wider, it fits exactly.
    logic.Select(wide + 1);
    // 0 to 0.15 keV is channels 0 to 15, which is 16 channels. That is the dropped 10 plus the
    // free 6.
    EXPECT_TRUE(logic.Replace(*s, "0", "0.15"));
    EXPECT_EQ(logic.m_copy.CoveredChannels(), ROI_CHANNELS_MAX);

    // As many regions as a spectrum holds, however narrow.
    CRoi narrow;
    // Each region covers two channels, so the channel total stays far below its limit. The next
    // Add is refused on the region count alone.
    for (int i = 0; i < ROI_COUNT_MAX; ++i)
        ASSERT_GE(narrow.Add(i / 16, i / 16 + 1), 0);
    EXPECT_EQ(narrow.Add(0, 1), -1);
}

TEST_F(RoiEditor, ChannelsWhenTheCalibrationIsOff)
{
    // Set before Begin, so the lines that Begin builds already show channels, and Add reads the
    // typed values as channels.
    Profile().calibrate_enable = 0;
    s->m_roi.Add(100, 200);
    logic.Begin(*s);
    EXPECT_EQ(logic.m_lines, (std::vector<std::string>{"100\t200"}));
    ASSERT_TRUE(logic.Add(*s, "300", "400"));
    EXPECT_EQ(Bounds(logic.m_copy), (Regions{{100, 200}, {300, 400}}));
}

TEST_F(RoiEditor, PlotClicksFillTheArmedEditAndArmTheOther)
{
    logic.Begin(*s);
    std::string text;
    int next = -1;
    // Begin arms no edit, so a plot position fills nothing.
    EXPECT_FALSE(logic.PositionFromPlot(*s, 150, text, next)) << "nothing armed";
    logic.m_nArmedEdit = CRoiDlgLogic::ARMED_START;
    // Channel 150 at 0.01 keV per channel gives "1.5". Filling Start arms End next, and filling
    // End arms Start again.
    ASSERT_TRUE(logic.PositionFromPlot(*s, 150, text, next));
    EXPECT_EQ(text, "1.5");
    EXPECT_EQ(next, CRoiDlgLogic::ARMED_END);
    logic.m_nArmedEdit = CRoiDlgLogic::ARMED_END;
    ASSERT_TRUE(logic.PositionFromPlot(*s, 160, text, next));
    EXPECT_EQ(next, CRoiDlgLogic::ARMED_START);
}

TEST_F(RoiEditor, OkReplacesAndCalculatesTheSpectrumsRegions)
{
    s->m_roi.Add(10, 20);
    int plotRedraws = 0, infoRefreshes = 0;
    SpectrumHooks().invalidatePlot = [&] { ++plotRedraws; };
    SpectrumHooks().refreshInfo = [&] { ++infoRefreshes; };
    logic.Begin(*s);
    // Drops the spectrum's 10 to 20 region, so Apply leaves only the new one.
    logic.RemoveAll();
    ASSERT_TRUE(logic.Add(*s, "1.2", "1.8"));
    logic.Apply(*s);
    EXPECT_EQ(Bounds(s->m_roi), (Regions{{120, 180}}));
    // The Gaussian centred on channel 150 lies inside 120 to 180, so the calculated centroid comes
    // out at 150.
    EXPECT_EQ(s->m_roi.ElementAt(0).m_nStatus, ROI_STATUS_GOOD) << "calculated on the spectrum's counts";
    EXPECT_NEAR(s->m_roi.ElementAt(0).m_dCentroid, 150.0, 0.01);
    EXPECT_EQ(plotRedraws, 1);
    EXPECT_EQ(infoRefreshes, 1);

    // The request is built from the spectrum alone. Its header is the path followed by two spaces,
    // and it has no library line.
    const CPeakReportRequest r = CRoiDlgLogic::DetailsRequest(*s);
    EXPECT_EQ(r.title, "Regions of Interest Details");
    EXPECT_EQ(r.header, s->m_header.m_strPath + "  ");
    EXPECT_TRUE(r.libraryLine.empty());
    EXPECT_EQ(r.spectrum, s);
}

// The window, once, as the operator uses it.
TEST_F(RoiEditor, TheWindowAddsARegionFromPlotClicksAndOkAppliesIt)
{
    s->m_roi.Add(10, 20);
    Profile().roi_dlg_hpos = 60;
    Profile().roi_dlg_vpos = 70;
    std::vector<CPeakReportRequest> reports;
    CRoiDlg dlg;
    // The list starts from the spectrum's one region.
    dlg.ShowModeless();
    ui::CControlMap& c = dlg.Controls();
    auto* list = c.Get<QListWidget>(IDC_ROI_LIST);
    ASSERT_EQ(list->count(), 1);
    EXPECT_TRUE(c.IsEnabled(IDC_ROI_DETAILS)) << "the region can be reported";
    EXPECT_EQ(c.Get(IDC_ROI_REPLACE)->toolTip(), QStringLiteral("Replace the modifed ROI with new range values"));

    // With no edit armed, the plot position is ignored.
    dlg.SetPositionFromPlot(120);
    EXPECT_EQ(c.GetText(IDC_ROI_START), "") << "no edit armed yet";
    dlg.activateWindow();
    c.Get(IDC_ROI_START)->setFocus();
    QCoreApplication::processEvents();
    dlg.Logic().m_nArmedEdit = CRoiDlgLogic::ARMED_START; // the click into Start
    // Each fill arms the other edit. Position 120 goes to Start as 1.2 and 180 goes to End as 1.8.
    dlg.SetPositionFromPlot(120);
    dlg.SetPositionFromPlot(180);
    EXPECT_EQ(c.GetText(IDC_ROI_START), "1.2");
    EXPECT_EQ(c.GetText(IDC_ROI_END), "1.8");
    // 120 to 180 sorts after 10 to 20, and the new row is selected.
    c.Get<QPushButton>(IDC_ROI_ADD)->click();
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentRow(), 1);

    // Details reports the regions as edited, the one just added among them;
    // the spectrum keeps its own until OK.
    std::vector<Regions> reported;
    // The hook stands in for the report window and records the regions of the spectrum each
    // request carries.
    dlg.runReport = [&](const CPeakReportRequest& r) {
        reports.push_back(r);
        reported.push_back(Bounds(r.spectrum->m_roi));
    };
    c.Get<QPushButton>(IDC_ROI_DETAILS)->click();
    ASSERT_EQ(reported.size(), 1u);
    // While editing, the request carries the copy's regions, and s keeps 10 to 20 until OK.
    EXPECT_EQ(reported[0], (Regions{{10, 20}, {120, 180}}));
    EXPECT_EQ(Bounds(s->m_roi), (Regions{{10, 20}}));
    // Selecting a row fills Start with that row's start energy.
    list->setCurrentRow(0);
    EXPECT_EQ(c.GetText(IDC_ROI_START), "0.1");
    c.Get<QPushButton>(IDC_ROI_REMOVE)->click();
    Grab(dlg, "define-roi");

    // OK applies the copy, which is now only 120 to 180, and closes the dialog without a message.
    c.Get<QPushButton>(IDOK)->click();
    EXPECT_FALSE(dlg.IsUp());
    EXPECT_EQ(Bounds(s->m_roi), (Regions{{120, 180}}));
    EXPECT_TRUE(m_prompter.shown.empty());

    // Opened again, Details shows the applied regions; Cancel applies nothing.
    dlg.ShowModeless();
    // The new showing starts again from the applied regions, so Details is enabled.
    ASSERT_TRUE(c.IsEnabled(IDC_ROI_DETAILS));
    c.Get<QPushButton>(IDC_ROI_DETAILS)->click();
    ASSERT_EQ(reports.size(), 2u);
    // Opened afresh, with nothing changed, the report is run on s itself.
    EXPECT_EQ(reports[1].spectrum, s);
    EXPECT_EQ(reported[1], (Regions{{120, 180}}));
    c.Get<QPushButton>(IDC_ROI_REMOVE_ALL)->click();
    // Cancel discards RemoveAll, and s keeps what OK applied.
    c.Get<QPushButton>(IDCANCEL)->click();
    EXPECT_EQ(Bounds(s->m_roi), (Regions{{120, 180}}));
}
