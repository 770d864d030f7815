#pragma once
// The simulator's own packet encoder and decoder. It shares the numbers of
// the protocol with the program (device/DppConstants.h) but none of its code,
// so that a misreading on one side shows up as a failure on the other.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct Packet {
    std::uint8_t pid1 = 0;
    std::uint8_t pid2 = 0;
    std::vector<std::uint8_t> data;
};

class PacketCodec {
public:
    enum class Result {
        Ok,           // a whole, checked packet
        Incomplete,   // fewer bytes than the header or the length asks for
        BadSync,      // the first two bytes are not the sync pair
        BadLength,    // the length field's high byte has its top bit set
        BadChecksum,  // the sum test failed
    };

    // The two checksum bytes (as one big-endian number) for a packet whose
    // header and data are the first `count` bytes of `bytes`.
    static std::uint16_t Checksum(const std::uint8_t* bytes, std::size_t count);

    // A complete packet: sync, PIDs, big-endian length, data, checksum.
    static std::vector<std::uint8_t> Encode(std::uint8_t pid1, std::uint8_t pid2,
                                            const std::uint8_t* data, std::size_t length);
    static std::vector<std::uint8_t> Encode(std::uint8_t pid1, std::uint8_t pid2,
                                            const std::vector<std::uint8_t>& data)
    {
        return Encode(pid1, pid2, data.data(), data.size());
    }

    // Decodes the packet at the start of `bytes` (of which `count` are
    // available). `total` receives the packet's length (LEN + 8) whenever the
    // header could be read, so that a caller can skip a bad packet.
    static Result Decode(const std::uint8_t* bytes, std::size_t count, Packet& out,
                         std::size_t& total);

    static const char* ResultName(Result r);
};

// "01/01": a PID pair as it appears in logs and fault specs.
std::string PidText(std::uint8_t pid1, std::uint8_t pid2);

} // namespace sim
