#include "device/Readbacks.h"

#include "platform/Deferred.h"

#include "core/Format.h"
#include "core/SProfile.h"
#include "device/Acquisition.h"
#include "device/DppConstants.h"
#include "device/DppProtocol.h"
#include "device/DppStatus.h"
#include "device/PendingConfig.h"
#include "device/ReadbackTicket.h"
#include "platform/Clock.h"
#include "platform/Deferred.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

using acqsession::DeviceWarning;
using acqsession::FieldText;
using acqsession::kAskAgain;

namespace {

// After a configuration text the device is given this long to take it
// before its settings are read back.
constexpr unsigned kAfterSendPauseMs = 100;

// What the operator is told of a file saved without the device's
// configuration and status, and why.
std::string FileLacksDevice(const std::string& why)
{
    return "The spectrum file was saved without the device's configuration and status: " + why;
}

} // namespace

CReadbacks::CReadbacks(CSessionParts& parts, CAcquisition& acquisition, IDeviceReadbacks& readbacks)
    : m_parts(parts), m_acquisition(acquisition), m_readbacks(readbacks)
{
}

CReadbacks::~CReadbacks() = default;

LRESULT CReadbacks::WindowProc(UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_TIMER && wParam == m_timerScopePoll.id && m_timerScopePoll.running)
        OnScopePollTimer();
    return 0;
}

// ---------------------------------------------------------------------------
// Replies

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

void CReadbacks::OnReadback(const std::string& raw, int kind, const CAskOptions& options)
{
    ReadbackPurpose purpose = options.purpose;
    // The asker's own answer (a copy of the handle: the asker may be gone
    // once it has been told).
    if (const std::shared_ptr<CReadbackWaiter> waiter = options.waiter)
        waiter->Answered(raw);
    if (purpose == ReadbackPurpose::Requester) {
        if (!options.takeValues)
            return;
        purpose = ReadbackPurpose::Values;
    }
    // A read-back asked for a window's text before the pending configuration
    // was cleared is nobody's now.
    if ((purpose == ReadbackPurpose::Text || purpose == ReadbackPurpose::Sca)
        && options.generation != m_nTextGeneration)
        return;
    const bool held = m_nHeldSerial != 0;
    // While the live data are held, the record keeps the held unit's values:
    // what answers now does not describe them; but a unit that restarted
    // (or was cleared by another) is the same one, and the panes show what
    // it holds now (a file of the held data keeps what was read before).
    const CUnitTracker::Told reason = m_parts.units.HeldData().reason;
    const bool sameUnit = reason == CUnitTracker::Told::Restarted || reason == CUnitTracker::Told::ClearedElsewhere;
    if (held && purpose == ReadbackPurpose::Values && !sameUnit)
        return;
    if (!held && (kind == REQ_READBACK_FULL || kind == REQ_READBACK_STANDARD))
        MergeItems(m_strReadConfiguration, raw);
    if (purpose == ReadbackPurpose::File)
        m_fileAnswer = raw;
    // The read-back handler lives with the configuration, above the session.
    IReadbackHandler* handler = m_parts.readbackHandler;
    if (!handler)
        return;
    // What answers now is shown where it was asked for (a box, a window, a
    // printout), but the record stays the held unit's: its data are shown.
    std::optional<CDeviceDataRecord> keep;
    if (held && !sameUnit && purpose != ReadbackPurpose::Display)
        keep = m_parts.state.deviceData;
    handler->OnReadback(purpose, raw, m_readbacks);
    if (keep)
        m_parts.state.deviceData = *keep;
    m_parts.Windows().ReadbackTaken();
}

void CReadbacks::ConfirmConfiguration(std::uint32_t serial)
{
    if (m_strReadConfiguration.empty())
        return;
    // Every item read from the unit, each with the value it had last: a
    // standard read-back after a send updates what a whole one brought.
    if (m_nUnitConfigurationSerial != serial)
        m_strUnitConfiguration.clear();
    m_nUnitConfigurationSerial = serial;
    MergeItems(m_strUnitConfiguration, m_strReadConfiguration);
    m_strReadConfiguration.clear();
}

void CReadbacks::OnMiscData(const PACKET_IN& packet)
{
    m_strMiscText = FieldText(packet.DATA, DPP_MISC_TEXT_SIZE);
    m_strNotesText = FieldText(packet.DATA + DPP_MISC_NOTES_OFFSET, DPP_MISC_TEXT_SIZE);
}

void CReadbacks::OnDiagnostics(const PACKET_IN& packet)
{
    CDppStatus& status = m_parts.state.dppStatus;
    const int type = m_parts.DeviceType();
    // A reply shorter than the diagnostic layout is refused.
    if (!CDppStatus::DecodeDiagnostics(packet, &status.m_diagnostics, type))
        return;
    const CDppDiagnostics diagnostics = status.m_diagnostics;
    const bool vn2Text = type == MODEL_VN2 && (status.OptionCode == 8 || status.OptionCode == 9);
    m_parts.state.strDiagnosticsText = vn2Text ? CDppStatus::GetDiagnosticTextVN2(diagnostics, type)
                                                : CDppStatus::GetDiagnosticTextTQ4(diagnostics, type);
    m_parts.state.bDiagnosticsReady = 1;
}

void CReadbacks::OnCalibration(const PACKET_IN& packet)
{
    if (packet.LEN < 1 || packet.DATA[0] != DPP_CALIBRATION_PRESENT || packet.LEN < DPP_CALIBRATION_DATA_SIZE)
        return;
    double values[DPP_CALIBRATION_VALUES];
    for (std::size_t i = 0; i < DPP_CALIBRATION_VALUES; ++i) {
        const double raw = packet.DATA[1 + 2 * i] * 256.0 + packet.DATA[2 + 2 * i];
        // Passed on rounded as the values are shown.
        const std::string text = (i == 0 || i == 2) ? CStringFormatter::Format("%4.1f", raw / 10.0)
                                                    : CStringFormatter::Format("%4.0f", raw);
        values[i] = std::strtod(text.c_str(), nullptr);
    }
    const int offset = CAutoCalibration::GroupOffset(m_parts.state.deviceData.strGainA);
    if (offset >= 0)
        ApplyPaCalibration(offset, values);
}

void CReadbacks::OnScopeTrace(const BYTE* trace, bool rearm)
{
    std::memcpy(m_parts.state.scopeTrace.data(), trace, m_parts.state.scopeTrace.size());
    if (m_parts.Connected() && ScopeWindowOpen())
        m_parts.Windows().ScopeTraceArrived(rearm);
}

void CReadbacks::OnAcknowledge(BYTE code, int)
{
    // The scope's trace is asked for until one is ready: "no scope data"
    // says that none is yet, not that anything failed.
    if (code == DPP_ACK_OK || code == DPP_ACK_NO_SCOPE_DATA)
        return;
    // The device refused the request: the operator is told.
    const std::string text = CDppProtocol::RefusalText(code);
    m_parts.Windows().OperatorMessage(text);
    m_strShownRefusal = text;
}

void CReadbacks::ScopeDataReady()
{
    CDppStatus& status = m_parts.state.dppStatus;
    // A scope poll under way or waiting asks for its trace itself.
    if (!m_parts.Connected() || !ScopeWindowOpen() || !status.ScopeDataReady || m_parts.queue.Has("Scope poll"))
        return;
    status.ScopeDataReady = 0;
    const int kind = m_parts.profile && m_parts.profile->ScopeAutoReArm ? REQ_SCOPE_DATA_REARM : REQ_SCOPE_DATA;
    CDeviceJob job("Scope trace");
    job.Ask(kind, m_parts.Request(kind));
    m_parts.queue.Add(std::move(job));
}

// ---------------------------------------------------------------------------
// Read-backs

void CReadbacks::AskText(int kind, ReadbackPurpose purpose)
{
    CDeviceJob job("Read-back");
    CAskOptions options;
    options.purpose = purpose;
    options.generation = m_nTextGeneration;
    const unsigned generation = m_nTextGeneration;
    const CDeviceJob::Build build = m_parts.Request(kind);
    // A read-back asked before the pending configuration was cleared is not
    // the one the next asker waits for: it does not go.
    job.Ask(kind, [this, build, generation] { return generation == m_nTextGeneration && build(); }, {}, options);
    m_parts.queue.Add(std::move(job));
}

void CReadbacks::ReadBackConfiguration()
{
    AskText(REQ_READBACK_FULL, ReadbackPurpose::Text);
}

void CReadbacks::ShowConfigurationReadBack()
{
    // The reply opens the "DPP Configuration" box.
    CDeviceJob job("Read-back");
    job.Ask(REQ_READBACK_FULL, m_parts.Request(REQ_READBACK_FULL), {}, CAskOptions::For(ReadbackPurpose::Display));
    m_parts.queue.Add(std::move(job));
}

void CReadbacks::ReadBackPendingSetting()
{
    AskText(REQ_READBACK_PENDING, ReadbackPurpose::Text);
}

void CReadbacks::ReadBackSca()
{
    AskText(REQ_READBACK_SCA, ReadbackPurpose::Sca);
}

CReadbackTicket CReadbacks::AskTicket(int kind, bool takeValues, std::string queries)
{
    if (!m_parts.Connected())
        return {};
    auto waiter = std::make_shared<CReadbackWaiter>();
    AskFor(waiter, kind, takeValues, std::move(queries));
    return CReadbackTicket(std::move(waiter));
}

void CReadbacks::AskThen(int kind, bool takeValues, std::string queries,
                         std::function<void(const CReadbackAnswer& answer)> done)
{
    if (!m_parts.Connected()) {
        platform::PostCall([done = std::move(done)] { done(CReadbackAnswer{}); });
        return;
    }
    auto waiter = std::make_shared<CReadbackWaiter>();
    // Told once the reply's handling is over: the asker's next request is
    // queued from the message loop, not inside this one's step.
    CReadbackWaiter* self = waiter.get();
    waiter->settled = [self, done = std::move(done)] {
        platform::PostCall([done, answer = self->Outcome()] { done(answer); });
    };
    AskFor(std::move(waiter), kind, takeValues, std::move(queries));
}

void CReadbacks::AskFor(std::shared_ptr<CReadbackWaiter> waiter, int kind, bool takeValues, std::string queries)
{
    CDeviceJob job("Read-back");
    job.OnDropped([waiter] { waiter->Lost(); });
    AddReadbackAsk(job, std::move(waiter), kind, takeValues, std::move(queries), kAskAgain + 1);
    m_parts.queue.Add(std::move(job));
}

void CReadbacks::AddReadbackAsk(CDeviceJob& job, std::shared_ptr<CReadbackWaiter> waiter, int kind, bool takeValues,
                                std::string queries, int tries)
{
    // Its answer is waited for until the request has had its window: the
    // queue says when (Unanswered marks it lost).
    CAskOptions options;
    options.purpose = ReadbackPurpose::Requester;
    options.waiter = waiter;
    options.takeValues = takeValues;
    const CDeviceJob::Build build = queries.empty() ? m_parts.Request(kind) : m_parts.TextRequest(kind, queries);
    // An asker that gave up before its turn asks nothing.
    job.Ask(kind, [waiter, build] { return !waiter->abandoned && build(); },
            [this, waiter, kind, takeValues, queries, tries](CDeviceJob& j, const CAskOutcome& outcome) {
                // Its own answer settled it already. Else the device
                // refused it (which is its answer), or it is lost (the
                // device may have said that it came damaged): asked again
                // while the asker waits, and then the wait ends here.
                if (outcome.Refused()) {
                    waiter->Refused(outcome.DeviceWord());
                    return;
                }
                if (waiter->state == CReadbackWaiter::State::Waiting && !waiter->abandoned
                    && m_parts.AskAgain(outcome, tries)) {
                    AddReadbackAsk(j, waiter, kind, takeValues, queries, tries - 1);
                    return;
                }
                waiter->Lost(outcome.DeviceWord());
            },
            options);
}

void CReadbacks::ClearPendingConfiguration()
{
    CDeviceState& s = m_parts.state;
    CPendingConfig(s.strPendingConfig, s.bPendingConfigFull, s.bPendingConfigPartial).Clear();
    s.bReadbackTaken = 0;
    // A reply to a read-back asked before is not the one the next asker
    // waits for.
    ++m_nTextGeneration;
}

bool CReadbacks::TakeReadback(std::string& text) const
{
    if (!m_parts.state.bReadbackTaken)
        return false;
    text = m_parts.state.strReadbackText;
    return true;
}


void CReadbacks::ReadConfigurationForFile(CDeviceFileWrite write)
{
    // The block names the unit and channel count of the record its status
    // lines were made from: the file's data must be of the same.
    const auto of = [](std::string text, const CDeviceDataRecord& record) {
        return CDeviceFileBlock{std::move(text), record.nSerialNumber, record.nChannelCount};
    };
    // This read's own reason for a file without the device's part, and the
    // file written once, whatever ends the read: the reason is the one the
    // write tells (OnLiveSpectrumSaved), however many saves are under way.
    struct Read {
        CDeviceFileWrite write;
        std::string lacksWhy;
        // What the device said in place of the read-back it refused.
        std::string refusal;
    };
    auto read = std::make_shared<Read>();
    read->write = std::move(write);
    const auto hand = [this, life = std::weak_ptr<int>(m_life), read](std::optional<CDeviceFileBlock> block) {
        if (CDeviceFileWrite w = std::exchange(read->write, nullptr)) {
            if (!life.expired())
                m_strFileLacksWhy = read->lacksWhy;
            w(std::move(block));
        }
    };
    const auto handLater = [hand](std::optional<CDeviceFileBlock> block) {
        platform::PostCall([hand, block = std::move(block)] { hand(block); });
    };
    IReadbackHandler* handler = m_parts.readbackHandler;
    if (m_nHeldSerial != 0) {
        // The live spectrum being saved was measured by a unit that no
        // longer answers (or before it lost its counts): it keeps that
        // unit's configuration as last read from it and its status, never
        // what answers now.
        if (m_strHeldConfiguration.empty() || !handler) {
            read->lacksWhy = FileLacksDevice("S/N " + std::to_string(m_nHeldSerial)
                                             + ", which measured the data, does not answer now, and its "
                                               "configuration had not been read.");
            handLater(std::nullopt);
            return;
        }
        if (!m_heldRecord) {
            // No spectrum of the unit came since Delete Data zeroed the
            // live spectrum (or none at all): no status of it describes the
            // counts held.
            read->lacksWhy = FileLacksDevice(
                "no status of S/N " + std::to_string(m_nHeldSerial) + " came with the counts held"
                + (m_acquisition.ClearedSpectrumDue() ? " (its spectrum after Delete Data had not come)." : "."));
            handLater(std::nullopt);
            return;
        }
        handLater(of(handler->FileBlock(m_strHeldConfiguration, *m_heldRecord), *m_heldRecord));
        return;
    }
    if (!m_parts.Connected()) {
        // Counts a device sent, saved once it is gone: the file lacks what
        // described them, and says so as a save of a unit that no longer
        // answers does.
        if (m_acquisition.LiveRecord())
            read->lacksWhy = FileLacksDevice("no device is connected to read them from.");
        handLater(std::nullopt);
        return;
    }
    CDeviceJob job("Read for a file");
    job.Do([this](CDeviceJob& j) {
        m_parts.state.strReadbackSaveText.clear();
        // Since Delete Data no spectrum has come: the live spectrum holds
        // the moment of the clear and the record the status before it. The
        // device's spectrum after the clear is read first, so that the
        // file's counts, times and status are of one moment.
        if (!m_acquisition.ClearedSpectrumDue())
            return;
        AddSpectrumAfterClear(j, kAskAgain + 1);
    });
    job.Do([this, read](CDeviceJob& j) {
        if (m_acquisition.ClearedSpectrumDue()) {
            read->lacksWhy = FileLacksDevice("the device's spectrum after Delete Data did not come, and the "
                                             "status it answered last is from before it.");
            return;
        }
        m_fileAnswer.reset();
        const auto heard = [read](const CAskOutcome& outcome) {
            if (outcome.Refused())
                read->refusal = outcome.DeviceWord();
        };
        m_parts.AskUntilAnswered(j, REQ_READBACK_FULL, CAskOptions::For(ReadbackPurpose::File), kAskAgain + 1, heard);
    });
    job.Do([this, read, hand, of](CDeviceJob&) {
        IReadbackHandler* h = m_parts.readbackHandler;
        std::optional<CDeviceFileBlock> block;
        // The status lines are those of the status that came with the live
        // spectrum's counts: a status asked alone since (after a spectrum
        // lost on the way, or while a stop's final spectrum did not come)
        // describes later counts than the file holds. The block still names
        // the unit and channel count answering now, whose configuration it
        // holds.
        const CDeviceDataRecord* withCounts = m_acquisition.LiveRecord();
        const CDeviceDataRecord& status = withCounts ? *withCounts : m_parts.state.deviceData;
        if (read->lacksWhy.empty() && m_fileAnswer && h)
            block = of(h->FileBlock(*m_fileAnswer, status), m_parts.state.deviceData);
        else if (m_parts.Connected() && read->lacksWhy.empty() && !read->refusal.empty())
            read->lacksWhy = FileLacksDevice("the device refused the read-back (" + read->refusal + ").");
        else if (m_parts.Connected() && read->lacksWhy.empty())
            read->lacksWhy = kFileLacksDeviceText;
        m_fileAnswer.reset();
        // Written now, a step of this job: whatever is asked of the device
        // after it (a Delete Data, a start) changes the live spectrum and the
        // record only once the file holds them as they are with this block.
        hand(std::move(block));
    });
    // The link went first: the file is written without the device's part,
    // and says so.
    job.OnDropped([read, handLater] {
        read->lacksWhy = FileLacksDevice("the link to the device closed before they were read.");
        handLater(std::nullopt);
    });
    m_parts.queue.Add(std::move(job));
}

void CReadbacks::AddSpectrumAfterClear(CDeviceJob& job, int triesLeft)
{
    CAskOptions options;
    options.replyBytes = m_parts.ReplyBytes(REQ_SPECTRUM_STATUS);
    job.Ask(REQ_SPECTRUM_STATUS, m_parts.Request(REQ_SPECTRUM_STATUS),
            [this, triesLeft](CDeviceJob& j, const CAskOutcome& outcome) {
                if (!m_acquisition.ClearedSpectrumDue() || triesLeft <= 1 || !m_parts.Connected())
                    return;
                // A spectrum from before the clear, or none: its own reply
                // may yet come, so a status alone is asked first, which it
                // cannot answer.
                if (outcome.status == StatusVerdict::FromBefore || !outcome.answered)
                    j.Ask(REQ_STATUS, m_parts.Request(REQ_STATUS));
                AddSpectrumAfterClear(j, triesLeft - 1);
            },
            options);
}

void CReadbacks::ReadConfigurationForPrint(CDevicePrintDone done)
{
    // Only a read-back asked for this printout counts: an earlier one (or
    // none at all while not connected) is never taken for the device's
    // configuration now.
    auto told = std::make_shared<CDevicePrintDone>(std::move(done));
    const auto tell = [told](std::optional<std::string> text) {
        if (CDevicePrintDone d = std::exchange(*told, nullptr))
            platform::PostCall([d = std::move(d), text = std::move(text)] { d(text); });
    };
    if (!m_parts.Connected()) {
        tell(std::nullopt);
        return;
    }
    CDeviceJob job("Read for a printout");
    m_parts.AskUntilAnswered(job, REQ_READBACK_FULL, CAskOptions::For(ReadbackPurpose::Print), kAskAgain + 1,
                             [this, tell](const CAskOutcome& outcome) {
                                 // An acknowledge in its place leaves the text read before.
                                 tell(outcome.Brought() ? std::optional<std::string>(m_parts.state.strReadbackText)
                                                        : std::nullopt);
                             });
    job.OnDropped([tell] { tell(std::nullopt); });
    m_parts.queue.Add(std::move(job));
}

void CReadbacks::OnLiveSpectrumSaved()
{
    // Held data saved stay held: the file is the operator's copy, and the
    // unit answering now has still not measured them.
    if (!m_strFileLacksWhy.empty()) {
        const std::string why = std::exchange(m_strFileLacksWhy, std::string());
        m_parts.Windows().OperatorMessage(why);
        m_parts.Windows().PostAnnouncement(DeviceWarning(why));
    }
}

void CReadbacks::SaveLiveSpectrum(const std::string& path, std::function<void(bool written)> done)
{
    CSpectrum* live = m_parts.Live();
    if (!live) {
        platform::PostCall([done = std::move(done)] {
            if (done)
                done(false);
        });
        return;
    }
    if (!path.empty())
        live->m_header.m_strPath = path;
    live->SaveAs(FALSE, std::move(done));
}

// ---------------------------------------------------------------------------
// Configurations

void CReadbacks::SendPendingConfiguration()
{
    CDeviceState& s = m_parts.state;
    if (!m_parts.Connected())
        return;
    // The pending text is taken now; its parts then wait their turn in the
    // queue, so a sender may put its next text there at once.
    std::vector<ConfigPart> parts;
    if (const std::optional<ConfigPart> pending =
            CPendingConfig(s.strPendingConfig, s.bPendingConfigFull, s.bPendingConfigPartial).Take()) {
        std::vector<std::string> dropped;
        for (const std::string& text : ConfigParts::SplitConfigText(pending->text, dropped))
            parts.push_back({text, pending->bFull});
        if (!dropped.empty())
            m_parts.Windows().OperatorMessage("A configuration command longer than 512 characters was not sent.");
    }
    if (parts.empty()) {
        // Nothing to send: the settings are read back all the same.
        CDeviceJob job("Read-back");
        AddReadBackAfterSend(job);
        m_parts.queue.Add(std::move(job));
        return;
    }
    EnqueueConfiguration(parts, {});
}

void CReadbacks::EnqueueConfiguration(const std::vector<ConfigPart>& parts, ConfigPartAnswer answered)
{
    const auto shared = answered ? std::make_shared<const ConfigPartAnswer>(std::move(answered)) : nullptr;
    for (const ConfigPart& part : parts) {
        if (part.text.empty())
            continue;
        ++m_nConfigPartsWaiting;
        CDeviceJob job("Configuration");
        AddPart(job, part, shared);
        job.OnDropped([this] { m_nConfigPartsWaiting = std::max(0, m_nConfigPartsWaiting - 1); });
        m_parts.queue.Add(std::move(job));
    }
}

void CReadbacks::AddPart(CDeviceJob& job, const ConfigPart& part,
                         const std::shared_ptr<const ConfigPartAnswer>& answered)
{
    const int kind = part.bFull ? REQ_CONFIG_TEXT_FILTERED : REQ_CONFIG_TEXT;
    const std::string text = part.text;
    CDeviceState& s = m_parts.state;
    // A new channel count, say, clears the device: this program's own
    // doing.
    job.Ask(
        kind,
        m_parts.Marking([&s, kind, text] { return s.packetBuilder.BuildConfigRequest(s.packetIo.m_txPacket, kind, text) != 0; },
                        &CUnitTracker::MayHaveCleared),
        [this, answered](CDeviceJob& j, const CAskOutcome& outcome) {
            m_nConfigPartsWaiting = std::max(0, m_nConfigPartsWaiting - 1);
            if (!outcome.sent) {
                j.End();
                return;
            }
            // Also a part that reached the device damaged: the page hears
            // what the device said.
            if (outcome.reply && outcome.reply->packet) {
                const BYTE code = outcome.reply->kind == RPL_ACK ? outcome.reply->packet->PID2 : DPP_ACK_OK;
                // A configuration the device took makes a refusal shown
                // before stale.
                if (code == DPP_ACK_OK && !m_strShownRefusal.empty()) {
                    m_parts.Windows().OperatorMessageStale(m_strShownRefusal);
                    m_strShownRefusal.clear();
                }
                if (answered)
                    (*answered)(CDppProtocol::RefusalText(code));
            }
            // Also when no answer came: the device may have taken the part
            // and only its answer got lost.
            AddReadBackAfterSend(j);
        });
}

void CReadbacks::AddReadBackAfterSend(CDeviceJob& job)
{
    job.Pause(kAfterSendPauseMs);
    job.Ask(REQ_READBACK_STANDARD, m_parts.Request(REQ_READBACK_STANDARD), {}, CAskOptions::For(ReadbackPurpose::Values));
    job.Do([this](CDeviceJob& j) { AddPaCalibrationSteps(j, true); });
}

// ---------------------------------------------------------------------------
// Diagnostics and notes

void CReadbacks::RequestDiagnostics(IDeviceNotes::DiagnosticsDone done)
{
    if (!m_parts.Connected()) {
        if (done)
            platform::PostCall([done = std::move(done)] { done(false, std::string()); });
        return;
    }
    m_parts.state.strDiagnosticsText.clear();
    m_parts.state.bDiagnosticsReady = 0;
    // Told once: when this request's reply has been decoded, or it is lost
    // or dropped with the link.
    auto told = std::make_shared<IDeviceNotes::DiagnosticsDone>(std::move(done));
    auto tell = [this, told](bool answered) {
        IDeviceNotes::DiagnosticsDone d = std::exchange(*told, nullptr);
        if (!d)
            return;
        const bool came = answered && m_parts.state.bDiagnosticsReady;
        platform::PostCall([d = std::move(d), came, text = came ? m_parts.state.strDiagnosticsText : std::string()] {
            d(came, text);
        });
    };
    CDeviceJob job("Diagnostics");
    job.Ask(REQ_DIAGNOSTIC_DATA, m_parts.Request(REQ_DIAGNOSTIC_DATA),
            [tell](CDeviceJob&, const CAskOutcome& outcome) { tell(outcome.answered); });
    job.OnDropped([tell] { tell(false); });
    m_parts.queue.Add(std::move(job));
}

void CReadbacks::ReadDeviceNotes()
{
    CDeviceJob job("Read device notes");
    job.Ask(REQ_MISC_DATA, m_parts.Request(REQ_MISC_DATA), [this](CDeviceJob&, const CAskOutcome& outcome) {
        // Refused, the notes are those of an earlier read.
        if (outcome.Brought())
            ParseDeviceNotes(m_strNotesText, m_parts.spectraList.m_pActive);
    });
    m_parts.queue.Add(std::move(job));
}

void CReadbacks::WriteDeviceNotes(const std::string& notes)
{
    if (notes.empty())
        return;
    CDeviceJob job("Write device notes");
    // Only a whole area read for this write has the title to write back.
    job.Ask(REQ_MISC_DATA, m_parts.Request(REQ_MISC_DATA),
            [this, notes](CDeviceJob& j, const CAskOutcome& outcome) {
                if (!outcome.Brought()) {
                    // Writing now would blank the title the device keeps
                    // beside the notes (or put back one read before).
                    const std::string word = outcome.DeviceWord();
                    m_parts.Windows().OperatorMessage("Device notes not written: "
                                                      + (word.empty() ? "the device did not answer." : word + "."));
                    return;
                }
                WriteMiscData(j, m_strMiscText, notes);
            });
    m_parts.queue.Add(std::move(job));
}

void CReadbacks::WriteMiscData(CDeviceJob& job, const std::string& first, const std::string& notes)
{
    std::string block(DPP_MISC_DATA_SIZE, '\0');
    std::memcpy(block.data(), first.data(), std::min(first.size(), DPP_MISC_TEXT_SIZE));
    std::memcpy(block.data() + DPP_MISC_NOTES_OFFSET, notes.data(), std::min(notes.size(), DPP_MISC_TEXT_SIZE));
    job.Ask(REQ_WRITE_MISC_DATA, m_parts.DataRequest(REQ_WRITE_MISC_DATA, block));
}

void CReadbacks::ParseDeviceNotes(const std::string& text, CSpectrum* target)
{
    static const char* const kTags[3] = {"<gen>", "<sys>", "<not>"};
    std::string parts[3];
    bool hasLine[3] = {false, false, false};
    bool tagged = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.size() > 3) {
            for (int k = 0; k < 3; ++k) {
                if (line.compare(0, 5, kTags[k]) != 0)
                    continue;
                if (hasLine[k])
                    parts[k] += '\n';
                parts[k] += line.size() > 5 ? line.substr(5) : std::string();
                hasLine[k] = true;
                tagged = true;
                break;
            }
        }
        if (end == text.size())
            break;
    }
    if (!tagged || !target)
        return;
    target->m_header.m_strGenNotes = parts[0];
    target->m_header.m_strSysNotes = parts[1];
    target->m_header.m_strNotes = parts[2];
}

std::string CReadbacks::BuildTestNote()
{
    return std::string();
}

// ---------------------------------------------------------------------------
// The scope

bool CReadbacks::ScopeWindowOpen() const
{
    const HWND window = m_parts.state.pScopeWnd;
    return window && ::IsWindow(window);
}

void CReadbacks::ArmScopeTrigger()
{
    CDeviceJob job("Scope trigger");
    job.Ask(REQ_ARM_SCOPE_TRIGGER, m_parts.Request(REQ_ARM_SCOPE_TRIGGER));
    m_parts.queue.Add(std::move(job));
}

bool CReadbacks::ScopePollDue() const
{
    return m_parts.Connected() && ScopeWindowOpen() && m_parts.state.bNoiseTestActive
           && !m_parts.queue.Has("Scope poll");
}

void CReadbacks::PollScope()
{
    if (!ScopePollDue())
        return;
    CDeviceJob job("Scope poll");
    // Traces say nothing of the unit that sends them: while only traces are
    // asked, a status now and then lets the unit tracker see a restart (its
    // times gone back), another unit, or a silence, as the acquisition's
    // polls would. Counted from the last status judged, or from the start of
    // this run of polls, or from the status asked last.
    const std::int64_t now = platform::MonotonicMicros();
    constexpr std::int64_t every = kScopeStatusEveryMs * 1000;
    if (now - m_nLastScopePollMicros >= every)
        m_nScopeRunFromMicros = now;
    m_nLastScopePollMicros = now;
    if (now - std::max({m_parts.lastStatusMicros, m_nScopeRunFromMicros, m_nScopeStatusAskedMicros}) >= every) {
        m_nScopeStatusAskedMicros = now;
        job.Ask(REQ_STATUS, m_parts.Request(REQ_STATUS));
    }
    // The trigger, then its trace once the trigger is answered (or has had
    // its time).
    job.Ask(REQ_AUX_SCOPE_TRIGGER, m_parts.Request(REQ_AUX_SCOPE_TRIGGER));
    job.Ask(REQ_SCOPE_DATA_REARM, m_parts.Request(REQ_SCOPE_DATA_REARM));
    m_parts.queue.Add(std::move(job));
}

void CReadbacks::OnScopePollTimer()
{
    if (ScopePollDue() && m_scopeNoiseRunStarted && m_scopeNoiseRunStarted())
        PollScope();
}

void CReadbacks::ArmScopePoll()
{
    m_timerScopePoll.Start(*this);
}

void CReadbacks::DisarmScopePoll()
{
    m_timerScopePoll.Stop(*this);
}

// ---------------------------------------------------------------------------
// The device's pulse-amplitude calibration

CPaCalDevice CReadbacks::PaCalDevice() const
{
    CPaCalDevice d;
    d.connected = m_parts.Connected();
    d.deviceType = m_parts.DeviceType();
    d.usePaCal = m_parts.profile ? m_parts.profile->use_orveld_pa_cal : 0;
    d.optionCode = m_parts.state.dppStatus.OptionCode;
    d.channelCount = m_parts.state.deviceData.nChannelCount;
    d.gainA = m_parts.state.deviceData.strGainA;
    return d;
}

void CReadbacks::RequestPaCalibration(bool checkFirst)
{
    if (!m_paCalibration.ShouldRequestPaCalibration(checkFirst, PaCalDevice()))
        return;
    CDeviceJob job("Calibration");
    AddPaCalibrationSteps(job, checkFirst);
    m_parts.queue.Add(std::move(job));
}

void CReadbacks::AddPaCalibrationSteps(CDeviceJob& job, bool checkFirst)
{
    job.Do([this, checkFirst](CDeviceJob& j) {
        if (!m_paCalibration.ShouldRequestPaCalibration(checkFirst, PaCalDevice()))
            return;
        // The read-back gives the gain range the values are for; the values
        // are asked again while their own reply does not come.
        j.Ask(REQ_READBACK_STANDARD, m_parts.Request(REQ_READBACK_STANDARD), {}, CAskOptions::For(ReadbackPurpose::Values));
        m_parts.AskUntilAnswered(j, REQ_CALIBRATION_DATA, {}, kAskAgain + 1, {});
    });
}

void CReadbacks::ApplyPaCalibration(int groupOffset, const double values[8])
{
    // The values were asked for the live spectrum, with the device's channel
    // count and the profile's fit.
    const int equation = m_parts.profile ? m_parts.profile->m_nCalibEquationType : 1;
    m_paCalibration.ApplyPaCalibration(m_parts.Live(), groupOffset, values, m_parts.state.deviceData.nChannelCount,
                                       equation);
}

// ---------------------------------------------------------------------------
// Data held for a unit that no longer answers

void CReadbacks::Hold(const CDeviceDataRecord* record, std::uint32_t serial)
{
    if (m_nHeldSerial == 0) {
        m_strHeldConfiguration = m_nUnitConfigurationSerial == serial ? m_strUnitConfiguration : std::string();
        m_heldRecord.reset();
        if (record) {
            m_heldRecord = *record;
            m_heldRecord->StatMcaEnabled = 0;
        }
    }
    m_nHeldSerial = serial;
    // What was read since the last status may be the new unit's.
    m_strReadConfiguration.clear();
}

void CReadbacks::ReleaseHeld()
{
    m_nHeldSerial = 0;
    m_strHeldConfiguration.clear();
}

void CReadbacks::ForgetUnit()
{
    m_strUnitConfiguration.clear();
    m_strReadConfiguration.clear();
    m_nUnitConfigurationSerial = 0;
}

void CReadbacks::LinkClosed()
{
    m_nConfigPartsWaiting = 0;
    ReleaseHeld();
    ForgetUnit();
    m_fileAnswer.reset();
}
