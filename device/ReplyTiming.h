#pragma once
// How long this link's replies take, learned from its own replies: the one
// model that sets every wait for the device (a poll, a clear, a read-back,
// the connect, the configuration window, the about box). A reply is waited
// for as long as the slowest of the last ones of its kind took, twice over,
// and a margin; on a serial line the reply's own bytes take their time on
// top, so a spectrum of 8,192 channels at 9,600 baud is waited for as long as
// it takes to come. A kind of reply not seen yet is waited for as long as the
// link's slowest reply. A kind of reply that did not come within its window
// is waited for twice as long the next time (four times at most), until one
// comes in time: a reply slower than those learned is caught, and learned,
// that way.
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

    // The time each byte takes on the line (0: a link whose transfer time
    // does not count, UDP and USB).
    void SetMicrosPerByte(double micros) { m_microsPerByte = micros < 0 ? 0 : micros; }
    double MicrosPerByte() const { return m_microsPerByte; }

    // A reply of `bytes` bytes came `tripMicros` after its request went;
    // `kind` (RPL_*): it answered its own request of that kind, in time.
    void Answered(std::int64_t tripMicros, std::size_t bytes, unsigned kind = 0);
    // No reply of these kinds came within the window.
    void GivenUp(unsigned kinds);
    // How long a reply of about `bytes` bytes, of these kinds, is waited
    // for.
    std::int64_t WindowMicros(std::size_t bytes = 0, unsigned kinds = 0) const;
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
    }

private:
    static constexpr int kMostBackoff = 4;
    struct Kind {
        std::deque<std::int64_t> latencies;
        // How many times longer than learned it is waited for.
        int backoff = 1;
    };
    static void Keep(std::deque<std::int64_t>& latencies, std::int64_t latency);
    static std::int64_t Longest(const std::deque<std::int64_t>& latencies);

    std::deque<std::int64_t> m_all;
    std::map<unsigned, Kind> m_kinds;
    double m_microsPerByte = 0;
};
