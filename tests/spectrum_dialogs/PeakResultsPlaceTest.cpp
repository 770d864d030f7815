// Where the peak search's results open over the Peak Search dialog, on the
// screens people have: beside the dialog where the screen has room, and
// never over its buttons. Both windows start at the place a new profile
// gives every tool window.
#include "spectrum/SpectrumOpen.h"
#include "spectrum/dialogs/PeakDlg.h"
#include "spectrum/dialogs/PeakReportDlg.h"
#include "tests/spectrum/Peaks.h"
#include "tests/spectrum_dialogs/DialogFixture.h"
#include "tests/support/DialogAnswerer.h"
#include "tests/support/TempDir.h"
#include "tests/ui/ScreenFit.h"

#include "res/resource.h"

#include <QApplication>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QPushButton>
#include <QScreen>

#include <cstdlib>

namespace {

class FitsTheScreen : public DialogTestBase {
protected:
    void SetUp() override
    {
        DialogTestBase::SetUp();
        AddLive();
        Profile().spectra_directory = m_dir.Path();
        const std::string path = m_dir.File("peaks.mca");
        ASSERT_TRUE(testsupport::WriteFile(
            path, TwoPeakFileText("<<CALIBRATION>>\r\nLABEL - keV\r\n0 0\r\n1000 10\r\n")));
        ASSERT_EQ(LoadSpectrumFile(path), 0);
    }

    testsupport::TempDir m_dir;
};

} // namespace

// The results open clear of every button of the Peak Search dialog (OK,
// Cancel and ROI Details as well as Add and Replace), frame and all, and
// beside the whole dialog where the screen has room for them.
TEST_F(FitsTheScreen, ThePeakSearchResultsHideNoneOfItsButtons)
{
    const std::string screenName = testsupport::FitScreenName();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // A new profile's place of every tool window: three tenths of the screen.
    const int left = area.width() * 3 / 10;
    const int top = area.height() * 3 / 10;
    Profile().peak_search_dlg_hpos = Profile().roi_list_hpos = left;
    Profile().peak_search_dlg_vpos = Profile().roi_list_vpos = top;
    Profile().peak_width = 5;
    Profile().peak_search_sens = 5.0;

    QRect dialog, results;
    int reports = 0;
    testsupport::DialogAnswerer<CPeakReportDlg> report([&](CPeakReportDlg& r) {
        ++reports;
        results = testsupport::FrameOnScreen(r);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<CPeakDlg*>(w)) {
                dialog = testsupport::FrameOnScreen(*d);
                testsupport::ExpectFits(r, "peak-search-results", d);
                testsupport::GrabScreen("peak-search-results-over-its-dialog" +
                                            (screenName.empty() ? "" : "-" + screenName),
                                        {d, &r});
            }
        r.reject();
    });
    CPeakDlg dlg;
    testsupport::DialogAnswerer<CPeakDlg> answer([](CPeakDlg& d) {
        d.Controls().Get<QPushButton>(IDC_PEAK_SEARCH_ALL)->click();
        d.reject();
    });
    dlg.Run(1);
    ASSERT_EQ(reports, 1);
    ASSERT_TRUE(dialog.isValid());
    // Where the screen has room beside the dialog, they hide none of it.
    const int apart = 2 * QFontMetrics(dlg.font()).averageCharWidth();
    const bool room = dialog.right() + apart + results.width() < area.right() ||
                      dialog.left() - apart - results.width() > area.left() ||
                      dialog.bottom() + apart + results.height() < area.bottom() ||
                      dialog.top() - apart - results.height() > area.top();
    if (room) {
        EXPECT_FALSE(results.intersects(dialog)) << testsupport::RectText(results) << " over "
                                                 << testsupport::RectText(dialog);
    }
}

TEST(OnCommonScreens, ThePeakSearchResultsOpenClearOfItsButtons)
{
    testsupport::RunFitTestsOnScreens(testsupport::CommonScreens());
}
