// The panes follow what the operator changed: the info pane a new tag, the
// vertical scale the spectrum shown after Close All, a smoothed spectrum and
// the spectrum switched to, the peak search's ROI Details the regions it
// added.
#include "tests/app/PaintWatch.h"
#include "tests/app/WindowsFixture.h"

#include "app/info/Info.h"
#include "app/info/InfoRows.h"
#include "spectrum/dialogs/PeakDlg.h"
#include "spectrum/dialogs/PeakReportDlg.h"
#include "spectrum/dialogs/SpectrumDlg.h"
#include "tests/spectrum/Peaks.h"

#include <QPushButton>

#include <algorithm>
#include <memory>
#include <vector>

using namespace apptest;

namespace {

class PanesFollow : public WindowsFrame {
protected:
    // The strip of the info pane that a row of the active spectrum's rows
    // holding text occupies; empty when no row holds it.
    QRect InfoRowWith(const std::string& text)
    {
        const CInfo& info = *g_Data.pInfoPane;
        for (const CInfoItem& item : CInfoRows::Build(CInfoRows::Gather(g_Data.acqSession)))
            if (item.text == text)
                return QRect(0, info.m_nTextHeight + item.row * info.m_nLineHeight, info.width(), info.m_nLineHeight);
        return {};
    }
};

} // namespace

TEST_F(PanesFollow, TheInfoPaneShowsTheNewTagAfterModify)
{
    StartWindows();
    OpenFile("a.mca", "OLD");
    // Every refresh the opening asked for has been painted.
    platform::PumpWait(200);
    PaintWatch painted(g_Data.pInfoPane);
    testsupport::DialogAnswerer<CSpectrumDlg> modify([](CSpectrumDlg& d) {
        d.Controls().SetText(IDC_SPECTRUM_TAG, "RENAMED_WITH_A_TAG_LONGER_THAN_THE_PANE_IS_WIDE_AT_START");
        d.Controls().Get<QPushButton>(IDOK)->click();
    });
    ASSERT_TRUE(FromMenu(ID_FILE_MODIFY));
    const QRect row = InfoRowWith("RENAMED_WITH_A_TAG_LONGER_THAN_THE_PANE_IS_WIDE_AT_START");
    ASSERT_FALSE(row.isEmpty());
    EXPECT_TRUE(PumpUntil([&] { return painted.region.intersects(row); }, 5000))
        << "the tag's row is drawn again without selecting the spectrum";
    // The pane widens for the long tag; its container scrolls to it.
    CInfo& info = *g_Data.pInfoPane;
    EXPECT_TRUE(PumpUntil([&] { return info.width() >= info.ContentSize().width(); }, 5000))
        << info.width() << " < " << info.ContentSize().width();
    Grab(Frame(), "main-window-long-tag");
}

TEST_F(PanesFollow, CloseAllRescalesToTheLiveSpectrumWhileAutoscaleIsOn)
{
    StartWindows();
    g_Data.pProfile->plot_autoscale = 1;
    {
        CSingleLock<CCriticalLock> lock(LiveSpectrum()->m_lock);
        LiveSpectrum()->m_pData[300] = 7546;
    }
    OpenFile("a.mca", "A");
    Command(ID_VIEW_AUTOSCALE);
    ASSERT_LT(Plot().VMax(), 7546u) << "the file's counts are lower";

    m_prompter.messageAnswers = {IDYES};
    Command(ID_FILE_CLOSE_ALL);
    ASSERT_EQ(Active(), LiveSpectrum());
    EXPECT_GE(Plot().VMax(), 7546u) << "the live peak is in the scale";

    // Without autoscale the operator's scale stays.
    g_Data.pProfile->plot_autoscale = 0;
    OpenFile("b.mca", "B");
    Command(ID_VIEW_AUTOSCALE);
    const std::uint32_t kept = Plot().VMax();
    m_prompter.messageAnswers = {IDYES};
    Command(ID_FILE_CLOSE_ALL);
    ASSERT_EQ(Active(), LiveSpectrum());
    EXPECT_EQ(Plot().VMax(), kept);
}

TEST_F(PanesFollow, PeakSearchDetailsFollowTheRegionsAdded)
{
    StartWindows();
    {
        CSingleLock<CCriticalLock> lock(LiveSpectrum()->m_lock);
        const std::vector<double> counts = TwoPeaks(3);
        for (int i = 0; i < LiveSpectrum()->m_nChannels; ++i)
            LiveSpectrum()->m_pData[i] = i < static_cast<int>(counts.size()) ? counts[i] : 0.0;
    }
    int reports = 0;
    testsupport::DialogAnswerer<CPeakReportDlg> report([&](CPeakReportDlg& d) {
        ++reports;
        d.reject();
    });
    std::vector<bool> detailsEnabled;
    testsupport::DialogAnswerer<CPeakDlg> search([&](CPeakDlg& d) {
        ui::CControlMap& c = d.Controls();
        detailsEnabled.push_back(c.IsEnabled(IDC_PEAK_ROI_DETAILS));
        c.Get<QPushButton>(IDC_PEAK_SEARCH_ALL)->click();
        detailsEnabled.push_back(c.IsEnabled(IDC_PEAK_ROI_DETAILS));
        c.Get<QPushButton>(IDC_PEAK_ADD_TO_ROI_LIST)->click();
        detailsEnabled.push_back(c.IsEnabled(IDC_PEAK_ROI_DETAILS));
        c.Get<QPushButton>(IDC_PEAK_ROI_DETAILS)->click();
        d.Controls().Get<QPushButton>(IDOK)->click();
    });
    ASSERT_TRUE(FromMenu(ID_ANALYZE_PEAK_SEARCH));
    EXPECT_EQ(detailsEnabled, (std::vector<bool>{false, false, true}))
        << "greyed while the spectrum has no regions, enabled once the found ones are added";
    EXPECT_EQ(reports, 2) << "the search's results and the Details";
    EXPECT_GE(LiveSpectrum()->m_roi.m_nCount, 2);
    EXPECT_TRUE(MenuItemEnabled(ID_ANALYZE_ROI_DETAILS));
}

// With Auto Scale Vertical on, the scale follows the spectrum shown: a
// smoothed spectrum once its counts have been computed (scaled before, it
// would be scaled to nothing and its peaks cut off), and an expression
// spectrum switched to. With it off, switching keeps the operator's scale.
TEST_F(PanesFollow, AutoscaleFollowsTheSmoothedSpectrumAndTheSpectrumSwitchedTo)
{
    StartWindows();
    {
        CSingleLock<CCriticalLock> lock(LiveSpectrum()->m_lock);
        const std::vector<double> counts = TwoPeaks(3);
        for (int i = 0; i < LiveSpectrum()->m_nChannels; ++i)
            LiveSpectrum()->m_pData[i] = counts[static_cast<std::size_t>(i) % counts.size()];
    }
    g_Data.pProfile->plot_autoscale = 1;
    Command(ID_VIEW_FULL_RANGE);
    Command(ID_VIEW_AUTOSCALE);
    const auto computed = [](CSpectrum* s) {
        CSingleLock<CCriticalLock> lock(s->m_lock);
        return s->m_bDataValid && !s->m_bEvaluate;
    };
    const auto largest = [](CSpectrum* s) {
        CSingleLock<CCriticalLock> lock(s->m_lock);
        return *std::max_element(s->m_pData, s->m_pData + s->GetLastUsableChannel() + 1);
    };
    // The scale's top is the largest count (cut to a whole count).
    const auto scaledTo = [this](double counts) {
        return PumpUntil([&] { return Plot().VMax() == static_cast<std::uint32_t>(counts); }, 5000);
    };
    ASSERT_TRUE(scaledTo(largest(LiveSpectrum())));

    ASSERT_TRUE(FromMenu(ID_ANALYZE_SMOOTH));
    CSpectrum* smoothed = Active();
    ASSERT_NE(smoothed, LiveSpectrum());
    ASSERT_TRUE(PumpUntil([&] { return computed(smoothed); }, 5000));
    EXPECT_TRUE(scaledTo(largest(smoothed))) << Plot().VMax() << " for the smoothed peaks of " << largest(smoothed);

    // An expression twice as tall as the live spectrum, shown after it.
    g_Data.spectraList.SetActive(0);
    EXPECT_TRUE(scaledTo(largest(LiveSpectrum())));
    auto twice = std::make_unique<CSpectrum>();
    ASSERT_TRUE(twice->SetExpression(LiveSpectrum()->m_header.m_strTag + "*2"));
    twice->m_header.m_bExpression = 1;
    ASSERT_TRUE(g_Data.spectraList.AddSpectrum(twice.get(), FALSE));
    CSpectrum* tall = twice.release();
    ASSERT_TRUE(PumpUntil([&] { return computed(tall); }, 5000));
    g_Data.spectraList.SetActive(g_Data.spectraList.m_nCount - 1);
    ASSERT_EQ(Active(), tall);
    EXPECT_TRUE(scaledTo(largest(tall))) << Plot().VMax() << " for " << largest(tall);

    // Off: the scale the operator left stays.
    g_Data.pProfile->plot_autoscale = 0;
    const std::uint32_t kept = Plot().VMax();
    g_Data.spectraList.SetActive(0);
    platform::PumpWait(200);
    EXPECT_EQ(Plot().VMax(), kept);
}
