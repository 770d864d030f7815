/*
 * Takes each decoded request from a transport through logging, the fault plan's lose and refuse
 * checks, the device model, and then the fault plan's decision on the reply. It returns the
 * packets to send and whether to take the link down. Serve and ServeError both end in Finish,
 * which counts replies per transport name under a mutex. With no fault plan, or an empty one, the
 * reply goes out unchanged with no delay.
 */
#include "sim/DeviceService.h"

namespace sim {

DeviceService::DeviceService(DeviceModel& device, FaultPlan* faults, RequestLog* log)
    : m_device(device), m_faults(faults), m_log(log)
{
}

void DeviceService::Note(const std::string& transport, const std::string& peer, const std::string& text)
{
    if (m_log)
        m_log->Note(transport, peer, text);
}

Exchange DeviceService::Serve(const std::string& transport, const std::string& peer,
                              const Packet& request)
{
    const std::string name = DeviceModel::RequestName(request);
    if (m_log)
        m_log->Request(transport, peer, request, name, DeviceModel::CarriesText(request));
    // An identity query does not count as a connection, everything else does.
    if (m_faults && m_faults->LosesRequest(name, PidText(request.pid1, request.pid2))) {
        Note(transport, peer, "fault lose on the way in (" + name + ")");
        // A lost request gives an empty Exchange: nothing is sent, Finish's counter does not move,
        // and the link stays up.
        return {};
    }
    if (m_faults) {
        // Zero means no refusal. A nonzero code is sent as an error acknowledge instead of the
        // device's answer, and Handle is never called.
        if (const std::uint8_t code = m_faults->RefusesRequest(name, PidText(request.pid1, request.pid2))) {
            Note(transport, peer, "fault refuse with acknowledge " + std::to_string(code) + " (" + name + ")");
            return Finish(transport, peer, m_device.ErrorAck(code), name, PidText(request.pid1, request.pid2));
        }
    }
    // Transport names starting with "udp" count as network links; the contact time feeds the
    // identity record's interface status.
    if (transport.compare(0, 3, "udp") == 0 && name != "REQ_NETFINDER_PACKET")
        m_device.NoteNetworkContact();
    const Reply reply = m_device.Handle(request);
    return Finish(transport, peer, reply, name, PidText(request.pid1, request.pid2));
}

Exchange DeviceService::ServeError(const std::string& transport, const std::string& peer,
                                   std::uint8_t ackCode, const std::string& what)
{
    Note(transport, peer, "bad request: " + what);
    return Finish(transport, peer, m_device.ErrorAck(ackCode), "BAD_REQUEST", "--/--");
}

Exchange DeviceService::Finish(const std::string& transport, const std::string& peer,
                               const Reply& reply, const std::string& requestName,
                               const std::string& pidText)
{
    long count = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The count is kept per transport name, so the third reply on one link gets 3 whatever
        // other links did. Refused and bad requests are counted too.
        count = ++m_requestsOnLink[transport];
    }
    Exchange ex;
    if (!m_faults || m_faults->Empty()) {
        ex.out.push_back(Outgoing{reply.bytes, 0});
        return ex;
    }
    const FaultPlan::Decision d = m_faults->Decide(requestName, pidText, count);
    for (const auto& f : d.applied)
        Note(transport, peer, "fault " + f + " on " + reply.name + " (" + requestName + ")");
    // Apply may return several packets or none, and each gets the decision's delay.
    for (auto& bytes : m_faults->Apply(d, reply.bytes))
        ex.out.push_back(Outgoing{std::move(bytes), d.delayMs});
    ex.disconnect = d.disconnect;
    return ex;
}

} // namespace sim
