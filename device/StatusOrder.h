#pragma once
// Which of the device's statuses were sent after a given moment. The device
// answers requests in the order it receives them, so a status that comes
// answers the oldest request still owed one. A mark divides the requests
// sent before it (the clear and the start of an acquisition) from those
// sent after: a status that answers a request sent before the mark
// describes the device as it was before, however late it arrives. A
// request whose status has not come within the time given is taken as lost,
// so that a lost reply delays the judgement by that time at most.
//
// UI thread only.
#include <cstddef>
#include <cstdint>
#include <deque>

class CStatusOrder {
public:
    // More owed requests than this are not kept: the oldest is taken as lost.
    static constexpr std::size_t kMaxOwed = 256;

    // A request whose reply carries a status has been sent.
    void Asked(std::int64_t nowMicros);
    // Requests sent from now on are after the mark.
    void Mark();
    // A status came: whether it answers a request sent after the last mark.
    // A status that answers no request still owed (its request was taken as
    // lost) counts as after the mark only when a request was sent after it.
    bool Answered(std::int64_t nowMicros, std::int64_t lostAfterMicros);
    // The link has gone: nothing is owed.
    void Forget();
    std::size_t Owed() const { return m_owed.size(); }

private:
    struct Request {
        std::uint64_t number;
        std::int64_t sentMicros;
    };

    std::deque<Request> m_owed;
    std::uint64_t m_nextNumber = 0;
    std::uint64_t m_markNumber = 0;
};
