/*
 * Runs one worker that repeatedly scans the spectra list for a dirty spectrum and processes the
 * first it finds, holding only that spectrum's lock, then reports to the sink. The constructor
 * starts the worker, which sleeps until the first Signal; a scan that finds nothing after work was
 * done asks the sink for one repaint, then waits again. The destructor raises the stop flag and
 * signals unless the worker has ended, then joins it.
 */
#include "app/update/UpdateThread.h"

#include "hub/GlobalData.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumHooks.h"

#include <mutex>

namespace {

// Expression spectra compute their channels from their operands; the
// expression language gives the spectrum its evaluation.
template <typename S>
void Evaluate(S& s)
{
    // Chosen at compile time: a type without EvaluateExpression only has its flag cleared, so it
    // is not asked again.
    if constexpr (requires { s.EvaluateExpression(); })
        s.EvaluateExpression();
    else
        s.m_bEvaluate = 0;
}

} // namespace

CUpdateSink::~CUpdateSink() = default;

CUpdateThread::CUpdateThread(CUpdateSink* sink) : CUpdateThread(sink, g_Data.spectraList, g_Data.bStopUpdateThread)
{
}

CUpdateThread::CUpdateThread(CUpdateSink* sink, CSpectraList& list, std::atomic<int>& stop)
    : m_sink(sink), m_list(list), m_stop(stop)
{
    // Started in the body, so every member the worker uses is already constructed.
    m_worker = std::thread(&CUpdateThread::ThreadProc, this);
}

CUpdateThread::~CUpdateThread()
{
    if (!m_bFinished.load()) {
        m_stop.store(1);
        Signal();
    }
    // The event stays until the worker can no longer wait on it.
    if (m_worker.joinable())
        m_worker.join();
}

void CUpdateThread::Signal()
{
    m_event.Set();
}

void CUpdateThread::Wait()
{
    m_event.Wait(-1);
}

unsigned CUpdateThread::ThreadProc(CUpdateThread* self)
{
    self->Run();
    return 0;
}

void CUpdateThread::Run()
{
    // Dirty spectra that exist at start are left alone until the first Signal.
    Wait();
    // Set when a dirty spectrum is taken and cleared only once the repaint is asked for: scan 1
    // processes A, scan 2 finds nothing and requests one InvalidatePlot.
    int pending = 0;
    for (;;) {
        m_list.Lock();
        const int count = m_list.m_nCount;
        CSpectrum* found = nullptr;
        bool active = false;
        for (int i = 0; i < count; ++i) {
            CSpectrum* s = m_list.m_apSpectra[i];
            if (!s)
                continue;
            s->Lock();
            pending |= s->m_bDirty;
            if (s->m_bDirty) {
                found = s;
                active = m_list.m_pActive == s;
                break; // keeps this spectrum's lock
            }
            s->Unlock();
        }
        if (found) {
            m_list.Unlock();
            found->m_bDirty = 0;
            // After a stop the spectrum is still taken and its flag cleared, but nothing is built.
            if (!m_stop.load())
                ProcessSpectrum(found, active);
            found->Unlock();
        } else if (pending) {
            pending = 0;
            m_list.Unlock();
            if (m_sink)
                m_sink->InvalidatePlot();
        } else {
            m_list.Unlock();
        }
        if (m_stop.load())
            break;
        // After processing, the next scan follows at once, so all dirty spectra are drained before
        // the worker sleeps.
        if (!found)
            Wait();
        if (m_stop.load())
            break;
    }
    // Set only after the loop, once the worker can no longer wait on the event.
    m_bFinished.store(1);
}

void CUpdateThread::ProcessSpectrum(CSpectrum* s, bool active)
{
    const bool evaluate = s->m_bEvaluate != 0;
    if (evaluate)
        Evaluate(*s);
    if (!s->m_bDataValid)
        return;
    if (active && m_sink) {
        // ActiveComputed is called before RefreshInfo, and only after an evaluation.
        if (evaluate)
            m_sink->ActiveComputed();
        m_sink->RefreshInfo();
    }
    CPlotView view;
    int scale = 0;
    // While no plot is published, GetView is false and no display points are built.
    if (m_sink && m_sink->GetView(view, scale))
        s->BuildDisplayPoints(view, scale);
}

void DeleteHubUpdateThread()
{
    if (!CGlobalData::Exists() || !g_Data.pUpdateThread)
        return;
    {
        // Signals come under this lock: none can be under way below.
        std::lock_guard<std::mutex> lock(CSpectraList::SignalLock());
        // Cleared under the lock signals are sent under, so none can reach the thread that is
        // deleted next.
        SpectrumHooks().signalUpdate = nullptr;
    }
    delete g_Data.pUpdateThread;
    g_Data.pUpdateThread = nullptr;
}
