// Where the peak search's results open over the Peak Search dialog, on the
// screens people have: beside the dialog where the screen has room, and
// never over the buttons that take the results into the ROI list. Both
// windows start at the place a new profile gives every tool window.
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
#include <QImage>
#include <QPainter>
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

QRect OnScreen(const QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// The two windows as they lie on the screen, for a person to look at.
void GrabScreen(const QWidget& under, const QWidget& over, const std::string& name)
{
    const char* dir = std::getenv("PIVLAR_GRAB_DIR");
    if (!dir || !*dir)
        return;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QImage picture(screen.size(), QImage::Format_RGB32);
    picture.fill(Qt::darkGray);
    QPainter p(&picture);
    for (const QWidget* w : {&under, &over})
        p.drawPixmap(w->frameGeometry().topLeft() - screen.topLeft(), const_cast<QWidget*>(w)->grab());
    p.end();
    picture.save(QString::fromLocal8Bit(dir) + "/" + QString::fromStdString(name) + ".png");
}

} // namespace

TEST_F(FitsTheScreen, ThePeakSearchResultsHideNeitherAddNorReplace)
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

    QRect dialog, buttons, results;
    int reports = 0;
    testsupport::DialogAnswerer<CPeakReportDlg> report([&](CPeakReportDlg& r) {
        ++reports;
        results = r.frameGeometry();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<CPeakDlg*>(w)) {
                dialog = d->frameGeometry();
                buttons = OnScreen(d->Controls().Get(IDC_PEAK_ADD_TO_ROI_LIST)) |
                          OnScreen(d->Controls().Get(IDC_PEAK_REPLACE_ROI_LIST));
                GrabScreen(*d, r, "peak-search-results" + (screenName.empty() ? "" : "-" + screenName));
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
    ASSERT_TRUE(buttons.isValid());
    EXPECT_FALSE(results.intersects(buttons)) << "results at " << results.x() << "," << results.y() << " "
                                              << results.width() << "x" << results.height() << ", buttons at "
                                              << buttons.x() << "," << buttons.y();
    EXPECT_TRUE(area.contains(results)) << "the results stay on the screen: " << results.x() << "," << results.y()
                                        << " " << results.width() << "x" << results.height() << " on " << area.width()
                                        << "x" << area.height();
    // Where the screen has room beside the dialog, they hide none of it.
    constexpr int kApart = 24;
    const bool room = dialog.right() + kApart + results.width() < area.right() ||
                      dialog.left() - kApart - results.width() > area.left() ||
                      dialog.bottom() + kApart + results.height() < area.bottom() ||
                      dialog.top() - kApart - results.height() > area.top();
    if (room) {
        EXPECT_FALSE(results.intersects(dialog));
    }
}

TEST(OnCommonScreens, ThePeakSearchResultsOpenClearOfItsButtons)
{
    testsupport::RunFitTestsOnScreens(testsupport::CommonScreens());
}
