/*
 * Reports arrival and removal of USB devices with one vendor and product id as WM_DEVICECHANGE
 * posted to a target handle. Start prefers the backend's hotplug callback. If the backend has
 * none, or registration fails, it takes a snapshot of the attached paths and polls on a timer
 * whose ticks reach Poll through WindowProc. Stop undoes either path, and Start calls it first.
 */
#include "platform/UsbDeviceWatch.h"

namespace platform {

namespace {
constexpr UINT kPollTimer = 1;

void Notify(HWND target, bool arrived, const std::string& path)
{
    ::PostMessageText(target, WM_DEVICECHANGE, arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
                      DBT_DEVTYP_DEVICEINTERFACE, path);
}
} // namespace

int UsbDeviceWatch::Start(HWND target, std::uint16_t vendorId, std::uint16_t productId)
{
    Stop();
    UsbBackend& backend = GetUsbBackend();
    if (!backend.Available())
        return USB_ERROR_NOT_SUPPORTED;
    m_backend = &backend;
    m_vendorId = vendorId;
    m_productId = productId;
    if (backend.HasHotplug()) {
        // The callback may run on a thread of the backend: it only posts,
        // which is safe from anywhere, to the handle it was given.
        int r = backend.RegisterHotplug(
            vendorId, productId,
            [target](UsbHotplugEvent event, const UsbDeviceInfo& info) {
                Notify(target, event == UsbHotplugEvent::Arrived, info.path);
            },
            &m_registration);
        if (r == USB_SUCCESS) {
            m_target = target;
            return USB_SUCCESS;
        }
        // Cleared so that Stop never passes a failed registration to DeregisterHotplug.
        m_registration = 0;
    }
    // The snapshot keeps devices already attached from being reported as arrivals. If enumeration
    // fails it stays empty, and the first successful poll reports every attached device as
    // arrived.
    AttachedPaths(m_known);
    if (SetTimer(kPollTimer, kPollMs) == 0) {
        m_backend = nullptr;
        return USB_ERROR_OTHER;
    }
    m_polling = true;
    m_target = target;
    return USB_SUCCESS;
}

void UsbDeviceWatch::Stop()
{
    if (m_registration != 0 && m_backend)
        m_backend->DeregisterHotplug(m_registration);
    m_registration = 0;
    if (m_polling)
        KillTimer(kPollTimer);
    m_polling = false;
    m_known.clear();
    m_target = nullptr;
    m_backend = nullptr;
}

bool UsbDeviceWatch::AttachedPaths(std::set<std::string>& paths)
{
    paths.clear();
    std::vector<UsbDeviceInfo> devices;
    if (!m_backend || m_backend->Enumerate(m_vendorId, m_productId, devices) != USB_SUCCESS)
        return false;
    for (const UsbDeviceInfo& d : devices)
        paths.insert(d.path);
    return true;
}

void UsbDeviceWatch::Poll()
{
    std::set<std::string> now;
    // A failed look never reads as "everything was removed".
    if (!AttachedPaths(now))
        return;
    // Removals go first. A path that left and came back between two ticks is in both sets and
    // posts nothing.
    for (const std::string& path : m_known) {
        if (!now.count(path))
            Notify(m_target, false, path);
    }
    for (const std::string& path : now) {
        if (!m_known.count(path))
            Notify(m_target, true, path);
    }
    m_known = std::move(now);
}

LRESULT UsbDeviceWatch::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The m_polling test drops a tick that arrives after Stop.
    if (msg == WM_TIMER && wParam == kPollTimer && m_polling) {
        Poll();
        return 0;
    }
    return MsgTarget::WindowProc(msg, wParam, lParam);
}

} // namespace platform
