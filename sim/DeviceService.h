#pragma once
// What every transport does with a request: log it, let the device answer,
// and apply the fault plan to the answer. The transport then only moves bytes.
#include "sim/DeviceModel.h"
#include "sim/FaultPlan.h"
#include "sim/RequestLog.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

struct Outgoing {
    std::vector<std::uint8_t> bytes;
    int delayMs = 0;
};

struct Exchange {
    std::vector<Outgoing> out;     // replies to send, in order
    bool disconnect = false;       // take the link down after sending them
};

class DeviceService {
public:
    DeviceService(DeviceModel& device, FaultPlan* faults, RequestLog* log);

    // One request from `peer` on the transport named `transport`.
    Exchange Serve(const std::string& transport, const std::string& peer, const Packet& request);
    // A request that could not be read (framing): answered with an error acknowledge.
    Exchange ServeError(const std::string& transport, const std::string& peer,
                        std::uint8_t ackCode, const std::string& what);
    // A line for the log (connections, closures).
    void Note(const std::string& transport, const std::string& peer, const std::string& text);

    DeviceModel& Device() { return m_device; }

private:
    Exchange Finish(const std::string& transport, const std::string& peer, const Reply& reply,
                    const std::string& requestName, const std::string& pidText);

    DeviceModel& m_device;
    FaultPlan* m_faults;
    RequestLog* m_log;
    std::mutex m_mutex;
    std::map<std::string, long> m_requestsOnLink;
};

} // namespace sim
