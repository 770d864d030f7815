#include "device/RequestLedger.h"

#include "device/DppConstants.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace {

// Requests answered by an acknowledge of success.
constexpr int kAcknowledged[] = {REQ_CONFIG_TEXT,      REQ_CONFIG_TEXT_FILTERED,   REQ_PID_30_01,
                                 REQ_PID_30_05,        REQ_PID_30_09,              REQ_ENABLE_MCA,
                                 REQ_DISABLE_MCA,      REQ_ARM_SCOPE_TRIGGER,      REQ_TUNE_FAST_THRESHOLD,
                                 REQ_WRITE_MISC_DATA,  REQ_PID_F1_00,              REQ_AUX_SCOPE_TRIGGER,
                                 REQ_AUX_NEXT_SAMPLE};

std::uint64_t Digest(const BYTE* bytes, std::size_t size)
{
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

bool CRequestLedger::MayClear(int kind)
{
    return kind == REQ_SPECTRUM_STATUS_CLEAR || kind == REQ_ENABLE_MCA || kind == REQ_CONFIG_TEXT
           || kind == REQ_CONFIG_TEXT_FILTERED || kind == REQ_RAW_PACKET;
}

unsigned CRequestLedger::RepliesTo(int kind)
{
    switch (kind) {
    case REQ_STATUS: return RPL_STATUS;
    case REQ_SPECTRUM_STATUS:
    case REQ_SPECTRUM_STATUS_CLEAR: return RPL_SPECTRUM;
    case REQ_SCOPE_DATA: return RPL_SCOPE_DATA;
    case REQ_SCOPE_DATA_REARM: return RPL_SCOPE_DATA_REARM;
    case REQ_MISC_DATA: return RPL_MISC_DATA;
    case REQ_DIAGNOSTIC_DATA: return RPL_DIAGNOSTIC_DATA;
    case REQ_READBACK_STANDARD:
    case REQ_READBACK_PENDING:
    case REQ_READBACK_FULL:
    case REQ_READBACK_SCA: return RPL_CONFIG_READBACK;
    case REQ_CALIBRATION_DATA: return RPL_CALIBRATION_DATA;
    // Its content is not known here: any reply may be its.
    case REQ_RAW_PACKET: return ~0u;
    default: break;
    }
    for (int acknowledged : kAcknowledged)
        if (acknowledged == kind)
            return RPL_ACK;
    return 0;
}

std::vector<std::string> CRequestLedger::Keys(const std::string& text)
{
    // Items are "KEY=value;" with a key of four characters; blanks between
    // items are not part of a key.
    std::vector<std::string> keys;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        std::size_t from = start;
        while (from < end && std::isspace(static_cast<unsigned char>(text[from])))
            ++from;
        const std::size_t eq = text.find('=', from);
        if (eq != std::string::npos && eq < end && eq > from) {
            std::string key = text.substr(from, eq - from);
            for (char& c : key)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            keys.push_back(std::move(key));
        }
        start = end + 1;
    }
    return keys;
}

bool CRequestLedger::KeysFit(const std::vector<std::string>& asked, const std::vector<std::string>& got)
{
    // The device answers the items it knows in the order they were asked
    // and leaves out the others.
    std::size_t i = 0;
    for (const std::string& key : got) {
        while (i < asked.size() && asked[i] != key)
            ++i;
        if (i == asked.size())
            return false;
        ++i;
    }
    return true;
}

CRequestLedger::Ticket CRequestLedger::Sent(int kind, std::int64_t nowMicros, ReadbackPurpose purpose,
                                            const std::string& query, std::shared_ptr<CReadbackWaiter> waiter,
                                            bool takeValues)
{
    if (m_open.size() >= kMaxOpen)
        Close(0, false, nowMicros);
    Request r;
    r.ticket = m_next++;
    r.kind = kind;
    r.sentMicros = nowMicros;
    r.purpose = purpose;
    r.takeValues = takeValues;
    r.waiter = std::move(waiter);
    if (RepliesTo(kind) == RPL_CONFIG_READBACK)
        r.keys = Keys(query);
    r.epoch = m_epoch;
    if (RepliesTo(kind) & (RPL_STATUS | RPL_SPECTRUM)) {
        if (m_epochStatuses.empty() || m_epochStatuses.back().epoch != m_epoch) {
            constexpr std::size_t kKeptEpochs = 16;
            if (m_epochStatuses.size() >= kKeptEpochs)
                m_epochStatuses.pop_front();
            m_epochStatuses.push_back({m_epoch, 0, 0, nowMicros});
        }
        ++m_epochStatuses.back().asked;
        m_epochStatuses.back().lastSentMicros = nowMicros;
    }
    // Its reply shows the device before it; what is asked after it, the
    // device after it.
    if (MayClear(kind))
        ++m_epoch;
    m_open.push_back(std::move(r));
    return m_open.back().ticket;
}

bool CRequestLedger::StatusOwedFromEarlierEpoch(std::int64_t nowMicros) const
{
    const std::int64_t window = ReplyWindowMicros();
    return std::any_of(m_epochStatuses.begin(), m_epochStatuses.end(), [&](const EpochStatuses& e) {
        return e.epoch < m_epoch && e.came < e.asked && nowMicros - e.lastSentMicros <= window;
    });
}

std::int64_t CRequestLedger::LongestTrip() const
{
    return m_trips.empty() ? 0 : *std::max_element(m_trips.begin(), m_trips.end());
}

std::int64_t CRequestLedger::TypicalTrip() const
{
    if (m_trips.empty())
        return 0;
    std::vector<std::int64_t> trips(m_trips.begin(), m_trips.end());
    const auto middle = trips.begin() + static_cast<std::ptrdiff_t>(trips.size() / 2);
    std::nth_element(trips.begin(), middle, trips.end());
    return *middle;
}

void CRequestLedger::Mark()
{
    m_markEpoch = m_epoch;
}

void CRequestLedger::Expire(std::int64_t nowMicros, std::int64_t lostAfterMicros)
{
    const std::int64_t copyGrace = ReplyWindowMicros();
    for (std::size_t i = 0; i < m_open.size();) {
        const Request& r = m_open[i];
        if (nowMicros - r.sentMicros > lostAfterMicros)
            Close(i, false, nowMicros);
        else if (r.shadowedMicros != 0 && nowMicros - r.shadowedMicros > copyGrace)
            Close(i, true, nowMicros);
        else
            ++i;
    }
    while (!m_seen.empty() && nowMicros - m_seen.front().arrivedMicros > kCopyWindowMicros)
        m_seen.pop_front();
    // A flood within the window is not kept whole.
    constexpr std::size_t kKeptSeen = 64;
    while (m_seen.size() > kKeptSeen)
        m_seen.pop_front();
}

void CRequestLedger::Forget()
{
    while (!m_open.empty())
        Close(0, false, 0);
    m_seen.clear();
    m_trips.clear();
    m_epochStatuses.clear();
}

void CRequestLedger::Abandon(Ticket ticket)
{
    for (Request& r : m_open)
        if (r.ticket == ticket) {
            r.abandoned = true;
            if (r.waiter)
                r.waiter->abandoned = true;
        }
}

bool CRequestLedger::IsOpen(Ticket ticket) const
{
    return std::any_of(m_open.begin(), m_open.end(), [ticket](const Request& r) { return r.ticket == ticket; });
}

bool CRequestLedger::WasAnswered(Ticket ticket) const
{
    return std::any_of(m_answered.begin(), m_answered.end(), [ticket](const Closed& c) { return c.ticket == ticket; });
}

bool CRequestLedger::Came(Ticket ticket)
{
    return WasAnswered(ticket) || Supersede(ticket);
}

bool CRequestLedger::Answers(const Request& matched, Ticket awaited)
{
    if (awaited == kNoTicket || matched.ticket == kNoTicket)
        return false;
    return matched.ticket == awaited || (matched.ticket < awaited && Supersede(awaited));
}

bool CRequestLedger::Supersede(Ticket ticket)
{
    const auto it = std::find_if(m_open.begin(), m_open.end(), [ticket](const Request& r) { return r.ticket == ticket; });
    if (it == m_open.end())
        return false;
    const unsigned replies = RepliesTo(it->kind);
    const std::int64_t sent = it->sentMicros;
    const bool taken = std::any_of(m_answered.begin(), m_answered.end(), [&](const Closed& c) {
        return c.ticket < ticket && (RepliesTo(c.kind) & replies) != 0 && c.closedMicros > sent;
    });
    if (taken)
        Close(static_cast<std::size_t>(it - m_open.begin()), true, sent);
    return taken;
}

void CRequestLedger::Close(std::size_t index, bool answered, std::int64_t nowMicros)
{
    // Its asker learns that no answer comes; an answer tells it itself.
    if (!answered && m_open[index].waiter)
        m_open[index].waiter->Lost();
    if (answered) {
        constexpr std::size_t kKeepAnswered = 256;
        if (m_answered.size() >= kKeepAnswered)
            m_answered.pop_front();
        m_answered.push_back({m_open[index].ticket, m_open[index].kind, nowMicros});
    }
    m_open.erase(m_open.begin() + static_cast<std::ptrdiff_t>(index));
}

CRequestLedger::Match CRequestLedger::Answer(const Reply& reply, std::int64_t nowMicros, std::int64_t lostAfterMicros)
{
    Expire(nowMicros, lostAfterMicros);
    Match match;

    // A copy of a reply that came a moment ago answers nothing sent before
    // that one came: the device answers each request once.
    const std::uint64_t digest = reply.bytes ? Digest(reply.bytes, reply.size) : 0;
    std::int64_t copyOf = std::numeric_limits<std::int64_t>::min();
    // Nor anything of a later epoch than the request the first answered:
    // the device before a clear does not answer a request sent after it.
    std::uint64_t copyEpoch = std::numeric_limits<std::uint64_t>::max();
    for (const Seen& seen : m_seen)
        if (seen.digest == digest && seen.size == reply.size) {
            copyOf = std::max(copyOf, seen.arrivedMicros);
            if (seen.answered)
                copyEpoch = std::min(copyEpoch, seen.epoch);
        }
    const auto copyMayNotAnswer = [&](const Request& r) { return r.sentMicros <= copyOf || r.epoch > copyEpoch; };

    const bool refusal = reply.kind == RPL_ACK && reply.ackCode != DPP_ACK_OK;
    const bool noTrace = refusal && reply.ackCode == DPP_ACK_NO_SCOPE_DATA;
    std::vector<std::string> got;
    if (reply.kind == RPL_CONFIG_READBACK && reply.readbackText)
        got = Keys(*reply.readbackText);

    std::size_t best = m_open.size();
    std::size_t next = m_open.size();
    for (std::size_t i = 0; i < m_open.size() && next == m_open.size(); ++i) {
        const Request& r = m_open[i];
        // An acknowledge that refuses may answer any request; "no scope
        // data" only a request for a trace.
        if (!(RepliesTo(r.kind) & reply.kind) && !refusal)
            continue;
        if (noTrace && r.kind != REQ_SCOPE_DATA && r.kind != REQ_SCOPE_DATA_REARM)
            continue;
        if (reply.kind == RPL_CONFIG_READBACK && r.kind != REQ_RAW_PACKET && !KeysFit(r.keys, got))
            continue;
        if (copyMayNotAnswer(r))
            continue;
        (best == m_open.size() ? best : next) = i;
    }
    // The oldest may have had its answer in a copy that came: then this
    // reply is the next one's when the time it took fits that one better
    // (as long as replies usually take now: one slow reply of a busy
    // moment does not make every late guess fit).
    if (best < m_open.size() && next < m_open.size() && m_open[best].shadowedMicros != 0) {
        const std::int64_t trip = TypicalTrip();
        const auto misfit = [&](const Request& r) {
            const std::int64_t took = nowMicros - r.sentMicros;
            return took > trip ? took - trip : trip - took;
        };
        if (misfit(m_open[next]) < misfit(m_open[best])) {
            Close(best, true, nowMicros);
            --next;
            best = next;
        }
    }

    if (best == m_open.size()) {
        m_seen.push_back({digest, reply.size, nowMicros, false, 0});
        const bool copy = copyOf != std::numeric_limits<std::int64_t>::min();
        match.outcome = copy ? Outcome::Copy : Outcome::Unasked;
        // A device at rest says the same thing twice: the copy may have
        // been the answer of a request asked before the first came. Such a
        // request is given the time any reply takes now to bring another
        // answer; without one, the copy was its answer.
        // (Never one of a later epoch: the copy cannot be its answer.)
        if (copy)
            for (Request& r : m_open)
                if (r.sentMicros <= copyOf && r.epoch <= copyEpoch && r.shadowedMicros == 0
                    && ((RepliesTo(r.kind) & reply.kind) || refusal))
                    r.shadowedMicros = nowMicros;
        return match;
    }
    m_seen.push_back({digest, reply.size, nowMicros, true, m_open[best].epoch});
    if (reply.kind & (RPL_STATUS | RPL_SPECTRUM))
        for (EpochStatuses& e : m_epochStatuses)
            if (e.epoch == m_open[best].epoch)
                ++e.came;
    match.request = m_open[best];
    if (match.request.waiter && match.request.waiter->abandoned)
        match.request.abandoned = true;
    // An abandoned request's asker has gone; a status or a spectrum is
    // still the device's word (and the request it answers is one no later
    // request waits behind).
    const bool devicesWord = (reply.kind & (RPL_STATUS | RPL_SPECTRUM)) != 0;
    match.outcome = match.request.abandoned && !devicesWord ? Outcome::Abandoned : Outcome::Answered;
    // Judged against the mark as it stands now: a start or clear since the
    // request went puts it before the mark.
    match.request.afterMark = match.request.epoch >= m_markEpoch;
    constexpr std::size_t kKeptTrips = 16;
    if (m_trips.size() >= kKeptTrips)
        m_trips.pop_front();
    m_trips.push_back(nowMicros - match.request.sentMicros);
    Close(best, true, nowMicros);
    return match;
}
