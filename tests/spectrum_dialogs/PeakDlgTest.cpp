/*
 * Tests the peak search window on a spectrum loaded from a file holding two peaks. It covers
 * searches over the whole spectrum or an energy range, the buttons that add results to the
 * spectrum's regions or replace them, refused settings, and what OK and Cancel leave in the
 * regions. The fixture loads the file as the active spectrum and records every report request with
 * a copy of the regions it carried. It also tracks the peak markers handed to the plot. Each test
 * runs the window modally and drives its controls through a DialogAnswerer once it opens.
 */
#include "spectrum/SpectrumOpen.h"
#include "spectrum/dialogs/PeakDlg.h"
#include "tests/spectrum/Peaks.h"
#include "tests/spectrum_dialogs/DialogFixture.h"
#include "tests/support/DialogAnswerer.h"

#include "res/resource.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

// A spectrum file of 1024 channels holding two peaks (channels 300.3 and
// 700.6), calibrated 0.01 keV per channel.
std::string TwoPeakFile()
{
    // Channels 0 and 1000 at 0 and 10 keV give 0.01 keV per channel, so channel 1023 is at 10.23
    // keV.
    return TwoPeakFileText("<<CALIBRATION>>\r\nLABEL - keV\r\n0 0\r\n1000 10\r\n");
}

// Each test starts with a live spectrum and the file loaded as the active one, with the spectra
// folder set to the temporary directory.
class PeakSearchWindow : public DialogTestBase {
protected:
    void SetUp() override
    {
        DialogTestBase::SetUp();
        AddLive();
        Profile().spectra_directory = m_dir.Path();
        path = m_dir.File("peaks.mca");
        ASSERT_TRUE(testsupport::WriteFile(path, TwoPeakFile()));
        // A result of 0 means the file loaded; the fixture then takes the active spectrum as the
        // loaded one.
        ASSERT_EQ(LoadSpectrumFile(path), 0);
        s = List().m_pActive;
        // Keeps the last markers handed to the plot; nullptr means they were cleared.
        SpectrumHooks().setPeakMarkers = [this](const CRoi* peaks) { markers = peaks; };
        dlg.SetReportRunner([this](const CPeakReportRequest& r) {
            reports.push_back(r);
            // The regions are copied when the report is asked for, because afterwards the search
            // puts the spectrum's own regions back.
            reportRegions.push_back(Bounds(r.spectrum->m_roi));
        });
    }

    void Click(CPeakDlg& d, int id) { d.Controls().Get<QPushButton>(id)->click(); }

    testsupport::TempDir m_dir;
    std::string path;
    CSpectrum* s = nullptr;
    CPeakDlg dlg;
    const CRoi* markers = nullptr;
    std::vector<CPeakReportRequest> reports;
    std::vector<Regions> reportRegions;
};

} // namespace

TEST_F(PeakSearchWindow, FindsTheFilesPeaksAndReplacesTheRegionsWithThem)
{
    s->m_roi.Add(10, 30);
    Profile().peak_width = 5;
    Profile().peak_search_sens = 5.0;
    testsupport::DialogAnswerer<CPeakDlg> answer([this](CPeakDlg& d) {
        ui::CControlMap& c = d.Controls();
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Peak Search"));
        EXPECT_EQ(c.GetText(IDC_PEAK_WIDTH), "5");
        EXPECT_EQ(c.GetText(IDC_PEAK_SENSITIVITY), "5");
        EXPECT_EQ(c.GetText(IDC_PEAK_START_RANGE), "0");
        // The end defaults to the energy of the last channel, 1023 * 0.01 keV.
        EXPECT_EQ(c.GetText(IDC_PEAK_END_RANGE), "10.23");
        // With no results yet, neither Add nor Replace is enabled.
        EXPECT_FALSE(c.IsEnabled(IDC_PEAK_ADD_TO_ROI_LIST));
        EXPECT_FALSE(c.IsEnabled(IDC_PEAK_REPLACE_ROI_LIST));
        EXPECT_TRUE(c.IsEnabled(IDC_PEAK_ROI_DETAILS));
        EXPECT_EQ(c.Get(IDC_PEAK_SEARCH_ALL)->toolTip(),
                  QStringLiteral("Performs a peak search across the entire spectrum"));

        Click(d, IDC_PEAK_SEARCH_ALL);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].title, "Peak Search Results");
        EXPECT_EQ(reports[0].header, "peaks.mca  05/06/2024 10:11:12");
        ASSERT_EQ(reportRegions[0].size(), 2u) << "the report lists the two peaks";
        EXPECT_TRUE(Covers(reportRegions[0][0], 300.3));
        EXPECT_TRUE(Covers(reportRegions[0][1], 700.6));
        // The results stood in the spectrum's regions only while the report ran; its own region
        // (10, 30) is then restored.
        EXPECT_EQ(Bounds(s->m_roi), (Regions{{10, 30}})) << "the spectrum's own regions are back";
        EXPECT_NE(markers, nullptr) << "the plot marks the peaks found";
        EXPECT_TRUE(c.IsEnabled(IDC_PEAK_REPLACE_ROI_LIST));

        Click(d, IDC_PEAK_REPLACE_ROI_LIST);
        EXPECT_EQ(Bounds(s->m_roi), reportRegions[0]);
        Click(d, IDC_PEAK_ROI_DETAILS);
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[1].title, "Regions of Interest Details");
        Grab(d, "peak-search");
        c.SetText(IDC_PEAK_WIDTH, "6");
        // OK stores the edited width in the profile.
        Click(d, IDOK);
    });
    EXPECT_EQ(dlg.Run(1), IDOK);
    EXPECT_EQ(answer.Answered(), 1);
    // Replace kept the two results after OK.
    ASSERT_EQ(s->m_roi.m_nCount, 2);
    EXPECT_TRUE(Covers({s->m_roi.ElementAt(0).m_nStart, s->m_roi.ElementAt(0).m_nEnd}, 300.3));
    EXPECT_NEAR(s->m_roi.ElementAt(1).m_dCentroid, 700.6, 0.5) << "calculated as they were added";
    EXPECT_EQ(markers, nullptr) << "the marks go with the window";
    EXPECT_EQ(Profile().peak_width, 6);
    EXPECT_TRUE(m_prompter.shown.empty());
}

TEST_F(PeakSearchWindow, RefusedSettingsAndCancelAfterAddingKeepTheRegions)
{
    s->m_roi.Add(10, 30);
    testsupport::DialogAnswerer<CPeakDlg> answer([this](CPeakDlg& d) {
        ui::CControlMap& c = d.Controls();
        // 0.1 is below the lowest sensitivity of 0.5, so the search is refused with a prompt and
        // no report.
        c.SetText(IDC_PEAK_SENSITIVITY, "0.1");
        Click(d, IDC_PEAK_SEARCH_ALL);
        EXPECT_EQ(m_prompter.Texts(), (std::vector<std::string>{"Enter a number between 0.5 and 1000000."}));
        EXPECT_TRUE(reports.empty()) << "no search";
        c.SetText(IDC_PEAK_SENSITIVITY, "5");
        // 6 to 8 keV is channels 600 to 800, which hold only the peak at 700.6.
        c.SetText(IDC_PEAK_START_RANGE, "6");
        c.SetText(IDC_PEAK_END_RANGE, "8");
        Click(d, IDC_PEAK_SEARCH_RANGE);
        ASSERT_EQ(reportRegions.size(), 1u);
        ASSERT_EQ(reportRegions[0].size(), 1u) << "only the peak between 6 and 8 keV";
        EXPECT_TRUE(Covers(reportRegions[0][0], 700.6));
        Click(d, IDC_PEAK_ADD_TO_ROI_LIST);
        EXPECT_EQ(s->m_roi.m_nCount, 2);
        Click(d, IDCANCEL);
    });
    // Cancel undoes the earlier add, leaving the single region (10, 30).
    EXPECT_EQ(dlg.Run(1), IDCANCEL);
    EXPECT_EQ(Bounds(s->m_roi), (Regions{{10, 30}}));
}

// Add to ROI List is pressed once for a set of results: it is disabled once
// they are all among the spectrum's regions, and a region the spectrum
// holds is never listed twice.
TEST_F(PeakSearchWindow, AddToRoiListTakesEachResultOnce)
{
    testsupport::DialogAnswerer<CPeakDlg> answer([this](CPeakDlg& d) {
        ui::CControlMap& c = d.Controls();
        Click(d, IDC_PEAK_SEARCH_ALL);
        ASSERT_EQ(reportRegions.size(), 1u);
        ASSERT_EQ(reportRegions[0].size(), 2u);
        EXPECT_TRUE(c.IsEnabled(IDC_PEAK_ADD_TO_ROI_LIST));
        Click(d, IDC_PEAK_ADD_TO_ROI_LIST);
        EXPECT_EQ(Bounds(s->m_roi), reportRegions[0]);
        // Once every result is among the regions, both buttons that would change them are
        // disabled.
        EXPECT_FALSE(c.IsEnabled(IDC_PEAK_ADD_TO_ROI_LIST)) << "nothing left to add";
        EXPECT_FALSE(c.IsEnabled(IDC_PEAK_REPLACE_ROI_LIST)) << "the regions are the results already";
        EXPECT_TRUE(c.IsEnabled(IDC_PEAK_ROI_DETAILS));
        // The same search again finds what the spectrum holds.
        Click(d, IDC_PEAK_SEARCH_ALL);
        EXPECT_FALSE(c.IsEnabled(IDC_PEAK_ADD_TO_ROI_LIST));
        // Calling AddToRoiList directly goes round the disabled button and shows that regions
        // already held are skipped.
        d.Search().AddToRoiList();
        EXPECT_EQ(Bounds(s->m_roi), reportRegions[0]) << "each peak listed once";
        Click(d, IDOK);
    });
    EXPECT_EQ(dlg.Run(1), IDOK);
    EXPECT_EQ(answer.Answered(), 1);
    // The two regions remain after OK.
    EXPECT_EQ(s->m_roi.m_nCount, 2);
}

TEST_F(PeakSearchWindow, RangeTextsAreRoundedWholeAndTheSearchKeepsTheirExactEnds)
{
    // Channel 0 lies below zero energy, channels are 1 eV apart, and the
    // ends have many decimals.
    const std::string offset = m_dir.File("offset.mca");
    // Channel 0 lies near -1.0159 keV and channel 1000 near -0.0159 keV, 1 eV per channel.
    ASSERT_TRUE(testsupport::WriteFile(
        offset,
        TwoPeakFileText("<<CALIBRATION>>\r\nLABEL - keV\r\n0 -1.01587179487179\r\n1000 -0.01587179487179\r\n")));
    ASSERT_EQ(LoadSpectrumFile(offset), 0);
    s = List().m_pActive;
    testsupport::DialogAnswerer<CPeakDlg> answer([this](CPeakDlg& d) {
        ui::CControlMap& c = d.Controls();
        // Two decimals are shown: -1.0159 rounds to -1.02, and channel 1023, near 0.0071 keV,
        // rounds to 0.01.
        EXPECT_EQ(c.GetText(IDC_PEAK_START_RANGE), "-1.02");
        EXPECT_EQ(c.GetText(IDC_PEAK_END_RANGE), "0.01");
        for (int id : {IDC_PEAK_START_RANGE, IDC_PEAK_END_RANGE}) {
            const auto* edit = c.Get<QLineEdit>(id);
            // Each edit is at least 8 pixels wider than its text.
            EXPECT_GE(edit->width(), edit->fontMetrics().horizontalAdvance(edit->text()) + 8) << "shown whole";
        }
        Grab(d, "peak-search-range");
        // The untouched start searches from the exact energy behind its
        // text (the rounded one lies four channels lower); a typed end is
        // taken as typed.
        c.SetText(IDC_PEAK_END_RANGE, "-0.4");
        Click(d, IDC_PEAK_SEARCH_RANGE);
        // The untouched start is the exact energy of channel 0, not the -1.02 shown.
        EXPECT_DOUBLE_EQ(d.Search().m_dStart, s->ChannelToEnergy(0));
        EXPECT_DOUBLE_EQ(d.Search().m_dEnd, -0.4);
        EXPECT_TRUE(m_prompter.shown.empty()) << m_prompter.shown.front().text;
        ASSERT_EQ(reportRegions.size(), 1u);
        // -0.4 keV falls near channel 615.9, so only the peak at 300.3 is in range.
        ASSERT_EQ(reportRegions[0].size(), 1u) << "the peak below -0.4 keV";
        EXPECT_TRUE(Covers(reportRegions[0][0], 300.3));
        Click(d, IDCANCEL);
    });
    EXPECT_EQ(dlg.Run(1), IDCANCEL);
    EXPECT_EQ(answer.Answered(), 1);
}
