/*
 * Presents the pocket analyser's memory on top of an Mca. Block cuts the current counts into the
 * 256-byte data block or status block that a selector names, and Group returns raw counts for
 * tests. Both take the mutex and advance the Mca to the shared clock's time before reading, so
 * each reply holds the counts up to the request.
 */
#include "sim/PocketMca.h"

#include "device/DppConstants.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {
void Put32(std::uint8_t* p, double v)
{
    // Floors the value, clamps it to the 32-bit range (negative values become 0), then stores it
    // least significant byte first.
    const auto u = static_cast<std::uint32_t>(std::clamp(std::floor(v), 0.0, 4294967295.0));
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>((u >> (8 * i)) & 0xFF);
}
} // namespace

PocketMca::PocketMca(SimClock& clock, std::uint64_t seed, double rate, std::uint32_t serial,
                     std::uint8_t firmware)
    : m_clock(clock), m_mca(seed ^ 0xB10C5ULL, rate, 4e-6), m_serial(serial), m_firmware(firmware)
{
    McaSettings s;
    s.channels = kChannels;
    m_mca.Configure(s);
    m_mca.Enable(m_clock.Now());
}

std::vector<std::uint32_t> PocketMca::Group(int group)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mca.Advance(m_clock.Now());
    const auto& c = m_mca.Counts();
    // Group g covers channels g*1024 to g*1024+1023, so group 2 is channels 2048 to 3071.
    const auto first = c.begin() + group * POCKET_CHANNELS;
    return {first, first + POCKET_CHANNELS};
}

std::optional<std::array<std::uint8_t, 256>> PocketMca::Block(std::uint8_t selector)
{
    const int group = selector / POCKET_GROUP_STRIDE;
    const int block = selector % POCKET_GROUP_STRIDE;
    // Data blocks are numbered from 0 up to below POCKET_DATA_BLOCKS; the only other block that
    // gets an answer is the status block.
    if (block >= POCKET_DATA_BLOCKS && block != POCKET_STATUS_BLOCK)
        return std::nullopt;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mca.Advance(m_clock.Now());
    const auto& counts = m_mca.Counts();
    std::array<std::uint8_t, 256> out{};
    const std::size_t base = static_cast<std::size_t>(group) * POCKET_CHANNELS;
    if (block == POCKET_STATUS_BLOCK) {
        double sum = 0;
        for (int i = 0; i < POCKET_CHANNELS; ++i)
            sum += counts[base + static_cast<std::size_t>(i)];
        Put32(&out[0], std::round(m_mca.RealTime() * 1000));
        Put32(&out[4], std::round(m_mca.LiveTime() * 1000));
        Put32(&out[8], sum);
        Put32(&out[12], m_mca.FastCount());
        out[16] = static_cast<std::uint8_t>(group);
        Put32(&out[17], m_serial);
        out[21] = m_firmware;
        return out;
    }
    // Block i holds bytes i*256 .. i*256+255 of the group's 3072-byte memory.
    for (std::size_t k = 0; k < POCKET_BLOCK_SIZE; ++k) {
        const std::size_t byte = static_cast<std::size_t>(block) * POCKET_BLOCK_SIZE + k;
        // Counts are capped at Mca::kMaxCount before they are sliced into three bytes. Example:
        // block 1, k 4 is memory byte 260, which is channel 86, and 260 % 3 = 2 selects bits 16 to
        // 23.
        const std::uint32_t c = std::min<std::uint32_t>(counts[base + byte / 3], Mca::kMaxCount);
        out[k] = static_cast<std::uint8_t>((c >> (8 * (byte % 3))) & 0xFF);
    }
    return out;
}

} // namespace sim
