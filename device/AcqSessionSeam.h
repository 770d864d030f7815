#pragma once
// The listener of the acquisition session and the acquisition buffer: what
// they announce and ask of the windows above them: status texts, button and
// menu states, a changed state, model or live spectrum, the plot's range,
// the spectra-list window, the oscilloscope window, the configuration
// read-back handler, the busy indicator, the measurement procedures and the
// messages handled. The application installs one (the main window's);
// without one each announcement goes nowhere, so the session runs (and is
// tested) without windows.
//
// UI thread only. The Post* requests are queued: they take effect after the
// caller has returned to the message loop, as window messages posted to the
// main window would.
#include "device/DppProtocol.h"

#include <string>

class CAcqSessionSeam {
public:
    virtual ~CAcqSessionSeam() = default;

    // Status pane 0 (selector 0) gets text; selector 1 refreshes the
    // connection pane from the connection state (text unused).
    virtual void SetStatusText(int selector, const std::string& text) {}
    virtual void PostStatusText(int selector, const std::string& text) {}
    // Status pane 0 goes back to its idle message if it still shows text
    // (a device refusal a later good send has made stale).
    virtual void ClearStatusText(const std::string& text) {}
    // Status pane 2: the link in use.
    virtual void SetLinkPaneText(const std::string& text) {}
    // The start/stop and connect buttons (which 0 and 1 when posted).
    virtual void SetAcquireButtonState(bool acquiring) {}
    virtual void SetConnectButtonState(bool connected) {}
    virtual void PostButtonState(int which, bool on) {}
    // The start/stop menu item: what it does next. The message pane is the
    // session's to write (SetStatusText).
    virtual void SetStartItem(bool acquiring) {}
    // The plot shows the whole spectrum range, scaled to fit.
    virtual void ShowWholeSpectrum() {}
    // The spectra-list window is created or refreshed, now or queued.
    virtual void RefreshSpectraList() {}
    virtual void PostRefreshSpectraList() {}
    // A configuration read-back reply for its handler (a copy of the reply).
    virtual void OnConfigReadback(const PACKET_IN& packet) {}
    // The trace now in the shared trace buffer goes to the open
    // oscilloscope window (rearm: it came as a re-arm trace).
    virtual void ForwardScopeData(bool rearm) {}
    // The busy indicator with a text, and its end.
    virtual void ShowBusy(const std::string& text) {}
    virtual void CloseBusy() {}
    // The repeat measurement: a run begins, and the end-of-acquisition step.
    virtual void StartRepeatRun() {}
    virtual void OnAcquisitionComplete() {}
    // The acquisition state, whether the device answers, or the values it
    // reported changed; what shows them follows.
    virtual void StateChanged() {}
    // A status named another model than the one shown.
    virtual void ModelChanged() {}
    // A spectrum from the device is in the live spectrum.
    virtual void SpectrumStored() {}
    // The session handled a message of its handle (the link's data and
    // losses, USB notices, the device requests): its handler's name and,
    // where they say something (numbers), the message's numbers; for
    // diagnostics. Once per received serial byte or datagram notice: cheap
    // unless it is recorded.
    virtual void MessageHandled(const char* handler, bool numbers, WPARAM wParam, LPARAM lParam) {}
};
