#pragma once
// The display update thread: takes the costly per-spectrum work of the
// display off the UI thread. Whoever changes a spectrum or the view marks
// the spectrum dirty and wakes the thread (CSpectrum::RefreshViews); the
// thread takes the dirty spectra one per scan, first in list order,
// re-evaluates expression spectra, rebuilds their display points, has the
// info pane refreshed when the spectrum is the current one, and when a scan
// finds nothing more to do after having done something, has the plot
// repainted once.
//
// The thread never touches a window: it hands the repaint and the refresh
// to its sink, which queues them to the UI thread, and reads the plot's
// view from the sink, where the UI thread publishes it. Lock order: the
// spectra list's lock, then one spectrum's lock; the list's lock is let go
// before the spectrum is processed. No widgets.
#include "platform/Sync.h"

#include <atomic>
#include <thread>

class CSpectraList;
class CSpectrum;
struct CPlotView;

// What the thread asks of the windows. Called on the worker thread.
class CUpdateSink {
public:
    virtual ~CUpdateSink();
    // The plot is to be repainted (CPlot::InvalidatePlot on the UI thread).
    virtual void InvalidatePlot() = 0;
    // The info pane is to be redrawn (CInfo::RefreshInfo on the UI thread).
    virtual void RefreshInfo() = 0;
    // The current spectrum's channels were computed anew (an expression
    // evaluated): a scale that waited for them can be taken now.
    virtual void ActiveComputed() {}
    // The plot's size, view and scale type as last published; false while
    // there is no plot.
    virtual bool GetView(CPlotView& view, int& scaleType) = 0;
};

class CUpdateThread {
public:
    // Starts the worker on the hub's spectra list and stop flag. The sink
    // (not owned) must outlive the thread; null: nothing is shown.
    explicit CUpdateThread(CUpdateSink* sink);
    // The same on another list and stop flag (tests).
    CUpdateThread(CUpdateSink* sink, CSpectraList& list, std::atomic<int>& stop);
    // Stops the worker: the stop flag, a signal, and the end of the worker,
    // which finishes at most the spectrum it is processing.
    virtual ~CUpdateThread();
    CUpdateThread(const CUpdateThread&) = delete;
    CUpdateThread& operator=(const CUpdateThread&) = delete;

    // Wakes the worker. Any thread.
    void Signal();
    // Whether the worker has ended.
    bool Finished() const { return m_bFinished.load() != 0; }

protected:
    // The work for one dirty spectrum, called on the worker with the
    // spectrum locked and its dirty flag cleared; active when it is the
    // list's current spectrum.
    virtual void ProcessSpectrum(CSpectrum* s, bool active);

private:
    void Wait();
    static unsigned ThreadProc(CUpdateThread* self);
    void Run();

    CUpdateSink* m_sink;
    CSpectraList& m_list;
    std::atomic<int>& m_stop;
    platform::Event m_event{false, false};
    std::atomic<int> m_bFinished{0};
    std::thread m_worker;
};

// Stops and deletes the hub's update thread (pUpdateThread), first taking
// away the model's way of signalling it. Nothing without one. UI thread.
void DeleteHubUpdateThread();
