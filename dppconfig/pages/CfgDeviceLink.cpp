#include "dppconfig/pages/CfgDeviceLink.h"

#include "device/DppConstants.h"
#include "device/IDeviceSession.h"

#include <utility>

CSessionCfgLink::CSessionCfgLink(IDeviceConfiguration& session) : m_session(session) {}

// The record's values are refreshed from the window's read-backs of
// settings, as from any other; the SCA settings are the window's own.

void CSessionCfgLink::AskConfiguration(ReadbackAnswer answer)
{
    m_session.AskReadback(REQ_READBACK_FULL, true, std::move(answer));
}

void CSessionCfgLink::AskScaSettings(ReadbackAnswer answer)
{
    m_session.AskReadback(REQ_READBACK_SCA, false, std::move(answer));
}

void CSessionCfgLink::AskSettings(const std::string& queries, ReadbackAnswer answer)
{
    m_session.AskReadbackOf(queries, true, std::move(answer));
}

void CSessionCfgLink::ClearPendingConfiguration()
{
    m_session.ClearPendingConfiguration();
}

void CSessionCfgLink::SendConfiguration(const std::vector<ConfigPart>& parts, ConfigPartAnswer answered)
{
    if (!parts.empty())
        m_session.EnqueueConfiguration(parts, std::move(answered));
}

void CSessionCfgLink::WhenCarriedOut(std::function<void()> then)
{
    m_session.WhenCarriedOut(std::move(then));
}
