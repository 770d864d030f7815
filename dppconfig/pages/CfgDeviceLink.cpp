#include "dppconfig/pages/CfgDeviceLink.h"

#include "core/AppMessages.h"
#include "platform/MsgTarget.h"

#include <utility>

CFrameCfgLink::CFrameCfgLink(HWND frame, SendParts send, Pending pending)
    : m_hFrame(frame), m_send(std::move(send)), m_pending(std::move(pending))
{
}

void CFrameCfgLink::RequestReadback()
{
    ::SendMessage(m_hFrame, WM_READBACK_CONFIGURATION, 0, 0);
}

void CFrameCfgLink::RequestScaReadback()
{
    ::SendMessage(m_hFrame, WM_READBACK_SCA, 0, 0);
}

void CFrameCfgLink::RequestSettingReadback()
{
    ::PostMessage(m_hFrame, WM_READBACK_SETTING, 0, 0);
}

void CFrameCfgLink::SendConfiguration(const std::vector<ConfigPart>& parts)
{
    if (m_send && !parts.empty())
        m_send(parts);
}

bool CFrameCfgLink::SendPending() const
{
    return m_pending && m_pending();
}
