#pragma once
// The pocket analyser's block protocol on a pseudo-terminal: a 3-byte request
// FD <selector> FF is answered with the 256 bytes of that block, at the
// analyser's 57600 baud. Bytes that do not form a request are skipped.
#include "sim/FaultPlan.h"
#include "sim/PocketMca.h"
#include "sim/PtyEndpoint.h"
#include "sim/RequestLog.h"

#include <vector>

namespace sim {

class PocketTransport : public PtyEndpoint {
public:
    PocketTransport(PocketMca& mca, FaultPlan* faults, RequestLog* log, int baud)
        : PtyEndpoint(baud), m_mca(mca), m_faults(faults), m_log(log)
    {
    }
    ~PocketTransport() override { Stop(); }

protected:
    void OnBytes(const std::uint8_t* data, std::size_t size, std::int64_t nowMs) override;

private:
    PocketMca& m_mca;
    FaultPlan* m_faults;
    RequestLog* m_log;
    std::vector<std::uint8_t> m_pending;
    long m_requests = 0;
};

} // namespace sim
