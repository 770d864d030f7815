/*
 * Builds and checks the framed packets the simulated device exchanges. Encode lays out the sync
 * pair, the PIDs, a big-endian length, the data and a trailing checksum that Checksum computes.
 * Decode reverses that layout and reports whether a byte run is a valid packet, an incomplete one,
 * or a bad one and why. ResultName and PidText turn results and PID pairs into log text.
 */
#include "sim/PacketCodec.h"

#include "device/DppConstants.h"

#include <cstdio>

namespace sim {

std::uint16_t PacketCodec::Checksum(const std::uint8_t* bytes, std::size_t count)
{
    // Example: bytes summing to 0x1234 give 0xEDCC, and a sum of zero gives 0.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += bytes[i];
    // Two's complement of the 16-bit sum: adding it back gives 0 mod 65536.
    return static_cast<std::uint16_t>((0x10000u - (sum & 0xFFFFu)) & 0xFFFFu);
}

std::vector<std::uint8_t> PacketCodec::Encode(std::uint8_t pid1, std::uint8_t pid2,
                                              const std::uint8_t* data, std::size_t length)
{
    std::vector<std::uint8_t> out;
    out.reserve(length + DPP_FRAME_OVERHEAD);
    out.push_back(DPP_SYNC1);
    out.push_back(DPP_SYNC2);
    out.push_back(pid1);
    out.push_back(pid2);
    out.push_back(static_cast<std::uint8_t>((length >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(length & 0xFF));
    if (length > 0)
        out.insert(out.end(), data, data + length);
    // The checksum covers the six header bytes and the data, and is computed before its own two
    // bytes are appended.
    const std::uint16_t chk = Checksum(out.data(), out.size());
    out.push_back(static_cast<std::uint8_t>(chk >> 8));
    out.push_back(static_cast<std::uint8_t>(chk & 0xFF));
    return out;
}

PacketCodec::Result PacketCodec::Decode(const std::uint8_t* bytes, std::size_t count,
                                        Packet& out, std::size_t& total)
{
    total = 0;
    if (count < 2)
        return Result::Incomplete;
    if (bytes[0] != DPP_SYNC1 || bytes[1] != DPP_SYNC2)
        return Result::BadSync;
    if (count < DPP_HEADER_SIZE)
        return Result::Incomplete;
    // This is rejected before `total` is set, so a BadLength result leaves it at 0.
    if (bytes[4] >= DPP_LEN_HIGH_LIMIT)
        return Result::BadLength;
    const std::size_t length = (static_cast<std::size_t>(bytes[4]) << 8) | bytes[5];
    total = length + DPP_FRAME_OVERHEAD;
    if (count < total)
        return Result::Incomplete;
    // Adding the received checksum, read big-endian, to the byte sum must give 0 in the low 16
    // bits; for example 0x1234 plus 0xEDCC is 0x10000.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < DPP_HEADER_SIZE + length; ++i)
        sum += bytes[i];
    sum += (static_cast<std::uint32_t>(bytes[DPP_HEADER_SIZE + length]) << 8) |
           bytes[DPP_HEADER_SIZE + length + 1];
    if ((sum & 0xFFFFu) != 0)
        return Result::BadChecksum;
    out.pid1 = bytes[2];
    out.pid2 = bytes[3];
    out.data.assign(bytes + DPP_HEADER_SIZE, bytes + DPP_HEADER_SIZE + length);
    return Result::Ok;
}

const char* PacketCodec::ResultName(Result r)
{
    switch (r) {
    case Result::Ok: return "ok";
    case Result::Incomplete: return "incomplete";
    case Result::BadSync: return "sync error";
    case Result::BadLength: return "length error";
    case Result::BadChecksum: return "checksum error";
    }
    return "?";
}

std::string PidText(std::uint8_t pid1, std::uint8_t pid2)
{
    // "XX/XX" and its terminator need six bytes.
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X/%02X", pid1, pid2);
    return buf;
}

} // namespace sim
