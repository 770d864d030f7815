#include "device/UnitTracker.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::size_t kKeptRates = 8;
// Two statuses closer together than this say too little of the rate.
constexpr std::int64_t kMinRateSpanMicros = 50000;

double Seconds(std::int64_t micros)
{
    return static_cast<double>(micros) / 1e6;
}

} // namespace

void CUnitTracker::Started(std::int64_t sentMicros)
{
    m_nStartSentMicros = sentMicros;
    m_nStartAnsweredMicros = 0;
    m_bAcquiring = true;
}

void CUnitTracker::StartAnswered(std::int64_t arrivedMicros)
{
    if (m_nStartSentMicros != 0 && m_nStartAnsweredMicros == 0) {
        m_nStartAnsweredMicros = arrivedMicros;
        m_bSurelyAcquiring = true;
    }
}

void CUnitTracker::Stopping(std::int64_t sentMicros)
{
    m_nStopSentMicros = sentMicros;
    m_nStartAnsweredMicros = 0;
    m_bAcquiring = false;
    m_bSurelyAcquiring = false;
    m_pending = Surprise::None;
}

void CUnitTracker::Cleared(std::int64_t sentMicros)
{
    m_nClearSentMicros = sentMicros;
    m_nClearAnsweredMicros = 0;
    m_bAcquiringAtClear = m_bAcquiring;
    m_bSurelyAcquiringAtClear = m_bSurelyAcquiring;
    m_bClearPending = true;
    // A surprise seen before the clear says nothing of the device after it.
    m_pending = Surprise::None;
}

void CUnitTracker::MayHaveCleared(std::int64_t sentMicros)
{
    m_nMayClearSentMicros = sentMicros;
}

void CUnitTracker::ClearAnswered(std::int64_t arrivedMicros)
{
    if (m_nClearSentMicros != 0 && m_nClearAnsweredMicros == 0)
        m_nClearAnsweredMicros = arrivedMicros;
}

double CUnitTracker::Rate() const
{
    return m_rates.empty() ? 0.0 : *std::max_element(m_rates.begin(), m_rates.end());
}

bool CUnitTracker::RateKnown() const
{
    // A device that counts barely at all says nothing of how long ago a
    // clear was.
    constexpr double kLeastRate = 0.05;
    return Rate() >= kLeastRate;
}

void CUnitTracker::DropClearMark()
{
    m_nClearSentMicros = 0;
    m_nClearAnsweredMicros = 0;
    m_bClearPending = false;
}

double CUnitTracker::MostSinceClear(const Status& status) const
{
    const bool counting = m_bAcquiringAtClear || m_nStartSentMicros > m_nClearSentMicros;
    if (!counting)
        return 0.0;
    if (!RateKnown())
        return -1.0;
    // The device cleared after the clear went and answered before the reply
    // came; it counts no faster than the fastest rate seen, and a little.
    const double rate = Rate() * 1.1;
    const std::int64_t from = std::max(m_nClearSentMicros, m_bAcquiringAtClear ? 0 : m_nStartSentMicros);
    return rate * Seconds(status.arrivedMicros - from);
}

double CUnitTracker::LeastSinceClear(const Status& status) const
{
    // Known only when the clear's reply came (the device had cleared by
    // then) and the device, as it had said itself, counted through it and
    // on; at no less than the slowest rate seen, and a good deal less.
    if (!m_bSurelyAcquiringAtClear || !m_bSurelyAcquiring || m_nClearAnsweredMicros == 0 || !RateKnown())
        return 0.0;
    const double slowest = *std::min_element(m_rates.begin(), m_rates.end()) * 0.5;
    return std::max(0.0, slowest * Seconds(status.sentMicros - m_nClearAnsweredMicros) - kSlackSeconds);
}

bool CUnitTracker::WentBack(const Status& status) const
{
    if (!ClearBetween())
        return status.accumulation < m_last.accumulation - 1e-6;
    return status.accumulation < LeastSinceClear(status);
}

bool CUnitTracker::NothingCountedSinceStart(const Status& status) const
{
    // A clear of this program's after the start (Delete Data while it
    // acquires) sets the count back itself: that rule is the clear's.
    return m_nStartAnsweredMicros != 0 && m_nClearSentMicros < m_nStartSentMicros
           && status.sentMicros >= m_nStartAnsweredMicros && status.accumulation <= kSlackSeconds;
}

CUnitTracker::Told CUnitTracker::ReasonWentBack(const Status& status) const
{
    // Cleared with another channel count, or cleared while it acquires on
    // (a unit that starts afresh does not acquire): not this program's doing
    // either, and it says more of what happened than a restart.
    const bool channelsChanged = status.channels > 0 && m_nChannels > 0 && status.channels != m_nChannels;
    return channelsChanged || status.enabled ? Told::ClearedElsewhere : Told::Restarted;
}

CUnitTracker::Verdict CUnitTracker::Judge(const Status& status)
{
    using Kind = Verdict::Kind;
    if (!m_bKnown)
        return {Kind::Take, Told::None};
    const bool sameUnit = status.serial == m_last.serial && status.type == m_last.type;

    // A surprise waits for the fresh status asked for it.
    const Surprise pending = std::exchange(m_pending, Surprise::None);
    if (pending != Surprise::None) {
        const bool sameAsSurprise = status.serial == m_surprise.serial && status.type == m_surprise.type;
        switch (pending) {
        case Surprise::OtherUnit:
            if (sameAsSurprise && !sameUnit)
                return {Kind::Tell, Told::OtherUnit};
            break;
        case Surprise::WentBack:
            if (sameUnit && WentBack(status)) {
                // A status alone names no channel count: the surprise's
                // spectrum did.
                Status confirmed = status;
                if (confirmed.channels == 0)
                    confirmed.channels = m_surprise.channels;
                return {Kind::Tell, ReasonWentBack(confirmed)};
            }
            break;
        case Surprise::Stopped:
            if (sameUnit && !status.enabled) {
                // Gone back, or nothing counted since this program's clear
                // though it said it acquired through it, or since this
                // program's start though it answered it (no preset ends a
                // count of nothing): it started afresh.
                if (WentBack(status)
                    || (ClearBetween() && m_bSurelyAcquiringAtClear && status.accumulation <= kSlackSeconds)
                    || NothingCountedSinceStart(status))
                    return {Kind::Tell, Told::Restarted};
                // Stopped, its counts whole: it is followed as it is.
                return {Kind::Take, Told::None};
            }
            break;
        case Surprise::None:
            break;
        }
        // Contradicted: the surprise was a reply out of its place.
    }

    // From before this program's clear: until a status after it came, and
    // ever after while the device counted through it (a reply given up long
    // ago can still come in the place of a later one's).
    if (m_nClearSentMicros != 0 && (ClearBetween() || m_bAcquiringAtClear)) {
        const double most = MostSinceClear(status);
        if (most >= 0 && status.accumulation > most + kSlackSeconds)
            return {Kind::FromBefore, Told::None};
    }
    // A configuration of this program's own may have cleared or stopped the
    // device since the last status taken: nothing it shows of that is a
    // surprise.
    const bool ownChangeBetween = m_nMayClearSentMicros != 0 && m_nMayClearSentMicros >= m_last.sentMicros;
    Surprise surprise = Surprise::None;
    if (!sameUnit)
        surprise = Surprise::OtherUnit;
    else if (ownChangeBetween)
        surprise = Surprise::None;
    else if (WentBack(status))
        surprise = Surprise::WentBack;
    else if (m_bAcquiring && !status.enabled && !status.finished)
        surprise = Surprise::Stopped;
    if (surprise == Surprise::None)
        return {Kind::Take, Told::None};
    m_pending = surprise;
    m_surprise = status;
    return {Kind::AskAgain, Told::None};
}

void CUnitTracker::LearnRate(const Status& status)
{
    // A device at its preset stops counting though it stays enabled: how
    // long it counted of the time between two statuses is not known.
    if (!m_bKnown || !status.enabled || status.finished || status.serial != m_last.serial)
        return;
    std::int64_t span = status.sentMicros - m_last.sentMicros;
    double counted = status.accumulation - m_last.accumulation;
    if (ClearBetween()) {
        // Counted since this program's clear (in DELTA mode, since the
        // last read).
        if (!m_bAcquiringAtClear)
            return;
        span = status.sentMicros - m_nClearSentMicros;
        counted = status.accumulation;
    } else if (!m_last.enabled) {
        return;
    }
    if (span < kMinRateSpanMicros || counted <= 0)
        return;
    if (m_rates.size() >= kKeptRates)
        m_rates.pop_front();
    m_rates.push_back(counted / Seconds(span));
}

void CUnitTracker::Take(const Status& status)
{
    LearnRate(status);
    if (m_bKnown && (status.serial != m_last.serial || status.type != m_last.type))
        m_rates.clear();
    m_bKnown = true;
    m_last = status;
    if (status.channels > 0)
        m_nChannels = status.channels;
    m_bAcquiring = status.enabled && !status.finished;
    // Asked before this program's stop went, it says nothing of the device
    // after the stop.
    m_bSurelyAcquiring = m_bAcquiring && status.sentMicros > m_nStopSentMicros;
    if (m_nClearSentMicros != 0 && status.sentMicros > m_nClearSentMicros)
        m_bClearPending = false;
    m_pending = Surprise::None;
}

void CUnitTracker::Forget()
{
    const unsigned epoch = m_nEpoch;
    *this = CUnitTracker();
    m_nEpoch = epoch + 1;
}

void CUnitTracker::FollowNext()
{
    m_bKnown = false;
    m_pending = Surprise::None;
    m_rates.clear();
}

void CUnitTracker::Hold(Told reason, const Status& status, int model)
{
    if (m_held.serial == 0) {
        m_held.serial = static_cast<int>(m_last.serial);
        m_held.type = m_last.type;
        // Counted since this program's clear: how much is not known while
        // no status after the clear was taken.
        // Nor is it of a unit that stopped with nothing counted: its time
        // never went back.
        m_held.accumulationBefore =
            ClearBetween() || (reason == Told::Restarted && !WentBack(status)) ? -1.0 : m_last.accumulation;
        m_held.sinceClear = m_nClearSentMicros != 0;
        m_held.channelsBefore = m_nChannels;
    }
    ++m_nEpoch;
    m_held.reason = reason;
    m_held.accumulationAfter = status.accumulation;
    m_held.channelsAfter = status.channels != 0 ? status.channels : m_surprise.channels;
    m_held.replacingSerial = static_cast<int>(status.serial);
    m_held.replacingModel = model;
    m_pending = Surprise::None;
}

void CUnitTracker::Release()
{
    m_held = {};
}

CUnitTracker::WhileHeld CUnitTracker::JudgeWhileHeld(const Status& status) const
{
    if (static_cast<int>(status.serial) != m_held.serial || status.type != m_held.type)
        return WhileHeld::LeftAside;
    switch (m_held.reason) {
    case Told::ClearedElsewhere: return WhileHeld::Follow;
    case Told::OtherUnit: return WentBack(status) ? WhileHeld::LostCountsToo : WhileHeld::Back;
    default: return WhileHeld::LeftAside;
    }
}

std::string CUnitTracker::HeldDataText() const
{
    const std::string serial = std::to_string(m_held.serial);
    switch (m_held.reason) {
    case Told::Restarted:
        return "The live spectrum holds the data S/N " + serial + " had counted before it restarted.";
    case Told::ClearedElsewhere:
        return "The live spectrum holds the data S/N " + serial + " had counted before its data were cleared"
               + (HeldChannelsChanged() ? " and its channel count changed" : "") + ", not by this program.";
    default:
        return "The live spectrum holds the data of S/N " + serial + "; S/N " + std::to_string(m_held.replacingSerial)
               + " answers in its place.";
    }
}
