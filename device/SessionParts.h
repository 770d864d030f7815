#pragma once
// What the rooms of the acquisition session share: the device's state, the
// link, the queue, the unit tracker and what the session was given (the
// acquisition buffer, the spectra list, the profile, its listener, the
// read-back handler and the hearer of the device's news), with the small helpers
// every room uses. The session owns it; each room holds a reference and owns
// its own state beside it. Nobody outside the session sees it.
#include "core/AppMessages.h"
#include "core/DeviceDataRecord.h"
#include "device/AcqSessionSeam.h"
#include "device/DeviceQueue.h"
#include "device/DeviceState.h"
#include "device/LinkChannel.h"
#include "device/UnitTracker.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

class CAcq;
class IDeviceNewsHearer;
class CSProfile;
class CSpectraList;
class CSpectrum;
class IReadbackHandler;

struct CSessionParts {
    CAcq& acq;
    CSpectraList& spectraList;
    CSProfile* const& profile;
    CDeviceState& state;
    CLinkChannel& channel;
    CDeviceQueue& queue;
    CUnitTracker& units;
    CAcqSessionSeam* const& seam;
    IReadbackHandler* const& readbackHandler;
    IDeviceNewsHearer* const& newsHearer;

    // Requests have gone unanswered past the no-reply limit.
    bool notResponding = false;
    // A device that did not respond answers again: the message pane says so
    // (and no more) until the acquisition is started, stopped or cleared.
    bool answeredAgain = false;
    // When the last status the unit tracker judged came (monotonic
    // microseconds; 0: none yet).
    std::int64_t lastStatusMicros = 0;

    // The listener, or one that hears nothing.
    CAcqSessionSeam& Windows() const;
    // The news told now to its hearer (the unit named as the tracker knows
    // it): whether the hearer tells the operator of it itself.
    bool Tell(CDeviceNews news) const;
    bool Connected() const { return state.bConnected != 0; }
    int DeviceType() const;
    CSpectrum* Live() const;

    // Build steps for a job's request: of the request table, with a text as
    // its data (the pending configuration text carries it), or with the
    // caller's bytes.
    CDeviceJob::Build Request(int kind) const;
    CDeviceJob::Build TextRequest(int kind, std::string text) const;
    CDeviceJob::Build DataRequest(int kind, std::string bytes) const;
    // A request of the table whose going the unit tracker is told of (when
    // it went): a start, a stop or a clear of this program.
    CDeviceJob::Build Marked(int kind, void (CUnitTracker::*mark)(std::int64_t)) const;
    CDeviceJob::Build Marking(CDeviceJob::Build build, void (CUnitTracker::*mark)(std::int64_t)) const;
    // About how long a reply to this request is, and options that say so.
    std::size_t ReplyBytes(int kind) const;
    CAskOptions ReplyOptions(int kind) const
    {
        CAskOptions options;
        options.replyBytes = ReplyBytes(kind);
        return options;
    }
    // Whether a request that ended so is asked again, `tries` asks left
    // with this one: lost on the way or its reply lost (or the device said
    // it came damaged), while the device is not found not responding.
    bool AskAgain(const CAskOutcome& outcome, int tries) const;
    // Asks `kind`, and while no reply comes (or the device says the request
    // came damaged) asks again, `tries` times in all; then `done` hears how
    // the last one ended.
    void AskUntilAnswered(CDeviceJob& job, int kind, CAskOptions options, int tries,
                          std::function<void(const CAskOutcome&)> done = {});
};

namespace acqsession {

constexpr int kDefaultDataPeriod = 1000;
constexpr unsigned kMinDataPeriod = 500;
constexpr unsigned kMaxDataPeriod = 20000;
// A request that has no answer is asked again this many times at most where
// its answer matters, while the device is not found not responding: a
// device that answers one request in two leaves all of them unanswered about
// once in a thousand.
constexpr int kAskAgain = 9;

inline bool AnyPresetDone(const CDeviceDataRecord& d)
{
    return d.PresetCountExpired || d.PresetRtDone || d.PresetLtDone;
}

// A zero-ended text of at most `size` bytes.
inline std::string FieldText(const BYTE* bytes, std::size_t size)
{
    const auto* begin = reinterpret_cast<const char*>(bytes);
    const void* zero = std::memchr(begin, 0, size);
    return std::string(begin, zero ? static_cast<const char*>(zero) : begin + size);
}

// What the operator must know of the device and its data, above whatever
// window is open.
inline CAnnouncement DeviceWarning(std::string text)
{
    return {std::move(text), AnnouncementKind::Warning, true, {}};
}

// A failure told as it stands, without an icon.
inline CAnnouncement PlainNotice(std::string text)
{
    return {std::move(text), AnnouncementKind::Plain, false, {}};
}

} // namespace acqsession
