#pragma once
// What became of the device's acquisitions and of what was asked of it,
// as the acquisition session tells it to whoever runs procedures with the
// device: the application installs one hearer (the owner of the
// procedures); without one the news goes nowhere. Each piece names the
// unit it is about and, for an acquisition, which of this program's
// acquisitions, so that a procedure tells its own step from another's.
// Only the procedure decides what the news means for its run.
//
// UI thread only.
#include <optional>
#include <string>

// How the device a procedure works with was lost.
enum class DeviceLoss {
    // Requests have gone unanswered past the no-reply limit.
    NotResponding,
    // Another unit answers in its place.
    OtherUnit,
    // It lost its counts and stopped: it was restarted (its settings are
    // its own again).
    Restarted,
    // Its link closed (a serial line hung up, the USB unit went).
    LinkClosed,
};

// Why, in the operator's words: "the device stopped answering".
inline const char* DeviceLossText(DeviceLoss loss)
{
    switch (loss) {
    case DeviceLoss::NotResponding: return "the device stopped answering";
    case DeviceLoss::OtherUnit: return "another unit answered in the device's place";
    case DeviceLoss::Restarted: return "the device restarted";
    case DeviceLoss::LinkClosed: return "the device's link closed";
    }
    return "the device was lost";
}

struct CDeviceNews {
    enum class Kind {
        // An acquisition this program started: the device took its start.
        Started,
        // An acquisition this program started ended at its preset; its
        // final spectrum is for its owner to read (ReadFinalSpectrum).
        PresetReached,
        // The device's counts were cleared, not by this program, while it
        // acquires on: the live spectrum holds what it had counted before.
        ClearedElsewhere,
        // The unit was lost: restarted, another unit in its place, silent
        // past the no-reply limit, or its link closed.
        Restarted,
        OtherUnit,
        NotResponding,
        LinkClosed,
        // The device refused a request (its word says why).
        Refused,
        // A request went unanswered every time it was asked.
        GivenUp,
    };
    Kind kind = Kind::Started;
    // The unit it is about: its serial number (0: not known yet) and the
    // session's count of the units that answered it.
    int serial = 0;
    unsigned unit = 0;
    // Which acquisition of this program's (the session counts its starts;
    // 0: none).
    unsigned acquisition = 0;
    // The request refused or given up (REQ_*).
    int request = -1;
    // What happened, in the operator's words (a restart, a clear, another
    // unit, a link closed): the session's own telling of it; and what the
    // operator can do about it (the data held, how to connect again). A
    // hearer that tells of it itself says both.
    std::string text;
    std::string advice;
    // The device's word with a refusal.
    std::string deviceWord;

    // The loss it tells, if it tells one.
    std::optional<DeviceLoss> Loss() const
    {
        switch (kind) {
        case Kind::Restarted: return DeviceLoss::Restarted;
        case Kind::OtherUnit: return DeviceLoss::OtherUnit;
        case Kind::NotResponding: return DeviceLoss::NotResponding;
        case Kind::LinkClosed: return DeviceLoss::LinkClosed;
        default: return std::nullopt;
        }
    }
};

class IDeviceNewsHearer {
public:
    virtual ~IDeviceNewsHearer() = default;
    // A loss and a clear by another are heard at once, inside the
    // session's handling of what showed them (what the hearer asks of the
    // device is queued); the rest from the program's message loop. True
    // when the hearer tells the operator of it itself, in its own message
    // (the news' text among it): the session then adds no message of its
    // own.
    virtual bool Hear(const CDeviceNews& news) = 0;
};
