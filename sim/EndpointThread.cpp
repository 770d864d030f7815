/*
 * Runs the endpoint's worker thread. Stop sets the flag and signals the wake-up so a waiting Run
 * loop exits.
 */
#include "sim/EndpointThread.h"

namespace sim {

EndpointThread::~EndpointThread()
{
    Stop();
}

void EndpointThread::StartThread()
{
    if (m_thread.joinable())
        return;
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
}

void EndpointThread::Stop()
{
    m_stop = true;
    m_wakeup.Signal();
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace sim
