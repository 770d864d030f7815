#include "platform/Wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <thread>

namespace platform {

namespace {
bool IsAppThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
} // namespace

void PumpPending()
{
    if (IsAppThread())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void PumpWait(std::uint32_t ms)
{
    using clock = std::chrono::steady_clock;
    if (!IsAppThread()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    if (ms == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    const auto deadline = clock::now() + std::chrono::milliseconds(ms);
    // Blocking for the next event rather than spinning: the wake-up timer
    // guarantees that the loop sees its deadline even when nothing arrives.
    // It repeats and is set anew on every pass because a wait nested in an
    // event handled during this pass (a posted message, say) also fires it:
    // a one-shot timer spent there would leave this pass blocking with no
    // time-out. Qt's own dispatcher sends posted events before it blocks,
    // so there the outer wait would sleep until some unrelated event came.
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    // What was posted before the wait is dispatched even when the thread
    // was held up past the deadline before its first look.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    for (;;) {
        auto now = clock::now();
        if (now >= deadline)
            break;
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
        wake.start(static_cast<int>((left + 999) / 1000));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

} // namespace platform
