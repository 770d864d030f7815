/*
 * Keeps one replaceable provider of screen metrics behind a mutex and corrects whatever it
 * returns, falling back to fixed defaults, before any caller sees it.
 */
#include "platform/Screen.h"

#include <mutex>
#include <utility>

namespace platform {

namespace {
std::mutex g_mutex;
std::function<ScreenMetrics()> g_provider;
} // namespace

ScreenMetrics DefaultScreenMetrics()
{
    ScreenMetrics m;
    m.width = 1920;
    m.height = 1080;
    m.widthMm = 508;
    m.heightMm = 286;
    m.dlgBaseUnitX = 8;
    m.dlgBaseUnitY = 16;
    return m;
}

ScreenMetrics QueryScreenMetrics()
{
    // The provider is copied under the lock and called outside it, so a provider that installs
    // another provider does not block on the non-recursive mutex.
    std::function<ScreenMetrics()> provider;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        provider = g_provider;
    }
    ScreenMetrics m = provider ? provider() : DefaultScreenMetrics();
    const ScreenMetrics d = DefaultScreenMetrics();
    if (m.width <= 0 || m.height <= 0) {
        m.width = d.width;
        m.height = d.height;
    }
    // A physical size of 0 means unknown and is kept; only negative sizes are raised to 0.
    if (m.widthMm < 0)
        m.widthMm = 0;
    if (m.heightMm < 0)
        m.heightMm = 0;
    if (m.dlgBaseUnitX <= 0 || m.dlgBaseUnitY <= 0) {
        m.dlgBaseUnitX = d.dlgBaseUnitX;
        m.dlgBaseUnitY = d.dlgBaseUnitY;
    }
    return m;
}

void SetScreenMetricsProvider(std::function<ScreenMetrics()> fn)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_provider = std::move(fn);
}

} // namespace platform
