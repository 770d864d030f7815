#include "spectrum/dialogs/SpectrumWindows.h"

#include "hub/GlobalData.h"
#include "spectrum/SpectrumHooks.h"
#include "spectrum/dialogs/CalibrateDlg.h"
#include "spectrum/dialogs/RoiDlg.h"
#include "spectrum/dialogs/SpectraListDisplay.h"

#include <QPointer>

namespace spectrumwindows {

namespace {

// The hub's hold on a window that its parent may delete first: the window
// goes with whichever lets go of it first, once.
template <typename T>
std::shared_ptr<T> Held(T* window)
{
    return std::shared_ptr<T>(window, [alive = QPointer<T>(window)](T*) { delete alive.data(); });
}

// The windows made here that still exist.
QPointer<QWidget> g_windows[3];

} // namespace

void Create(QWidget* mainFrame, CCmdTarget* commands)
{
    CGlobalData& hub = g_Data;
    if (!hub.calibrateDlg)
        g_windows[0] = (hub.calibrateDlg = Held(new CCalibrateDlg(mainFrame))).get();
    if (!hub.roiDlg)
        g_windows[1] = (hub.roiDlg = Held(new CRoiDlg(mainFrame))).get();
    if (!hub.spectraListWnd)
        g_windows[2] = (hub.spectraListWnd = Held(new CSpectraListDisplay(hub.spectraList))).get();
    hub.spectraListWnd->m_pCommandTarget = commands;
    SpectrumHooks().rebuildSpectraList = [] {
        if (CGlobalData::Exists() && g_Data.spectraListWnd && g_Data.spectraListWnd->IsCreated())
            g_Data.spectraListWnd->Rebuild();
    };
}

void Destroy()
{
    SpectrumHooks().rebuildSpectraList = nullptr;
    if (!CGlobalData::Exists())
        return;
    for (QPointer<QWidget>& window : g_windows)
        if (window)
            window->close();
    CGlobalData& hub = g_Data;
    hub.calibrateDlg.reset();
    hub.roiDlg.reset();
    hub.spectraListWnd.reset();
}

void CursorChannel(int channel)
{
    if (!CGlobalData::Exists())
        return;
    if (g_Data.calibrateDlg && g_Data.calibrateDlg->IsUp())
        g_Data.calibrateDlg->SetChannel(channel);
    if (g_Data.roiDlg && g_Data.roiDlg->IsUp())
        g_Data.roiDlg->SetPositionFromPlot(channel);
}

int SpectraListHighlight()
{
    return CGlobalData::Exists() && g_Data.spectraListWnd ? g_Data.spectraListWnd->Logic().m_nHighlight : -1;
}

void ClearSpectraListHighlight()
{
    if (CGlobalData::Exists() && g_Data.spectraListWnd)
        g_Data.spectraListWnd->ClearHighlight();
}

} // namespace spectrumwindows
