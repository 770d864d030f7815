#include "app/update/DisplayRelay.h"

namespace {

CDisplayRelay* g_relay = nullptr;

} // namespace

CDisplayRelay::CDisplayRelay()
{
    if (!g_relay)
        g_relay = this;
}

CDisplayRelay::~CDisplayRelay()
{
    if (g_relay == this)
        g_relay = nullptr;
}

CDisplayRelay* CDisplayRelay::Current()
{
    return g_relay;
}

void CDisplayRelay::Publish(const CPlotView& view, int scaleType, bool exists)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_view = view;
    m_scaleType = scaleType;
    m_exists = exists;
}

void CDisplayRelay::InvalidatePlot()
{
    ::PostMessage(GetSafeHwnd(), kMsgInvalidatePlot, 0, 0);
}

void CDisplayRelay::RefreshInfo()
{
    ::PostMessage(GetSafeHwnd(), kMsgRefreshInfo, 0, 0);
}

bool CDisplayRelay::GetView(CPlotView& view, int& scaleType)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_exists)
        return false;
    view = m_view;
    scaleType = m_scaleType;
    return true;
}

LRESULT CDisplayRelay::WindowProc(UINT msg, WPARAM, LPARAM)
{
    // Copies: a handler may replace the functions.
    if (msg == kMsgInvalidatePlot) {
        if (const auto run = onInvalidatePlot)
            run();
    } else if (msg == kMsgRefreshInfo) {
        if (const auto run = onRefreshInfo)
            run();
    }
    return 0;
}
