#pragma once
// Small helpers shared by the simulator tests.
#include "ProtocolProbe.h"
#include "sim/DeviceModel.h"
#include "sim/PacketCodec.h"

#include <gtest/gtest.h>

namespace simtest {

// Hands request bytes to the device as the transports do, returns the parsed reply.
inline probe::Reply Ask(sim::DeviceModel& device, const probe::Bytes& request)
{
    sim::Packet packet;
    std::size_t total = 0;
    const auto r = sim::PacketCodec::Decode(request.data(), request.size(), packet, total);
    EXPECT_EQ(r, sim::PacketCodec::Result::Ok);
    const sim::Reply reply = device.Handle(packet);
    return probe::Parse(reply.bytes);
}

inline probe::Reply Ask(sim::DeviceModel& device, int kind, const std::string& text = "",
                        const probe::Target& target = {})
{
    return Ask(device, probe::Request(kind, target, text));
}

inline probe::Target TargetOf(const sim::DeviceSpec& spec)
{
    return probe::Target{spec.model, spec.kb7, spec.Tq4BoardB()};
}

inline std::uint64_t Sum(const std::vector<std::uint32_t>& counts)
{
    std::uint64_t s = 0;
    for (auto c : counts)
        s += c;
    return s;
}

} // namespace simtest
