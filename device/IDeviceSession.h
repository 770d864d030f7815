#pragma once
// The one door to the connected device: what the rest of the program may ask
// of it. The main window's commands are given all of it (IDeviceSession);
// every other client the part it needs: the measurement procedures and the
// oscilloscope window IDeviceControl and IDeviceScope, the panes, the about
// box, the configuration window, the plot's device commands and the
// outside-program runners the narrow doors below. They call it; none of them
// talks to a link. What changes on the device side is announced to the
// session's listener (CAcqSessionSeam), which the application installs.
//
// Every text a request needs travels with the call; nobody fills a shared
// field first.
//
// UI thread only. What is asked of the device goes into one queue, in the
// order asked, and a call returns once it is queued; whoever needs the
// device's answer hears it by a callback, or from its ticket once the answer
// came or the request was given up. The Post* calls queue their request on the session's own
// handle as the message of the same purpose (numbers as in
// core/AppMessages.h), with the text by value: it is handled once the caller
// has returned to the message loop, after the requests queued before it.
#include "core/DeviceDataRecord.h"
#include "device/ConfigPart.h"
#include "device/ReadbackPurpose.h"
#include "device/ReadbackTicket.h"
#include "platform/WinTypes.h"
#include "spectrum/SpectrumHooks.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CDppStatus;
class IDeviceNewsHearer;
class IDeviceConnector;

// The part of the door a measurement procedure is given: the connection
// and acquisition state, the acquisition commands, requests, sending a
// configuration and asking read-backs. Tests give procedures a recording
// fake of it.
class IDeviceControl {
public:
    virtual ~IDeviceControl() = default;

    virtual bool IsConnected() const = 0;
    // ACQ_UNKNOWN .. ACQ_ACQUIRING.
    virtual int AcqStatus() const = 0;
    // Requests have gone unanswered past the no-reply limit.
    virtual bool DeviceNotResponding() const = 0;
    // The device does not answer now: not responding, or silent since a
    // request whose reply is past its window went. What a window waiting on
    // the device says long before the link gives the device up.
    virtual bool DeviceSilent() const = 0;
    // How long a reply of the device is waited for now.
    virtual DWORD ReplyWindowMs() const = 0;

    // The Start Acquisition command as a procedure gives it: starts or
    // stops as the acquisition is when it is carried out.
    virtual void ToggleAcquisition() = 0;
    // The program's own stop (true) or start.
    virtual void StartStopAcquisition(bool stop) = 0;
    // Delete Data and Reset Time: on the device and of the live spectrum.
    virtual void Clear() = 0;
    // Delete Data for the acquisition under way, left out when the device
    // has ended it by the time the link is free: the counts are then a
    // finished measurement, not a beginning.
    virtual void ClearRunningAcquisition() = 0;
    // Update Data From MCA: the spectrum with its status read now.
    virtual void UpdateDataFromMca() = 0;
    // An acquisition that ended at its preset (CDeviceNews PresetReached)
    // is done: the data timer stops and its final spectrum with its status
    // is read as soon as the link is free, unless the device acquires again
    // by then.
    virtual void ReadFinalSpectrum() = 0;

    // One request of the request table (REQ_*); nothing without a
    // connection.
    virtual void SendRequest(int kind) = 0;
    // A request whose data is text (REQ_CONFIG_TEXT, REQ_READBACK_PENDING).
    virtual void SendTextRequest(int kind, const std::string& text) = 0;

    // Queues commands ("KEY=value;" items; a whole configuration when full,
    // filtered for the model first) to be sent in parts of one request
    // each, with the standard settings read back after each.
    virtual void PostConfiguration(const std::string& commands, bool full) = 0;
    // Forgets a configuration text not sent yet and the sign that a
    // read-back reply was taken.
    virtual void ClearPendingConfiguration() = 0;

    // ---- Read-backs ----
    // The reply comes during a later wait; TakeReadback has its text.

    // The whole configuration, into the read-back text.
    virtual void ReadBackConfiguration() = 0;
    // The settings queries ("KEY=?;" items) ask for, into the read-back
    // text.
    virtual void PostReadBackSetting(const std::string& queries) = 0;
    // True, with the read-back text, once a read-back reply has been taken
    // since ClearPendingConfiguration.
    virtual bool TakeReadback(std::string& text) const = 0;
    // A read-back (REQ_READBACK_*) asked now: its ticket waits for this
    // request's own answer and holds its raw text, or says that none came
    // or that the device refused it;
    // dropping it gives the request up. takeValues: the device record's
    // values are refreshed from the answer too. Without a connection
    // nothing is asked, and the ticket says so.
    virtual CReadbackTicket AskReadbackTicket(int kind, bool takeValues) = 0;
    // The same for the queries given ("KEY=?;" items).
    virtual CReadbackTicket AskReadbackTicketOf(const std::string& queries, bool takeValues) = 0;
    // A read-back (REQ_READBACK_*, or the queries given) asked now; `done`
    // hears, from the program's message loop once the request has its
    // outcome, how it ended: this request's own answer with its raw text,
    // lost (no answer in time, or the device said it came damaged), or
    // refused by the device. Without a connection nothing is asked and
    // `done` hears that it is lost.
    using ReadbackDone = std::function<void(const CReadbackAnswer& answer)>;
    virtual void AskReadback(int kind, bool takeValues, ReadbackDone done) = 0;
    virtual void AskReadbackOf(const std::string& queries, bool takeValues, ReadbackDone done) = 0;

    // `then` runs, from the program's message loop, once the device has
    // carried out everything asked of it before this call (the Post* calls
    // included): each request answered, given up, or dropped with the link.
    // A procedure moves on by it instead of waiting a guessed time.
    virtual void WhenCarriedOut(std::function<void()> then) = 0;

    // ---- What a procedure changes of the device's state ----

    // The slow threshold (percent of the range, and the device's step), as
    // the plot or the threshold tuning set it.
    virtual void SetSlowThreshold(double percent, BYTE step) = 0;
    // DELTA mode on or off: each read clears the device's spectrum.
    virtual void SetDeltaMode(bool on) = 0;
    // The fast threshold's tuning has been asked for: it counts as done
    // only once a status that comes after says so.
    virtual void MarkFastThresholdPending() = 0;
    // Whether the device's sample changer is enabled, as read back.
    virtual void SetAscEnabled(bool enabled) = 0;
};

// The part of the door the oscilloscope window is given.
class IDeviceScope {
public:
    virtual ~IDeviceScope() = default;

    // The window that receives the traces (a handle: one that has gone is
    // never reached; nullptr: none).
    virtual void SetScopeWindow(HWND window) = 0;
    virtual void ArmScopeTrigger() = 0;
    // One trigger-and-trace cycle of the noise test.
    virtual void PollScope() = 0;

    // The trigger position chosen in the window (the index of its list).
    virtual void SetScopeSelection(int index) = 0;
    // The window has taken the read-back values into its controls: only a
    // later read-back brings new ones.
    virtual void AcknowledgeReadbackValues() = 0;
};

// What a configuration read-back reply's handler made of it: the device
// record with the reply's purpose ended and its values taken (worked on a
// copy of the session's), and the text the requester takes.
struct CReadbackReply {
    CDeviceDataRecord record;
    // The read-back text, and the text saved with a spectrum file (none:
    // kept as they are).
    std::optional<std::string> text;
    std::optional<std::string> saveText;
    // The reply went to a requester that takes it (TakeReadback says so).
    bool taken = false;
};

// The part of the door the configuration read-back handler is given: what
// it reads of the device's state and the one call that takes what a reply
// changed.
class IDeviceReadbacks {
public:
    virtual ~IDeviceReadbacks() = default;

    virtual const CDeviceDataRecord& DeviceData() const = 0;
    virtual bool NoiseTestActive() const = 0;
    // Taken in one step: nothing handled meanwhile sees half of it.
    virtual void TakeReadbackReply(const CReadbackReply& reply) = 0;
};

// What takes configuration read-back replies for the session: it lives
// with the configuration, above the session, and is given to it. A reply
// is handed over with what it was asked for (never for a requester's own
// answer, which the session hands on itself).
class IReadbackHandler {
public:
    virtual ~IReadbackHandler() = default;

    // The reply's raw text (NUL bytes dropped) for its purpose; what it
    // changes goes back through device.TakeReadbackReply.
    virtual void OnReadback(ReadbackPurpose purpose, const std::string& raw, IDeviceReadbacks& device) = 0;
    // The configuration-and-status block a spectrum file keeps, of a
    // configuration read back earlier (raw text) and a device record.
    virtual std::string FileBlock(const std::string& raw, const CDeviceDataRecord& record) = 0;
};

// ---- The doors of the other clients ----
// Each is handed, by whoever makes it, the door of what it uses. A door that
// others build on (IDeviceState, IDeviceControl, IDeviceScope) is a virtual
// base of theirs, so that the session has one of it.

// What the device reported and the session's state, read only: the info
// pane, the about box and the configuration window read it.
class IDeviceState {
public:
    virtual ~IDeviceState() = default;

    virtual bool IsConnected() const = 0;
    // ACQ_UNKNOWN .. ACQ_ACQUIRING.
    virtual int AcqStatus() const = 0;
    // The link chosen last (LINK_*).
    virtual int LinkType() const = 0;
    // Requests have gone unanswered past the no-reply limit.
    virtual bool DeviceNotResponding() const = 0;
    // Not responding, or silent since a request whose reply is past its
    // window went.
    virtual bool DeviceSilent() const = 0;
    // How long a reply of the device is waited for now (the one model of
    // how long this link's replies take, learned from its own replies).
    virtual DWORD ReplyWindowMs() const = 0;
    // The device record and the status decoded last.
    virtual const CDeviceDataRecord& DeviceData() const = 0;
    virtual const CDppStatus& Status() const = 0;
};

// The operator's commands, from the main window and the plot, and what the
// main window shows of the acquisition and the link.
class IDeviceOperator : public virtual IDeviceState {
public:
    // The connection state (CONN_*).
    virtual int ConnState() const = 0;
    // The data timer polls the device, and how often (0 when it does not).
    virtual bool IsPolling() const = 0;
    virtual UINT PollPeriod() const = 0;
    // What the message pane says of the acquisition.
    virtual std::string AcqStatusText() const = 0;

    // Starts unless the device acquires; stops when it does.
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // The operator's Start/Stop Acquisition (F3, its button, an outside
    // program's start) and Delete Data and Reset Time. While the session
    // waits for the device (a stop's final spectrum, a save's read-back, a
    // connect) they are carried out once that wait has ended, in the order
    // given, or refused with a message when too many wait already: never
    // dropped, never run inside another command.
    virtual void OperatorStartStop() = 0;
    virtual void OperatorClear() = 0;
    // DELTA mode on or off: each read clears the device's spectrum.
    virtual void ToggleDeltaMode() = 0;
    // The slow threshold (percent of the range, and the device's step), as
    // the plot sets it.
    virtual void SetSlowThreshold(double percent, BYTE step) = 0;
    // The gain step the gain buttons take, and the gain text a step sent.
    virtual void SetGainStep(double step) = 0;
    virtual void SetGainText(const std::string& text) = 0;
    // The pulse-amplitude calibration (the OrvelD model), asked for and
    // applied to the live spectrum; checkFirst: only when the gain range
    // changed.
    virtual void RequestPaCalibration(bool checkFirst) = 0;
};

// The device's diagnostics, the notes it keeps and the USB driver's text:
// what the about box and the notes wizard ask.
class IDeviceNotes : public virtual IDeviceState {
public:
    // Hears, from the program's message loop, whether the diagnostics came
    // (with their text) or the request was given up.
    using DiagnosticsDone = std::function<void(bool came, const std::string& text)>;
    // Asks the device for its diagnostics; done, when given, is told once
    // (at once that none came while no device is connected).
    virtual void RequestDiagnostics(DiagnosticsDone done) = 0;
    // The about box asks for diagnostics afresh.
    virtual void ClearDiagnostics() = 0;

    // Read into the active spectrum's notes.
    virtual void ReadDeviceNotes() = 0;
    virtual void PostReadDeviceNotes() = 0;
    // Written beside the title the device keeps (read first, so that it is
    // written back as it was); nothing when the device does not answer.
    virtual void WriteDeviceNotes(const std::string& notes) = 0;
    virtual void PostWriteDeviceNotes(const std::string& notes) = 0;

    // The USB driver's text (selector: which) of the unit chosen last.
    virtual std::string UsbDriverInfo(BYTE selector) = 0;
};

// The device's spectrum and configuration as spectrum files, printouts and
// the outside programs handed a spectrum take them.
class IDeviceFiles {
public:
    virtual ~IDeviceFiles() = default;

    // The live spectrum saved without asking, under path (empty: its own),
    // once the device's configuration has been read; done, when given,
    // hears from the program's message loop whether it was written (the
    // operator told why not).
    virtual void SaveDeviceSpectrum(const std::string& path, std::function<void(bool written)> done) = 0;
    // The device's configuration read back now for a spectrum file (with
    // the serial number and channel count of the record its status block
    // was made from), handed to write the moment the block is made, as a
    // step of the device queue: nothing asked of the device after it
    // changes the live spectrum or the record before write has written the
    // file. write only writes (it never waits or opens a window). Nothing
    // when not connected or no reply came (then, and for data held for a
    // unit that no longer answers, write is called from the program's
    // message loop).
    virtual void ReadConfigurationForFile(CDeviceFileWrite write) = 0;
    // The same for a printout: done hears the configuration text from the
    // program's message loop.
    virtual void ReadConfigurationForPrint(CDevicePrintDone done) = 0;
    // The live spectrum has been written to a file.
    virtual void OnLiveSpectrumSaved() = 0;
};

// What the configuration window changes as the configuration is edited:
// the model it is for, the clock it names (80 MHz or 20 MHz), the
// polarities of the high voltage and of the analog input; and, without a
// device to report them, the board options the operator states (the option
// code, the power board, the extended gains).
class IDeviceSetup : public virtual IDeviceState {
public:
    // The configuration window starts from the device's clock.
    virtual void PrepareSetup() = 0;

    virtual void SetSetupModel(int model) = 0;
    virtual void SetSetupClock80MHz(bool on) = 0;
    virtual void SetHvPolarity(bool positive) = 0;
    virtual void SetInputPolarity(bool positive) = 0;
    virtual void SetOptionCodeForSetup(BYTE optionCode) = 0;
    virtual void SetPowerBoardForSetup(bool present) = 0;
    virtual void SetExtendedGainsForSetup(bool present) = 0;
};

// Sending configurations and reading them back, as the configuration
// window's link and the DPP menu do it (posting, clearing and the
// read-backs: IDeviceControl).
class IDeviceConfiguration : public virtual IDeviceControl {
public:
    // As PostConfiguration, sent before this returns.
    virtual void SendConfiguration(const std::string& commands, bool full) = 0;
    // Parts for the device: each goes once the one before is answered;
    // answered, when given, hears how the device answered each of them.
    virtual void EnqueueConfiguration(const std::vector<ConfigPart>& parts, ConfigPartAnswer answered = {}) = 0;
    // Parts the device has not answered yet.
    virtual bool ConfigSendBusy() const = 0;
    // The whole configuration, shown in the "DPP Configuration" box.
    virtual void ShowConfigurationReadBack() = 0;
    // The SCA settings.
    virtual void ReadBackSca() = 0;
};

// What the oscilloscope's view of the hub reads and sets of the session:
// the trace the window is handed and whether its noise test runs.
class IDeviceScopeTrace {
public:
    virtual ~IDeviceScopeTrace() = default;

    virtual const std::array<BYTE, 2048>& ScopeTrace() const = 0;
    // The oscilloscope's noise test runs or ends.
    virtual bool NoiseTestActive() const = 0;
    virtual void SetNoiseTestActive(bool active) = 0;
};

// The oscilloscope as the main window sees it: the window's own calls
// (IDeviceScope), its trace and noise test, the window the traces go to and
// the session's own scope poll, on a timer, while a noise run has started.
class IDeviceScopeHost : public virtual IDeviceScope, public virtual IDeviceScopeTrace {
public:
    virtual HWND ScopeWindow() const = 0;
    // Whether the scope window's noise run has started (stamping its start
    // time first).
    virtual void SetScopeNoiseRunStarted(std::function<bool()> started) = 0;
    virtual void ArmScopePoll() = 0;
    virtual void DisarmScopePoll() = 0;
};

// What the main window's measurement procedures' holder is handed: the
// procedures' part (IDeviceControl), the device record and status they
// read, the oscilloscope window's part (IDeviceScope) and its view of the
// hub's (IDeviceScopeTrace), and who hears the device's news.
class IDeviceRuns : public virtual IDeviceControl,
                    public virtual IDeviceScope,
                    public virtual IDeviceScopeTrace {
public:
    // The session's, lent to read: they change as replies are handled.
    virtual const CDeviceDataRecord& DeviceData() const = 0;
    virtual const CDppStatus& Status() const = 0;
    // Who hears what became of the device's acquisitions and requests, and
    // of the unit itself (null: nobody).
    virtual void SetNewsHearer(IDeviceNewsHearer* hearer) = 0;
};

// All of the doors: what the session implements, and what the main window,
// which turns every menu command into a session call, holds.
class IDeviceSession : public IDeviceOperator,
                       public IDeviceNotes,
                       public IDeviceFiles,
                       public IDeviceSetup,
                       public IDeviceConfiguration,
                       public IDeviceRuns,
                       public IDeviceScopeHost,
                       public IDeviceReadbacks {
public:
    // Each declared by two of the doors: the session has one function for
    // both, named here.
    using IDeviceState::AcqStatus;
    using IDeviceState::DeviceData;
    using IDeviceState::DeviceNotResponding;
    using IDeviceState::DeviceSilent;
    using IDeviceState::IsConnected;
    using IDeviceState::ReplyWindowMs;
    using IDeviceState::Status;
    using IDeviceScopeHost::NoiseTestActive;
    using IDeviceOperator::SetSlowThreshold;
};

// Choosing a link and connecting, as the main window's Connect command and
// the start-up do it. The connection dialog is handed the session's
// connector (Connector), through which it finds a device.
class IDeviceConnection {
public:
    virtual ~IDeviceConnection() = default;

    // At start-up: the link chosen last time, and nothing connected until a
    // connect says otherwise.
    virtual void ChooseLink(int linkType) = 0;
    virtual void BeginUnconnected() = 0;
    // The main window starts from a session that has found no link, runs
    // no noise test, shows no read-back and knows no ASC.
    virtual void ResetForMainWindow() = 0;
    // No link has found a device (the connection dialog searches afresh).
    virtual void ForgetFoundLinks() = 0;
    // What the connection dialog finds a device with: the session's links,
    // probed and searched through named calls.
    virtual IDeviceConnector& Connector() = 0;
    // Opens the link the dialog chose and checks that a device answers.
    virtual void ConnectChosenLink() = 0;
    // After a connect: the device's configuration and status read, the
    // shown state brought in line with it.
    virtual void ResumeAfterConnect() = 0;
    // Whether the chosen link has a device (asking it for its status).
    virtual int CheckConnection() = 0;
    // Every link closed; what was queued for the device is dropped.
    virtual void CloseAllLinks() = 0;
    // The USB unit with that serial number, and no other.
    virtual void ConnectUsbBySerial(int serial) = 0;
    virtual void StopDataTimer() = 0;
    // Derives the acquisition state from the last status and returns it.
    virtual int UpdateAcquisitionState() = 0;
};
