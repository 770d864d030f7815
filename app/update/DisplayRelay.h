#pragma once
// Carries the display update thread's results to the UI thread and the
// plot's view to the update thread. The plot publishes its size, view,
// cursor and scale here (UI thread) and the worker reads a consistent copy;
// the worker's repaint and refresh requests become posted messages, handled
// on the UI thread by the plot and the info pane that exist then. Requests
// made while an earlier one still waits for the UI thread join it and are
// run with it, in the order they were made: one wake-up of the UI thread
// serves them all. The message runs ahead of what else waits for the UI
// thread, so that a refresh or repaint queued there already serves the
// requests too.
//
// The application creates one at start-up, before the update thread, and
// keeps it until after the main window has gone. No widgets.
#include "app/update/UpdateThread.h"
#include "platform/MsgTarget.h"
#include "spectrum/SpectrumHooks.h"

#include <functional>
#include <mutex>
#include <vector>

class CDisplayRelay : public CUpdateSink, public platform::MsgTarget {
public:
    // Private messages of the relay's own target.
    static constexpr UINT kMsgInvalidatePlot = 0x8000 + 0x700;
    static constexpr UINT kMsgRefreshInfo = 0x8000 + 0x701;
    static constexpr UINT kMsgActiveComputed = 0x8000 + 0x702;

    CDisplayRelay();
    ~CDisplayRelay() override;

    // The relay of the running application, or nullptr (UI thread).
    static CDisplayRelay* Current();

    // UI thread: the plot's view as it is now; exists = false when the plot
    // goes.
    void Publish(const CPlotView& view, int scaleType, bool exists);

    // What the posted requests run on the UI thread (the main window sets
    // them when its panes exist).
    std::function<void()> onInvalidatePlot;
    std::function<void()> onRefreshInfo;
    std::function<void()> onActiveComputed;

    // CUpdateSink: any thread.
    void InvalidatePlot() override;
    void RefreshInfo() override;
    void ActiveComputed() override;
    bool GetView(CPlotView& view, int& scaleType) override;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    // Queues a request, posting msg when none waits yet.
    void Request(UINT msg);
    // Runs the requests that wait, oldest first.
    void RunRequests();

    std::mutex m_requestMutex;
    std::vector<UINT> m_requests;
    std::mutex m_mutex;
    CPlotView m_view;
    int m_scaleType = 0;
    bool m_exists = false;
};
