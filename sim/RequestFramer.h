#pragma once
// Cuts request packets out of a byte stream (the serial link), the way a
// device's receiver does: noise before a sync pair is skipped, a packet with a
// bad length or checksum is answered with an error and dropped, and a packet
// that stops arriving half-way is forgotten after a pause.
#include "sim/PacketCodec.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

class RequestFramer {
public:
    struct Event {
        bool ok = false;            // a request (packet) or an error to acknowledge
        Packet packet;
        std::uint8_t ackCode = 0;   // for errors: the acknowledge code to send back
        PacketCodec::Result result = PacketCodec::Result::Ok;
    };

    // Largest request data a device takes (a misc-data block).
    explicit RequestFramer(std::size_t maxData = 512) : m_maxData(maxData) {}

    // Adds received bytes; `nowMs` stamps them for the stall check.
    void Feed(const std::uint8_t* bytes, std::size_t count, std::int64_t nowMs);
    // The next complete request or error, if any.
    std::optional<Event> Next();
    // Forgets a partial packet that has seen no new byte for `stallMs`.
    void Expire(std::int64_t nowMs, std::int64_t stallMs);
    bool HasPartial() const { return !m_buffer.empty(); }
    std::int64_t LastByteMs() const { return m_lastByteMs; }
    // Bytes skipped as noise so far.
    std::size_t SkippedBytes() const { return m_skipped; }

private:
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_maxData;
    std::size_t m_skipped = 0;
    std::int64_t m_lastByteMs = 0;
};

} // namespace sim
