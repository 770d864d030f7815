#include "tests/support/ConfigSendQueue.h"

#include "device/DppProtocol.h"

#include <utility>

CConfigSendQueue::CConfigSendQueue(IConfigPartLink& link, int ackTimeoutMs) : m_link(link), m_nTimeoutMs(ackTimeoutMs)
{
}

bool CConfigSendQueue::Enqueue(const ConfigPart& part)
{
    return Enqueue(std::vector<ConfigPart>{part});
}

bool CConfigSendQueue::Enqueue(const std::vector<ConfigPart>& parts, ConfigPartAnswer answered)
{
    const auto shared = answered ? std::make_shared<const ConfigPartAnswer>(std::move(answered)) : nullptr;
    for (const ConfigPart& p : parts) {
        if (!p.text.empty())
            m_parts.push_back({p, shared});
    }
    return m_bInFlight || SendNext();
}

bool CConfigSendQueue::SendNext()
{
    if (m_parts.empty() || m_bInFlight)
        return true;
    // In flight before it goes: over USB the acknowledge arrives while the
    // part is being sent, and may already move the queue on. The link gets
    // a copy, which that cannot take away from it.
    m_bInFlight = true;
    m_link.SetAckTimeout(m_nTimeoutMs);
    const ConfigPart part = m_parts.front().part;
    if (!m_link.SendConfigPart(part)) {
        Clear();
        return false;
    }
    return true;
}

void CConfigSendQueue::Finish(bool acknowledged, BYTE code)
{
    if (!m_bInFlight)
        return;
    m_link.SetAckTimeout(0);
    const Entry done = m_parts.front();
    m_parts.pop_front();
    m_bInFlight = false;
    (acknowledged ? m_nAcknowledged : m_nTimedOut) += 1;
    // The sender hears first: the done handler's read-back waits.
    if (acknowledged && done.answered)
        (*done.answered)(CDppProtocol::RefusalText(code));
    m_link.ConfigPartDone(done.part, acknowledged);
    // The done handler may have cleared or refilled the queue.
    SendNext();
}

void CConfigSendQueue::OnAcknowledge(BYTE code)
{
    Finish(true, code);
}

void CConfigSendQueue::OnTimeout()
{
    Finish(false, 0);
}

void CConfigSendQueue::Clear()
{
    if (m_bInFlight)
        m_link.SetAckTimeout(0);
    m_parts.clear();
    m_bInFlight = false;
}
