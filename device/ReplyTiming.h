#pragma once
// How long this link's replies take, learned from its own replies: the one
// model that sets every wait for the device (a poll, a clear, a read-back,
// the connect). A reply is expected
// within its window: as long as the slowest of the last ones of its kind
// took, twice over, and a margin; on a serial line the reply's own bytes take
// their time on top, so a spectrum of 8,192 channels at 9,600 baud is
// expected as long as it takes to come. A kind of reply not seen yet is
// expected as long as the link's slowest reply.
//
// A reply that has not come within its window is still owed: a reply names
// no request, so another request sent now would take it for its own when it
// comes. It is waited for until the owed time has passed (OwedMicros): at
// first long enough for a device that turns slow all at once. A reply that
// did not come in all that time shows that this link loses replies rather
// than delays them: from then on a reply is owed twice its window, no
// longer, as a link that loses datagrams would otherwise spend its time
// waiting for replies that never come. A reply that comes late teaches the
// window its trip, so the next one of its kind is expected (and owed) that
// late.
//
// No clock of its own: times are given in monotonic microseconds.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>

class CReplyTiming {
public:
    // Before any reply has come.
    static constexpr std::int64_t kFirstWindowMicros = 1000000;
    // Never shorter: a loaded machine delays a fast device's replies too.
    static constexpr std::int64_t kMinWindowMicros = 300000;
    static constexpr std::int64_t kMarginMicros = 100000;
    // Trips remembered: enough to carry a burst of slow replies, few enough
    // that a link that becomes fast again is trusted again soon.
    static constexpr std::size_t kKeptTrips = 16;
    // How long a reply is owed before this link has lost one.
    static constexpr std::int64_t kFirstOwedMicros = 6000000;

    // The time each byte takes on the line (0: a link whose transfer time
    // does not count, UDP and USB).
    void SetMicrosPerByte(double micros) { m_microsPerByte = micros < 0 ? 0 : micros; }
    double MicrosPerByte() const { return m_microsPerByte; }

    // A reply of `bytes` bytes came `tripMicros` after its request went;
    // `kind` (RPL_*): it answered its own request of that kind (in its
    // window or later). 0: another request's reply, come after its request
    // was given up.
    void Answered(std::int64_t tripMicros, std::size_t bytes, unsigned kind = 0);
    // A request's reply did not come in all the time it was owed: the next
    // is owed twice its window.
    void Lost() { m_owedFloorMicros = 0; }
    // How long a reply of about `bytes` bytes, of these kinds, is expected
    // to take at most.
    std::int64_t WindowMicros(std::size_t bytes = 0, unsigned kinds = 0) const;
    // How long a request expected within `windowMicros` is owed its reply.
    std::int64_t OwedMicros(std::int64_t windowMicros) const;
    // The time `bytes` bytes take on the line.
    std::int64_t TransferMicros(std::size_t bytes) const;
    // The slowest of the last trips of any kind, less their bytes' time (0
    // before any).
    std::int64_t LongestLatencyMicros() const;
    // The link changed: nothing learned holds.
    void Forget()
    {
        m_all.clear();
        m_kinds.clear();
        m_owedFloorMicros = kFirstOwedMicros;
    }

private:
    static void Keep(std::deque<std::int64_t>& latencies, std::int64_t latency);
    static std::int64_t Longest(const std::deque<std::int64_t>& latencies);

    std::deque<std::int64_t> m_all;
    std::map<unsigned, std::deque<std::int64_t>> m_kinds;
    double m_microsPerByte = 0;
    std::int64_t m_owedFloorMicros = kFirstOwedMicros;
};
