#pragma once
// The acquisition session: everything between the program and the connected
// device, and the one door to it (IDeviceSession). It owns the links: they
// are opened with its own handle as their owner, so their data and losses
// (WM_SERIAL_DATA, WM_SOCKET_DATA, WM_SERIAL_LINK_LOST) and the USB
// device's arrival and removal (WM_DEVICECHANGE) come to it. The device
// requests other windows make as messages (WM_SEND_CONFIGURATION, the
// read-backs, diagnostics, the notes, WM_SAVE_DEVICE_SPECTRUM, the scope's)
// are handled on its handle too, with their numbers. The connection dialog
// finds devices through the session as its connector (IDeviceConnector).
//
// It is built of rooms that each own their state:
// - the link (CLinkChannel, over the serial, UDP and USB drivers): one
//   request at a time, each waited for as long as this link's replies take;
// - the device queue (CDeviceQueue): everything asked of the device, as jobs
//   in the order asked;
// - the unit tracker (CUnitTracker): which unit answers, and whether what
//   it says fits what this program knows (a clear's reply, a restart,
//   another unit, another program's clear), every surprise confirmed before
//   it is told;
// - the acquisition (CAcquisition): its states, the operator's commands and
//   the polling;
// - the read-backs (CReadbacks): read-backs, configurations, notes,
//   diagnostics, the scope and the calibration.
// The session itself routes what the link brings to them, watches whether
// the device answers at all, and connects.
//
// It owns the device's state (CDeviceState) and fills the acquisition buffer
// and spectra list its owner gives it. It announces what happened to the
// listener the application installs (CAcqSessionSeam); without one it runs
// with no window at all.
//
// UI thread only. Nothing in the session waits by running the program's
// messages: whoever needs the device's answer (a file's or a printout's
// read-back, diagnostics) hears it by a callback.
#include "core/AppMessages.h"
#include "device/Acquisition.h"
#include "device/DeviceConnector.h"
#include "device/DeviceQueue.h"
#include "device/DeviceState.h"
#include "device/DppProtocol.h"
#include "device/DppStatus.h"
#include "device/IDeviceSession.h"
#include "device/LinkChannel.h"
#include "device/Readbacks.h"
#include "device/SessionParts.h"
#include "device/UnitTracker.h"
#include "platform/MsgTarget.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CAcq;
class CAcqSessionSeam;
class CSProfile;
class CSpectraList;

class CAcqSession : public platform::MsgTarget,
                    public IDeviceSession,
                    public IDeviceConnection,
                    public IDeviceConnector,
                    private CLinkChannel::IListener,
                    private CDeviceQueue::IDevice {
public:
    // What the session works on that is not the device's: the acquisition
    // buffer and spectra list it fills, and its owner's pointer to the
    // profile in use. The device's state is its own (CDeviceState).
    CAcqSession(CAcq& acq, CSpectraList& spectraList, CSProfile* const& profile);
    ~CAcqSession() override;
    CAcqSession(const CAcqSession&) = delete;
    CAcqSession& operator=(const CAcqSession&) = delete;

    // The listener: what the session announces goes there (null: nobody).
    // The acquisition buffer announces to the same one.
    void SetSeam(CAcqSessionSeam* seam);
    CAcqSessionSeam* GetSeam() const { return m_pSeam; }
    // What takes configuration read-back replies (null: nobody takes them;
    // a requester's own answer still reaches it).
    void SetReadbackHandler(IReadbackHandler* handler) { m_pReadbackHandler = handler; }

    // The session's messages: the links', the USB notices, the device
    // requests of other windows, its timers and its own queued steps.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // ---- The device interface ----

    bool IsConnected() const override;
    int LinkType() const override;
    int ConnState() const override;
    int AcqStatus() const override;
    bool IsPolling() const override { return m_acquisition.IsPolling(); }
    UINT PollPeriod() const override { return m_acquisition.PollPeriod(); }
    bool DeviceNotResponding() const override { return m_parts.notResponding; }
    bool DeviceSilent() const override;
    DWORD ReplyWindowMs() const override;
    std::string AcqStatusText() const override { return m_acquisition.StatusText(); }
    void Start() override;
    void Stop() override;
    void OperatorStartStop() override { m_acquisition.OperatorStartStop(); }
    void OperatorClear() override { m_acquisition.OperatorClear(); }
    void ToggleAcquisition() override { m_acquisition.Toggle(); }
    // A stop is complete once a whole spectrum that shows the device
    // stopped has come (asked again a bounded number of times); when none
    // comes, the operator is told that the spectrum shown is not the
    // device's final one.
    void StartStopAcquisition(bool stop) override { m_acquisition.StartStop(stop); }
    void Clear() override { m_acquisition.Clear(); }
    void ClearRunningAcquisition() override { m_acquisition.Clear(true); }
    void UpdateDataFromMca() override { m_acquisition.UpdateDataFromMca(); }
    void ReadFinalSpectrum() override { m_acquisition.ReadFinalSpectrum(); }
    void ToggleDeltaMode() override { m_acquisition.ToggleDeltaMode(); }
    void SendRequest(int kind) override;
    void SendTextRequest(int kind, const std::string& text) override;
    void SendConfiguration(const std::string& commands, bool full) override;
    void PostConfiguration(const std::string& commands, bool full) override;
    void EnqueueConfiguration(const std::vector<ConfigPart>& parts, ConfigPartAnswer answered = {}) override;
    bool ConfigSendBusy() const override { return m_readbacks.ConfigSendBusy(); }
    void ClearPendingConfiguration() override { m_readbacks.ClearPendingConfiguration(); }
    void ReadBackConfiguration() override { m_readbacks.ReadBackConfiguration(); }
    void ShowConfigurationReadBack() override { m_readbacks.ShowConfigurationReadBack(); }
    void ReadBackSca() override { m_readbacks.ReadBackSca(); }
    void PostReadBackSetting(const std::string& queries) override;
    CReadbackTicket AskReadbackTicket(int kind, bool takeValues) override;
    CReadbackTicket AskReadbackTicketOf(const std::string& queries, bool takeValues) override;
    void AskReadback(int kind, bool takeValues, ReadbackDone done) override;
    void AskReadbackOf(const std::string& queries, bool takeValues, ReadbackDone done) override;
    void WhenCarriedOut(std::function<void()> then) override;
    bool TakeReadback(std::string& text) const override { return m_readbacks.TakeReadback(text); }
    void RequestDiagnostics(DiagnosticsDone done) override { m_readbacks.RequestDiagnostics(std::move(done)); }
    void ReadDeviceNotes() override { m_readbacks.ReadDeviceNotes(); }
    void PostReadDeviceNotes() override;
    void WriteDeviceNotes(const std::string& notes) override { m_readbacks.WriteDeviceNotes(notes); }
    void PostWriteDeviceNotes(const std::string& notes) override;
    void SaveDeviceSpectrum(const std::string& path, std::function<void(bool written)> done) override
    {
        m_readbacks.SaveLiveSpectrum(path, std::move(done));
    }
    void SetScopeWindow(HWND window) override;
    void SetScopeNoiseRunStarted(std::function<bool()> started) override;
    void SetNewsHearer(IDeviceNewsHearer* hearer) override { m_pNewsHearer = hearer; }
    void ArmScopeTrigger() override { m_readbacks.ArmScopeTrigger(); }
    void PollScope() override { m_readbacks.PollScope(); }
    void ArmScopePoll() override { m_readbacks.ArmScopePoll(); }
    void DisarmScopePoll() override { m_readbacks.DisarmScopePoll(); }
    void RequestPaCalibration(bool checkFirst) override { m_readbacks.RequestPaCalibration(checkFirst); }

    // ---- What others read of the device ----

    const CDeviceDataRecord& DeviceData() const override { return m_state.deviceData; }
    const CDppStatus& Status() const override { return m_state.dppStatus; }
    // The configuration read back last, as shown.
    const std::string& ReadbackText() const { return m_state.strReadbackText; }
    // The trace the oscilloscope window is handed, and that window.
    const std::array<BYTE, 2048>& ScopeTrace() const override { return m_state.scopeTrace; }
    HWND ScopeWindow() const override { return m_state.pScopeWnd; }
    bool NoiseTestActive() const override { return m_state.bNoiseTestActive != 0; }
    // The USB driver's text (selector: which) of the unit chosen last.
    std::string UsbDriverInfo(BYTE selector) override;

    // ---- What others change, by name ----

    void ChooseLink(int linkType) override;
    void BeginUnconnected() override;
    void ForgetFoundLinks() override;
    void ResetForMainWindow() override;
    void ClearDiagnostics() override;
    void SetSlowThreshold(double percent, BYTE step) override;
    void SetNoiseTestActive(bool active) override;
    void SetGainStep(double step) override;
    void SetGainText(const std::string& text) override;
    void PrepareSetup() override;
    void SetDeltaMode(bool on) override { m_acquisition.SetDeltaMode(on); }
    void MarkFastThresholdPending() override;
    void SetAscEnabled(bool enabled) override;
    void SetScopeSelection(int index) override;
    void AcknowledgeReadbackValues() override;
    void TakeReadbackReply(const CReadbackReply& reply) override;
    void SetSetupModel(int model) override;
    void SetSetupClock80MHz(bool on) override;
    void SetHvPolarity(bool positive) override;
    void SetInputPolarity(bool positive) override;
    void SetOptionCodeForSetup(BYTE optionCode) override;
    void SetPowerBoardForSetup(bool present) override;
    void SetExtendedGainsForSetup(bool present) override;

    // ---- Connecting ----

    // Opens the link the connection dialog chose, owned by this session,
    // checks that a device answers and asks it for a spectrum; the link pane
    // shows the link (or "Set Communications").
    void ConnectChosenLink() override;
    // After a connect: reads the device's configuration and status and
    // brings the shown acquisition state in line with the device, resuming
    // the polling of a device that is already acquiring. Queued: it goes on
    // after this returns.
    void ResumeAfterConnect() override;
    // bConnected from the chosen link's flag (asking the device for its
    // status), the model code and the connection pane; returns bConnected.
    int CheckConnection() override;
    // Every link closed, and the program not connected until a link is
    // checked again; what was queued for the device is dropped.
    void CloseAllLinks() override;
    // The USB unit with that serial number, and no other.
    void ConnectUsbBySerial(int serial) override;
    void StopDataTimer() override { m_acquisition.StopDataTimer(); }
    int UpdateAcquisitionState() override { return m_acquisition.UpdateState(); }
    UINT DataPeriod() { return m_acquisition.DataPeriod(); }

    // The device's configuration read back now for a spectrum file or a
    // printout, each a job of the device queue heard by a callback.
    void ReadConfigurationForFile(CDeviceFileWrite write) override
    {
        m_readbacks.ReadConfigurationForFile(std::move(write));
    }
    void ReadConfigurationForPrint(CDevicePrintDone done) override
    {
        m_readbacks.ReadConfigurationForPrint(std::move(done));
    }
    void OnLiveSpectrumSaved() override { m_readbacks.OnLiveSpectrumSaved(); }
    CPaCalDevice PaCalDevice() const { return m_readbacks.PaCalDevice(); }
    // Whether the device queue has nothing to do (tests wait for it).
    bool QueueIdle() const { return m_queue.Idle() && m_channel.IsReady(); }

    // ---- Watching the device ----
    // While connected, requests that have had no answer (no byte, datagram
    // or reply) for the no-reply limit mean the device is not responding:
    // the message pane and the info pane say so until the device answers
    // again. A serial line that hangs up, or a USB device that is removed,
    // closes that link instead: the program is not connected then.

    static constexpr UINT kWatchdogTimerId = 5;
    static constexpr UINT kWatchdogPeriodMs = 500;
    // The connection dialog's search waits at least this long for a reply.
    static constexpr DWORD kMinSearchWaitMs = 3000;
    static constexpr const char* kNotRespondingText = CAcquisition::kNotRespondingText;
    static constexpr const char* kAnswersAgainAcquiringText = CAcquisition::kAnswersAgainAcquiringText;
    static constexpr const char* kAnswersAgainStoppedText = CAcquisition::kAnswersAgainStoppedText;
    static constexpr const char* kConnectAgainItem = CAcquisition::kConnectAgainItem;
    static constexpr const char* kFinalSpectrumMissingText = CAcquisition::kFinalSpectrumMissingText;
    static std::string NotConnectedText(const std::string& command) { return CAcquisition::NotConnectedText(command); }
    static constexpr const char* kFileLacksDeviceText = CReadbacks::kFileLacksDeviceText;
    // While not responding and not polling, the device is asked for its
    // status this often.
    static constexpr std::int64_t kProbeEveryMs = 1000;
    // The device is not responding once it has been silent for the no-reply
    // limit and this many requests were lost in the silence. On a fast link
    // a silence that long holds a dozen asks, every one of which a device
    // that answers one request in two leaves unanswered about once in ten
    // thousand silences; a device that is gone is told within ten seconds.
    static constexpr int kSilentAsks = 4;
    static constexpr std::int64_t kSilentForMs = 8000;
    // How long the device may be silent before it is not responding.
    DWORD NoReplyLimitMs() const;

    // Field index of a separated text: the part after `index` separators,
    // up to the next one or the end; false (empty) when there are fewer.
    static bool ExtractSubString(std::string& out, const char* text, int index, char separator);

private:
    // ---- The link's news (CLinkChannel::IListener) ----
    void Answered(const CLinkChannel::Request& request, const CLinkChannel::Reply& reply) override;
    void Unanswered(const CLinkChannel::Request& request) override;
    void Heard() override;
    void Ready() override;

    // ---- What the queue needs (CDeviceQueue::IDevice) ----
    bool CanAsk() const override { return IsConnected(); }
    bool LinkReady() const override { return m_channel.IsReady(); }
    bool LateReplyPossible(unsigned replyKind) const override { return m_channel.LateReplyPossible(replyKind); }
    bool Send(int kind, std::size_t replyBytes) override;
    bool SendProbe() override;

    // One request of the table as its own job (for the record's values, a
    // read-back).
    void AskOne(int kind, CDeviceJob::Build build);

    // ---- The replies ----
    // What the reply brings goes where it belongs; for a status, what it
    // was judged to be.
    StatusVerdict Dispatch(const CLinkChannel::Request& request, const CLinkChannel::Reply& reply,
                           const CAskOptions& options);
    StatusVerdict OnStatus(const PACKET_IN& packet, const CLinkChannel::Request& request,
                           const CLinkChannel::Reply& reply, const CAskOptions& options);
    StatusVerdict OnSpectrum(const PACKET_IN& packet, const CLinkChannel::Request& request,
                             const CLinkChannel::Reply& reply, const CAskOptions& options);
    // A status whose raw bytes came (alone, or after a spectrum of
    // `channels` channels), judged against what this program knows: taken
    // into the device status and data with its model, left aside, or asked
    // again. What it was judged.
    StatusVerdict TakeStatus(DPP_STATUS& incoming, const CLinkChannel::Request& request,
                             const CLinkChannel::Reply& reply, const CAskOptions& options, int channels);
    CUnitTracker::Status TrackerStatus(const DPP_STATUS& incoming, const CLinkChannel::Request& request,
                                       const CLinkChannel::Reply& reply, int channels) const;
    void UpdateStatusValues(const DPP_STATUS& status);
    // The model of the last status taken goes to the device data and the
    // profile; a change is followed once the handler has returned.
    void TakeModelFromStatus();
    void OnModelChanged();

    // ---- Data held for the operator ----
    // What was told is held: the data shown stay the lost unit's, named as
    // its own, and the operator is told once the reply is handled.
    void HoldLiveData(CUnitTracker::Told reason, const CUnitTracker::Status& status, const DPP_STATUS& incoming);
    // The unit followed is forgotten; byOperator: the operator gave the data
    // up (the device's configuration is read back before it is shown).
    void ReleaseLiveData(CDeviceJob* job);
    void TellHeldData();
    // The live spectrum holds counts (what holding data would keep).
    bool LiveHoldsCounts() const;
    // Another unit answers while the data of a restarted (or cleared) unit
    // are held: told once for each such unit.
    void TellAnotherUnitWhileHeld(const CUnitTracker::Status& status);
    // The link in use closed (wasInUse): the running procedure hears it,
    // or the operator is told the text, the joint and the advice.
    void TellLinkClosed(bool wasInUse, const std::string& text, const std::string& advice, const char* joint);
    static std::string DroppedCommandsText(const std::vector<std::string>& names, int serial);

    // ---- Watching the device ----
    void OnWatchdogTimer();
    void FollowConnectionWithWatchdog();
    // A request was lost: the device is not responding when nothing came
    // since it went, nor to a status asked after it. True when it is found
    // not responding now.
    bool WatchLoss(const CLinkChannel::Request& request);

    // ---- USB device change and the links ----
    LRESULT OnDeviceChange(WPARAM event, LPARAM data);
    void ReconnectUsb();
    int GetUsbDeviceSerial();
    LRESULT OnSerialLinkLost(WPARAM how, LPARAM error);
    // The link chosen is now the channel's (its reply times learned anew).
    void UseChosenLink();
    // After a connect, the device's first status, asked until it comes or
    // the time is up.
    void AddFirstStatusAsk(CDeviceJob& job, std::int64_t untilMicros, std::shared_ptr<bool> waitShown);

    // ---- Members ----

    // The tests' door to the state, for setting a scene up (tests/support).
    friend struct CAcqSessionTestAccess;

    CSProfile* const& m_pProfile;
    CDeviceState m_state;
    CAcqSessionSeam* m_pSeam = nullptr;
    IReadbackHandler* m_pReadbackHandler = nullptr;
    IDeviceNewsHearer* m_pNewsHearer = nullptr;
    CLinkChannel m_channel;
    CDeviceQueue m_queue;
    CUnitTracker m_units;
    CSessionParts m_parts;
    CAcquisition m_acquisition;
    CReadbacks m_readbacks;
    CTimerRecord m_timerWatchdog{0, kWatchdogTimerId, kWatchdogPeriodMs};
    // A status has been decoded since the program started: only then does
    // the connection check take the model from it.
    bool m_bStatusSeen = false;
    // When the oldest request still without any answer went (monotonic
    // microseconds; 0: none is waiting).
    // Since when a silence of the device counts (the connect), and the
    // requests lost in the silence so far.
    std::int64_t m_nWatchFromMicros = 0;
    int m_nSilentLosses = 0;
    std::int64_t m_nLastProbeMicros = 0;
    // The lost unit's serial number when the operator is still to be told
    // that its data are held (0: none to tell).
    int m_nTellHeld = 0;
    // The operator's commands for that unit that were dropped, to be told.
    std::vector<std::string> m_droppedForHeld;
    // Another unit told to answer while data are held (0: none).
    int m_nOtherToldWhileHeld = 0;
    // A change of the model is posted to be followed.
    bool m_bModelChangePosted = false;
    // What was posted to run later finds the session gone.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);

    // ==== The connector: the connection dialog's search (AcqSessionConnector.cpp) ====
public:
    IDeviceConnector& Connector() override { return *this; }
    void BeginSearch(IConnectorListener& listener) override;
    void EndSearch(IConnectorListener& listener) override;
    bool LinkFound(int link) const override;
    void SetLinkFound(int link, bool found) override;
    bool OpenSerialPort(int number) override;
    void CloseSerialPort() override;
    bool SerialPortOpen() const override;
    std::string LostSerialPortName() const override;
    bool ProbeSerialPort() override;
    bool SerialReplyInProgress() const override;
    int CountUsbDevices() override;
    int UsbDeviceCount() const override;
    int SelectedUsbDevice() const override;
    void SelectUsbDevice(int number) override;
    void ResetUsbSelection() override;
    UsbConnectResult ConnectUsbDevice() override;
    bool UsbDeviceConnected() const override;
    void CloseUsbDevice() override;
    std::vector<BYTE> ProbeUsbDevice() override;
    bool SendNetFinderBroadcast(CNetFinder& finder, bool newId) override;
    bool SendNetFinderQuery(DWORD address) override;
    // The search waits as long as the watch for a device that does not
    // respond: it learns nothing of a link not yet the session's.
    // Three data periods, at least kMinSearchWaitMs, and never less than
    // two of this link's reply windows.
    DWORD ReplyWaitMs() override;
    bool NetFinderBroadcast() const override;
    void SetNetDevice(DWORD address, WORD port) override;
    std::string NetDeviceText() const override;
    DWORD NetDeviceAddress() const override;
    WORD NetDevicePort() const override;

private:
    bool HandleSearchMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void OnSearchSerialByte(WPARAM byte, LPARAM count, LRESULT& result);
    void OnSearchDatagram();
    IConnectorListener* m_pSearchListener = nullptr;
    bool m_bSearchSerial = false;
    int m_nSocketOwnerBeforeSearch = 0;
};
