#include "dppconfig/pages/CfgDeviceLink.h"

#include "device/IDeviceSession.h"

#include <utility>

CSessionCfgLink::CSessionCfgLink(IDeviceConfiguration& session) : m_session(session) {}

void CSessionCfgLink::RequestReadback()
{
    m_session.ReadBackConfiguration();
}

void CSessionCfgLink::RequestScaReadback()
{
    m_session.ReadBackSca();
}

void CSessionCfgLink::RequestSettingReadback(const std::string& queries)
{
    m_session.PostReadBackSetting(queries);
}

CReadbackTicket CSessionCfgLink::AskSettingReadback(const std::string& queries)
{
    // The record's values are refreshed from the answer, as from any
    // read-back of the window's.
    return m_session.AskReadbackTicketOf(queries, true);
}

void CSessionCfgLink::ClearPendingConfiguration()
{
    m_session.ClearPendingConfiguration();
}

bool CSessionCfgLink::TakeReadback(std::string& text) const
{
    return m_session.TakeReadback(text);
}

void CSessionCfgLink::SendConfiguration(const std::vector<ConfigPart>& parts, ConfigPartAnswer answered)
{
    if (!parts.empty())
        m_session.EnqueueConfiguration(parts, std::move(answered));
}

bool CSessionCfgLink::SendPending() const
{
    return m_session.ConfigSendBusy();
}

int CSessionCfgLink::ReplyWindowMs() const
{
    return static_cast<int>(m_session.ReplyWindowMs());
}
