#pragma once
// The requests sent to the device and the replies that answer them. A reply
// does not name its request: the device answers each request once and in
// the order it got them, but on the way a reply may be lost, doubled, or
// late behind later ones. So each reply is matched here to the oldest open
// request it fits: one whose reply is of its kind (a read-back only to a
// query that asked for the keys it carries). After a lost reply that takes
// the next reply for the lost one's: a reply is then taken for an earlier
// request than its own, never for a later one, so nothing it shows is
// taken for newer than it is. A reply that is a byte-for-byte copy of one
// that came a moment before answers no request sent before that one came:
// it is the network's copy. A reply that fits no open request is left
// aside: nobody asked for it (any more).
//
// Every request keeps what its owner needs once the reply comes: what a
// read-back is for (and the asker's own answer), whether it went after the
// last start or clear of this program, and its epoch: the requests that may
// set the device's counts back (a clear, a start, a configuration, a packet
// whose content is not known here) each begin a new one, so a status that
// answers a request of a later epoch than another's may show the counts gone
// back by this program's doing, and one of the same epoch may not. That
// holds only while no status of an earlier epoch is still owed when a
// request for a status of the new one goes: the session asks for none until
// those have come or are lost (StatusOwedFromEarlierEpoch), so a late reply
// can never be taken for a request of a later epoch. A copy of a reply that
// answered a request of one epoch answers none of a later one either.
//
// How long replies take is known here only: a request whose reply has not
// come within the time given is lost, and the time the last replies took
// decides how long a request whose answer may have been a copy still waits.
// Waiters ask about their own request by its ticket; whether a reply
// answers the request someone waits for (its own, or one taken for an
// earlier request's whose own was lost) is decided here too.
//
// UI thread only.
#include "device/ReadbackTicket.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What a configuration read-back reply is for.
enum class ReadbackPurpose : std::uint8_t {
    // Not a read-back.
    None,
    // The device record's values only.
    Values,
    // The "DPP Configuration" box.
    Display,
    // The configuration-and-status block of a spectrum file.
    File,
    // The configuration text of a printout.
    Print,
    // The read-back text a window takes (TakeReadback).
    Text,
    // The SCA settings (TakeReadback says that they came).
    Sca,
    // The asker's own answer, with the raw text.
    Requester,
};

class CRequestLedger {
public:
    using Ticket = std::uint64_t;
    static constexpr Ticket kNoTicket = 0;
    // A copy of a reply that comes this soon after it is the network's.
    static constexpr std::int64_t kCopyWindowMicros = 100000;
    // What a reply's time may exceed twice the longest the last replies
    // took (ReplyWindowMicros).
    static constexpr std::int64_t kCopyGraceMicros = 100000;
    // Open requests kept at most; beyond, the oldest is taken as lost.
    static constexpr std::size_t kMaxOpen = 256;

    struct Request {
        Ticket ticket = kNoTicket;
        int kind = -1;
        std::int64_t sentMicros = 0;
        // Sent after the last start or clear of this program (as it stood
        // when the reply came).
        bool afterMark = false;
        // The requests that may set the device's counts back sent before
        // it (its own not counted: its reply shows the device before it).
        std::uint64_t epoch = 0;
        ReadbackPurpose purpose = ReadbackPurpose::None;
        // A requester's read-back also refreshes the record's values.
        bool takeValues = true;
        // Who waits for a read-back's answer (null: nobody).
        std::shared_ptr<CReadbackWaiter> waiter;
        // The keys a read-back asks for, in order.
        std::vector<std::string> keys;
        // Nobody waits for the reply any more: it is taken from the line and
        // left aside.
        bool abandoned = false;
        // When a copy came that may have been its answer (0: none).
        std::int64_t shadowedMicros = 0;
    };

    // What came: the reply kind word (RPL_*), the acknowledge code of an
    // acknowledge, the reply's bytes, and a read-back's text.
    struct Reply {
        unsigned kind = 0;
        BYTE ackCode = 0;
        const BYTE* bytes = nullptr;
        std::size_t size = 0;
        const std::string* readbackText = nullptr;
    };

    enum class Outcome {
        // It answers the open request handed back.
        Answered,
        // The same bytes as a reply that came a moment before, and no
        // request sent since that one came: the network's copy.
        Copy,
        // It fits no open request (late, doubled past the window, or never
        // asked for).
        Unasked,
        // It answers the request handed back, whose asker has gone: what it
        // asked for is nobody's now. (A status or a spectrum is still the
        // device's word, and is Answered.)
        Abandoned,
    };
    struct Match {
        Outcome outcome = Outcome::Unasked;
        Request request;
    };

    // Whether a request of this kind may set the device's counts back.
    static bool MayClear(int kind);
    // The reply kinds (RPL_*) that answer a request of this kind, besides an
    // acknowledge that refuses it.
    static unsigned RepliesTo(int kind);
    // The keys of a query or read-back text ("KEY=?;KEY=value;").
    static std::vector<std::string> Keys(const std::string& text);

    // A request has gone; its ticket. The query text names a read-back's
    // keys.
    Ticket Sent(int kind, std::int64_t nowMicros, ReadbackPurpose purpose = ReadbackPurpose::None,
                const std::string& query = {}, std::shared_ptr<CReadbackWaiter> waiter = {},
                bool takeValues = true);
    // A reply came: the request it answers (closed), or why none.
    Match Answer(const Reply& reply, std::int64_t nowMicros, std::int64_t lostAfterMicros);

    // Requests sent from now on go after the mark (a start or a clear).
    void Mark();
    // The epoch requests sent now go in.
    std::uint64_t Epoch() const { return m_epoch; }
    // Fewer replies carrying a status have come for the requests of an
    // earlier epoch than those that asked for one, and the last of them is
    // not overdue: a status asked for now could be overtaken by such a
    // reply, and that reply taken for the new request's. (Replies are
    // counted, not requests closed: a request taken as answered by a copy,
    // or another's reply taken for its own, may still have its own answer
    // on the way.)
    bool StatusOwedFromEarlierEpoch(std::int64_t nowMicros) const;
    // How long a reply is still looked for once its request went: twice the
    // longest time the last replies took, and a margin. A request that has
    // waited longer is overdue (its reply most likely lost); one whose answer
    // may have been a copy waits no longer than this for another.
    std::int64_t ReplyWindowMicros() const { return LongestTrip() * 2 + kCopyGraceMicros; }
    // The longest time the last replies took from their request (as
    // matched: never shorter than their own request's, but for a reply
    // overtaken on the way); 0 before any.
    std::int64_t LongestTrip() const;
    // The middle one of those times; 0 before any.
    std::int64_t TypicalTrip() const;
    // Open requests sent longer ago than lostAfter are lost.
    void Expire(std::int64_t nowMicros, std::int64_t lostAfterMicros);
    // The link has gone: every open request is lost.
    void Forget();
    // The request's reply is not wanted any more; it is still taken off the
    // line when it comes.
    void Abandon(Ticket ticket);

    // Whether the request still waits for its reply, and whether its reply
    // came (false for a lost one, or one too old to be known).
    bool IsOpen(Ticket ticket) const;
    bool WasAnswered(Ticket ticket) const;
    // Asked by a waiter whose wait has ended: whether the request's reply
    // came, also when it was taken for an earlier request's (whose own was
    // lost on the way, so that each reply since has been taken for the
    // request before its own); such a request is then closed as answered.
    bool Came(Ticket ticket);
    // Whether a reply matched to `matched` answers the request `awaited`
    // someone waits for: it is that request's, or it was taken for an
    // earlier one's and came after the awaited one went (which is then
    // closed as answered).
    bool Answers(const Request& matched, Ticket awaited);
    std::size_t OpenCount() const { return m_open.size(); }
    Ticket LastTicket() const { return m_next - 1; }

private:
    struct Seen {
        std::uint64_t digest;
        std::size_t size;
        std::int64_t arrivedMicros;
        // The epoch of the request it answered (none: it answered nothing).
        bool answered;
        std::uint64_t epoch;
    };
    // A request still open whose kind of reply came after it went, taken
    // for an earlier request's: it is taken as answered. Whether it was.
    bool Supersede(Ticket ticket);
    // Whether a read-back reply with these keys may answer a query of those.
    static bool KeysFit(const std::vector<std::string>& asked, const std::vector<std::string>& got);
    void Close(std::size_t index, bool answered, std::int64_t nowMicros);

    std::deque<Request> m_open;
    Ticket m_next = 1;
    // Per epoch of late: the requests that asked for a status, the replies
    // that answered them, and when the last of them went.
    struct EpochStatuses {
        std::uint64_t epoch;
        unsigned asked;
        unsigned came;
        std::int64_t lastSentMicros;
    };
    std::deque<EpochStatuses> m_epochStatuses;
    // The epoch requests go in now, and the one of the last mark.
    std::uint64_t m_epoch = 0;
    std::uint64_t m_markEpoch = 0;
    // Replies that came lately, for telling the network's copies.
    std::deque<Seen> m_seen;
    // The time the last answers took.
    std::deque<std::int64_t> m_trips;
    // Requests closed lately with their reply, newest last.
    struct Closed {
        Ticket ticket;
        int kind;
        std::int64_t closedMicros;
    };
    std::deque<Closed> m_answered;
};
