#pragma once
// The one owner of what runs with the device: the procedure under way (a
// threshold tuning, a repeat run, the sample changer's run, the noise test)
// and whatever else keeps the device as the program shows it (the
// oscilloscope's settings and trigger). The device's news reaches all of
// them here, by one road and at once: the session's (lost, restarted,
// another unit, the link closed) and a procedure's own finding that the
// device holds settings other than the program's. A procedure ends through
// its one ending, and is unregistered before the operator is told how it
// ended: a command given while that message is up is a command for no
// procedure.
//
// One procedure runs at a time; a sample changer's run holds the repeat run
// it drives, which registers inside it. While repeat measurement is
// enabled, a repeat run takes the acquisitions the program starts as its
// steps; a procedure that holds the acquisitions (a threshold tuning)
// starts and stops acquisitions of its own, which begin no run and end no
// step of one.
//
// UI thread only.
#include "device/AcqSessionSeam.h"
#include "device/DeviceNews.h"

class CProcedureDoor;
class IProcedureClock;

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A procedure under way, as the operator's commands and the device's news
// find it.
class IRunningProcedure {
public:
    virtual ~IRunningProcedure() = default;
    // As the operator reads it: "the threshold tuning".
    virtual std::string ProcedureName() const = 0;
    // How the operator ends it.
    virtual std::string HowToEnd() const { return "F3"; }
    // The operator's commands to the device (Delete Data, the configuration
    // sends) go through between its steps: they change nothing it measures,
    // or changing them is what it is there for. Another procedure never
    // does.
    virtual bool LetsDeviceCommandsThrough() const { return false; }
    // It measures a repeat run: the repeat-measure settings edited while it
    // goes are the next run's.
    virtual bool MeasuresRepeats() const { return false; }
    // The operator's Stop (F3, F2, an outside program's Start/Stop, the
    // sample changer's Stop): no later step runs, the device is stopped,
    // settings it changed go back to what they were before it, what it
    // saved is kept; the operator is told which procedure ended, after
    // which step, and what was sent back. It stays registered until what
    // the end asks of the device is carried out.
    virtual void EndByOperator() = 0;
    // The same, as part of a procedure that ends and tells the operator
    // itself.
    virtual void EndQuietly() { EndByOperator(); }
    // Its device was lost (a restart among the ways: its settings are its
    // own again). Heard at once, inside the handling of the news: no later
    // step runs and nothing more goes to the device from here on; it keeps
    // what it saved and tells the operator which procedure ended, after
    // which step, why, and what had gone to the device. A loss while its
    // end is under way keeps that end from sending anything more either.
    virtual void EndForLostDevice(DeviceLoss loss) = 0;
    virtual void EndQuietlyForLostDevice(DeviceLoss loss) { EndForLostDevice(loss); }
    // The device was found holding settings other than the program's (a
    // restart nothing else shows, or another program set them): as for a
    // lost device, with why in the operator's words.
    virtual void EndForChangedSettings(const std::string& why) = 0;
    virtual void EndQuietlyForChangedSettings(const std::string& why) { EndForChangedSettings(why); }
    // The run it drives inside it is over: done as its last step left it
    // (failure empty), or failed (why, in the operator's words).
    virtual void RunInsideOver(const std::string& failure) {}
    // The session's news of an acquisition or a request (a loss is heard
    // as EndForLostDevice): what it means for its run is its own to
    // decide. True when it tells the operator of it itself.
    virtual bool Hear(const CDeviceNews& news) { return false; }
};

// What keeps the device as the program shows it outside a procedure (the
// oscilloscope taking traces): it hears the same news as the procedures.
class IDeviceNewsListener {
public:
    virtual ~IDeviceNewsListener() = default;
    // As IRunningProcedure::EndForLostDevice hears it: at once, inside the
    // handling of the news (what it asks of the device is queued).
    virtual void DeviceLost(DeviceLoss loss) = 0;
    // Another found the device holding settings other than the program's.
    virtual void SettingsChangedElsewhere(const std::string& why) = 0;
};

class CRunningProcedures : public IDeviceNewsHearer {
public:
    CRunningProcedures() = default;
    CRunningProcedures(const CRunningProcedures&) = delete;
    CRunningProcedures& operator=(const CRunningProcedures&) = delete;

    // The procedure under way (the outer one of a sample changer's run and
    // its repeat run); null when none runs.
    IRunningProcedure* Running() const { return m_running.empty() ? nullptr : m_running.front(); }
    bool IsRunning(const IRunningProcedure& procedure) const;
    // The procedure under way that measures a repeat run (null: none).
    const IRunningProcedure* RepeatsUnderWay() const;
    // door: the procedure's own door to the device, told when the device
    // is found as the procedures left it.
    void Begin(IRunningProcedure& procedure, CProcedureDoor* door = nullptr);
    // It is no longer under way; when none runs now, what waited for none
    // to run follows.
    void Finished(const IRunningProcedure& procedure);
    // Its end is over: it is no longer under way, so a command from here on
    // is for no procedure. From the message loop (clock), once the caller
    // has returned: the operator is told `told` (unless empty) in a box
    // whose loop may run such commands, and then, when none runs by then,
    // what waited for none to run follows.
    void Finished(const IRunningProcedure& procedure, const std::string& told, IProcedureClock& clock,
                  unsigned style = kEndedStyle);
    // How an ending message is shown (a message box's MB_* style).
    static const unsigned kEndedStyle;
    // `then` runs once no procedure runs (now, when none does).
    void WhenNoneRuns(std::function<void()> then);
    // Those that registered inside `outer` end quietly, the last first (for
    // a lost device when there was a loss).
    void EndInside(const IRunningProcedure& outer, std::optional<DeviceLoss> loss = std::nullopt);
    void EndInsideForChangedSettings(const IRunningProcedure& outer, const std::string& why);
    // A run that measures for the procedure under way (`inner`) is over:
    // that procedure hears it now (nothing when `inner` is the one under
    // way itself, or none runs).
    void RunInsideOver(const IRunningProcedure& inner, const std::string& failure);

    // ---- The device's news ----
    // The session's news, by one road: a loss reaches the procedure under
    // way and every listener (DeviceLost); the news of an acquisition or a
    // request every procedure under way, the innermost first, each deciding
    // what it means for its own run. A loss the session tells of (a
    // restart, another unit, a link closed) while a procedure runs is told
    // in one message with that procedure's end: what happened, how the
    // procedure ended, and what the operator can do.
    bool Hear(const CDeviceNews& news) override;
    // What went through the door of a procedure under way is kept by the
    // doors of those it runs inside too.
    void KeptBy(const CProcedureDoor& door, const std::string& what);
    // A procedure found the device as they left it (its status and the
    // settings they expect): what went to it before reached it, for every
    // procedure under way.
    void DeviceFoundAsLeft();
    void Listen(IDeviceNewsListener& listener);
    void StopListening(const IDeviceNewsListener& listener);
    // The session's news of a lost device: the procedure under way (which
    // ends those inside it) and every listener hear it now, each once.
    void DeviceLost(DeviceLoss loss);
    // The device was found holding settings other than the program's, by a
    // procedure (the one under way, or one inside it) or by a listener
    // (`finder`, which acts on it itself): the procedure under way ends for
    // it, and every other listener hears it, now.
    void SettingsChangedElsewhere(const std::string& why, const IDeviceNewsListener* finder = nullptr);

private:
    // No longer under way; false when it was not.
    bool Remove(const IRunningProcedure& procedure);
    // The message of an end once none runs: the loss it ended for, when it
    // is to tell it, around what the end says ("": nothing to tell).
    std::string WithLoss(const std::string& told);
    void RunWaitersIfNoneRuns();
    bool Listening(const IDeviceNewsListener& listener) const;
    // Each of those given but the finder, that still listens.
    void TellListeners(const std::string& why, const IDeviceNewsListener* finder,
                       std::vector<IDeviceNewsListener*> listeners);

    std::vector<IRunningProcedure*> m_running;
    // Each one's door, in the same order (null: none).
    std::vector<CProcedureDoor*> m_doors;
    std::vector<std::function<void()>> m_whenNoneRuns;
    std::vector<IDeviceNewsListener*> m_listeners;
    // A loss told with the ending of the procedures under way: what
    // happened, and what the operator can do ("": none to tell).
    std::string m_lossText;
    std::string m_lossAdvice;
    // Gone with the owner: a message due after finds nothing.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};
