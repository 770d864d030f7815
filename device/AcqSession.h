#pragma once
// The acquisition session: everything between the program and the connected
// device, and the one door to it (IDeviceSession). It owns the links: they
// are opened with its own handle as their owner, so their
// data and losses (WM_SERIAL_DATA, WM_SOCKET_DATA, WM_SERIAL_LINK_LOST) and
// the USB device's arrival and removal (WM_DEVICECHANGE) come to it. It sends
// requests over the chosen link, puts the replies back together and
// dispatches them to its handlers, runs the acquisition state machine with
// the data timer, the configuration send queue, the read-backs, the device
// notes, diagnostics and the oscilloscope's trigger and poll, and connects
// to a USB device by its serial number. The device requests other windows
// make as messages (WM_SEND_CONFIGURATION, the read-backs, diagnostics, the
// notes, WM_SAVE_DEVICE_SPECTRUM, the scope's) are handled on its handle too,
// with their numbers. The connection dialog finds devices through the
// session as its connector (IDeviceConnector): the ports it probes are the
// session's, and their replies reach the dialog through the session.
//
// It owns the device's state (CDeviceState: links, packets, status, device
// record, texts, trace and connection flags) and fills the acquisition
// buffer and spectra list its owner gives it (the data hub's, or a test's
// own). It announces what happened to the listener the application
// installs (CAcqSessionSeam); without one it runs with no window at all.
//
// UI thread only. The waits pump messages, so replies over RS-232 and UDP,
// timer ticks and commands are handled inside these sequences; the handlers
// work on copies of the reply they were given. Over USB a reply has been
// handled when SendRequest returns.
#include "core/AppMessages.h"
#include "device/ConfigSendQueue.h"
#include "device/DeviceConnector.h"
#include "device/DeviceState.h"
#include "device/DppProtocol.h"
#include "device/DppStatus.h"
#include "device/IDeviceSession.h"
#include "device/RequestLedger.h"
#include "platform/MsgTarget.h"
#include "spectrum/AutoCalibration.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CAcq;
class CAcqSessionSeam;
class CRepeatRunListener;
class CDeviceDataRecord;
class CDppComm;
class CDppPacketBuilder;
class CDppPacketIo;
class CDppSocket;
class CDppUsb;
class CSProfile;
class CSpectraList;
class CSpectrum;

class CAcqSession : public platform::MsgTarget,
                    public IDeviceSession,
                    public IDeviceConnection,
                    public IDeviceConnector,
                    private IConfigPartLink {
public:
    // The one-shot time-out of the configuration part in flight.
    static constexpr UINT TIMER_CONFIG_ACK = 6;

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
    bool IsPolling() const override { return m_timerData.running != 0; }
    UINT PollPeriod() const override { return m_timerData.running ? m_timerData.period : 0; }
    bool DeviceNotResponding() const override { return m_bNotResponding != 0; }
    std::string AcqStatusText() const override;
    void Start() override;
    void Stop() override;
    void OperatorStartStop() override;
    void OperatorClear() override;
    void ToggleAcquisition() override;
    // A stop is complete once a whole spectrum that shows the device
    // stopped has come (asked again a bounded number of times); when none
    // comes, the operator is told that the spectrum shown is not the
    // device's final one.
    void StartStopAcquisition(bool stop) override;
    void Clear() override;
    void UpdateDataFromMca() override;
    void ToggleDeltaMode() override;
    void SendRequest(int kind) override;
    void SendTextRequest(int kind, const std::string& text) override;
    void SendConfiguration(const std::string& commands, bool full) override;
    void PostConfiguration(const std::string& commands, bool full) override;
    void EnqueueConfiguration(const std::vector<ConfigPart>& parts, ConfigPartAnswer answered = {}) override;
    // Also while the settings are read back between two parts (none is in
    // flight then).
    bool ConfigSendBusy() const override { return m_configQueue.Waiting() > 0; }
    void ClearPendingConfiguration() override;
    void ReadBackConfiguration() override;
    void ShowConfigurationReadBack() override;
    void ReadBackSca() override;
    void PostReadBackSetting(const std::string& queries) override;
    CReadbackTicket AskReadbackTicket(int kind, bool takeValues) override;
    CReadbackTicket AskReadbackTicketOf(const std::string& queries, bool takeValues) override;
    bool TakeReadback(std::string& text) const override;
    void RequestDiagnostics() override;
    bool TakeDiagnostics(std::string& text) const override;
    void ReadDeviceNotes() override;
    void PostReadDeviceNotes() override;
    void WriteDeviceNotes(const std::string& notes) override;
    void PostWriteDeviceNotes(const std::string& notes) override;
    bool SaveDeviceSpectrum(const std::string& path) override;
    void SetScopeWindow(HWND window) override;
    void SetScopeNoiseRunStarted(std::function<bool()> started) override;
    void SetRepeatRunListener(CRepeatRunListener* listener) override;
    void ArmScopeTrigger() override;
    void PollScope() override;
    void ArmScopePoll() override;
    void DisarmScopePoll() override;
    void RequestPaCalibration(bool checkFirst) override;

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

    // At start-up: the link chosen last time, and nothing connected (no
    // MCA status flag either) until a connect says otherwise.
    void ChooseLink(int linkType) override;
    void BeginUnconnected() override;
    // No link has found a device (the connection dialog searches afresh).
    void ForgetFoundLinks() override;
    // The main window starts from a session that has found no link, runs
    // no noise test, shows no read-back and knows no ASC.
    void ResetForMainWindow() override;
    // The about box asks for diagnostics afresh.
    void ClearDiagnostics() override;
    // The operator set the slow threshold on the plot (percent of the
    // range, and the device's step).
    void SetSlowThreshold(double percent, BYTE step) override;
    // The oscilloscope's noise test runs or ends.
    void SetNoiseTestActive(bool active) override;
    // The gain step the gain buttons take, and the gain text a step sent.
    void SetGainStep(double step) override;
    void SetGainText(const std::string& text) override;
    // The configuration window starts from the device's clock.
    void PrepareSetup() override;

    // What procedures, the oscilloscope window, the configuration window
    // and the read-back handler change of the device's state.
    void SetDeltaMode(bool on) override;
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
    // the polling of a device that is already acquiring.
    void ResumeAfterConnect() override;
    // bConnected from the chosen link's flag (asking the device for its
    // status), the model code and the connection pane; returns bConnected.
    int CheckConnection() override;
    // Every link closed; what was queued for the device is dropped.
    void CloseAllLinks() override;
    // The USB unit with that serial number, and no other.
    void ConnectUsbBySerial(int serial) override;
    void StopDataTimer() override;

    // Derives the acquisition state from the last status (finishing an
    // acquisition whose preset was reached) and returns it.
    int UpdateAcquisitionState() override;
    // The data period from the profile, 1000 ms (stored back) outside
    // 500..20000.
    UINT DataPeriod();

    // ---- Waiting for the device ----

    // Asks for a status and waits, pumping messages, until one has arrived
    // or timeoutMs has passed; whether one arrived.
    bool WaitForStatus(DWORD timeoutMs);
    // The device's configuration read back now for a spectrum file (its
    // configuration and status block; asked twice during a repeat run) or
    // for a printout; nothing when not connected or no reply came. For a
    // file, a reply owed on the serial line is let in first, the polls wait
    // meanwhile, and the read-back is asked again while its reply does not
    // come; when none comes the save says so once the file is written.
    std::optional<CDeviceFileBlock> ReadConfigurationForFile() override;
    std::optional<std::string> ReadConfigurationForPrint() override;
    // Replies handled so far, in all and of the kinds callers wait for (a
    // status left aside for another unit counts): whoever waits for one
    // compares the counts before and after.
    struct ReplyCounts {
        unsigned replies = 0;
        unsigned statuses = 0;
        unsigned readbacks = 0;
        unsigned calibrations = 0;
        // Acknowledges of success (an error code is none).
        unsigned acknowledges = 0;
        // Replies that answered no open request: left aside.
        unsigned leftAside = 0;
    };
    ReplyCounts Replies() const;
    // The configuration send queue's counts, and the time-out of the parts
    // sent from now on.
    const CConfigSendQueue& ConfigQueue() const { return m_configQueue; }
    void SetConfigAckTimeoutMs(int ms) { m_configQueue.SetTimeoutMs(ms); }
    // What decides whether the device is asked for its calibration values.
    CPaCalDevice PaCalDevice() const;
    // The live spectrum has been written to a file; the operator is told
    // when it lacks the device's configuration and status.
    void OnLiveSpectrumSaved() override;

    // ---- Watching the device ----
    // While connected, a request that has had no answer (no byte, datagram
    // or reply) for NoReplyLimitMs means the device is not responding: the
    // message pane and the info pane say so until the device answers again.
    // A serial line that hangs up, or a USB device that is removed, closes
    // that link instead: the program is not connected then.

    static constexpr UINT kWatchdogTimerId = 5;
    static constexpr UINT kWatchdogPeriodMs = 500;
    static constexpr DWORD kMinNoReplyLimitMs = 3000;
    static constexpr const char* kNotRespondingText = "Dpp device not responding...";
    // What the message pane says when a device that was not responding
    // answers again.
    static constexpr const char* kAnswersAgainAcquiringText = "Dpp device answers again: acquiring...";
    static constexpr const char* kAnswersAgainStoppedText = "Dpp device answers again: acquisition stopped...";
    // The menu item that connects again, as it reads while connected (it
    // opens the connection dialog).
    static constexpr const char* kConnectAgainItem = "MCA/Disconnect, F2, which opens the connection dialog";
    static constexpr const char* kFinalSpectrumMissingText =
        "Acquisition stopped: the device's final spectrum did not come";
    static constexpr const char* kFileLacksDeviceText =
        "The spectrum file was saved without the device's configuration and status: the device did not "
        "answer the read-back.";
    // While not responding and not polling, the device is asked for its
    // status this often.
    static constexpr std::int64_t kProbeEveryMs = 1000;
    // Three data periods, and at least kMinNoReplyLimitMs.
    DWORD NoReplyLimitMs();
    // A status asked for this long ago whose reply has not come is taken as
    // lost: the no-reply limit, and the time the longest reply takes over a
    // serial line.
    std::int64_t StatusLostAfterMicros();

    // Field index of a separated text: the part after `index` separators,
    // up to the next one or the end; false (empty) when there are fewer.
    static bool ExtractSubString(std::string& out, const char* text, int index, char separator);

private:
    // ---- Sending and framing ----

    // The same as SendRequest for the requests that carry the caller's
    // bytes (REQ_WRITE_MISC_DATA, REQ_RAW_PACKET).
    void SendRequestWithData(int kind, const BYTE* data, std::size_t size);
    // A request of the table whose reply goes to the purpose given (a
    // requester's read-back: to its answer); its ticket, or none when
    // nothing went.
    using Ticket = CRequestLedger::Ticket;
    Ticket Send(int kind, ReadbackPurpose purpose, std::shared_ptr<CReadbackWaiter> waiter = {},
                bool takeValues = true);
    // The request the transmit packet holds goes in the ledger: what its
    // reply is for.
    Ticket Record(int kind, ReadbackPurpose purpose, std::shared_ptr<CReadbackWaiter> waiter = {},
                  bool takeValues = true);
    void SendTransmitPacket();
    LRESULT OnSerialData(WPARAM byte, LPARAM count);
    // The serial header and completion test.
    void FrameSerialBytes();
    LRESULT OnSocketData(WPARAM wParam, LPARAM lParam);
    // Parses the reply at the start of buffer (of which available bytes were
    // received), matches it to the request it answers and dispatches it; a
    // reply that answers no open request (the network's copy, or one whose
    // request was given up) is left aside. A reply handled while another
    // one's handler waits is parsed into a record of its own, so that no
    // handler sees what it reads change.
    void HandleReceivedPacket(const BYTE* buffer, std::size_t available);

    // ---- Dispatch and the reply handlers ----
    // A reply too short for what its kind carries goes to OnErrorPacket.
    // Each is given the request the reply answers.

    using Match = CRequestLedger::Match;
    using Request = CRequestLedger::Request;
    void DispatchPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result, const Match& match);
    void OnStatusPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result, const Match& match);
    void OnSpectrumPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result, const Match& match);
    void OnScopePacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result);
    void OnScopeRearmPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result);
    void OnMiscDataPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result, const Request& request);
    void OnDiagnosticPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result);
    void OnConfigReadback(const std::string& raw, const Request& request);
    void OnCalibrationPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result);
    // An acknowledge of success answers its request (the scope poll's
    // trigger, a configuration part); an error code is shown in the message
    // pane and is no acknowledge, but answers a configuration part all the
    // same.
    void OnAckPacket(BYTE code, const Request& request);
    void OnErrorPacket(const PACKET_IN& packet, const DPP_PARSE_RESULT& result);
    void UpdateStatusValues(const DPP_STATUS& status);
    void RequestScopeTrace();
    void ForwardScopeData(const BYTE* trace, bool rearm);
    // The n channels of counts of a spectrum reply become the live
    // spectrum's.
    void StoreDeviceSpectrum(const PACKET_IN& packet, UINT channels);
    void FillSpectrumTimes(CSpectrum* spectrum);
    // A status whose raw bytes just came, alone or after a spectrum of
    // `channels` channels (0: alone), answering the request matched:
    // decoded and counted; unless it comes from another unit than the one
    // whose data are held, taken into the device status and data, with its
    // model, and the oscilloscope's trace asked for when the device has one
    // ready. Whether it was taken.
    bool TakeStatus(DPP_STATUS& incoming, const Match& match, int channels);
    // The model of the last status taken goes to the device data and the
    // profile; a change is followed once the handler has returned.
    void TakeModelFromStatus();
    void OnModelChanged();

    // ---- Acquisition control ----

    // Tells the device to stop and reads its spectrum until a whole one
    // shows it stopped; whether one did.
    bool ReadFinalSpectrum();
    void OnTimer(UINT id);
    void OnDataTimer();
    // The posted end of an acquisition of a repeat run: the final spectrum,
    // then the run's step (unless a start or stop came in between).
    void OnAcquisitionCompletePosted();
    // The spectrum with status (cleared after reading in delta mode).
    void RequestSpectrumWithStatus();
    void RefreshAcquisitionState();
    // The spectrum asked for by UpdateDataFromMca goes once no status is
    // owed from before a clear (and no reply comes in over the serial line).
    void AskDeferredSpectrum();
    // Pumps until no status is owed from before a clear, or the time is up;
    // whether none is.
    bool WaitForEarlierEpochStatuses(DWORD timeoutMs);
    // Whether the request still waits for its reply (one that has had the
    // time replies take is lost).
    bool StillOpen(Ticket ticket);
    // A reply to a request sent before this program's last Delete Data:
    // left aside.
    bool OlderThanTheClear(const Match& match);
    void ClearAndReadSpectrum();
    void RequestSpectrumClear();
    void StopTimerAndRequestSpectrum();
    // The seven values that decide the state.
    std::array<int, 7> StateValues() const;
    // The device's flags among them put back (the acquisition mode, from the
    // read-back, and the state are not the status's).
    void KeepStateValues(const std::array<int, 7>& values);

    // ---- Device notes ----

    void ParseDeviceNotes(const std::string& text);
    void WriteMiscData(const std::string& first, const std::string& notes);
    void WriteTestNote();
    static std::string BuildTestNote();

    // ---- USB device change and the links ----

    LRESULT OnDeviceChange(WPARAM event, LPARAM data);
    void ReconnectUsb();
    int GetUsbDeviceSerial();
    // WM_SERIAL_LINK_LOST from the serial link this session reads.
    LRESULT OnSerialLinkLost(WPARAM how, LPARAM error);

    // ---- Requests for other windows, and the microsecond waits ----

    // The pending configuration text by its flags, then the read-back.
    void SendPendingConfiguration();
    // The queries of the pending configuration text read back.
    void ReadBackPendingSetting();
    void RequestMiscData();
    void SendFilteredConfiguration();
    // The scope-poll timer's tick.
    void OnScopePollTimer();
    double WaitMicroseconds(double microseconds);
    double ElapsedMicroseconds(std::int64_t startMicros);
    void ApplyPaCalibration(int groupOffset, const double values[8]);

    // ---- Watching the device ----

    // Something came from the device (a byte, a datagram or a reply): the
    // requests sent so far are answered. A whole reply ends the not
    // responding.
    void NoteDeviceAnswered();
    void OnWatchdogTimer();
    // The watchdog runs while connected and forgets everything otherwise.
    void FollowConnectionWithWatchdog();
    // While the device does not respond, the message pane keeps saying so
    // after a command has written its own text there.
    void ShowNotResponding();
    // Every status names the unit that sent it and how long it has counted.
    // Another unit than the one whose data the live spectrum holds, or that
    // unit with its accumulation time gone back though no clear of this
    // program can lie between the status shown and this one (it was
    // restarted, or cleared from elsewhere, and lost its counts), means that
    // the data shown are no longer the device's: they are held and the
    // operator is told. Whether the status is to be left aside; channels:
    // those of the spectrum it came with (0: none).
    bool HoldLostUnitsData(const DPP_STATUS& incoming, const Match& match, int channels);
    // Why the live data are held.
    enum class HoldReason { OtherUnit, Restarted, ClearedElsewhere };
    void HoldLiveData(const DPP_STATUS& incoming, HoldReason reason, int channels);
    // The held unit cleared from elsewhere is shown acquiring or stopped as
    // its status says.
    void FollowHeldUnit(const DPP_STATUS& incoming);
    // The unit followed is forgotten; byOperator: the operator gave the data
    // up (the device's configuration is read back before it is shown).
    void ReleaseLiveData(bool byOperator);
    void TellHeldData();
    // Why the live data are held, as the message pane and a refused start
    // say it.
    std::string HeldDataText() const;
    bool HeldChannelsChanged() const
    {
        return m_nRestartChannels > 0 && m_nHeldChannels > 0 && m_nRestartChannels != m_nHeldChannels;
    }

    // A configuration read back (raw text), taken for the unit followed once
    // a status of that unit comes after it.
    void RememberConfiguration(const std::string& raw);
    void ConfirmConfiguration();

    // ---- The configuration send queue ----
    // Configuration texts go to the device one at a time: the next when the
    // device has acknowledged the one before or its time-out has run out,
    // and after each the standard settings are read back. The queue empties
    // when the link goes.

    bool SendConfigPart(const ConfigPart& part) override;
    void SetAckTimeout(int ms) override;
    void ConfigPartDone(const ConfigPart& part, bool acknowledged) override;
    // After a configuration text: the device is given time to take it, then
    // its standard settings are read back.
    void ReadBackAfterSend();
    void WaitForOwedSerialReply();

    // ---- The operator's commands while the session waits ----

    enum class OperatorCommand { StartStop, Clear };
    // Operator's commands that may wait at most.
    static constexpr std::size_t kMaxOperatorCommands = 4;
    void RunOrQueue(OperatorCommand command);
    void RunOperatorCommand(OperatorCommand command);
    void OnOperatorCommandsPosted();
    // Marks the session as waiting for the device while it lives: the
    // operator's commands that come meanwhile wait for its end.
    class BusyScope {
    public:
        explicit BusyScope(CAcqSession& session);
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        CAcqSession& m_session;
    };

    // ---- Helpers ----

    // The listener, or one that hears nothing.
    CAcqSessionSeam& Windows() const;
    bool ScopeWindowOpen() const;
    int DeviceType() const;
    void Wait(DWORD ms);
    void StartTimer(CTimerRecord& timer);
    void StopTimer(CTimerRecord& timer);
    // Pumps until the request is answered, given up as lost, or the time is
    // up; whether its reply came. Over a slow line a reply coming in is
    // waited for to its end.
    bool WaitForReply(Ticket ticket, DWORD timeoutMs);
    // Asks (kind, for purpose), waits firstWaitMs for the reply, and while
    // none has come asks again a few times; the requests still open then
    // are given up. The request whose reply came (none: no reply).
    Ticket AskUntilAnswered(int kind, ReadbackPurpose purpose, DWORD firstWaitMs);
    // A reply of the serial line is coming in now.
    bool SerialReplyComing() const;
    // A read-back whose reply's text TakeReadback hands over.
    void AskTextReadback(int kind, ReadbackPurpose purpose);
    // The text read back for a file or a printout by that request (none:
    // its reply did not come).
    std::optional<std::string> TakeReadbackAnswer(Ticket ticket);
    // A read-back reply's text, NUL bytes dropped.
    static std::string ReadbackRaw(const PACKET_IN& packet);
    // While no reply of its kind has come to a request sent after the
    // ticket since, asks again (a few times), each time waiting for the
    // reply as long as replies take.
    void AskAgainUntilAnswered(int kind, const Ticket& last, Ticket since);
    // How long each of those asks waits.
    DWORD RepeatWaitMs();

    // ---- Members ----

    // The tests' door to the state, for setting a scene up (tests/support).
    friend struct CAcqSessionTestAccess;

    // Session steps that wait for the device, now; the operator's commands
    // that came meanwhile, in order, and whether their run is posted.
    int m_nBusy = 0;
    std::deque<OperatorCommand> m_operatorCommands;
    bool m_bOperatorCommandsPosted = false;

    CAcq& m_acq;
    CSpectraList& m_spectraList;
    CSProfile* const& m_pProfile;
    CDeviceState m_state;
    CAcqSessionSeam* m_pSeam = nullptr;
    IReadbackHandler* m_pReadbackHandler = nullptr;
    CRepeatRunListener* m_pRepeatListener = nullptr;
    CTimerRecord m_timerData{0, TIMER_DATA, TIMER_DATA_MS};
    CTimerRecord m_timerScopePoll{0, TIMER_SCOPE_POLL, TIMER_SCOPE_POLL_MS};
    BYTE m_bScopeDataReady = 0;
    BYTE m_bAckSeen = 0;
    BYTE m_bScopePollBusy = 0;
    std::string m_strMiscText;
    std::string m_strNotesText;
    // The misc-data read whose reply goes to the active spectrum's notes.
    CRequestLedger::Ticket m_nNotesTicket = CRequestLedger::kNoTicket;
    // The misc-data read a notes write waits for, and whether its area came.
    CRequestLedger::Ticket m_nMiscAwaited = CRequestLedger::kNoTicket;
    bool m_bMiscAwaitedCame = false;
    // A status has been decoded since the program started: only then does
    // the connection check take the model from it.
    BYTE m_bStatusSeen = 0;
    // Replies of any kind handled so far.
    unsigned m_nReplyCount = 0;
    // Replies being handled now: the outermost one is parsed into the packet
    // I/O's record, each one nested in its handler into one of these.
    int m_nHandling = 0;
    std::vector<std::unique_ptr<PACKET_IN>> m_nestedPackets;
    unsigned m_nAckCount = 0;
    // Statuses decoded so far.
    unsigned m_nStatusCount = 0;
    // Replies that answered no open request.
    unsigned m_nLeftAside = 0;
    // The requests sent and what their replies are for.
    CRequestLedger m_ledger;
    // The scope poll's trigger and the configuration part in flight.
    Ticket m_nScopeTriggerTicket = CRequestLedger::kNoTicket;
    Ticket m_nConfigPartTicket = CRequestLedger::kNoTicket;
    // The oscilloscope window installs this while it is open: it stamps the
    // noise start time when the noise run has started and that time is still
    // 0, and says whether the noise run has started.
    std::function<bool()> m_scopeNoiseRunStarted;
    // The device's calibration values applied last.
    CAutoCalibration m_paCalibration;
    // Configuration read-backs received so far, and the counts when the
    // last connect asked the device for them.
    unsigned m_nReadbackCount = 0;
    // The requests whose status and read-back were taken last, and the last
    // request before the connect asked the device for them.
    Ticket m_nLastStatusTicket = CRequestLedger::kNoTicket;
    Ticket m_nLastReadbackTicket = CRequestLedger::kNoTicket;
    Ticket m_nConnectMark = CRequestLedger::kNoTicket;
    // Calibration replies received so far.
    unsigned m_nCalibrationCount = 0;
    CTimerRecord m_timerWatchdog{0, kWatchdogTimerId, kWatchdogPeriodMs};
    // When the oldest request still without any answer was sent (monotonic
    // microseconds; 0: none is waiting).
    std::int64_t m_nUnansweredSinceMicros = 0;
    BYTE m_bNotResponding = 0;
    std::int64_t m_nLastProbeMicros = 0;
    // The unit whose data the live spectrum follows, as its last status
    // taken named it (unknown after a connect or the operator's decision,
    // until the next status): every status is compared with it.
    struct UnitSeen {
        bool known = false;
        std::uint32_t serial = 0;
        BYTE type = 0;
        double accumulationTime = 0;
        // The epoch of the request it answered: a later status whose
        // accumulation time is lower shows a clear of this program only when
        // it answers a request of a later epoch.
        std::uint64_t epoch = 0;
        // The channels of its last spectrum (0: none yet).
        int channels = 0;
    };
    UnitSeen m_unit;
    // The last status of that unit showed its accumulation time gone back
    // and was left aside; a second such status in a row holds its data.
    bool m_bWentBackOnce = false;
    // The configuration read back last from the unit followed, and from
    // which unit (serial number).
    std::string m_strUnitConfiguration;
    std::uint32_t m_nUnitConfigurationSerial = 0;
    // Read since the last status taken: not known yet to be that unit's.
    std::string m_strReadConfiguration;
    // The lost unit's serial number when the operator is still to be told
    // that its data are held (0: none to tell), and who answers now.
    int m_nReplacedSerial = 0;
    int m_nReplacingSerial = 0;
    int m_nReplacingModel = 0;
    // While the live data are no longer the device's (another unit answers
    // in place of a lost one, or the unit was restarted and lost its
    // counts), the serial number of the unit whose data stay shown (0: none
    // held; a unit that reports serial number 0 is not told apart): its
    // spectrum, status values and model are kept, and nothing that answers
    // now takes their place, until the operator connects again, deletes the
    // data or saves them (or the lost unit answers again, its counts whole).
    int m_nHeldSerial = 0;
    // Why, and the unit's accumulation time and channels before and after
    // (for a unit that went back).
    HoldReason m_heldReason = HoldReason::OtherUnit;
    double m_dHeldAccumulationTime = 0;
    double m_dRestartAccumulationTime = 0;
    int m_nHeldChannels = 0;
    int m_nRestartChannels = 0;
    // The held unit's configuration as last read from it (raw; empty: none
    // was) and its record as its last status left it: a save of the held
    // data keeps these, not what the unit answering now says.
    std::string m_strHeldConfiguration;
    CDeviceDataRecord m_heldRecord;
    // A whole spectrum with status that showed the device stopped came
    // since the final read asked for one.
    bool m_bStoppedSpectrumCame = false;
    // The last stop ended without the device's final spectrum; cleared when
    // one comes.
    BYTE m_bFinalSpectrumMissing = 0;
    // The epoch of the requests sent after this program's last Delete Data:
    // a reply to a request sent before it shows the counts deleted, and is
    // taken neither for the live spectrum nor for the device's status.
    std::uint64_t m_nClearEpoch = 0;
    // Since that clear no spectrum of the device has come: the live
    // spectrum holds its cleared counts and times, the device record the
    // status before the clear.
    bool m_bClearedSpectrumDue = false;
    // UpdateDataFromMca's spectrum waits to be asked for.
    bool m_bSpectrumDeferred = false;
    // A device that did not respond answers again: the message pane says so
    // (and no more) until the acquisition is started, stopped or cleared.
    bool m_bAnsweredAgain = false;
    // This program started an acquisition whose end has not been taken yet:
    // each start ends once, however many statuses show its preset reached.
    bool m_bEndDue = false;
    // While an end is due, only a status that answers a request sent after
    // this program's last start or clear (Delete Data) may end the
    // acquisition: one asked for before describes the device as it was then
    // (the ledger's mark).
    // The end of an acquisition of a repeat run is posted to be taken once
    // the reply that showed it has been handled: over a serial line no byte
    // comes while a reply's handler waits.
    BYTE m_bCompletePosted = 0;
    // A read-back for a spectrum file is owed: the data timer asks for
    // nothing meanwhile, as its request would throw that reply away.
    bool m_bPollsHeld = false;
    // Why the spectrum file being saved lacks the device's configuration
    // and status (empty: it has them, or no device is connected): the
    // operator is told once it is written.
    std::string m_strFileLacksWhy;
    // The texts read back for a file or a printout, by the request they
    // answered.
    std::map<Ticket, std::string> m_readbackAnswers;
    // The read-backs asked for the read-back text (TakeReadback) since the
    // pending configuration was last cleared.
    std::vector<Ticket> m_textTickets;
    // A change of the model is posted to be followed.
    BYTE m_bModelChangePosted = 0;
    CTimerRecord m_timerConfigAck{0, TIMER_CONFIG_ACK, 0};
    // The acknowledge of the part in flight came and is posted to be handled.
    BYTE m_bConfigAnswerPosted = 0;
    // The device refusal the status pane was given last, until a
    // configuration part the device takes clears it.
    std::string m_strShownRefusal;
    CConfigSendQueue m_configQueue{*this};

    // ==== The connector: the connection dialog's search (AcqSessionConnector.cpp) ====
public:
    IDeviceConnector& Connector() override { return *this; }
    void BeginSearch(IConnectorListener& listener) override;
    void EndSearch(IConnectorListener& listener) override;
    // Whether the connection dialog found a device on that link (LINK_*).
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
    DWORD ReplyWaitMs() override { return NoReplyLimitMs(); }
    bool NetFinderBroadcast() const override;
    void SetNetDevice(DWORD address, WORD port) override;
    std::string NetDeviceText() const override;
    DWORD NetDeviceAddress() const override;
    WORD NetDevicePort() const override;

private:
    // A message of the links that belongs to the search is handled for it
    // (true, with its result); the session's own go on as before.
    bool HandleSearchMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void OnSearchSerialByte(WPARAM byte, LPARAM count, LRESULT& result);
    void OnSearchDatagram();
    // The search's listener while one runs.
    IConnectorListener* m_pSearchListener = nullptr;
    // The serial port is open for the search (its bytes are the search's).
    bool m_bSearchSerial = false;
    // Who had the socket before the search took it.
    int m_nSocketOwnerBeforeSearch = 0;
};
