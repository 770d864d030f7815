#pragma once
// The discovery ("NetFinder") listener: answers a 6-byte identity request
// with one identity record per simulated device, each naming that device's
// own address. Bound with a shared port so that several simulators can all
// hear one broadcast.
#include "sim/DatagramEndpoint.h"
#include "sim/DeviceModel.h"
#include "sim/FaultPlan.h"
#include "sim/RequestLog.h"

#include <vector>

namespace sim {

class DiscoveryListener : public DatagramEndpoint {
public:
    struct Member {
        DeviceModel* device;
        std::uint32_t address;   // host order, the address put into its record
    };

    DiscoveryListener(std::vector<Member> members, FaultPlan* faults, RequestLog* log)
        : m_members(std::move(members)), m_faults(faults), m_log(log)
    {
    }
    ~DiscoveryListener() override { Stop(); }

protected:
    void OnDatagram(const std::uint8_t* data, std::size_t size, std::size_t fullSize,
                    const sockaddr_in& from) override;

private:
    std::vector<Member> m_members;
    FaultPlan* m_faults;
    RequestLog* m_log;
    long m_requests = 0;
};

} // namespace sim
