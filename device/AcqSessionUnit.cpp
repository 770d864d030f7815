// The acquisition session watching the device: a device that does not
// answer, and the unit whose data the live spectrum holds (another unit in
// its place, the same one restarted or cleared from elsewhere).
#include "device/AcqSession.h"

#include "device/AcqSessionParts.h"
#include "core/DeviceDataRecord.h"
#include "core/Format.h"
#include "core/SProfile.h"
#include "core/WaitTimer.h"
#include "device/Acq.h"
#include "device/AcqSessionSeam.h"
#include "device/CountRate.h"
#include "device/DeviceModelName.h"
#include "device/DppComm.h"
#include "device/DppPacketBuilder.h"
#include "device/DppPacketIo.h"
#include "device/DppSocket.h"
#include "device/DppUsb.h"
#include "device/LinkTypes.h"
#include "device/NetFinder.h"
#include "device/PendingConfig.h"
#include "device/RepeatRunListener.h"
#include "platform/Clock.h"
#include "platform/UsbBackend.h"
#include "platform/UsbDeviceWatch.h"
#include "platform/Wait.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <ctime>
#include <utility>

using namespace acqsession;

// ---------------------------------------------------------------------------
// Watching the device

DWORD CAcqSession::NoReplyLimitMs()
{
    return std::max<DWORD>(kMinNoReplyLimitMs, 3 * DataPeriod());
}

std::int64_t CAcqSession::StatusLostAfterMicros()
{
    return (static_cast<std::int64_t>(NoReplyLimitMs()) + static_cast<std::int64_t>(kLongestSerialReplyMs)) * 1000;
}

void CAcqSession::FollowConnectionWithWatchdog()
{
    if (!IsConnected()) {
        StopTimer(m_timerWatchdog);
        m_nUnansweredSinceMicros = 0;
        m_bNotResponding = 0;
        return;
    }
    // The watchdog wakes the program only while a request waits for its
    // answer or the device is silent.
    const bool watching = m_nUnansweredSinceMicros != 0 || m_bNotResponding || m_bSpectrumDeferred;
    if (watching && !m_timerWatchdog.running)
        StartTimer(m_timerWatchdog);
    else if (!watching)
        StopTimer(m_timerWatchdog);
}

void CAcqSession::NoteDeviceAnswered()
{
    m_nUnansweredSinceMicros = 0;
    if (!m_bNotResponding && !m_bSpectrumDeferred)
        StopTimer(m_timerWatchdog);
}

void CAcqSession::OnWatchdogTimer()
{
    if (!IsConnected())
        return;
    AskDeferredSpectrum();
    const std::int64_t now = platform::MonotonicMicros();
    if (m_bNotResponding) {
        // Nothing else asks the device while the data timer is off: ask it
        // now and then, so that its return is seen.
        if (!m_timerData.running && now - m_nLastProbeMicros >= kProbeEveryMs * 1000) {
            m_nLastProbeMicros = now;
            SendRequest(REQ_STATUS);
        }
        return;
    }
    if (m_nUnansweredSinceMicros == 0) {
        if (!m_bSpectrumDeferred)
            StopTimer(m_timerWatchdog);
        return;
    }
    if (now - m_nUnansweredSinceMicros < static_cast<std::int64_t>(NoReplyLimitMs()) * 1000)
        return;
    m_bNotResponding = 1;
    m_bAnsweredAgain = false;
    m_nLastProbeMicros = now;
    Windows().OperatorMessage(kNotRespondingText);
    Windows().StateChanged();
}

bool CAcqSession::HoldLostUnitsData(const DPP_STATUS& incoming, const Match& match, int channels)
{
    const bool sameUnit = incoming.SerialNumber == m_unit.serial && incoming.DeviceType == m_unit.type;
    // The accumulation time goes back only at a clear (or a restart). A
    // clear of this program lies between the status shown and this one
    // exactly when they answer requests of different epochs: no reply is
    // ever taken for a request of a later epoch than its own (the ledger),
    // whatever the network doubles, delays or loses.
    const bool clearBetween = match.request.epoch != m_unit.epoch;
    const bool wentBack = sameUnit && incoming.AccumulationTime < m_unit.accumulationTime && !clearBetween;
    // Cleared with another channel count, or cleared while it acquires on
    // (a unit that starts afresh does not acquire): not this program's
    // doing either, and it says more of what happened than a restart.
    const bool channelsChanged = channels > 0 && m_unit.channels > 0 && channels != m_unit.channels;
    const HoldReason wentBackReason =
        channelsChanged || incoming.StatMcaEnabled ? HoldReason::ClearedElsewhere : HoldReason::Restarted;
    if (m_nHeldSerial != 0) {
        if (sameUnit && m_heldReason == HoldReason::ClearedElsewhere)
            FollowHeldUnit(incoming);
        if (!sameUnit || m_heldReason != HoldReason::OtherUnit)
            return true;
        if (wentBack) {
            // The lost unit answers again, but it lost its counts meanwhile:
            // they are gone from it all the same.
            HoldLiveData(incoming, wentBackReason, channels);
            return true;
        }
        // The lost unit itself answers again, its counts whole: its data go
        // on, polled again while it acquires.
        ReleaseLiveData(false);
        if (incoming.StatMcaEnabled && !m_timerData.running) {
            m_timerData.period = DataPeriod();
            StartTimer(m_timerData);
        }
        return false;
    }
    if (!m_unit.known || m_unit.serial == 0 || (sameUnit && !wentBack)) {
        m_bWentBackOnce = false;
        return false;
    }
    if (wentBack && !m_bWentBackOnce) {
        // Older than the status shown: a reply overtaken on the network, or
        // the first word of a unit that lost its counts. Either way it does
        // not take the place of what is shown; the next status tells which
        // (asked for now unless the next poll brings it).
        m_bWentBackOnce = true;
        if (!m_timerData.running)
            SendRequest(REQ_STATUS);
        return true;
    }
    m_bWentBackOnce = false;
    HoldLiveData(incoming, sameUnit ? wentBackReason : HoldReason::OtherUnit, channels);
    return true;
}

void CAcqSession::HoldLiveData(const DPP_STATUS& incoming, HoldReason reason, int channels)
{
    // Not taken over silently: what is shown stays the lost unit's, named
    // as its own, and nothing polls the device, until the operator decides.
    // A save keeps the configuration last read from that unit and its
    // status as its last status left them.
    if (m_nHeldSerial == 0) {
        m_strHeldConfiguration =
            m_nUnitConfigurationSerial == m_unit.serial ? m_strUnitConfiguration : std::string();
        m_heldRecord = m_state.deviceData;
    }
    // What was read since the last status may be the new unit's.
    m_strReadConfiguration.clear();
    m_nHeldSerial = static_cast<int>(m_unit.serial);
    m_heldReason = reason;
    m_dHeldAccumulationTime = m_unit.accumulationTime;
    m_dRestartAccumulationTime = incoming.AccumulationTime;
    m_nHeldChannels = m_unit.channels;
    m_nRestartChannels = channels;
    m_nReplacedSerial = m_nHeldSerial;
    m_nReplacingSerial = static_cast<int>(incoming.SerialNumber);
    m_nReplacingModel = incoming.DeviceType + DPP_MODEL_CODE_OFFSET;
    m_heldRecord.StatMcaEnabled = 0;
    // A unit cleared from elsewhere acquires on: it is still shown as it
    // is, and polled; its counts only stay the ones this program had.
    if (reason == HoldReason::ClearedElsewhere) {
        FollowHeldUnit(incoming);
        return;
    }
    StopTimer(m_timerData);
    m_state.deviceData.StatMcaEnabled = 0;
    m_acq.m_acqStatus = ACQ_STOPPED;
}

void CAcqSession::FollowHeldUnit(const DPP_STATUS& incoming)
{
    // Followed until it stops: this program starts nothing on it (its data
    // are not the live data's), and a status asked before the operator's
    // stop does not start it again.
    if (m_acq.m_acqStatus != ACQ_ACQUIRING)
        return;
    CDeviceDataRecord& d = m_state.deviceData;
    d.StatMcaEnabled = incoming.StatMcaEnabled;
    d.PresetCountExpired = incoming.PresetCountExpired;
    d.PresetRtDone = incoming.PresetRtDone;
    d.PresetLtDone = incoming.PresetLtDone;
    d.MCSDone = incoming.MCSDone;
    if (!incoming.StatMcaEnabled) {
        // It has stopped (or was stopped): nothing more to follow.
        StopTimer(m_timerData);
        m_acq.m_acqStatus = ACQ_STOPPED;
    }
}

namespace {

// The items of raw merged into merged: each key keeps its place and takes
// the value read last; new keys go at the end.
void MergeItems(std::string& merged, const std::string& raw)
{
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = raw.find(';', start);
        if (end == std::string::npos)
            end = raw.size();
        const std::string item = raw.substr(start, end - start);
        start = end + 1;
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        const std::string key = item.substr(0, eq + 1);
        std::size_t at = merged.find(key);
        while (at != std::string::npos && at != 0 && merged[at - 1] != ';')
            at = merged.find(key, at + 1);
        if (at == std::string::npos) {
            merged += item + ";";
            continue;
        }
        const std::size_t itemEnd = merged.find(';', at);
        merged.replace(at, (itemEnd == std::string::npos ? merged.size() : itemEnd) - at, item);
    }
}

} // namespace

void CAcqSession::RememberConfiguration(const std::string& raw)
{
    // A read-back names no unit: it is the unit's once a status of the
    // same unit has come after it.
    MergeItems(m_strReadConfiguration, raw);
}

void CAcqSession::ConfirmConfiguration()
{
    if (m_strReadConfiguration.empty())
        return;
    // Every item read from the unit, each with the value it had last: a
    // standard read-back after a send updates what a whole one brought.
    if (m_nUnitConfigurationSerial != m_unit.serial)
        m_strUnitConfiguration.clear();
    m_nUnitConfigurationSerial = m_unit.serial;
    MergeItems(m_strUnitConfiguration, m_strReadConfiguration);
    m_strReadConfiguration.clear();
}

void CAcqSession::OnLiveSpectrumSaved()
{
    // Held data saved stay held: the file is the operator's copy, and the
    // unit answering now has still not measured them.
    if (!m_strFileLacksWhy.empty()) {
        const std::string why = std::exchange(m_strFileLacksWhy, std::string());
        Windows().OperatorMessage(why);
        Windows().PostAnnouncement(DeviceWarning(why));
    }
}

void CAcqSession::ReleaseLiveData(bool byOperator)
{
    // The operator decided (or the lost unit is back): the unit answering
    // is followed from its next status on.
    const bool wasHeld = m_nHeldSerial != 0;
    if (wasHeld) {
        m_unit.known = false;
        m_strUnitConfiguration.clear();
        m_strReadConfiguration.clear();
        m_nUnitConfigurationSerial = 0;
    }
    m_bWentBackOnce = false;
    m_nHeldSerial = 0;
    m_nReplacedSerial = 0;
    m_heldReason = HoldReason::OtherUnit;
    m_strHeldConfiguration.clear();
    if (wasHeld && byOperator && IsConnected()) {
        // The unit answering now runs a configuration of its own (another
        // unit's, or one it started with): it is read before it is shown.
        if (m_state.nLinkType == LINK_RS232)
            WaitForOwedSerialReply();
        AskUntilAnswered(REQ_READBACK_STANDARD, ReadbackPurpose::Values, kReadbackWaitMs);
    }
}

std::string CAcqSession::HeldDataText() const
{
    const std::string serial = std::to_string(m_nHeldSerial);
    switch (m_heldReason) {
    case HoldReason::Restarted:
        return "The live spectrum holds the data S/N " + serial + " had counted before it restarted.";
    case HoldReason::ClearedElsewhere:
        return "The live spectrum holds the data S/N " + serial + " had counted before its data were cleared"
               + (HeldChannelsChanged() ? " and its channel count changed" : "") + ", not by this program.";
    case HoldReason::OtherUnit:
    default:
        return "The live spectrum holds the data of S/N " + serial + "; S/N " + std::to_string(m_nReplacingSerial)
               + " answers in its place.";
    }
}

void CAcqSession::TellHeldData()
{
    const int lost = m_nReplacedSerial;
    if (lost == 0)
        return;
    m_nReplacedSerial = 0;
    // The panes say it as soon as the box does.
    const bool acquiring = m_acq.m_acqStatus == ACQ_ACQUIRING;
    Windows().OperatorMessage(AcqStatusText());
    Windows().AcquisitionChanged(acquiring);
    Windows().StartStopFollows(acquiring);
    Windows().StateChanged();
    const std::string was = DeviceModelName(static_cast<unsigned>(DeviceType())) + " S/N " + std::to_string(lost);
    const std::string kept = "The live spectrum keeps the data of S/N " + std::to_string(lost)
                             + " until you delete them (MCA/Delete Data and Reset Time) or connect again ("
                             + kConnectAgainItem + "); saving them keeps them too.";
    const std::string wentBack = was + " answers with its accumulation time gone back from "
                                 + CStringFormatter::Format("%.1f", m_dHeldAccumulationTime) + " s to "
                                 + CStringFormatter::Format("%.1f", m_dRestartAccumulationTime) + " s";
    const std::string gone = ", and the counts it had are gone from it.\n\n" + kept;
    switch (m_heldReason) {
    case HoldReason::Restarted:
        Windows().PostAnnouncement(
            DeviceWarning(wentBack + ", though this program did not clear it: the device was restarted" + gone));
        return;
    case HoldReason::ClearedElsewhere:
        if (HeldChannelsChanged())
            Windows().PostAnnouncement(DeviceWarning(
                was + " answers with its data cleared and its channel count changed from "
                + std::to_string(m_nHeldChannels) + " to " + std::to_string(m_nRestartChannels)
                + ", though this program did not change them: another program or the device itself did" + gone));
        else
            Windows().PostAnnouncement(DeviceWarning(
                wentBack
                + " while it acquires on: its data were cleared, not by this program (another program or the device "
                  "itself did)"
                + gone));
        return;
    case HoldReason::OtherUnit:
        break;
    }
    const std::string now = DeviceModelName(static_cast<unsigned>(m_nReplacingModel));
    Windows().PostAnnouncement(DeviceWarning("Another device answers in place of the one whose data are shown: "
                                             + now + " S/N " + std::to_string(m_nReplacingSerial) + " (it was "
                                             + was + ").\n\n" + kept));
}

void CAcqSession::ShowNotResponding()
{
    if (m_bNotResponding && IsConnected())
        Windows().OperatorMessage(kNotRespondingText);
}

LRESULT CAcqSession::OnSerialLinkLost(WPARAM how, LPARAM error)
{
    CDeviceState& p = m_state;
    // Opened again since the line went (a new connect): that one is fine.
    if (p.serialLink.IsOpen())
        return 1;
    const bool inUse = p.nLinkType == LINK_RS232 && p.bLinkConnected[LINK_RS232];
    p.bLinkConnected[LINK_RS232] = 0;
    if (!inUse)
        return 1;
    StopTimer(m_timerData);
    CheckConnection();
    Windows().ConnectedChanged(false);
    Windows().LinkDescribed("Set Communications");
    RefreshAcquisitionState();

    std::string why;
    switch (static_cast<platform::SerialEnd>(how)) {
    case platform::SerialEnd::HangUp: why = "the line hung up"; break;
    case platform::SerialEnd::ReadError: why = std::string("reading failed (") + std::strerror(static_cast<int>(error)) + ")"; break;
    case platform::SerialEnd::WriteError: why = std::string("writing failed (") + std::strerror(static_cast<int>(error)) + ")"; break;
    }
    Windows().PostAnnouncement(DeviceWarning("The connection to the device on " + p.serialLink.LostPortName()
                                             + " is lost: " + why
                                             + ".\n\nThe program is not connected. Use MCA/Connect (F2) to connect "
                                               "again."));
    return 1;
}
