#include "spectrum/dialogs/CalibrateDlg.h"
#include "spectrum/dialogs/RoiDlg.h"
#include "spectrum/dialogs/SpectraListDisplay.h"
#include "spectrum/dialogs/SpectrumWindows.h"
#include "tests/spectrum_dialogs/DialogFixture.h"

#include "res/resource.h"

#include <QListWidget>
#include <QMainWindow>

#include <memory>

using SpectrumWindows = DialogTestBase;

TEST_F(SpectrumWindows, TheHubsWindowsFollowTheListAndThePlotCursor)
{
    CSpectrum* s = ActiveSpectrum(2, [](int) { return 0.0; });
    auto mainFrame = std::make_unique<QMainWindow>();
    spectrumwindows::Create(mainFrame.get(), nullptr);
    ASSERT_TRUE(g_Data.calibrateDlg && g_Data.roiDlg && g_Data.spectraListWnd);

    // The spectra list window, once up, follows the list.
    g_Data.spectraListWnd->CreateIfNeeded();
    AddPlain(2, "S9");
    EXPECT_EQ(g_Data.spectraListWnd->List()->count(), 3);
    g_Data.spectraListWnd->Logic().OpenMenu(1);
    EXPECT_EQ(spectrumwindows::SpectraListHighlight(), 1);
    spectrumwindows::ClearSpectraListHighlight();
    EXPECT_EQ(spectrumwindows::SpectraListHighlight(), -1);

    // The cursor reaches the dialogs that are up, and only those.
    spectrumwindows::CursorChannel(250);
    EXPECT_EQ(g_Data.calibrateDlg->Controls().GetText(IDC_CALIB_CHANNEL), "");
    g_Data.calibrateDlg->ShowModeless();
    g_Data.roiDlg->ShowModeless();
    g_Data.roiDlg->Logic().m_nArmedEdit = CRoiDlgLogic::ARMED_END;
    spectrumwindows::CursorChannel(250);
    EXPECT_EQ(g_Data.calibrateDlg->Controls().GetText(IDC_CALIB_CHANNEL), "250");
    EXPECT_EQ(g_Data.roiDlg->Controls().GetText(IDC_ROI_END), "2.5");
    EXPECT_EQ(s->m_nChannels, 1024);

    // The main window goes first, with its children: the hub lets go of
    // what is left without deleting twice.
    g_Data.roiDlg->move(123, 45);
    mainFrame.reset();
    spectrumwindows::Destroy();
    EXPECT_FALSE(g_Data.calibrateDlg || g_Data.roiDlg || g_Data.spectraListWnd);
    AddPlain(2, "S10"); // no window to rebuild
    EXPECT_EQ(List().m_nCount, 4);
}
