/*
 * Schedules calls on the application object's event loop: PostCall by a queued invocation,
 * CallAfter by a single-shot precise timer owned by the application and listed by id until it
 * fires or CancelCall removes it.
 */
#include "platform/Deferred.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <utility>

namespace platform {

namespace {

// The timers of CallAfter by id, so that a cancel finds them. UI thread only.
std::map<std::uint64_t, QPointer<QTimer>>& Timers()
{
    static std::map<std::uint64_t, QPointer<QTimer>> timers;
    return timers;
}

} // namespace

void PostCall(std::function<void()> call)
{
    QObject* app = QCoreApplication::instance();
    if (!app || !call)
        return;
    QMetaObject::invokeMethod(app, [call = std::move(call)] { call(); }, Qt::QueuedConnection);
}

std::uint64_t CallAfter(std::int64_t ms, std::function<void()> call)
{
    static std::uint64_t next = 0;
    // The id is taken before the checks, so a call that is never scheduled still gets a fresh id,
    // which CancelCall then ignores.
    const std::uint64_t id = ++next;
    QObject* app = QCoreApplication::instance();
    if (!app || !call)
        return id;
    auto* timer = new QTimer(app);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    Timers()[id] = timer;
    QObject::connect(timer, &QTimer::timeout, timer, [id, timer, call = std::move(call)] {
        // Erasing before the call means a CancelCall made from inside the call finds nothing.
        Timers().erase(id);
        timer->deleteLater();
        call();
    });
    // QTimer takes an int: longer delays are cut to INT_MAX ms, negative ones to 0.
    const std::int64_t clamped = std::clamp<std::int64_t>(ms, 0, std::numeric_limits<int>::max());
    timer->start(static_cast<int>(clamped));
    return id;
}

void CancelCall(std::uint64_t id)
{
    const auto it = Timers().find(id);
    if (it == Timers().end())
        return;
    if (QTimer* timer = it->second) {
        timer->stop();
        timer->deleteLater();
    }
    Timers().erase(it);
}

} // namespace platform
