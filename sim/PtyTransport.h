#pragma once
// The device's serial port on a pseudo-terminal: requests are cut from the
// byte stream, each answered with exactly one reply.
#include "sim/DeviceService.h"
#include "sim/PtyEndpoint.h"
#include "sim/RequestFramer.h"

namespace sim {

class PtyTransport : public PtyEndpoint {
public:
    PtyTransport(DeviceService& service, int baud) : PtyEndpoint(baud), m_service(service) {}
    ~PtyTransport() override { Stop(); }

    // A partial request that sees no byte for this long is dropped.
    static constexpr std::int64_t kStallMs = 1000;

protected:
    void OnBytes(const std::uint8_t* data, std::size_t size, std::int64_t nowMs) override;
    void OnIdle(std::int64_t nowMs) override;
    std::int64_t NextIdleMs() const override;

private:
    DeviceService& m_service;
    RequestFramer m_framer;
};

} // namespace sim
