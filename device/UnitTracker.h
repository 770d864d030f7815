#pragma once
// Which unit answers, and whether what it says fits what this program knows
// of it. Every status is held against what the program did (when it
// started, stopped or cleared the device, and how long ago) and the
// statuses before:
// - one whose accumulation time is longer than the device can have counted
//   since this program's clear went out is from before that clear, and
//   answers nothing after it;
// - a unit that seems to have changed, gone back in time or stopped by
//   itself is a surprise: nothing of it is taken, the device is asked again
//   at once, and only a fresh status that confirms it is told (another unit,
//   restarted, cleared by another program) or, for a plain stop, taken.
//   A status that contradicts it shows the surprise was a reply out of
//   place, and is taken as usual.
// How fast the device counts (device seconds a second) is learned from the
// statuses taken while it acquires.
//
// While the data shown are no longer the device's (another unit answers in
// place of the lost one, or the unit lost its counts), the tracker keeps
// whose data they are and why, until the operator decides.
//
// No clock of its own: times are monotonic microseconds. No windows.
#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

class CUnitTracker {
public:
    // What a status says, and when its request went and its reply came.
    struct Status {
        std::uint32_t serial = 0;
        BYTE type = 0;
        // Device seconds counted.
        double accumulation = 0;
        bool enabled = false;
        // A preset reached (or the scaling done): the device ends by itself.
        bool finished = false;
        // The channels of the spectrum it came with (0: none).
        int channels = 0;
        std::int64_t sentMicros = 0;
        std::int64_t arrivedMicros = 0;
    };

    enum class Told {
        None,
        // Another unit answers in the place of the one whose data are shown.
        OtherUnit,
        // The unit lost its counts and stopped: it was restarted.
        Restarted,
        // The unit lost its counts (or changed its channels) while it
        // acquires on: cleared, not by this program.
        ClearedElsewhere,
    };
    struct Verdict {
        enum class Kind {
            // The device's word now.
            Take,
            // From before this program's last clear.
            FromBefore,
            // A surprise: ask again before anything is told.
            AskAgain,
            // Confirmed: tell the operator (what) and hold the data shown.
            Tell,
        };
        Kind kind = Kind::Take;
        Told told = Told::None;
    };

    // This program's doing: the device was told to acquire, to stop, or to
    // clear its data (when the request went), and the clear's own reply
    // came (it had cleared by then). A surprise seen before this program's
    // clear or stop says nothing of the device after it.
    void Started(std::int64_t sentMicros);
    void Stopping(std::int64_t sentMicros);
    void Cleared(std::int64_t sentMicros);
    void ClearAnswered(std::int64_t arrivedMicros);
    // The start's own reply came (the device was acquiring by then). Until
    // it comes, the start may never have reached the device: the program
    // takes the device to acquire, but nothing the device shows is held
    // against a start it may not have had.
    void StartAnswered(std::int64_t arrivedMicros);
    // A request of this program's went that may clear or stop the device
    // (a configuration: a new channel count clears it).
    void MayHaveCleared(std::int64_t sentMicros);
    // A clear whose outcome is not known yet: no status after it came, nor
    // its own reply (a device that answered it has cleared).
    bool ClearUnconfirmed() const { return m_bClearPending && m_nClearAnsweredMicros == 0; }

    // What a status is. A surprise is remembered: the next status judged
    // confirms or contradicts it.
    Verdict Judge(const Status& status);
    // The status is the device's word now (after Take, or a plain stop
    // confirmed).
    void Take(const Status& status);
    // A new connect: the next status names the unit followed.
    void Forget();
    // The operator gave up the data held: the unit answering is followed
    // from its next status on.
    void FollowNext();

    bool Known() const { return m_bKnown; }
    // Which unit, as the operator's commands are given for it: a new number
    // each time the unit answering is told to be another, or to have lost
    // its counts (never 0).
    unsigned Epoch() const { return m_nEpoch; }
    // The surprise waiting for its confirmation is a time gone back (the
    // status was most likely an earlier request's reply, come late).
    bool PendingWentBack() const { return m_pending == Surprise::WentBack; }
    std::uint32_t Serial() const { return m_last.serial; }
    BYTE Type() const { return m_last.type; }
    double LastAccumulation() const { return m_last.accumulation; }
    int LastChannels() const { return m_nChannels; }
    // Device seconds a second while acquiring (0: not learned yet), and
    // whether it is known well enough to judge by.
    double Rate() const;
    bool RateKnown() const;
    // This program's clear is not judged by any more (it was sent again
    // and statuses still show the counts from before it).
    void DropClearMark();
    // The device is taken to acquire (started by this program, or as its
    // last status said).
    bool Acquiring() const { return m_bAcquiring; }

    // ---- Data held for the operator ----
    struct Held {
        // The unit whose data stay shown (0: none held), and its type.
        int serial = 0;
        BYTE type = 0;
        Told reason = Told::None;
        // Its accumulation time before (negative: not known, for counts
        // made since this program's clear) and after, and its channels.
        // sinceClear: the counts held are those since this program's clear.
        double accumulationBefore = 0;
        bool sinceClear = false;
        double accumulationAfter = 0;
        int channelsBefore = 0;
        int channelsAfter = 0;
        // Who answers now, and its model code.
        int replacingSerial = 0;
        int replacingModel = 0;
    };
    // Holds the data of the unit followed for what was told; `status` is
    // the confirming one, `model` its model code. The unit followed stays
    // the held one.
    void Hold(Told reason, const Status& status, int model);
    void Release();
    const Held& HeldData() const { return m_held; }
    bool Holding() const { return m_held.serial != 0; }
    // What a status is while data are held.
    enum class WhileHeld {
        // Another unit's, or the held unit's that shows nothing new: left
        // aside.
        LeftAside,
        // The held unit cleared elsewhere, acquiring on or stopped: followed
        // (its state, not its counts).
        Follow,
        // The held unit itself again, its counts whole: its data go on.
        Back,
        // The held unit again, but its counts are gone too.
        LostCountsToo,
    };
    WhileHeld JudgeWhileHeld(const Status& status) const;
    // The held unit's channel count changed.
    bool HeldChannelsChanged() const
    {
        return m_held.channelsAfter > 0 && m_held.channelsBefore > 0
               && m_held.channelsAfter != m_held.channelsBefore;
    }
    // Why the live data are held, as the message pane and a refused start
    // say it.
    std::string HeldDataText() const;
    // Why the data went back: restarted, or cleared elsewhere.
    Told ReasonWentBack(const Status& status) const;

    // Seconds of device time a status may be off by.
    static constexpr double kSlackSeconds = 0.1;

private:
    enum class Surprise { None, OtherUnit, WentBack, Stopped };
    // Most the device can have counted since the clear (negative: no bound
    // is known).
    double MostSinceClear(const Status& status) const;
    // Least it must have counted since the clear (0: no bound).
    double LeastSinceClear(const Status& status) const;
    // This program's clear went after the request of the last status taken
    // (in DELTA mode, with it).
    bool ClearBetween() const { return m_nClearSentMicros != 0 && m_nClearSentMicros >= m_last.sentMicros; }
    bool WentBack(const Status& status) const;
    // Asked after this program's start was answered, the device shows
    // nothing counted.
    bool NothingCountedSinceStart(const Status& status) const;
    void LearnRate(const Status& status);

    bool m_bKnown = false;
    unsigned m_nEpoch = 1;
    Status m_last;
    int m_nChannels = 0;
    bool m_bAcquiring = false;
    // The device itself said that it acquires: its status, or its answer to
    // this program's start (and this program has not stopped it since).
    bool m_bSurelyAcquiring = false;
    std::int64_t m_nStartSentMicros = 0;
    std::int64_t m_nStopSentMicros = 0;
    std::int64_t m_nStartAnsweredMicros = 0;
    // This program's last clear: when it went and when its reply came (0:
    // not yet), whether the device may have acquired through it (as far as
    // this program knew: what it may have counted since), and whether it
    // surely did (as the device itself had said: what it must have counted
    // since), and whether a status has shown its outcome.
    std::int64_t m_nClearSentMicros = 0;
    std::int64_t m_nClearAnsweredMicros = 0;
    bool m_bAcquiringAtClear = false;
    bool m_bSurelyAcquiringAtClear = false;
    bool m_bClearPending = false;
    // The last request of this program's that may have cleared the device.
    std::int64_t m_nMayClearSentMicros = 0;
    // The surprise the last status was, waiting for its confirmation.
    Surprise m_pending = Surprise::None;
    Status m_surprise;
    // The rates learned lately.
    std::deque<double> m_rates;
    Held m_held;
};
