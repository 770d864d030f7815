#pragma once
// The device's words beside its spectrum: configuration read-backs (for the
// device record, a box, a window's text, a file, a printout, or an asker's
// own ticket), configurations sent in parts, the notes the device keeps,
// its diagnostics, the oscilloscope's trigger and traces, and the
// pulse-amplitude calibration. Each request is a job of the device queue;
// whoever needs the answer (a save, a printout, the about box) hears it by a
// callback once its own request has its outcome.
//
// The configuration read back from the unit followed is kept (a read-back
// names no unit: it is the unit's once a status of the same unit comes
// after it), so that data held for a unit that no longer answers are saved
// with that unit's configuration, never with what answers now.
//
// UI thread only.
#include "device/ConfigPart.h"
#include "device/IDeviceSession.h"
#include "device/SessionParts.h"
#include "platform/MsgTarget.h"
#include "spectrum/AutoCalibration.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CAcquisition;

class CReadbacks : public platform::MsgTarget {
public:
    static constexpr const char* kFileLacksDeviceText =
        "The spectrum file was saved without the device's configuration and status: the device did not "
        "answer the read-back.";
    // The scope poll's timer.
    static constexpr UINT kScopePollTimer = TIMER_SCOPE_POLL;
    // While only traces are asked, a status goes between them this often.
    static constexpr std::int64_t kScopeStatusEveryMs = 2000;

    CReadbacks(CSessionParts& parts, CAcquisition& acquisition, IDeviceReadbacks& readbacks);
    ~CReadbacks() override;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // ---- Replies, as the session hands them on ----
    // A configuration read-back answering a request of `kind` asked with
    // those options.
    void OnReadback(const std::string& raw, int kind, const CAskOptions& options);
    void OnMiscData(const PACKET_IN& packet);
    void OnDiagnostics(const PACKET_IN& packet);
    void OnCalibration(const PACKET_IN& packet);
    void OnScopeTrace(const BYTE* trace, bool rearm);
    // An acknowledge (code): a refusal is shown, and a good one makes a
    // refusal shown before stale.
    void OnAcknowledge(BYTE code, int kind);
    // A status said the scope has a trace ready.
    void ScopeDataReady();
    // A status of the unit followed was taken: what was read since is that
    // unit's configuration.
    void ConfirmConfiguration(std::uint32_t serial);

    // ---- Read-backs ----
    void ReadBackConfiguration();
    void ShowConfigurationReadBack();
    void ReadBackPendingSetting();
    void ReadBackSca();
    CReadbackTicket AskTicket(int kind, bool takeValues, std::string queries = {});
    // The same, heard by `done` from the program's message loop.
    void AskThen(int kind, bool takeValues, std::string queries,
                 std::function<void(const CReadbackAnswer& answer)> done);
    void ClearPendingConfiguration();
    bool TakeReadback(std::string& text) const;
    void ReadConfigurationForFile(CDeviceFileWrite write);
    void ReadConfigurationForPrint(CDevicePrintDone done);
    void OnLiveSpectrumSaved();
    // The live spectrum written under path (empty: its own) once the
    // device's configuration has been read; done hears whether it was
    // written (the operator told why not).
    void SaveLiveSpectrum(const std::string& path, std::function<void(bool written)> done);

    // ---- Configurations ----
    void SendPendingConfiguration();
    void EnqueueConfiguration(const std::vector<ConfigPart>& parts, ConfigPartAnswer answered);
    bool ConfigSendBusy() const { return m_nConfigPartsWaiting > 0; }

    // ---- Notes, diagnostics, the scope, the calibration ----
    void RequestDiagnostics(IDeviceNotes::DiagnosticsDone done = {});
    void ReadDeviceNotes();
    void WriteDeviceNotes(const std::string& notes);
    void ArmScopeTrigger();
    void PollScope();
    void ArmScopePoll();
    void DisarmScopePoll();
    void SetScopeNoiseRunStarted(std::function<bool()> started) { m_scopeNoiseRunStarted = std::move(started); }
    bool ScopeWindowOpen() const;
    void RequestPaCalibration(bool checkFirst);
    CPaCalDevice PaCalDevice() const;
    // The misc-data area's two texts read last.
    const std::string& MiscText() const { return m_strMiscText; }
    const std::string& NotesText() const { return m_strNotesText; }

    // ---- Data held for a unit that no longer answers ----
    // The held unit's configuration as last read from it and its record as
    // the status that came with the counts held left it (null: no status
    // came with them): a save of the held data keeps these.
    void Hold(const CDeviceDataRecord* record, std::uint32_t serial);
    void ReleaseHeld();
    // A new unit is followed: nothing read before is its.
    void ForgetUnit();
    // The link has gone.
    void LinkClosed();

    static void ParseDeviceNotes(const std::string& text, CSpectrum* target);
    static std::string BuildTestNote();

private:
    void AskFor(std::shared_ptr<CReadbackWaiter> waiter, int kind, bool takeValues, std::string queries);
    // The read-back's request as a step of the job, asked again when lost
    // (`tries` asks in all at most), never when refused.
    void AddReadbackAsk(CDeviceJob& job, std::shared_ptr<CReadbackWaiter> waiter, int kind, bool takeValues,
                        std::string queries, int tries);
    void AskText(int kind, ReadbackPurpose purpose);
    // The device's spectrum after this program's clear, asked until it
    // comes (a few times).
    void AddSpectrumAfterClear(CDeviceJob& job, int triesLeft);
    void AddPart(CDeviceJob& job, const ConfigPart& part, const std::shared_ptr<const ConfigPartAnswer>& answered);
    // After a configuration text: the device is given time to take it,
    // then its standard settings are read back.
    void AddReadBackAfterSend(CDeviceJob& job);
    void AddPaCalibrationSteps(CDeviceJob& job, bool checkFirst);
    void WriteMiscData(CDeviceJob& job, const std::string& first, const std::string& notes);
    void ApplyPaCalibration(int groupOffset, const double values[8]);
    void OnScopePollTimer();
    // The noise test's scope poll may go: a device, the window open, the
    // test running and no poll under way.
    bool ScopePollDue() const;

    CSessionParts& m_parts;
    CAcquisition& m_acquisition;
    IDeviceReadbacks& m_readbacks;
    // The read-back text asks since the pending configuration was last
    // cleared carry this generation; an older one's answer is nobody's.
    unsigned m_nTextGeneration = 1;
    // Parts not answered yet.
    int m_nConfigPartsWaiting = 0;
    // The device refusal the status pane was given last, until a
    // configuration part the device takes clears it.
    std::string m_strShownRefusal;
    std::string m_strMiscText;
    std::string m_strNotesText;
    // The raw text a file's read-back brought.
    std::optional<std::string> m_fileAnswer;
    // What waits for this object from the message loop finds it gone.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
    // Why the spectrum file being saved lacks the device's configuration
    // and status (empty: it has them, or no device is connected).
    std::string m_strFileLacksWhy;
    // The configuration read back last from the unit followed, from which
    // unit, and what was read since the last status taken.
    std::string m_strUnitConfiguration;
    std::uint32_t m_nUnitConfigurationSerial = 0;
    std::string m_strReadConfiguration;
    // Held for a unit that no longer answers (serial 0: nothing held).
    std::uint32_t m_nHeldSerial = 0;
    std::string m_strHeldConfiguration;
    std::optional<CDeviceDataRecord> m_heldRecord;
    // The scope poll.
    CTimerRecord m_timerScopePoll{0, TIMER_SCOPE_POLL, TIMER_SCOPE_POLL_MS};
    std::function<bool()> m_scopeNoiseRunStarted;
    // When the last scope poll was asked, when its run of polls began, and
    // when it asked a status last (monotonic microseconds).
    std::int64_t m_nLastScopePollMicros = 0;
    std::int64_t m_nScopeRunFromMicros = 0;
    std::int64_t m_nScopeStatusAskedMicros = 0;
    // The device's calibration values applied last.
    CAutoCalibration m_paCalibration;
};
