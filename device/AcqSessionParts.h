#pragma once
// What the files of the acquisition session share and nobody else uses: the
// times it waits and the small helpers of its rooms (AcqSession.cpp: the
// session's own state and the acquisition; AcqSessionLink.cpp: sending,
// framing and the reply handlers; AcqSessionReadbacks.cpp: read-backs, the
// configuration queue, notes, the scope and the calibration;
// AcqSessionConnect.cpp: connecting and the USB device's coming and going;
// AcqSessionUnit.cpp: watching the device and the unit whose data are shown;
// AcqSessionConnector.cpp: the connection dialog's search).
#include "core/AppMessages.h"
#include "core/DeviceDataRecord.h"
#include "core/WaitTimer.h"
#include "device/AcqSessionSeam.h"
#include "platform/Clock.h"
#include "platform/Wait.h"

#include <cstring>
#include <ctime>
#include <functional>
#include <string>

namespace acqsession {

constexpr int kDefaultDataPeriod = 1000;
constexpr UINT kMinDataPeriod = 500;
constexpr UINT kMaxDataPeriod = 20000;
// The scope poll waits this long for the trigger's acknowledge, then this
// long before it asks for the trace.
constexpr double kScopeAckWaitMicros = 10000;
constexpr double kScopeSettleMicros = 500;
// The device's misc data are waited for this long before its notes are
// written.
constexpr DWORD kNotesReadWaitMs = 500;
// Status requests while waiting for the device's first status after a
// connect, and the wait after each.
constexpr int kFirstStatusTries = 20;
constexpr DWORD kFirstStatusWaitMs = 500;
// The device's configuration is read back within this time for a file or a
// printout.
constexpr DWORD kReadbackWaitMs = 500;
// A status or read-back whose reply did not come while connecting is asked
// for again this many times, each waiting this long for its reply.
constexpr int kConnectRepeats = 3;
constexpr DWORD kConnectReplyWaitMs = 500;
// After a stop the device is told again to stop and asked for its spectrum
// until a whole one comes that shows it stopped: this many times, each
// waiting this long for the reply (over a serial line, to the end of a reply
// that is coming in).
constexpr int kFinalReadTries = 10;
constexpr DWORD kFinalReplyWaitMs = 500;
// Datagrams taken at one notice of the UDP socket: a whole reply of 8,192
// channels and then some.
constexpr int kDatagramsPerNotice = 32;
// A spectrum of 8,192 channels with its status at 115,200 baud.
constexpr DWORD kLongestSerialReplyMs = 2200;
// Well under the 2 ms that a 24 KiB spectrum takes on a 100 Mbit/s link.
constexpr UINT kRestOfReplyMs = 1;
// From a poll's request to the first look for its spectrum.
constexpr UINT kSpectrumGatherMs = 2;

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

// Pumps until done() or the time is up; a reply coming in over a slow line
// is waited for to its end (a request sent after the wait would throw it
// away).
template <typename Done>
bool PumpUntil(Done done, DWORD timeoutMs, const std::function<bool()>& replyComing)
{
    const DWORD start = platform::TickCountMs();
    while (!done()) {
        if (CWaitTimer::IsElapsed(start, timeoutMs) && !replyComing())
            break;
        platform::PumpWait(1);
    }
    return done();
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
