// The preferences and the about box in the running program: what the
// preferences command does to the live spectrum, the template and the line
// library afterwards, the plot page's grid on the real plot, and the about
// box's lines from the program's own state.
#include "tests/app/AppFixture.h"
#include "tests/support/HubDeviceState.h"

#include "app/about/AboutDlg.h"
#include "app/plot/Plot.h"
#include "app/plot/PlotTicks.h"
#include "app/prefs/PrefsAnalysisPage.h"
#include "app/prefs/PrefsCommands.h"
#include "app/prefs/PrefsGeneralPage.h"
#include "app/prefs/PrefsPlotPage.h"
#include "app/prefs/PrefsSheet.h"
#include "res/resource.h"
#include "tests/support/DialogAnswerer.h"

#include <QCheckBox>
#include <QLineEdit>

using namespace apptest;

namespace {

// Runs the whole program. Each test starts the application through AppFixture, then reaches the
// live spectrum, the profile and the frame through g_Data. m_files holds the template and library
// files that the preferences point at.
class PrefsCommands : public AppFixture {
protected:
    // Writes a template with a two-point calibration (channel 10 at 1.0, channel 100 at 10.0) and
    // one ROI over channels 200 to 260, then starts the program. The profile exists only after
    // Start, so the folder and template name are set afterwards. Nothing is loaded from them until
    // a preferences run plans a template load.
    void StartWithTemplate()
    {
        WriteSpectrumFile(m_files.File("template.mca"), "T", [](CSpectrum& s) {
            s.m_calibrate.Add(10, 1.0);
            s.m_calibrate.Add(100, 10.0);
            s.m_calibrate.m_nPoints = 2;
            s.m_calibrate.Fit(0);
            s.m_roi.Add(200, 260);
        });
        ASSERT_TRUE(Start());
        CSProfile& p = *g_Data.pProfile;
        p.spectra_directory = m_files.Path();
        p.m_strSpectrumTemplateFile = "template.mca";
    }
    // The first entry of the spectra list is the spectrum these tests mark and check, so Start
    // must have created at least one spectrum.
    CSpectrum& Live() { return *g_Data.spectraList.m_apSpectra[0]; }
    // The operator's own ROI and calibration on the live spectrum.
    void MarkLive()
    {
        // The ROI 30 to 40 and the calibration 0 to 1000 differ from the template's. All changes
        // happen under the spectrum's lock, the same lock LiveRois and LiveCalibrated read under.
        CSpectrum& live = Live();
        CSingleLock<CCriticalLock> lock(live.m_lock);
        live.m_roi.Add(30, 40);
        live.m_calibrate.Add(0, 0.0);
        live.m_calibrate.Add(1000, 20.0);
        live.m_calibrate.m_nPoints = 2;
        live.m_calibrate.Fit(0);
    }
    // A count above zero is what the withdrawal test takes as the operator's ROI surviving the
    // sheet.
    int LiveRois()
    {
        CSingleLock<CCriticalLock> lock(Live().m_lock);
        return Live().m_roi.m_nCount;
    }
    // m_bValid is an int flag. Any nonzero value counts as calibrated.
    bool LiveCalibrated()
    {
        CSingleLock<CCriticalLock> lock(Live().m_lock);
        return Live().m_calibrate.m_bValid != 0;
    }
    // Runs the preferences command; edit works on the sheet, then OK.
    void RunPreferences(int page, const std::function<void(CProperties&)>& edit)
    {
        // Runs when the modal sheet appears. If the sheet is still visible after OnOK, a check
        // refused the values. The failure is recorded and the sheet is cancelled, so the modal
        // sheet closes and OpenPreferences can return.
        testsupport::DialogAnswerer<CProperties> answer([&](CProperties& sheet) {
            edit(sheet);
            sheet.OnOK();
            if (sheet.isVisible()) {
                ADD_FAILURE() << "OK was refused";
                sheet.OnCancel();
            }
        });
        Frame().OpenPreferences(page);
        // Zero answers would mean OpenPreferences never showed a CProperties sheet, so the edit
        // and OK never ran.
        ASSERT_EQ(answer.Answered(), 1);
    }
    // Pane 0 is where the follow-ups report how the template and library loads went.
    std::string Pane0() { return Frame().StatusBar().GetPaneText(0).toStdString(); }
    // Clicks like a user instead of setting the state, and clicks only when the state differs, so
    // a box that is already as wanted is never flipped.
    static void Check(CPrefsPage& page, int id, bool on)
    {
        auto* box = page.Controls().Get<QCheckBox>(id);
        if (box->isChecked() != on)
            box->click();
    }

    // Serves as both the spectra folder and the library folder in these tests.
    testsupport::TempDir m_files;
};

} // namespace

// Applying settings withdraws only what the template brought: the live
// spectrum keeps an operator's ROIs and calibration unless a template flag
// that was set is now cleared.
TEST_F(PrefsCommands, TheLiveSpectrumLosesItsRoisOnlyWhenTheTemplateIsWithdrawn)
{
    // Each case gives load_roi before the sheet, whether the sheet clears the ROI-load box, and
    // whether the operator's ROI and calibration should survive.
    const struct {
        const char* name;
        int loadRoiBefore;
        bool clearIt;
        bool kept;
    } cases[] = {
        {"unrelated settings, no template", 0, false, true},
        {"template flag kept", 1, false, true},
        {"template flag cleared", 1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts a fresh program and ends with ExitInstance and reset, so no g_Data
        // state from one case reaches the next.
        StartWithTemplate();
        g_Data.pProfile->load_roi = c.loadRoiBefore;
        // load_calibration is 0 in every case, so only the ROI flag can trigger a withdrawal. The
        // third case shows that clearing load_roi alone takes the calibration too.
        g_Data.pProfile->load_calibration = 0;
        MarkLive();
        RunPreferences(CProperties::kGeneralPage, [&](CProperties& sheet) {
            // Save on exit is ticked every time, so the sheet has something to apply even when the
            // template flags stay as they were.
            Check(sheet.GeneralPage(), IDC_GEN_SAVE_ON_EXIT, true);
            if (c.clearIt)
                Check(sheet.GeneralPage(), IDC_GEN_LOAD_ROI, false);
        });
        // When kept is false, the ROI count and the calibration are both expected to be gone: the
        // withdrawal removes them together.
        EXPECT_EQ(LiveRois() > 0, c.kept);
        EXPECT_EQ(LiveCalibrated(), c.kept);
        // The program is shut down explicitly before the next iteration's Start.
        m_app->ExitInstance();
        m_app.reset();
    }
}

TEST_F(PrefsCommands, ATemplateFlagSetNowLoadsTheTemplate)
{
    StartWithTemplate();
    // Both flags start off, so ticking the ROI box sets a flag anew. The plan turns that into a
    // template load.
    g_Data.pProfile->load_roi = 0;
    g_Data.pProfile->load_calibration = 0;
    ASSERT_EQ(LiveRois(), 0);
    RunPreferences(CProperties::kGeneralPage,
                   [&](CProperties& sheet) { Check(sheet.GeneralPage(), IDC_GEN_LOAD_ROI, true); });
    EXPECT_EQ(g_Data.pProfile->load_roi, 1);
    EXPECT_EQ(LiveRois(), 1);
    // The template also carries a calibration. load_calibration stays 0, so only its single ROI
    // arrives.
    EXPECT_FALSE(LiveCalibrated()) << "only the ROIs were asked for";
    EXPECT_EQ(Pane0(), "Spectrum Template Load Successful...");

    // A template that cannot be read: the load fails and says so.
    ASSERT_TRUE(testsupport::WriteFile(m_files.File("template.mca"), "not a spectrum"));
    // The template file now holds plain text. Ticking the calibration box sets a new flag, so a
    // load is tried and pane 0 reports that it failed.
    RunPreferences(CProperties::kGeneralPage,
                   [&](CProperties& sheet) { Check(sheet.GeneralPage(), IDC_GEN_LOAD_CALIBRATION, true); });
    EXPECT_EQ(Pane0(), "Spectrum Template Load Failed...");
}

// A new profile names the template "*.mca", a pattern: with the load flags
// on, another spectra folder loads nothing and says nothing failed.
TEST_F(PrefsCommands, AnotherSpectraFolderUnderThePatternTemplateClaimsNoFailure)
{
    ASSERT_TRUE(Start());
    CSProfile& p = *g_Data.pProfile;
    // A new profile names its template with the pattern "*.mca", and a pattern names no file to
    // load. Changing the spectra folder with both flags on must therefore leave pane 0 as it was
    // and raise no prompt.
    ASSERT_EQ(p.m_strSpectrumTemplateFile, "*.mca");
    p.load_calibration = 1;
    p.load_roi = 1;
    const std::string before = Pane0();
    RunPreferences(CProperties::kGeneralPage, [&](CProperties& sheet) {
        sheet.GeneralPage().Controls().Get<QLineEdit>(IDC_GEN_SPECTRA_DIR)->setText(QString::fromStdString(m_files.Path()));
    });
    EXPECT_EQ(p.spectra_directory, m_files.Path());
    EXPECT_EQ(Pane0(), before);
    // Google Test builds the streamed message only when the expectation fails. At that point shown
    // has at least one entry, so index 0 is in range.
    EXPECT_TRUE(m_prompter.shown.empty()) << m_prompter.Texts()[0];
}

TEST_F(PrefsCommands, TheLibraryFollowsItsLoadOnStartupSetting)
{
    // The file has one ';' line and two lines of energy and name. Exactly two library lines are
    // expected, so the ';' line does not count as a line.
    ASSERT_TRUE(testsupport::WriteFile(m_files.File("lines.lib"), "; test lines\r\n5.90,Mn Ka\r\n6.49,Mn Kb\r\n"));
    ASSERT_TRUE(Start());
    // Autoload starts off, so ticking it together with a new folder and file is a change that
    // loads the library.
    g_Data.pProfile->library_autoload = 0;
    RunPreferences(CProperties::kAnalysisPage, [&](CProperties& sheet) {
        CPropAnalysis& page = sheet.AnalysisPage();
        Check(page, IDC_ANA_LIBRARY_AUTOLOAD, true);
        page.Controls().Get<QLineEdit>(IDC_ANA_LIBRARY_DIR)->setText(QString::fromStdString(m_files.Path()));
        page.Controls().Get<QLineEdit>(IDC_ANA_LIBRARY_FILE)->setText(QStringLiteral("lines.lib"));
    });
    EXPECT_EQ(g_Data.lib.m_nLines, 2);
    EXPECT_EQ(Pane0(), "Library Load Successful...");

    // Unticking autoload after the settings loaded the library is expected to clear it.
    RunPreferences(CProperties::kAnalysisPage,
                   [&](CProperties& sheet) { Check(sheet.AnalysisPage(), IDC_ANA_LIBRARY_AUTOLOAD, false); });
    EXPECT_EQ(g_Data.lib.m_nLines, 0) << "the library the setting loaded goes with it";

    // One loaded by hand stays through unrelated settings.
    g_Data.lib.LoadText("7.06,Fe Kb\r\n");
    // The one line was loaded by hand while autoload is off. Changing only the good-peak level
    // must leave it in place.
    RunPreferences(CProperties::kAnalysisPage, [&](CProperties& sheet) {
        sheet.AnalysisPage().Controls().Get<QLineEdit>(IDC_ANA_GOOD_PEAK)->setText(QStringLiteral("150"));
    });
    EXPECT_EQ(g_Data.pProfile->good_peak_level, 150);
    EXPECT_EQ(g_Data.lib.m_nLines, 1);
}

TEST_F(PrefsCommands, ChangedRoiSettingsRecalculateTheActiveSpectrumsRois)
{
    ASSERT_TRUE(Start());
    CSpectrum& live = Live();
    {
        CSingleLock<CCriticalLock> lock(live.m_lock);
        // The background runs from 10 to 40 (10 + 5 × (i mod 7)), with a peak of 1000 on channels
        // 100 to 120. The ROI 90 to 130 covers the peak with background on each side.
        for (int i = 0; i < live.m_nChannels; ++i)
            live.m_pData[i] = (i >= 100 && i <= 120) ? 1000.0 : 10.0 + 5.0 * (i % 7);
        live.m_bDataValid = 1;
        live.m_roi.Add(90, 130);
    }
    // The net areas are computed under the current background setting before the sheet changes it,
    // so before holds the old value.
    live.CalculateRois();
    const auto netArea = [&] {
        CSingleLock<CCriticalLock> lock(live.m_lock);
        return live.m_roi.ElementAt(0).m_dNet;
    };
    const double before = netArea();
    RunPreferences(CProperties::kAnalysisPage, [&](CProperties& sheet) {
        // A new background channel count makes the plan ask for a ROI recalculation. The net area
        // taken over 5 channels should then differ from the first value.
        sheet.AnalysisPage().Controls().Get<QLineEdit>(IDC_ANA_BACKGROUND_CHANNELS)->setText(QStringLiteral("5"));
    });
    EXPECT_EQ(g_Data.pProfile->background_channels, 5);
    EXPECT_NE(netArea(), before) << "the background is taken over 5 channels now";
}

// "Defaults - Plot", the grid switched on, OK: the plot shows a dotted
// black grid of 10 x 8 cells.
TEST_F(PrefsCommands, PlotDefaultsDrawADottedBlackGridOnThePlot)
{
    ASSERT_TRUE(Start());
    // The grid starts off, so Defaults plus the ticked grid box count as changes.
    g_Data.pProfile->plot_grid_enable = 0;
    RunPreferences(CProperties::kPlotPage, [&](CProperties& sheet) {
        // Defaults set 10 × 8 cells and a dotted black grid. The grid box is ticked after them.
        sheet.ApplyDefaults();
        Check(sheet.PlotPage(), IDC_PLOT_GRID, true);
    });
    CPlot* plot = g_Data.pPlot;
    ASSERT_NE(plot, nullptr);
    // Draws any pending repaint, so Image holds the plot with the new grid.
    plot->RenderPending();
    const QImage& image = plot->Image();
    const int W = image.width();
    const int H = image.height();
    // Ten columns have nine inner lines, so 9 positions are expected. Index 4 is the middle line.
    const std::vector<int> columns = CPlotTicks::GridColumns(W, 10);
    ASSERT_EQ(columns.size(), 9u);
    const int x = columns[4];
    int black = 0;
    int white = 0;
    // Scans the upper half of that column from y = 2. A dotted line gives many black pixels but
    // even more white ones.
    for (int y = 2; y < H / 2; ++y) {
        const QRgb p = image.pixel(x, y);
        black += p == qRgb(0, 0, 0);
        white += p == qRgb(255, 255, 255);
    }
    // With H = 480, for example, the threshold is more than 40 black pixels among the 238 scanned.
    EXPECT_GT(black, H / 12) << "a grid line";
    EXPECT_GT(white, black) << "dotted, not solid";
    // Eight rows have seven inner lines.
    EXPECT_EQ(CPlotTicks::GridRows(H, 8).size(), 7u);
}

TEST_F(PrefsCommands, TheAboutBoxListsTheProgramsDevice)
{
    ASSERT_TRUE(Start());
    CSProfile& p = *g_Data.pProfile;
    // With the model name empty, opening the about box fills it into the profile, as the last
    // expectation checks.
    p.device_type = 8;
    p.strDeviceModelName = "";
    // The about box reads its serial, firmware, build, FPGA and temperature values from this
    // shared device state.
    testsupport::HubDevice().deviceData.nSerialNumber = 4711;
    testsupport::HubDevice().deviceData.nFirmwareVersion = 0x68;
    testsupport::HubDevice().deviceData.nFirmwareBuild = 12;
    testsupport::HubDevice().deviceData.nFpgaVersion = 0x64;
    testsupport::HubDevice().deviceData.strBoardTemp = "38C";
    std::vector<std::string> lines;
    testsupport::DialogAnswerer<CAboutDlg> answer([&](CAboutDlg& dlg) {
        lines = dlg.ListLines();
        dlg.accept();
    });
    // Opens the about box modally. The answerer copies its lines and accepts, so the call returns.
    Frame().OnAppAbout();
    ASSERT_EQ(answer.Answered(), 1);
    // Fixes the exact text of each line, including the spacing, from the values set above.
    EXPECT_EQ(lines, (std::vector<std::string>{"OrvelD (s/n    4711)", "Firmware Version:  6.08  Build:  12",
                                               "FPGA Version:  6.04", "Board Temp: 38C"}));
    EXPECT_EQ(p.strDeviceModelName, "OrvelD");
}
