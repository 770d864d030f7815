#pragma once
// The listener of the acquisition session and the acquisition buffer: what
// happened on the device side, told to the windows above them: a message
// for the operator, the connection or the acquisition changed, the link in
// use, a new state, model or live spectrum, values read back, a scope trace,
// a long wait, and the messages handled. Each window decides what
// shows it (which button, item or pane). What became of the device's
// acquisitions and requests goes to the procedures instead, by the news
// (DeviceNews.h).
// The application installs one (the main window's); without one each
// announcement goes nowhere, so the session runs (and is tested) without
// windows.
//
// UI thread only. The Post* announcements are queued: they take effect
// after the caller has returned to the message loop, as window messages
// posted to the main window would.
#include "device/DeviceNews.h"
#include "device/DppProtocol.h"

#include <string>

// What an announcement is, as the box that shows it says by its icon.
enum class AnnouncementKind {
    Plain, // no icon
    Information,
    Warning,
    Error,
};

// Something the operator must know and acknowledge: the window shows it as
// a message box with an OK button.
struct CAnnouncement {
    std::string text;
    AnnouncementKind kind = AnnouncementKind::Plain;
    // Above every other window: it concerns the device, whatever window
    // the operator is working in.
    bool topmost = false;
    // The box's caption; empty for the program's own.
    std::string caption;
};

class CAcqSessionSeam {
public:
    virtual ~CAcqSessionSeam() = default;

    // A message for the operator (what the device or the acquisition is
    // doing), now or queued.
    virtual void OperatorMessage(const std::string& text) {}
    virtual void PostOperatorMessage(const std::string& text) {}
    // The operator's message text is no longer true (a device refusal a
    // later good send has made stale): whatever still shows it goes back to
    // the idle message.
    virtual void OperatorMessageStale(const std::string& text) {}
    // Something the operator must know, always queued: the window shows it
    // after the caller has returned to the message loop, never within this
    // call, so a box never holds up reply handling or runs the session's
    // messages inside it. Several show one after another, in order.
    virtual void PostAnnouncement(const CAnnouncement& announcement) {}
    // The connection state changed (the session's ConnState tells it), now
    // or queued.
    virtual void ConnectionChanged() {}
    virtual void PostConnectionChanged() {}
    // Whether the program is connected to a device, now or queued.
    virtual void ConnectedChanged(bool connected) {}
    virtual void PostConnectedChanged(bool connected) {}
    // The link in use, or why there is none, in the operator's words.
    virtual void LinkDescribed(const std::string& text) {}
    // Whether the device acquires, now or queued.
    virtual void AcquisitionChanged(bool acquiring) {}
    virtual void PostAcquisitionChanged(bool acquiring) {}
    // What a start/stop command does next follows the acquisition.
    virtual void StartStopFollows(bool acquiring) {}
    // A new acquisition's spectrum is to be seen whole.
    virtual void WholeSpectrumDue() {}
    // The spectra changed (the list's contents or times), now or queued.
    virtual void SpectraChanged() {}
    virtual void PostSpectraChanged() {}
    // A configuration read-back reply was taken: the values it brought
    // (channels, gain, presets) are to be seen at once.
    virtual void ReadbackTaken() {}
    // A scope trace came and is in the session's trace (rearm: it came as
    // a re-arm trace); the oscilloscope window takes it before this returns.
    virtual void ScopeTraceArrived(bool rearm) {}
    // A wait the operator is to see, with its text, and its end.
    virtual void WaitBegins(const std::string& text) {}
    virtual void WaitEnds() {}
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
