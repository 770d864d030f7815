#pragma once
// The older pocket multichannel analyser, as far as its block protocol shows
// it: a 4096-channel memory read as four groups of 1024 channels, each group
// as twelve 256-byte data blocks (three bytes per channel, least significant
// first) and one status block. It counts from power-up. Thread-safe.
//
// Status block layout (little-endian): 0-3 real time in ms, 4-7 live time in
// ms, 8-11 counts in the group, 12-15 input (fast) count, 16 group number,
// 17-20 serial number, 21 firmware version byte, the rest zero.
#include "sim/Mca.h"
#include "sim/SimClock.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

namespace sim {

class PocketMca {
public:
    static constexpr int kChannels = 4096;

    PocketMca(SimClock& clock, std::uint64_t seed, double rate, std::uint32_t serial,
              std::uint8_t firmware);

    // The 256 bytes a selector names, or nothing for a selector without a block.
    std::optional<std::array<std::uint8_t, 256>> Block(std::uint8_t selector);

    // The 1024 counts of a group (for tests), brought up to now.
    std::vector<std::uint32_t> Group(int group);

private:
    SimClock& m_clock;
    std::mutex m_mutex;
    Mca m_mca;
    std::uint32_t m_serial;
    std::uint8_t m_firmware;
};

} // namespace sim
