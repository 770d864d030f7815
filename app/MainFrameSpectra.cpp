// The main window's side of the spectra: the live spectrum it creates, and
// the messages that open a spectrum file, refresh the spectra-list window
// and save or rename the device spectrum.
#include "app/MainFrame.h"

#include "core/GlobalData.h"

void CMainFrame::CreateLiveSpectrum() {}

int CMainFrame::LibraryLineCount() const
{
    return 0;
}

LRESULT CMainFrame::OnOpenSpectrumFile(const std::string&)
{
    return 0;
}

LRESULT CMainFrame::OnRefreshSpectraList(WPARAM, LPARAM)
{
    return 0;
}

LRESULT CMainFrame::OnSaveDeviceSpectrum(WPARAM, LPARAM)
{
    return 0;
}

LRESULT CMainFrame::OnSetDeviceSpectrumText(WPARAM, const std::string&)
{
    return 0;
}
