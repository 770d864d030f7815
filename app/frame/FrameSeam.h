#pragma once
// What the acquisition session tells the main window, shown by the window:
// status and link panes, the start/stop and connect buttons and menu item,
// the info and select panes, the plot's range, the spectra-list window, the
// busy indicator, the oscilloscope window, the configuration read-back
// handler, the measurement procedures and the window's trace of the
// messages handled. The queued requests are posted to the window as the
// messages of the same purpose.
#include "device/AcqSessionSeam.h"

#include <memory>

class CMainFrame;
class cWaitDialog;

class CFrameSeam : public CAcqSessionSeam {
public:
    explicit CFrameSeam(CMainFrame& frame);
    ~CFrameSeam() override;

    void SetStatusText(int selector, const std::string& text) override;
    void ClearStatusText(const std::string& text) override;
    void PostStatusText(int selector, const std::string& text) override;
    void SetLinkPaneText(const std::string& text) override;
    void SetAcquireButtonState(bool acquiring) override;
    void SetConnectButtonState(bool connected) override;
    void PostButtonState(int which, bool on) override;
    void SetStartItem(bool acquiring) override;
    void ShowWholeSpectrum() override;
    void RefreshSpectraList() override;
    void PostRefreshSpectraList() override;
    void OnConfigReadback(const PACKET_IN& packet) override;
    void ForwardScopeData(bool rearm) override;
    void ShowBusy(const std::string& text) override;
    void CloseBusy() override;
    void StartRepeatRun() override;
    void OnAcquisitionComplete() override;
    void StateChanged() override;
    void ModelChanged() override;
    void SpectrumStored() override;
    void MessageHandled(const char* handler, bool numbers, WPARAM wParam, LPARAM lParam) override;

private:
    CMainFrame& m_frame;
    std::unique_ptr<cWaitDialog> m_busy;
};
