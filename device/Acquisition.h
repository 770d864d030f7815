#pragma once
// The acquisition's states and the operator's commands: start, stop, Delete
// Data, Update Data From MCA, DELTA mode, the data timer that polls the
// device while it acquires, and the end of an acquisition at its preset.
// Each command is a job of the device queue, carried out in the order given
// (the operator's Stop as soon as the link is free); what the device
// answers is brought here by the session once its status has been judged.
//
// The state shown follows the device's last status taken: ACQ_ACQUIRING
// while the MCA is enabled and no preset is reached, ACQ_STOPPED otherwise,
// ACQ_DISCONNECTED without a connection.
//
// UI thread only.
#include "device/DppStatus.h"
#include "device/SessionParts.h"
#include "platform/MsgTarget.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CAcquisition : public platform::MsgTarget {
public:
    static constexpr const char* kNotRespondingText = "Dpp device not responding...";
    // What the message pane says when a device that was not responding
    // answers again.
    static constexpr const char* kAnswersAgainAcquiringText = "Dpp device answers again: acquiring...";
    static constexpr const char* kAnswersAgainStoppedText = "Dpp device answers again: acquisition stopped...";
    static constexpr const char* kFinalSpectrumMissingText =
        "Acquisition stopped: the device's final spectrum did not come";
    // What a command given while no device is connected is refused with:
    // the way out first, which a narrow status bar still shows.
    static std::string NotConnectedText(const std::string& command)
    {
        return "Not connected: use MCA/Connect (F2). " + command + " was not carried out.";
    }
    static constexpr const char* kNotClearedText =
        "Delete Data: the device did not clear its data; it counts on from before";
    // The menu item that connects again, as it reads while connected (it
    // opens the connection dialog).
    static constexpr const char* kConnectAgainItem = "MCA/Disconnect, F2, which opens the connection dialog";
    // Operator's commands that may wait at most.
    static constexpr std::size_t kMaxOperatorCommands = 4;
    // After a stop the device is told again to stop and asked for its
    // spectrum until a whole one comes that shows it stopped: this many
    // times, for this long at most.
    static constexpr int kFinalReadTries = 10;
    static constexpr std::int64_t kFinalReadForMicros = 6000000;
    // The spectrum a run reads at its step's end (ReadFinalSpectrum), which it saves, is
    // asked until it comes this many times at most: a spectrum comes in
    // several datagrams, and where 30% of them are lost each way one in six
    // comes whole.
    static constexpr int kStepSpectrumTries = 30;
    // A clear that statuses show did not happen is sent again this many
    // times.
    static constexpr int kClearResends = 2;

    explicit CAcquisition(CSessionParts& parts);
    ~CAcquisition() override;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // ---- What the session shows ----
    int Status() const;
    bool IsPolling() const { return m_timerData.running != 0; }
    UINT PollPeriod() const { return m_timerData.running ? m_timerData.period : 0; }
    std::string StatusText() const;
    // The data period from the profile, 1000 ms (stored back) outside
    // 500..20000.
    UINT DataPeriod();
    // The device's spectrum after this program's Delete Data has not come
    // yet: the live spectrum holds the moment of the clear.
    bool ClearedSpectrumDue() const { return m_bClearedSpectrumDue; }
    // The device record as the status that came with the live spectrum's
    // counts left it (null: no counts of the device's are held). Statuses
    // asked alone since then change the record the panes show, not this:
    // a file of the live spectrum describes its counts with it.
    const CDeviceDataRecord* LiveRecord() const { return m_liveRecord ? &*m_liveRecord : nullptr; }

    // ---- Commands ----
    // The operator's Start/Stop and Delete Data (F3, A, an outside
    // program's): in the order given, at most kMaxOperatorCommands waiting.
    // Start/Stop is decided when it is given: a stop of the acquisition
    // under way (or of the one the commands waiting before it start), which
    // is never refused and, with nothing of the operator's before it, goes
    // as soon as the link is free; else a start. Each is given for the unit
    // answering then, and is not carried out on another. While no device is
    // connected each is refused with a word (and nothing shown changes).
    void OperatorStartStop();
    void OperatorClear();
    // The Start Acquisition command as procedures give it: starts or stops
    // as the state is when it runs.
    void Toggle();
    // The program's own start or stop (a procedure's), in order.
    void StartStop(bool stop);
    // Delete Data; with onlyWhileAcquiring, left out when the acquisition
    // has ended by the time the link is free.
    void Clear(bool onlyWhileAcquiring = false);
    // The device's spectrum and status read now; refused with a word while
    // no device is connected.
    void UpdateDataFromMca();
    // The acquisition ended at its preset: polling stops and its final
    // spectrum is read (unless it acquires again by the time the link is
    // free).
    void ReadFinalSpectrum();
    void StopDataTimer();
    void ToggleDeltaMode();
    void SetDeltaMode(bool on);

    // Derives the state from the last status (adding the finish of an
    // acquisition whose preset was reached) and returns it.
    int UpdateState();
    // The same, and the panes told.
    void RefreshState();

    // ---- What the device answered, as the session judged it ----
    // A status was taken (with a spectrum of `channels` channels that showed
    // the device stopped, or none).
    void StatusTaken(bool withSpectrum, bool stoppedSpectrum);
    // A status showed the device from before this program's clear.
    void StatusFromBefore();
    // The n channels of counts of a spectrum reply become the live
    // spectrum's, with the times of the status taken with them.
    void StoreSpectrum(const PACKET_IN& packet, int channels);
    // The held unit is followed as its status says (its counts are not the
    // live data's); a unit whose data were held stops being polled.
    void FollowHeldUnit(bool enabled, const DPP_STATUS& status);
    void HeldUnitStopped();
    // The lost unit answers again with its counts whole: polled again while
    // it acquires.
    void HeldUnitBack(bool enabled);
    // The connection changed: nothing is due any more.
    void LinkClosed();
    // A device that did not respond answers again: nothing started or
    // stopped, and the panes show what it reports.
    void AnsweredAgain();
    // The device does not respond: the message pane says so after a
    // command has written its own text there.
    void ShowNotResponding();
    // A connect resumes a device as it is: polled again while it acquires.
    void ResumePolling();
    // The queue has nothing to do: a poll that came due meanwhile goes.
    void QueueIdle();
    // What Delete Data does first: the operator gives up data held for a
    // unit that no longer answers (the session's part).
    void SetReleaseHeld(std::function<void(CDeviceJob&)> release);

    // Steps of others' jobs: the start of an acquisition (the data timer
    // polls it), and a read of the spectrum with status.
    void AddStartSteps(CDeviceJob& job);
    void AddPollStep(CDeviceJob& job, int kind);

    // Another unit answers, or the unit lost its counts: the operator's
    // commands given before are not carried out (its stops, when keepStops,
    // still are); their names, in order.
    std::vector<std::string> DropCommandsOfUnit(unsigned unit, bool keepStops);

    // This program's acquisitions are counted: the number of the last one
    // it started (0: none yet), which its news names.
    unsigned AcquisitionNumber() const { return m_nAcquisition; }

    // The status pane's text of data held, for the session's own telling.
    std::string HeldStatusText() const;
    // The held data are the news now (the pane keeps their text until the
    // operator's next command).
    void HeldNews() { m_bHeldNews = true; }

private:
    enum class OperatorCommand { StartStop, Clear };
    void QueueOperatorCommand(OperatorCommand command);
    // The command of that name is refused, with a word, while no device is
    // connected.
    bool RefusedWhileNotConnected(const std::string& name);
    // Whether the acquisition runs once the operator's commands waiting or
    // under way now are carried out.
    bool AcquiresAfterQueued() const;
    // The operator's start or stop, as decided when given.
    void AddOperatorStartStop(CDeviceJob& job, bool stop);
    void RefuseStartWhileHeld();
    // News heard once the step that saw it has returned (WM_DEVICE_NEWS).
    void TellLater(CDeviceNews news);
    // A start or a stop decided as the job runs (the procedures' toggle).
    CDeviceJob ToggleJob();
    void AddStopSteps(CDeviceJob& job);
    // From inside a step: the state changes now, the requests follow as the
    // step's own.
    void BeginStart(CDeviceJob& job);
    void BeginStop(CDeviceJob& job);
    // The start's request, asked until answered (`triesLeft` times at most)
    // while no stop comes between; what became of it is told as the news of
    // that acquisition.
    void AskStart(CDeviceJob& job, CDeviceJob::Build build, int triesLeft, unsigned acquisition);
    void AddFinalReadSteps(CDeviceJob& job, int triesLeft);
    void AddClearSteps(CDeviceJob& job);
    // The clear itself: its reply shows the device before it.
    void AddClearRequest(CDeviceJob& job);
    // A start or a clear: the acquisition's start time is when it goes.
    CDeviceJob::Build StampingStart(CDeviceJob::Build build);
    // After the operator's start or stop: the panes, and what did not come.
    void TellToggleOutcome();
    void OnDataTimer();
    void Poll();
    void Finish();
    void StartTimer();
    bool AcquiringNow() const;
    void FillSpectrumTimes(CSpectrum* spectrum);

    CSessionParts& m_parts;
    CTimerRecord m_timerData{0, TIMER_DATA, TIMER_DATA_MS};
    // The operator's commands waiting in the queue or under way, in order.
    struct PendingOp {
        enum Command { Start, Stop, Clear } command = Start;
        // Goes as soon as the link is free.
        bool urgent = false;
        // Its job has begun: it waits in no line any more.
        std::shared_ptr<bool> begun;
        // Its job, done once it has ended or was dropped.
        CJobHandle job;
        bool Ended() const { return job && job->done; }
    };
    std::deque<PendingOp> m_pendingOps;
    // This program started an acquisition whose end has not been taken yet:
    // each start ends once, however many statuses show its preset reached.
    bool m_bEndDue = false;
    unsigned m_nAcquisition = 0;
    // News waiting to be told from the message loop.
    std::deque<CDeviceNews> m_news;
    // A poll is due once nothing else waits.
    bool m_bPollDue = false;
    // The next poll asks for a status alone.
    bool m_bProbeNext = false;
    std::function<void(CDeviceJob&)> m_releaseHeld;
    // Since this program's Delete Data no spectrum of the device has come.
    bool m_bClearedSpectrumDue = false;
    // The record with the live spectrum's counts (see LiveRecord).
    std::optional<CDeviceDataRecord> m_liveRecord;
    // Statuses from before the clear in a row, and the clear's resends.
    int m_nFromBefore = 0;
    int m_nClearResends = 0;
    // A whole spectrum with status that showed the device stopped came
    // since the final read asked for one.
    bool m_bStoppedSpectrumCame = false;
    std::int64_t m_nFinalReadUntilMicros = 0;
    // The last stop ended without the device's final spectrum; cleared when
    // one comes.
    bool m_bFinalSpectrumMissing = false;
    // The held data's text is the message pane's news.
    bool m_bHeldNews = false;
};
