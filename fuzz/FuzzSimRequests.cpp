// Arbitrary bytes on the simulated device's serial line: whatever arrives,
// every answer is one well-formed packet that fits the program's receive
// buffer, and the device never reads or writes out of bounds.
#include "device/DppConstants.h"
#include "sim/DeviceModel.h"
#include "sim/PacketCodec.h"
#include "sim/RequestFramer.h"
#include "sim/SimClock.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    sim::ManualClock clock;
    sim::DeviceSpec spec = sim::DeviceSpec::ForModel(5 + static_cast<int>(size % 6));
    spec.rate = 2000;
    sim::DeviceModel device(spec, clock);
    sim::RequestFramer framer;
    // Feed in uneven pieces, as a serial line delivers them.
    std::size_t pos = 0, step = 1;
    while (pos < size) {
        const std::size_t n = std::min(step, size - pos);
        framer.Feed(data + pos, n, static_cast<std::int64_t>(pos));
        pos += n;
        step = step % 13 + 1;
        while (auto ev = framer.Next()) {
            const sim::Reply reply = ev->ok ? device.Handle(ev->packet) : device.ErrorAck(ev->ackCode);
            sim::Packet parsed;
            std::size_t total = 0;
            if (sim::PacketCodec::Decode(reply.bytes.data(), reply.bytes.size(), parsed, total) !=
                    sim::PacketCodec::Result::Ok ||
                total != reply.bytes.size() || total > DPP_RX_BUFFER_SIZE)
                std::abort();
            clock.Advance(0.25);
        }
    }
    return 0;
}
