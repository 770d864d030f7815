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
    Request(kMsgInvalidatePlot);
}

void CDisplayRelay::RefreshInfo()
{
    Request(kMsgRefreshInfo);
}

void CDisplayRelay::ActiveComputed()
{
    Request(kMsgActiveComputed);
}

void CDisplayRelay::Request(UINT msg)
{
    std::lock_guard<std::mutex> lock(m_requestMutex);
    m_requests.push_back(msg);
    // Ahead of what the UI thread has queued for the same update (the info
    // pane's own refresh, the repaint): what the requests ask for joins
    // that instead of being queued behind it, for another pass of the
    // event loop.
    if (m_requests.size() == 1 && !::PostMessageAhead(GetSafeHwnd(), msg, 0, 0))
        m_requests.clear(); // nobody left to run it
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
    if (msg == kMsgInvalidatePlot || msg == kMsgRefreshInfo || msg == kMsgActiveComputed)
        RunRequests();
    return 0;
}

void CDisplayRelay::RunRequests()
{
    std::vector<UINT> requests;
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        requests.swap(m_requests);
    }
    for (const UINT msg : requests) {
        // Copies: a handler may replace the functions.
        const std::function<void()> run = msg == kMsgInvalidatePlot ? onInvalidatePlot
                                          : msg == kMsgActiveComputed ? onActiveComputed
                                                                      : onRefreshInfo;
        if (run)
            run();
    }
}
